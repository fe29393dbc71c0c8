/*
 * Exercises the gallery's library section against real windows, a real list view and the history
 * records in the registry, with time and the loader's reads under the test's control.
 * ShowLibrarySection starts a load, the loader answers with a message to the gallery window, and
 * GalleryProcedure hands it to the library, so a result takes effect once the test pumps messages.
 * Timers run on a manual clock and fire through Advance. Rows land in the shared Listing, from
 * which InsertRowItems fills the list view before ApplyLibraryGroups binds the items to groups.
 * The first tests need no window and check row building, search and progress text directly.
 */
#include "gallery/GalleryLibrary.h"

#include "common/AppMessageIds.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTimerIds.h"
#include "GalleryControlWindows.h"
#include "LibraryHistorySources.h"
#include "ManualGalleryTimers.h"
#include "ManualClock.h"
#include "ReceiverWindow.h"
#include "TestFolders.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Global because the library receives a bare function pointer, which carries no object. SetUp
// empties it, so each fixture test sees its own lines.
std::vector<std::wstring> DebuggerLines;
void RecordDebuggerLine(const wchar_t* line) { DebuggerLines.emplace_back(line); }

// Answers the list view's group messages as comctl32 6 does on Windows, over Wine's real
// list view, which has none. Installed on an empty list; items keep their group here.
class GroupingListView {
public:
    // The subclass stores this object's address as its reference data, so the object must stay in
    // place while installed. Id 1 together with Procedure identifies the subclass, and the
    // destructor passes the same pair to remove it.
    explicit GroupingListView(HWND list) : List(list) {
        SetWindowSubclass(list, &Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
    }
    ~GroupingListView() { RemoveWindowSubclass(List, &Procedure, 1); }
    // A copy would remove the subclass in its own destructor while the original still relied on
    // it.
    GroupingListView(const GroupingListView&) = delete;
    GroupingListView& operator=(const GroupingListView&) = delete;

    bool Enabled = false;
    // Makes LVM_SETITEMW fail when it carries a group. Inserting an item with a group still works,
    // so placeholders can be added while binding existing rows is refused.
    bool RefuseBinding = false;
    std::vector<std::pair<int, std::wstring>> Groups;  // id, header
    // Runs parallel to the list's items. Single insertions and deletions keep it in step, but
    // LVM_DELETEALLITEMS passes straight through, so a test that empties the list after grouping
    // clears this too.
    std::vector<int> ItemGroups;                       // per item
    // As large as the 320 by 32 bitmap the header test paints into, with the same origin.
    RECT HeaderRect{0, 0, 320, 32};

private:
    // A case that breaks out of the switch falls through to the real list view at the end. The
    // cases that return are answered here, some of them after passing a message without group data
    // on to the list view.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
        auto& self = *reinterpret_cast<GroupingListView*>(data);
        switch (message) {
            case LVM_ENABLEGROUPVIEW: {
                const bool on = wParam != 0;
                // Returns 0 when the state already matches and 1 when it changed, as the real
                // message does.
                if (on == self.Enabled) return 0;
                self.Enabled = on;
                return 1;
            }
            case LVM_ISGROUPVIEWENABLED:
                return self.Enabled;
            case LVM_REMOVEALLGROUPS:
                self.Groups.clear();
                return 0;
            case LVM_SETGROUPMETRICS:
                return 0;
            case LVM_INSERTGROUP: {
                const auto* group = reinterpret_cast<const LVGROUP*>(lParam);
                // Appends whatever index wParam asks for, so Groups holds the order of the
                // insertions. The header is copied, and the caller's buffer may go away
                // afterwards.
                self.Groups.emplace_back(group->iGroupId, group->pszHeader);
                return static_cast<LRESULT>(self.Groups.size() - 1);
            }
            // wParam is the group's id, not its index. Each known group gets the same rectangle,
            // and an unknown id gets FALSE with the caller's rectangle untouched.
            case LVM_GETGROUPRECT:
                for (const auto& group : self.Groups) {
                    if (group.first != static_cast<int>(wParam)) continue;
                    *reinterpret_cast<RECT*>(lParam) = self.HeaderRect;
                    return TRUE;
                }
                return FALSE;
            case LVM_INSERTITEMW: {
                // Works on a copy because the group flag is stripped before the real list view
                // sees the item, and the caller's structure is const here.
                LVITEMW item = *reinterpret_cast<const LVITEMW*>(lParam);
                const int group = (item.mask & LVIF_GROUPID) ? item.iGroupId : I_GROUPIDNONE;
                item.mask &= ~LVIF_GROUPID;
                const LRESULT index = DefSubclassProc(window, message, wParam, reinterpret_cast<LPARAM>(&item));
                // Uses the index the list view returned rather than the one requested, since the
                // control may place the item elsewhere, such as at the end when iItem is too
                // large. A result of -1 adds nothing, which keeps both lists the same length.
                if (index >= 0) self.ItemGroups.insert(self.ItemGroups.begin() + index, group);
                return index;
            }
            case LVM_DELETEITEM: {
                const LRESULT done = DefSubclassProc(window, message, wParam, lParam);
                // Erases after the list view has confirmed the deletion. A refused index therefore
                // neither shifts the groups nor reaches erase out of range.
                if (done) self.ItemGroups.erase(self.ItemGroups.begin() + static_cast<int>(wParam));
                return done;
            }
            case LVM_SETITEMW:
            case LVM_GETITEMW: {
                LVITEMW& item = *reinterpret_cast<LVITEMW*>(lParam);
                // Items without group data need no translation and go to the real list view
                // unchanged.
                if (!(item.mask & LVIF_GROUPID)) break;
                if (item.iItem < 0 || item.iItem >= static_cast<int>(self.ItemGroups.size())) return FALSE;
                if (message == LVM_SETITEMW) {
                    // Returns before the other fields are forwarded, so a refused binding leaves
                    // the whole item as it was.
                    if (self.RefuseBinding) return FALSE;
                    self.ItemGroups[item.iItem] = item.iGroupId;
                } else {
                    item.iGroupId = self.ItemGroups[item.iItem];
                }
                // The caller's own structure is passed on, so the group bit is taken out for the
                // call and put back afterwards. When the group was the sole flag, nothing is left
                // to forward and the answer is TRUE: a mask of LVIF_GROUPID becomes 0 and the list
                // view is not called.
                const UINT mask = item.mask;
                item.mask &= ~LVIF_GROUPID;
                const LRESULT done = item.mask ? DefSubclassProc(window, message, wParam, lParam) : TRUE;
                item.mask = mask;
                return done;
            }
            default:
                break;
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND List;
};

// A main window that answers the gallery's request to cancel its folder scan.
LRESULT MainWindowAnswer = 0;
// Reads a global because a window procedure has no object here. An answer of 0 means the scan was
// not cancelled, and the scan test uses 1 for cancelled.
LRESULT CALLBACK MainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_GALLERY_CANCEL_FOLDER_SCAN) return MainWindowAnswer;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Returns at most 599 characters, as the buffer also holds the terminator. A window without text
// gives an empty string.
std::wstring TextOf(HWND window) {
    wchar_t text[600] = {};
    GetWindowTextW(window, text, 600);
    return text;
}

// Fields other than these three keep the defaults of PlaybackHistoryEntry, so a test sets the
// flags and times it cares about itself.
PlaybackHistoryEntry HistoryEntry(const std::wstring& path, std::int64_t positionUs, std::int64_t durationUs) {
    PlaybackHistoryEntry entry;
    entry.Path = path;
    entry.PositionUs = positionUs;
    entry.DurationUs = durationUs;
    return entry;
}

// Removes the whole tree for the current user, including anything stored there outside the tests.
// It runs before and after each fixture test, so records written by one test cannot show up as
// rows in the next. A missing key is no problem, as the result is ignored.
void DeleteProductKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida"); }

// A gallery window with a real list view, search and path edits, its library on manual
// timers and the real history store, and the loader's messages handed to the library.
class LibrarySectionTest : public ::testing::Test {
protected:
    // The order matters: the common controls are registered before the list view is created, and
    // the windows exist before the loader starts, because the loader is given the gallery window
    // to send its messages to.
    void SetUp() override {
        DeleteProductKey();
        DebuggerLines.clear();
        MainWindowAnswer = 0;
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        RegisterTestWindowClass(L"Z9LibraryTestGallery", &GalleryProcedure);
        RegisterTestWindowClass(L"Z9LibraryTestMain", &MainWindowProcedure);
        // A message-only window, which is never shown and serves to answer the library's request
        // to cancel a scan.
        Main = CreateWindowExW(0, L"Z9LibraryTestMain", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        View.GalleryWindow = CreateOwnedTestWindow(L"Z9LibraryTestGallery", L"Gallery",
                                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, 640, 480, this);
        View.ListView =
            CreateTestChild(View.GalleryWindow, WC_LISTVIEWW, WS_CHILD | WS_VISIBLE | LVS_ICON, 0, 40, 620, 400);
        View.SearchEdit = CreateTestChild(View.GalleryWindow, L"EDIT", WS_CHILD | WS_VISIBLE, 0, 0, 200, 20);
        View.PathEdit = CreateTestChild(View.GalleryWindow, L"EDIT", WS_CHILD | WS_VISIBLE, 220, 0, 300, 20);
        View.MainWindow = Main;
        View.State = &Listing;
        View.ListBackgroundColor = RGB(0x10, 0x20, 0x30);
        Library.StartLoader(View.GalleryWindow);
    }
    // Releases the source first, because a test may end with a read still held and the loader's
    // thread could not finish. The registry key goes last, once the threads have ended and nothing
    // is reading the history any more.
    void TearDown() override {
        Source.Release();
        Library.StopLoader();
        DestroyWindow(View.GalleryWindow);
        DestroyWindow(Main);
        EXPECT_TRUE(WaitForLoaderThreadsToEnd());
        DeleteProductKey();
    }

    static LRESULT CALLBACK GalleryProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // The pointer is null until the window's user data is set, so messages sent during
        // creation fall through to DefWindowProcW.
        auto* self = reinterpret_cast<LibrarySectionTest*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_APP_LIBRARY_LOADED) {
            self->Library.OnLibraryLoaded(self->View, lParam);
            // Counts each loaded message that reaches the window, even one the library ignores.
            // Failure notices and direct calls to OnLibraryLoaded are not counted.
            ++self->Results;
            return 0;
        }
        if (self && message == WM_APP_LIBRARY_LOAD_FAILED) {
            self->Library.OnLibraryLoadFailed(self->View, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Runs the timers due after `milliseconds` as the gallery window's procedure would.
    void Advance(std::uint64_t milliseconds) {
        // Other timers that come due, such as the group recap timer, are ignored. The handlers run
        // synchronously, but a load they start still needs pumping before its result arrives.
        for (const UINT_PTR id : Timers.Advance(milliseconds)) {
            if (id == TIMER_GALLERY_LIBRARY_TIMEOUT) Library.OnLibraryTimeout(View);
            if (id == TIMER_GALLERY_LIBRARY_REFRESH) Library.OnLibraryRefreshTimer(View);
        }
    }
    // True means that loading has ended, not that it succeeded, and it returns at once when no
    // load is running. The manual timers cannot fire while this pumps, so a slow machine does not
    // trigger the library's own timeout.
    bool PumpUntilLoaded() {
        return ReceiverWindow::PumpUntil([&] { return !Library.State().LibraryLoading; });
    }
    // The first string is the title and the second the detail line. Both are empty when nothing
    // should be shown.
    std::pair<std::wstring, std::wstring> EmptyTexts() {
        std::pair<std::wstring, std::wstring> texts;
        Library.EmptyStateText(View, texts.first, texts.second);
        return texts;
    }
    // A file the history knows as opened, each one later than the one before; its identity
    // path is what the rows carry.
    std::wstring OpenedFile(const std::wstring& name, bool favorite) {
        // The file must exist on disk because its identity is probed from it. The record is
        // written under that identity, and its path may be spelled differently from Folder's, so
        // tests compare rows with the returned value.
        const std::wstring file = Folder.File(name);
        EXPECT_TRUE(z9test::WriteFileBytes(file, "video"));
        MediaFileIdentity identity;
        EXPECT_TRUE(ProbeMediaFileIdentity(file, identity));
        PlaybackHistoryEntry entry;
        entry.Path = identity.IdentityPath;
        entry.SizeBytes = identity.SizeBytes;
        entry.LastWriteTicks = identity.LastWriteTicks;
        // The assignments run from right to left: OpenTime moves on by 10,000,000 units of 100 ns,
        // one second, and then all three times take the new value. A file opened second is
        // therefore exactly one second newer than the first, which makes the newest-first order
        // predictable.
        entry.FirstSeenFileTime = entry.LastOpenedFileTime = entry.LastPlayedFileTime = OpenTime += 10'000'000;
        entry.PlayCount = 1;
        entry.Favorite = favorite;
        UniqueHkey key;
        DWORD disposition = 0;
        EXPECT_TRUE(PlaybackHistoryStore::OpenRecordKey(identity, true, key, disposition));
        EXPECT_TRUE(PlaybackHistoryStore::WriteRecord(key.Get(), entry));
        return identity.IdentityPath;
    }
    // The list view items the visible list would insert: one per row, its index as parameter.
    void InsertRowItems() {
        for (std::size_t row = 0; row < Listing.Listing.size(); ++row) {
            LVITEMW item{};
            // Sets no group, so the items start out ungrouped and ApplyLibraryGroups has to bind
            // them. That is the step RefuseBinding makes fail.
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = static_cast<int>(row);
            item.pszText = Listing.Listing[row].Name.data();
            item.lParam = static_cast<LPARAM>(row);
            ListView_InsertItem(View.ListView, &item);
        }
    }

    // Members are built in this order and destroyed in reverse. Timers refers to Clock, and
    // Library to Source and Timers, so each must be declared after what it uses.
    z9test::TempFolder Folder;
    HeldHistorySource Source;
    testsupport::ManualClock Clock;
    ManualTimers Timers{Clock};
    GalleryLibrary Library{Source, Timers, &RecordDebuggerLine};
    GalleryListingState Listing;
    GalleryLibraryView View;
    HWND Main = nullptr;
    int Results = 0;
    std::uint64_t OpenTime = 133'000'000'000'000'000ULL;
};

// Passes one entry at a time through MakeLibraryRow. Group 10 holds recent videos and group 20
// favourites.
TEST(LibraryRows, RowsFromHistoryEntries) {
    struct Case {
        const char* Name;
        std::wstring Path;
        std::int64_t Position, Duration;
        bool Completed, Favorite, Unavailable;
        std::int32_t Group;
        std::wstring RowName, Label;
        std::int32_t Progress;
    };
    // Progress is position over duration, rounded down and held at 99 until Completed is set: 999
    // of 1000 gives 99, and so does 1500 of 1000. A completed entry gives 100 even at position 10,
    // and a duration of 0 gives -1 for unknown. The label stays empty unless there is progress, a
    // star or the unavailable note to show. A path without a file name, such as a drive root,
    // serves as its own name.
    const Case cases[] = {
        {"not started", L"C:\\Videos\\Film.mp4", 0, 1000, false, false, false, 10, L"Film.mp4", L"Film.mp4", 0},
        {"nearly done is not done", L"C:\\Film.mp4", 999, 1000, false, false, false, 10, L"Film.mp4", L"Film.mp4", 99},
        {"past the end", L"C:\\Film.mp4", 1500, 1000, false, false, false, 10, L"Film.mp4", L"Film.mp4", 99},
        {"completed", L"C:\\Film.mp4", 10, 1000, true, false, false, 10, L"Film.mp4", L"Film.mp4", 100},
        {"never played: no label", L"D:/Clips/a.mkv", 0, 0, false, false, false, 10, L"a.mkv", L"", -1},
        {"favourites group stars", L"C:\\Film.mp4", 0, 0, false, false, false, 20, L"Film.mp4", L"\u2605  Film.mp4",
         -1},
        {"a favourite stars in recent", L"C:\\Film.mp4", 5, 10, false, true, false, 10, L"Film.mp4",
         L"\u2605  Film.mp4", 50},
        {"unavailable without a label", L"C:\\Film.mp4", 0, 0, false, false, true, 10, L"Film.mp4",
         L"Film.mp4  \u00B7  Unavailable", -1},
        {"unavailable favourite", L"C:\\Film.mp4", 0, 0, false, true, true, 20, L"Film.mp4",
         L"\u2605  Film.mp4  \u00B7  Unavailable", -1},
        {"a share's file", L"\\\\server\\share\\Film.mp4", 0, 0, false, false, false, 10, L"Film.mp4", L"", -1},
        {"a bare share", L"\\\\server\\share", 0, 0, false, false, false, 10, L"\\\\server\\share", L"", -1},
        {"a drive root", L"C:\\", 0, 0, false, false, false, 10, L"C:\\", L"", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        PlaybackHistoryEntry entry = HistoryEntry(c.Path, c.Position, c.Duration);
        entry.Completed = c.Completed;
        entry.Favorite = c.Favorite;
        entry.Unavailable = c.Unavailable;
        entry.SizeBytes = 42;
        entry.LastWriteTicks = 7;
        // Three different times, with the largest in the field that would normally be the oldest.
        // A row that simply took the last opened time would show 10 instead of 30.
        entry.FirstSeenFileTime = 30;
        entry.LastOpenedFileTime = 10;
        entry.LastPlayedFileTime = 20;
        const GalleryEntry row = MakeLibraryRow(entry, c.Group);
        EXPECT_EQ(c.RowName, row.Name);
        EXPECT_EQ(c.Label, row.DisplayLabel);
        EXPECT_EQ(c.Progress, row.ProgressPercent);
        EXPECT_EQ(c.Path, row.FullPath);
        EXPECT_FALSE(row.IsFolder);
        EXPECT_EQ(42u, row.SizeBytes);
        EXPECT_EQ(30u, row.ModifiedTime) << "the latest of the three times";
        EXPECT_TRUE(row.HasIdentityLastWriteTicks);
        EXPECT_EQ(7, row.IdentityLastWriteTicks);
    }
}

// Each search token must begin a word of the file name, and the words must come in the same order
// as the tokens, ignoring case.
TEST(LibraryRows, SearchMatchesWordBeginningsInOrder) {
    struct Case {
        std::wstring Search, Path;
        bool Accepted;
    };
    // For "Mov 20", the name "My Movie 2024" matches Movie and then 2024, while "2024 Movie" fails
    // because nothing after Movie begins with 20. An empty search accepts everything, but "--"
    // contains no token and accepts nothing. The extension counts as a word, so "mp4" matches.
    const Case cases[] = {
        {L"Mov 20", L"C:\\V\\My Movie 2024.mp4", true},
        {L"Mov 20", L"C:\\V\\2024 Movie.mp4", false},
        {L"--", L"C:\\V\\a-b.mp4", false},
        {L"", L"C:\\V\\anything.mp4", true},
        {L"MOV", L"C:\\V\\my movie.mp4", true},
        {L"movie", L"C:\\V\\Mov.mp4", false},  // a word shorter than the token
        {L"a a", L"C:\\V\\a.mp4", false},      // one word matches one token only
        {L"a a", L"C:\\V\\a b a.mp4", true},
        {L"videos", L"C:\\Videos\\film.mp4", false},  // the folder is not searched
        {L"mp4", L"C:\\V\\film.mp4", true},
        {std::wstring(512, L'a'), L"C:\\V\\aaaa.mp4", false},
    };
    for (const auto& c : cases) {
        // Narrows character by character, which works because the searches here are plain ASCII.
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.Search.begin(), c.Search.end()) << "\"");
        std::vector<GalleryEntry> entries;
        std::vector<std::int32_t> groups;
        CollectLibraryRows(c.Search, {HistoryEntry(c.Path, 0, 0)}, 20, entries, groups);
        EXPECT_EQ(c.Accepted ? 1u : 0u, entries.size());
        // The groups run parallel to the entries, so a rejected entry must leave no group behind
        // either.
        EXPECT_EQ(c.Accepted ? std::vector<std::int32_t>{20} : std::vector<std::int32_t>{}, groups);
    }
}

TEST(LibraryRows, ProgressText) {
    // A negative percentage means unknown and gives no text, while 0 is a real value and is shown.
    // Values above 100 are cut to 100.
    const std::pair<std::int32_t, std::wstring> cases[] = {{-1, L""}, {0, L"0%"}, {99, L"99%"}, {150, L"100%"}};
    for (const auto& [percent, text] : cases) EXPECT_EQ(text, FormatProgressPercent(percent)) << percent;
}

// Entering the library saves the folder view and shows the history's rows; leaving puts
// the listing, selection, sort, status and search text back.
TEST_F(LibrarySectionTest, ShowLoadsTheHistoryAndLeaveRestoresTheFolderView) {
    // Opened first and marked as a favourite, so it yields two rows: one in the recent group
    // behind the newer clip, and one among the favourites.
    const std::wstring both = OpenedFile(L"Both Movie.mp4", true);
    const std::wstring recent = OpenedFile(L"Recent Clip.mp4", false);
    GalleryEntry folderVideo;
    folderVideo.Name = L"Folder.mp4";
    GalleryEntry subfolder;
    subfolder.IsFolder = true;
    Listing.Listing = {folderVideo, subfolder};
    // The saved state differs from what the library sets for itself, such as sort mode 1 ascending
    // against 3 descending, so a value that was not restored would show up after leaving.
    Listing.SelectedKeys = {L"c:\\folder.mp4"};
    Listing.FocusKey = L"c:\\folder.mp4";
    Listing.SortMode = 1;
    Listing.SortAscending = true;
    Listing.StatusText = L"Some status";
    Listing.CurrentFolder = L"C:\\Videos";
    Listing.ScrollAnchor.Index = 4;
    SetWindowTextW(View.SearchEdit, L"fold");

    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    EXPECT_TRUE(Library.State().LibraryMode);
    // The load still counts as running, however fast the loader is, because its result arrives as
    // a window message and none has been pumped yet.
    EXPECT_TRUE(Library.State().LibraryLoading);
    EXPECT_EQ(20000u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));
    EXPECT_EQ(30000u, Timers.Period(TIMER_GALLERY_LIBRARY_REFRESH));
    EXPECT_EQ(L"", TextOf(View.SearchEdit));
    EXPECT_EQ(L"Library", TextOf(View.PathEdit));
    EXPECT_TRUE(Listing.Listing.empty());
    EXPECT_EQ(L"", Listing.StatusText);
    EXPECT_EQ(3, Listing.SortMode);
    EXPECT_FALSE(Listing.SortAscending);
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"Loading video library",
                                                     L"Reading saved video records without blocking navigation"}),
              EmptyTexts());

    ASSERT_TRUE(PumpUntilLoaded());
    const auto& state = Library.State();
    ASSERT_EQ(3u, Listing.Listing.size());
    EXPECT_EQ(recent, Listing.Listing[0].FullPath) << "newest opened first";
    EXPECT_EQ(both, Listing.Listing[1].FullPath);
    EXPECT_EQ(both, Listing.Listing[2].FullPath);
    // One group per row, in row order. Two recent rows and one favourite make 10, 10, 20, while
    // the video count below takes the file in both groups once.
    EXPECT_EQ((std::vector<std::int32_t>{10, 10, 20}), state.LibraryRowGroups);
    EXPECT_EQ(2u, state.LibraryVideoCount) << "a favourite also recent counts once";
    EXPECT_EQ(3u, Listing.FileCount);
    EXPECT_FALSE(state.LibraryUnavailable || state.LibraryPartial);
    EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));

    SetWindowTextW(View.SearchEdit, L"rec");
    // Passing false filters the rows from the data already loaded, whereas true asks the loader
    // again. "rec" begins a word in "Recent Clip.mp4" and none in "Both Movie.mp4", and the result
    // is there without pumping.
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, false));  // the search debounce
    ASSERT_EQ(1u, Listing.Listing.size());
    EXPECT_EQ(recent, Listing.Listing[0].FullPath);
    EXPECT_FALSE(state.LibraryLoading) << "the stored data is reused";

    ASSERT_TRUE(Library.LeaveLibrary(View));
    EXPECT_FALSE(state.LibraryMode);
    ASSERT_EQ(2u, Listing.Listing.size());
    EXPECT_EQ(L"Folder.mp4", Listing.Listing[0].Name);
    EXPECT_EQ(std::unordered_set<std::wstring>{L"c:\\folder.mp4"}, Listing.SelectedKeys);
    EXPECT_EQ(L"c:\\folder.mp4", Listing.FocusKey);
    EXPECT_EQ(1, Listing.SortMode);
    EXPECT_TRUE(Listing.SortAscending);
    EXPECT_EQ(4, Listing.ScrollAnchor.Index);
    EXPECT_EQ(L"Some status", Listing.StatusText);
    // The test never set these counts, so they have to reflect the restored rows: one video and
    // one subfolder.
    EXPECT_EQ(1u, Listing.FileCount);
    EXPECT_EQ(1u, Listing.FolderCount);
    EXPECT_EQ(L"fold", TextOf(View.SearchEdit));
    EXPECT_EQ(L"C:\\Videos", TextOf(View.PathEdit));
    EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_LIBRARY_REFRESH));
    EXPECT_FALSE(Library.LeaveLibrary(View)) << "already in folder mode";
}

