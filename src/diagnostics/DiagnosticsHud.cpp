// The diagnostics display's operations of DiagnosticsSession: its window, layout and
// drawing. UI thread only.
#include "common/ScopedGdiSelection.h"
#include "common/TopDownDib.h"
#include "common/UniqueResource.h"
#include "common/WindowClassRegistration.h"
#include "diagnostics/DiagnosticsSession.h"
#include "diagnostics/HudLayout.h"

#include <gdiplus.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr wchar_t kHudClass[] = L"Z9IzevaVuvidaViewerDiagnostics";
// The top byte of each colour is its alpha: 0x5E makes the border 94/255 opaque, so the panel
// shows through it.
constexpr Gdiplus::ARGB kBorderColour = 0x5EDFEAF6;
constexpr Gdiplus::ARGB kButtonColour = 0x18F0F2FC;
constexpr Gdiplus::ARGB kGlyphColour = 0xC8FFFFFF;
constexpr Gdiplus::ARGB kTextColour = 0xF5EFF7FC;

using UniqueDc = UniqueResource<HDC, &DeleteDC>;
using UniqueBitmap = UniqueResource<HBITMAP, &DeleteObject>;

// The screen's device context from the display's platform, given back when done.
class ScreenDc {
public:
    // The platform may give no context; Get() is then null, and the destructor gives nothing back.
    explicit ScreenDc(DiagnosticsHudPlatform& platform) : Platform(platform), Dc(platform.GetScreenDc()) {}
    ~ScreenDc() {
        if (Dc) Platform.ReleaseScreenDc(Dc);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return Dc; }

private:
    DiagnosticsHudPlatform& Platform;
    HDC Dc;
};

// The string format of the text: no trimming when measuring, an ellipsis when drawing;
// no wrapping in compact mode.
void PrepareFormat(Gdiplus::StringFormat& format, bool compact, Gdiplus::StringTrimming trimming) {
    format.SetTrimming(trimming);
    if (compact) format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
}

// Four quarter arcs in squares of side min(2r, w, h), or the plain rectangle when that is
// below 1.
void AddRoundedPanelPath(Gdiplus::GraphicsPath& path, float x, float y, float w, float h, float r) {
    // Capping the arc's square at the sides keeps opposite corners from overlapping: r = 7 in a
    // box 100 by 10 gives 10, not 14.
    const float d = std::min({2.0f * r, w, h});
    if (d < 1.0f) {
        path.AddRectangle(Gdiplus::RectF(x, y, w, h));
        return;
    }
    // The arcs run clockwise from the left edge, and GDI+ joins each to the one before with a
    // straight line. CloseFigure adds the last edge, so the order matters.
    path.AddArc(x, y, d, d, 180.0f, 90.0f);
    path.AddArc(x + w - d, y, d, d, 270.0f, 90.0f);
    path.AddArc(x + w - d, y + h - d, d, d, 0.0f, 90.0f);
    path.AddArc(x, y + h - d, d, d, 90.0f, 90.0f);
    path.CloseFigure();
}

void FillRounded(Gdiplus::Graphics& graphics, const Gdiplus::Brush& brush, float x, float y, float w, float h, float r,
                 const Gdiplus::Pen* border) {
    Gdiplus::GraphicsPath path;
    AddRoundedPanelPath(path, x, y, w, h, r);
    graphics.FillPath(&brush, &path);
    if (border) graphics.DrawPath(border, &path);
}

}  // namespace

// Asked afresh on each use, so a change of the parent's DPI takes effect at the next layout,
// drawing or mouse message.
float DiagnosticsSession::Scale() { return HudScale(HudPlatform.DpiForWindow(ParentWindow)); }

