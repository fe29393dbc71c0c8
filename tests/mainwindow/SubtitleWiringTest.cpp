// External subtitles end to end on a real main window and the stand-in runtime: a file
// beside the clip shows in the product's overlay with libVLC's own track kept off, a
// chosen file the overlay cannot show goes to libVLC, and every abandonment drops the
// cues. The overlay and the track watch run on the window's manual clock; timer 9 is
// ticked by the test.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/SubtitleMenu.h"

#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace {

using z9test::MainWindow;

// Follows an external subtitle from the opened clip or the file dialog, through the loader on a
// worker, to a posted WM_APP_SUBTITLE_READY and the overlay. Each request has an id, and a result
// shows only if its id is still the current one. The fixture builds the window with a fake dialog
// and an overlay it can inspect, and a message hook counts the posted results. Tests write their
// files first, then call Make, Play and WaitForResults, and afterwards move the clocks and tick
// the timer by hand. The cue lasts a minute, as long as the test clips.
constexpr char kSrt[] = "1\r\n00:00:00,000 --> 00:01:00,000\r\nHello from the side\r\n";

// Counts WM_APP_SUBTITLE_READY as the window's thread takes it from its queue.
struct ReadyHook {
    static inline std::atomic<int> Seen{0};
    // The hook runs as a message leaves the queue. Requiring PM_REMOVE keeps a message that is
    // only peeked at from being counted twice. A message delivered with SendMessage never passes
    // the queue, so the forged results sent by a later test do not raise the count.
    static LRESULT CALLBACK Proc(int code, WPARAM removed, LPARAM message) {
        const auto* msg = reinterpret_cast<const MSG*>(message);
        if (code >= 0 && removed == PM_REMOVE && msg->message == WM_APP_SUBTITLE_READY) ++Seen;
        return CallNextHookEx(nullptr, code, removed, message);
    }
    // The hook covers only the calling thread, so the fixture must be made on the thread that owns
    // and pumps the window. Seen is static and outlives a test, hence the reset.
    ReadyHook() : Hook(SetWindowsHookExW(WH_GETMESSAGE, &Proc, nullptr, GetCurrentThreadId())) { Seen = 0; }
    ~ReadyHook() { UnhookWindowsHookEx(Hook); }
    HHOOK Hook;
};

// The file dialog's answer: the path the test chose.
struct ChosenFile {
    static inline std::wstring Path;
    // An empty Path stands for a cancelled dialog.
    static BOOL WINAPI Dialog(LPOPENFILENAMEW dialog) {
        if (Path.empty()) return FALSE;
        // copy writes no terminator, so one is added afterwards. Path has to be shorter than
        // nMaxFile.
        Path.copy(dialog->lpstrFile, dialog->nMaxFile - 1);
        dialog->lpstrFile[Path.size()] = L'\0';
        return TRUE;
    }
};

