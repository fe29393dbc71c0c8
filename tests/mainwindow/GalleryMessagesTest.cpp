// The gallery's requests to a real main window on the stand-in runtime with the real
// folder scanner and registry stores: activation by listing index, navigation and rescan
// by claimed path, a cancelled scan's late result, library opens (resume, completed, gone,
// busy), the history clear and changes with their boxes, and the messages of a window
// without its state object.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "common/UniqueHandle.h"
#include "gallery/DirectoryListing.h"
#include "mainwindow/MainWindowProc.h"
#include "persistence/PlaybackStateStore.h"

#include "ComponentRecorders.h"
#include "GatedStores.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

// The boxes the window shows, read back in place of MessageBoxW.
struct BoxRecorder {
    struct Box {
        std::wstring Text, Caption;
        UINT Flags;
    };
    static inline std::vector<Box> Shown;
    static int WINAPI Show(HWND, LPCWSTR text, LPCWSTR caption, UINT flags) {
        Shown.push_back({text, caption, flags});
        return IDOK;
    }
};

std::atomic<bool> RefuseHistoryWorkers{false};
bool StartHistoryWorker(std::function<void()> work) {
    return !RefuseHistoryWorkers && StartSystemThread(std::move(work));
}

// A main window with the recording gallery, the gated stores, the box recorder and the
// diagnostics log on.
class GalleryHost {
public:
    explicit GalleryHost(const std::function<void(MainWindowEnvironment&)>& adjust = {})
        : Main([this, adjust](MainWindowEnvironment& environment) {
              environment.Writer.Stores = Stores;
              environment.HistoryWorkerStart = &StartHistoryWorker;
              environment.Prompt = &BoxRecorder::Show;
              environment.MakeGallery = [this] {
                  auto made = std::make_unique<z9test::RecordingGallery>();
                  Gallery = made.get();
                  return made;
              };
              if (adjust) adjust(environment);
          }),
          Host(*Main.Host()) {
        BoxRecorder::Shown.clear();
        RefuseHistoryWorkers = false;
        Inside::Diagnostics(Host).ToggleFromHotkey();
        LogPath = Inside::Diagnostics(Host).GetLogPath();
    }

    // Lines of the log containing `text`; the session is closed by the first read.
    int Count(const std::wstring& text) {
        if (Lines.empty()) {
            Inside::Diagnostics(Host).Close();
            Lines = z9test::ReadLogLines(LogPath);
        }
        return static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [&](const std::wstring& line) {
            return line.find(text) != std::wstring::npos;
        }));
    }

    // Scans `folder` through the real scanner and waits for its listing.
    bool ListFolder(const std::wstring& folder) {
        FolderListingState& folders = Inside::Folders(Host);
        return Host.RequestFolderScan(folder, -1, false, true) &&
               Main.PumpUntil([&] { return folders.RequestedFolder.empty() && folders.Listing.Name == folder; });
    }

    WPARAM IndexOf(const std::wstring& path) const {
        const auto& entries = Inside::Folders(Host).Listing.Entries;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].FullPath == path) return i;
        }
        return entries.size();
    }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageW(Main.Window, message, wParam, lParam);
    }
    LPARAM Id(std::uint64_t id) const { return static_cast<LPARAM>(id); }

    void Poll() { SendMessageW(Main.Window, WM_TIMER, TIMER_UI_POLL, 0); }

    std::shared_ptr<z9test::GatedStores> Stores = std::make_shared<z9test::GatedStores>();
    z9test::RecordingGallery* Gallery = nullptr;
    MainWindow Main;
    PlayerHostWindow& Host;
    std::wstring LogPath;
    std::vector<std::wstring> Lines;
};

bool Playing(MainWindow& main, const std::wstring& clip) { return z9test::WaitPlaying(main, clip); }