void DiagnosticsSession::CreateHudWindow(HWND parent) {
    if (Closed || ParentWindow || !parent) return;
    // Set before the steps that can fail, so the guard above also turns away a second attempt
    // after a failure.
    ParentWindow = parent;
    if (!HudPlatform.StartGdiplus(GdiplusToken)) {
        GdiplusToken = 0;
        return;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = WindowClassRecord(kHudClass, &DiagnosticsSession::DiagnosticsHudWndProc, instance);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    if (!RegisterWindowClass(windowClass, AlreadyRegistered::CountsAsSuccess)) return;
    // `this` travels as the creation parameter to the window procedure. The window starts hidden,
    // and LayoutHud replaces this first place and size.
    HudWindow = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, kHudClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 12, 82,
                                500, 80, parent, nullptr, instance, this);
}

void DiagnosticsSession::SetHudText(const std::wstring& text) {
    if (!Enabled || Closed || !HudWindow || text == HudText) return;
    try {
        HudText = text;
    } catch (...) {
        return;  // out of memory: the display keeps its text
    }
    // A hidden display only stores its text; measuring and drawing are left until it is laid out
    // again.
    if (HudVisible) LayoutHud(ParentWidth, ParentHeight);
}

void DiagnosticsSession::SetHudStyle(bool modern, std::int32_t opacityPercent) {
    if (Closed || (modern == ModernStyle && opacityPercent == OpacityPercent)) return;
    ModernStyle = modern;
    OpacityPercent = ClampHudOpacity(opacityPercent);
    // Style and opacity change colours but not the size, so drawing again is enough.
    RenderHud();
}

void DiagnosticsSession::ToggleCompact() {
    if (Closed) return;
    Compact = !Compact;
    Log(std::wstring(L"DIAG_HUD | compact=") + (Compact ? L"1" : L"0"));
    // Compact mode changes both the text and its wrapping, so the size must be worked out again.
    LayoutHud(ParentWidth, ParentHeight);
}

