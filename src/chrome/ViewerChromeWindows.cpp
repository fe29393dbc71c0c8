/*
 * Shows the control bars as children of the host window and turns pointer input on them into
 * WM_COMMAND messages for it. ApplyState stores a state and then repaints the bars that differ or
 * runs Layout, which sets the rectangles that painting and hit testing share. Pixels take one of
 * two routes: a GDI+ bitmap pushed to each bar's layered window, or composition visuals on one
 * overlay window, which then takes the input as well. When composition fails, LeaveComposition
 * brings the layered windows back and the bars are painted again. Layout and mode changes do
 * nothing until Create has succeeded.
 */
#include "chrome/ViewerChromeWindows.h"

#include "chrome/BarPainting.h"
#include "chrome/BarRenderingD2D.h"
#include "chrome/ChromeMetrics.h"
#include "common/EnvironmentSwitches.h"
#include "common/UniqueGdiObject.h"
#include "common/WindowClassRegistration.h"
#include "common/ChromeCommandIds.h"

#include <gdiplus.h>
#include <shellapi.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr wchar_t kBarClass[] = L"Z9IzevaVuvidaViewerChrome";
constexpr wchar_t kOverlayClass[] = L"Z9IzevaVuvidaCompositionOverlay";

// Destroy does not unregister the classes, so a later Create finds them present; that has to count
// as success.
bool RegisterChromeClass(const wchar_t* name, WNDPROC procedure) {
    WNDCLASSEXW record = WindowClassRecord(name, procedure, GetModuleHandleW(nullptr));
    record.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterWindowClass(record, AlreadyRegistered::CountsAsSuccess);
}

// A pointer coordinate in DIPs, truncated toward zero (signed: left of a bar is negative).
float PointerDips(int pixels, float scale) { return std::trunc(static_cast<float>(pixels) / scale); }

}  // namespace

std::unique_ptr<ViewerChrome> MakeViewerChromeWindows() { return std::make_unique<ViewerChromeWindows>(); }

// Each bar points back to this object, and each bar window stores its bar's address, so the object
// must stay in place while windows exist. Index doubles as the bar's position in Layout's
// rectangle array and as its visual's number.
ViewerChromeWindows::ViewerChromeWindows(const LayeredPush& push, const CompositionPlatform& platform)
    : Push(&push), Composition(platform), Preview(push) {
    for (std::size_t i = 0; i < Bars.size(); ++i) {
        Bars[i].Index = static_cast<std::int32_t>(i);
        Bars[i].Owner = this;
    }
}

ViewerChromeWindows::~ViewerChromeWindows() { Destroy(); }

// A second call changes nothing. Once GDI+ has started, the failures below go through Destroy,
// which copes with a half-built chrome because it tests each handle by itself.
bool ViewerChromeWindows::Create(HWND mainWindow) {
    if (Created) return true;
    if (!mainWindow || !IsWindow(mainWindow)) return false;
    Host = mainWindow;
    const Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        // Destroy takes a nonzero token as a started GDI+, so it must be 0 here.
        GdiplusToken = 0;
        Host = nullptr;
        return false;
    }
    LayeredForced = EnvFlagIsOne(L"Q9_PLAYER_UI_LAYERED");
    // Forcing layered windows wins: with both variables set to 1, composition stays off.
    CompositionAllowed = !LayeredForced && EnvFlagIsOne(L"Q9_PLAYER_UI_DCOMP_HUD");
    if (!RegisterChromeClass(kBarClass, &BarWindowProc) || !RegisterChromeClass(kOverlayClass, &OverlayWindowProc)) {
        Destroy();
        return false;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // Created without WS_VISIBLE, because it is shown only in composition mode. `this` reaches
    // OverlayWindowProc in WM_NCCREATE, and the 10 x 10 size holds until the overlay is first
    // clipped.
    Overlay = CreateWindowExW(WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOOLWINDOW, kOverlayClass, L"",
                              WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 10, 10, Host, nullptr, instance, this);
    if (!Overlay) {
        Destroy();
        return false;
    }
    DragAcceptFiles(Overlay, TRUE);
    for (ChromeBar& bar : Bars) {
        // Passes the bar's own address, which BarWindowProc stores with the window. A layered
        // window shows nothing before its first bitmap, so WS_VISIBLE does not flash an empty bar.
        bar.Window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, kBarClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10,
                                     10, Host, nullptr, instance, &bar);
        if (!bar.Window) {
            Destroy();
            return false;
        }
        DragAcceptFiles(bar.Window, TRUE);
    }
    Preview.Create(Host);  // without it no preview is ever shown
    Created = true;
    return true;
}