TEST(GalleryMessages, AnActivatedEntryPlaysItsFileOrScansItsFolderAndTheEndIsIgnored) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    const std::wstring sub = folder.File(L"sub");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\n"));
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    GalleryHost t;
    ASSERT_TRUE(t.ListFolder(folder.Path()));
    FolderListingState& folders = Inside::Folders(t.Host);
    ASSERT_EQ(folders.Listing.Entries.size(), 2u);
    Inside::Settings(t.Host).Explorer = true;

    // The index equal to the size, and far past it: nothing is asked or opened.
    for (const WPARAM past : {WPARAM(2), ~WPARAM(0)}) t.Send(WM_APP_GALLERY_ACTIVATE_ENTRY, past);
    EXPECT_TRUE(folders.RequestedFolder.empty());
    EXPECT_TRUE(Inside::Engine(t.Host).CurrentMediaPath().empty());

    t.Send(WM_APP_GALLERY_ACTIVATE_ENTRY, t.IndexOf(sub));
    EXPECT_EQ(folders.RequestedFolder, sub);
    EXPECT_EQ(folders.Listing.Name, folder.Path());  // only a scan was asked
    ASSERT_TRUE(t.Main.PumpUntil([&] { return folders.Listing.Name == sub; }));
    ASSERT_TRUE(t.ListFolder(folder.Path()));

    {
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        t.Send(WM_APP_GALLERY_ACTIVATE_ENTRY, t.IndexOf(clip));
    }
    ASSERT_TRUE(Playing(t.Main, clip));
    EXPECT_FALSE(Inside::Settings(t.Host).Explorer);
    EXPECT_EQ(t.Count(L"MEDIA_OPEN_FAILED"), 0);
}

