/*
 * Derives the gallery's list background from the appearance settings and paints the outline,
 * magnifier and cue over the search edit. GalleryThemeChanged tells whether a new background is
 * due, and ComputeGalleryListBackground mixes it channel by channel through TintedChannel.
 * PaintSearchDecorations checks the edit and the scale, starts GDI+ through GdiplusReady and
 * leaves the drawing to DrawDecoration. The GDI+ session is the only state kept between calls.
 */
#include "gallery/GalleryTheme.h"

#include "chrome/GlassDrawing.h"

#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// GDI+ for the search decoration, started by its first paint and shut down at process exit.
class GdiplusSession {
public:
    GdiplusSession() {
        const Gdiplus::GdiplusStartupInput input;
        // A zero Token stands for "not started", so the destructor shuts down only what was really
        // started.
        if (Gdiplus::GdiplusStartup(&Token, &input, nullptr) != Gdiplus::Ok) Token = 0;
    }
    ~GdiplusSession() {
        if (Token) Gdiplus::GdiplusShutdown(Token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool Started() const { return Token != 0; }

private:
    ULONG_PTR Token = 0;
};

bool GdiplusReady() {
    // The static is built by the first call only, so a failed startup is not tried again and later
    // paints skip the decoration.
    static GdiplusSession session;
    return session.Started();
}

int TintedChannel(float channel, int lift, int base) {
    const int v = std::clamp(static_cast<int>(std::lround(channel)) + lift, 0, 255);
    // Integer division drops the fraction, so a difference below 8 leaves the base unchanged.
    // Channel 100 with lift 3 and base 19 gives 103, then 19 + 84 / 8 = 29.
    return std::clamp(base + (v - base) / 8, 0, 255);
}

// A closed pill-cornered rectangle; corner arcs of diameter `d`.
void AddRoundedRect(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float d) {
    // GDI+ joins each arc to the end of the one before with a straight line; CloseFigure adds the
    // last side.
    path.AddArc(x, y, d, d, 180.0f, 90.0f);
    path.AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    path.AddArc(x + w - d, y + h - d, d, d, 0.0f, 90.0f);
    path.AddArc(x, y + h - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
}

void DrawDecoration(HWND edit, HDC dc, const RECT& client, float s) {
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    const float e = std::max(2.0f, 2.0f * s);
    const float w = static_cast<float>(client.right - client.left);
    const float h = static_cast<float>(client.bottom - client.top);
    if (2.0f * e >= w || 2.0f * e >= h) return;

    const bool focused = GetFocus() == edit;
    const Gdiplus::Color outlineColor =
        focused ? Gdiplus::Color(230, 115, 175, 235) : Gdiplus::Color(190, 111, 145, 179);
    Gdiplus::Pen outline(outlineColor, std::max(1.0f, 0.8f * s));
    Gdiplus::GraphicsPath pill;
    // With the shorter side as the arc diameter, the ends become half circles.
    AddRoundedRect(pill, e, e, w - 2.0f * e, h - 2.0f * e, std::min(h - 2.0f * e, w - 2.0f * e));
    graphics.DrawPath(&outline, &pill);

    Gdiplus::Pen glyph(Gdiplus::Color(232, 223, 235, 249), std::max(1.0f, 1.15f * s));
    glyph.SetStartCap(Gdiplus::LineCapRound);
    glyph.SetEndCap(Gdiplus::LineCapRound);
    // The share of the width or height takes over in a small edit, so that the magnifier shrinks
    // with it.
    const float cx = std::min(15.3f * s, 0.18f * w);
    const float r = std::min(0.16f * h, 5.1f * s);
    const float cy = 0.5f * h - 0.7f * s;
    graphics.DrawEllipse(&glyph, cx - r, cy - r, 2.0f * r, 2.0f * r);
    // The handle runs diagonally from 0.72 r, just outside the circle (which crosses the diagonal
    // at about 0.71 r), to 1.58 r.
    graphics.DrawLine(&glyph, cx + 0.72f * r, cy + 0.72f * r, cx + 1.58f * r, cy + 1.58f * r);

    // Only the cue depends on the text; the outline and magnifier are already drawn by now.
    if (GetWindowTextLengthW(edit) > 0) return;
    Gdiplus::FontFamily segoe(L"Segoe UI");
    const Gdiplus::FontFamily* family =
        segoe.GetLastStatus() == Gdiplus::Ok ? &segoe : Gdiplus::FontFamily::GenericSansSerif();
    Gdiplus::Font font(family, std::max(10.0f, 12.0f * s), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::SolidBrush cue(Gdiplus::Color(185, 159, 174, 193));
    const float x = std::min(36.0f * s, w - 2.0f);
    const Gdiplus::RectF box(x, 0.0f, std::max(1.0f, w - x - 3.0f), h);
    graphics.DrawString(L"Search", -1, &font, box, &format, &cue);
}

}  // namespace

bool GalleryThemeChanged(const AppearanceSettings& applied, bool appliedModern, const AppearanceSettings& next) {
    // The Modern flag is compared with appliedModern; applied.Modern is not looked at.
    return next.Modern != appliedModern || next.UiColorPosition != applied.UiColorPosition ||
           next.UiSaturationPercent != applied.UiSaturationPercent ||
           next.UiDarkModePercent != applied.UiDarkModePercent ||
           next.UiMatteGlassPercent != applied.UiMatteGlassPercent ||
           next.UiOpacityPercent != applied.UiOpacityPercent || next.UiHaloPercent != applied.UiHaloPercent;
}

COLORREF ComputeGalleryListBackground(const AppearanceSettings& appearance, bool modern) {
    if (!modern) return kGalleryClassicBackground;
    const float k = std::clamp(static_cast<float>(appearance.UiMatteGlassPercent) / 100.0f, 0.0f, 1.0f);
    // The lift runs from 1 without matte glass (0.55 * 3.63, cut to an integer) to 3 at 100
    // percent.
    const int lift = static_cast<int>((k * 0.45f + 0.55f) * 0.165f * 22.0f);
    const InterfaceColor tint =
        ComputeInterfaceColor(appearance.UiColorPosition, appearance.UiSaturationPercent, appearance.UiDarkModePercent);
    return RGB(TintedChannel(tint.Red, lift, 19), TintedChannel(tint.Green, lift, 23),
               TintedChannel(tint.Blue, lift, 29));
}

void PaintSearchDecorations(HWND edit, std::int32_t textScalePercent) {
    RECT client{};
    if (!edit || !IsWindowVisible(edit) || !GetClientRect(edit, &client)) return;
    const int dpi = std::clamp(static_cast<int>(GetDpiForWindow(edit)), 96, 144);
    // 1.0 at 96 dpi and 100 percent; 144 dpi and 150 percent give 2.25.
    const float s = std::clamp(static_cast<float>(dpi) * static_cast<float>(textScalePercent) / 9600.0f, 0.7f, 3.0f);
    // Asked after the visibility test, so a hidden edit does not start GDI+.
    if (!GdiplusReady()) return;
    HDC dc = GetDC(edit);
    if (!dc) return;
    // The Graphics object lives inside this call, so it is gone before the DC it draws on is
    // released.
    DrawDecoration(edit, dc, client, s);
    ReleaseDC(edit, dc);
}
