// The main window's handling of the engine's and the output's messages on a real window
// playing stand-in clips: the identity checks as one table of stale, zero and foreign
// messages sent twice, the output's fault and display change, each media's end and error
// counted once with the end recorded in the registry, a refused end record retried, the
// start-up completion, and forged preview ids posted from another thread.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/UiPollRules.h"
#include "persistence/PlaybackStateStore.h"

#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using z9test::MainWindow;

// The text is searched for inside whole log lines, so it must not turn up in any other line the
// window writes; otherwise the cut made in Count would fall in the wrong place.
constexpr wchar_t kMark[] = L"TEST_MARK | messages follow";

// The window's diagnostics, switched on; the lines are read once the session closed.
class MessageLog {
public:
    // The hotkey works as a toggle, so this expects a window whose diagnostics are still off. The
    // path is taken while the session is open, because the lines are read only after it has
    // closed.
    explicit MessageLog(PlayerHostWindow& host) : Host(&host) {
        Inside::Diagnostics(host).ToggleFromHotkey();
        Path = Inside::Diagnostics(host).GetLogPath();
    }
    void Mark() { Inside::Diagnostics(*Host).Log(kMark); }
    // The window is gone, and its session closed with it.
    void WindowGone() { Host = nullptr; }
    // Lines after the last mark (every line without one) containing `text`.
    int Count(const std::wstring& text) {
        // The first call closes the session, reads the file and keeps the lines; later calls count
        // in that copy. Anything logged after the first call is therefore missed, so a test sends
        // all its messages before it counts. If no lines remain, the next call reads again.
        if (Read.empty()) {
            // Once WindowGone has cleared the pointer the close is skipped, as it would reach into
            // a destroyed window.
            if (Host) Inside::Diagnostics(*Host).Close();
            Read = z9test::ReadLogLines(Path);
            // Searching from the back finds the last mark. The base() of a reverse iterator points
            // one past the element it refers to, so the mark goes as well: from A, mark, B the
            // erase leaves only B.
            const auto mark = std::find_if(Read.rbegin(), Read.rend(), [](const std::wstring& line) {
                return line.find(kMark) != std::wstring::npos;
            });
            if (mark != Read.rend()) Read.erase(Read.begin(), mark.base());
        }
        // Counts lines, not occurrences: a line that holds the text twice adds one.
        return static_cast<int>(std::count_if(
            Read.begin(), Read.end(), [&](const std::wstring& line) { return line.find(text) != std::wstring::npos; }));
    }

private:
    // Not owned. The tests declare the log after the window, so it is destroyed first; a test that
    // counts after the window's end must call WindowGone before that.
    PlayerHostWindow* Host;
    std::wstring Path;
    // Empty also stands for "not read yet", which is what Count tests.
    std::vector<std::wstring> Read;
};

using z9test::WaitPlaying;

// Opens `clip` on the engine's own output (Wine refuses its formats, time runs on) or on
// libVLC's native one, and waits until it plays.
bool PlayOn(MainWindow& main, const std::wstring& clip, bool native) {
    {
        // The override covers the open request alone, and the inner block ends it before the wait.
        // This suits an engine that opens at once; the start-up test, where the open is held back,
        // keeps its own override for the whole test instead.
        enginetest::ScopedEnv output(L"Q9_VIDEO_NATIVE_OUTPUT", native ? L"1" : nullptr);
        if (!main.Host()->OpenMediaRequest(clip, false, false)) return false;
    }
    return WaitPlaying(main, clip);
}

// What a message may change; a dropped message changes none of it.
struct Observed {
    bool Halted;
    std::uint64_t ErrorToken, EndToken, DisplayEpoch;
    bool BudgetUsed, FallbackPending, TerminalHeld, Starting, Ready;
    std::wstring Notice;
    // The defaulted comparison covers each member, so a field added here joins all the "nothing
    // changed" checks as soon as Observe fills it.
    bool operator==(const Observed&) const = default;
};

