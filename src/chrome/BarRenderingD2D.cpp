/*
 * Renders a chrome bar through Direct2D into its swap chain, from binding the back buffer to
 * presenting it. DrawBarD2D opens the drawing, PaintBarSceneD2D lays the glass and then one bar's
 * contents, and the helpers draw text, sliders and glyphs. They share a single solid brush, so a
 * helper either sets its colour itself or relies on its caller to have done so, and the colour
 * stays until the next change. Coordinates are in DIPs, with the frame's scale applied by the
 * context's transform. The timeline texts and the gear outline come from the GDI+ painter, which
 * keeps the two alike.
 */
#include "chrome/BarRenderingD2D.h"

#include "chrome/BarPainting.h"
#include "chrome/ChromeBarGeometry.h"
#include "chrome/GlassDrawing.h"

#include <dxgi.h>

#include <algorithm>
#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

D2D1_POINT_2F P(float x, float y) { return D2D1::Point2F(x, y); }
// Lets points from the shared GDI+ geometry go straight into Direct2D calls.
D2D1_POINT_2F P(Gdiplus::PointF p) { return D2D1::Point2F(p.X, p.Y); }

// Takes the four edges, not a width and height as the GDI+ path helper does.
D2D1_ROUNDED_RECT Rounded(float left, float top, float right, float bottom, float radius) {
    return D2D1::RoundedRect(D2D1::RectF(left, top, right, bottom), radius, radius);
}

// Fills with whatever colour the brush holds, so set it first.
void FillCircle(const BarFrameD2D& frame, float cx, float cy, float radius) {
    frame.Context->FillEllipse(D2D1::Ellipse(P(cx, cy), radius, radius), frame.Brush);
}