// A load past 20 s gives up; F5 asks again. A late result of the abandoned load is dropped.
TEST_F(LibrarySectionTest, ALoadPastTwentySecondsTimesOutAndF5Retries) {
    OpenedFile(L"Film.mp4", false);
    // Must come before the library is shown, or the read could finish before it is held.
    Source.Hold();
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    // Waits until the loader is inside the read, so the timeout abandons a load that is really in
    // progress rather than one still waiting to start.
    ASSERT_TRUE(Source.WaitForRead());
    // 19,999 ms is one short of the limit, and the next single millisecond reaches exactly 20,000.
    // Together they pin the boundary from both sides without any real waiting.
    Advance(19999);
    EXPECT_TRUE(Library.State().LibraryLoading);
    Advance(1);
    EXPECT_FALSE(Library.State().LibraryLoading);
    EXPECT_TRUE(Library.State().LibraryTimedOut);
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"Video library unavailable",
                                                     L"Library loading timed out. Press F5 to retry"}),
              EmptyTexts());

    // Lets the abandoned read finish alongside the retry. Results would also count a message the
    // library dropped, so a value of 1 shows that none from the old load had reached the window by
    // then.
    Source.Release();
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));  // F5
    EXPECT_FALSE(Library.State().LibraryTimedOut);
    ASSERT_TRUE(PumpUntilLoaded());
    EXPECT_EQ(1u, Listing.Listing.size());
    EXPECT_EQ(1, Results) << "only the retry's result was posted";
}

