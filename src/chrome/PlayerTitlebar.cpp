/*
 * Draws and runs the custom title bar as two layered child windows, one for the icon, the title
 * and dragging, the other for minimize, maximize and close. WindowProc finds the strip through the
 * window's user data and passes input to Handle, which turns it into system commands or a caption
 * drag for the main window. Layout derives the effective DPI from which Paint scales both
 * pictures, so it has to run again when the client size or DPI changes. Show and BringToTop share
 * the visibility flag, which keeps a raise from revealing hidden strips.
 */
#include "chrome/PlayerTitlebar.h"

#include "chrome/ChromeMetrics.h"
#include "chrome/GlassDrawing.h"
#include "common/TopDownDib.h"
#include "common/WindowClassRegistration.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr wchar_t kStripClass[] = L"Z9IzevaVuvidaCustomTitlebarStrip";
constexpr wchar_t kTitle[] = L"Z9 Izeva Vuvida";
constexpr int kProgramIcon = 101;
// Includes SWP_SHOWWINDOW, so a raise also shows the strip; BringToTop has to check Visible first.
constexpr UINT kRaiseFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER;

// The icon's colour and alpha as a straight-alpha GDI+ bitmap; its own pixel copy, so the
// bitmap outlives nothing. Icons without an alpha channel take it from their mask.
std::unique_ptr<Gdiplus::Bitmap> IconBitmap(HICON icon, int size, std::vector<std::uint32_t>& pixels) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return nullptr;
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    HDC screen = GetDC(nullptr);
    pixels.assign(static_cast<std::size_t>(size) * size, 0);
    BITMAPINFO dib = TopDownDibInfo(size, size);
    // Demands that the full number of rows was read. An icon without a colour bitmap, or one with
    // fewer rows than asked for, gives a null result, and the caller draws its badge instead.
    if (info.hbmColor && GetDIBits(screen, info.hbmColor, 0, size, pixels.data(), &dib, DIB_RGB_COLORS) == size) {
        // One non-zero alpha byte is enough to trust the channel; an icon with alpha 0 throughout
        // would otherwise be drawn invisible.
        const bool hasAlpha = std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return p >> 24; });
        std::vector<std::uint32_t> mask(pixels.size(), 0);
        if (!hasAlpha && info.hbmMask &&
            GetDIBits(screen, info.hbmMask, 0, size, mask.data(), &dib, DIB_RGB_COLORS) == size) {
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                // A black mask pixel means opaque and a white one transparent. Colour 0x00336699
                // becomes 0xFF336699 under mask 0 and keeps alpha 0 under mask 0x00FFFFFF.
                pixels[i] = (pixels[i] & 0x00FFFFFFu) | ((mask[i] & 0x00FFFFFFu) ? 0u : 0xFF000000u);
            }
        }
        // GDI+ reads these pixels in place, so the caller's vector must outlive the bitmap and
        // must not be resized meanwhile.
        bitmap = std::make_unique<Gdiplus::Bitmap>(size, size, size * 4, PixelFormat32bppARGB,
                                                   reinterpret_cast<BYTE*>(pixels.data()));
    }
    ReleaseDC(nullptr, screen);
    // GetIconInfo makes new bitmaps that belong to the caller, and this runs whether or not the
    // pixels could be read.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return bitmap;
}

int IconLoadSize(float scale) {
    // The icon is drawn 28 units wide and loaded at no less than twice that where the list allows,
    // so drawing shrinks it. Scale 1 gives n = 28 and size 64; scale 1.5 gives 42 and 128; scale 3
    // gives 84 and 256.
    const int n = std::clamp(static_cast<int>(std::lround(28.0f * scale)), 1, 256);
    for (int size : {16, 20, 24, 32, 40, 48, 64, 128, 256}) {
        if (size >= 2 * n) return size;
    }
    return 256;
}

void DrawLine(Gdiplus::Graphics& graphics, const Gdiplus::Pen& pen, float x1, float y1, float x2, float y2) {
    graphics.DrawLine(&pen, x1, y1, x2, y2);
}

}  // namespace

