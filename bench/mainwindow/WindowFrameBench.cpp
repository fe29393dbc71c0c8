// The main window's own frame and commands against the bare system calls, on the same
// desktop in the same run: WM_NCHITTEST of the custom frame against a bare window whose
// procedure makes the least hit test of the same bands (its window rectangle, its DPI and
// the band comparisons; goal 1.2), with Wine's own DefWindowProcW hit test as a figure; a
// WM_SIZE inside the size-move loop while a clip plays against a bare DefWindowProcW
// window's WM_SIZE (goal 1.1); a command sent to the window procedure through the command
// table against one sent to a bare window (goal 1.5), with the posted round, which
// PostMessageW dominates, as a figure. While the drag runs no layout pass moves the video
// surface.
#include "common/MainWindowTimerIds.h"
#include "mainwindow/CommandIds.h"

#include "AcceptingTitlebar.h"
#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <iterator>
#include <memory>
#include <string>

namespace {

// The least hit test of a borderless frame: the resize bands unless maximised, the
// caption, the client.
LRESULT CALLBACK BareHitTestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_NCHITTEST) return DefWindowProcW(window, message, wParam, lParam);
    RECT frame{};
    GetWindowRect(window, &frame);
    const int dpi = static_cast<int>(GetDpiForWindow(window));
    const int border = MulDiv(8, dpi, 96), caption = MulDiv(32, dpi, 96);
    const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
    if (IsZoomed(window)) return y < frame.top + caption ? HTCAPTION : HTCLIENT;
    const bool left = x < frame.left + border, right = x >= frame.right - border;
    const bool top = y < frame.top + border, bottom = y >= frame.bottom - border;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    return y < frame.top + caption ? HTCAPTION : HTCLIENT;
}

