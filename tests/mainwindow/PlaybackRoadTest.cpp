// The open road, the progress capture and the transport of a real main window on the
// stand-in runtime: the openers, refusals and deferrals, the resume across windows with
// the real registry, the capture and transport rules on the window's manual clock.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "common/VideoFileName.h"
#include "mainwindow/AdjacentFileWalk.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SecondLaunch.h"
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/PlaybackStateStore.h"
#include "persistence/TerminalEofJournal.h"

#include "GatedStores.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "VideoTestPlatform.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <utility>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

constexpr std::int64_t kSecond = 1'000'000;

// Diagnostics of one window switched on; the lines are read once the session closed.
class WindowLog {
public:
    explicit WindowLog(PlayerHostWindow& host) : Host(host) {
        Inside::Diagnostics(host).ToggleFromHotkey();
        Path = Inside::Diagnostics(host).GetLogPath();
    }
    // Closes the session (when the window still lives) and counts the lines containing `text`.
    int Count(const std::wstring& text) {
        Lines();
        return static_cast<int>(std::count_if(
            Read.begin(), Read.end(), [&](const std::wstring& line) { return line.find(text) != std::wstring::npos; }));
    }
    const std::vector<std::wstring>& Lines() {
        if (Read.empty()) {
            if (!Closed) Inside::Diagnostics(Host).Close();
            Read = z9test::ReadLogLines(Path);
        }
        return Read;
    }
    bool Closed = false;  // the window went, and its session with it

private:
    PlayerHostWindow& Host;
    std::wstring Path;
    std::vector<std::wstring> Read;
};

using z9test::WaitPlaying;

bool SeekAndWait(MainWindow& main, std::int64_t targetUs) {
    VlcBackend& engine = Inside::Engine(*main.Host());
    engine.Seek(targetUs);
    return main.PumpUntil([&] {
        const std::int64_t time = engine.GetTime();
        return time >= targetUs && time < targetUs + kSecond;
    });
}

// Pauses with the window's toggle and returns the time once the player has settled on it.
std::int64_t PauseAndSettle(MainWindow& main) {
    VlcBackend& engine = Inside::Engine(*main.Host());
    main.Host()->TogglePlayPause();
    std::int64_t last = -2;
    std::int64_t now = -1;
    EXPECT_TRUE(main.PumpUntil([&] {
        last = std::exchange(now, engine.GetTime());
        if (engine.IsPlaying() || now != last) {
            Sleep(50);
            return false;
        }
        return true;
    }));
    return now;
}

MediaFileIdentity IdentityOf(const std::wstring& path) {
    MediaFileIdentity identity;
    EXPECT_TRUE(ProbeMediaFileIdentity(path, identity));
    return identity;
}

// The seam of the open dialog: checks what the product filled and answers with Chosen.
struct DialogAnswer {
    static inline std::wstring Chosen;
    static inline int Shown = 0;
    static BOOL WINAPI Open(LPOPENFILENAMEW dialog) {
        ++Shown;
        const std::wstring filter(dialog->lpstrFilter, BuildOpenFileFilter().size());
        const DWORD flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
        if (dialog->Flags != flags || dialog->nMaxFile != 32768 || filter != BuildOpenFileFilter() ||
            !IsWindow(dialog->hwndOwner) || Chosen.empty()) {
            return FALSE;
        }
        std::copy(Chosen.begin(), Chosen.end(), dialog->lpstrFile);
        dialog->lpstrFile[Chosen.size()] = L'\0';
        return TRUE;
    }
};

struct FolderAnswer {
    static inline std::wstring Chosen;
    static inline std::wstring Title;
    static inline UINT Flags = 0;
    static PIDLIST_ABSOLUTE WINAPI Browse(LPBROWSEINFOW browse) {
        Title = browse->lpszTitle;
        Flags = browse->ulFlags;
        return Chosen.empty() ? nullptr : ILCreateFromPathW(Chosen.c_str());
    }
};

TEST(PlaybackRoad, TheOpenDialogFilterListsTheVideoExtensions) {
    const std::wstring filter = BuildOpenFileFilter();
    const std::wstring head(L"Videos\0*.mp4;*.mkv;*.mov;", 25);
    EXPECT_EQ(filter.substr(0, head.size()), head);
    const std::wstring tail(L";*.ogv;*.vob\0All files\0*.*\0\0", 28);
    EXPECT_EQ(filter.substr(filter.size() - tail.size()), tail);
    EXPECT_EQ(std::count(filter.begin(), filter.end(), L'*'), 27);
}