// Only the outstanding request's answers count: forged ids and other generations change
// nothing; its failure notice keeps the rows shown and says the library is unavailable.
TEST_F(LibrarySectionTest, OnlyTheOutstandingRequestsAnswersCount) {
    OpenedFile(L"Film.mp4", false);
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    ASSERT_TRUE(PumpUntilLoaded());
    ASSERT_EQ(1u, Listing.Listing.size());
    // Keeps the second request unanswered while the test delivers its own answers. TearDown
    // releases it.
    Source.Hold();
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));  // F5
    const std::uint64_t outstanding = Library.State().LibraryRequestGeneration;
    ASSERT_NE(0u, outstanding);

    // Neither call matches the request in progress: 999 is not a result the loader handed out, and
    // the failure carries the generation one below the current one. The load must stay pending
    // with its timeout still armed.
    Library.OnLibraryLoaded(View, 999);
    Library.OnLibraryLoadFailed(View, static_cast<WPARAM>(outstanding - 1), 8);
    EXPECT_TRUE(Library.State().LibraryLoading);
    EXPECT_EQ(20000u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));

    // The same call as before, now with the matching generation, so the generation alone decides
    // whether the failure is accepted.
    Library.OnLibraryLoadFailed(View, static_cast<WPARAM>(outstanding), 8);
    EXPECT_FALSE(Library.State().LibraryLoading);
    EXPECT_TRUE(Library.State().LibraryUnavailable);
    EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));
    EXPECT_EQ(1u, Listing.Listing.size()) << "the rows already shown stay";
}