// Stacks body, shade, halo, hairline and corner highlights in the order of PaintBarGlass, but with
// float opacities in place of rounded bytes. Later layers lie on earlier ones, so the order
// affects the look.
void PaintGlassD2D(const BarFrameD2D& frame, const ViewerChromeState& state, float w, float h, float luminance) {
    ID2D1DeviceContext* dc = frame.Context;
    const bool modern = state.ModernTheme;
    const float m = modern ? std::clamp(static_cast<float>(state.MatteGlass) / 100.0f, 0.0f, 1.0f) : 1.0f;
    const float o = std::clamp(static_cast<float>(state.Opacity) / 100.0f, 0.0f, 1.0f);
    const D2D1_ROUNDED_RECT body = Rounded(1.0f, 1.0f, w - 1.0f, h - 1.0f, modern ? h * 0.5f : 4.0f);
    const InterfaceColor tint = modern ? ComputeInterfaceColor(state.ColorPosition, state.Saturation, state.DarkMode)
                                       : ComputeInterfaceColor(0, 100, 0);
    const float base = (m * 0.45f + 0.55f) * GlassStyle.Coefficients[0];
    // The cap of 180 / 255, about 0.706, keeps the modern body translucent; the classic body is
    // opaque.
    frame.Brush->SetColor(D2D1::ColorF(tint.Red / 255.0f, tint.Green / 255.0f, tint.Blue / 255.0f,
                                       modern ? std::clamp(base * o, 0.0f, 180.0f / 255.0f) : 1.0f));
    dc->FillRoundedRectangle(body, frame.Brush);
    if (modern && state.DarkMode > 0) {
        const float d = std::clamp(static_cast<float>(state.DarkMode) / 100.0f, 0.0f, 1.0f);
        // Smoothstep again: DarkMode 25 gives 2.5 * 0.0625 * 0.66, about 0.10, before opacity.
        const float s = (3.0f - 2.0f * d) * d * d * 0.66f * o;
        if (s > 0.001f) {
            frame.Brush->SetColor(D2D1::ColorF(0.0f, 0.0f, 0.0f, s));
            dc->FillRoundedRectangle(body, frame.Brush);
        }
    }
    // Applies only while DarkMode is off, so a bar gets one shade at most. The finite test also
    // keeps a NaN from reaching the brush.
    if (modern && state.AdaptiveGlass && state.DarkMode <= 0 && std::isfinite(luminance) && luminance >= 0.0f) {
        const float k = state.HdrPresentation ? 0.15f : state.SdrOnHdrDisplay ? 0.098f : 0.066f;
        const float g = std::clamp(m * 0.45f + 0.55f, 0.58f, 1.08f);
        // On an HDR presentation with luminance 0.5 and full matte and opacity, this is 0.15 * 0.5
        // = 0.075.
        const float a = k * std::clamp(luminance, 0.0f, 1.0f) * g * o;
        if (a > 0.001f) {
            frame.Brush->SetColor(D2D1::ColorF(0.0f, 0.0f, 0.0f, a));
            dc->FillRoundedRectangle(body, frame.Brush);
        }
    }
    if (modern && state.Halo > 0) {
        for (const SoftShadowLayer& layer : SoftShadowLayers) {
            // Half the stroke plus 0.5 keeps the ring within the body's edge.
            const float n = layer.Width * 0.5f + 0.5f;
            const float left = 1.0f + n, top = 1.0f + n;
            frame.Brush->SetColor(D2D1::ColorF(
                0.81f, 0.90f, 0.98f, std::clamp(static_cast<float>(state.Halo) * layer.Alpha / 100.0f, 0.0f, 1.0f)));
            // The floors keep the rectangle from turning inside out on a bar smaller than twice
            // the inset.
            dc->DrawRoundedRectangle(Rounded(left, top, left + std::max(w - 2.0f - 2.0f * n, 0.5f),
                                             top + std::max(h - 2.0f - 2.0f * n, 0.5f), std::max(h * 0.5f - n, 1.0f)),
                                     frame.Brush, layer.Width);
        }
    }
    // One pixel in DIPs, 0.667 at a scale of 1.5. The scale must not be zero.
    const float unit = 1.0f / frame.Scale;
    // The modern edge runs from 0.1575 at no matte to 0.21 at full matte; the classic edge is
    // stronger and fixed.
    frame.Brush->SetColor(D2D1::ColorF(1.0f, 1.0f, 1.0f, modern ? 0.21f * (m * 0.25f + 0.75f) : 0.55f));
    dc->DrawRoundedRectangle(body, frame.Brush, unit);
    if (!modern) return;
    const GlassCornerHighlights highlights =
        ComputeGlassCornerHighlights(1.0f, 1.0f, w - 2.0f, h - 2.0f, h * 0.5f, unit);
    if (!highlights.Valid) return;
    const auto stop = [](float position, int r, int g, int b, float opacity) {
        return D2D1::GradientStop(position, D2D1::ColorF(r / 255.0f, g / 255.0f, b / 255.0f, opacity));
    };
    // Opacity is zero at both ends and peaks between 0.43 and 0.56, so each highlight fades out
    // towards its tips.
    const D2D1_GRADIENT_STOP stops[6] = {stop(0.0f, 236, 248, 255, 0.0f),    stop(0.24f, 236, 248, 255, 0.065f),
                                         stop(0.43f, 250, 253, 255, 0.66f),  stop(0.56f, 255, 255, 255, 0.58f),
                                         stop(0.77f, 236, 248, 255, 0.065f), stop(1.0f, 236, 248, 255, 0.0f)};
    ComPtr<ID2D1GradientStopCollection> collection;
    // A failure here costs only the highlights, as the rest of the glass is already drawn.
    if (FAILED(dc->CreateGradientStopCollection(stops, 6, D2D1_GAMMA_2_2, D2D1_EXTEND_MODE_CLAMP, &collection))) return;
    ComPtr<ID2D1LinearGradientBrush> gradient;
    // The end points given here have no effect, because StrokeGlassCornerHighlightD2D sets them
    // before each stroke. That is why one brush can serve both corners.
    if (FAILED(dc->CreateLinearGradientBrush(D2D1::LinearGradientBrushProperties(P(0, 0), P(1, 1)), collection.Get(),
                                             &gradient))) {
        return;
    }
    for (const auto* line : {&highlights.TopLeft, &highlights.BottomRight}) {
        D2D1_POINT_2F points[6];
        for (std::size_t i = 0; i < 6; ++i) points[i] = P((*line)[i]);
        StrokeGlassCornerHighlightD2D(frame, points, gradient.Get());
    }
}

// Needs the sink's current point to be at `from` already; `from` only helps to place the first
// control point and is not added to the path.
void AddCornerD2D(ID2D1GeometrySink* sink, D2D1_POINT_2F from, D2D1_POINT_2F corner, D2D1_POINT_2F to) {
    constexpr float kControl = 1.1560024f / 2.7523868f;
    sink->AddBezier(
        D2D1::BezierSegment(P(corner.x + (from.x - corner.x) * kControl, corner.y + (from.y - corner.y) * kControl),
                            P(corner.x + (to.x - corner.x) * kControl, corner.y + (to.y - corner.y) * kControl), to));
}