// The values are matched to the members by position alone. Neighbouring members share a type, so
// two swapped lines would still compile and only mislead whoever reads a failure; keep both lists
// in the same order.
Observed Observe(const PlayerHostWindow& host) {
    return {Inside::Open(host).PlaybackHalted,
            Inside::Open(host).ErrorToken,
            Inside::Open(host).EndOfStreamToken,
            Inside::Rtx(host).PendingDisplayReconfigureEpoch,
            Inside::NativeFallback(host).BudgetUsed,
            Inside::NativeFallback(host).Pending,
            Inside::Capture(host).TerminalDraft.Record.has_value(),
            Inside::Life(host).Starting,
            Inside::Life(host).Ready,
            Inside::Status(host).LastNotice};
}

std::wstring Number(std::uint64_t value) { return std::to_wstring(value); }

// The preview ids the window's thread took from its queue, seen before dispatch.
struct PreviewIdsSeen {
    // Static because a hook procedure gets no context pointer. The hook is set for the test's own
    // thread, which also reads the list, so no lock is needed. The ids outlive a test and have to
    // be cleared before each use.
    static inline std::vector<LPARAM> Ids;
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        // The message is read only for HC_ACTION. PM_REMOVE matters because a peek that leaves the
        // message in the queue calls the hook too, and the same id would then be recorded twice.
        if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_APP_TIMELINE_PREVIEW_READY) {
            Ids.push_back(message->lParam);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
};

// Two handles are tried: a plain STATIC window that never had a PlayerHostWindow, and the handle
// of a main window already destroyed. The procedure is called directly, since SendMessageW would
// run the STATIC class's own procedure for the first and reach nothing for the second.
TEST(PlayerMessages, WithoutAStateObjectEveryMessageIsIgnored) {
    z9test::RegisterClassesOnce();
    HWND bare = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(bare, nullptr);
    HWND destroyed = nullptr;
    {
        // The inner scope destroys the main window and leaves just its handle value.
        MainWindow main;
        destroyed = main.Window;
    }
    for (HWND window : {bare, destroyed}) {
        // Both ends are included, 0x31 to 0x3D, which makes 13 messages. Each goes out with
        // nonzero and with zero parameters, to both windows: 52 calls, each of which has to return
        // 0.
        for (UINT message = WM_APP + 0x31; message <= WM_APP + 0x3D; ++message) {
            EXPECT_EQ(PlayerHostWindowProc(window, message, 1, 1), 0) << std::hex << message;
            EXPECT_EQ(PlayerHostWindowProc(window, message, 0, 0), 0) << std::hex << message;
        }
    }
    DestroyWindow(bare);
}