TEST(GalleryMessages, NavigateAndRescanScanTheClaimedPathOnce) {
    z9test::TempFolder folder;
    const std::wstring other = folder.File(L"other");
    ASSERT_TRUE(CreateDirectoryW(other.c_str(), nullptr));
    GalleryHost t;
    ASSERT_TRUE(t.Main.PumpUntil([&] { return Inside::Folders(t.Host).RequestedFolder.empty(); }));
    FolderListingState& folders = Inside::Folders(t.Host);
    ASSERT_TRUE(t.Host.RequestFolderScan(folder.Path(), -1, false, false));
    // Every new request clears a waiting adjacent step: the step shows whether one was made.
    const std::uint64_t forged = 424242;
    const struct {
        const char* Name;
        UINT Message;
        WPARAM HistoryPlusOne;
        std::wstring Path;  // deposited when not empty
        bool Repeat;        // the same id sent again
        LRESULT Answer;
        bool Requested;
    } cases[] = {
        {"a forged id", WM_APP_GALLERY_NAVIGATE, 0, L"", false, 0, false},
        {"the folder in flight", WM_APP_GALLERY_NAVIGATE, 0, folder.Path(), false, 1, false},
        {"the folder in flight, rescanned", WM_APP_GALLERY_RESCAN, 0, folder.Path(), false, 1, true},
        {"another folder from history", WM_APP_GALLERY_NAVIGATE, 3, other, false, 1, true},
        {"an id sent twice", WM_APP_GALLERY_RESCAN, 0, other, true, 0, false},
        {"an empty path", WM_APP_GALLERY_NAVIGATE, 0, L"", true, 0, false},
        {"a huge history index", WM_APP_GALLERY_NAVIGATE, ~WPARAM(0), folder.Path(), false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::uint64_t id = forged;
        if (!c.Path.empty() || c.Repeat) id = t.Gallery->Paths.Put(std::wstring(c.Path));
        if (c.Repeat) t.Send(c.Message, c.HistoryPlusOne, t.Id(id));
        folders.AdjacentStep = 1;
        EXPECT_EQ(t.Send(c.Message, c.HistoryPlusOne, t.Id(id)), c.Answer);
        EXPECT_EQ(folders.AdjacentStep == 0, c.Requested);
        if (c.Requested) EXPECT_EQ(folders.RequestedFolder, c.Path);
    }
    EXPECT_EQ(t.Gallery->Paths.Waiting(), 0u);
}

TEST(GalleryMessages, ACancelledScanLeavesTheListingAndParentAndCloseFollowTheListing) {
    z9test::TempFolder folder;
    const std::wstring sub = folder.File(L"sub");
    const std::wstring later = folder.File(L"later");
    for (const std::wstring& dir : {sub, later}) ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    GalleryHost t;
    FolderListingState& folders = Inside::Folders(t.Host);
    ASSERT_TRUE(t.ListFolder(sub));

    ASSERT_TRUE(t.Host.RequestFolderScan(folder.Path(), -1, false, false));
    folders.AdjacentStep = -1;
    folders.AdjacentPath = L"x";
    folders.CandidatesActive = true;
    EXPECT_EQ(t.Send(WM_APP_GALLERY_CANCEL_FOLDER_SCAN), 1);
    EXPECT_TRUE(folders.RequestedFolder.empty());
    EXPECT_EQ(folders.AdjacentStep, 0);
    EXPECT_TRUE(folders.AdjacentPath.empty());
    EXPECT_FALSE(folders.CandidatesActive);
    // The worker answers in order: once the next folder's listing is in, the cancelled
    // one's result has come and gone.
    std::vector<std::wstring> seen;
    ASSERT_TRUE(t.Host.RequestFolderScan(later, -1, false, false));
    ASSERT_TRUE(t.Main.PumpUntil([&] {
        if (seen.empty() || seen.back() != folders.Listing.Name) seen.push_back(folders.Listing.Name);
        return folders.Listing.Name == later;
    }));
    EXPECT_THAT(seen, testing::Not(testing::Contains(folder.Path())));

    // The parent of the listing: asked from any sender; a root has none.
    t.Send(WM_APP_GALLERY_SCAN_PARENT);
    EXPECT_EQ(folders.RequestedFolder, folder.Path());
    ASSERT_TRUE(t.Main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
    folders.Listing.Name = L"C:\\";
    t.Send(WM_APP_GALLERY_SCAN_PARENT);
    EXPECT_TRUE(folders.RequestedFolder.empty());

    Inside::Settings(t.Host).Explorer = true;
    PostMessageW(t.Main.Window, WM_APP_GALLERY_CLOSE, 0, 0);
    ASSERT_TRUE(t.Main.PumpUntil([&] { return !Inside::Settings(t.Host).Explorer; }));
    EXPECT_EQ(AppearanceSettings::Load().Explorer, false);
    EXPECT_EQ(t.Count(L"FOLDER_SCAN_CANCELLED_FOR_LIBRARY | late_generation_rejected=1"), 1);
}

// The real listing, held at its first open of the test's folder until released, so that
// a stop arrives while the scan walks.
class HeldListing final : public DirectoryListing {
public:
    std::wstring HeldPattern;
    UniqueHandle Entered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle Release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::unique_ptr<DirectoryEnumeration> Open(const std::wstring& pattern, bool largeFetch, DWORD& error) override {
        if (pattern == HeldPattern) {
            SetEvent(Entered.Get());
            WaitForSingleObject(Release.Get(), 10000);
        }
        return SystemDirectoryListing().Open(pattern, largeFetch, error);
    }
};

TEST(GalleryMessages, StopRecursiveScanCancelsOnlyARecursiveScanInFlight) {
    z9test::TempFolder folder;
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"sub").c_str(), nullptr));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"sub\\deep.mkv"), "duration=1000\n"));
    for (const bool recursive : {false, true}) {
        SCOPED_TRACE(recursive ? "recursive" : "flat");
        HeldListing listing;
        listing.HeldPattern = AppendPath(folder.Path(), L"*");
        GalleryHost t([&](MainWindowEnvironment& environment) { environment.FolderScan.Listing = &listing; });
        FolderListingState& folders = Inside::Folders(t.Host);
        SetEvent(listing.Release.Get());  // the start-up candidates pass
        ASSERT_TRUE(t.Main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
        ResetEvent(listing.Release.Get());
        t.Gallery->Subfolders = recursive;
        // Nothing in flight: nothing to stop.
        t.Send(WM_APP_GALLERY_STOP_RECURSIVE_SCAN);
        ASSERT_TRUE(t.Host.RequestFolderScan(folder.Path(), -1, false, true));
        ASSERT_EQ(WaitForSingleObject(listing.Entered.Get(), 10000), WAIT_OBJECT_0);
        t.Send(WM_APP_GALLERY_STOP_RECURSIVE_SCAN);
        t.Gallery->Calls.clear();
        SetEvent(listing.Release.Get());
        ASSERT_TRUE(t.Main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
        ASSERT_EQ(folders.Listing.Name, folder.Path());
        // The stopped walk delivers what it found, marked partial.
        EXPECT_THAT(t.Gallery->Calls,
                    testing::Contains(recursive ? "SetScanLimitStatus(0,0,0,0,1)" : "SetScanLimitStatus(0,0,0,0,0)"));
    }
}

// A library item: the record's resume, a completed one, one whose file is gone (marked
// unavailable, or the busy line while another change runs), and ids that claim nothing.
TEST(GalleryMessages, ALibraryItemResumesOnceOrMarksItsMissingFileUnavailable) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"library.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(clip, identity));
    const std::wstring gone = folder.File(L"gone.mkv");
    GalleryHost t;
    const auto request = [&](const std::wstring& path, bool completed) {
        GalleryOpenRequest made;
        made.Path = path;
        made.IdentityPath = path;
        made.SizeBytes = identity.SizeBytes;
        made.LastWriteTicks = identity.LastWriteTicks;
        made.PositionUs = 120'000'000;
        made.DurationUs = 600'000'000;
        made.Completed = completed;
        return t.Id(t.Gallery->Requests.Put(std::move(made)));
    };
    const auto open = [&](LPARAM id) {
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        t.Send(WM_APP_GALLERY_OPEN_REQUEST, 0, id);
    };

    // Forged, repeated and empty: nothing is opened, left or noticed.
    const LPARAM once = request(L"", false);
    open(once);
    open(once);
    open(987654);
    EXPECT_TRUE(Inside::Engine(t.Host).CurrentMediaPath().empty());
    EXPECT_TRUE(Inside::Status(t.Host).LastNotice.empty());
    EXPECT_THAT(t.Gallery->Calls, testing::Not(testing::Contains("LeaveLibrary()")));

    for (const bool completed : {false, true}) {
        SCOPED_TRACE(completed ? "completed" : "part watched");
        Inside::Settings(t.Host).Explorer = true;
        t.Gallery->Calls.clear();
        open(request(clip, completed));
        EXPECT_THAT(t.Gallery->Calls, testing::Contains("LeaveLibrary()"));
        ASSERT_TRUE(Playing(t.Main, clip));
        EXPECT_FALSE(Inside::Settings(t.Host).Explorer);
        EXPECT_EQ(Inside::Resume(t.Host).TargetUs, completed ? -1 : 120'000'000);
        EXPECT_FALSE(Inside::Open(t.Host).GalleryHint.has_value());
    }

    // Gone: the open is refused and the entry marked unavailable, which the poll reports.
    open(request(gone, false));
    EXPECT_EQ(Inside::Status(t.Host).LastNotice, L"MEDIA_OPEN_FAILED | Playback history");
    EXPECT_FALSE(Inside::Open(t.Host).GalleryHint.has_value());
    EXPECT_TRUE(Inside::HistoryMutation(t.Host).IsActive());
    ASSERT_TRUE(t.Main.PumpUntil([&] {
        t.Poll();
        return !Inside::HistoryMutation(t.Host).IsActive();
    }));

    // Gone while another change runs: the busy line, and the change that ran is the other.
    t.Stores->CloseGate();
    HistoryMutationRequest favourite;
    favourite.Kind = HistoryMutationKind::SetFavorite;
    favourite.Identity = identity;
    favourite.Value = true;
    EXPECT_EQ(t.Send(WM_APP_GALLERY_HISTORY_MUTATION, 0, t.Id(t.Gallery->Mutations.Put(std::move(favourite)))), 1);
    ASSERT_TRUE(t.Stores->WaitForWrites(1));
    open(request(gone, false));
    EXPECT_EQ(Inside::Status(t.Host).LastNotice, L"MEDIA_OPEN_FAILED | Playback history");
    t.Stores->OpenGate();
    ASSERT_TRUE(t.Main.PumpUntil([&] {
        t.Poll();
        return !Inside::HistoryMutation(t.Host).IsActive();
    }));

    EXPECT_EQ(t.Count(L"PER_FILE_RESUME_QUEUED | source=library_first_open | position_ms=120000"), 1);
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_MUTATION_DONE | kind=1 | success=1"), 1);
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_UNAVAILABLE_QUEUE_BUSY"), 1);
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_MUTATION_DONE | kind=0 | success=1"), 1);
}

