// The gallery's listing on a real gallery window: a listing inserted in batches of 192 by the
// window's own messages (a rebuild leaving the old chain idle, the list muted while it fills,
// each item's record), selection, focus and the top-left tile kept across a re-listing of the
// same folder, history and recents, the navigation messages the main window receives with
// their claimable paths, and the This PC view through the drive seams.
#include "common/AppMessageIds.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPaths.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include "GalleryTestClips.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Each fixture deletes this whole tree under HKEY_CURRENT_USER before its gallery is created and
// again after the gallery is gone, so recents and preferences cannot pass from one test to the
// next.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// The main window's stand-in: records the navigation messages with the path it claims
// through the gallery during the send, and answers the scan cancel with CancelAnswer.
class TestMainWindow {
public:
    // Claimed and Path hold the result of the first claim; ClaimedTwice holds that of a second
    // claim of the same id made straight after it. A correct send gives true, the path, then
    // false.
    struct Sent {
        UINT Message;
        WPARAM WParam;
        std::wstring Path;
        bool Claimed;
        bool ClaimedTwice;
    };

    // The class is registered once per process through the static initializer, because a second
    // registration of the same name would fail while each test builds a new window.
    TestMainWindow() {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryListingTestMain";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9GalleryListingTestMain", L"listing test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                 0, 1000, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Set after creation has returned, so messages sent during CreateWindowExW find a null
        // pointer in Procedure and fall through to DefWindowProcW.
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~TestMainWindow() { DestroyWindow(Window); }
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;

    HWND Get() const { return Window; }
    // Null until the fixture sets it. Procedure then records the message with Claimed false and an
    // empty path.
    PlayerGallery* Gallery = nullptr;
    std::vector<Sent> Received;
    // Kept after the send has returned, so a test can try to claim the same id late and see it
    // refused.
    std::uint64_t LastId = 0;
    // The reply to a cancel request: 0 refuses, so the gallery must keep what it shows, and 1 lets
    // it go on.
    LRESULT CancelAnswer = 0;
    int Cancels = 0;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TestMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && (message == WM_APP_GALLERY_NAVIGATE || message == WM_APP_GALLERY_RESCAN)) {
            Sent sent{message, wParam, {}, false, false};
            self->LastId = static_cast<std::uint64_t>(lParam);
            // The claim has to happen here, inside the handler, because the sender takes the path
            // back as soon as the send returns.
            sent.Claimed = self->Gallery && self->Gallery->ClaimPayload(self->LastId, sent.Path);
            std::wstring again;
            sent.ClaimedTwice = self->Gallery && self->Gallery->ClaimPayload(self->LastId, again);
            self->Received.push_back(sent);
            return 1;
        }
        if (self && message == WM_APP_GALLERY_CANCEL_FOLDER_SCAN) {
            ++self->Cancels;
            return self->CancelAnswer;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND Window = nullptr;
};

// A shown gallery over an emptied preferences key, laid out in the test main window.
class Listing : public testing::Test {
protected:
    // The key goes first so that Create starts from default preferences. The list handle exists
    // only after Create, hence it is read last.
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        Main.Gallery = &Gallery;
        ASSERT_TRUE(Gallery.Create(Main.Get()));
        Gallery.SetTextScale(100);
        Gallery.Layout(1000, 760);
        Gallery.Show(true);
        List = Gallery.ControlHandles().List;
    }
    void TearDown() override {
        // Destroying the gallery before the key is deleted means that anything it stores while
        // closing is removed too.
        Gallery.Destroy();
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    }

