// UI-thread cost of the asynchronous release on the stand-in runtime: BeginAsyncShutdown
// of a playing engine and RetireStuckPlayer of a switch stuck behind a stop that does not
// end, each against the least such a release must do on the UI thread (a record for the
// worker, a detached thread started on it, the objects handed over, the worker woken),
// in alternating pairs of the same run. libVLC is scripted two ways: its stop and player
// release take 10 s, or its instance release hangs until the end of the run. Whatever it
// does, no call may take above 5 ms, and each returns while the release still runs. Under
// a loaded Wine, starting a thread alone can take longer than that; a call no slower than
// the slowest bare hand-over of the run is then the platform's delay, not a wait for libVLC.
#include "common/Clock.h"
#include "engine/VlcBackend.h"

#include "BenchClock.h"
#include "BenchEngine.h"
#include "StandinMedia.h"

#include <synchapi.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using z9bench::NanosOf;
using z9bench::PumpFor;
using z9bench::TempPath;
using z9bench::Ticks;

bool WaitUntil(VlcBackend& engine, bool (*done)(VlcBackend&), DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (GetTickCount64() < end) {
        engine.PumpPendingMediaSwitch();
        if (done(engine)) return true;
        PumpFor(10);
    }
    return false;
}

// The engines' clock: the system's, running ahead by Offset, so a stop looks late
// without waiting for it.
class AheadClock final : public Clock {
public:
    std::uint64_t Now() const override { return SystemClock::Instance().Now() + Offset.load(); }
    void SleepFor(std::uint32_t milliseconds) const override { SystemClock::Instance().SleepFor(milliseconds); }
    std::atomic<std::uint64_t> Offset{0};
};
AheadClock EngineClock;

std::unique_ptr<VlcBackend> PlayingEngine(HWND window, const std::wstring& path) {
    EngineEnvironment environment;
    environment.Time = &EngineClock;
    auto engine = std::make_unique<VlcBackend>(environment);
    if (!z9bench::StartNativeEngine(*engine, window) || !engine->OpenMedia(path)) return nullptr;
    if (!WaitUntil(
            *engine,
            [](VlcBackend& e) { return e.GetPlayerState() == libvlc_Playing && !e.GetSwitchStatus().MediaPending; },
            5000))
        return nullptr;
    return engine;
}

// A playing engine whose switch to `next` waits for a stop that has taken too long.
std::unique_ptr<VlcBackend> StuckEngine(HWND window, const std::wstring& path, const std::wstring& next) {
    std::unique_ptr<VlcBackend> engine = PlayingEngine(window, path);
    if (!engine || !engine->OpenMedia(next)) return nullptr;
    EngineClock.Offset += 3000;
    engine->PumpPendingMediaSwitch();
    return engine;
}

// The bare release: what the worker is given, and the worker, which only waits for it.
struct BareRelease {
    void* Objects[4] = {};
    std::atomic<std::uint32_t> GoWord{0};
};

DWORD WINAPI BareReleaseWorker(void* argument) {
    std::unique_ptr<std::shared_ptr<BareRelease>> reference(static_cast<std::shared_ptr<BareRelease>*>(argument));
    std::uint32_t zero = 0;
    while ((*reference)->GoWord.load(std::memory_order_acquire) == 0)
        WaitOnAddress(&(*reference)->GoWord, &zero, sizeof zero, INFINITE);
    return 0;
}

bool HandOverBare(void* const (&objects)[4]) {
    auto state = std::make_shared<BareRelease>();
    auto* reference = new std::shared_ptr<BareRelease>(state);
    HANDLE thread = CreateThread(nullptr, 0, BareReleaseWorker, reference, 0, nullptr);
    if (thread == nullptr) {
        delete reference;
        return false;
    }
    CloseHandle(thread);
    std::copy(std::begin(objects), std::end(objects), state->Objects);
    state->GoWord.store(1, std::memory_order_release);
    WakeByAddressSingle(&state->GoWord);
    return true;
}