std::int32_t TitlebarSlotAt(std::int32_t x, std::int32_t clientWidth) {
    // Splits the width into thirds, counted from 0 on the left. At width 78, x 25 is slot 0, 26 is
    // slot 1 and 77 is slot 2. At width 79 the last pixel would compute as 3 and is clamped to 2.
    // The inner maximum avoids dividing by zero when the width is below 3.
    return std::clamp(x / std::max(clientWidth / 3, 1), 0, 2);
}

PlayerTitlebar::PlayerTitlebar(const LayeredPush& push, HINSTANCE iconModule) : Push(push), IconModule(iconModule) {}

PlayerTitlebar::~PlayerTitlebar() { Destroy(); }

bool PlayerTitlebar::Create(HWND mainWindow) {
    // Needs both strips, since a failed Create takes down whatever it had made and leaves neither.
    if (OwnerWindow && DragStrip.Window && ButtonsStrip.Window) return true;
    OwnerWindow = mainWindow;
    const Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        GdiplusToken = 0;
        OwnerWindow = nullptr;
        return false;
    }
    WNDCLASSEXW windowClass = WindowClassRecord(kStripClass, &PlayerTitlebar::WindowProc, GetModuleHandleW(nullptr));
    // Without this style Windows would not send the WM_LBUTTONDBLCLK that Handle uses on the drag
    // strip.
    windowClass.style = CS_DBLCLKS;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Stops at the first failure, and Destroy copes with a strip that was not reached because its
    // window is null.
    if (!RegisterWindowClass(windowClass, AlreadyRegistered::CountsAsSuccess) || !CreateStrip(DragStrip, false) ||
        !CreateStrip(ButtonsStrip, true)) {
        Destroy();
        return false;
    }
    return true;
}

bool PlayerTitlebar::CreateStrip(TitlebarStrip& strip, bool buttons) {
    strip = TitlebarStrip{};
    // Owner and Buttons are filled in before the window exists, as the window keeps the strip's
    // address from its first message on. The strip must therefore stay in place as long as its
    // window lives.
    strip.Owner = this;
    strip.Buttons = buttons;
    strip.Window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, kStripClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10,
                                   10, OwnerWindow, nullptr, GetModuleHandleW(nullptr), &strip);
    return strip.Window != nullptr;
}

void PlayerTitlebar::Destroy() {
    for (TitlebarStrip* strip : {&DragStrip, &ButtonsStrip}) {
        // The strips may already have gone with their parent window, so the handle is tested
        // before use.
        if (strip->Window && IsWindow(strip->Window)) DestroyWindow(strip->Window);
        strip->Window = nullptr;
        strip->Owner = nullptr;
        strip->HoveredSlot = -1;
        strip->TrackingLeave = false;
    }
    OwnerWindow = nullptr;
    // Balances the start in Create once; the zeroed token makes a later Destroy skip it.
    if (GdiplusToken != 0) Gdiplus::GdiplusShutdown(GdiplusToken);
    GdiplusToken = 0;
}