    // Dispatches the first queued batch message; false when none was queued.
    bool Step() {
        MSG message;
        // Both filter bounds are the batch message, so timer and paint messages stay queued and
        // cannot add insertions between two steps. This is what makes the item counts after each
        // step exact.
        if (!PeekMessageW(&message, Active->GalleryWindow(), WM_APP_GALLERY_INSERT_BATCH, WM_APP_GALLERY_INSERT_BATCH,
                          PM_REMOVE)) {
            return false;
        }
        DispatchMessageW(&message);
        return true;
    }
    // Ends when a dispatched step has queued no successor. It also consumes leftover steps of
    // abandoned chains, which insert nothing.
    void Drain() {
        while (Step()) {
        }
    }
    int Items() const { return static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0)); }
    // The item's lParam is the index of its entry in the listing, which is how a test gets from a
    // tile back to a file.
    LPARAM Parameter(int item) const {
        LVITEMW read{};
        read.mask = LVIF_PARAM;
        read.iItem = item;
        SendMessageW(List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return read.lParam;
    }
    std::wstring Text(int item) const {
        wchar_t text[128]{};
        LVITEMW read{};
        read.iSubItem = 0;
        read.pszText = text;
        read.cchTextMax = 128;
        SendMessageW(List, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&read));
        return text;
    }
    std::vector<int> Selected() const {
        std::vector<int> items;
        // The search starts after the given item, so -1 includes item 0. The result is in
        // ascending item order and the loop ends on the -1 returned when no selected item is left.
        for (int item = -1; (item = static_cast<int>(SendMessageW(List, LVM_GETNEXTITEM, item, LVNI_SELECTED))) >= 0;) {
            items.push_back(item);
        }
        return items;
    }
    void SetState(int item, UINT state) {
        LVITEMW change{};
        // Both bits are in the mask, so a bit left out of state is cleared on this item. Other
        // items keep their selection, which lets a test build up a multiple selection call by
        // call.
        change.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        change.state = state;
        SendMessageW(List, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
    }
    // The topmost visible tile, the leftmost of its row: its path and its client top.
    std::pair<std::wstring, LONG> TopLeftTile() const {
        RECT client{};
        GetClientRect(List, &client);
        std::pair<std::wstring, LONG> best{L"", 0};
        // Starting at the client bottom lets the first visible tile win. If no tile is visible the
        // path stays empty, which callers check.
        LONG bestTop = client.bottom, bestLeft = 0;
        for (int item = 0; item < Items(); ++item) {
            RECT bounds{};
            // LVM_GETITEMRECT reads the kind of rectangle wanted from the left field before it
            // overwrites the structure.
            bounds.left = LVIR_BOUNDS;
            SendMessageW(List, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds));
            // A tile cut by the upper edge still counts as visible, so the returned top can be
            // negative.
            if (bounds.bottom <= client.top || bounds.top >= client.bottom) continue;
            if (bounds.top < bestTop || (bounds.top == bestTop && bounds.left < bestLeft)) {
                bestTop = bounds.top;
                bestLeft = bounds.left;
                best = {Active->ListingState().Listing[static_cast<std::size_t>(Parameter(item))].FullPath, bounds.top};
            }
        }
        return best;
    }

    // Declared before Gallery so that it is destroyed after it: the main window has to outlive the
    // gallery created in it.
    TestMainWindow Main;
    PlayerGalleryWindow Gallery;
    // ThisPc points this at its own window, so that the inherited helpers step and read that one
    // instead of Gallery, which it never creates.
    PlayerGalleryWindow* Active = &Gallery;  // the one the helpers read
    HWND List = nullptr;
};

// The clip numbers start at first, so a call with 1000 gives names that do not collide with those
// of a call starting at 0.
std::vector<GalleryEntry> Clips(const std::wstring& folder, int count, int first = 0) {
    return ClipEntries(folder, count, 5, first);
}

// Records whether the gallery had its list notifications muted at each insertion.
struct InsertWatch {
    // Must be set before the subclass is installed, because Procedure dereferences it at the first
    // insertion.
    static inline const PlayerGalleryWindow* Gallery = nullptr;
    static inline int Muted = 0;
    static inline int Unmuted = 0;
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
        // Counted before the message is passed on, so the flag is read as it stood when the
        // insertion began.
        if (message == LVM_INSERTITEMW) ++(Gallery->VisibleListState().ListNotificationsMuted ? Muted : Unmuted);
        return DefSubclassProc(window, message, wParam, lParam);
    }
};