TEST(PlaybackRoad, TheAdjacentWalkWrapsSkipsFoldersAndEndsOnTheCurrentFile) {
    const std::vector<ListingEntry> listing = {
        {L"C:\\v\\sub", true}, {L"C:\\v\\a.mkv", false}, {L"C:\\v\\b.mkv", false}, {L"C:\\v\\c.mkv", false}};
    struct Case {
        const char* Name;
        std::vector<ListingEntry> Entries;
        std::wstring Current;
        int Direction;
        std::vector<std::size_t> Expected;
    };
    const std::vector<Case> cases = {
        {"next from the middle", listing, L"C:\\v\\b.mkv", 1, {3, 1, 2}},
        {"next on the last wraps to the first", listing, L"C:\\v\\c.mkv", 1, {1, 2, 3}},
        {"previous on the first wraps past the folder", listing, L"C:\\v\\a.mkv", -1, {3, 2, 1}},
        {"case is ignored", listing, L"c:\\V\\B.MKV", -1, {1, 3, 2}},
        {"the only video reopens itself", {{L"C:\\v\\d", true}, {L"C:\\v\\a.mkv", false}}, L"C:\\v\\a.mkv", 1, {1}},
        {"a folder of the same name is not the current file", {{L"C:\\v\\a.mkv", true}}, L"C:\\v\\a.mkv", 1, {}},
        {"current file absent", listing, L"C:\\v\\gone.mkv", 1, {}},
        {"no direction", listing, L"C:\\v\\a.mkv", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AdjacentCandidates(c.Entries, c.Current, c.Direction), c.Expected);
    }
}

// Each opener opens once through the road (the engine starts on the way and the waiting
// path opens when it is ready); a start that fails refuses the open with its source named.
TEST(PlaybackRoad, OpenersOpenOnceAndNameTheirSourceWhenRefused) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip));
    struct Opener {
        const char* Name;
        std::function<void(MainWindow&)> Open;
        std::wstring Notice;
    };
    const std::vector<Opener> openers = {
        {"command line",
         [&](MainWindow& main) { main.Host()->OpenWithNotice(clip, L"MEDIA_OPEN_FAILED | Explorer association"); },
         L"MEDIA_OPEN_FAILED | Explorer association"},
        {"second launch",
         [&](MainWindow& main) {
             std::wstring path = clip;
             COPYDATASTRUCT record{kHandOffRecordTag, static_cast<DWORD>((path.size() + 1) * 2), path.data()};
             SendMessageW(main.Window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
             main.PumpUntil([&] { return Inside::HandedOffPaths(*main.Host()).Empty(); });
         },
         L"MEDIA_OPEN_FAILED | second Explorer launch"},
        {"open dialog",
         [&](MainWindow& main) {
             DialogAnswer::Chosen = clip;
             main.Host()->ShowOpenFileDialog();
         },
         L"MEDIA_OPEN_FAILED | File dialog"},
    };
    for (const Opener& opener : openers) {
        SCOPED_TRACE(opener.Name);
        {
            MainWindow main(
                [](MainWindowEnvironment& environment) { environment.OpenFileDialog = &DialogAnswer::Open; });
            WindowLog log(*main.Host());
            {
                enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
                opener.Open(main);
            }
            EXPECT_TRUE(Inside::Status(*main.Host()).LastNotice.empty()) << Inside::Status(*main.Host()).LastNotice;
            ASSERT_TRUE(WaitPlaying(main, clip));
            EXPECT_TRUE(Inside::Open(*main.Host()).IdentityValid);
            EXPECT_EQ(log.Count(L"MEDIA_OPEN_BEGIN"), 1);
            EXPECT_EQ(log.Count(L"MEDIA_OPEN_REQUEST | elapsed_ms="), 1);
            EXPECT_EQ(log.Count(L"MEDIA_OPEN | accepted | " + clip), 1);
            EXPECT_EQ(log.Count(L"SMTC | unavailable; window fallback active"), 1);
            EXPECT_FALSE(Inside::MediaControls(*main.Host()).IsBound());
        }
        {
            // No adapter of the chosen class and no automatic fallback for it: the start fails.
            z9test::VideoTestPlatform platform;
            platform.Adapters = std::vector<z9test::FakeAdapter>{};
            MainWindow main([&](MainWindowEnvironment& environment) {
                environment.OpenFileDialog = &DialogAnswer::Open;
                environment.Engine = enginetest::TestEnvironment(platform);
            });
            Inside::Settings(*main.Host()).GPUChoice = GpuPreference::Integrated;
            KillTimer(main.Window, TIMER_VLC_PREWARM);  // its own failed start would set its notice
            opener.Open(main);
            EXPECT_EQ(Inside::Status(*main.Host()).LastNotice, opener.Notice);
            EXPECT_FALSE(Inside::Life(*main.Host()).Starting);
            EXPECT_TRUE(Inside::Engine(*main.Host()).CurrentMediaPath().empty());
        }
    }
    // A cancelled dialog opens nothing and leaves the notice alone.
    MainWindow main([](MainWindowEnvironment& environment) { environment.OpenFileDialog = &DialogAnswer::Open; });
    DialogAnswer::Chosen.clear();
    DialogAnswer::Shown = 0;
    main.Host()->OpenAdjacentFile(+1);  // nothing open: the dialog instead
    EXPECT_EQ(DialogAnswer::Shown, 1);
    EXPECT_FALSE(Inside::Life(*main.Host()).Starting);
    EXPECT_TRUE(Inside::Status(*main.Host()).LastNotice.empty());
}