// Every message of another player, media, output or generation, and the zero ones, sent
// twice, changes nothing; then the output's own fault starts one urgent preflight and its
// display change arms the reconfiguration timer.
TEST(PlayerMessages, IdentityChecksDropStaleAndZeroMessagesAndTheOutputsAreTaken) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    MessageLog log(host);
    ASSERT_TRUE(PlayOn(main, clip, false));
    main.PumpUntil([] { return false; }, 300);  // the output's own first messages are handled

    // These are the identities of the live player, media and output. The table makes foreign ones
    // by adding or subtracting 1 and uses 0 for "none", so the checks below insist that the real
    // ones are not 0.
    const std::uint64_t session = Inside::Engine(host).PlayerSessionId();
    const std::uint64_t token = Inside::Engine(host).CurrentMediaToken();
    const std::uint64_t epoch = Inside::Engine(host).CustomOutputEpoch();
    const std::uint64_t generation = Inside::Engine(host).VideoOutput().Status().Renderer.Generation;
    ASSERT_NE(session, 0u);
    ASSERT_NE(token, 0u);
    ASSERT_NE(epoch, 0u);
    // Marked only after the output has settled, so the lines of the opening itself, RTX_PROCESSING
    // among them, stay out of the exact counts at the end.
    log.Mark();
    const Observed before = Observe(host);
    const auto lp = [](std::uint64_t value) { return static_cast<LPARAM>(value); };
    const auto wp = [](std::uint64_t value) { return static_cast<WPARAM>(value); };
    // Where a message carries two identities, a row usually spoils one and keeps the other
    // genuine, so a handler that checks just one of them is caught. The 99 in the state rows is
    // there to be recognised: no line with "posted=99" may appear in the log.
    const struct {
        const char* Name;
        UINT Message;
        WPARAM W;
        LPARAM L;
    } dropped[] = {
        {"state of another player", WM_APP_VLC_STATE, 99, lp(session + 1)},
        {"state without a player", WM_APP_VLC_STATE, 99, 0},
        {"error of another player", WM_APP_VLC_ERROR, wp(token), lp(session + 1)},
        {"error of another media", WM_APP_VLC_ERROR, wp(token + 1), lp(session)},
        {"error of no media", WM_APP_VLC_ERROR, 0, lp(session)},
        {"end of another player", WM_APP_VLC_END_OF_STREAM, wp(token), lp(session + 1)},
        {"end of another media", WM_APP_VLC_END_OF_STREAM, wp(token - 1), lp(session)},
        {"end without a player", WM_APP_VLC_END_OF_STREAM, wp(token), 0},
        {"media change of another media", WM_APP_VLC_MEDIA_CHANGED, wp(token + 1), lp(session)},
        {"media change of another player", WM_APP_VLC_MEDIA_CHANGED, wp(token), lp(session + 1)},
        {"status of another output", WM_APP_RTX_STATUS, wp(epoch + 1), lp(generation)},
        {"status of no output", WM_APP_RTX_STATUS, 0, lp(generation)},
        {"status of another generation", WM_APP_RTX_STATUS, wp(epoch), lp(generation + 1)},
        {"status of generation 0", WM_APP_RTX_STATUS, wp(epoch), 0},
        {"fault of another output", WM_APP_VIDEO_OUTPUT_FAULT, wp(epoch + 1), 0},
        {"fault of no output", WM_APP_VIDEO_OUTPUT_FAULT, 0, 0},
        {"display change of another output", WM_APP_DISPLAY_RECONFIGURE, wp(epoch + 1), 0},
        {"display change of no output", WM_APP_DISPLAY_RECONFIGURE, 0, 0},
        {"start-up done of no start-up", WM_APP_VLC_STARTUP_DONE, 1, 0},
        {"forged preview id", WM_APP_TIMELINE_PREVIEW_READY, 0, 0x5A5A},
    };
    for (const auto& c : dropped) {
        SCOPED_TRACE(c.Name);
        // SendMessageW to a window of the same thread returns after the handler has run, so the
        // state can be compared at once. The second send catches a handler that remembers the
        // first and acts on the repeat.
        for (int twice = 0; twice < 2; ++twice) EXPECT_EQ(SendMessageW(main.Window, c.Message, c.W, c.L), 0);
        EXPECT_EQ(Observe(host), before);
        // KillTimer fails when no such timer exists, which makes it a test for "not armed". It
        // also removes a timer armed by mistake, so one bad row does not spoil the rows after it.
        EXPECT_FALSE(KillTimer(main.Window, TIMER_DISPLAY_RECONFIGURE));
    }
    EXPECT_TRUE(Inside::Engine(host).IsPlaying());

    // The output's own messages are taken; a second fault finds the budget spent.
    SendMessageW(main.Window, WM_APP_RTX_STATUS, wp(epoch), lp(generation));
    // This first genuine fault uses up the fallback budget and records which output, media and
    // player it was for. The same message sent again below must be refused for the budget, not for
    // its identity.
    SendMessageW(main.Window, WM_APP_VIDEO_OUTPUT_FAULT, wp(epoch), 0);
    EXPECT_TRUE(Inside::NativeFallback(host).BudgetUsed);
    EXPECT_TRUE(Inside::NativeFallback(host).Pending);
    EXPECT_EQ(Inside::NativeFallback(host).OutputEpoch, epoch);
    EXPECT_EQ(Inside::NativeFallback(host).MediaToken, token);
    EXPECT_EQ(Inside::NativeFallback(host).PlayerSessionId, session);
    EXPECT_EQ(Inside::Status(host).LastNotice, L"D3D11 device lost; preparing native VLC output in background.");
    SendMessageW(main.Window, WM_APP_VIDEO_OUTPUT_FAULT, wp(epoch), 0);
    SendMessageW(main.Window, WM_APP_DISPLAY_RECONFIGURE, wp(epoch), 0);
    EXPECT_EQ(Inside::Rtx(host).PendingDisplayReconfigureEpoch, epoch);
    // Here the call has to succeed: that shows the display change armed the timer, and it takes
    // the timer away before it can fire during the remaining checks.
    EXPECT_TRUE(KillTimer(main.Window, TIMER_DISPLAY_RECONFIGURE));

    // Each stale row was sent twice, so each line is expected twice. With an active epoch of 7,
    // the foreign row logs posted_epoch=8 and the zero row posted_epoch=0. The tail still says
    // fallback_available=1, as these came before the genuine fault.
    const std::wstring stale = L"D3D11_OUTPUT_FAILURE_STALE | posted_epoch=";
    const std::wstring tail = L" | active_epoch=" + Number(epoch) + L" | native=0 | fallback_available=1";
    EXPECT_EQ(log.Count(stale + Number(epoch + 1) + tail), 2);
    EXPECT_EQ(log.Count(stale + L"0" + tail), 2);
    EXPECT_EQ(log.Count(L"DISPLAY_RECONFIGURE_STALE | posted_epoch=" + Number(epoch + 1) + L" | active_epoch=" +
                        Number(epoch)),
              2);
    EXPECT_EQ(log.Count(L"DISPLAY_RECONFIGURE_STALE | posted_epoch=0 | active_epoch=" + Number(epoch)), 2);
    EXPECT_EQ(log.Count(L"RTX_PROCESSING | vsr=0 hdr=0 | source=presented_frame | hdr_evidence=vlc_vp_frame_only | "
                        L"nvidia_app=unchecked | output=custom"),
              1);
    // Together with the full line above, this shows that the genuine status logged the only such
    // line; the eight sends of the four stale status rows added none.
    EXPECT_EQ(log.Count(L"RTX_PROCESSING"), 1);
    EXPECT_EQ(log.Count(L"D3D11_OUTPUT_FAILURE | present=0x"), 1);
    EXPECT_EQ(log.Count(L"VIDEO_OUTPUT_URGENT_PREFLIGHT | scheduled=1 | ui_thread_libvlc_new=0 | output_epoch=" +
                        Number(epoch)),
              1);
    // fallback_available has gone from 1 to 0 here, because the first fault spent the budget.
    EXPECT_EQ(log.Count(L"D3D11_OUTPUT_FAILURE_IGNORED | reason=fallback_budget | posted_epoch=" + Number(epoch) +
                        L" | active_epoch=" + Number(epoch) + L" | native=0 | fallback_available=0"),
              1);
    // Dropped before the live state was read: none of the handlers' later lines.
    for (const wchar_t* later : {L"VLC_STATE | posted=99", L"VLC_ERROR_SUPPRESSED", L"VLC_EOS_SUPPRESSED",
                                 L"MEDIA_SWITCH_CONFIRMED", L"MEDIA_CHANGED_PLAY_REJECTED"}) {
        EXPECT_EQ(log.Count(later), 0) << later;
    }
}