TEST_F(Listing, AThousandEntriesGoInSixBatchesAndARebuildLeavesTheOldChainIdle) {
    InsertWatch::Gallery = &Gallery;
    ASSERT_TRUE(SetWindowSubclass(List, &InsertWatch::Procedure, 1, 0));
    Gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 1000), -1);
    EXPECT_EQ(Items(), 0) << "nothing is inserted before the first batch message";
    std::vector<int> counts;
    while (Step()) counts.push_back(Items());
    // Five full batches make 5 * 192 = 960 items and the sixth brings the remaining 40.
    EXPECT_EQ(counts, (std::vector<int>{192, 384, 576, 768, 960, 1000}));
    EXPECT_EQ(InsertWatch::Muted, 1000);
    EXPECT_EQ(InsertWatch::Unmuted, 0);
    EXPECT_FALSE(Gallery.VisibleListState().ListNotificationsMuted);
    const auto& byEntry = Gallery.VisibleListState().ItemByEntry;
    ASSERT_EQ(byEntry.size(), 1000u);
    // ItemByEntry maps an entry to its item and lParam maps the item back. The round trip must
    // return the same index for all 1000 entries.
    for (std::size_t index = 0; index < byEntry.size(); ++index) {
        ASSERT_EQ(Parameter(byEntry[index]), static_cast<LPARAM>(index)) << index;
    }

    // A rebuild during the third step: the old chain's message finds another generation.
    Gallery.ApplyListing(L"C:\\w", Clips(L"C:\\w", 1000), -1);
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());
    EXPECT_EQ(Items(), 384);
    // Two steps have run, so the third is already queued and carries this generation when the next
    // listing replaces it.
    const std::uint64_t old = Gallery.VisibleListState().ListGeneration;
    Gallery.ApplyListing(L"C:\\x", Clips(L"C:\\x", 300), -1);
    EXPECT_EQ(Items(), 0);
    ASSERT_TRUE(Step()) << "the old chain's third step, queued before the rebuild";
    EXPECT_EQ(Items(), 0);
    // Posted messages come out in order, so the stale step was taken first and this is the new
    // chain's first: 192 of 300, with 108 left for Drain.
    ASSERT_TRUE(Step());
    EXPECT_EQ(Items(), 192);
    Drain();
    EXPECT_EQ(Items(), 300);
    // Neither value belongs to a live chain, so even a batch message sent directly must leave the
    // count alone.
    for (const WPARAM forged : {WPARAM{0}, WPARAM(old + 100)}) {
        SendMessageW(Gallery.GalleryWindow(), WM_APP_GALLERY_INSERT_BATCH, forged, 0);
        EXPECT_EQ(Items(), 300);
    }
    // The subclass comes off while the list still exists; the fixture destroys the window
    // afterwards.
    RemoveWindowSubclass(List, &InsertWatch::Procedure, 1);
}

TEST_F(Listing, AScanPendingHoldsTheBatchesAndTheTimerCarriesThemWhenThePostFails) {
    Gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 400), -1);
    Gallery.SetScanProgress(L"C:\\v");
    // The step queued by ApplyListing is still there to dispatch. It is consumed without
    // inserting, so the batches need the fresh chain that the next ApplyListing starts.
    EXPECT_TRUE(Step());
    EXPECT_EQ(Items(), 0) << "batch steps are dropped while a scan is pending";
    // The scan delivers the same folder again: the listing ends the pending state itself.
    Gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 400), -1);
    EXPECT_TRUE(Gallery.StatusText().empty());
    Drain();
    EXPECT_EQ(Items(), 400);
    // Timer 20024 inserts only while fewer entries are in than the visible list holds.
    Gallery.ApplyListing(L"C:\\w", Clips(L"C:\\w", 200), -1);
    // Sending WM_TIMER directly runs the timer path at once, without waiting and without taking
    // the posted step from the queue. The first call inserts 192, the second the last 8, and the
    // third finds nothing to do.
    SendMessageW(Gallery.GalleryWindow(), WM_TIMER, 20024, 0);
    EXPECT_EQ(Items(), 192);
    SendMessageW(Gallery.GalleryWindow(), WM_TIMER, 20024, 0);
    EXPECT_EQ(Items(), 200);
    SendMessageW(Gallery.GalleryWindow(), WM_TIMER, 20024, 0);
    EXPECT_EQ(Items(), 200);
    Drain();
    EXPECT_EQ(Items(), 200) << "the queued steps of a finished chain do nothing";
}

