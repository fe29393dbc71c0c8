// UI-thread cost of one pass of the main window's 300 ms poll while a stand-in clip plays
// on libVLC's native output, against the bare engine queries and control updates a pass
// makes (the media switch pump, the restores, the state, statistics, time, length and
// session queries, the renderer snapshot, the media controls and the diagnostics text);
// and the slowest pass while the stand-in's stop, release and start-up are scripted slow.
#include "mainwindow/UiPollRules.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"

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
    VlcBackend& engine = host.Engine;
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
    const bool minimized = IsIconic(host.MainWindow) != FALSE;
    const bool first = GetPropW(host.VideoSurface, L"Z9ER_FirstFramePresented") != nullptr;
    host.MediaControls.Update(engine.CurrentMediaPath(), playing, false);
    host.UpdateStreamInfoText(false);
    host.RefreshDiagnosticsText();
    const bool read = stats.Valid || displayed > 0 || renderer.SwapCalls > 0 || minimized || first || state >= 0;
    return player.HasPlayer && media.CurrentMediaToken != 0 && time >= 0 && length > 0 && read;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* passName = "a UI poll pass while playing vs its bare engine queries and control updates";
    const char* slowName = "slowest pass with the stop, release and start-up scripted slow";
    auto invalid = [&](const char* why) {
        summary.Invalid(passName, why);
        summary.Invalid(slowName, why);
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
    const auto pass = [&] {
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        return !host->PollPassRunning;
    };
    const z9bench::Paired result = z9bench::RunPairs(15, 40, pass, [&] { return BareQueries(*host); });
    summary.Ratio(passName, result, 1.5);

    // A switch away from the clip waits for its slow stop; every pass meanwhile is timed.
    double slowest = 0;
    std::vector<double> passes;
    if (!host->OpenMediaRequest(next, false, false)) return invalid("the switch was refused");
    const ULONGLONG end = GetTickCount64() + 8000;
    while (GetTickCount64() < end) {
        const LONGLONG start = Ticks();
        SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        passes.push_back(NanosOf(start, Ticks()));
        slowest = std::max(slowest, passes.back());
        PumpFor(30);
    }
    const double median = z9bench::Median(passes);
    std::printf("passes while the engine was slow: %zu, median %s\n", passes.size(), z9bench::Ms(median).c_str());
    summary.Goal(slowName, z9bench::Ms(slowest), "<= 2 ms", slowest <= 2e6);
    DeleteFileW(clip.c_str());
    DeleteFileW(next.c_str());
    return summary.Finish();
}