void ViewerChromeWindows::Destroy() {
    // Cleared first, because LeaveComposition below shows or hides the bar windows by this flag
    // and would otherwise bring them back during teardown.
    Visible = false;
    HideTimelinePreview();
    Preview.Destroy();
    LeaveComposition();
    for (ChromeBar& bar : Bars) {
        // The host may have taken its children with it already, so a stored handle can be stale.
        // Clearing it afterwards lets Destroy run twice.
        if (bar.Window && IsWindow(bar.Window)) DestroyWindow(bar.Window);
        bar.Window = nullptr;
        bar.DragControl = 0;
    }
    if (Overlay && IsWindow(Overlay)) DestroyWindow(Overlay);
    Overlay = nullptr;
    OverlayDragBar = nullptr;
    HoverPending = false;
    Created = false;
    // Comes after the windows and the composition are gone, since GDI+ must not be used once it is
    // shut down.
    if (GdiplusToken) Gdiplus::GdiplusShutdown(GdiplusToken);
    GdiplusToken = 0;
    Host = nullptr;
}

// Places, clips and paints everything for one client size. Stored supplies the scale, theme and
// fullscreen flag, so ApplyState must have set them before calling this.
void ViewerChromeWindows::Layout(std::int32_t clientWidth, std::int32_t clientHeight) {
    if (!Created) return;
    // A DPI of 0 counts as 96, which is a factor of 1.0; 144 gives 1.5.
    const UINT dpi = GetDpiForWindow(Host);
    const ChromeMetrics metrics =
        ComputeChromeMetrics(clientWidth, clientHeight, static_cast<float>(dpi ? dpi : 96) / 96.0f, Stored.Scale,
                             Stored.ModernTheme, Stored.Fullscreen);
    // Pointer and size conversions divide by Scale, so it must stay above 0.
    Scale = metrics.Scale > 0.0f ? metrics.Scale : 1.0f;
    const RECT rects[kChromeBarCount] = {
        {metrics.TopBarX, metrics.TopBarY, metrics.TopBarWidth, metrics.TopBarHeight},
        {metrics.TransportX, metrics.TransportY, metrics.TransportWidth, metrics.TransportHeight},
        {metrics.TimelineX, metrics.TimelineY, metrics.TimelineWidth, metrics.TimelineHeight},
    };
    // Done before the loop: if clipping fails, the loop already sees composition off and places
    // and paints layered windows instead.
    if (CompositionActive && Overlay && !ClipOverlay(rects, clientWidth, clientHeight)) {
        Composition.ReportCompositionFailure(L"Composition host clip region", E_FAIL);
        LeaveComposition();
    }
    for (ChromeBar& bar : Bars) {
        const RECT& r = rects[bar.Index];  // x, y, width, height
        // Cuts the bar at the client's edge but never below one pixel. A bar at x 700 and 200 wide
        // becomes 100 wide in an 800 pixel client, and 1 wide in a 600 pixel client.
        const int width = std::max<int>(std::min<int>(clientWidth - r.left, r.right), 1);
        const int height = std::max<int>(std::min<int>(clientHeight - r.top, r.bottom), 1);
        bar.Rect = {r.left, r.top, r.left + width, r.top + height};
        if (!bar.Window) continue;
        // In composition mode the bar windows still follow the layout but stay hidden, so a
        // fallback finds them in place.
        SetWindowPos(bar.Window, HWND_TOP, r.left, r.top, width, height,
                     SWP_NOACTIVATE | (Visible && !CompositionActive ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
        if (CompositionActive) Composition.SetOffset(bar.Index, static_cast<float>(r.left), static_cast<float>(r.top));
        PaintBar(bar);
        // Reads the flag again on purpose: PaintBar may just have fallen back to layered windows,
        // and this bar then needs the position check too.
        if (CompositionActive) continue;
        RECT placed{};
        GetWindowRect(bar.Window, &placed);
        // GetWindowRect answers in screen coordinates while the layout uses host client ones; a
        // count of 2 converts both corners.
        MapWindowPoints(nullptr, Host, reinterpret_cast<POINT*>(&placed), 2);
        if (placed.left != r.left || placed.top != r.top) {
            OutputDebugStringW(L"Z9ER_UI_LAYOUT_REPAIR | layered child displaced after bitmap update\n");
            SetWindowPos(bar.Window, nullptr, r.left, r.top, width, height, SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        }
    }
    if (CompositionActive && Visible) {
        RaiseOverlay();
        if (const HRESULT hr = Composition.Commit(); FAILED(hr)) {
            Composition.ReportCompositionFailure(L"Layout Commit", hr);
            LeaveComposition();
            // The loop above drew only into visuals, so the windows that now replace them still
            // need their bitmaps.
            for (ChromeBar& bar : Bars) PaintBar(bar);
        }
    }
    // Comes last because the popup is placed from the timeline bar's new rectangle and the new
    // scale.
    RenderTimelinePreview();
}

// The overlay spans the whole client area, so it gets a region joined from the bars' rounded
// shapes; pointer input between the bars then goes to what lies beneath. False means that the
// region could not be built or set, and Layout then leaves composition.
bool ViewerChromeWindows::ClipOverlay(const RECT (&rects)[kChromeBarCount], std::int32_t clientWidth,
                                      std::int32_t clientHeight) {
    const int right = std::max(clientWidth, 1);
    const int bottom = std::max(clientHeight, 1);
    UniqueGdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
    if (!region) return false;
    for (const RECT& r : rects) {  // x, y, width, height
        const int left = std::clamp<int>(r.left, 0, right), top = std::clamp<int>(r.top, 0, bottom);
        // Clamps both edges and then subtracts, so the part outside the client is lost: a bar at
        // -20 and 100 wide covers 0 to 80, which is a width of 80.
        const int width = std::clamp<int>(r.left + r.right, 0, right) - left;
        const int height = std::clamp<int>(r.top + r.bottom, 0, bottom) - top;
        if (width <= 0 || height <= 0) continue;
        // This is a corner diameter, not a radius. The modern theme takes the full height for
        // round ends; the other takes 8 DIPs, which is 12 pixels at scale 1.5.
        const int d = Stored.ModernTheme ? height : std::max(static_cast<int>(std::lround(Scale * 8.0f)), 2);
        // Keeps the diameter within the shorter side: a modern bar 40 wide and 60 high gets 40.
        const int e = std::min(std::max(std::min(width, height), 1), std::max(d, 1));
        UniqueGdiObject<HRGN> part(CreateRoundRectRgn(left, top, left + width, top + height, e, e));
        if (!part || CombineRgn(region.Get(), region.Get(), part.Get(), RGN_OR) == ERROR) return false;
    }
    if (!SetWindowRgn(Overlay, region.Get(), FALSE)) return false;
    (void)region.Release();  // the window owns it now
    SetWindowPos(Overlay, HWND_TOP, 0, 0, right, bottom, SWP_NOACTIVATE | (Visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return true;
}

void ViewerChromeWindows::RaiseOverlay() {
    SetWindowPos(Overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void ViewerChromeWindows::LayoutWithHostSize() {
    RECT client{};
    if (Host) GetClientRect(Host, &client);
    Layout(client.right - client.left, client.bottom - client.top);
}

// Visible has to be set before the windows are touched, because the popup and the fallback at the
// end both read it. Hiding cancels a pending hover and drops the preview picture.
void ViewerChromeWindows::SetVisible(bool visible) {
    if (!visible) {
        CancelTimelineHover();
        HideTimelinePreview();
        Visible = false;
        Preview.HideWindow();
    } else {
        Visible = true;
        // Draws a picture that arrived while the chrome was hidden; ShowTimelinePreview only
        // stored it then.
        if (Preview.IsShown()) RenderTimelinePreview();
    }
    if (Overlay) ShowWindow(Overlay, visible && CompositionActive ? SW_SHOWNA : SW_HIDE);
    for (ChromeBar& bar : Bars) {
        if (bar.Window) ShowWindow(bar.Window, visible && !CompositionActive ? SW_SHOWNA : SW_HIDE);
    }
    if (!CompositionActive) return;
    const wchar_t* failed = nullptr;
    HRESULT hr = S_OK;
    for (ChromeBar& bar : Bars) {
        // The first failure ends the loop and also skips the commit, so `hr` still belongs to the
        // step named in `failed`.
        if (hr = Composition.SetOpacity(bar.Index, visible ? 1.0f : 0.0f); FAILED(hr)) {
            failed = L"Opacity SetOpacity";
            break;
        }
    }
    if (!failed && visible && Overlay) RaiseOverlay();
    if (!failed && FAILED(hr = Composition.Commit())) failed = L"Opacity Commit";
    if (!failed) return;
    Composition.ReportCompositionFailure(failed, hr);
    LeaveComposition();
    // LeaveComposition has shown or hidden the bar windows by now; the layout gives them positions
    // and bitmaps.
    if (Created) LayoutWithHostSize();
}

void ViewerChromeWindows::BringToTop() {
    // Needed because SWP_SHOWWINDOW below would otherwise bring a hidden chrome onto the screen.
    if (!Created || !Visible) return;
    if (CompositionActive) {
        if (Overlay && IsWindow(Overlay)) {
            SetWindowPos(Overlay, HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
        }
        return;
    }
    for (ChromeBar& bar : Bars) {
        if (bar.Window && IsWindow(bar.Window)) {
            SetWindowPos(bar.Window, HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
        }
    }
}

void ViewerChromeWindows::InvalidateAndRepaint() {
    for (ChromeBar& bar : Bars) PaintBar(bar);
}

void ViewerChromeWindows::ApplyState(const ViewerChromeState& state) {
    // The comparison needs the old state and the painting needs the new one, so Stored is replaced
    // exactly between them. A layout paints every bar itself, hence the early return.
    const ChromeStateChange change = CompareChromeStates(Stored, state);
    Stored = state;
    if (change.Relayout) {
        LayoutWithHostSize();
        return;
    }
    for (ChromeBar& bar : Bars) {
        if (change.Dirty[static_cast<std::size_t>(bar.Index)]) PaintBar(bar);
    }
}

bool ViewerChromeWindows::HitTestBars(std::int32_t x, std::int32_t y) const {
    if (!Visible) return false;
    for (const ChromeBar& bar : Bars) {
        // With composition on, the bar windows are hidden and the overlay stands for all bars, so
        // its visibility is the one that counts. Right and bottom edges are outside: a bar from 10
        // to 110 takes 10..109.
        const HWND carrier = CompositionActive ? Overlay : bar.Window;
        if (carrier && IsWindowVisible(carrier) && x >= bar.Rect.left && x < bar.Rect.right && y >= bar.Rect.top &&
            y < bar.Rect.bottom) {
            return true;
        }
    }
    return false;
}

void ViewerChromeWindows::ShowTimelinePreview(const std::shared_ptr<const TimelinePreviewPixels>& picture,
                                              float fraction, const std::wstring& timeText) {
    // A picture that arrives while the chrome hides waits for SetVisible(true).
    if (Preview.Show(picture, fraction, timeText) && Created && Visible) RenderTimelinePreview();
}

void ViewerChromeWindows::HideTimelinePreview() { Preview.Hide(); }

// Passes a ChromeShown of false while the chrome is hidden, which makes Render hide the popup and
// keep its picture.
void ViewerChromeWindows::RenderTimelinePreview() {
    RECT client{};
    if (Host) GetClientRect(Host, &client);
    Preview.Render(
        {Created && Visible, Scale, Bars[kTimelineBar].Rect, client.right - client.left, Stored.ModernTheme});
}

bool ViewerChromeWindows::SetCompositionMode(bool composited) {
    if (!Created) return false;
    Composition.Failure.clear();
    // The override is reported as a failure text so that LastCompositionFailure can tell why the
    // request was refused.
    if (composited && LayeredForced) {
        Composition.Failure = L"Explicit Q9_PLAYER_UI_LAYERED=1 override";
        return false;
    }
    const bool desired = composited && CompositionAllowed;
    if (desired == CompositionActive) return true;
    if (!desired) {
        LeaveComposition();
        LayoutWithHostSize();
        SetVisible(Visible);
        return true;
    }
    // CompositionActive is still false here, but some composition objects may exist and the bars
    // may have lost their layered style; LeaveComposition undoes both, and the layout repaints.
    const auto fail = [this] {
        LeaveComposition();
        LayoutWithHostSize();
        return false;
    };
    if (!Composition.InitializeComposition(Overlay)) return fail();
    SetBarWindowsLayered(false);
    for (ChromeBar& bar : Bars) {
        if (!Composition.CreateBarVisual(bar.Index, Visible)) return fail();
    }
    // Set only once every bar has its visual, because Layout and PaintBar draw into the visuals as
    // soon as this is true.
    CompositionActive = true;
    LayoutWithHostSize();
    SetVisible(Visible);
    return true;
}

// Swaps two extended styles so that a bar window has exactly one of them, and keeps its other
// style bits.
void ViewerChromeWindows::SetBarWindowsLayered(bool layered) {
    for (ChromeBar& bar : Bars) {
        if (!bar.Window) continue;
        LONG_PTR style = GetWindowLongPtrW(bar.Window, GWL_EXSTYLE);
        style = layered ? (style & ~static_cast<LONG_PTR>(WS_EX_NOREDIRECTIONBITMAP)) | WS_EX_LAYERED
                        : (style & ~static_cast<LONG_PTR>(WS_EX_LAYERED)) | WS_EX_NOREDIRECTIONBITMAP;
        SetWindowLongPtrW(bar.Window, GWL_EXSTYLE, style);
        // Windows caches window styles; SWP_FRAMECHANGED makes the change take effect. A window
        // that gets the layered style back has no bitmap yet, so paths that keep the bars paint
        // them afterwards.
        SetWindowPos(bar.Window, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
        if (layered) ShowWindow(bar.Window, Visible ? SW_SHOWNA : SW_HIDE);
    }
}

// Also runs when composition was never entered, from Destroy and from a failed switch, so each
// step must work with nothing active.
void ViewerChromeWindows::LeaveComposition() {
    Composition.Release();
    CompositionActive = false;
    OverlayDragBar = nullptr;
    if (Overlay && IsWindow(Overlay)) {
        // A hidden window should not keep the mouse, so capture is given up before the overlay
        // goes away.
        if (GetCapture() == Overlay) ReleaseCapture();
        ShowWindow(Overlay, SW_HIDE);
    }
    SetBarWindowsLayered(true);
}

// Bar rectangles are in host client pixels, and the overlay sits at the host's origin, so an
// overlay point compares directly.
ChromeBar* ViewerChromeWindows::FindBarAt(POINT point) {
    for (ChromeBar& bar : Bars) {
        if (point.x >= bar.Rect.left && point.x < bar.Rect.right && point.y >= bar.Rect.top &&
            point.y < bar.Rect.bottom) {
            return &bar;
        }
    }
    return nullptr;
}

float ViewerChromeWindows::ToDips(int pixels) const { return static_cast<float>(pixels) / Scale; }
float ViewerChromeWindows::BarWidthDips(const ChromeBar& bar) const { return ToDips(bar.Rect.right - bar.Rect.left); }
float ViewerChromeWindows::BarHeightDips(const ChromeBar& bar) const { return ToDips(bar.Rect.bottom - bar.Rect.top); }

// Posting returns at once: the host acts on the command after the current pointer handler has
// finished, so a resulting layout cannot run in the middle of it.
void ViewerChromeWindows::Post(std::int32_t command, LPARAM lParam) const {
    if (Host && IsWindow(Host)) PostMessageW(Host, WM_COMMAND, static_cast<WPARAM>(command), lParam);
}

// 0 means that no drag starts; only the timeline bar has controls to drag.
std::int32_t ViewerChromeWindows::HitTestDragControl(const ChromeBar& bar, float x, float y) const {
    if (bar.Index != kTimelineBar) return 0;
    return TimelineDragControl(x, y, BarWidthDips(bar), Stored.ModernTheme);
}

// Expects the button-down handler to have set DragControl first. A press on a control posts its
// value at once through UpdateDrag, without waiting for a move. Outside the compact layout the
// title row is tested before the drag control and therefore wins.
void ViewerChromeWindows::OnBarClick(ChromeBar& bar, float x, float y) {
    const float width = BarWidthDips(bar);
    if (bar.Index == kCommandBar) {
        Post(CommandBarSlotCommand(x, width), 0);
    } else if (bar.Index == kTransportBar) {
        Post(TransportBarCommand(x, width, BarHeightDips(bar)), 0);
    } else if (IsCompactTimeline(width, Stored.ModernTheme)) {
        if (bar.DragControl) {
            UpdateDrag(bar, x);
        } else {
            Post(IDM_FILE_INFO, 0);
        }
    } else if (y <= TimelineTitleRowBottom(Stored.ModernTheme)) {
        Post(IDM_FILE_INFO, 0);
    } else if (bar.DragControl) {
        UpdateDrag(bar, x);
    } else if (const std::int32_t command = TimelineClickCommand(x, y, width, Stored.ModernTheme)) {
        Post(command, 0);
    }
}

// With the mouse captured, x can be negative or lie beyond the bar's width.
void ViewerChromeWindows::UpdateDrag(ChromeBar& bar, float x) {
    const DragCommand drag = ComputeDragCommand(bar.DragControl, x, BarWidthDips(bar), Stored.ModernTheme);
    if (drag.Command) Post(drag.Command, drag.Value);
}

// Bars other than the timeline yield -1, so moving from the timeline onto another bar withdraws
// the preview request.
void ViewerChromeWindows::OnTimelineHover(ChromeBar& bar, float x, float y) {
    const std::int32_t value =
        bar.Index == kTimelineBar ? TimelineHoverValue(x, y, BarWidthDips(bar), Stored.ModernTheme) : -1;
    if (value >= 0) {
        HoverPending = true;
        Post(IDM_TIMELINE_PREVIEW, value);
    } else {
        CancelTimelineHover();
    }
}

void ViewerChromeWindows::CancelTimelineHover() {
    // Posts one cancel per run of hover requests; without this flag, every move over another bar
    // would post one.
    if (!HoverPending) return;
    HoverPending = false;
    Post(IDM_TIMELINE_PREVIEW_CANCEL, 0);
}

// Paints one bar from Stored at the size in its Rect. A failed composition draw turns into a
// layered paint within the same call, so the bar is not left blank.
void ViewerChromeWindows::PaintBar(ChromeBar& bar) {
    if (!bar.Window || !IsWindow(bar.Window)) return;
    const int width = bar.Rect.right - bar.Rect.left;
    const int height = bar.Rect.bottom - bar.Rect.top;
    if (width < 1 || height < 1) return;
    if (CompositionActive) {
        if (DrawBarD2D(Composition, bar.Index, Stored, width, height, Scale)) return;
        // Keeps a more exact reason if the drawing code has left one.
        if (Composition.Failure.empty()) Composition.Failure = L"DrawD2D frame failed (see GPU state)";
        LeaveComposition();
        for (ChromeBar& other : Bars) {
            // The other bars lost their visuals as well. CompositionActive is false by now, so
            // these nested calls take the layered route and go no deeper.
            if (&other != &bar && other.Window) PaintBar(other);
        }
    }
    const LayeredCanvas canvas(width, height);
    if (!canvas.Ready()) return;
    {
        // A GDI+ bitmap over the DIB's own rows: the same premultiplied pixels as a graphics
        // on the DC, without its per-call conversion.
        Gdiplus::Bitmap surface(width, height, width * 4, PixelFormat32bppPARGB, static_cast<BYTE*>(canvas.Pixels()));
        Gdiplus::Graphics graphics(&surface);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        // The contents are laid out in DIPs and scaled here: at scale 1.5 a bar 600 pixels wide is
        // painted as 400 DIPs.
        graphics.ScaleTransform(Scale, Scale, Gdiplus::MatrixOrderPrepend);
        PaintBarContents(graphics, Stored, bar.Index, ToDips(width), ToDips(height));
    }
    // The block above has closed, so the GDI+ objects are destroyed and their drawing has reached
    // the canvas before it is pushed.
    canvas.PushTo(bar.Window, *Push);
}

LRESULT ViewerChromeWindows::OnBarMessage(ChromeBar& bar, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = bar.Window;
    switch (message) {
        case WM_PAINT:
            // The picture comes from PaintBar, so nothing is drawn here; without validation
            // Windows would keep sending WM_PAINT.
            ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
            // A leave request is used up once it fires, so each move renews it; otherwise
            // WM_MOUSELEAVE would stop coming and a preview could stay up.
            TrackMouseEvent(&track);
            const float x = PointerDips(GET_X_LPARAM(lParam), Scale);
            const float y = PointerDips(GET_Y_LPARAM(lParam), Scale);
            // A move drags only with the button down, the capture held and a control chosen at the
            // press; in other cases it counts as hovering.
            if ((wParam & MK_LBUTTON) && GetCapture() == window && bar.DragControl) {
                UpdateDrag(bar, x);
            } else {
                OnTimelineHover(bar, x, y);
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            SetCapture(window);
            const float x = PointerDips(GET_X_LPARAM(lParam), Scale);
            const float y = PointerDips(GET_Y_LPARAM(lParam), Scale);
            // Has to come before OnBarClick, which reads it. Starting a seek also withdraws the
            // hover preview.
            bar.DragControl = HitTestDragControl(bar, x, y);
            if (bar.DragControl == IDM_SEEK_TO) CancelTimelineHover();
            OnBarClick(bar, x, y);
            return 0;
        }
        case WM_LBUTTONUP:
            bar.DragControl = 0;
            if (GetCapture() == window) ReleaseCapture();
            return 0;
        // Ends the drag when capture goes elsewhere without a button-up arriving here.
        case WM_CAPTURECHANGED:
            bar.DragControl = 0;
            return 0;
        case WM_RBUTTONUP: {
            POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(window, &screen);
            // The two coordinates are packed as 16-bit halves and can be negative on a monitor
            // left of or above the primary one, so the receiver must read them as signed.
            Post(IDM_CONTEXT_MENU, MAKELPARAM(screen.x, screen.y));
            return 0;
        }
        case WM_DROPFILES:
            return Host && IsWindow(Host) ? SendMessageW(Host, WM_DROPFILES, wParam, lParam) : 0;
        case WM_MOUSELEAVE:
            CancelTimelineHover();
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Does for all bars what OnBarMessage does for one: it finds the bar under the point and makes the
// point relative to it. At scale 1.5, x 130 over a bar starting at 100 becomes 20 DIPs.
LRESULT ViewerChromeWindows::OnOverlayMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    const auto relativeX = [&](const ChromeBar& bar) { return PointerDips(point.x - bar.Rect.left, Scale); };
    const auto relativeY = [&](const ChromeBar& bar) { return PointerDips(point.y - bar.Rect.top, Scale); };
    switch (message) {
        case WM_NCHITTEST:
            return HTCLIENT;  // the window region confines the overlay to the bars
        case WM_PAINT:
            ValidateRect(Overlay, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        case WM_MOUSEMOVE: {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Overlay, 0};
            TrackMouseEvent(&track);
            // The drag stays with the bar it began on, even when the pointer is over another bar
            // or outside them all.
            if ((wParam & MK_LBUTTON) && OverlayDragBar && GetCapture() == Overlay && OverlayDragBar->DragControl) {
                UpdateDrag(*OverlayDragBar, relativeX(*OverlayDragBar));
            } else if (ChromeBar* bar = FindBarAt(point)) {
                OnTimelineHover(*bar, relativeX(*bar), relativeY(*bar));
            } else {
                CancelTimelineHover();
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            ChromeBar* bar = FindBarAt(point);
            if (!bar) break;
            bar->DragControl = HitTestDragControl(*bar, relativeX(*bar), relativeY(*bar));
            // Unlike a bar window, the overlay takes capture only for a real drag, and remembers
            // the bar because later moves may miss it.
            if (bar->DragControl) {
                SetCapture(Overlay);
                OverlayDragBar = bar;
            }
            if (bar->DragControl == IDM_SEEK_TO) CancelTimelineHover();
            OnBarClick(*bar, relativeX(*bar), relativeY(*bar));
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight back into this
            // case; the nested call then finds no drag bar.
            if (OverlayDragBar) OverlayDragBar->DragControl = 0;
            OverlayDragBar = nullptr;
            if (message == WM_LBUTTONUP && GetCapture() == Overlay) ReleaseCapture();
            return 0;
        case WM_RBUTTONUP: {
            if (!FindBarAt(point)) break;
            POINT screen = point;
            ClientToScreen(Overlay, &screen);
            Post(IDM_CONTEXT_MENU, MAKELPARAM(screen.x, screen.y));
            return 0;
        }
        // Wheel messages carry screen coordinates, so they can go to the host unchanged.
        case WM_MOUSEWHEEL:
        case WM_DROPFILES:
            return Host && IsWindow(Host) ? SendMessageW(Host, message, wParam, lParam) : 0;
        case WM_MOUSELEAVE:
            CancelTimelineHover();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Overlay, message, wParam, lParam);
}

LRESULT CALLBACK ViewerChromeWindows::BarWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* bar = static_cast<ChromeBar*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(bar));
        // Set here because messages arrive before CreateWindowExW returns, and the check below
        // compares this handle.
        if (bar) bar->Window = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* bar = reinterpret_cast<ChromeBar*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Messages sent before WM_NCCREATE find no stored pointer and get the default handling.
    if (!bar || !bar->Owner || bar->Window != window) return DefWindowProcW(window, message, wParam, lParam);
    return bar->Owner->OnBarMessage(*bar, message, wParam, lParam);
}

LRESULT CALLBACK ViewerChromeWindows::OverlayWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* chrome = static_cast<ViewerChromeWindows*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(chrome));
        // As with the bars, the handle must be known before CreateWindowExW returns, or the check
        // below would turn the creation messages away.
        if (chrome) chrome->Overlay = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* chrome = reinterpret_cast<ViewerChromeWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!chrome || chrome->Overlay != window) return DefWindowProcW(window, message, wParam, lParam);
    return chrome->OnOverlayMessage(message, wParam, lParam);
}