void PlayerTitlebar::Layout(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t uiScalePercent) {
    if (!OwnerWindow || !DragStrip.Window || !ButtonsStrip.Window) return;
    const float dpiScale = static_cast<float>(GetDpiForWindow(OwnerWindow)) / 96.0f;
    // The strips shrink with a small window instead of following the DPI alone. At DPI scale 1.5
    // and a client area of 1280 x 720 the candidates are 1.5, 1.506 and 1.161, so 1.161 wins and
    // the effective DPI is 111. The limits correspond to 62 and 288.
    const float scale = std::clamp(std::min({dpiScale, static_cast<float>(clientWidth) / 850.0f,
                                             static_cast<float>(clientHeight) / 620.0f}),
                                   0.65f, 3.0f);
    EffectiveDpi = static_cast<std::int32_t>(std::lround(scale * 96.0f));
    const auto scaled = [this](int length) { return MulDiv(length, EffectiveDpi, 96); };
    const ChromeMetrics metrics = ComputeChromeMetrics(clientWidth, clientHeight, dpiScale, uiScalePercent, Modern,
                                                       false);
    const int buttonsWidth = scaled(96) - scaled(18);
    // Takes the smallest of the wanted width, the room left by the buttons and the room before the
    // top bar. At 96 DPI, client width 1280 and TopBarX 200 these are 266, 1174 and 171, so the
    // strip is 171 wide. The outer floor keeps it at 1 or more in a very narrow window.
    const int dragWidth = std::max(std::min({scaled(266), clientWidth - buttonsWidth - scaled(28),
                                             std::max(metrics.TopBarX - scaled(17) - scaled(12), 1)}),
                                   1);
    MoveWindow(DragStrip.Window, scaled(17), scaled(Modern ? 13 : 2), dragWidth, scaled(43), FALSE);
    // At 96 DPI and client width 1280 the left edge is 1280 - 78 - 49 - 20 = 1133. A narrow window
    // stops it at 0.
    MoveWindow(ButtonsStrip.Window, std::max(clientWidth - buttonsWidth - scaled(49) - scaled(20), 0), 0, buttonsWidth,
               scaled(23), FALSE);
    // The moves request no repaint, so the new sizes need fresh pictures here, after EffectiveDpi
    // has been set.
    Paint(DragStrip);
    Paint(ButtonsStrip);
    // Applies the stored visibility again and, when visible, puts the strips back on top.
    Show(Visible);
}

void PlayerTitlebar::SetModernTheme(bool modern) {
    // Avoids two repaints when nothing changed. The colours and corners change at once, while the
    // drag strip's top edge, which also depends on the theme, moves at the next Layout.
    if (modern == Modern) return;
    Modern = modern;
    Paint(DragStrip);
    Paint(ButtonsStrip);
}

void PlayerTitlebar::Show(bool visible) {
    Visible = visible;
    for (const TitlebarStrip* strip : {&DragStrip, &ButtonsStrip}) {
        if (strip->Window) ShowWindow(strip->Window, visible ? SW_SHOWNA : SW_HIDE);
    }
    if (visible) BringToTop();
}

void PlayerTitlebar::BringToTop() {
    if (!Visible || !OwnerWindow || !IsWindow(OwnerWindow)) return;
    // The buttons are raised last, so they lie above the drag strip if the two overlap in a narrow
    // window.
    for (const TitlebarStrip* strip : {&DragStrip, &ButtonsStrip}) {
        if (strip->Window && IsWindow(strip->Window)) SetWindowPos(strip->Window, HWND_TOP, 0, 0, 0, 0, kRaiseFlags);
    }
}

void PlayerTitlebar::Paint(TitlebarStrip& strip) {
    if (!strip.Window) return;
    RECT client{};
    GetClientRect(strip.Window, &client);
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return;
    LayeredCanvas canvas(width, height);
    if (!canvas.Ready()) return;
    {
        Gdiplus::Graphics graphics(canvas.Dc());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        // The same DPI that Layout used for the window sizes, so the drawing code can work in
        // 96-DPI units. At 144 DPI a buttons strip of 117 x 35 pixels becomes 78 x 23.3 units.
        const float s = static_cast<float>(EffectiveDpi) / 96.0f;
        graphics.ScaleTransform(s, s);
        const float w = static_cast<float>(width) / s, h = static_cast<float>(height) / s;
        if (strip.Buttons) {
            PaintButtonsStrip(strip, graphics, w, h);
        } else {
            PaintDragStrip(graphics, w, h, s);
        }
    }
    canvas.PushTo(strip.Window, Push);
}