// The folder outline of BarPainting, as a path of the same points.
void DrawFolderD2D(const BarFrameD2D& frame, float cx, float cy) {
    ComPtr<ID2D1PathGeometry> path;
    if (FAILED(frame.Resources->Factory->CreatePathGeometry(&path))) return;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(path->Open(&sink))) return;
    constexpr float r = 2.7523868f;
    const float left = cx - 13.92512f, right = cx + 13.92512f;
    const float top = cy - 11.009547f, bottom = cy + 11.009547f, shoulder = cy - 7.486492f;
    const float span = right - left;
    // Hollow, because the outline is only stroked.
    sink->BeginFigure(P(left, top + r), D2D1_FIGURE_BEGIN_HOLLOW);
    AddCornerD2D(sink.Get(), P(left, top + r), P(left, top), P(left + r, top));
    sink->AddLine(P(left + 11.975604f, top));
    sink->AddBezier(D2D1::BezierSegment(P(left + 11.975604f + 0.025f * span, top),
                                        P(left + 11.975604f + 0.018f * span, shoulder),
                                        P(left + 14.760627f, shoulder)));
    sink->AddLine(P(right - r, shoulder));
    AddCornerD2D(sink.Get(), P(right - r, shoulder), P(right, shoulder), P(right, shoulder + r));
    sink->AddLine(P(right, bottom - r));
    AddCornerD2D(sink.Get(), P(right, bottom - r), P(right, bottom), P(right - r, bottom));
    sink->AddLine(P(left + r, bottom));
    AddCornerD2D(sink.Get(), P(left + r, bottom), P(left, bottom), P(left, bottom - r));
    // The closing segment supplies the left side of the folder.
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    if (FAILED(sink->Close())) return;
    // Uses the colour the caller has set. Reached only when the sink closed without error, as an
    // unclosed geometry cannot be drawn.
    frame.Context->DrawGeometry(path.Get(), frame.Brush, 1.55f);
}

// Works through six equal cells: icons in the first four, Fit and Fill in the last two. The
// highlight box is drawn before its label so that it lies behind.
void PaintCommandBarD2D(const BarFrameD2D& frame, const ViewerChromeState& state, float w, float h) {
    ID2D1DeviceContext* dc = frame.Context;
    const float c = w / 6.0f;
    for (int i = 0; i < 6; ++i) {
        const float x = static_cast<float>(i) * c;
        const bool selected = (i == 4 && state.ViewMode == 0) || (i == 5 && state.ViewMode == 1);
        if (selected) {
            // With h = 60 the box is 42 high and its radius 21, which rounds the ends completely.
            const D2D1_ROUNDED_RECT box =
                Rounded(x + 6.0f, 9.0f, x + c - 6.0f, h - 9.0f, std::max((h - 18.0f) / 2.0f, 3.0f));
            frame.Colour(205, 231, 255, 0.055f);
            dc->FillRoundedRectangle(box, frame.Brush);
            frame.Colour(175, 218, 255, 0.2494f);
            dc->DrawRoundedRectangle(box, frame.Brush, 0.85f);
        }
        if (i >= 4 && c > 0.0f && h - 10.0f > 0.0f) {
            DrawBarTextD2D(frame, i == 4 ? L"Fit" : L"Fill", x, 5.0f, c, h - 10.0f, false, true, BarTextAlign::Centre,
                           false);
        }
        if (i >= 4) continue;
        const float cx = (static_cast<float>(i) + 0.5f) * c;
        const float cy = h / 2.0f;
        // Set anew for each icon, since the branches below draw with the brush as it is.
        frame.Colour(232, 244, 255, 1.0f);
        if (i == 0) {
            DrawFolderD2D(frame, cx, cy);
        } else if (i == 1) {
            // Without the cached geometry only this icon is left out; the loop goes on and the
            // dividers are still drawn.
            if (!frame.Resources->Gear) continue;
            const float s = std::min(h, c) * 0.225f;
            // SetTransform replaces the current transform, so the frame's scale has to be
            // multiplied in again. The factors apply from left to right: with s = 13.5, cx = 120
            // and a scale of 1.5, the gear's point (1, 0) goes to 13.5, then 133.5, then 200.25
            // pixels.
            dc->SetTransform(D2D1::Matrix3x2F::Scale(s, s) * D2D1::Matrix3x2F::Translation(cx, cy) *
                             D2D1::Matrix3x2F::Scale(frame.Scale, frame.Scale));
            dc->FillGeometry(frame.Resources->Gear.Get(), frame.Brush);
            // Puts back the plain frame scale; without it, everything after the gear would be
            // drawn shrunk and shifted.
            dc->SetTransform(D2D1::Matrix3x2F::Scale(frame.Scale, frame.Scale));
        } else if (i == 2) {
            // At h = 40 this is 17.6, inside the limits, which gives a screen about 10.9 high. The
            // foot's half width, 0.24 * 17.6 = 4.22, is then raised to 4.256.
            const float d = std::clamp(0.44f * h, 15.2f, 24.32f);
            const float top = cy - 0.3968f * d;
            dc->DrawRoundedRectangle(Rounded(cx - d / 2, top, cx + d / 2, top + 0.62f * d, 2.128f), frame.Brush,
                                     1.748f);
            const float standTop = cy + 0.2232f * d + 1.52f;
            const float standBottom = standTop + 4.864f;
            dc->DrawLine(P(cx, standTop), P(cx, standBottom), frame.Brush, 1.748f);
            const float f = std::clamp(0.24f * d, 4.256f, 7.296f);
            dc->DrawLine(P(cx - f, standBottom), P(cx + f, standBottom), frame.Brush, 1.748f);
        } else {
            // In a cell 40 wide, e is 6.4, g is 3.712 and the offset 5.056, so the squares span
            // 1.856 to 8.256 from the centre and leave a gap of exactly g.
            const float e = std::clamp(0.16f * c, 4.864f, 8.208f);
            const float g = std::clamp(0.58f * e, 2.28f, 4.256f);
            const float offset = (e + g) / 2.0f;
            for (const float sx : {-1.0f, 1.0f}) {
                for (const float sy : {-1.0f, 1.0f}) {
                    const float left = cx + sx * offset - e / 2, top = cy + sy * offset - e / 2;
                    dc->FillRoundedRectangle(Rounded(left, top, left + e, top + e, 1.216f), frame.Brush);
                }
            }
        }
    }
    for (int i = 1; i < 6; ++i) {
        const float x = static_cast<float>(i) * c;
        DrawBarDividerD2D(frame, x, 15.0f, x, h - 15.0f, 0.22f);
    }
}