void DiagnosticsSession::LayoutHud(std::int32_t parentWidth, std::int32_t parentHeight) {
    if (Closed) return;
    // Kept even while there is no window, because text changes, the compact switch and drags lay
    // out again with the last known parent size.
    ParentWidth = parentWidth;
    ParentHeight = parentHeight;
    if (!HudWindow) return;
    try {
        const float s = Scale();
        const std::wstring all = BuildHudText(HudText, Compact);
        HudLayoutInput input{parentWidth, parentHeight, s, DragOffset,
                             static_cast<std::int32_t>(SplitLines(all).size())};
        // Layout takes two steps: the frame gives the width and height open to the text, which cut
        // it to what can show; the placement then fits font and window to that cut text.
        const HudFrame frame = ComputeHudFrame(input);
        const std::wstring text =
            HudVisibleText(all, frame.TextWidth, static_cast<float>(frame.Available), s, !Compact);
        HudPlacement placement;
        ScreenDc screen(HudPlatform);
        if (screen.Get()) {
            Gdiplus::Graphics graphics(screen.Get());
            Gdiplus::FontFamily family(L"Consolas");
            Gdiplus::StringFormat format;
            PrepareFormat(format, Compact, Gdiplus::StringTrimmingNone);
            // Holds references to the graphics, format and text around it, so the placement that
            // calls it is computed inside this block.
            const HudTextMeasure measure = [&](float pixels, float width) {
                Gdiplus::Font font(&family, pixels, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
                Gdiplus::RectF box;
                // The 12000-pixel layout height leaves room for the wrapped text, so the box
                // reports the height it needs. A failed measurement counts as 0.
                if (graphics.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font,
                                           Gdiplus::RectF(0.0f, 0.0f, width, 12000.0f), &format, &box) != Gdiplus::Ok) {
                    return 0.0f;
                }
                return box.Height;
            };
            placement = ComputeHudPlacement(input, &measure);
        } else {
            // Without a screen context nothing can be measured, and the placement is made from the
            // input alone.
            placement = ComputeHudPlacement(input, nullptr);
        }
        // Stored without the scale, which RenderHud multiplies in when it creates the font.
        FontSize = placement.FontSize;
        HudWidth = placement.Width;
        HudHeight = placement.Height;
        SetWindowPos(HudWindow, HWND_TOP, placement.X, placement.Y, HudWidth, HudHeight,
                     SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    } catch (...) {
        return;  // out of memory: the display keeps its last place and picture
    }
    // Must follow the new size, since the bitmap is created from HudWidth and HudHeight.
    RenderHud();
}

void DiagnosticsSession::RenderHud() {
    if (!HudVisible || !HudWindow || HudWidth == 0 || HudHeight == 0) return;
    try {
        ScreenDc screen(HudPlatform);
        if (!screen.Get()) return;
        UniqueDc memory(CreateCompatibleDC(screen.Get()));
        if (!memory) return;
        const BITMAPINFO info = TopDownDibInfo(HudWidth, HudHeight);
        void* bits = nullptr;
        UniqueBitmap bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!bitmap || !bits) return;
        // Declared after the memory context and the bitmap, so it is destroyed before both; GDI
        // does not delete a bitmap that is still selected into a context.
        const ScopedGdiSelection selected(memory.Get(), bitmap.Get());
        // Zero in every pixel means no colour and no alpha, so the corners outside the rounded
        // panel stay transparent. The cast widens the product before it is multiplied.
        std::fill_n(static_cast<std::uint32_t*>(bits), static_cast<std::size_t>(HudWidth) * HudHeight, 0u);
        {
            const float s = Scale();
            const float w = static_cast<float>(HudWidth);
            const float h = static_cast<float>(HudHeight);
            Gdiplus::Graphics graphics(memory.Get());
            graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            // Grey antialiasing rather than ClearType, whose per-channel blending needs an opaque
            // background.
            graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
            const Gdiplus::Color panel = ModernStyle
                                             ? Gdiplus::Color(HudPanelAlpha(true, OpacityPercent), 0x23, 0x27, 0x2C)
                                             : Gdiplus::Color(HudPanelAlpha(false, OpacityPercent), 0x05, 0x06, 0x07);
            const Gdiplus::SolidBrush panelBrush(panel);
            const Gdiplus::Pen border(Gdiplus::Color(kBorderColour), 1.1f * s);
            // The pen straddles the outline, so a half-pixel inset keeps its outer half from being
            // cut off: at scale 1 and width 500 the edges lie at 0.5 and 499.5.
            FillRounded(graphics, panelBrush, 0.5f, 0.5f, w - 1.0f, h - 1.0f, 7.0f * s, &border);
            const float side = 18.0f * s;
            // Buttons are placed from the right edge: at scale 1 and width 500, hide starts at 476
            // and compact at 454. HandleHudMessage tests the same positions with its own numbers,
            // so both must change together.
            const float hide = w - 6.0f * s - side;
            const float compact = hide - 4.0f * s - side;
            const Gdiplus::SolidBrush buttonBrush{Gdiplus::Color(kButtonColour)};
            FillRounded(graphics, buttonBrush, compact, 6.0f * s, side, side, 4.0f * s, nullptr);
            FillRounded(graphics, buttonBrush, hide, 6.0f * s, side, side, 4.0f * s, nullptr);
            const Gdiplus::Pen glyph(Gdiplus::Color(kGlyphColour), 1.3f * s);
            graphics.DrawLine(&glyph, compact + 5.0f * s, 15.0f * s, compact + 13.0f * s, 15.0f * s);
            graphics.DrawLine(&glyph, hide + 5.0f * s, 11.0f * s, hide + 13.0f * s, 19.0f * s);
            graphics.DrawLine(&glyph, hide + 13.0f * s, 11.0f * s, hide + 5.0f * s, 19.0f * s);
            // Leaves 8 units above and below the text; the floor of 1 keeps the box valid when the
            // window is lower than that.
            const float textHeight = std::max(h - 16.0f * s, 1.0f);
            const std::wstring text =
                HudVisibleText(BuildHudText(HudText, Compact), HudTextWidth(HudWidth, s), textHeight, s, !Compact);
            const Gdiplus::FontFamily family(L"Consolas");
            const Gdiplus::Font font(&family, FontSize * s, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
            Gdiplus::StringFormat format;
            PrepareFormat(format, Compact, Gdiplus::StringTrimmingEllipsisCharacter);
            const Gdiplus::SolidBrush textBrush{Gdiplus::Color(kTextColour)};
            const Gdiplus::RectF box(10.0f * s, 8.0f * s, HudTextWidth(HudWidth, s), textHeight);
            graphics.DrawString(text.c_str(), static_cast<INT>(text.size()), &font, box, &format, &textBrush);
        }
        // The Graphics object has ended with its block, so its drawing is finished; the flush
        // completes queued GDI calls before the pixels are handed over.
        GdiFlush();
        HudPlatform.PushLayered(HudWindow, screen.Get(), SIZE{HudWidth, HudHeight}, memory.Get());
    } catch (...) {
        // Out of memory while drawing: the display keeps its last picture.
    }
}

LRESULT CALLBACK DiagnosticsSession::DiagnosticsHudWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Stores the session in the window, where later messages find it.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* session = reinterpret_cast<DiagnosticsSession*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // HudWindow is not set until CreateWindowExW returns, so creation messages take the default
    // path, WM_NCCREATE included, which must succeed for the window to exist.
    if (!session || session->HudWindow != window) return DefWindowProcW(window, message, wParam, lParam);
    return session->HandleHudMessage(message, wParam, lParam);
}

