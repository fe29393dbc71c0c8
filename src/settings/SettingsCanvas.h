// The settings card's GDI+ drawing primitives on the layered path: rounded fills and
// strokes, the one-device-pixel width, the two text styles, the glass pill and the card's
// corner highlights. A canvas wraps a graphics object the caller owns and keeps the first
// failing GDI+ status of its calls; one made not to paint ignores every drawing call (the
// composed card's layout pass, whose pixels the Direct2D scene draws instead). UI thread.
#pragma once

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <string_view>

class SettingsCanvas {
public:
    explicit SettingsCanvas(Gdiplus::Graphics& graphics, bool paints = true) : Graphics(graphics), Paints(paints) {}

    Gdiplus::Graphics& Target() { return Graphics; }
    bool Painting() const { return Paints; }  // drawing straight on Target() asks this first
    Gdiplus::Status LastStatus() const { return Status; }
    void Keep(Gdiplus::Status status) {
        if (Status == Gdiplus::Ok) Status = status;
    }

    void FillRoundedRect(float x, float y, float w, float h, float radius, Gdiplus::ARGB colour);
    void StrokeRoundedRect(float x, float y, float w, float h, float radius, Gdiplus::ARGB colour, float penWidth);
    void FillRect(float x, float y, float w, float h, Gdiplus::ARGB colour);
    void Line(float x1, float y1, float x2, float y2, Gdiplus::ARGB colour, float penWidth);
    void FillEllipse(float x, float y, float w, float h, Gdiplus::ARGB colour);
    // One device pixel in world units.
    float HairlineWidth();
    void DrawWrappedText(std::wstring_view text, float x, float y, float w, float h, float size, bool muted);
    // alignment 0 near, 1 centre, 2 far; one line, vertically centred, ellipsis.
    void DrawLabel(std::wstring_view text, float x, float y, float w, float h, float size, bool bold, int alignment,
                   Gdiplus::ARGB colour = Gdiplus::Color::MakeARGB(242, 239, 245, 252));

private:
    float TextSize(float size);

    Gdiplus::Graphics& Graphics;
    Gdiplus::Status Status = Gdiplus::Ok;
    bool Paints = true;
};

// The glass corner highlights on the rounded rectangle, one device pixel wide.
void StrokeSettingsGlassHighlights(SettingsCanvas& canvas, float x, float y, float w, float h, float radius);
// A translucent pill, brighter when checked, with a hairline outline and the highlights.
void PaintGlassPill(SettingsCanvas& canvas, float x, float y, float w, float h, float radius, bool checked);

// The colour of column 0..49 of the colour slider's track, along its six stops.
Gdiplus::ARGB SettingsColorSliderColumn(std::int32_t column);