TEST(PlaybackRoad, AHighPerformanceChoiceWithoutSuchAGpuFallsBackToAutomatic) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip));
    z9test::VideoTestPlatform platform;
    platform.Adapters = std::vector<z9test::FakeAdapter>{};
    MainWindow main(
        [&](MainWindowEnvironment& environment) { environment.Engine = enginetest::TestEnvironment(platform); });
    Inside::Settings(*main.Host()).GPUChoice = GpuPreference::HighPerformance;
    ASSERT_TRUE(main.Host()->OpenMediaRequest(clip, false, false));
    EXPECT_EQ(Inside::Settings(*main.Host()).GPUChoice, GpuPreference::Automatic);
    EXPECT_EQ(AppearanceSettings::Load().GPUChoice, GpuPreference::Automatic);
    ASSERT_TRUE(WaitPlaying(main, clip));
}

TEST(PlaybackRoad, RefusalsAndDeferrals) {
    z9test::TempFolder folder;
    const std::wstring a = folder.File(L"a.mkv");
    const std::wstring b = folder.File(L"b.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(a, "duration=600000\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(b));

    // Two opens while the engine starts: both reset, only the second opens, once.
    {
        MainWindow main;
        PlayerHostWindow& host = *main.Host();
        WindowLog log(host);
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        ASSERT_TRUE(host.OpenMediaRequest(a, false, false));
        ASSERT_TRUE(host.OpenMediaRequest(b, false, false));
        EXPECT_EQ(Inside::Open(host).WatchSession, 3u);
        ASSERT_TRUE(WaitPlaying(main, b));
        EXPECT_EQ(Inside::Open(host).WatchSession, 3u);
        EXPECT_EQ(log.Count(L"MEDIA_OPEN_BEGIN"), 2);
        EXPECT_EQ(log.Count(L"MEDIA_OPEN_REQUEST | elapsed_ms="), 1);
        EXPECT_EQ(log.Count(L"MEDIA_OPEN | accepted | " + b), 1);
    }

    // While the history clears, an open is refused and the playing file stays.
    MediaFileIdentity playing;
    {
        MainWindow main;
        PlayerHostWindow& host = *main.Host();
        ASSERT_TRUE(main.Play(a));
        const std::uint64_t session = Inside::Open(host).WatchSession;
        ASSERT_TRUE(Inside::HistoryClear(host).Start());
        EXPECT_FALSE(host.OpenMediaRequest(b, false, false));
        EXPECT_EQ(Inside::Status(host).LastNotice,
                  L"Playback history is being cleared. Retry opening the video shortly.");
        EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), a);
        EXPECT_EQ(Inside::Open(host).WatchSession, session);
        EXPECT_TRUE(Inside::Open(host).IdentityValid);
        main.PumpUntil([&] {
            bool resume = false;
            bool history = false;
            return Inside::HistoryClear(host).TakeResult(resume, history);
        });

        // An engine refusal (a lone surrogate has no UTF-8 form) keeps the playing file's
        // session, identity and picture, so the close still records it.
        ASSERT_TRUE(SeekAndWait(main, 120 * kSecond));
        const bool welcome = host.IsWelcomeOverlayShowing();
        EXPECT_FALSE(host.OpenMediaRequest(folder.File(L"x\xD800.mkv"), false, false));
        EXPECT_EQ(Inside::Status(host).LastNotice, L"libVLC media open/play request failed");
        EXPECT_EQ(Inside::Open(host).WatchSession, session);
        EXPECT_TRUE(Inside::Open(host).IdentityValid);
        EXPECT_EQ(host.IsWelcomeOverlayShowing(), welcome);
        playing = Inside::Open(host).Identity;
        PostMessageW(main.Window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(main.PumpUntil([&] { return main.Quit; }));
    }
    PlaybackStateRecord record;
    ASSERT_EQ(PlaybackStateStore::Load(playing, record), PlaybackStateStore::LoadResult::Found);
    EXPECT_GE(record.PositionUs, 120 * kSecond);
    EXPECT_LT(record.PositionUs, 125 * kSecond);
}