template <typename Function>
Function StandinExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* slowestName = "slowest of these calls";
    auto standinHold = StandinExport<void (*)(const char*, int)>("standin_hold");

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"Z9BenchRelease";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"Z9BenchRelease", L"bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 320, 180,
                                nullptr, nullptr, nullptr, nullptr);

    const std::wstring slowRelease = TempPath(L"z9-bench-slow-release.mkv");
    const std::wstring slowStop = TempPath(L"z9-bench-slow-stop-only.mkv");
    const std::wstring next = TempPath(L"z9-bench-release-next.mkv");
    if (standinHold == nullptr ||
        !standin::WriteStandinMedia(slowRelease, "duration=600000\nhang_stop=10000\nhang_release=10000") ||
        !standin::WriteStandinMedia(slowStop, "duration=600000\nhang_stop=10000") ||
        !standin::WriteStandinMedia(next, "duration=600000")) {
        summary.Invalid(slowestName, "no stand-in runtime or no media files");
        return summary.Finish();
    }

    // The stop is slow in both: a switch stuck behind it is what RetireStuckPlayer is for.
    const struct {
        const char* name;
        const std::wstring& media;
        bool holdInstanceRelease;
    } behaviours[] = {
        {"stop and release take 10 s", slowRelease, false},
        {"instance release hangs", slowStop, true},
    };
    constexpr int kPairs = 20;
    constexpr DWORD kSettleMs = 50;
    std::vector<std::unique_ptr<VlcBackend>> released;  // kept until their workers end
    double slowest = 0, bareSlowest = 0;
    bool returnedWhileReleasing = true;
    bool ready = true;
    for (const auto& behaviour : behaviours) {
        standinHold("release", behaviour.holdInstanceRelease);
        for (const bool retire : {false, true}) {
            const std::string name =
                std::string(retire ? "RetireStuckPlayer" : "BeginAsyncShutdown") + ", " + behaviour.name;
            std::vector<double> product, bare;
            std::string failure;
            for (int pair = 0; pair < kPairs && failure.empty(); ++pair) {
                std::unique_ptr<VlcBackend> engine =
                    retire ? StuckEngine(window, behaviour.media, next) : PlayingEngine(window, behaviour.media);
                if (!engine) {
                    failure = "the engine did not reach the state to release";
                    break;
                }
                // Both sides are timed beside the same engine, still playing or stuck, each
                // once the threads started before it have settled. The side timed second
                // runs beside the first one's new worker, so the order alternates.
                auto timeBare = [&] {
                    PumpFor(kSettleMs);
                    void* const objects[4] = {&product, &bare, &failure, &window};
                    const LONGLONG start = Ticks();
                    if (!HandOverBare(objects)) failure = "the bare worker did not start";
                    bare.push_back(NanosOf(start, Ticks()));
                };
                if (pair % 2 == 0) timeBare();
                PumpFor(kSettleMs);
                RetiredPlayback retired;
                const LONGLONG start = Ticks();
                const bool ok = retire ? engine->RetireStuckPlayer(retired) : engine->BeginAsyncShutdown();
                product.push_back(NanosOf(start, Ticks()));
                returnedWhileReleasing = returnedWhileReleasing && !engine->IsAsyncReleaseDone();
                released.push_back(std::move(engine));
                if (!ok) failure = "the engine refused the release";
                if (pair % 2 == 1) timeBare();
            }
            for (double ns : product) slowest = std::max(slowest, ns);
            for (double ns : bare) bareSlowest = std::max(bareSlowest, ns);
            ready = ready && failure.empty();
            summary.Ratio(name, z9bench::PairsFrom(product, bare, failure), 1.5);
        }
    }
    if (ready) {
        summary.Goal(slowestName,
                     z9bench::Ms(slowest) + " (bare hand-over " + z9bench::Ms(bareSlowest) + ")" +
                         (returnedWhileReleasing ? ", releases still running" : ", a release had ended"),
                     "<= 5 ms or <= bare, while libVLC releases",
                     (slowest <= 5e6 || slowest <= bareSlowest) && returnedWhileReleasing);
    } else {
        summary.Invalid(slowestName, "a release was not measured");
    }

    // Each engine waits for its worker on destruction; the hangs end within 10 s of the
    // instance release being let go.
    standinHold("release", 0);
    released.clear();
    DestroyWindow(window);
    DeleteFileW(slowRelease.c_str());
    DeleteFileW(slowStop.c_str());
    DeleteFileW(next.c_str());
    return summary.Finish();
}