HWND MakeBareWindow(const wchar_t* className, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
    HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"bare", WS_OVERLAPPEDWINDOW, 40, 40, 960, 600, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

// Posts and dispatches one message to `window`; true when it was dispatched.
bool PostAndDispatch(HWND window, UINT message, WPARAM wParam) {
    if (!PostMessageW(window, message, wParam, 0)) return false;
    MSG queued;
    if (!PeekMessageW(&queued, window, message, message, PM_REMOVE)) return false;
    DispatchMessageW(&queued);
    return true;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* hitName = "WM_NCHITTEST of the custom frame vs a bare hit test of the same bands";
    const char* sizeName = "a WM_SIZE inside the size-move loop with media vs a bare DefWindowProcW";
    const char* commandName = "a command through the table vs one sent to a bare window";
    const char* dragName = "layout passes while a drag runs";
    auto invalid = [&](const char* why) {
        for (const char* name : {hitName, sizeName, commandName, dragName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    MainWindowEnvironment environment;
    environment.MakeTitlebar = [] { return std::make_unique<AcceptingTitlebar>(); };
    z9bench::BenchMainWindow main(environment);
    PlayerHostWindow* host = main.Host();
    const HWND bare = MakeBareWindow(L"Z9BenchBareFrame", DefWindowProcW);
    const HWND bareHitTest = MakeBareWindow(L"Z9BenchBareHitTest", BareHitTestProc);
    if (!host || !host->CustomTitlebarActive() || !bare || !bareHitTest) return invalid("the windows were not made");
    KillTimer(main.Window, TIMER_UI_POLL);
    z9bench::PumpFor(300);

    // Points over every band: corners, edges, caption and client.
    RECT frame{};
    GetWindowRect(main.Window, &frame);
    const POINT points[] = {
        {frame.left + 1, frame.top + 1},     {frame.right - 2, frame.top + 1},    {frame.left + 1, frame.bottom - 2},
        {frame.right - 2, frame.bottom - 2}, {frame.left + 2, frame.top + 200},   {frame.right - 2, frame.top + 200},
        {frame.left + 300, frame.top + 20},  {frame.left + 300, frame.top + 300}, {frame.left + 300, frame.bottom - 1}};
    // The bare windows stand where the main window stands, so the points fall in the same bands.
    SetWindowPos(bare, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(bareHitTest, nullptr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Each point's answer is checked against the band it lies in (corners, edges, client).
    const LRESULT expected[] = {HTTOPLEFT, HTTOPRIGHT, HTBOTTOMLEFT, HTBOTTOMRIGHT, HTLEFT,
                                HTRIGHT,   0,          HTCLIENT,     HTBOTTOM};
    const auto hitTests = [&](HWND window) {
        bool right = true;
        for (std::size_t i = 0; i < std::size(points); ++i) {
            const POINT& p = points[i];
            const LRESULT hit =
                SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(static_cast<short>(p.x), static_cast<short>(p.y)));
            right = right && hit != HTNOWHERE && (expected[i] == 0 || hit == expected[i]);
        }
        return right;
    };
    summary.Ratio(hitName,
                  z9bench::RunPairs(
                      41, 2000, [&] { return hitTests(main.Window); }, [&] { return hitTests(bareHitTest); }),
                  1.2);
    summary.RatioFigure("WM_NCHITTEST of the custom frame vs Wine's DefWindowProcW hit test",
                        z9bench::RunPairs(
                            9, 2000, [&] { return hitTests(main.Window); }, [&] { return hitTests(bare) || true; }));

    const std::wstring clip = z9bench::TempPath(L"z9-bench-frame.mkv");
    if (!standin::WriteStandinMedia(clip, "duration=600000") || !host->OpenMediaRequest(clip, false, false) ||
        !z9bench::PumpUntilPlaying(*host, clip)) {
        summary.Invalid(sizeName, "the clip did not play");
        summary.Invalid(dragName, "the clip did not play");
    } else {
        z9bench::PumpFor(400);  // the open's resize commit
        RECT surfaceBefore{};
        GetClientRect(Inside::VideoSurface(*host), &surfaceBefore);
        SendMessageW(main.Window, WM_ENTERSIZEMOVE, 0, 0);
        int step = 0;
        const auto size = [&](HWND window) {
            ++step;
            return SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(900 + step % 40, 560 + step % 30)) == 0;
        };
        summary.Ratio(sizeName,
                      z9bench::RunPairs(
                          41, 2000, [&] { return size(main.Window); }, [&] { return size(bare); }),
                      1.1);
        // A real drag's sizes: the window follows, the video surface keeps its size.
        for (int i = 0; i < 40; ++i) {
            SetWindowPos(main.Window, nullptr, 0, 0, 900 + i * 5, 560 + i * 3, SWP_NOMOVE | SWP_NOZORDER);
        }
        RECT surfaceDuring{};
        GetClientRect(Inside::VideoSurface(*host), &surfaceDuring);
        const bool still = EqualRect(&surfaceBefore, &surfaceDuring) != FALSE;
        SendMessageW(main.Window, WM_EXITSIZEMOVE, 0, 0);
        summary.Goal(dragName, still ? "0" : "at least 1", "0", still);
        z9bench::PumpFor(300);
    }

    summary.Ratio(
        commandName,
        z9bench::RunPairs(
            41, 2000, [&] { return SendMessageW(main.Window, WM_COMMAND, IDM_TIMELINE_PREVIEW_CANCEL, 0) == 0; },
            [&] { return SendMessageW(bare, WM_COMMAND, IDM_TIMELINE_PREVIEW_CANCEL, 0) == 0; }),
        1.5);
    summary.RatioFigure(
        "a posted command through the table vs a bare PostMessageW and dispatch",
        z9bench::RunPairs(
            9, 2000, [&] { return PostAndDispatch(main.Window, WM_COMMAND, IDM_TIMELINE_PREVIEW_CANCEL); },
            [&] { return PostAndDispatch(bare, WM_COMMAND, IDM_TIMELINE_PREVIEW_CANCEL); }));
    DestroyWindow(bareHitTest);
    DestroyWindow(bare);
    return summary.Finish();
}