// A file paused at 2:00 and closed is found by a new window, which hands 2:00 to the
// engine; stored positions at the 3 s floor and a finished file are not restored.
TEST(PlaybackRoad, AFilePausedAtTwoMinutesResumesThereInANewWindow) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"movie.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    std::int64_t paused = 0;
    {
        MainWindow main;
        ASSERT_TRUE(main.Play(clip));
        ASSERT_TRUE(SeekAndWait(main, 120 * kSecond));
        paused = PauseAndSettle(main);
        PostMessageW(main.Window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(main.PumpUntil([&] { return main.Quit; }));
    }
    const MediaFileIdentity identity = IdentityOf(clip);
    PlaybackHistoryEntry entry;
    ASSERT_EQ(PlaybackHistoryStore::Get(identity, entry), PlaybackHistoryStore::GetResult::Found);
    EXPECT_GE(entry.PlayCount, 1u);
    EXPECT_GE(entry.PositionUs, 120 * kSecond);

    struct Case {
        const char* Name;
        std::int64_t StoredUs;  // 0: what the first window stored
        bool MutexHeld;         // another process sits on the store's named mutex
        std::int64_t Expected;  // -1: no restore, -2: where the first window paused
    };
    const std::vector<Case> cases = {
        {"what the close stored", 0, false, -2},
        {"the store's mutex held elsewhere: the open goes on without it", 0, true, -1},
        {"exactly 3 s stays at the start", 3'000'000, false, -1},
        {"3 s and 1 us resumes", 3'000'001, false, 3'000'001},
        {"a finished file starts over", 600 * kSecond, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.StoredUs != 0) {
            ASSERT_TRUE(PlaybackStateStore::Save(identity, c.StoredUs, 600 * kSecond, {}));
        }
        std::optional<z9test::MutexHolder> holder;
        if (c.MutexHeld) holder.emplace(PlaybackStateStore::kMutexName);
        MainWindow main;
        WindowLog log(*main.Host());
        ASSERT_TRUE(main.Play(clip));
        holder.reset();
        // A writer still busy at the open defers the lookup; the poll finishes it.
        PlayerHostWindow& host = *main.Host();
        ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Resume(host).Pending; }));
        const std::int64_t expected = c.Expected == -2 ? paused : c.Expected;
        // The poll's capture clears the target once the restore got there.
        const bool reached = expected > 0 && Inside::Engine(host).GetTime() >= expected - 2'000'000;
        if (!reached) EXPECT_EQ(Inside::Resume(host).TargetUs, expected);
        const std::wstring at = L" | position_ms=" + std::to_wstring(expected / 1000);
        if (expected > 0) {
            EXPECT_EQ(log.Count(L"PER_FILE_RESUME_QUEUED" + at) + log.Count(L"PER_FILE_RESUME_DEFERRED_APPLIED" + at),
                      1);
        } else {
            EXPECT_EQ(log.Count(L"PER_FILE_RESUME_QUEUED") + log.Count(L"PER_FILE_RESUME_DEFERRED_APPLIED"), 0);
        }
    }
}

// Two ten-minute clips, the second with a stored position of 200 s.
struct TwoClips {
    TwoClips() {
        EXPECT_TRUE(standin::WriteStandinMedia(A, "duration=600000\n"));
        EXPECT_TRUE(standin::WriteStandinMedia(B, "duration=600000\n"));
        EXPECT_TRUE(PlaybackStateStore::Save(IdentityOf(B), 200 * kSecond, 600 * kSecond, {}));
    }
    z9test::TempFolder Folder;
    const std::wstring A = Folder.File(L"a.mkv");
    const std::wstring B = Folder.File(L"b.mkv");
};

// A window whose progress writer writes through gated stores.
class BusyWriterWindow {
public:
    BusyWriterWindow()
        : Stores(std::make_shared<z9test::GatedStores>()),
          Main([this](MainWindowEnvironment& environment) { environment.Writer.Stores = Stores; }) {}
    // Plays `first`, then opens `path` while the capture of `first` waits at the closed gate.
    void OpenWhileBusy(const std::wstring& first, const std::wstring& path) {
        Stores->CloseGate();
        ASSERT_TRUE(Main.Play(first));
        ASSERT_TRUE(SeekAndWait(Main, 30 * kSecond));
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        ASSERT_TRUE(Host.OpenMediaRequest(path, false, false));
        ASSERT_TRUE(Stores->WaitForWrites(1));
        EXPECT_TRUE(Inside::Resume(Host).Pending);
        EXPECT_EQ(Inside::Resume(Host).TargetUs, -1);
    }
    // Lets the writer go on and waits until it is idle.
    void Release() {
        Stores->OpenGate();
        ASSERT_TRUE(Inside::ProgressWriter(Host).WaitIdle(5000));
    }