TEST_F(Listing, ARelistingKeepsSelectionFocusAndTheTopLeftTileAnotherFolderClearsThem) {
    Gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 300), -1);
    Drain();
    ASSERT_EQ(Items(), 300);
    SetState(101, LVIS_SELECTED);
    // Focus goes to a file that survives the re-listing, and the selection mark is put on the same
    // item so that both can be followed to its new place.
    SetState(150, LVIS_SELECTED | LVIS_FOCUSED);
    SendMessageW(List, LVM_SETSELECTIONMARK, 0, 150);
    SetState(299, LVIS_SELECTED);  // its file goes away in the new listing
    SendMessageW(List, LVM_SCROLL, 0, 2000);
    // Taken in client coordinates after the scroll, so it can be compared directly with the tile's
    // top after the re-listing.
    const auto before = TopLeftTile();
    ASSERT_FALSE(before.first.empty());
    ASSERT_NE(before.first, Gallery.ListingState().Listing[0].FullPath) << "the list is scrolled";

    // The folder again (another spelling), two entries in front and the last one gone.
    std::vector<GalleryEntry> again = Clips(L"C:\\v", 2, 1000);
    // Clips 0 to 298 follow the two new entries, giving 301 in all. Each old entry moves up by
    // two, clip00101 from index 101 to 103, so state restored by index would land on the wrong
    // files.
    for (GalleryEntry& entry : Clips(L"C:\\v", 299)) again.push_back(entry);
    Gallery.ApplyListing(L"c:\\V", again, -1);
    Drain();
    ASSERT_EQ(Items(), 301);
    std::vector<std::wstring> selected;
    // The lParam now indexes the new listing, so names are looked up in again and not in the old
    // entries.
    for (const int item : Selected()) selected.push_back(again[static_cast<std::size_t>(Parameter(item))].Name);
    EXPECT_EQ(selected, (std::vector<std::wstring>{L"clip00101.mp4", L"clip00150.mp4"}));
    const int focus = static_cast<int>(SendMessageW(List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    ASSERT_GE(focus, 0);
    EXPECT_EQ(again[static_cast<std::size_t>(Parameter(focus))].Name, L"clip00150.mp4");
    EXPECT_EQ(SendMessageW(List, LVM_GETSELECTIONMARK, 0, 0), focus);
    // The key of the vanished clip00299 must be dropped as well, or it would count as a third
    // selected file.
    EXPECT_EQ(Gallery.ListingState().SelectedKeys.size(), 2u);
    // The anchor tile keeps its top; the two new entries in front shift it along its row.
    const auto& byEntry = Gallery.VisibleListState().ItemByEntry;
    // The exact path comparison works because both sets of clips were built from the same
    // spelling; only the folder passed to ApplyListing differs in case.
    std::size_t anchored = 0;
    while (anchored < again.size() && again[anchored].FullPath != before.first) ++anchored;
    ASSERT_LT(anchored, again.size());
    RECT bounds{};
    bounds.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageW(List, LVM_GETITEMRECT, byEntry[anchored], reinterpret_cast<LPARAM>(&bounds)));
    EXPECT_EQ(bounds.top, before.second);
    EXPECT_EQ(Gallery.ListingState().ScrollAnchor.Index, -1) << "the anchor is spent";

    Gallery.ApplyListing(L"C:\\other", Clips(L"C:\\other", 300), -1);
    Drain();
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(Gallery.ListingState().SelectedKeys.empty());
    EXPECT_TRUE(Gallery.ListingState().FocusKey.empty());
    EXPECT_EQ(TopLeftTile().first, L"C:\\other\\clip00000.mp4") << "another folder starts at the top";
}

