// UI-thread cost of the timeline preview on the stand-in runtime, whose parser takes 2 s
// per picture, so every new hover cancels the one in flight: RequestTimelinePreview on a
// cache miss (against the lock hand-overs, the allocation, the player-state query and the
// signal it makes), on a cache hit with its post (against one hash lookup and
// PostMessageW) and ClaimTimelinePreviewResult (against a locked pop of a queue), in
// alternating pairs of the same run. No call may take above 1 ms, and a burst of 1000
// hovers may cost only a few parser submissions.
#include "common/AppMessageIds.h"
#include "engine/VlcBackend.h"

#include "BenchClock.h"
#include "BenchEngine.h"
#include "StandinMedia.h"

#include <windows.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

using z9bench::NanosOf;
using z9bench::PumpFor;
using z9bench::Ticks;

constexpr int kPairs = 15;
constexpr int kCalls = 16;  // per round; the mailbox holds 16 results

template <typename Function>
Function StandinExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}

// The ids the window received since the last call.
std::vector<std::uint64_t> TakePosted(HWND window) {
    std::vector<std::uint64_t> ids;
    MSG msg;
    while (PeekMessageW(&msg, window, WM_APP_TIMELINE_PREVIEW_READY, WM_APP_TIMELINE_PREVIEW_READY, PM_REMOVE))
        ids.push_back(static_cast<std::uint64_t>(msg.lParam));
    return ids;
}

// The bare request: what a miss must do at least.
struct BareRequest {
    std::wstring Path;
    std::uint64_t Numbers[8] = {};
};

}  // namespace