    std::shared_ptr<z9test::GatedStores> Stores;
    MainWindow Main;
    PlayerHostWindow& Host = *Main.Host();
};

// A writer held busy by its stores defers the resume lookup of the next open; the lookup
// runs once the writer is idle, and is dropped after another open or a stop.
TEST(PlaybackRoad, ABusyWriterDefersTheResumeUntilItIsIdle) {
    const TwoClips clips;
    const std::wstring& a = clips.A;
    const std::wstring& b = clips.B;
    BusyWriterWindow busy;
    MainWindow& main = busy.Main;
    PlayerHostWindow& host = busy.Host;
    WindowLog log(host);
    const auto openWhileBusy = [&](const std::wstring& path) { busy.OpenWhileBusy(a, path); };

    openWhileBusy(b);
    host.ApplyDeferredResume();  // still busy: waits
    EXPECT_TRUE(Inside::Resume(host).Pending);
    busy.Release();
    ASSERT_TRUE(WaitPlaying(main, b));
    host.ApplyDeferredResume();
    EXPECT_FALSE(Inside::Resume(host).Pending);
    EXPECT_EQ(Inside::Resume(host).TargetUs, 200 * kSecond);
    EXPECT_EQ(Inside::Engine(host).GetRestoreStatus().ResumeTargetUs, 200 * kSecond);

    openWhileBusy(b);
    ASSERT_TRUE(host.OpenMediaRequest(a, false, false));  // another open drops it (and defers its own)
    EXPECT_EQ(Inside::Resume(host).Path, a);
    busy.Release();

    openWhileBusy(b);
    ASSERT_TRUE(WaitPlaying(main, b));
    host.DispatchTransportAction(4, kTransportSourceAppCommand);  // a stop drops it
    busy.Release();
    host.ApplyDeferredResume();
    EXPECT_FALSE(Inside::Resume(host).Pending);
    EXPECT_EQ(Inside::Resume(host).TargetUs, -1);
    EXPECT_EQ(log.Count(L"PLAYBACK_RESUME_DEFERRED | reason=registry_fifo_busy"), 4);
    EXPECT_EQ(log.Count(L"PER_FILE_RESUME_DEFERRED_APPLIED | position_ms=200000"), 1);
    PostMessageW(main.Window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(main.PumpUntil([&] { return main.Quit; }));
}

// A journal that an earlier run left with an intent it could not replay blocks a deferred
// resume, whether the intent stays pending (its file is gone) or was rejected (the stores
// never matched it): playback starts from the beginning.
TEST(PlaybackRoad, AnIncompleteJournalRejectsTheDeferredResume) {
    struct Case {
        const char* Name;
        const wchar_t* File;
        bool Exists;
        std::uint32_t IntentReplayResult::*Counter;
    };
    const Case cases[] = {{"left pending", L"gone.mkv", false, &IntentReplayResult::Deferred},
                          {"rejected", L"unknown.mkv", true, &IntentReplayResult::Rejected}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TwoClips clips;
        const std::wstring& a = clips.A;
        const std::wstring& b = clips.B;
        const std::wstring file = clips.Folder.File(c.File);
        if (c.Exists) ASSERT_TRUE(standin::WriteStandinMedia(file));
        TerminalIntent intent;
        intent.Identity = c.Exists ? IdentityOf(file) : MediaFileIdentity{MakeIdentityPath(file), 10, 20};
        intent.PositionUs = 60 * kSecond;
        intent.WatchSessionSerial = 5;
        intent.UpdatedFileTime = 1;
        ASSERT_TRUE(TerminalEofJournal::Add(intent));
        BusyWriterWindow busy;
        WindowLog log(busy.Host);
        ASSERT_TRUE(busy.Main.PumpUntil([&] { return Inside::ProgressWriter(busy.Host).GetReplayResult().Finished; }));
        const IntentReplayResult replay = Inside::ProgressWriter(busy.Host).GetReplayResult();
        EXPECT_EQ(replay.*c.Counter, 1u);
        EXPECT_FALSE(replay.ReadFailed);
        busy.OpenWhileBusy(a, b);
        busy.Release();
        ASSERT_TRUE(WaitPlaying(busy.Main, b));
        busy.Host.ApplyDeferredResume();
        EXPECT_FALSE(Inside::Resume(busy.Host).Pending);
        EXPECT_EQ(Inside::Resume(busy.Host).TargetUs, -1);
        EXPECT_EQ(log.Count(L"PLAYBACK_RESUME_DEFERRED_REJECTED | reason=journal_incomplete"), 1);
        TerminalEofJournal::ClearAll();
        PostMessageW(busy.Main.Window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(busy.Main.PumpUntil([&] { return busy.Main.Quit; }));
    }
}

// A fresh open forgets a hover preview waiting for its timer, so hovering the same place of
// the same file asks again at once.
TEST(PlaybackRoad, AFreshOpenDisarmsTheHoverPreview) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(clip));
    SendMessageW(main.Window, WM_COMMAND, IDM_TIMELINE_PREVIEW, 5000);
    ASSERT_TRUE(Inside::Preview(host).Armed);
    {
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        ASSERT_TRUE(host.OpenMediaRequest(clip, false, false));
    }
    EXPECT_FALSE(Inside::Preview(host).Armed);
    EXPECT_TRUE(Inside::Preview(host).Path.empty());
    EXPECT_FALSE(KillTimer(main.Window, TIMER_TIMELINE_PREVIEW));
    ASSERT_TRUE(WaitPlaying(main, clip));
    const std::uint64_t serial = Inside::Preview(host).Serial;
    SendMessageW(main.Window, WM_COMMAND, IDM_TIMELINE_PREVIEW, 5000);
    EXPECT_TRUE(Inside::Preview(host).Armed);
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 1);
    EXPECT_TRUE(KillTimer(main.Window, TIMER_TIMELINE_PREVIEW));
}