// The end of a clip that played out is recorded once in the registry; a second end, an
// error after it, an end after an error and an end while paused count for nothing.
TEST(PlayerMessages, EachMediaEndsOrFailsOnceAndOnlyARealEndIsRecorded) {
    z9test::TempFolder folder;
    const std::wstring ends = folder.File(L"ends.mkv");
    const std::wstring fails = folder.File(L"fails.mkv");
    const std::wstring pauses = folder.File(L"pauses.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(ends, "duration=1500\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(fails, "duration=60000\nerror_at=400\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(pauses, "duration=60000\n"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    MessageLog log(host);

    ASSERT_TRUE(PlayOn(main, ends, true));
    const std::uint64_t endToken = Inside::Engine(host).CurrentMediaToken();
    const std::uint64_t session = Inside::Engine(host).PlayerSessionId();
    // The token is read before this wait, so that the recorded end can be matched to this very
    // clip.
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::Open(host).EndOfStreamToken == endToken; }));
    EXPECT_TRUE(Inside::Open(host).PlaybackHalted);
    EXPECT_EQ(Inside::Open(host).LastKnownDurationUs, 1'500'000);
    // Token and session are both genuine, so the identity checks let these two through. Only the
    // end already recorded for this media can stop the second end and the late error.
    SendMessageW(main.Window, WM_APP_VLC_END_OF_STREAM, static_cast<WPARAM>(endToken), static_cast<LPARAM>(session));
    SendMessageW(main.Window, WM_APP_VLC_ERROR, static_cast<WPARAM>(endToken), static_cast<LPARAM>(session));
    EXPECT_EQ(Inside::Open(host).ErrorToken, 0u);
    // The end record is written in the background; without this wait the registry could be read
    // before the record is there.
    ASSERT_TRUE(Inside::ProgressWriter(host).WaitIdle(5000));
    PlaybackStateRecord record;
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(ends, identity));
    ASSERT_TRUE(PlaybackStateStore::TryLoad(identity, record));
    EXPECT_TRUE(record.Completed);
    EXPECT_EQ(record.DurationUs, 1'500'000);

    // An engine error: reported once with the error notice; its media's end is dropped.
    ASSERT_TRUE(PlayOn(main, fails, true));
    const std::uint64_t failToken = Inside::Engine(host).CurrentMediaToken();
    ASSERT_TRUE(main.PumpUntil([&] {
        return Inside::Open(host).ErrorToken == failToken &&
               Inside::Status(host).LastNotice ==
                   L"The video engine reported a playback error; check media and VLC runtime/plugins.";
    }));
    EXPECT_TRUE(Inside::Open(host).PlaybackHalted);
    SendMessageW(main.Window, WM_APP_VLC_END_OF_STREAM, static_cast<WPARAM>(failToken),
                 static_cast<LPARAM>(Inside::Engine(host).PlayerSessionId()));
    // The first clip left its own token here, so the zero shows both that opening this clip
    // cleared it and that the end just sent was dropped.
    EXPECT_EQ(Inside::Open(host).EndOfStreamToken, 0u);
    EXPECT_FALSE(Inside::Capture(host).TerminalDraft.Record.has_value());
    ASSERT_TRUE(ProbeMediaFileIdentity(fails, identity));
    // Passes when there is no record as well as when there is one that is not completed; only a
    // completed record for the failed clip is wrong.
    EXPECT_FALSE(PlaybackStateStore::TryLoad(identity, record) && record.Completed);

    // An end while paused is suppressed.
    ASSERT_TRUE(PlayOn(main, pauses, true));
    host.TogglePlayPause();
    // The pause does not take effect at once. The end must be sent only after it has, as the
    // handler goes by the live state, which the suppressed line counted below reports as
    // live_state=3.
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::Engine(host).GetPlayerState() == 3; }));
    SendMessageW(main.Window, WM_APP_VLC_END_OF_STREAM, static_cast<WPARAM>(Inside::Engine(host).CurrentMediaToken()),
                 static_cast<LPARAM>(Inside::Engine(host).PlayerSessionId()));
    EXPECT_EQ(Inside::Open(host).EndOfStreamToken, 0u);
    EXPECT_FALSE(Inside::Open(host).PlaybackHalted);
    // The user's stop halts it through the stopped state.
    const std::uint64_t pausedToken = Inside::Engine(host).CurrentMediaToken();
    ASSERT_TRUE(Inside::Engine(host).Stop());
    ASSERT_TRUE(main.PumpUntil([&] { return Inside::Open(host).PlaybackHalted; }));
    EXPECT_EQ(Inside::Open(host).EndOfStreamToken, 0u);

    EXPECT_EQ(log.Count(L"PLAYBACK_COMPLETED | reason=eos | duration_ms=1500"), 1);
    // The total equals the count of the detailed line above, so neither the failed clip nor the
    // paused and stopped one was logged as completed.
    EXPECT_EQ(log.Count(L"PLAYBACK_COMPLETED"), 1);
    EXPECT_EQ(log.Count(L"VLC_PLAYBACK_ERROR | media_token=" + Number(failToken)), 1);
    EXPECT_EQ(log.Count(L"VLC_EOS_SUPPRESSED | live_state=3 | stop_requested=0"), 1);
    for (std::uint64_t token : {failToken, pausedToken}) {
        EXPECT_EQ(log.Count(L"MEDIA_SWITCH_CONFIRMED | media_identity=" + Number(token)), 1) << token;
    }
}