// The 30 s reload shows nothing while it runs and changes nothing when the history did
// not; a changed history replaces the rows.
TEST_F(LibrarySectionTest, TheSilentReloadReplacesRowsOnlyWhenTheHistoryChanged) {
    OpenedFile(L"First.mp4", false);
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    ASSERT_TRUE(PumpUntilLoaded());
    ASSERT_EQ(1u, Listing.Listing.size());
    // Serves as a marker: replacing the rows clears the focus key, as the end of the test shows.
    // If it survives the first reload, the rows were left alone.
    Listing.FocusKey = L"kept while nothing changed";

    // The refresh timer fires here and starts a load with its own 20 s timeout. Nothing is pumped,
    // so the load is still pending for the checks that follow.
    Advance(30000);
    EXPECT_TRUE(Library.State().LibrarySilentRefresh);
    EXPECT_EQ(20000u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));
    Listing.Listing.clear();  // as if a search hid every row: no loading text for a silent reload
    EXPECT_NE(L"Loading video library", EmptyTexts().first);
    ASSERT_TRUE(PumpUntilLoaded());
    EXPECT_FALSE(Library.State().LibrarySilentRefresh);
    EXPECT_EQ(L"kept while nothing changed", Listing.FocusKey);

    // Changes the stored history, so the next reload finds a difference and replaces the rows,
    // including the list the test emptied above.
    OpenedFile(L"Second.mp4", false);
    Advance(30000);
    ASSERT_TRUE(PumpUntilLoaded());
    EXPECT_EQ(2u, Listing.Listing.size());
    EXPECT_EQ(L"", Listing.FocusKey);
}