void PaintTransportBarD2D(const BarFrameD2D& frame, const ViewerChromeState& state, float w, float h) {
    ID2D1DeviceContext* dc = frame.Context;
    const float cell = w / 3.0f;
    const float cx = 1.5f * cell;
    const float cy = 0.5f * h;
    // On a narrow bar the cell sets the limit: at 150 by 60, 0.29 * 50 = 14.5 wins over 17.1.
    const float r = std::min(0.285f * h, 0.29f * cell);
    frame.Colour(116, 184, 250, 0.07f);
    // Centred at r + 1.5 with a stroke of 1.5, the ring covers r + 0.75 to r + 2.25 and does not
    // touch the disc.
    dc->DrawEllipse(D2D1::Ellipse(P(cx, cy), r + 1.5f, r + 1.5f), frame.Brush, 1.5f);
    frame.Colour(65, 118, 195, 0.2f);
    FillCircle(frame, cx, cy, r);
    frame.Colour(139, 197, 252, 0.54f);
    dc->DrawEllipse(D2D1::Ellipse(P(cx, cy), r, r), frame.Brush, 1.0f);
    // Centres the glyph in the space left of the circle. With w = 150 and r = 14.5 that is 30.25,
    // and the Next glyph mirrors it at 119.75.
    DrawTransportGlyphD2D(frame, TransportGlyphD2D::Previous, (w / 2.0f - r) / 2.0f - cell / 2.0f, 7.0f, cell,
                          h - 14.0f);
    if (state.Playing) {
        DrawTransportGlyphD2D(frame, TransportGlyphD2D::Pause, w / 2.0f - cell / 2.0f, 7.0f, cell, h - 14.0f);
    } else {
        frame.Colour(237, 247, 255, 0.98f);
        FillTriangleD2D(frame, P(cx - 6.0f, cy - 9.5f), P(cx + 11.0f, cy), P(cx - 6.0f, cy + 9.5f));
    }
    DrawTransportGlyphD2D(frame, TransportGlyphD2D::Next, (w / 2.0f + r + w) / 2.0f - cell / 2.0f, 7.0f, cell,
                          h - 14.0f);
}

