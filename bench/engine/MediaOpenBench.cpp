// UI-thread cost of the media open road on the stand-in runtime: an open that switches
// away from a playing file whose stop is scripted to take a second, and one seek, each
// against the bare libVLC calls it makes, measured in the same run. The switch must
// never wait for the stop: its slowest call is reported too.
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"

#include "BenchClock.h"
#include "StandinMedia.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using z9bench::TempPath;
using z9bench::PumpFor;
using z9bench::NanosOf;
using z9bench::Median;

bool WaitForState(VlcBackend& engine, int state, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (GetTickCount64() < end) {
        engine.PumpPendingMediaSwitch();
        if (engine.GetPlayerState() == state && engine.PendingMedia == nullptr) return true;
        PumpFor(10);
    }
    return false;
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"Z9BenchVideo";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"Z9BenchVideo", L"bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 320, 180,
                                nullptr, nullptr, nullptr, nullptr);

    const std::wstring slow = TempPath(L"z9-bench-slow-stop.mkv");
    const std::wstring next = TempPath(L"z9-bench-next.mkv");
    standin::WriteStandinMedia(slow, "duration=600000\nhang_stop=1000");
    standin::WriteStandinMedia(next, "duration=600000");
    const std::string nextUtf8 = WideToUtf8(next);

    VlcBackend engine;
    engine.NativeOutput = true;
    engine.VideoWindow = window;
    std::wstring error;
    if (!engine.CreateInstance(error)) {
        std::fwprintf(stderr, L"engine start failed: %ls\n", error.c_str());
        return 1;
    }
    if (!engine.OpenMedia(slow) || !WaitForState(engine, libvlc_Playing, 5000)) {
        std::fprintf(stderr, "the first media did not play\n");
        return 1;
    }

    // The switch: the first open sends the stop, every further one replaces the pending
    // media while the stop takes its second. Engine and bare rounds alternate, so both
    // see the same background work of the stand-in.
    constexpr int kRounds = 15;
    constexpr int kCalls = 20;
    double slowest = 0.0;
    libvlc_media_t* previous = libvlc_media_new_path(nextUtf8.c_str());
    std::vector<double> openRounds, bareRounds;
    for (int round = 0; round < kRounds; ++round) {
        openRounds.push_back(z9bench::MedianNanosPerCall(1, kCalls, [&] {
            LARGE_INTEGER start, end;
            QueryPerformanceCounter(&start);
            engine.OpenMedia(next);
            QueryPerformanceCounter(&end);
            if (NanosOf(start, end) > slowest) slowest = NanosOf(start, end);
        }));
        bareRounds.push_back(z9bench::MedianNanosPerCall(1, kCalls, [&] {
            libvlc_media_t* media = libvlc_media_new_path(nextUtf8.c_str());
            libvlc_media_add_option(media, ":file-caching=1500");
            libvlc_media_player_get_state(engine.Player);
            libvlc_media_release(previous);
            previous = media;
        }));
    }
    libvlc_media_release(previous);
    const bool stillStopping = engine.SwitchWaitingForStop;
    const double open = Median(openRounds);
    const double bareOpen = Median(bareRounds);

    if (!WaitForState(engine, libvlc_Playing, 5000)) {
        std::fprintf(stderr, "the switch did not complete\n");
        return 1;
    }
    std::int64_t target = 1000000;
    const double seek = z9bench::MedianNanosPerCall(kRounds, kCalls, [&] {
        engine.Seek(target);
        target += 1000;
    });
    const double bareSeek = z9bench::MedianNanosPerCall(kRounds, kCalls, [&] {
        libvlc_media_player_get_state(engine.Player);
        libvlc_media_player_get_time(engine.Player);
        libvlc_media_player_set_time(engine.Player, target, false);
        target += 1000;
    });

    z9bench::Report("OpenMedia switching from a playing file", open, bareOpen, 1.5);
    z9bench::Report("Seek on a playing file", seek, bareSeek, 1.5);
    std::printf("%-48s %9.3f ms  goal <= 5 ms, stop still running: %s  %s\n", "slowest OpenMedia during a 1 s stop",
                slowest / 1e6, stillStopping ? "yes" : "NO", slowest / 1e6 <= 5.0 && stillStopping ? "met" : "MISSED");

    engine.Teardown();
    DestroyWindow(window);
    DeleteFileW(slow.c_str());
    DeleteFileW(next.c_str());
    return 0;
}