void PlayerTitlebar::PaintDragStrip(Gdiplus::Graphics& graphics, float width, float height, float scale) const {
    const int iconSize = IconLoadSize(scale);
    // LR_SHARED leaves the icon to the system, which is why it is not destroyed here although it
    // is requested on each paint.
    const auto icon = static_cast<HICON>(
        LoadImageW(IconModule, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, iconSize, iconSize, LR_SHARED));
    // Declared before the bitmap so that it is destroyed after it; the bitmap draws from this
    // memory.
    std::vector<std::uint32_t> pixels;
    std::unique_ptr<Gdiplus::Bitmap> bitmap = icon ? IconBitmap(icon, iconSize, pixels) : nullptr;
    Gdiplus::FontFamily family(L"Segoe UI");
    if (bitmap) {
        graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBilinear);
        // Half-pixel sampling keeps the shrunken image from shifting at its edges. The default is
        // restored afterwards for the title text.
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
        graphics.DrawImage(bitmap.get(), Gdiplus::RectF(6.0f, 7.0f, 28.0f, 28.0f));
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeDefault);
    } else {
        // Stands in for an icon that could not be loaded or read, in nearly the same place. The
        // gradient runs from 5 to 36, the badge's own top and bottom.
        std::unique_ptr<Gdiplus::GraphicsPath> badge(AddRoundedRectPath(4.0f, 5.0f, 31.0f, 31.0f, 5.0f));
        Gdiplus::LinearGradientBrush fill(Gdiplus::PointF(0.0f, 5.0f), Gdiplus::PointF(0.0f, 36.0f),
                                          Gdiplus::Color(0xFFF5F9FF),
                                          Gdiplus::Color(Modern ? 0xFFA5D1FF : 0xFFCED9E8));
        graphics.FillPath(&fill, badge.get());
        Gdiplus::Pen outline(Gdiplus::Color(0xD062A6F0), 1.0f);
        graphics.DrawPath(&outline, badge.get());
        Gdiplus::Font font(&family, 15.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::StringFormat centred;
        centred.SetAlignment(Gdiplus::StringAlignmentCenter);
        centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::SolidBrush ink(Gdiplus::Color(0xFF1159BB));
        graphics.DrawString(L"Q9", -1, &font, Gdiplus::RectF(4.0f, 5.0f, 31.0f, 31.0f), &centred, &ink);
    }
    // The title starts at 53, so a narrower strip shows the icon alone. At width 91 the text box
    // is 37 units wide, and a title that does not fit ends in an ellipsis.
    if (width > 90.0f) {
        Gdiplus::Font font(&family, 17.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::StringFormat line(Gdiplus::StringFormatFlagsNoWrap);
        line.SetAlignment(Gdiplus::StringAlignmentNear);
        line.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        line.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
        Gdiplus::SolidBrush ink(Gdiplus::Color(0xF5EFF7FF));
        graphics.DrawString(kTitle, -1, &font, Gdiplus::RectF(53.0f, 1.0f, width - 54.0f, height - 2.0f), &line, &ink);
    }
}

void PlayerTitlebar::PaintButtonsStrip(const TitlebarStrip& strip, Gdiplus::Graphics& graphics, float width,
                                       float height) const {
    // At width 78 a slot is 26 wide, and the symbols are centred on 13, 39 and 65. These thirds
    // must match TitlebarSlotAt, or a press would act on a different symbol from the one under the
    // pointer.
    const float slotWidth = width / 3.0f, cy = height / 2.0f;
    if (strip.HoveredSlot >= 0 && strip.HoveredSlot <= 2) {
        // The highlight leaves 2 units free on either side of its slot: slot 2 at width 78 gets a
        // back from 54 to 76.
        const float x = static_cast<float>(strip.HoveredSlot) * slotWidth + 2.0f;
        std::unique_ptr<Gdiplus::GraphicsPath> back(
            AddRoundedRectPath(x, 3.0f, slotWidth - 4.0f, height - 6.0f, Modern ? 9.0f : 3.0f));
        // The close slot has a colour of its own in both themes; the other two follow the theme.
        const Gdiplus::ARGB colour = strip.HoveredSlot == 2 ? 0x8FBD3445 : Modern ? 0x488BB2E0 : 0x5F6E8094;
        Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
        graphics.FillPath(&brush, back.get());
    }
    Gdiplus::Pen pen(Gdiplus::Color(0xF1EDF7FF), 1.25f);
    pen.SetStartCap(Gdiplus::LineCapRound);
    pen.SetEndCap(Gdiplus::LineCapRound);
    const float c0 = 0.5f * slotWidth, c1 = 1.5f * slotWidth, c2 = 2.5f * slotWidth;
    DrawLine(graphics, pen, c0 - 5.0f, cy + 4.0f, c0 + 5.0f, cy + 4.0f);
    // Read at paint time, so the symbol follows the window's state at the next repaint, such as
    // the one Layout makes. Two lines behind the rectangle suggest a second window for restore.
    if (OwnerWindow && IsZoomed(OwnerWindow)) {
        graphics.DrawRectangle(&pen, c1 - 4.0f, cy - 4.0f, 11.0f, 10.0f);
        DrawLine(graphics, pen, c1 - 7.0f, cy + 3.0f, c1 - 7.0f, cy - 7.0f);
        DrawLine(graphics, pen, c1 - 7.0f, cy - 7.0f, c1 + 4.0f, cy - 7.0f);
    } else {
        graphics.DrawRectangle(&pen, c1 - 6.0f, cy - 6.0f, 12.0f, 12.0f);
    }
    DrawLine(graphics, pen, c2 - 6.0f, cy - 6.0f, c2 + 6.0f, cy + 6.0f);
    DrawLine(graphics, pen, c2 + 6.0f, cy - 6.0f, c2 - 6.0f, cy + 6.0f);
}

void PlayerTitlebar::PostMaximizeOrRestore() const {
    // Callers check OwnerWindow first. The state is read at the moment of the click, so the
    // command matches the window even if the drawn symbol is older.
    PostMessageW(OwnerWindow, WM_SYSCOMMAND, IsZoomed(OwnerWindow) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

LRESULT CALLBACK PlayerTitlebar::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* strip = reinterpret_cast<TitlebarStrip*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Window is null until CreateWindowExW returns, and both fields are null after Destroy. In
    // either case the message gets the default handling and does not reach the title bar.
    if (!strip || !strip->Owner || strip->Window != window) return DefWindowProcW(window, message, wParam, lParam);
    return strip->Owner->Handle(*strip, message, wParam, lParam);
}

LRESULT PlayerTitlebar::Handle(TitlebarStrip& strip, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(strip.Window, &paint);
            // Marks the window as painted and nothing more, since its content comes from the
            // layered push.
            EndPaint(strip.Window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            // The drag strip has no hover look, so it neither repaints nor asks for leave
            // messages.
            if (!strip.Buttons) return 0;
            RECT client{};
            GetClientRect(strip.Window, &client);
            const std::int32_t slot = TitlebarSlotAt(GET_X_LPARAM(lParam), client.right);
            // Repaints when the pointer crosses into another third, not on each move within one.
            if (slot != strip.HoveredSlot) {
                strip.HoveredSlot = slot;
                Paint(strip);
            }
            if (!strip.TrackingLeave) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, strip.Window, 0};
                // The request ends with one WM_MOUSELEAVE, and the flag stops it being repeated on
                // each move. A failed request leaves the flag false for another try.
                strip.TrackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            return 0;
        }
        case WM_MOUSELEAVE:
            strip.TrackingLeave = false;
            strip.HoveredSlot = -1;
            Paint(strip);
            return 0;
        case WM_LBUTTONDOWN: {
            if (!OwnerWindow) return 0;
            if (!strip.Buttons) {
                POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
                // The caption message carries screen coordinates, while the click came in client
                // coordinates of the strip.
                ClientToScreen(strip.Window, &screen);
                // The main window's move loop takes the capture itself, so none may be held when
                // it starts. The message is sent rather than posted, and the call returns after
                // the move has ended.
                ReleaseCapture();
                SendMessageW(OwnerWindow, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
                return 0;
            }
            RECT client{};
            GetClientRect(strip.Window, &client);
            // The buttons act on the press, not on the release. Their commands are posted, so a
            // close cannot destroy the strip while this handler is still using it.
            switch (TitlebarSlotAt(GET_X_LPARAM(lParam), client.right)) {
                case 0:
                    PostMessageW(OwnerWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
                    break;
                case 1:
                    PostMaximizeOrRestore();
                    break;
                default:
                    PostMessageW(OwnerWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            // The second press of a quick pair arrives here instead of as WM_LBUTTONDOWN. On the
            // buttons strip it is swallowed, so a double click on maximize toggles the window
            // once.
            if (!strip.Buttons && OwnerWindow) PostMaximizeOrRestore();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(strip.Window, message, wParam, lParam);
}
