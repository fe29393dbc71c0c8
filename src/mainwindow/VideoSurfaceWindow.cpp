/*
 * Handles the messages of the surface and of the welcome overlay, telling the two apart by window
 * properties rather than by class. A press, its drag and its release are gathered in a small
 * record in the window's user-data slot, and a completed click is held for the double-click time
 * before it is posted to the parent. A double click cancels that wait and posts the fullscreen
 * command instead. The first-frame property switches painting off and ends the welcome repaint
 * timer, so it must be set before video is expected to stay visible.
 */
#include "mainwindow/VideoSurfaceWindow.h"

#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "common/WindowClassRegistration.h"
#include "engine/PlayerEventContext.h"
#include "mainwindow/WindowClassNames.h"
#include "mainwindow/WindowProperties.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

constexpr COLORREF kSurfaceFill = 0x1D110A;  // red 10, green 17, blue 29

// The press and single-click wait of one window, in its user-data slot.
struct SurfaceClickState {
    std::int32_t DownX = 0;
    std::int32_t DownY = 0;
    bool Pressed = false;
    bool Dragged = false;
    bool SwallowRelease = false;         // a double click happened: ignore the next release
    std::uint64_t PendingClickTick = 0;  // 0: no click pending
    std::uint32_t ClickWait = 0;
};

// Null before WM_CREATE, after WM_NCDESTROY and when the allocation failed, so callers check it
// before use.
SurfaceClickState* ClickState(HWND window) {
    return reinterpret_cast<SurfaceClickState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool HasProp(HWND window, const wchar_t* name) { return GetPropW(window, name) != nullptr; }

void PostToParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(window);
    if (parent && IsWindow(parent)) PostMessageW(parent, message, wParam, lParam);
}

// HTTRANSPARENT makes Windows offer the point to the windows of the same thread underneath, which
// is how the parent gets its resize borders and caption band. The sizes follow the parent's DPI:
// at 144 DPI the edge is 12 pixels and the band 75, at 96 DPI they are 8 and 50.
LRESULT HitTest(HWND window, WPARAM wParam, LPARAM lParam) {
    if (HasProp(window, kPropIsWelcomeOverlay)) return HTTRANSPARENT;
    HWND parent = GetParent(window);
    if (!parent) return DefWindowProcW(window, WM_NCHITTEST, wParam, lParam);
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // WM_NCHITTEST carries screen coordinates, while the margins are measured in the parent's
    // client area.
    ScreenToClient(parent, &point);
    RECT client{};
    GetClientRect(parent, &client);
    const int dpi = static_cast<int>(GetDpiForWindow(parent));
    const int edge = std::max(5, MulDiv(8, dpi, 96));
    const int captionBand = MulDiv(50, dpi, 96);
    if (point.x < edge || point.x >= client.right - edge || point.y < captionBand || point.y >= client.bottom - edge) {
        return HTTRANSPARENT;
    }
    return DefWindowProcW(window, WM_NCHITTEST, wParam, lParam);
}

// Decides whether a release completes a click and starts the wait for a possible second press.
// Windows sends a double click as down, up, double click, up; the last release belongs to no new
// click and is dropped through SwallowRelease.
void OnButtonUp(HWND window, SurfaceClickState& state, LPARAM lParam) {
    if (state.SwallowRelease) {
        state.SwallowRelease = false;
        state.Pressed = false;
        return;
    }
    RECT client{};
    GetClientRect(window, &client);
    const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // The press must have begun in this window, stayed within the drag threshold and ended inside
    // the client area.
    const bool click = state.Pressed && !state.Dragged && PtInRect(&client, point);
    state.Pressed = false;
    if (!click || HasProp(window, kPropFirstLaunchWelcome)) return;
    KillTimer(window, TIMER_SURFACE_CLICK);
    state.PendingClickTick = GetTickCount64();
    state.ClickWait = GetDoubleClickTime();
    // Without a timer nothing would ever deliver the click, so it is posted at once with a wait of
    // 0. It then goes out even if a second press follows.
    if (!SetTimer(window, TIMER_SURFACE_CLICK, state.ClickWait, nullptr)) {
        PostToParent(window, WM_APP_VIDEO_CLICK, static_cast<WPARAM>(state.PendingClickTick), 0);
        state.PendingClickTick = 0;
    }
}

void OnTimer(HWND window, SurfaceClickState* state, UINT_PTR timer) {
    if (timer == TIMER_SURFACE_CLICK) {
        // SetTimer repeats until killed; this makes the click timer fire once.
        KillTimer(window, TIMER_SURFACE_CLICK);
        if (state && state->PendingClickTick != 0) {
            PostToParent(window, WM_APP_VIDEO_CLICK, static_cast<WPARAM>(state->PendingClickTick),
                         static_cast<LPARAM>(state->ClickWait));
            state->PendingClickTick = 0;
        }
        return;
    }
    // The repaint timer ends itself: the first tick after the welcome property is gone or a frame
    // was presented kills it.
    if (HasProp(window, kPropFirstLaunchWelcome) && !HasProp(window, kPropFirstFramePresented)) {
        InvalidateRect(window, nullptr, FALSE);
    } else {
        KillTimer(window, TIMER_WELCOME_REPAINT);
    }
}

// Fills the window only until the first frame; afterwards a fill would cover the video. BeginPaint
// and EndPaint still run then, since without them the region stays invalid and WM_PAINT keeps
// coming.
void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    if (!HasProp(window, kPropFirstFramePresented)) {
        RECT client{};
        GetClientRect(window, &client);
        HBRUSH fill = CreateSolidBrush(kSurfaceFill);
        FillRect(dc, &client, fill);
        DeleteObject(fill);
    }
    EndPaint(window, &paint);
}

}  // namespace