// The texts of an empty list: the folder's, then the library's by its load state.
TEST_F(LibrarySectionTest, EmptyListTexts) {
    struct Case {
        const char* Name;
        bool ScanPending, Recursive;
        std::wstring Status;
        bool HasListing;
        std::wstring Title, Detail;
    };
    // The checks have a priority: a pending scan comes before a status text, which comes before
    // the empty folder. Entries that exist while none is visible mean that the search hides them.
    const Case folderCases[] = {
        {"recursive scan", true, true, L"", false, L"Scanning videos in subfolders",
         L"Searching nested folders; use Home > Folder options to stop"},
        {"scan", true, false, L"", false, L"Scanning videos", L"This folder will appear when scanning is complete"},
        {"unavailable folder", false, false, L"Access denied", false, L"Folder unavailable",
         L"Check the drive and choose another folder"},
        {"empty folder", false, false, L"", false, L"This folder is empty",
         L"Choose another folder or add video files"},
        {"search hides all", false, false, L"", true, L"No matching videos or folders", L"Try a different search"},
    };
    for (const auto& c : folderCases) {
        SCOPED_TRACE(c.Name);
        Listing.ScanPending = c.ScanPending;
        Listing.RecursiveScan = c.Recursive;
        Listing.StatusText = c.Status;
        // One blank entry stands for a folder with content. VisibleEntries and the list view stay
        // empty, so it counts as hidden.
        Listing.Listing.assign(c.HasListing ? 1 : 0, GalleryEntry{});
        EXPECT_EQ((std::pair{c.Title, c.Detail}), EmptyTexts());
    }
    Listing = GalleryListingState{};
    // An entry is due to be shown but the list view has no item yet. A text here would flash up
    // while the rows are still being inserted.
    Listing.VisibleEntries = {0};
    EXPECT_EQ(L"", EmptyTexts().first) << "the insertion is not finished";
    Listing.VisibleEntries.clear();
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // LVITEMW wants a non-const pointer even for insertion, where the text is merely read.
    item.pszText = const_cast<wchar_t*>(L"x");
    ListView_InsertItem(View.ListView, &item);
    EXPECT_EQ(L"", EmptyTexts().first) << "the list has items";
    ListView_DeleteAllItems(View.ListView);

    struct LibraryCase {
        const char* Name;
        bool NoTimer, Inaccessible, Incomplete;
        std::wstring Title, Detail;
    };
    // The history holds no files, so no rows hide the text and each title depends on how the load
    // went. Without a timer a load could never time out, and the library reports itself
    // unavailable.
    const LibraryCase libraryCases[] = {
        {"no timer", true, false, false, L"Video library unavailable",
         L"Could not read the saved library. Press F5 to retry"},
        {"store not accessible", false, true, false, L"Video library unavailable",
         L"Could not read the saved library. Press F5 to retry"},
        {"incomplete", false, false, true, L"Video library partially unavailable",
         L"Some saved records could not be read. Press F5 to retry"},
        {"nothing in the history", false, false, false, L"No recent or favorite videos",
         L"Open a video or add it to Favorites"},
    };
    for (const auto& c : libraryCases) {
        SCOPED_TRACE(c.Name);
        Timers.Refuse = c.NoTimer;
        Source.Inaccessible = c.Inaccessible;
        Source.MarkIncomplete = c.Incomplete;
        // Each case forces a new load, because the source's settings take effect when it is read
        // and the data from the previous case must not be reused.
        ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
        ASSERT_TRUE(PumpUntilLoaded());
        EXPECT_EQ((std::pair{c.Title, c.Detail}), EmptyTexts());
    }
    Timers.Refuse = false;
    Source.Inaccessible = false;
    Source.MarkIncomplete = false;
    // The text changes with no reload in between, so EmptyStateText must read the search edit when
    // it is called.
    SetWindowTextW(View.SearchEdit, L"zzz");
    EXPECT_EQ((std::pair<std::wstring, std::wstring>{L"No matching library videos",
                                                     L"Try another title or clear the search"}),
              EmptyTexts());
}