LRESULT DiagnosticsSession::HandleHudMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const float s = Scale();
    // The casts through short keep the sign: with the mouse captured, a point left of the window
    // arrives as 0xFFFB and must read as -5, not 65531.
    const float x = static_cast<float>(static_cast<short>(LOWORD(lParam)));
    const float y = static_cast<float>(static_cast<short>(HIWORD(lParam)));
    const float width = static_cast<float>(HudWidth);
    switch (message) {
        case WM_LBUTTONDOWN:
            // The drag strip stops short of the buttons: at scale 1 and width 500 it ends before
            // 452, and the compact button starts at 454.
            if (y >= 0.0f && y <= 28.0f * s && x < width - 48.0f * s) {
                Dragging = true;
                // Screen coordinates, because the window moves under the cursor during a drag and
                // client coordinates would move with it.
                GetCursorPos(&DragStartCursor);
                DragStartOffset = DragOffset;
                SetCapture(HudWindow);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (Dragging && GetCapture() == HudWindow) {
                POINT cursor{};
                GetCursorPos(&cursor);
                // Measured from the start of the drag, so steps do not add up errors: offset 10
                // with the cursor gone from 300 to 340 gives 50.
                DragOffset.x = DragStartOffset.x + (cursor.x - DragStartCursor.x);
                DragOffset.y = DragStartOffset.y + (cursor.y - DragStartCursor.y);
                LayoutHud(ParentWidth, ParentHeight);
            }
            return 0;
        case WM_LBUTTONUP:
            if (Dragging) {
                // Cleared before the capture is released, which sends WM_CAPTURECHANGED at once. A
                // release that ends a drag is not taken as a click.
                Dragging = false;
                if (GetCapture() == HudWindow) ReleaseCapture();
            } else if (y >= 5.0f * s && y <= 26.0f * s) {
                // The hide button is tested first, since the compact test below would also accept
                // its positions.
                if (x >= width - 24.0f * s) {
                    ToggleFromHotkey();
                } else if (x >= width - 46.0f * s) {
                    ToggleCompact();
                }
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Capture lost to another window ends the drag; the offset reached so far stays.
            Dragging = false;
            return 0;
        case WM_PAINT: {
            // The picture comes from RenderHud, so nothing is drawn here; the pair only validates
            // the region, without which WM_PAINT would keep coming.
            PAINTSTRUCT paint;
            BeginPaint(HudWindow, &paint);
            EndPaint(HudWindow, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Nonzero tells Windows the background is dealt with, so it erases nothing.
            return 1;
        default:
            return DefWindowProcW(HudWindow, message, wParam, lParam);
    }
}
