// The viewer chrome's bars drawn with Direct2D and DirectWrite into their composition swap
// chains: the GDI+ scene of BarPainting with the composed mode's own sizes, formats and
// colours. Called by ViewerChromeWindows::PaintBar while composed; UI thread only.
#pragma once

#include "chrome/ChromeComposition.h"
#include "chrome/ViewerChromeState.h"

#include <d2d1_1.h>
#include <wrl/client.h>

#include <cstdint>
#include <string>

// Renders bar `index` at its pixel size (DIP = pixel / scale) and presents it without
// waiting; a frame the queue cannot take yet is dropped and counts as drawn.
bool DrawBarD2D(ChromeComposition& composition, std::int32_t index, const ViewerChromeState& state,
                std::int32_t pixelWidth, std::int32_t pixelHeight, float scale);

// The gear icon in unit coordinates (outline and hole, alternate fill); null on failure.
Microsoft::WRL::ComPtr<ID2D1PathGeometry> CreateGearGeometry(ID2D1Factory1* factory);

// One frame's drawing tools: the context, the frame's solid brush and the text formats.
struct BarFrameD2D {
    ID2D1DeviceContext* Context = nullptr;
    ID2D1SolidColorBrush* Brush = nullptr;
    const ChromeDirect2D* Resources = nullptr;
    float Scale = 1.0f;
    void Colour(int red, int green, int blue, float opacity) const;
};

// The glass and the contents of bar `index` over w x h DIPs, on a frame already begun.
void PaintBarSceneD2D(const BarFrameD2D& frame, const ViewerChromeState& state, std::int32_t index, float w, float h);

enum class BarTextAlign { Leading, Trailing, Centre };
void DrawBarTextD2D(const BarFrameD2D& frame, const std::wstring& text, float x, float y, float width, float height,
                    bool title, bool small, BarTextAlign alignment, bool clock);
void DrawBarSliderD2D(const BarFrameD2D& frame, float x, float y, float width, float fraction);
void DrawVolumeGlyphD2D(const BarFrameD2D& frame, float x, float y);
enum class TransportGlyphD2D { Previous, Pause, Next };
void DrawTransportGlyphD2D(const BarFrameD2D& frame, TransportGlyphD2D kind, float x, float y, float width,
                           float height);
void DrawBarDividerD2D(const BarFrameD2D& frame, float x1, float y1, float x2, float y2, float opacity);
void FillTriangleD2D(const BarFrameD2D& frame, D2D1_POINT_2F a, D2D1_POINT_2F b, D2D1_POINT_2F c);
// Points P0..P5 of one corner highlight, stroked with `gradient` in two passes.
void StrokeGlassCornerHighlightD2D(const BarFrameD2D& frame, const D2D1_POINT_2F (&points)[6],
                                   ID2D1LinearGradientBrush* gradient);