// A running folder scan is cancelled first; a main window that does not cancel it keeps
// the folder shown.
TEST_F(LibrarySectionTest, ShowingTheLibraryNeedsTheFolderScanCancelled) {
    // Sets up a running scan by state alone. The main window does nothing but return its answer,
    // so clearing the pending scan and its folder is up to the library.
    Listing.ScanPending = true;
    Listing.PendingScanFolder = L"C:\\Videos";
    MainWindowAnswer = 0;
    EXPECT_FALSE(Library.ShowLibrarySection(View, 8, true));
    EXPECT_FALSE(Library.State().LibraryMode);
    EXPECT_TRUE(Listing.ScanPending);
    MainWindowAnswer = 1;
    EXPECT_TRUE(Library.ShowLibrarySection(View, 8, true));
    EXPECT_TRUE(Library.State().LibraryMode);
    EXPECT_FALSE(Listing.ScanPending);
    EXPECT_EQ(L"", Listing.PendingScanFolder);
}

// Wine's list view has no groups: the rows stay, ungrouped, with the status text, the
// debugger line and the recap timer.
TEST_F(LibrarySectionTest, WithoutListGroupsTheRowsStayUngrouped) {
    // A favourite that was also opened recently gives two rows, which is why two items are
    // expected from one file.
    OpenedFile(L"Film.mp4", true);
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    ASSERT_TRUE(PumpUntilLoaded());
    InsertRowItems();
    // A leftover value that must be reset to -1, so that a column count from an earlier layout is
    // not kept.
    Listing.GroupColumnCount = 5;
    Library.ApplyLibraryGroups(View);
    EXPECT_FALSE(Library.State().LibraryGroupsShown);
    EXPECT_EQ(2, ListView_GetItemCount(View.ListView)) << "the rows only, no placeholder";
    EXPECT_EQ(L"Library group layout unavailable \u2014 videos remain accessible.", Listing.StatusText);
    EXPECT_EQ(std::vector<std::wstring>{L"Q9_LIBRARY_GROUPS_UNAVAILABLE | fallback=ungrouped_visible_rows\n"},
              DebuggerLines);
    EXPECT_EQ(100u, Timers.Period(TIMER_GALLERY_GROUP_RECAP));
    EXPECT_EQ(-1, Listing.GroupColumnCount);
    EXPECT_FALSE(Library.State().LibraryGroupCapped[0] || Library.State().LibraryGroupCapped[1]);

    // On an empty list the attempt to group needs an item of its own, which has to be gone again
    // when grouping fails.
    ListView_DeleteAllItems(View.ListView);
    Library.ApplyLibraryGroups(View);
    EXPECT_EQ(0, ListView_GetItemCount(View.ListView)) << "the temporary item is gone";
}