// Follows the GDI+ timeline's three layouts, but the flags passed to the text helper choose a
// prepared format instead of a font size.
void PaintTimelineBarD2D(const BarFrameD2D& frame, const ViewerChromeState& state, float w) {
    const bool modern = state.ModernTheme;
    const std::wstring title = TimelineTitleText(state);
    const float position = ClampFraction(state.Progress);
    constexpr auto Lead = BarTextAlign::Leading;
    if (IsCompactTimeline(w, modern)) {
        const SeekTrack track = ComputeCompactSeekTrack(w);
        DrawBarTextD2D(frame, title, 12, 4, std::max(w - 24, 1.0f), 28, true, false, Lead, false);
        // An empty stream line needs no check here, because DrawBarTextD2D returns at once for
        // empty text.
        DrawBarTextD2D(frame, state.StreamLine, 12, 28, std::max(w - 24, 1.0f), 18, false, true, Lead, false);
        DrawBarDividerD2D(frame, 12, 49, w - 12, 49, 0.24f);
        DrawBarTextD2D(frame, state.TimeText, 10, 50, std::max(track.Start - 14, 50.0f), 28, false, true, Lead, false);
        DrawBarSliderD2D(frame, track.Start, 66, track.Length, position);
        return;
    }
    const TimelineBarSlots slots = ComputeTimelineBarSlots(w, modern);
    const float volume = ClampFraction(static_cast<double>(state.Volume) / 100.0);
    const std::wstring rate = FormatRateLabel(state.PlaybackRate, modern);
    const std::wstring gpu = TimelineGpuText(state);
    constexpr auto Centre = BarTextAlign::Centre;
    if (modern) {
        // At w = 1200 the 43% share of 516 is cut to 450. The title then spans 34 to 706 and the
        // GPU text 720 to 1154. Should a width come out at zero or less, the text is skipped.
        const float t = std::min(std::max(0.43f * w, 135.0f), 450.0f);
        DrawBarTextD2D(frame, title, 34, 5, w - t - 78, 34, true, false, Lead, false);
        DrawBarTextD2D(frame, gpu, w - t - 30, 5, t - 16, 34, false, true, BarTextAlign::Trailing, false);
        DrawBarTextD2D(frame, state.StreamLine, 34, 31, std::max(w - 71, 1.0f), 18, false, true, Lead, false);
        DrawBarTextD2D(frame, state.TimeText, 34, 54, 149, 34, false, false, Lead, true);
        DrawBarSliderD2D(frame, slots.SeekStart, 71, slots.SeekLength, position);
        // This glyph's middle lies 16 below its origin, so 55 centres it on the slider at 71, and
        // 43 in the classic layout on the one at 59.
        DrawVolumeGlyphD2D(frame, slots.VolumeGlyph, 55.0f);
        DrawBarSliderD2D(frame, slots.VolumeStart, 71, 72, volume);
        DrawBarTextD2D(frame, L"Audio \x25BE", slots.AudioStart, 50, 80, 44, false, true, Centre, false);
        DrawBarTextD2D(frame, L"CC \x25BE", slots.SubtitleStart, 50, 67, 44, false, true, Centre, false);
        DrawBarTextD2D(frame, rate, slots.SpeedStart, 50, slots.SpeedWidth, 44, false, true, Centre, false);
        return;
    }
    // Title width in the classic layout. At w = 500 it is 215, and the GPU text takes 227 to 492.
    const float t = std::max(0.43f * w, 80.0f);
    DrawBarTextD2D(frame, title, 12, 2, t, 26, true, false, Lead, false);
    DrawBarTextD2D(frame, gpu, t + 12, 2, std::max(w - t - 20, 60.0f), 26, false, true, BarTextAlign::Trailing, false);
    DrawBarTextD2D(frame, state.StreamLine, 12, 22, std::max(w - 24, 1.0f), 19, false, true, Lead, false);
    DrawBarTextD2D(frame, state.TimeText, 13, 43, 129, 30, false, false, Lead, true);
    DrawBarSliderD2D(frame, slots.SeekStart, 59, slots.SeekLength, position);
    DrawVolumeGlyphD2D(frame, slots.VolumeGlyph, 43.0f);
    DrawBarSliderD2D(frame, slots.VolumeStart, 59, 72, volume);
    DrawBarTextD2D(frame, L"Audio", slots.AudioStart, 37, 80, 37, false, true, Centre, false);
    DrawBarTextD2D(frame, L"CC", slots.SubtitleStart, 37, 67, 37, false, true, Centre, false);
    DrawBarTextD2D(frame, rate, slots.SpeedStart, 37, slots.SpeedWidth, 37, false, true, Centre, false);
}

}  // namespace

// Converts 0 to 255 channels to floats. It is const although it recolours the shared brush, since
// the frame holds only a pointer to it.
void BarFrameD2D::Colour(int red, int green, int blue, float opacity) const {
    Brush->SetColor(D2D1::ColorF(red / 255.0f, green / 255.0f, blue / 255.0f, opacity));
}

