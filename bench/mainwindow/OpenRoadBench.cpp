// UI-thread cost of the main window's open road on the stand-in runtime: an open that
// switches away from a playing file whose stop is scripted to take its time, against the
// bare calls the road cannot avoid (VlcBackend::OpenMedia of that switch, the identity
// probe, the resume read, the welcome art's calls with its repaint, the open record), the
// first three also reported apart; the openers
// against a direct OpenMediaRequest; a forced capture against its bare engine and writer
// calls. Every product call must leave the switch waiting for the stop.
#include "common/MainWindowTimerIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowClassNames.h"
#include "mainwindow/WindowProperties.h"
#include "persistence/PlaybackStateStore.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <string>

namespace {

using z9bench::NanosOf;
using z9bench::PumpUntilPlaying;
using z9bench::TempPath;
using z9bench::Ticks;

// One timed call of `body`, in nanoseconds; negative when it failed.
template <typename Body>
double TimeOnce(Body&& body) {
    // Both clock reads sit tight around `body`, so what the body itself checks, such as a call to
    // `waiting`, is part of the time.
    const LONGLONG start = Ticks();
    const bool ok = body();
    const double nanos = NanosOf(start, Ticks());
    // The time of a failed body is dropped for -1.0, a value no real duration takes, so one list
    // can carry both times and failures.
    return ok ? nanos : -1.0;
}

BOOL WINAPI AnswerWithNext(LPOPENFILENAMEW dialog);
// Shared by the dialog's answer and by the opens in `main`, which must set it before the first of
// them runs.
std::wstring NextPath;
// Answers in place of the open-file dialog: it puts `NextPath` into the caller's buffer and
// returns TRUE, as if a user had picked that file, so no dialog has to wait for input while the
// clock runs.
BOOL WINAPI AnswerWithNext(LPOPENFILENAMEW dialog) {
    // `copy` writes no terminator, hence the separate one after it.
    NextPath.copy(dialog->lpstrFile, NextPath.size());
    dialog->lpstrFile[NextPath.size()] = L'\0';
    return TRUE;
}

}  // namespace