class SubtitleWiring : public ::testing::Test {
protected:
    // Creates the window, so the environment must be complete by then. The adjustment runs last
    // and can therefore replace what the fixture sets.
    void Make(const std::function<void(MainWindowEnvironment&)>& adjust = {}) {
        ChosenFile::Path.clear();
        Main = std::make_unique<MainWindow>([this, adjust](MainWindowEnvironment& e) {
            e.MakeSubtitleOverlay = [this] {
                auto made = std::make_unique<PlayerSubtitleOverlay>(OverlayClock);
                // The window takes ownership; this plain pointer is only for looking inside and is
                // valid as long as the window keeps its overlay.
                Overlay = made.get();
                return made;
            };
            e.OpenFileDialog = &ChosenFile::Dialog;
            if (adjust) adjust(e);
        });
        // Shows that the window really asked the factory for its overlay.
        ASSERT_NE(Overlay, nullptr);
    }
    PlayerHostWindow& Host() { return *Main->Host(); }
    VlcBackend& Engine() { return Inside::Engine(Host()); }
    // Every clip carries one subtitle track of its own. A track count of 1 therefore means that no
    // external file reached libVLC, and 2 means that one was added.
    bool Clip(const std::wstring& name, const std::string& extra = {}) {
        return standin::WriteStandinMedia(Folder.File(name), "duration=60000\nsubtitle=3|Deutsch|de|subt\n" + extra);
    }
    // The count is cumulative within a test, so a second result is awaited with 2. PumpUntil
    // checks its condition only after dispatching what it took from the queue, so the window has
    // handled the counted message when this returns.
    bool WaitForResults(int count) {
        return Main->PumpUntil([&] { return ReadyHook::Seen >= count; });
    }
    // Sent rather than posted, so the timer's work is finished on return.
    void Tick() { SendMessageW(Main->Window, WM_TIMER, TIMER_SUBTITLE_OVERLAY, 0); }
    bool SubtitleTrackSelected() { return AnyTrackSelected(Engine().ListTracks(TrackKind::Subtitle)); }
    bool TimerRunning() {  // ends it: call last
        // KillTimer succeeds only if the timer existed, which answers the question but also
        // removes it.
        return KillTimer(Main->Window, TIMER_SUBTITLE_OVERLAY) != FALSE;
    }

    testsupport::ManualClock OverlayClock;  // the bridge's; the track watch reads the window's
    z9test::TempFolder Folder;
    ReadyHook Ready;
    // Declared after the clock, folder and hook, so it is destroyed before them and the window
    // never outlives what it uses.
    std::unique_ptr<MainWindow> Main;
    PlayerSubtitleOverlay* Overlay = nullptr;
};

TEST_F(SubtitleWiring, AFileBesideTheClipShowsAndLibVlcsOwnTrackIsKeptOff) {
    ASSERT_TRUE(Clip(L"clip.mkv", "subtitle_autoselect_at=1000\n"));
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"clip.srt"), kSrt));
    Make();
    ASSERT_TRUE(Main->Play(Folder.File(L"clip.mkv")));
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_TRUE(Overlay->HasCues());
    EXPECT_TRUE(Overlay->IsShown()) << "shown at once";
    EXPECT_EQ(Overlay->RenderedTextNow(), L"Hello from the side");
    EXPECT_FALSE(SubtitleTrackSelected());
    EXPECT_TRUE(Engine().ListTracks(TrackKind::Subtitle).size() == 1u) << "no slave: the file never reaches libVLC";

    // libVLC picks its track by itself at 1 s: undone at the next check, 500 ms on.
    const SubtitleTrackWatch watch = Inside::SubtitleWatch(Host());
    // The manual clock has not moved since the open, so the deadline is exactly five seconds
    // ahead.
    EXPECT_EQ(watch.Deadline, Main->Clock.Now() + 5000);
    // Playback runs in real time, unlike the window's clock, so the selection has to be waited
    // for.
    ASSERT_TRUE(Main->PumpUntil([&] { return SubtitleTrackSelected(); }));
    Main->Clock.Advance(500);
    Tick();
    EXPECT_FALSE(SubtitleTrackSelected());
    // After 5 s the tracks are no longer watched.
    Main->Clock.Advance(5000);
    // 5500 ms have now passed against a limit of 5000, so a track selected from here on is left
    // alone.
    ASSERT_TRUE(Engine().SelectTrack(TrackKind::Subtitle, 0));
    Tick();
    EXPECT_TRUE(SubtitleTrackSelected());
    // The watch is over, but the overlay still has cues and needs its ticks.
    EXPECT_TRUE(TimerRunning());
}