TEST_F(Listing, HistoryStepsAndTheirCap) {
    // An index of -1 asks for a new visit; zero or more claims a step to that position in the
    // history.
    const auto apply = [&](const std::wstring& folder, std::int64_t index) {
        Gallery.ApplyListing(folder, Clips(folder, 1), index);
        Drain();
    };
    struct Step {
        std::wstring Folder;
        std::int64_t Index;
        std::vector<std::wstring> History;
        std::size_t Current;
    };
    // The rows build on each other and must run in order. An index counts only if it is in range
    // and its entry is the same folder: C:\b at 1 matches C:\B and keeps the stored spelling,
    // while -5, 1000 and C:\Q at 0, where C:\A stands, are added as new visits.
    const std::vector<Step> steps{
        {L"C:\\A", -1, {L"C:\\A"}, 0},
        {L"C:\\B", -1, {L"C:\\A", L"C:\\B"}, 1},
        {L"C:\\C", -1, {L"C:\\A", L"C:\\B", L"C:\\C"}, 2},
        {L"C:\\b", 1, {L"C:\\A", L"C:\\B", L"C:\\C"}, 1},   // back: the index came back
        {L"C:\\B", -1, {L"C:\\A", L"C:\\B", L"C:\\C"}, 1},  // the same folder again
        {L"C:\\D", -1, {L"C:\\A", L"C:\\B", L"C:\\D"}, 2},  // forward entries dropped
        {L"C:\\E", -5, {L"C:\\A", L"C:\\B", L"C:\\D", L"C:\\E"}, 3},
        {L"C:\\F", 1000, {L"C:\\A", L"C:\\B", L"C:\\D", L"C:\\E", L"C:\\F"}, 4},
        {L"C:\\Q", 0, {L"C:\\A", L"C:\\B", L"C:\\D", L"C:\\E", L"C:\\F", L"C:\\Q"}, 5},  // index of another folder
    };
    for (const Step& step : steps) {
        apply(step.Folder, step.Index);
        EXPECT_EQ(Gallery.LocationState().History, step.History) << std::string(step.Folder.begin(), step.Folder.end());
        EXPECT_EQ(Gallery.LocationState().HistoryIndex, step.Current);
    }
    // The table leaves 6 entries, so 100 more make 106 and the cap of 100 drops those 6 from the
    // front. The current index stays on the last entry, 99.
    for (int i = 0; i < 100; ++i) apply(L"C:\\n" + std::to_wstring(i), -1);
    EXPECT_EQ(Gallery.LocationState().History.size(), 100u);
    EXPECT_EQ(Gallery.LocationState().History.front(), L"C:\\n0") << "the oldest went out";
    EXPECT_EQ(Gallery.LocationState().HistoryIndex, 99u);
}

TEST_F(Listing, RecentsHoldFortyFoldersOnceNeverThisPc) {
    // Folders r0 to r44 are visited, so the 40 newest are r5 to r44. Empty listings still count as
    // visits.
    for (int i = 0; i < 45; ++i) {
        Gallery.ApplyListing(L"C:\\r" + std::to_wstring(i), {}, -1);
    }
    Gallery.ApplyListing(L"c:\\R44", {}, -1);
    // This PC enters the history like a folder but leaves both the recents and the last directory
    // untouched.
    Gallery.ApplyListing(kThisPcPath, {}, -1);
    const auto& recents = Gallery.Recents();
    ASSERT_EQ(recents.size(), 40u);
    EXPECT_EQ(recents.front(), L"c:\\R44") << "the newest spelling, once";
    EXPECT_EQ(recents[1], L"C:\\r43");
    EXPECT_EQ(recents.back(), L"C:\\r5");
    EXPECT_EQ(Gallery.Preferences().LastDirectory, L"c:\\R44") << "This PC is never the last directory";
    EXPECT_EQ(Gallery.LocationState().History.back(), kThisPcPath);
}