// A window playing a ten-minute clip, for the capture and transport rules; `main` and
// `host` name it as the other tests do.
class PlayingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
        ASSERT_TRUE(main.Play(clip));
    }
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
};

// The capture rules on the window's manual clock: the 15 s interval, forced captures,
// the resume guard, a refused Enqueue, nothing after a stop until a fresh open (which
// clears the stop: the engine plays every opened file).
TEST_F(PlayingWindow, CaptureRulesOnTheManualClock) {
    const std::wstring b = folder.File(L"b.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(b, "duration=600000\n"));
    WindowLog log(host);
    ASSERT_TRUE(SeekAndWait(main, 60 * kSecond));
    const auto captured = [&](bool force) {
        const std::uint64_t before = Inside::Capture(host).LastCaptureTick;
        host.QueuePlaybackProgress(force);
        return Inside::Capture(host).LastCaptureTick != before;
    };
    Inside::Capture(host).LastCaptureTick = main.Clock.Now();
    main.Clock.Advance(14999);
    EXPECT_FALSE(captured(false));
    main.Clock.Advance(1);
    EXPECT_TRUE(captured(false));
    EXPECT_EQ(Inside::Capture(host).LastCaptureTick, main.Clock.Now());
    main.Clock.Advance(1);
    EXPECT_TRUE(captured(true));
    main.Clock.Set(Inside::Capture(host).LastCaptureTick - 5);  // a clock that went back
    EXPECT_TRUE(captured(false));

    // A resume whose restore has not landed is never captured at the start position.
    main.Clock.Advance(1);
    Inside::Resume(host).TargetUs = 500 * kSecond;
    EXPECT_FALSE(captured(true));
    EXPECT_EQ(Inside::Resume(host).TargetUs, 500 * kSecond);
    Inside::Resume(host).TargetUs = Inside::Engine(host).GetTime() + kSecond;  // within 2 s: reached
    EXPECT_TRUE(captured(true));
    EXPECT_EQ(Inside::Resume(host).TargetUs, -1);

    // Stopped by the user: nothing, and pause is ignored; a fresh open clears it.
    host.DispatchTransportAction(4, kTransportSourceAppCommand);
    ASSERT_TRUE(Inside::Open(host).StoppedByUser);
    main.Clock.Advance(1);
    EXPECT_FALSE(captured(true));
    Inside::Transport(host).LastTick = 0;
    host.DispatchTransportAction(3, kTransportSourceAppCommand);
    ASSERT_TRUE(host.OpenMediaRequest(b, false, false));
    EXPECT_FALSE(Inside::Open(host).StoppedByUser);
    ASSERT_TRUE(WaitPlaying(main, b));
    ASSERT_TRUE(Inside::ProgressWriter(host).WaitIdle(5000));
    host.ApplyDeferredResume();  // the stop's capture was still being written when b opened
    main.Clock.Advance(1000);
    host.DispatchTransportAction(3, kTransportSourceMediaButton);
    ASSERT_TRUE(main.PumpUntil([&] { return !Inside::Engine(host).IsPlaying(); }));
    EXPECT_EQ(Inside::Capture(host).LastCaptureTick, main.Clock.Now());

    // A refused Enqueue re-arms the next tick at once.
    Inside::ProgressWriter(host).Shutdown();
    main.Clock.Advance(1);
    host.QueuePlaybackProgress(true);
    EXPECT_EQ(Inside::Capture(host).LastCaptureTick, 0u);
    EXPECT_EQ(log.Count(L"MEDIA_PAUSE_IGNORED | transport_stopped=1"), 1);
    EXPECT_EQ(log.Count(L"PLAYBACK_PROGRESS_QUEUE_DEFERRED | reason=enqueue_failed | ui_registry_write=0"), 1);
}

// The duplicate filter, one row per pair of dispatches (the second at `Gap` ms).
TEST_F(PlayingWindow, TheDuplicateFilterRunsOneKeyByBothRoutesOnce) {
    WindowLog log(host);
    struct Row {
        const char* Name;
        int First, FirstSource, Second, SecondSource;
        std::int64_t Gap;
        bool SecondRuns;
    };
    const std::vector<Row> rows = {
        {"toggle by both routes within 175 ms", 1, 1, 1, 2, 175, false},
        {"toggle by both routes after 176 ms", 1, 1, 1, 2, 176, true},
        {"the same route twice quickly", 1, 2, 1, 2, 10, true},
        {"toggle then pause from the other route", 1, 2, 3, 1, 100, false},
        {"play then toggle from the other route", 2, 1, 1, 2, 100, false},
        {"play then stop from the other route", 2, 2, 4, 1, 100, true},
        {"seek forward twice by both routes", 8, 1, 8, 2, 0, false},
        {"a clock that went back", 7, 1, 7, 2, -5, true},
    };
    int expected = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Inside::Transport(host).LastAction = 0;
        Inside::Open(host).StoppedByUser = false;
        host.DispatchTransportAction(row.First, row.FirstSource);
        main.Clock.Set(static_cast<std::uint64_t>(static_cast<std::int64_t>(main.Clock.Now()) + row.Gap));
        const std::uint64_t tick = Inside::Transport(host).LastTick;
        host.DispatchTransportAction(row.Second, row.SecondSource);
        expected += row.SecondRuns ? 2 : 1;
        EXPECT_EQ(Inside::Transport(host).LastTick == tick, !row.SecondRuns);
        main.Clock.Advance(1000);
    }
    // The media button reaches the dispatcher through the window: a Play/Pause key as
    // WM_APPCOMMAND's toggle and the overlay's Pause within 175 ms toggles once.
    Inside::Transport(host).LastAction = 0;
    Inside::Open(host).StoppedByUser = false;
    ASSERT_TRUE(main.Play(clip));
    host.DispatchTransportAction(1, kTransportSourceAppCommand);
    main.Clock.Advance(120);
    for (WPARAM ignored : {WPARAM(0), WPARAM(9)}) PostMessageW(main.Window, WM_APP_MEDIA_BUTTON, ignored, 0);
    PostMessageW(main.Window, WM_APP_MEDIA_BUTTON, 3, 0);
    main.PumpUntil([] { return false; }, 300);
    expected += 1;
    EXPECT_FALSE(Inside::Engine(host).IsPlaying());
    EXPECT_EQ(Inside::Transport(host).LastSource, kTransportSourceAppCommand);
    // A single click on the video toggles through the window as well.
    PostMessageW(main.Window, WM_APP_VIDEO_CLICK, static_cast<WPARAM>(GetTickCount64()), 0);
    EXPECT_TRUE(main.PumpUntil([&] { return Inside::Engine(host).IsPlaying(); }));
    EXPECT_EQ(log.Count(L"MEDIA_TRANSPORT | source="), expected);
}

