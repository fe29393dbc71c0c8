// UI-thread cost of the asynchronous release on the stand-in runtime, whose player
// release is scripted to take 10 s: BeginAsyncShutdown of a playing engine and
// RetireStuckPlayer of a switch stuck behind a stop that never ends, each against a bare
// PostMessageW round trip measured in the same run. Both must return within a small
// multiple of that round trip, whatever libVLC does.
#include "engine/VlcBackend.h"

#include "BenchClock.h"
#include "StandinMedia.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using z9bench::TempPath;
using z9bench::PumpFor;
using z9bench::NanosOf;
using z9bench::Median;

constexpr UINT kPing = WM_APP + 0x70;

bool WaitUntil(VlcBackend& engine, bool (*done)(VlcBackend&), DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (GetTickCount64() < end) {
        engine.PumpPendingMediaSwitch();
        if (done(engine)) return true;
        PumpFor(10);
    }
    return false;
}

// The engine clock runs ahead by this much, so a stop looks late without waiting for it.
std::uint64_t ClockOffset = 0;
std::uint64_t BenchClock() { return GetTickCount64() + ClockOffset; }

std::unique_ptr<VlcBackend> PlayingEngine(HWND window, const std::wstring& path) {
    auto engine = std::make_unique<VlcBackend>();
    engine->Clock = &BenchClock;
    engine->NativeOutput = true;
    engine->VideoWindow = window;
    std::wstring error;
    if (!engine->CreateInstance(error) || !engine->OpenMedia(path)) return nullptr;
    if (!WaitUntil(*engine, [](VlcBackend& e) { return e.GetPlayerState() == libvlc_Playing && !e.PendingMedia; },
                   5000))
        return nullptr;
    return engine;
}

}  // namespace

int main() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"Z9BenchRelease";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"Z9BenchRelease", L"bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 320, 180,
                                nullptr, nullptr, nullptr, nullptr);

    const std::wstring slow = TempPath(L"z9-bench-slow-release.mkv");
    const std::wstring next = TempPath(L"z9-bench-release-next.mkv");
    standin::WriteStandinMedia(slow, "duration=600000\nhang_stop=10000\nhang_release=10000");
    standin::WriteStandinMedia(next, "duration=600000");

    // The bare round trip: post to our own window and take it off the queue.
    const double roundTrip = z9bench::MedianNanosPerCall(15, 200, [&] {
        PostMessageW(window, kPing, 0, 0);
        MSG msg;
        while (!PeekMessageW(&msg, window, kPing, kPing, PM_REMOVE)) {
        }
    });

    constexpr int kRounds = 5;
    std::vector<std::unique_ptr<VlcBackend>> released;  // kept until their workers end
    std::vector<double> shutdown, retire;
    for (int round = 0; round < kRounds; ++round) {
        std::unique_ptr<VlcBackend> engine = PlayingEngine(window, slow);
        if (!engine) {
            std::fprintf(stderr, "the engine did not play\n");
            return 1;
        }
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        engine->BeginAsyncShutdown();
        QueryPerformanceCounter(&end);
        shutdown.push_back(NanosOf(start, end));
        released.push_back(std::move(engine));

        engine = PlayingEngine(window, slow);
        if (!engine || !engine->OpenMedia(next)) {
            std::fprintf(stderr, "the switch did not start\n");
            return 1;
        }
        ClockOffset += 3000;
        engine->PumpPendingMediaSwitch();
        RetiredPlayback retired;
        QueryPerformanceCounter(&start);
        const bool retiredOk = engine->RetireStuckPlayer(retired);
        QueryPerformanceCounter(&end);
        if (!retiredOk) {
            std::fprintf(stderr, "the stuck player was not retired\n");
            return 1;
        }
        retire.push_back(NanosOf(start, end));
        released.push_back(std::move(engine));
    }
    const bool stillReleasing = std::any_of(released.begin(), released.end(),
                                            [](const auto& e) { return !e->IsAsyncReleaseDone(); });

    z9bench::Report("BeginAsyncShutdown while release takes 10 s", Median(shutdown), roundTrip, 20.0);
    z9bench::Report("RetireStuckPlayer while release takes 10 s", Median(retire), roundTrip, 20.0);
    const double slowest = std::max(*std::max_element(shutdown.begin(), shutdown.end()),
                                    *std::max_element(retire.begin(), retire.end()));
    std::printf("%-48s %9.3f ms  goal <= 5 ms, release still running: %s  %s\n", "slowest of both calls",
                slowest / 1e6, stillReleasing ? "yes" : "NO", slowest / 1e6 <= 5.0 && stillReleasing ? "met" : "MISSED");

    // Each engine waits for its worker on destruction; the hangs end within 10 s.
    released.clear();
    DestroyWindow(window);
    DeleteFileW(slow.c_str());
    DeleteFileW(next.c_str());
    return 0;
}