TEST_F(SubtitleWiring, SubtitlesOffAndATrackChoiceDropTheCues) {
    ASSERT_TRUE(Clip(L"clip.mkv"));
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"clip.srt"), kSrt));
    Make();
    ASSERT_TRUE(Main->Play(Folder.File(L"clip.mkv")));
    ASSERT_TRUE(WaitForResults(1));
    ASSERT_TRUE(Overlay->IsShown());
    const std::uint64_t id = Inside::Open(Host()).SidecarRequestId;
    // Selected first, so that switching subtitles off has a libVLC track to turn off as well as
    // the cues.
    ASSERT_TRUE(Engine().SelectTrack(TrackKind::Subtitle, 0));
    EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_SUBTITLES_OFF));
    EXPECT_FALSE(Overlay->HasCues());
    EXPECT_FALSE(IsWindowVisible(Overlay->OverlayWindow()));
    EXPECT_FALSE(SubtitleTrackSelected()) << "libVLC's own subtitles are off too";
    // The new id makes a result still on its way for the old request stale.
    EXPECT_EQ(Inside::Open(Host()).SidecarRequestId, id + 1);
    EXPECT_FALSE(TimerRunning());
}

TEST_F(SubtitleWiring, AChosenFileTheOverlayCannotShowGoesToLibVlc) {
    ASSERT_TRUE(Clip(L"clip.mkv"));
    const std::wstring vtt = Folder.File(L"styled.vtt");
    // The STYLE block is what the overlay's loader refuses; the cue itself is ordinary.
    ASSERT_TRUE(z9test::WriteFileBytes(vtt, "WEBVTT\n\nSTYLE\n::cue { color: red }\n\n00:00.000 --> 00:50.000\nHi\n"));
    Make();
    ASSERT_TRUE(Main->Play(Folder.File(L"clip.mkv")));
    ChosenFile::Path = vtt;  // an automatic lookup finds nothing and posts nothing
    EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_LOAD_SUBTITLES));
    ASSERT_TRUE(WaitForResults(1));
    EXPECT_FALSE(Overlay->HasCues());
    // The added file appears as a second track, and its selection may follow later, so the two are
    // awaited separately.
    ASSERT_TRUE(Main->PumpUntil([&] { return Engine().ListTracks(TrackKind::Subtitle).size() == 2u; }));
    EXPECT_TRUE(Main->PumpUntil([&] { return Engine().ListTracks(TrackKind::Subtitle)[1].Selected; }))
        << "the slave is libVLC's selected track";
    EXPECT_TRUE(Inside::Status(Host()).LastNotice.empty());

    // Refused by libVLC too: the notice says so.
    enginetest::ScopedEnv refuse(L"STANDIN_VLC_FAIL_ADD_SLAVE", L"1");
    EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_LOAD_SUBTITLES));
    ASSERT_TRUE(WaitForResults(2));
    EXPECT_EQ(Inside::Status(Host()).LastNotice,
              L"SUBTITLE_LOAD_FAILED | background parse and LibVLC fallback rejected file");
}

TEST_F(SubtitleWiring, WithoutAWorkerAChosenFileGoesStraightToLibVlc) {
    ASSERT_TRUE(Clip(L"clip.mkv"));
    const std::wstring srt = Folder.File(L"chosen.srt");
    ASSERT_TRUE(z9test::WriteFileBytes(srt, kSrt));
    // Returning false reports that no worker could be started. The choice then hands the file to
    // libVLC within the call, which is why the track count below is read without pumping.
    Make([](MainWindowEnvironment& e) { e.SubtitleWorkerStart = [](std::function<void()>) { return false; }; });
    ASSERT_TRUE(Main->Play(Folder.File(L"clip.mkv")));
    ChosenFile::Path = srt;
    EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_LOAD_SUBTITLES));
    EXPECT_EQ(Engine().ListTracks(TrackKind::Subtitle).size(), 2u);
    EXPECT_FALSE(Overlay->HasCues());
    {
        enginetest::ScopedEnv refuse(L"STANDIN_VLC_FAIL_ADD_SLAVE", L"1");
        EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_LOAD_SUBTITLES));
    }
    EXPECT_EQ(Inside::Status(Host()).LastNotice, L"SUBTITLE_LOAD_FAILED | worker unavailable and LibVLC rejected file");
    ChosenFile::Path.clear();
    // Emptied so that a notice from the cancelled choice would be noticed.
    Inside::Status(Host()).LastNotice.clear();
    EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_LOAD_SUBTITLES));  // cancelled: nothing happens
    EXPECT_TRUE(Inside::Status(Host()).LastNotice.empty());
}