// The grouped path, on a list view that answers the group messages as on Windows.
TEST_F(LibrarySectionTest, GroupsShowRowsAndPlaceholders) {
    // Lives in the test body, so it is destroyed and its subclass removed before TearDown destroys
    // the list view.
    GroupingListView grouping(View.ListView);
    OpenedFile(L"Film.mp4", false);
    Source.Hold();
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    ASSERT_TRUE(Source.WaitForRead());
    // The held read keeps the library in its loading state. Both groups are empty, so each gets a
    // placeholder item, which accounts for the two items and the groups 10 and 20.
    Library.ApplyLibraryGroups(View);  // nothing loaded yet
    EXPECT_TRUE(Library.State().LibraryGroupsShown);
    EXPECT_TRUE(grouping.Enabled);
    ASSERT_EQ(2, ListView_GetItemCount(View.ListView));
    EXPECT_EQ((std::vector<int>{10, 20}), grouping.ItemGroups);
    wchar_t text[64] = {};
    ListView_GetItemText(View.ListView, 0, 0, text, 64);
    EXPECT_STREQ(L"Loading videos...", text);

    Source.Release();
    ASSERT_TRUE(PumpUntilLoaded());
    // Does what the visible list would do when rows arrive: old items out, new ones in. The groups
    // kept by the subclass are cleared by hand to match.
    ListView_DeleteAllItems(View.ListView);
    grouping.ItemGroups.clear();
    InsertRowItems();
    Library.ApplyLibraryGroups(View);
    ASSERT_TRUE(Library.State().LibraryGroupsShown);
    EXPECT_EQ((std::vector<std::pair<int, std::wstring>>{{10, L"Recent  \u00B7  newest first  (1)"},
                                                         {20, L"Favorites  (0)"}}),
              grouping.Groups);
    EXPECT_EQ((std::vector<int>{10, 20}), grouping.ItemGroups) << "the row bound, a placeholder for the favourites";
    ListView_GetItemText(View.ListView, 1, 0, text, 64);
    EXPECT_STREQ(L"No videos in this section", text);
    EXPECT_TRUE(DebuggerLines.empty());

    // The row now fails to bind, so the library has to undo the grouped layout. The debugger lines
    // were empty just before, so both lines come from this call, with the failed binding reported
    // ahead of the fallback.
    grouping.RefuseBinding = true;
    Library.ApplyLibraryGroups(View);
    EXPECT_FALSE(Library.State().LibraryGroupsShown);
    EXPECT_FALSE(grouping.Enabled);
    EXPECT_EQ(1, ListView_GetItemCount(View.ListView)) << "the placeholder went, the row stayed";
    EXPECT_EQ((std::vector<std::wstring>{L"Q9_LIBRARY_GROUP_BINDING_FAILED | fallback=ungrouped_visible_rows\n",
                                         L"Q9_LIBRARY_GROUPS_UNAVAILABLE | fallback=ungrouped_visible_rows\n"}),
              DebuggerLines);
}