LRESULT CALLBACK VideoSurfaceWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    SurfaceClickState* state = ClickState(window);
    switch (message) {
        case WM_CREATE:
            // Without the record the window still works; only its clicks are not reported.
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(new (std::nothrow) SurfaceClickState{}));
            return 0;
        case WM_NCDESTROY: {
            KillTimer(window, TIMER_SURFACE_CLICK);
            KillTimer(window, TIMER_WELCOME_REPAINT);
            RemovePropW(window, kPropFirstLaunchWelcome);
            // The slot is cleared before the record is freed, so no later lookup finds a dangling
            // pointer. The record itself lives until DefWindowProcW has returned.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            std::unique_ptr<SurfaceClickState> owned(state);
            return DefWindowProcW(window, message, wParam, lParam);
        }
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background as erased, which leaves the pixels to Paint and to the video
            // and avoids a flash on resize.
            return 1;
        case WM_NCHITTEST:
            return HitTest(window, wParam, lParam);
        case WM_SETCURSOR:
            if (HWND parent = GetParent(window)) {
                // A nonzero answer means the parent has set the cursor; DefWindowProcW would then
                // replace it with the class arrow.
                if (SendMessageW(parent, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), lParam)) return 1;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_CONTEXTMENU:
            return SendMessageW(GetParent(window), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), lParam);
        case WM_DROPFILES:
            return SendMessageW(GetParent(window), WM_DROPFILES, wParam, lParam);
        case WM_LBUTTONDOWN:
            if (state && !HasProp(window, kPropIsWelcomeOverlay)) {
                state->DownX = GET_X_LPARAM(lParam);
                state->DownY = GET_Y_LPARAM(lParam);
                state->Pressed = true;
                state->Dragged = false;
            }
            return 0;
        case WM_MOUSEMOVE:
            // Dragged stays set until the next press, so moving out and back to the starting point
            // does not become a click again.
            if (state && state->Pressed &&
                (std::abs(GET_X_LPARAM(lParam) - state->DownX) > GetSystemMetrics(SM_CXDRAG) ||
                 std::abs(GET_Y_LPARAM(lParam) - state->DownY) > GetSystemMetrics(SM_CYDRAG))) {
                state->Dragged = true;
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_LBUTTONUP:
            if (state) OnButtonUp(window, *state, lParam);
            return 0;
        case WM_LBUTTONDBLCLK:
            // KillTimer does not remove a WM_TIMER already queued. Zeroing PendingClickTick makes
            // such a late tick post nothing, so the first half of a double click is not reported
            // as a single click.
            KillTimer(window, TIMER_SURFACE_CLICK);
            if (state) {
                state->Pressed = false;
                state->PendingClickTick = 0;
                state->SwallowRelease = true;
            }
            PostToParent(window, WM_COMMAND, IDC_FULLSCREEN_BUTTON, 0);
            return 0;
        case WM_TIMER:
            // Other timer identifiers go on to DefWindowProcW.
            if (wParam != TIMER_SURFACE_CLICK && wParam != TIMER_WELCOME_REPAINT) break;
            OnTimer(window, state, wParam);
            return 0;
        case WM_APP_VLC_STATE:
        case WM_APP_VLC_ERROR:
        case WM_APP_VLC_END_OF_STREAM:
        case WM_APP_VLC_MEDIA_CHANGED:
            // The main window checks the session and media token; the surface only relays.
            PostToParent(window, message, wParam, lParam);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterVideoSurfaceClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass = WindowClassRecord(kVideoSurfaceClass, VideoSurfaceWndProc, instance);
    // Without CS_DBLCLKS Windows sends a second plain press instead of WM_LBUTTONDBLCLK, and the
    // fullscreen gesture would be lost.
    windowClass.style = CS_DBLCLKS;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    return RegisterWindowClass(windowClass, AlreadyRegistered::Fails);
}

// Sets the first-frame property even when no art was showing, because Paint depends on it. The
// welcome property is removed at the end, so a repeated call returns false and
// OnFirstFramePresented posts its message only for the call that dismissed the art.
bool HideWelcomeArt(HWND surface) {
    if (!surface) return false;
    KillTimer(surface, TIMER_WELCOME_REPAINT);
    SetPropW(surface, kPropFirstFramePresented, reinterpret_cast<HANDLE>(1));
    if (!HasProp(surface, kPropFirstLaunchWelcome)) return false;
    HWND overlay = static_cast<HWND>(GetPropW(surface, kPropWelcomeOverlay));
    // The property may still hold the handle of an overlay that has been destroyed.
    if (overlay && IsWindow(overlay)) {
        KillTimer(overlay, TIMER_WELCOME_REPAINT);
        RemovePropW(overlay, kPropFirstLaunchWelcome);
        SetPropW(overlay, kPropFirstFramePresented, reinterpret_cast<HANDLE>(1));
        ShowWindow(overlay, SW_HIDE);
    }
    RemovePropW(surface, kPropFirstLaunchWelcome);
    return true;
}

void OnFirstFramePresented(HWND surface) {
    if (HideWelcomeArt(surface)) PostToParent(surface, WM_APP_FIRST_FRAME_PRESENTED, 0, 0);
}

// The order matters: `upper` goes to the bottom first, then `lower` is inserted after it and so
// becomes the new bottom window. Neither call moves, resizes or activates a window.
void PlaceBehind(HWND lower, HWND upper) {
    if (!lower || !upper || !IsWindow(lower) || !IsWindow(upper)) return;
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    SetWindowPos(upper, HWND_BOTTOM, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW);
    SetWindowPos(lower, upper, 0, 0, 0, 0, kKeep);
}