// While a change runs a clear only logs and a second change is refused with its notice.
TEST(GalleryMessages, AClearOrASecondChangeDuringAChangeIsDeferred) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\n"));
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(clip, identity));
    GalleryHost t;
    HistoryMutationRequest favourite;
    favourite.Identity = identity;
    favourite.Value = true;
    EXPECT_EQ(t.Send(WM_APP_GALLERY_HISTORY_MUTATION, 0, 31337), 0);  // forged: nothing started
    EXPECT_FALSE(Inside::HistoryMutation(t.Host).IsActive());
    t.Stores->CloseGate();
    EXPECT_EQ(
        t.Send(WM_APP_GALLERY_HISTORY_MUTATION, 0, t.Id(t.Gallery->Mutations.Put(HistoryMutationRequest(favourite)))),
        1);
    ASSERT_TRUE(t.Stores->WaitForWrites(1));

    t.Send(WM_APP_GALLERY_CLEAR_HISTORY);
    EXPECT_FALSE(Inside::Capture(t.Host).HistoryWritesSuspended);
    EXPECT_FALSE(Inside::HistoryClear(t.Host).IsActive());
    EXPECT_TRUE(BoxRecorder::Shown.empty());
    EXPECT_TRUE(Inside::Status(t.Host).LastNotice.empty());

    EXPECT_EQ(
        t.Send(WM_APP_GALLERY_HISTORY_MUTATION, 0, t.Id(t.Gallery->Mutations.Put(HistoryMutationRequest(favourite)))),
        0);
    EXPECT_EQ(Inside::Status(t.Host).LastNotice, L"History is busy. Retry the operation after it finishes.");
    t.Stores->OpenGate();
    ASSERT_TRUE(t.Main.PumpUntil([&] {
        t.Poll();
        return !Inside::HistoryMutation(t.Host).IsActive();
    }));
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_CLEAR_DEFERRED | mutation_or_clear_pending=1"), 1);
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_MUTATION_DEFERRED | registry_worker_busy=1"), 1);
}

