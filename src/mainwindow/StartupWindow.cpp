/*
 * Works out the first window's place in pixels before it exists, and corrects its client area once
 * it does. The initial rectangle starts from the saved one, is brought onto a monitor, sized
 * between default and work area, and recentred. The later fit measures the real frame, which the
 * first step can't know, and both use the same edge clamping.
 */
#include "mainwindow/StartupWindow.h"

#include "chrome/ChromeMetrics.h"
#include "mainwindow/WindowPlacement.h"

#include <shellscalingapi.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace {

// Adds in 64 bits, because saved settings may hold extreme values and int overflow is undefined:
// INT_MAX + 10 gives INT_MAX.
int SaturatedSum(int a, int b) {
    return static_cast<int>(std::clamp<std::int64_t>(std::int64_t{a} + b, INT_MIN, INT_MAX));
}

// Into the work area: the far edge when past it, else at least the near edge.
int ClampStart(int start, LONG workStart, LONG workEnd, int extent) {
    // In a work area from 0 to 1920 with an extent of 800, a start of 1500 becomes 1120 and one of
    // -50 becomes 0.
    return start > workEnd - extent ? static_cast<int>(workEnd - extent) : std::max<int>(start, workStart);
}

// Asks the monitor for its effective DPI and falls back to the system DPI when the library, the
// function or a plausible answer is lacking.
int MonitorDpi(HMONITOR monitor) {
    int dpi = static_cast<int>(GetDpiForSystem());
    // Loaded at run time from the system folder only, so the program has no load-time dependency
    // on it.
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shcore) return dpi;
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
    if (auto query =
            reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))) {
        UINT x = 0;
        UINT y = 0;
        // Accepts 96 to 768, which is 100 % to 800 % scaling; anything else keeps the system DPI.
        if (SUCCEEDED(query(monitor, MDT_EFFECTIVE_DPI, &x, &y)) && x >= 96 && x <= 768) dpi = static_cast<int>(x);
    }
    FreeLibrary(shcore);
    return dpi;
}

}  // namespace

RECT ComputeInitialWindowRect(const AppearanceSettings& settings, const DisplayMonitors& monitors) {
    const RECT saved{settings.WindowX, settings.WindowY, SaturatedSum(settings.WindowX, settings.WindowWidth),
                     SaturatedSum(settings.WindowY, settings.WindowHeight)};
    const RECT r = FitRectToWorkArea(ClampRectToMonitors(saved, 64, monitors), monitors);
    HMONITOR monitor = monitors.NearestToRect(r);
    MONITORINFO info{};
    // Without monitor data there is no work area to size against, so the fitted saved rectangle is
    // used as it is.
    if (!monitor || !monitors.Describe(monitor, info)) return r;
    const RECT& work = info.rcWork;
    const int workW = std::max<int>(work.right - work.left, 1);
    const int workH = std::max<int>(work.bottom - work.top, 1);
    const WindowSize fallback = ComputeDefaultWindowSize(MonitorDpi(monitor), workW, workH, settings.Modern);
    // The work area wins over the default size: saved 400, default 1280 and work width 1024 give
    // 1024.
    WindowSize size{std::min<int>(std::max<int>(r.right - r.left, fallback.Width), workW),
                    std::min<int>(std::max<int>(r.bottom - r.top, fallback.Height), workH)};
    if (settings.Modern) {
        size = FitSixteenByNine(size.Width, size.Height, fallback.Width, fallback.Height, workW, workH);
    }
    // Keeps the saved centre: left 100 and width 800 have their centre at 500, so a width of 1280
    // starts at -140, which the clamp then moves inside.
    int x = (r.left + (r.right - r.left) / 2) - size.Width / 2;
    int y = (r.top + (r.bottom - r.top) / 2) - size.Height / 2;
    x = ClampStart(x, work.left, work.right, size.Width);
    y = ClampStart(y, work.top, work.bottom, size.Height);
    return {x, y, x + size.Width, y + size.Height};
}

int ChooseShowCommand(const AppearanceSettings& settings, int showCommand) {
    // Both minimised commands are honoured, so a launch that asks to stay out of sight isn't
    // maximised.
    if (settings.WindowMaximized && showCommand != SW_SHOWMINIMIZED && showCommand != SW_SHOWMINNOACTIVE) {
        return SW_SHOWMAXIMIZED;
    }
    return showCommand;
}

void FitClientToSixteenByNine(HWND window) {
    RECT client{};
    RECT frame{};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetClientRect(window, &client) || !GetWindowRect(window, &frame) ||
        !GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info)) {
        return;
    }
    const RECT& work = info.rcWork;
    const int windowW = frame.right - frame.left;
    const int windowH = frame.bottom - frame.top;
    const int clientW = client.right - client.left;
    const int clientH = client.bottom - client.top;
    if (windowW <= 0 || windowH <= 0 || clientW <= 0 || clientH <= 0 || work.right <= work.left ||
        work.bottom <= work.top) {
        return;
    }
    const int frameW = std::max(0, windowW - clientW);
    const int frameH = std::max(0, windowH - clientH);
    // The frame is taken off first, so that the whole window, not just its client area, fits the
    // work area.
    const int availableW = (work.right - work.left) - frameW;
    const int availableH = (work.bottom - work.top) - frameH;
    if (availableW < 1 || availableH < 1) return;
    const auto heightFor = [](int w) { return std::max(1, static_cast<int>(std::lround(w * 9 * 0.0625))); };
    // The width leads and the height follows: a 1000 x 700 client becomes 1000 x 563. Only when
    // that height doesn't fit is the width derived from the height, as 600 gives 1067.
    int tw = availableW < clientW ? availableW : std::max(clientW, 1);
    int th = heightFor(tw);
    if (th > availableH) {
        th = availableH;
        tw = std::max(1, static_cast<int>(std::lround(th * 16.0 / 9.0)));
    }
    if (tw > availableW) {
        tw = availableW;
        th = heightFor(tw);
    }
    const int newW = frameW + tw;
    const int newH = frameH + th;
    // A window that already has the right size isn't moved either.
    if (newW == windowW && newH == windowH) return;
    // Half of the size change goes to each side, which keeps the centre unless the clamp has to
    // shift the window.
    const int x = ClampStart(frame.left + (windowW - newW) / 2, work.left, work.right, newW);
    const int y = ClampStart(frame.top + (windowH - newH) / 2, work.top, work.bottom, newH);
    SetWindowPos(window, nullptr, x, y, newW, newH, SWP_NOZORDER | SWP_NOACTIVATE);
}