// A writer that refuses the end record: the record waits, and the poll once the writer
// takes records again, or else the next open, hands it over.
TEST(PlayerMessages, ARefusedEndRecordWaitsForThePollOrTheNextOpen) {
    z9test::TempFolder folder;
    const std::wstring next = folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    // Each round has its own window and its own clip file. The record is looked up by the file's
    // identity, so with a shared clip the completed record of the first round would break the
    // second round's "not completed yet" check.
    for (const bool byPoll : {true, false}) {
        SCOPED_TRACE(byPoll ? "the poll" : "the next open");
        const std::wstring first = folder.File(byPoll ? L"polled.mkv" : L"opened.mkv");
        ASSERT_TRUE(standin::WriteStandinMedia(first, "duration=1200\n"));
        MainWindow main;
        PlayerHostWindow& host = *main.Host();
        MessageLog log(host);
        // The short clip waits at its start until the writer refuses records: a slow start
        // could otherwise let it end before the test looks.
        enginetest::StandinClock::Freeze();
        const bool playing = PlayOn(main, first, true);
        const bool suspended = playing && Inside::ProgressWriter(host).SuspendAndDrain(1000);
        enginetest::StandinClock::Thaw();
        ASSERT_TRUE(playing);
        ASSERT_TRUE(suspended);
        ASSERT_TRUE(main.PumpUntil([&] { return Inside::Open(host).EndOfStreamToken != 0; }));
        ASSERT_TRUE(Inside::Capture(host).TerminalDraft.Record.has_value());
        EXPECT_TRUE(Inside::Capture(host).TerminalDraft.Record->IsTerminal);
        // The end position is the clip's whole length: 1200 ms is 1'200'000 us.
        EXPECT_EQ(Inside::Capture(host).TerminalDraft.Record->PositionUs, 1'200'000);
        MediaFileIdentity identity;
        ASSERT_TRUE(ProbeMediaFileIdentity(first, identity));
        PlaybackStateRecord record;
        EXPECT_FALSE(PlaybackStateStore::TryLoad(identity, record) && record.Completed);

        if (byPoll) {
            Inside::ProgressWriter(host).Resume();
            // The timer message is sent, not awaited, so the poll has run by the time the draft is
            // checked below.
            SendMessageW(main.Window, WM_TIMER, TIMER_UI_POLL, 0);
        } else {
            // Resume is not called on this path: the open itself has to get the waiting record
            // accepted.
            ASSERT_TRUE(PlayOn(main, next, true));
        }
        EXPECT_FALSE(Inside::Capture(host).TerminalDraft.Record.has_value());
        ASSERT_TRUE(Inside::ProgressWriter(host).WaitIdle(5000));
        ASSERT_TRUE(PlaybackStateStore::TryLoad(identity, record));
        EXPECT_TRUE(record.Completed);
        EXPECT_EQ(log.Count(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ARMED | reason=enqueue_failed | ui_registry_write=0"), 1);
        // Only the open's retry carries before_new_open=1. The total below is 1 in both rounds, so
        // the record is handed over once whichever way it goes.
        EXPECT_EQ(log.Count(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ACCEPTED | before_new_open=1"), byPoll ? 0 : 1);
        EXPECT_EQ(log.Count(L"PLAYBACK_TERMINAL_QUEUE_RETRY_ACCEPTED"), 1);
    }
}

// The completion of another start-up task changes nothing while the real one is held;
// once it finishes the waiting file opens. A completion after WM_CLOSE is ignored.
TEST(PlayerMessages, TheStartUpCompletionOpensTheWaitingFileOnceAndOnlyItsOwn) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\n"));
    // Set for the whole test because the clip is opened only once the held start-up finishes, long
    // after OpenMediaRequest has returned.
    enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    {
        // Declared before the window, and so destroyed after it, because the window's engine
        // starts its threads through this object.
        enginetest::HeldThreads held;
        MainWindow main([&](MainWindowEnvironment& environment) {
            environment.Engine = enginetest::TestEnvironment(held.Starter());
        });
        PlayerHostWindow& host = *main.Host();
        // Without this the prewarm could begin the start-up before the open does; the test expects
        // the open to begin it, which the log shows as prewarmed=0.
        KillTimer(main.Window, TIMER_VLC_PREWARM);
        MessageLog log(host);
        ASSERT_TRUE(host.OpenMediaRequest(clip, false, false));
        ASSERT_TRUE(Inside::Life(host).Starting);
        const std::uint64_t task = Inside::Engine(host).GetPlayerStatus().StartupTaskId;
        ASSERT_NE(task, 0u);
        const Observed before = Observe(host);
        for (WPARAM other : {static_cast<WPARAM>(task + 1), WPARAM{0}}) {
            SendMessageW(main.Window, WM_APP_VLC_STARTUP_DONE, other, 0);
            EXPECT_EQ(Observe(host), before);
            // The waiting path is not part of Observed and needs its own check.
            EXPECT_EQ(Inside::Life(host).PendingOpenPath, clip);
        }
        held.RunAll();
        ASSERT_TRUE(WaitPlaying(main, clip));
        EXPECT_TRUE(Inside::Life(host).Ready);
        EXPECT_FALSE(Inside::Life(host).Starting);
        EXPECT_TRUE(Inside::Life(host).PendingOpenPath.empty());
        SendMessageW(main.Window, WM_APP_VLC_STARTUP_DONE, static_cast<WPARAM>(task), 0);  // again: not starting
        // One line in spite of four completions: two foreign, the genuine one, and the genuine one
        // repeated.
        EXPECT_EQ(log.Count(L"VLC_INIT_READY | elapsed_from_request_ms="), 1);
        EXPECT_EQ(log.Count(L" | prewarmed=0"), 1);
        EXPECT_EQ(log.Count(L"RTX_STARTUP_RENDERER | requested_vsr=0 | requested_hdr=0 | effective_vsr=0 | "
                            L"backend_hdr_preference=0 | effective_hdr=0 | selected_gpu="),
                  1);
        EXPECT_EQ(log.Count(L" | native=1 | truehdr_pq10_runtime=0 | legacy_fp16_reason="), 1);
        EXPECT_EQ(log.Count(L" | pending_media=1 | output_epoch=0 | player_epoch=" +
                            Number(Inside::Engine(host).PlayerSessionId())),
                  1);
        EXPECT_EQ(log.Count(L"MEDIA_OPEN | accepted | " + clip), 1);
    }
    {
        enginetest::HeldThreads held;
        MainWindow main([&](MainWindowEnvironment& environment) {
            environment.Engine = enginetest::TestEnvironment(held.Starter());
        });
        PlayerHostWindow& host = *main.Host();
        KillTimer(main.Window, TIMER_VLC_PREWARM);
        Inside::Diagnostics(host).ToggleFromHotkey();
        const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
        ASSERT_TRUE(host.OpenMediaRequest(clip, false, false));
        const std::uint64_t task = Inside::Engine(host).GetPlayerStatus().StartupTaskId;
        // The close arrives while the start-up is still held. The completion sent next has the
        // right task id, so only the closing can be the reason that it is ignored.
        SendMessageW(main.Window, WM_CLOSE, 0, 0);
        SendMessageW(main.Window, WM_APP_VLC_STARTUP_DONE, static_cast<WPARAM>(task), 0);
        EXPECT_FALSE(Inside::Life(host).Ready);
        EXPECT_TRUE(Inside::Engine(host).CurrentMediaPath().empty());
        // The held start-up is released before the wait for the window to quit, and the log is
        // read only after that, when nothing more can be added to it.
        held.RunAll();
        ASSERT_TRUE(main.PumpUntil([&] { return main.Quit; }));
        const std::vector<std::wstring> lines = z9test::ReadLogLines(logPath);
        EXPECT_EQ(
            std::count_if(lines.begin(), lines.end(),
                          [](const std::wstring& line) { return line.find(L"VLC_INIT_READY") != std::wstring::npos; }),
            0);
    }
}

// Preview ids forged on another thread, repeated or zero claim nothing; the genuine
// result is claimed once, by the window, and not shown while the hover is not armed.
TEST(PlayerMessages, ForgedAndRepeatedPreviewIdsFromAnotherThreadClaimNothing) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=120000\nthumbnail_ms=5\n"));
    // The window's engine keeps a pointer to this clock, so it is declared first and outlives the
    // window.
    testsupport::ManualClock engineClock;
    MainWindow main([&](MainWindowEnvironment& environment) { environment.Engine.Time = &engineClock; });
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(PlayOn(main, clip, true));
    engineClock.Advance(3001);
    // Asked of the engine directly, not through the window's hover. The window therefore gets a
    // genuine result while its hover is not armed: it has to claim the result without showing it.
    ASSERT_TRUE(Inside::Engine(host).RequestTimelinePreview(clip, 1000, 7, 20'000'000, 77, main.Window,
                                                            WM_APP_TIMELINE_PREVIEW_READY));
    PreviewIdsSeen::Ids.clear();
    // The hook sees messages as this thread takes them from its queue, so it catches posted ones
    // and not sent ones. It is in place before the pumping starts, so the genuine id cannot slip
    // by.
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &PreviewIdsSeen::Hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    // The hook records the id before the message is dispatched, so the id alone does not prove a
    // claim. The second condition waits until the window has really taken the result from the
    // engine.
    ASSERT_TRUE(main.PumpUntil(
        [&] { return PreviewIdsSeen::Ids.size() == 1 && Inside::Engine(host).TimelinePreviewResultsWaiting() == 0; }));
    const LPARAM genuine = PreviewIdsSeen::Ids.front();
    EXPECT_NE(genuine, 0);
    std::thread forger([&] {
        // The genuine id is among the five because its result is already claimed, so it must now
        // be worth no more than an invented one.
        for (LPARAM id : {genuine, LPARAM{0}, genuine + 1, LPARAM{0x7FFF0000}, LPARAM{-1}}) {
            PostMessageW(main.Window, WM_APP_TIMELINE_PREVIEW_READY, 0, id);
            PostMessageW(main.Window, WM_APP_TIMELINE_PREVIEW_READY, 0, id);
        }
    });
    // Posting does not wait for the receiving window, so the join cannot block on messages this
    // thread has yet to handle.
    forger.join();
    // Five ids posted twice make 10, and the genuine one seen earlier makes 11.
    EXPECT_TRUE(main.PumpUntil([] { return PreviewIdsSeen::Ids.size() == 11; }));
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(Inside::Engine(host).TimelinePreviewResultsWaiting(), 0u);
    EXPECT_TRUE(Inside::Engine(host).IsPlaying());
}

}  // namespace