// A file that ends while its history is being cleared leaves no record for the next open
// to write into the history just cleared; the next open lifts the suspension.
TEST(GalleryMessages, AClearSuspendsTheCurrentFilesRecordsUntilTheNextOpen) {
    z9test::TempFolder folder;
    const std::wstring first = folder.File(L"first.mkv");
    const std::wstring next = folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(first, "duration=1500\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=60000\n"));
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(first, identity));
    GalleryHost t;
    enginetest::StandinClock::Freeze();  // the short clip must not end before the clear
    const bool playing = t.Main.Play(first) && Playing(t.Main, first);
    ASSERT_TRUE(playing && Inside::ProgressWriter(t.Host).WaitIdle(5000));
    // A record that could not be queued earlier is dropped by the clear.
    Inside::Capture(t.Host).TerminalDraft.Record.emplace();
    t.Send(WM_APP_GALLERY_CLEAR_HISTORY);
    enginetest::StandinClock::Thaw();
    EXPECT_TRUE(Inside::Capture(t.Host).HistoryWritesSuspended);
    EXPECT_FALSE(Inside::Capture(t.Host).TerminalDraft.Record.has_value());
    EXPECT_TRUE(BoxRecorder::Shown.empty());
    ASSERT_TRUE(t.Main.PumpUntil([&] { return Inside::Open(t.Host).EndOfStreamToken != 0; }));
    EXPECT_FALSE(Inside::Capture(t.Host).TerminalDraft.Record.has_value());
    ASSERT_TRUE(t.Main.PumpUntil([&] {
        t.Poll();
        return !Inside::HistoryClear(t.Host).IsActive();
    }));
    ASSERT_TRUE(t.Main.Play(next) && Playing(t.Main, next));
    EXPECT_FALSE(Inside::Capture(t.Host).HistoryWritesSuspended);
    ASSERT_TRUE(Inside::ProgressWriter(t.Host).WaitIdle(5000));
    PlaybackStateRecord record;
    EXPECT_FALSE(PlaybackStateStore::TryLoad(identity, record));
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_CLEAR_STARTED | registry_thread=background"), 1);
    EXPECT_EQ(t.Count(L"PLAYBACK_HISTORY_CLEAR_COMPLETED | resume=1 | history=1"), 1);
    EXPECT_EQ(t.Count(L"PLAYBACK_EOS_WITHOUT_VALID_DURATION"), 1);
}