TEST_F(Listing, NavigationSendsClaimablePathsOnce) {
    Gallery.ApplyListing(L"C:\\A", Clips(L"C:\\A", 1), -1);
    Gallery.NavigateTo(L"C:\\B", false);
    // The target position is set before NavigateTo is called with true; that call then sends 1 as
    // wParam, where a plain navigation sends 0.
    Gallery.SetHistoryTarget(0);
    Gallery.NavigateTo(L"C:\\A", true);
    // An empty path sends nothing, which is why three messages arrive from four calls.
    Gallery.NavigateTo(L"", false);
    // No listing of C:\B has been delivered, so the current folder is still C:\A and the rescan
    // names that one.
    Gallery.Refresh();
    ASSERT_EQ(Main.Received.size(), 3u);
    const std::vector<std::pair<UINT, WPARAM>> expected{
        {WM_APP_GALLERY_NAVIGATE, 0}, {WM_APP_GALLERY_NAVIGATE, 1}, {WM_APP_GALLERY_RESCAN, 0}};
    const std::vector<std::wstring> paths{L"C:\\B", L"C:\\A", L"C:\\A"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Main.Received[i].Message, expected[i].first) << i;
        EXPECT_EQ(Main.Received[i].WParam, expected[i].second) << i;
        EXPECT_TRUE(Main.Received[i].Claimed) << i;
        EXPECT_FALSE(Main.Received[i].ClaimedTwice) << i;
        EXPECT_EQ(Main.Received[i].Path, paths[i]) << i;
    }
    std::wstring path;
    EXPECT_FALSE(Gallery.ClaimPayload(Main.LastId, path)) << "taken back after the send";
    EXPECT_FALSE(Gallery.ClaimPayload(0, path));

    // A scan pending for the folder asked is not asked again; the rescan names the pending folder.
    Main.Received.clear();
    Gallery.SetScanProgress(L"C:\\B");
    // Slash direction and letter case do not make another folder: this is the pending C:\B, so no
    // message goes out.
    Gallery.NavigateTo(L"c:/b", false);
    EXPECT_TRUE(Main.Received.empty());
    Gallery.Refresh();
    ASSERT_EQ(Main.Received.size(), 1u);
    EXPECT_EQ(Main.Received[0].Path, L"C:\\B");

    Gallery.Hide();
    Gallery.Show(false);
    // Cleared after the visibility calls, so that the check covers just what Refresh sends.
    Main.Received.clear();
    Gallery.Refresh();
    EXPECT_TRUE(Main.Received.empty()) << "a hidden gallery does not refresh";
}

class ThisPc : public Listing {
protected:
    // Replaces the base setup so that no gallery exists until the test calls Start with its
    // drives.
    void SetUp() override {}
    void Start(std::wstring strings, std::map<std::wstring, UINT> types, std::map<std::wstring, std::wstring> names) {
        Strings = std::move(strings);
        Types = std::move(types);
        Names = std::move(names);
        PlayerGalleryEnvironment environment;
        environment.LogicalDrives = [this](DWORD length, LPWSTR buffer) {
            if (Strings.empty()) return DWORD{0};
            if (length < Strings.size()) return static_cast<DWORD>(Strings.size());
            std::copy(Strings.begin(), Strings.end(), buffer);
            return static_cast<DWORD>(Strings.size() - 1);
        };
        environment.DriveType = [this](LPCWSTR root) {
            const auto found = Types.find(root);
            // A root missing from the map is reported the way GetDriveType reports an invalid one.
            return found == Types.end() ? UINT{DRIVE_NO_ROOT_DIR} : found->second;
        };
        environment.VolumeName = [this](LPCWSTR root, std::wstring& name) {
            const auto found = Names.find(root);
            // A missing name means that the volume could not be read; an entry with an empty name
            // is a volume that has no label.
            if (found == Names.end()) return false;
            name = found->second;
            return true;
        };
        Made = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        Active = Made.get();
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        Main.Gallery = Made.get();
        ASSERT_TRUE(Made->Create(Main.Get()));
        Made->Layout(1000, 760);
        Made->Show(true);
        List = Made->ControlHandles().List;
    }
    void TearDown() override {
        // The window goes before the maps and strings that its environment functions reach through
        // the captured fixture.
        Made.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    }
    std::wstring Strings;
    std::map<std::wstring, UINT> Types;
    std::map<std::wstring, std::wstring> Names;
    std::unique_ptr<PlayerGalleryWindow> Made;
};