// A group header painted into a memory bitmap: the background, the chevron pointing right
// for a capped group and down for an open one, in the theme's colours, and the text.
TEST_F(LibrarySectionTest, GroupHeaderPaintsItsChevronAndText) {
    GroupingListView grouping(View.ListView);
    // With an empty history both groups still exist, each with a placeholder, so there is a header
    // to paint.
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    ASSERT_TRUE(PumpUntilLoaded());
    Library.ApplyLibraryGroups(View);
    ASSERT_TRUE(grouping.Enabled);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 320;
    // A negative height makes the bitmap top-down, so row 0 is the top and a pixel sits at y * 320
    // + x. At 32 bits per pixel the rows need no padding.
    info.bmiHeader.biHeight = -32;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const auto pixel = [&](int x, int y) {
        // The bitmap keeps red in the high byte of the colour and COLORREF keeps it in the low
        // one, so the channels are taken apart and put together again before comparing.
        const DWORD value = static_cast<const DWORD*>(bits)[y * 320 + x];
        return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    };
    // 96 dpi: inset 10, c 5, m 16; capped: (10, 11) to (15, 16) to (10, 21); open (d 2):
    // (8, 14) to (12, 18) to (17, 14).
    struct Case {
        const char* Name;
        bool Modern, Open;
        COLORREF Pen;
        std::vector<POINT> OnChevron;
    };
    // The points cover both strokes of each chevron. Capped, (12, 13) lies on the way down to the
    // tip and (12, 19) on the way back. Open, the second stroke falls from y 18 to 14 over five
    // pixels, so x 13 is at 17.2, drawn at 17, and x 15 at 15.6, drawn at 16.
    const Case cases[] = {
        {"capped, modern", true, false, RGB(0x9E, 0xB9, 0xD1), {{10, 11}, {12, 13}, {14, 15}, {12, 19}}},
        {"open, classic", false, true, RGB(0xB4, 0xBC, 0xC6), {{8, 14}, {10, 16}, {13, 17}, {15, 16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        View.ModernTheme = c.Modern;
        // Group 10 starts out capped, and the toggle flips it once for the second case. The cases
        // therefore depend on their order.
        if (c.Open) Library.ToggleGroupCapped(10);
        ASSERT_TRUE(Library.PaintLibraryGroupHeader(View, dc, 10));
        // GDI may batch drawing calls, so they must be carried out before the bitmap's memory is
        // read directly.
        GdiFlush();
        EXPECT_EQ(View.ListBackgroundColor, pixel(300, 2));
        for (const POINT& p : c.OnChevron) EXPECT_EQ(c.Pen, pixel(p.x, p.y)) << p.x << "," << p.y;
        // Both cases paint into the same bitmap. For the open one, (10, 11) was the start of the
        // capped chevron, so this also shows that the background was painted over the earlier
        // drawing.
        EXPECT_EQ(View.ListBackgroundColor, pixel(c.Open ? 10 : 13, 11)) << "the other chevron is not drawn";
        const COLORREF textColor = c.Modern ? RGB(0xE8, 0xF3, 0xFC) : RGB(0xE9, 0xEB, 0xF1);
        int textPixels = 0;
        // Starts at x 24, to the right of both chevrons, which end at 17 or before, so the pixels
        // counted belong to the text.
        for (int y = 0; y < 32; ++y) {
            for (int x = 24; x < 310; ++x) textPixels += pixel(x, y) != View.ListBackgroundColor;
        }
        EXPECT_GT(textPixels, 50);
        // Smoothed glyph edges blend with the background, so one pixel of the exact text colour is
        // enough.
        bool textColourSeen = false;
        for (int y = 0; y < 32 && !textColourSeen; ++y) {
            for (int x = 24; x < 310; ++x) textColourSeen |= pixel(x, y) == textColor;
        }
        EXPECT_TRUE(textColourSeen);
    }
    EXPECT_FALSE(Library.PaintLibraryGroupHeader(View, dc, 30)) << "no such group";
    EXPECT_FALSE(Library.PaintLibraryGroupHeader(View, nullptr, 10));
    // Set directly, so the group and its rectangle still exist and the switched-off group view
    // alone makes painting fail.
    grouping.Enabled = false;
    EXPECT_FALSE(Library.PaintLibraryGroupHeader(View, dc, 10)) << "the group view is off";
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// The history changed: a forced reload in library mode, nothing in folder mode.
TEST_F(LibrarySectionTest, AHistoryChangeReloadsOnlyInLibraryMode) {
    Library.OnPlaybackHistoryChanged(View);
    EXPECT_FALSE(Library.State().LibraryMode);
    ASSERT_TRUE(Library.ShowLibrarySection(View, 8, true));
    ASSERT_TRUE(PumpUntilLoaded());
    EXPECT_TRUE(Listing.Listing.empty());
    // Recorded after the first load, so the library cannot know of it yet. The clock does not
    // move, so the reload comes from the notification and not from the 30 s timer.
    OpenedFile(L"Film.mp4", false);
    Library.OnPlaybackHistoryChanged(View);
    EXPECT_TRUE(Library.State().LibraryLoading);
    ASSERT_TRUE(PumpUntilLoaded());
    EXPECT_EQ(1u, Listing.Listing.size());
}

}  // namespace