// The writer still busy after 250 ms, and a clear whose worker would not start: each its
// box and notice, the suspension given back and the writer taking records again.
TEST(GalleryMessages, ABusyWriterOrAFailedStartShowsItsBox) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=60000\n"));
    const struct {
        const char* Name;
        bool WriterBusy;
        const wchar_t* Notice;
        const wchar_t* Line;
    } cases[] = {
        {"busy writer", true, L"History is busy saving. Please retry Clear history.",
         L"PLAYBACK_HISTORY_CLEAR_DEFERRED | reason=registry_busy"},
        {"failed start", false, L"History could not start clearing. Please try again.",
         L"PLAYBACK_HISTORY_CLEAR_START_FAILED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        GalleryHost t;
        ASSERT_TRUE(t.Main.Play(clip) && Playing(t.Main, clip));
        ASSERT_TRUE(Inside::ProgressWriter(t.Host).WaitIdle(5000));
        MediaFileIdentity identity;
        ASSERT_TRUE(ProbeMediaFileIdentity(clip, identity));
        if (c.WriterBusy) {
            t.Stores->CloseGate();
            const std::size_t before = t.Stores->Writes().size();
            ASSERT_TRUE(Inside::ProgressWriter(t.Host).EnqueueOpenRecord(identity, 77));
            ASSERT_TRUE(t.Stores->WaitForWrites(before + 1));
        }
        RefuseHistoryWorkers = !c.WriterBusy;
        t.Send(WM_APP_GALLERY_CLEAR_HISTORY);
        ASSERT_EQ(BoxRecorder::Shown.size(), 1u);
        EXPECT_EQ(BoxRecorder::Shown[0].Text, c.Notice);
        EXPECT_EQ(BoxRecorder::Shown[0].Caption, L"Z9 Izeva Vuvida");
        EXPECT_EQ(BoxRecorder::Shown[0].Flags, UINT(MB_ICONWARNING));
        EXPECT_EQ(Inside::Status(t.Host).LastNotice, c.Notice);
        EXPECT_FALSE(Inside::Capture(t.Host).HistoryWritesSuspended);
        EXPECT_FALSE(Inside::HistoryClear(t.Host).IsActive());
        t.Stores->OpenGate();
        EXPECT_TRUE(Inside::ProgressWriter(t.Host).EnqueueOpenRecord(identity, 78));  // accepting again
        EXPECT_EQ(t.Count(c.Line), 1);
    }
}