TEST_F(ThisPc, FixedDrivesAsCaptionedFolderTilesAndHistoryStepsWithoutRelisting) {
    // The explicit length keeps the embedded nulls, at which a plain conversion would stop: four
    // roots of 4 characters with their nulls, plus the closing null, make 17. Of the four, only
    // the two fixed drives may be listed.
    Start(std::wstring(L"C:\\\0D:\\\0E:\\\0Z:\\\0\0", 17),
          {{L"C:\\", DRIVE_FIXED}, {L"D:\\", DRIVE_FIXED}, {L"E:\\", DRIVE_CDROM}, {L"Z:\\", DRIVE_REMOTE}},
          {{L"C:\\", L""}, {L"D:\\", L"Archive"}});
    PlayerGalleryWindow& gallery = *Made;
    gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 3), -1);
    gallery.NavigateTo(kThisPcPath, false);
    Drain();
    const auto& listing = gallery.ListingState();
    EXPECT_EQ(listing.CurrentFolder, kThisPcPath);
    ASSERT_EQ(listing.Listing.size(), 2u);
    EXPECT_EQ(listing.Listing[0].FullPath, L"C:\\");
    EXPECT_TRUE(listing.Listing[1].IsFolder);
    EXPECT_EQ(listing.FolderCount, 2u);
    ASSERT_EQ(Items(), 2);
    // The empty label of C: gives the plain caption, without a dash and a name.
    EXPECT_EQ(Text(0), L"Local disk (C:)");
    // Item texts are fitted to the tile: a label too wide keeps its start and ends in U+2026.
    const std::wstring label = L"Local disk \u2014 Archive (D:)", shown = Text(1);
    // The size check keeps a lone ellipsis from passing, since its empty prefix would match any
    // label.
    EXPECT_TRUE(shown == label ||
                (shown.size() > 1 && shown.back() == L'\u2026' && label.starts_with(shown.substr(0, shown.size() - 1))))
        << std::string(shown.begin(), shown.end());
    EXPECT_EQ(gallery.Preferences().LastDirectory, L"C:\\v");
    EXPECT_EQ(gallery.LocationState().History, (std::vector<std::wstring>{L"C:\\v", kThisPcPath}));
    EXPECT_TRUE(Main.Received.empty()) << "This PC is never scanned by the main window";

    // Back to This PC while it is shown: only the position moves.
    Strings = std::wstring(L"C:\\\0\0", 5);
    gallery.SetHistoryTarget(0);
    gallery.NavigateTo(kThisPcPath, true);
    EXPECT_EQ(gallery.LocationState().HistoryIndex, 0u);
    EXPECT_EQ(gallery.ListingState().Listing.size(), 2u) << "not listed again";
    gallery.Refresh();
    EXPECT_EQ(gallery.ListingState().Listing.size(), 1u) << "a refresh lists the drives again";
}

TEST_F(ThisPc, APendingScanIsCancelledFirstAndARefusalShowsNothing) {
    Start(std::wstring(L"C:\\\0\0", 5), {{L"C:\\", DRIVE_FIXED}}, {});
    PlayerGalleryWindow& gallery = *Made;
    gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 3), -1);
    gallery.SetScanProgress(L"C:\\w");
    Main.CancelAnswer = 0;
    gallery.ShowThisPc(-1);
    EXPECT_EQ(Main.Cancels, 1);
    EXPECT_EQ(gallery.ListingState().CurrentFolder, L"C:\\v") << "refused: the listing stays";
    Main.CancelAnswer = 1;
    // The refusal left the scan pending, so the second attempt has to ask again, which brings the
    // cancel count to 2.
    gallery.ShowThisPc(-1);
    EXPECT_EQ(Main.Cancels, 2);
    EXPECT_EQ(gallery.ListingState().CurrentFolder, kThisPcPath);
    EXPECT_TRUE(gallery.StatusText().empty());
    // An empty string makes LogicalDrives return 0, the failure case. The refresh then clears the
    // tiles but stays on This PC.
    Strings.clear();
    gallery.Refresh();
    EXPECT_TRUE(gallery.ListingState().Listing.empty()) << "unreadable drive strings list no drives";
    EXPECT_EQ(gallery.ListingState().CurrentFolder, kThisPcPath);
}

}  // namespace