// The order of the phases matters. The 30 road pairs and 60 opener pairs make 300 timed opens, and
// each must find the one slow stop still running; only then may the switch complete, because the
// capture part needs `NextPath` playing.
int main() {
    z9bench::Summary summary;
    const char* roadName =
        "OpenMediaRequest switching vs bare OpenMedia, probe, resume read, welcome calls, open record";
    const char* openerName = "command-line opener vs direct OpenMediaRequest";
    const char* dialogName = "open-dialog opener (answered at once) vs direct OpenMediaRequest";
    const char* captureName = "forced QueuePlaybackProgress vs bare engine and writer calls";
    // Marks all four goals invalid with the same reason, so a setup that breaks early still
    // reports every name, and hands back the exit code for `main` to return.
    auto invalid = [&](const char* why) {
        for (const char* name : {roadName, openerName, dialogName, captureName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    SetEnvironmentVariableW(L"STANDIN_VLC_KEEP_DESCRIPTORS", L"1");
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterVideoSurfaceClass(instance) || !RegisterSettingsBackdropClass(instance) ||
        !RegisterMainWindowClass(instance)) {
        return invalid("the window classes did not register");
    }
    // The window receives the address of this object as its creation parameter; as a local of
    // `main` it outlives the window, which is closed at the end.
    MainWindowEnvironment environment;
    environment.OpenFileDialog = &AnswerWithNext;
    HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  640, 400, nullptr, nullptr, instance, &environment);
    PlayerHostWindow* host = window ? HostOf(window) : nullptr;
    if (!host) return invalid("the main window was not made");
    ShowWindow(window, SW_SHOW);

    const std::wstring slow = TempPath(L"z9-bench-road-slow.mkv");
    NextPath = TempPath(L"z9-bench-road-next.mkv");
    // Only the first file carries `hang_stop`: leaving it keeps the switch waiting, while the
    // second file has no such script.
    if (!standin::WriteStandinMedia(slow, "duration=600000\nhang_stop=3000") ||
        !standin::WriteStandinMedia(NextPath, "duration=600000")) {
        return invalid("could not write the media files");
    }
    // The slow file has to be playing first, or the switch away from it would have no stop to wait
    // for.
    if (!host->OpenMediaRequest(slow, false, false) || !PumpUntilPlaying(*host, slow)) {
        return invalid("the first media did not play");
    }
    // Asked inside each timed open, on the product side and the bare side alike, so an open made
    // after the stop has ended counts as failed and not as a fast one.
    const auto waiting = [&] { return Inside::Engine(*host).GetSwitchStatus().SwitchWaitingForStop; };
    // The first switch sends the stop; every further open replaces the pending media.
    if (!host->OpenMediaRequest(NextPath, false, false) || !waiting()) return invalid("the switch did not wait");

    // The probe fills `identity`, which the resume read and the open record of the same round then
    // use, so the probe has to come before them.
    MediaFileIdentity identity;
    PlaybackStateRecord record;
    std::vector<double> road, bare, probe, resume, repaint;
    for (int pair = 0; pair < 30; ++pair) {
        road.push_back(TimeOnce([&] { return host->OpenMediaRequest(NextPath, false, false) && waiting(); }));
        const double open = TimeOnce([&] { return Inside::Engine(*host).OpenMedia(NextPath) && waiting(); });
        const double probed = TimeOnce([&] { return ProbeMediaFileIdentity(NextPath, identity); });
        // Always succeeds: finding no saved record is a valid outcome of the read, so `read` is
        // left out of the `failed` test below.
        const double read = TimeOnce([&] {
            PlaybackStateStore::TryLoad(identity, record);
            return true;
        });
        // The welcome art's platform calls as the fresh open makes them.
        const double painted = TimeOnce([&] {
            HWND surface = Inside::VideoSurface(*host);
            HWND overlay = Inside::WelcomeOverlay(*host);
            KillTimer(surface, TIMER_WELCOME_REPAINT);
            SetPropertyValue(surface, kPropFirstLaunchWelcome, 1);
            RemovePropW(surface, kPropFirstFramePresented);
            RemovePropW(overlay, kPropFirstFramePresented);
            SetPropertyValue(overlay, kPropFirstLaunchWelcome, 1);
            PlaceBehind(surface, overlay);
            // Of these calls only the drawing decides success; the results of the property and
            // timer calls are not looked at.
            const bool drawn = RenderWelcomeLayered(overlay);
            SetTimer(surface, TIMER_WELCOME_REPAINT, kWelcomeRepaintMs, nullptr);
            InvalidateRect(surface, nullptr, FALSE);
            return drawn;
        });
        const double queued = TimeOnce([&] {
            Inside::ProgressWriter(*host).WaitIdle(0);
            return Inside::ProgressWriter(*host).EnqueueOpenRecord(identity, Inside::Open(*host).WatchSession);
        });
        const bool failed = open < 0 || probed < 0 || painted < 0 || queued < 0;
        // The parts are tested one by one because a sum would hide a failure: -1 for the open plus
        // 400 and 300 for two others gives 699, which looks like a real time.
        bare.push_back(failed ? -1.0 : open + probed + read + painted + queued);
        probe.push_back(probed);
        resume.push_back(read);
        repaint.push_back(painted);
    }
    // Each opener has its own list of direct calls, taken right after it in the same round, so
    // both sides of a ratio ran under like conditions.
    std::vector<double> opener, direct, dialog, directAgain;
    for (int pair = 0; pair < 60; ++pair) {
        opener.push_back(TimeOnce([&] {
            host->OpenWithNotice(NextPath, L"MEDIA_OPEN_FAILED | Explorer association");
            // The opener's own result is not used here; an empty last notice together with a
            // waiting switch stands for success.
            return Inside::Status(*host).LastNotice.empty() && waiting();
        }));
        direct.push_back(TimeOnce([&] {
            const bool ok = host->OpenMediaRequest(NextPath, false, false);
            // The caption refresh is timed as part of the direct side, so its cost is in the
            // baseline of both openers.
            host->RefreshChromeCaptions();
            return ok && waiting();
        }));
        dialog.push_back(TimeOnce([&] {
            // Reaches `AnswerWithNext` through the environment's `OpenFileDialog`.
            host->ShowOpenFileDialog();
            return Inside::Status(*host).LastNotice.empty() && waiting();
        }));
        directAgain.push_back(TimeOnce([&] {
            const bool ok = host->OpenMediaRequest(NextPath, false, false);
            host->RefreshChromeCaptions();
            return ok && waiting();
        }));
    }
    // Must be read before the pumping below, which goes on until no switch is pending and would
    // turn the answer to false.
    const bool stillStopping = waiting();

    if (!PumpUntilPlaying(*host, NextPath)) return invalid("the switch did not complete");
    Inside::ProgressWriter(*host).WaitIdle(5000);
    host->ApplyDeferredResume();
    const z9bench::Paired capture = z9bench::RunPairs(
        15, 20,
        [&] {
            // Zero serves as a mark: a tick other than zero afterwards shows that the forced call
            // really made a capture.
            Inside::Capture(*host).LastCaptureTick = 0;
            host->QueuePlaybackProgress(true);
            return Inside::Capture(*host).LastCaptureTick != 0;
        },
        [&] {
            // Built afresh in each call, since the enqueue at the end moves it away.
            ProgressRecord bareRecord;
            bareRecord.Identity = Inside::Open(*host).Identity;
            bareRecord.PositionUs = Inside::Engine(*host).GetTime();
            bareRecord.DurationUs = Inside::Engine(*host).GetLength();
            Inside::Engine(*host).DetectCurrentTracks(&bareRecord.AudioTracksListed, &bareRecord.SubtitleTracksListed);
            bareRecord.Tracks = Inside::Engine(*host).GetTrackSelection();
            bareRecord.WatchSessionSerial = Inside::Open(*host).WatchSession;
            return Inside::ProgressWriter(*host).Enqueue(std::move(bareRecord));
        });

    // One negative round is enough to fail a whole list; an empty text means that none was found.
    const auto failure = [](const std::vector<double>& rounds) {
        for (double nanos : rounds) {
            if (nanos < 0) return std::string("a call failed or the stop had ended");
        }
        return std::string();
    };
    // The two texts are joined, so a failure on either side reaches `PairsFrom`, and both sides
    // failing gives the sentence twice.
    summary.Ratio(roadName, z9bench::PairsFrom(road, bare, failure(road) + failure(bare)), 1.5);
    summary.Ratio(openerName, z9bench::PairsFrom(opener, direct, failure(opener) + failure(direct)), 1.1);
    summary.Ratio(dialogName, z9bench::PairsFrom(dialog, directAgain, failure(dialog) + failure(directAgain)), 1.1);
    summary.Ratio(captureName, capture, 1.2);
    summary.Figure("identity probe (median)", z9bench::Ms(z9bench::Median(probe)));
    summary.Figure("resume read (median)", z9bench::Ms(z9bench::Median(resume)));
    summary.Figure("welcome calls with the repaint (median)", z9bench::Ms(z9bench::Median(repaint)));
    summary.Goal("the stop still ran after every open", stillStopping ? "yes" : "no", "yes", stillStopping);

    // The loop ends when the closing window leads to WM_QUIT, for which `GetMessageW` returns 0.
    PostMessageW(window, WM_CLOSE, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    // The files go only after the window's loop has ended, as the player has `NextPath` open for
    // playing until then.
    DeleteFileW(slow.c_str());
    DeleteFileW(NextPath.c_str());
    return summary.Finish();
}