// A close while the gallery works: a running file operation keeps the window open with its
// box, a gallery picker or box on the stack refuses silently, and the close goes through once
// the gallery is idle.
TEST(GalleryMessages, ACloseWaitsForTheGallerysFileOperationAndModalLoops) {
    const struct {
        const char* Name;
        bool Running, Modal;
        std::size_t Boxes;
    } cases[] = {
        {"file operation", true, false, 1},
        {"modal loop", false, true, 0},
        {"both", true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        GalleryHost t;
        t.Gallery->FileOperationRunning = c.Running;
        t.Gallery->InModalLoop = c.Modal;
        EXPECT_EQ(t.Send(WM_CLOSE), 0);
        EXPECT_FALSE(Inside::Lifetime(t.Host).Closing);
        ASSERT_EQ(BoxRecorder::Shown.size(), c.Boxes);
        if (c.Boxes) {
            EXPECT_EQ(BoxRecorder::Shown[0].Text,
                      L"A Gallery file operation is still running. Wait for the Windows Shell operation to finish "
                      L"before closing Z9 Izeva Vuvida.");
            EXPECT_EQ(BoxRecorder::Shown[0].Caption, L"Z9 Izeva Vuvida");
            EXPECT_EQ(BoxRecorder::Shown[0].Flags, UINT(MB_ICONINFORMATION));
        }
        t.Gallery->FileOperationRunning = false;
        t.Gallery->InModalLoop = false;
        EXPECT_EQ(t.Send(WM_CLOSE), 0);
        EXPECT_TRUE(Inside::Lifetime(t.Host).Closing);
    }
}

// The surface's first frame: the welcome overlay's line, then layout and captions.
TEST(GalleryMessages, TheFirstFrameMessageReportsTheWelcomeOverlay) {
    GalleryHost t;
    ASSERT_NE(Inside::WelcomeOverlay(t.Host), nullptr);
    const HWND surface = Inside::VideoSurface(t.Host);
    const bool visible = IsWindowVisible(Inside::WelcomeOverlay(t.Host)) != FALSE;
    SetPropW(surface, L"Z9ER_FirstFramePresented", reinterpret_cast<HANDLE>(1));
    t.Gallery->Calls.clear();
    PostMessageW(t.Main.Window, WM_APP_FIRST_FRAME_PRESENTED, 0, 0);
    ASSERT_TRUE(t.Main.PumpUntil([&] { return !t.Gallery->Calls.empty(); }));
    EXPECT_THAT(t.Gallery->Calls, testing::Contains(testing::StartsWith("Layout(")));
    EXPECT_EQ(t.Count(std::wstring(L"WELCOME_OVERLAY_DISMISSED | visible=") + (visible ? L"1" : L"0") +
                      L" | media_identity=0 | first_frame=1"),
              1);
}

// Without a state object nothing is read from lParam, whatever it holds.
TEST(GalleryMessages, AWindowWithoutItsStateAnswersZero) {
    HWND plain = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    for (const UINT message :
         {WM_APP_GALLERY_ACTIVATE_ENTRY, WM_APP_GALLERY_SCAN_PARENT, WM_APP_GALLERY_CLOSE, WM_APP_GALLERY_NAVIGATE,
          WM_APP_GALLERY_RESCAN, WM_APP_GALLERY_OPEN_REQUEST, WM_APP_GALLERY_STOP_RECURSIVE_SCAN,
          WM_APP_GALLERY_CLEAR_HISTORY, WM_APP_GALLERY_HISTORY_MUTATION, WM_APP_GALLERY_CANCEL_FOLDER_SCAN,
          WM_APP_FIRST_FRAME_PRESENTED, WM_APP_MEDIA_BUTTON}) {
        EXPECT_EQ(PlayerHostWindowProc(plain, message, 1, static_cast<LPARAM>(0x1234)), 0) << std::hex << message;
    }
    DestroyWindow(plain);
}

}  // namespace