// Must run between BeginDraw and EndDraw. An index that matches none of the three bars gets glass
// alone.
void PaintBarSceneD2D(const BarFrameD2D& frame, const ViewerChromeState& state, std::int32_t index, float w, float h) {
    PaintGlassD2D(frame, state, w, h, index == kCommandBar ? state.LuminanceTop : state.LuminanceBottom);
    if (index == kCommandBar) PaintCommandBarD2D(frame, state, w, h);
    if (index == kTransportBar) PaintTransportBarD2D(frame, state, w, h);
    if (index == kTimelineBar) PaintTimelineBarD2D(frame, state, w);
}

// Draws and presents one bar, and returns false if a resource is missing or a step fails. The bar
// must already have a swap chain, and the scale must be above zero because the pixel size is
// divided by it.
bool DrawBarD2D(ChromeComposition& composition, std::int32_t index, const ViewerChromeState& state,
                std::int32_t pixelWidth, std::int32_t pixelHeight, float scale) {
    const ChromeDirect2D& resources = composition.Direct2D();
    ID2D1DeviceContext* dc = resources.Context.Get();
    if (!dc || !composition.Bar(index).SwapChain || pixelWidth < 1 || pixelHeight < 1) return false;
    if (!composition.CreateBarSwapChain(index, pixelWidth, pixelHeight)) return false;
    // Read only after CreateBarSwapChain, so that drawing goes to the chain the bar holds once
    // that call is done.
    IDXGISwapChain1* chain = composition.Bar(index).SwapChain.Get();
    ComPtr<IDXGISurface> surface;
    if (FAILED(chain->GetBuffer(0, __uuidof(IDXGISurface), reinterpret_cast<void**>(surface.GetAddressOf())))) {
        return false;
    }
    // A swap chain's back buffer can be bound as a target only if it is also marked as not
    // drawable. At 96 DPI one unit is one pixel, which leaves all scaling to the transform.
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
    ComPtr<ID2D1Bitmap1> target;
    if (FAILED(dc->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &target))) return false;
    dc->SetTarget(target.Get());
    dc->BeginDraw();
    dc->SetTransform(D2D1::Matrix3x2F::Scale(scale, scale));
    // Starts from full transparency, so the area outside the rounded body stays see-through.
    dc->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
    ComPtr<ID2D1SolidColorBrush> brush;
    if (FAILED(dc->CreateSolidColorBrush(D2D1::ColorF(0.957f, 0.980f, 1.0f), &brush))) {
        // The drawing has begun, so it has to be ended and the target released before leaving;
        // otherwise the shared context would stay in the middle of a frame.
        dc->EndDraw();
        dc->SetTarget(nullptr);
        return false;
    }
    const BarFrameD2D frame{dc, brush.Get(), &resources, scale};
    // Converts pixels to DIPs: 900 pixels at a scale of 1.5 are 600 DIPs.
    PaintBarSceneD2D(frame, state, index, static_cast<float>(pixelWidth) / scale,
                     static_cast<float>(pixelHeight) / scale);
    // Drawing calls return no result of their own; their errors surface here.
    const HRESULT drawn = dc->EndDraw();
    // Drops the references to the back buffer, because DXGI cannot resize a chain while any are
    // held.
    dc->SetTarget(nullptr);
    target.Reset();
    surface.Reset();
    if (FAILED(drawn)) return false;
    const HRESULT presented = chain->Present(0, DXGI_PRESENT_DO_NOT_WAIT);
    // With the do-not-wait flag a busy chain refuses the frame instead of blocking. That counts as
    // success, so the caller is not told that the frame was not shown.
    return SUCCEEDED(presented) || presented == DXGI_ERROR_WAS_STILL_DRAWING;
}