TEST_F(SubtitleWiring, AnAutomaticAssWithAnotherStyleShowsNothingAnywhere) {
    ASSERT_TRUE(Clip(L"clip.mkv"));
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"clip.ass"),
                                       "[Script Info]\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
                                       "Dialogue: 0,0:00:00.00,0:00:50.00,Sign,Fancy\n"));
    // Counted on the worker and read by the test's thread, hence atomic. With no message to wait
    // for, this count is the sign that the load has ended.
    std::atomic<int> parsed{0};
    Make([&](MainWindowEnvironment& e) {
        e.SubtitleLoad = [&](const std::wstring& path, SubtitleFormat format, std::vector<SubtitleCue>& cues) {
            const bool ok = LoadSubtitleFile(path, format, cues);
            ++parsed;
            return ok;
        };
    });
    ASSERT_TRUE(Main->Play(Folder.File(L"clip.mkv")));
    ASSERT_TRUE(Main->PumpUntil([&] { return parsed == 1; }));
    EXPECT_EQ(ReadyHook::Seen, 0) << "an automatic failure posts nothing";
    EXPECT_FALSE(Overlay->HasCues());
    EXPECT_EQ(Engine().ListTracks(TrackKind::Subtitle).size(), 1u) << "an automatic file never goes to libVLC";
    EXPECT_TRUE(Inside::Status(Host()).LastNotice.empty());
}

TEST_F(SubtitleWiring, ALateOrForgedResultShowsNothingAndTheCurrentOneIsNotLost) {
    ASSERT_TRUE(Clip(L"first.mkv"));
    ASSERT_TRUE(Clip(L"second.mkv"));
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"first.srt"), kSrt));
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"second.srt"), kSrt));
    // These three form a gate: the worker waits inside the loader until open is set, which lets
    // the test act while a result is still outstanding.
    std::mutex lock;
    std::condition_variable released;
    bool open = false;
    Make([&](MainWindowEnvironment& e) {
        e.SubtitleLoad = [&](const std::wstring& path, SubtitleFormat format, std::vector<SubtitleCue>& cues) {
            std::unique_lock<std::mutex> guard(lock);
            released.wait(guard, [&] { return open; });
            return LoadSubtitleFile(path, format, cues);
        };
    });
    ASSERT_TRUE(Main->Play(Folder.File(L"first.mkv")));
    const std::uint64_t first = Inside::Open(Host()).SidecarRequestId;
    // A forged message with a guessed id, and one with the current id before its result.
    SendMessageW(Main->Window, WM_APP_SUBTITLE_READY, first + 7, 0);
    // The id is right but no result is stored yet. The message must show nothing and must not use
    // up the request, or the real result would be lost.
    SendMessageW(Main->Window, WM_APP_SUBTITLE_READY, first, 0);
    EXPECT_FALSE(Overlay->HasCues());
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(WaitForResults(1));
    ASSERT_TRUE(Overlay->HasCues()) << "the real result still arrived";

    // Another open while a result is on its way: the late one finds an old id.
    {
        std::lock_guard<std::mutex> guard(lock);
        // Closed again before the second open, so that clip's load is held back as well.
        open = false;
    }
    ASSERT_TRUE(Main->Play(Folder.File(L"second.mkv")));
    EXPECT_FALSE(Overlay->HasCues()) << "the open abandoned the first file's cues";
    // Asking ends the timer, but here none should be running, so nothing is lost for the steps
    // that follow.
    EXPECT_FALSE(TimerRunning());
    const std::uint64_t second = Inside::Open(Host()).SidecarRequestId;
    EXPECT_NE(second, first);
    // Carries the first clip's id while the second is current, as a late result would.
    SendMessageW(Main->Window, WM_APP_SUBTITLE_READY, first, 0);
    EXPECT_FALSE(Overlay->HasCues());
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    released.notify_all();
    ASSERT_TRUE(WaitForResults(2));
    EXPECT_TRUE(Overlay->HasCues()) << "the second clip's own file";
}