// The transport's own rules: the retire branch, the seek settle check on a paused player,
// the volume steps and their one save, the 30 s edges.
TEST_F(PlayingWindow, TransportRulesOnAPlayingFile) {
    // During a retire the buttons only shape the reopen.
    Inside::Life(host).RetireState = 2;
    Inside::Life(host).RetireRequest.Request.emplace();
    Inside::Life(host).RetireRequest.Request->Path = clip;
    Inside::Life(host).PendingOpenPath = clip;
    host.DispatchTransportAction(3, kTransportSourceMediaButton);
    EXPECT_TRUE(Inside::Life(host).RetireRequest.Request->StartPaused);
    main.Clock.Advance(1000);
    host.DispatchTransportAction(1, kTransportSourceAppCommand);
    EXPECT_FALSE(Inside::Life(host).RetireRequest.Request->StartPaused);
    main.Clock.Advance(1000);
    host.DispatchTransportAction(4, kTransportSourceAppCommand);
    EXPECT_FALSE(Inside::Life(host).RetireRequest.Request.has_value());
    EXPECT_TRUE(Inside::Life(host).PendingOpenPath.empty());
    EXPECT_TRUE(Inside::Open(host).StoppedByUser);
    Inside::Life(host).RetireState = 0;
    Inside::Open(host).StoppedByUser = false;

    // A seek to 5:00 settling at 5:02 is captured; one at 5:03 is tried nine times.
    ASSERT_TRUE(SeekAndWait(main, 302 * kSecond));
    const std::int64_t settled = PauseAndSettle(main);
    main.Clock.Advance(1000);
    host.ArmSeekSettleCheck(settled - 2'500'000);
    host.OnSeekSettleTimer();
    EXPECT_EQ(Inside::Transport(host).SettleTargetUs, -1);
    EXPECT_EQ(Inside::Capture(host).LastCaptureTick, main.Clock.Now());
    main.Clock.Advance(1000);
    host.ArmSeekSettleCheck(settled - 2'500'001);
    for (int tick = 1; tick < 9; ++tick) {
        host.OnSeekSettleTimer();
        ASSERT_EQ(Inside::Transport(host).SettleTries, tick);
    }
    host.OnSeekSettleTimer();
    EXPECT_EQ(Inside::Transport(host).SettleTargetUs, -1);
    EXPECT_NE(Inside::Capture(host).LastCaptureTick, main.Clock.Now());

    // A burst of volume steps is saved once, by the timer.
    Inside::Transport(host).Volume = 50;
    Inside::Settings(host).Volume = 50;
    Inside::Settings(host).Save();
    for (int step = 0; step < 3; ++step) host.StepVolume(+1);
    EXPECT_EQ(Inside::Transport(host).Volume, 65);
    EXPECT_EQ(AppearanceSettings::Load().Volume, 50);
    SendMessageW(main.Window, WM_TIMER, TIMER_APPEARANCE_SAVE, 0);
    EXPECT_EQ(AppearanceSettings::Load().Volume, 65);

    // 30 s back at 0:20 lands on 0; forward with 10 s left lands on the length
    // (last: the clip ends there).
    ASSERT_TRUE(SeekAndWait(main, 20 * kSecond));
    Inside::Resume(host).Pending = true;
    host.SeekRelative(-1);
    EXPECT_EQ(Inside::Transport(host).SettleTargetUs, 0);
    EXPECT_FALSE(Inside::Resume(host).Pending);
    ASSERT_TRUE(SeekAndWait(main, 590 * kSecond));
    host.SeekRelative(+1);
    EXPECT_EQ(Inside::Transport(host).SettleTargetUs, 600 * kSecond);
}