// Draws a shadow and then the text over it, both clipped to their rectangles. When several flags
// are set, clock wins over small and small over title.
void DrawBarTextD2D(const BarFrameD2D& frame, const std::wstring& text, float x, float y, float width, float height,
                    bool title, bool small, BarTextAlign alignment, bool clock) {
    const BarTextFormat kind = clock   ? BarTextFormat::Clock
                               : small ? BarTextFormat::Small
                               : title ? BarTextFormat::Title
                                       : BarTextFormat::Default;
    IDWriteTextFormat* format = frame.Resources->Formats[static_cast<std::size_t>(kind)].Get();
    // Written as negated comparisons so that a NaN width or height is rejected too.
    if (!format || text.empty() || !(width > 0.0f) || !(height > 0.0f)) return;
    // The format objects are shared between calls, so the alignment must be set each time or the
    // previous caller's would remain.
    format->SetTextAlignment(alignment == BarTextAlign::Leading    ? DWRITE_TEXT_ALIGNMENT_LEADING
                             : alignment == BarTextAlign::Trailing ? DWRITE_TEXT_ALIGNMENT_TRAILING
                                                                   : DWRITE_TEXT_ALIGNMENT_CENTER);
    const auto length = static_cast<UINT32>(std::min<std::size_t>(text.size(), 4096));  // a bar shows a line at most
    frame.Colour(4, 11, 19, 0.47f);
    frame.Context->DrawText(text.c_str(), length, format,
                            D2D1::RectF(x + 0.6f, y + 1.0f, x + width + 0.6f, y + height + 1.0f), frame.Brush,
                            D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    frame.Colour(244, 250, 255, 0.98f);
    frame.Context->DrawText(text.c_str(), length, format, D2D1::RectF(x, y, x + width, y + height), frame.Brush,
                            D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
}

void DrawBarSliderD2D(const BarFrameD2D& frame, float x, float y, float width, float fraction) {
    // Skips tracks narrower than 2 as well as a NaN width.
    if (!(width >= 2.0f)) return;
    // With x = 100, width 200 and fraction 0.25 the knob sits at 150.
    const float end = x + width * ClampFraction(fraction);
    frame.Colour(167, 190, 209, 0.62f);
    frame.Context->DrawLine(P(x, y), P(x + width, y), frame.Brush, 3.5f);
    frame.Colour(86, 167, 251, 1.0f);
    frame.Context->DrawLine(P(x, y), P(end, y), frame.Brush, 3.5f);
    frame.Colour(244, 250, 255, 1.0f);
    FillCircle(frame, end, y, 6.0f);
}

// Builds the speaker from a small box, three lines for the cone and two bent strokes for the sound
// waves, all symmetrical about y + 16.
void DrawVolumeGlyphD2D(const BarFrameD2D& frame, float x, float y) {
    ID2D1DeviceContext* dc = frame.Context;
    frame.Colour(237, 247, 255, 1.0f);
    dc->FillRoundedRectangle(Rounded(x + 4, y + 12, x + 11, y + 20, 1.3f), frame.Brush);
    dc->DrawLine(P(x + 11, y + 13), P(x + 18, y + 9), frame.Brush, 2.0f);
    dc->DrawLine(P(x + 18, y + 9), P(x + 18, y + 23), frame.Brush, 2.0f);
    dc->DrawLine(P(x + 18, y + 23), P(x + 11, y + 19), frame.Brush, 2.0f);
    dc->DrawLine(P(x + 22, y + 12), P(x + 24, y + 16), frame.Brush, 1.6f);
    dc->DrawLine(P(x + 24, y + 16), P(x + 22, y + 20), frame.Brush, 1.6f);
    dc->DrawLine(P(x + 26, y + 10), P(x + 28, y + 16), frame.Brush, 1.6f);
    dc->DrawLine(P(x + 28, y + 16), P(x + 26, y + 22), frame.Brush, 1.6f);
}

void DrawTransportGlyphD2D(const BarFrameD2D& frame, TransportGlyphD2D kind, float x, float y, float width,
                           float height) {
    ID2D1DeviceContext* dc = frame.Context;
    // Set before any branch because FillTriangleD2D takes the brush's current colour.
    frame.Colour(237, 247, 255, 0.97f);
    const float cx = x + width / 2.0f;
    const float cy = y + height / 2.0f;
    if (kind == TransportGlyphD2D::Pause) {
        dc->FillRoundedRectangle(Rounded(cx - 7.0f, cy - 9.5f, cx - 2.8f, cy + 9.5f, 0.8f), frame.Brush);
        dc->FillRoundedRectangle(Rounded(cx + 2.8f, cy - 9.5f, cx + 7.0f, cy + 9.5f, 0.8f), frame.Brush);
        return;
    }
    const float s = kind == TransportGlyphD2D::Previous ? -1.0f : 1.0f;
    FillTriangleD2D(frame, P(cx + 10 * s, cy), P(cx - 6 * s, cy - 8.5f), P(cx - 6 * s, cy + 8.5f));
    // The sign moves only the bar's centre; the 1.1 on either side stays outside it, so left
    // remains smaller than right for Previous as well.
    dc->FillRoundedRectangle(Rounded(cx + 12 * s - 1.1f, cy - 9.5f, cx + 12 * s + 1.1f, cy + 9.5f, 0.8f), frame.Brush);
}

// Leaves its own colour in the brush, so whatever is drawn next has to set one.
void DrawBarDividerD2D(const BarFrameD2D& frame, float x1, float y1, float x2, float y2, float opacity) {
    frame.Colour(201, 224, 245, opacity);
    frame.Context->DrawLine(P(x1, y1), P(x2, y2), frame.Brush, 1.0f);
}

// Fills with the current brush colour. It builds a new geometry on each call and draws nothing if
// that fails.
void FillTriangleD2D(const BarFrameD2D& frame, D2D1_POINT_2F a, D2D1_POINT_2F b, D2D1_POINT_2F c) {
    ComPtr<ID2D1PathGeometry> path;
    if (FAILED(frame.Resources->Factory->CreatePathGeometry(&path))) return;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(path->Open(&sink))) return;
    sink->BeginFigure(a, D2D1_FIGURE_BEGIN_FILLED);
    sink->AddLine(b);
    sink->AddLine(c);
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    if (FAILED(sink->Close())) return;
    frame.Context->FillGeometry(path.Get(), frame.Brush);
}

// Joins the six points as a line, a curve and a line, and strokes them twice: a wide faint pass,
// then a narrow full one on top.
void StrokeGlassCornerHighlightD2D(const BarFrameD2D& frame, const D2D1_POINT_2F (&points)[6],
                                   ID2D1LinearGradientBrush* gradient) {
    ComPtr<ID2D1PathGeometry> path;
    if (FAILED(frame.Resources->Factory->CreatePathGeometry(&path))) return;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(path->Open(&sink))) return;
    sink->BeginFigure(points[0], D2D1_FIGURE_BEGIN_HOLLOW);
    sink->AddLine(points[1]);
    sink->AddBezier(D2D1::BezierSegment(points[2], points[3], points[4]));
    sink->AddLine(points[5]);
    sink->EndFigure(D2D1_FIGURE_END_OPEN);
    if (FAILED(sink->Close())) return;
    // Runs the gradient from tip to tip, so its transparent ends fall on the ends of this stroke.
    gradient->SetStartPoint(points[0]);
    gradient->SetEndPoint(points[5]);
    gradient->SetOpacity(0.78f);
    // Dividing by the scale fixes the width in pixels: at a scale of 2 it is 1.1 DIPs, which is
    // 2.2 pixels.
    frame.Context->DrawGeometry(path.Get(), gradient, 2.2f / frame.Scale);
    gradient->SetOpacity(1.0f);
    frame.Context->DrawGeometry(path.Get(), gradient, 1.3f / frame.Scale);
}