int main() {
    z9bench::Summary summary;
    auto submits = StandinExport<long (*)()>("standin_parser_submits");
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"Z9BenchPreview";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"Z9BenchPreview", L"bench", WS_OVERLAPPEDWINDOW, 0, 0, 320, 180, nullptr, nullptr,
                                nullptr, nullptr);
    const std::wstring path = z9bench::TempPath(L"z9-bench-timeline-preview.mkv");
    VlcBackend engine;
    if (submits == nullptr || !standin::WriteStandinMedia(path, "duration=3600000\nthumbnail_ms=2000") ||
        !z9bench::StartNativeEngine(engine, window) || !engine.OpenMedia(path)) {
        summary.Invalid("RequestTimelinePreview", "no stand-in runtime or no media");
        return summary.Finish();
    }
    // Playing, and past the 3 s after the open in which misses are refused.
    const ULONGLONG end = GetTickCount64() + 10000;
    while (engine.GetPlayerState() != libvlc_Playing && GetTickCount64() < end) {
        engine.PumpPendingMediaSwitch();
        PumpFor(10);
    }
    PumpFor(3100);

    std::uint64_t serial = 0;
    std::int64_t nextSecond = 100;
    const auto ask = [&](std::int64_t timeUs) {
        return engine.RequestTimelinePreview(path, 1, 1, timeUs, ++serial, window, WM_APP_TIMELINE_PREVIEW_READY);
    };
    // One picture in the cache for the hits.
    ask(10000000);
    const ULONGLONG cached = GetTickCount64() + 10000;
    std::vector<std::uint64_t> first;
    while (first.empty() && GetTickCount64() < cached) {
        Sleep(20);  // not PumpFor, which would hand the result to the window procedure
        first = TakePosted(window);
    }
    if (first.empty()) {
        summary.Invalid("RequestTimelinePreview", "no picture arrived");
        return summary.Finish();
    }
    libvlc_media_player_t* player = engine.MediaPlayer();
    std::string failure;
    double slowest = 0;
    // Each call timed on its own, product and bare alike; the bare side fails the run
    // when its call fails.
    const auto Timed = [&](auto&& call) {
        const LONGLONG start = Ticks();
        if (!call()) failure = "a bare call failed";
        return NanosOf(start, Ticks());
    };
    const auto timed = [&](auto&& call) {
        const LONGLONG start = Ticks();
        const bool ok = call();
        const double ns = NanosOf(start, Ticks());
        slowest = std::max(slowest, ns);
        return std::make_pair(ok, ns);
    };

    // Misses: every hover a new second, each cancelling the one the parser decodes. The
    // bare signal wakes a waiting thread, as the product's wakes the preview worker.
    std::mutex bareLock;
    std::condition_variable bareWake;
    bool bareStop = false;
    std::thread bareWaiter([&] {
        std::unique_lock<std::mutex> lock(bareLock);
        while (!bareStop) {
            bareWake.wait(lock);
        }
    });
    std::vector<double> product, bare;
    for (int pair = 0; pair < kPairs && failure.empty(); ++pair) {
        double sum = 0;
        for (int call = 0; call < kCalls; ++call) {
            const auto [ok, ns] = timed([&] { return ask(nextSecond++ * 1000000); });
            if (!ok) failure = "a miss was refused";
            sum += ns;
        }
        product.push_back(sum / kCalls);
        sum = 0;
        for (int call = 0; call < kCalls; ++call) {
            sum += Timed([&] {
                for (int handOver = 0; handOver < 5; ++handOver) std::lock_guard<std::mutex> guard(bareLock);
                auto request = std::make_shared<BareRequest>();
                request->Path = path;
                bareWake.notify_one();
                return libvlc_media_player_get_state(player) == libvlc_Playing;
            });
        }
        bare.push_back(sum / kCalls);
        PumpFor(20);
    }
    {
        std::lock_guard<std::mutex> guard(bareLock);
        bareStop = true;
    }
    bareWake.notify_one();
    bareWaiter.join();
    summary.Ratio("RequestTimelinePreview, a miss", z9bench::PairsFrom(product, bare, failure), 1.5);

    // Hits with their post, and the claims of what they posted.
    std::unordered_map<TimelinePreviewKey, int, TimelinePreviewKeyHash> bareIndex{
        {TimelinePreviewKey{path, 1, 1, 10}, 1}};
    std::deque<std::pair<std::uint64_t, std::shared_ptr<const TimelinePreviewPixels>>> bareQueue;
    auto bareFound = std::make_shared<const TimelinePreviewPixels>();
    product.clear();
    bare.clear();
    std::vector<double> claimProduct, claimBare;
    for (int pair = 0; pair < kPairs && failure.empty(); ++pair) {
        double sum = 0;
        for (int call = 0; call < kCalls; ++call) {
            const auto [ok, ns] = timed([&] { return ask(10000000 + call * 1000); });
            if (!ok) failure = "a hit was refused";
            sum += ns;
        }
        product.push_back(sum / kCalls);
        std::vector<std::uint64_t> ids = TakePosted(window);
        sum = 0;
        for (int call = 0; call < kCalls; ++call) {
            sum += Timed([&] {
                const auto found = bareIndex.find(TimelinePreviewKey{path, 1, 1, 10});
                return found != bareIndex.end() && PostMessageW(window, WM_APP + 0x50, 0, found->second);
            });
        }
        bare.push_back(sum / kCalls);
        TakePosted(window);
        PumpFor(1);

        // Claims take well under the counter's 100 ns step: each side is timed as one
        // batch, and which goes first alternates.
        std::vector<TimelinePreviewResult> claimed(ids.size());
        if (engine.TimelinePreviewResultsWaiting() != ids.size()) failure = "a result is missing";
        const auto claimRound = [&] {
            const LONGLONG start = Ticks();
            for (size_t i = 0; i < ids.size(); ++i)
                if (!engine.ClaimTimelinePreviewResult(ids[i], claimed[i])) failure = "a claim found nothing";
            const double ns = NanosOf(start, Ticks());
            slowest = std::max(slowest, ns);
            claimProduct.push_back(ids.empty() ? 0 : ns / static_cast<double>(ids.size()));
        };
        for (int call = 0; call < kCalls; ++call) bareQueue.emplace_back(call, bareFound);
        std::vector<std::shared_ptr<const TimelinePreviewPixels>> taken(kCalls);
        const auto bareRound = [&] {
            const LONGLONG start = Ticks();
            for (int call = 0; call < kCalls; ++call) {
                std::lock_guard<std::mutex> guard(bareLock);
                taken[call] = std::move(bareQueue.front().second);
                bareQueue.pop_front();
            }
            claimBare.push_back(NanosOf(start, Ticks()) / kCalls);
        };
        if (pair % 2 == 0) claimRound();
        bareRound();
        if (pair % 2 == 1) claimRound();
    }
    summary.Ratio("RequestTimelinePreview, a hit and its post", z9bench::PairsFrom(product, bare, failure), 1.3);
    summary.Ratio("ClaimTimelinePreviewResult", z9bench::PairsFrom(claimProduct, claimBare, failure), 1.3);
    // A claim's figure is that of its whole batch, so it bounds each claim from above.
    summary.Goal("slowest of these calls", z9bench::Ms(slowest), "<= 1 ms", slowest <= 1e6);

    // A burst of hovers, each at a new time: older requests are replaced or cancelled.
    PumpFor(200);
    const long before = submits();
    for (int hover = 0; hover < 1000; ++hover) ask(nextSecond++ * 1000000);
    PumpFor(500);
    const long burst = submits() - before;
    summary.Goal("parser submissions of 1000 hovers", std::to_string(burst), "<= 5", burst <= 5);

    engine.Teardown();
    DestroyWindow(window);
    DeleteFileW(path.c_str());
    return summary.Finish();
}