// What a drop hands over goes to the engine by path, unfiltered; without an identity
// (a folder, a file gone before the open) nothing is recorded for it.
TEST_F(PlayingWindow, DroppedFoldersAndOtherFilesGoToTheEngineByPath) {
    const std::wstring notes = folder.File(L"notes.txt");
    ASSERT_TRUE(z9test::WriteFileBytes(notes, "not a video"));
    struct Row {
        const char* Name;
        std::wstring Path;
        bool Identity;
    };
    const std::vector<Row> rows = {{"a folder", folder.Path(), false},
                                   {"a file gone before the open", folder.File(L"gone.mkv"), false},
                                   {"a file that is no video", notes, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        main.Clock.Advance(1000);
        ASSERT_TRUE(host.OpenMediaRequest(row.Path, false, false));
        EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), row.Path);
        EXPECT_EQ(Inside::Open(host).IdentityValid, row.Identity);
        EXPECT_EQ(Inside::Capture(host).OpenRecordDeferred, false);
        main.PumpUntil([&] {
            Inside::Engine(host).PumpPendingMediaSwitch();
            return !Inside::Engine(host).IsMediaSwitchPending();
        });
    }
}

TEST(PlaybackRoad, VolumeStepsWithoutAWindowSaveAtOnce) {
    struct Row {
        int Stored;
        int Direction;
        int Expected;
    };
    const std::vector<Row> rows = {{98, +1, 100}, {100, +1, 100}, {3, -1, 0}, {250, 0, 100}, {-7, +1, 5}};
    PlayerHostWindow host;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Stored);
        Inside::Settings(host).Volume = 42;
        Inside::Settings(host).Save();
        Inside::Transport(host).Volume = row.Stored;
        host.StepVolume(row.Direction);
        EXPECT_EQ(Inside::Transport(host).Volume, row.Expected);
        EXPECT_EQ(AppearanceSettings::Load().Volume, row.Expected == row.Stored ? 42 : row.Expected);
    }
}

TEST(PlaybackRoad, TheFolderDialogIsFilledAndItsAnswerRead) {
    z9test::TempFolder folder;
    MainWindow main([](MainWindowEnvironment& environment) { environment.BrowseForFolder = &FolderAnswer::Browse; });
    for (const std::wstring& chosen : {std::wstring(), folder.Path()}) {
        FolderAnswer::Chosen = chosen;
        FolderAnswer::Title.clear();
        main.Host()->ShowChooseFolderDialog();
        EXPECT_EQ(FolderAnswer::Title, L"Choose folder containing videos");
        EXPECT_EQ(FolderAnswer::Flags, UINT(BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS));
    }
}

}  // namespace
