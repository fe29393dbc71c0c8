// UI-thread cost of one pass of the main window's 300 ms poll while a stand-in clip plays
// on libVLC's native output, against the bare engine queries a pass makes (the media
// switch pump, the restores, the state, statistics, time, length, path and session
// queries, the renderer snapshot, the window checks); each product pass is checked to have
// reached its native-output step. Then every pass while the stand-in's stop, release and
// start-up are scripted slow: the 99th percentile of the passes without the first-frame
// pass (goal 2 ms), and the first-frame pass, whose hide of the layered welcome overlay is
// required, against a bare hide of a layered child of the same size (goal: 2 ms over it).
#include "common/MainWindowTimerIds.h"
#include "common/TopDownDib.h"
#include "mainwindow/UiPollRules.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using z9bench::NanosOf;
using z9bench::PumpFor;
using z9bench::Ticks;

// What a pass asks of the engine and the controls, without its decisions.
bool BareQueries(PlayerHostWindow& host) {
    VlcBackend& engine = Inside::Engine(host);
    engine.PumpPendingMediaSwitch();
    engine.RestoreTracks();
    engine.RestorePosition();
    engine.RecoverWasapiEndpoint();
    const PlayerStatus player = engine.GetPlayerStatus();
    const MediaSwitchStatus media = engine.GetSwitchStatus();
    const int state = engine.GetPlayerState();
    const MediaStatsSnapshot stats = engine.GetMediaStats();
    const std::int64_t time = engine.GetTime();
    const std::int64_t length = engine.GetLength();
    const bool playing = engine.IsPlaying();
    const std::uint64_t displayed = engine.GetDisplayedPictures();
    const RendererStatsSnapshot renderer = engine.GetRendererStatsSnapshot();
    const bool minimized = IsIconic(Inside::MainWindow(host)) != FALSE;
    const bool first = GetPropW(Inside::VideoSurface(host), L"Z9ER_FirstFramePresented") != nullptr;
    // The stream information's path check and its clock (diagnostics are off).
    const std::wstring path = engine.CurrentMediaPath();
    const ULONGLONG now = GetTickCount64();
    const bool read = stats.Valid || displayed > 0 || renderer.SwapCalls > 0 || minimized || first || state >= 0 ||
                      playing || now == 0;
    return player.HasPlayer && media.CurrentMediaToken != 0 && time >= 0 && length > 0 && !path.empty() && read;
}

// Nanoseconds of ShowWindow(SW_HIDE) of a shown layered child of `width` x `height`
// with its picture pushed, the median of `rounds`; negative when it could not be made.
double BareLayeredHide(int width, int height, int rounds) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND parent = CreateWindowExW(0, L"Static", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                  instance, nullptr);
    HWND layered = CreateWindowExW(WS_EX_LAYERED, L"Static", L"", WS_CHILD, 0, 0, width, height, parent, nullptr,
                                   instance, nullptr);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, dib);
    std::vector<double> hides;
    for (int round = 0; round < rounds && layered && dib; ++round) {
        ShowWindow(layered, SW_SHOWNA);
        SIZE size{width, height};
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        UpdateLayeredWindow(layered, screen, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA);
        PumpFor(30);
        const LONGLONG start = Ticks();
        ShowWindow(layered, SW_HIDE);
        hides.push_back(NanosOf(start, Ticks()));
    }
    SelectObject(memory, previous);
    if (dib) DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    if (layered) DestroyWindow(layered);
    DestroyWindow(parent);
    return hides.empty() ? -1 : z9bench::Median(hides);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* passName = "a UI poll pass while playing vs its bare engine queries and control updates";
    const char* slowName = "99th percentile pass, stop, release and start-up slow (first-frame pass aside)";
    const char* firstName = "first-frame pass vs a bare hide of a layered child of its size";
    auto invalid = [&](const char* why) {
        for (const char* name : {passName, slowName, firstName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    z9bench::BenchMainWindow main;
    PlayerHostWindow* host = main.Host();
    if (!host) return invalid("the main window was not made");
    // The real timer stays off: every pass below is one this benchmark sends.
    KillTimer(main.Window, TIMER_UI_POLL);

    const std::wstring clip = z9bench::TempPath(L"z9-bench-poll.mkv");
    const std::wstring next = z9bench::TempPath(L"z9-bench-poll-next.mkv");
    if (!standin::WriteStandinMedia(clip, "duration=600000\nhang_stop=4000\nhang_release=4000\nslow_start=2000") ||
        !standin::WriteStandinMedia(next, "duration=600000\nslow_start=2000")) {
        return invalid("could not write the media files");
    }
    if (!host->OpenMediaRequest(clip, false, false) || !z9bench::PumpUntilPlaying(*host, clip))
        return invalid("the clip did not play");
    // A pass that returned early leaves the mark of its native-output step alone.
    const auto pass = [&] {
        Inside::Watch(*host).FailureFirstSeenTick = 1;
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        return !Inside::Poll(*host).PassRunning && Inside::Watch(*host).FailureFirstSeenTick == 0;
    };
    const z9bench::Paired result = z9bench::RunPairs(15, 40, pass, [&] { return BareQueries(*host); });
    summary.Ratio(passName, result, 1.5);

    // A switch away from the clip waits for its slow stop; every pass meanwhile is timed.
    // The pass that finds the first frame hides the welcome overlay; it is judged apart.
    std::vector<double> passes;
    double firstFramePass = -1;
    RECT overlay{};
    GetClientRect(Inside::WelcomeOverlay(*host), &overlay);
    if (!host->OpenMediaRequest(next, false, false)) return invalid("the switch was refused");
    const ULONGLONG end = GetTickCount64() + 8000;
    while (GetTickCount64() < end) {
        const bool welcome = host->IsWelcomeOverlayShowing();
        const LONGLONG start = Ticks();
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        const double took = NanosOf(start, Ticks());
        if (welcome && !host->IsWelcomeOverlayShowing()) {
            firstFramePass = took;
        } else {
            passes.push_back(took);
        }
        PumpFor(30);
    }
    std::vector<double> sorted = passes;
    std::sort(sorted.begin(), sorted.end());
    const double p99 = sorted.empty() ? 0 : sorted[(sorted.size() * 99 - 1) / 100];
    std::printf("passes while the engine was slow: %zu, median %s, slowest %s\n", passes.size(),
                z9bench::Ms(z9bench::Median(passes)).c_str(), z9bench::Ms(sorted.empty() ? 0 : sorted.back()).c_str());
    if (sorted.size() < 100) {
        summary.Invalid(slowName, "fewer than 100 passes");
    } else {
        summary.Goal(slowName, z9bench::Ms(p99), "<= 2 ms", p99 <= 2e6);
    }
    const double bareHide = BareLayeredHide(overlay.right, overlay.bottom, 9);
    if (firstFramePass < 0 || bareHide < 0) {
        summary.Invalid(firstName, firstFramePass < 0 ? "no pass hid the welcome overlay" : "no bare layered child");
    } else {
        summary.Goal(firstName, z9bench::Ms(firstFramePass) + " (bare hide " + z9bench::Ms(bareHide) + ")",
                     "<= bare hide + 2 ms", firstFramePass <= bareHide + 2e6);
    }
    DeleteFileW(clip.c_str());
    DeleteFileW(next.c_str());
    return summary.Finish();
}