// Builds the gear once at unit size around the origin, so drawing it needs only a transform.
// Returns null on any failure, and the command bar then leaves the icon out.
ComPtr<ID2D1PathGeometry> CreateGearGeometry(ID2D1Factory1* factory) {
    if (!factory) return nullptr;
    ComPtr<ID2D1PathGeometry> path;
    if (FAILED(factory->CreatePathGeometry(&path))) return nullptr;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(path->Open(&sink))) return nullptr;
    // Has to come before the first figure. The alternate mode turns the inner circle into a hole.
    sink->SetFillMode(D2D1_FILL_MODE_ALTERNATE);
    const std::array<Gdiplus::PointF, 40> outline = ComputeGearOutline();
    sink->BeginFigure(P(PointToward(outline[0], outline[39], 0.065f)), D2D1_FIGURE_BEGIN_FILLED);
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const Gdiplus::PointF corner = outline[i];
        const Gdiplus::PointF next = outline[(i + 1) % outline.size()];
        // Direct2D accepts quadratic curves directly, so the corner itself is the control point;
        // the GDI+ gear converts the same curve to a cubic.
        sink->AddQuadraticBezier(D2D1::QuadraticBezierSegment(P(corner), P(PointToward(corner, next, 0.065f))));
        sink->AddLine(P(PointToward(next, corner, 0.065f)));
    }
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    constexpr float r = 0.377f;
    // The control distance for a quarter circle, about 0.5523 times the radius of 0.377. Change
    // both together, or the hole will no longer be round.
    constexpr float k = 0.20821136f;
    sink->BeginFigure(P(r, 0), D2D1_FIGURE_BEGIN_FILLED);
    sink->AddBezier(D2D1::BezierSegment(P(r, k), P(k, r), P(0, r)));
    sink->AddBezier(D2D1::BezierSegment(P(-k, r), P(-r, k), P(-r, 0)));
    sink->AddBezier(D2D1::BezierSegment(P(-r, -k), P(-k, -r), P(0, -r)));
    sink->AddBezier(D2D1::BezierSegment(P(k, -r), P(r, -k), P(r, 0)));
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    if (FAILED(sink->Close())) return nullptr;
    return path;
}