TEST_F(SubtitleWiring, TheTextSizeAppliesWithoutReopeningAndRendersAtTheNextTick) {
    ASSERT_TRUE(Clip(L"clip.mkv"));
    ASSERT_TRUE(z9test::WriteFileBytes(Folder.File(L"clip.srt"), kSrt));
    Make();
    ASSERT_TRUE(Main->Play(Folder.File(L"clip.mkv")));
    ASSERT_TRUE(WaitForResults(1));
    ASSERT_FALSE(Overlay->RenderedTextNow().empty());
    const std::uint64_t serial = Inside::Open(Host()).Serial;
    // The size commands are consecutive, so the fifth is 115 percent, a factor of 1.15.
    EXPECT_TRUE(Inside::RunSubtitleChoice(Host(), IDM_SUBTITLE_SIZE_FIRST + 4));
    EXPECT_EQ(Inside::Settings(Host()).SubtitleScalePercent, 115);
    EXPECT_FLOAT_EQ(Overlay->TextScaleFactor(), 1.15f);
    // Changing the size discards the rendered text but keeps the cues; the next tick draws them
    // again.
    EXPECT_TRUE(Overlay->RenderedTextNow().empty()) << "a re-render is due";
    Tick();
    EXPECT_EQ(Overlay->RenderedTextNow(), L"Hello from the side");
    EXPECT_EQ(Inside::Open(Host()).Serial, serial) << "nothing was reopened";
    EXPECT_TRUE(Overlay->HasCues());
    // Outside the five: ignored.
    for (UINT id : {8309u, 8315u}) EXPECT_EQ(SubtitleSizePercent(id), 0);
    Inside::Settings(Host()).SubtitleScalePercent = 100;
    Inside::RunSubtitleChoice(Host(), IDM_SUBTITLE_SIZE_FIRST);
    EXPECT_EQ(Inside::Settings(Host()).SubtitleScalePercent, 65);
    Inside::RunSubtitleChoice(Host(), IDM_SUBTITLE_SIZE_FIRST + 2);  // back to the default for later runs
}

// A stored percent that is not among the five, such as 66, leaves every entry unchecked instead of
// marking the nearest.
TEST(SubtitleMenu, TheTextSizeSubmenuChecksTheStoredPercentOnly) {
    struct Case {
        std::int32_t Percent;
        int Checked;  // position, -1 for none
    } cases[] = {{85, 2}, {65, 0}, {115, 4}, {66, -1}};
    for (const Case& c : cases) {
        HMENU menu = CreatePopupMenu();
        AppendSubtitleSizeItems(menu, c.Percent);
        ASSERT_EQ(GetMenuItemCount(menu), 1);
        wchar_t caption[32] = {};
        GetMenuStringW(menu, 0, caption, 32, MF_BYPOSITION);
        EXPECT_STREQ(caption, L"Text size");
        HMENU sizes = GetSubMenu(menu, 0);
        ASSERT_EQ(GetMenuItemCount(sizes), 5);
        const wchar_t* texts[] = {L"65%", L"75%", L"85% (default)", L"100%", L"115%"};
        for (int i = 0; i < 5; ++i) {
            GetMenuStringW(sizes, i, caption, 32, MF_BYPOSITION);
            EXPECT_STREQ(caption, texts[i]);
            // The command id is the first id plus the position, so the order of the entries is
            // tied to the sizes they choose.
            EXPECT_EQ(GetMenuItemID(sizes, i), IDM_SUBTITLE_SIZE_FIRST + static_cast<UINT>(i));
            EXPECT_EQ((GetMenuState(sizes, i, MF_BYPOSITION) & MF_CHECKED) != 0, i == c.Checked)
                << c.Percent << " % at " << i;
        }
        // Also destroys the submenu attached to it.
        DestroyMenu(menu);
    }
}

}  // namespace
