// The gallery window procedure on a real gallery window (comctl32 6 through the manifest), its
// timers on a manual clock delivered as real WM_TIMER messages: the size slider's commit, the
// search rebuild, the thumbnail throttle, the grid repair, the library results and time-outs,
// the breadcrumb under the mouse, the list's item changes and the input it must refuse.
#include "common/AppMessageIds.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"
#include "GalleryTestClips.h"
#include "LibraryHistorySources.h"
#include "ManualGalleryTimers.h"
#include "ReceiverWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";
constexpr wchar_t kFolder[] = L"C:\\Films\\Season";

std::vector<GalleryEntry> Clips(const std::wstring& folder, int count) { return ClipEntries(folder, count, 0, 1000); }

// The main window's stand-in: records the folders the gallery asks for, claimed in the send.
class MainWindow {
public:
    // The static atom registers the class on the first construction only. Later fixtures in the
    // same process reuse it, because registering the same class name again would fail.
    MainWindow() {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryProcTestMain";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9GalleryProcTestMain", L"procedure test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Set after CreateWindowExW returns, so messages sent during creation find no object.
        // Procedure must therefore cope with a null self.
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~MainWindow() { DestroyWindow(Window); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND Get() const { return Window; }
    // Set by the fixture and not owned. While it is null, a navigation is still recorded, but with
    // an empty path.
    PlayerGallery* Gallery = nullptr;
    std::vector<std::wstring> Navigations;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The message carries an id in lParam, not the path. The string is fetched from the
        // gallery by that id while the gallery is still inside its send, so the path is known when
        // the send returns.
        if (self && message == WM_APP_GALLERY_NAVIGATE) {
            std::wstring path;
            if (self->Gallery) self->Gallery->ClaimPayload(static_cast<std::uint64_t>(lParam), path);
            self->Navigations.push_back(path);
            return 1;
        }
        if (message == WM_APP_GALLERY_CANCEL_FOLDER_SCAN) return 1;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND Window = nullptr;
};

// The environment holds bare pointers, so the source, the timers and the clock must outlive any
// gallery built from it. Fields not set here keep their defaults.
PlayerGalleryEnvironment ManualEnvironment(HeldHistorySource& source, ManualTimers& timers,
                                           testsupport::ManualClock& clock) {
    PlayerGalleryEnvironment environment;
    environment.History = &source;
    environment.Timers = &timers;
    environment.TimeSource = &clock;
    return environment;
}

// A shown gallery listing 40 clips of kFolder, laid out in the test main window.
class WindowProc : public testing::Test {
protected:
    // The key is deleted before Create, because Create loads the preferences and the tests expect
    // the defaults. The gallery is laid out once to give the list a size, then filled, then laid
    // out again with its items in place.
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        Main.Gallery = &Gallery;
        ASSERT_TRUE(Gallery.Create(Main.Get()));
        Window = Gallery.GalleryWindow();
        List = Gallery.ControlHandles().List;
        Gallery.SetTextScale(100);
        Gallery.Layout(1000, 760);
        Gallery.Show(true);
        Gallery.ApplyListing(kFolder, Clips(kFolder, 40), -1);
        // The listing reaches the list in posted batches. Without draining them here, tests that
        // address rows by index could find fewer than 40.
        DrainBatches();
        Gallery.Layout(1000, 760);
    }
    void TearDown() override {
        // The order matters: a loader thread still held in a read could not end, so the source is
        // released first. The wait follows Destroy and comes before the fixture's members go away,
        // since the threads may still be using the source.
        Source.Release();
        Gallery.Destroy();
        EXPECT_TRUE(WaitForLoaderThreadsToEnd());
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    }

    // Takes only the insert batches and leaves other queued messages, such as library answers, for
    // the test to pump when it wants them. The loop asks again after each dispatch, so a batch
    // posted by the previous one is drained too.
    void DrainBatches() {
        MSG message;
        while (PeekMessageW(&message, Window, WM_APP_GALLERY_INSERT_BATCH, WM_APP_GALLERY_INSERT_BATCH, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    // Moves the clock and delivers the timers that fell due as the system would.
    void Advance(std::uint64_t milliseconds) {
        // The messages are sent, not posted, so the handlers have finished when Advance returns
        // and the caller can check the state at once.
        for (const UINT_PTR id : Timers.Advance(milliseconds)) SendMessageW(Window, WM_TIMER, id, 0);
    }
    // Packs the scroll as a trackbar does: the code in the low word, the position in the high word
    // and the sending control in lParam. The gallery's handler can tell its own slider from
    // another sender only by that handle.
    LRESULT Slide(WORD code, WORD position, HWND from) {
        return SendMessageW(Window, WM_HSCROLL, MAKEWPARAM(code, position), reinterpret_cast<LPARAM>(from));
    }
    HWND Slider() const { return Gallery.ControlHandles().SizeSlider; }
    int Items() const { return static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0)); }
    // stateMask limits the change to the selection bit. The list then notifies its parent itself,
    // so the gallery learns of the change by the same route as from a user's click.
    void Select(int item, bool selected) {
        LVITEMW change{};
        change.stateMask = LVIS_SELECTED;
        change.state = selected ? LVIS_SELECTED : 0;
        SendMessageW(List, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
    }
    // Takes an index into the listing, while Select takes a row of the list. The tests use one
    // number for both, which holds as long as the rows stand in listing order.
    std::wstring KeyOf(int entry) const {
        return MakePathKey(Gallery.ListingState().Listing[static_cast<std::size_t>(entry)].FullPath);
    }
    // Loading also ends when the loader answers that it failed, so a true result does not mean
    // that entries arrived. Callers check LibraryUnavailable to tell the two apart.
    bool PumpUntilLoaded() {
        return ReceiverWindow::PumpUntil([&] { return !Gallery.LibraryState().LibraryLoading; });
    }

    // The order of these members matters. Timers is built on Clock, and Gallery receives pointers
    // to Source, Timers and Clock. Members are destroyed in reverse, so the gallery goes before
    // everything it points to.
    HeldHistorySource Source;
    testsupport::ManualClock Clock;
    ManualTimers Timers{Clock};
    MainWindow Main;
    PlayerGalleryWindow Gallery{ManualEnvironment(Source, Timers, Clock)};
    // Both handles are borrowed from the gallery in SetUp and become invalid once TearDown
    // destroys it.
    HWND Window = nullptr;
    HWND List = nullptr;
};

TEST_F(WindowProc, TheSliderCommitsItsSize120MsAfterTheLastMoveAndAReleaseAtOnce) {
    const std::int32_t start = Gallery.ThumbnailSize();
    // The first move arms the commit at 0 ms and the second, at 100 ms, starts the 120 ms again,
    // making it due at 220. Advancing 119 reaches 219, where the old size must still stand, and
    // one more millisecond commits.
    EXPECT_EQ(0, Slide(TB_THUMBTRACK, 200, Slider()));
    Advance(100);
    EXPECT_EQ(0, Slide(TB_THUMBTRACK, 5000, Slider()));  // past the range: 260
    EXPECT_EQ(120u, Timers.Period(TIMER_GALLERY_SLIDER_COMMIT));
    Advance(119);
    EXPECT_EQ(start, Gallery.ThumbnailSize()) << "moving thumb";
    Advance(1);
    EXPECT_EQ(260, Gallery.ThumbnailSize());
    EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_SLIDER_COMMIT)) << "one commit";

    EXPECT_EQ(0, Slide(TB_THUMBPOSITION, 0, Slider()));
    EXPECT_EQ(96, Gallery.ThumbnailSize()) << "a release applies at once, clamped";

    // TBM_SETPOS moves the thumb without sending a scroll message, so the size changes only at the
    // Slide that follows. A page code carries no position: reading its 0 as one would give the
    // clamped 96 instead of 180.
    SendMessageW(Slider(), TBM_SETPOS, TRUE, 180);
    Slide(TB_PAGEDOWN, 0, Slider());
    EXPECT_EQ(180, Gallery.ThumbnailSize()) << "other codes read the slider";

    // With arming refused, a size left waiting for the commit would never be applied, so the
    // handler has to apply it within the move itself.
    Timers.Refuse = true;
    Slide(TB_THUMBTRACK, 150, Slider());
    EXPECT_EQ(150, Gallery.ThumbnailSize()) << "no timer: the size applies at once";
    Timers.Refuse = false;

    // Another window's scroll is not the slider's.
    Slide(TB_THUMBPOSITION, 240, List);
    // A null sender is what a window's own scroll bar gives. Neither this nor the list's handle
    // may turn the 150 into 240.
    Slide(TB_THUMBPOSITION, 240, nullptr);
    EXPECT_EQ(150, Gallery.ThumbnailSize());
}

TEST_F(WindowProc, TheSearchDebounceRebuildsOnceAndTheThrottleHoldsSchedulingTo90Ms) {
    // The clock does not move between the text change and the arming, so the 160 ms count from the
    // change. The text matches exactly one of the 40 clips, hence the single item expected below.
    SetWindowTextW(Gallery.ControlHandles().SearchEdit, L"clip1003");
    const std::uint64_t generation = Gallery.VisibleListState().ListGeneration;
    Timers.Arm(Window, TIMER_GALLERY_SEARCH_DEBOUNCE, 160);  // as the search edit's change does
    Advance(159);
    EXPECT_EQ(generation, Gallery.VisibleListState().ListGeneration);
    Advance(1);
    // The rebuild refills the list through batches, so the item count is settled only once they
    // are drained.
    DrainBatches();
    EXPECT_EQ(generation + 1, Gallery.VisibleListState().ListGeneration);
    EXPECT_EQ(1, Items());
    Advance(1000);
    EXPECT_EQ(generation + 1, Gallery.VisibleListState().ListGeneration) << "the debounce is one-shot";

    SendMessageW(Window, WM_APP_GALLERY_SCHEDULE_THUMBNAILS, 0, 0);
    EXPECT_EQ(Clock.Now(), Gallery.ThumbnailScheduling().LastScheduleTick) << "the first schedules at once";
    // Moves the clock without delivering timers, unlike the fixture's Advance. The request then
    // comes 30 ms after the last schedule, which leaves 90 - 30 = 60 ms for the throttle timer.
    Clock.Advance(30);
    SendMessageW(Window, WM_APP_GALLERY_SCHEDULE_THUMBNAILS, 0, 0);
    EXPECT_EQ(60u, Timers.Period(TIMER_GALLERY_THUMBNAIL_THROTTLE));
    EXPECT_TRUE(Gallery.ThumbnailScheduling().SchedulePending);
    EXPECT_EQ(Clock.Now() - 30, Gallery.ThumbnailScheduling().LastScheduleTick);
    Advance(60);
    EXPECT_EQ(Clock.Now(), Gallery.ThumbnailScheduling().LastScheduleTick) << "the rest of the 90 ms";
    EXPECT_FALSE(Gallery.ThumbnailScheduling().SchedulePending);
    EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_THUMBNAIL_THROTTLE));

    Clock.Set(Clock.Now() - 5000);  // the clock went back: no wait on a bogus remainder
    // The ticks are unsigned, so now minus last would wrap to a huge number here. The request must
    // schedule at once and record the earlier time, so that later requests are measured from it.
    SendMessageW(Window, WM_APP_GALLERY_SCHEDULE_THUMBNAILS, 0, 0);
    EXPECT_EQ(Clock.Now(), Gallery.ThumbnailScheduling().LastScheduleTick);
    EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_THUMBNAIL_THROTTLE));
}

// Counts LVM_ARRANGE on the list.
struct ArrangeCount {
    // data is the address of the test's own counter, so the subclass must come off before that
    // variable goes out of scope. The message is passed on, so the list really is rearranged as
    // well as counted.
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data) {
        if (message == LVM_ARRANGE) ++*reinterpret_cast<int*>(data);
        return DefSubclassProc(window, message, wParam, lParam);
    }
};

TEST_F(WindowProc, AnOffGridListIsRearrangedOnceAndNotWhileBatchesArePending) {
    int arranged = 0;
    ASSERT_TRUE(SetWindowSubclass(List, &ArrangeCount::Procedure, 1, reinterpret_cast<DWORD_PTR>(&arranged)));
    SendMessageW(Window, WM_TIMER, TIMER_GALLERY_GRID_CHECK, 0);
    EXPECT_EQ(0, arranged) << "a list on its grid";

    POINT first{}, moved{};
    SendMessageW(List, LVM_GETITEMPOSITION, 0, reinterpret_cast<LPARAM>(&first));
    // Puts item 1 3 pixels right of item 0 and 90 below it, off the grid. The position is read
    // back next, because a list that snapped the tile home at once would leave the grid check
    // nothing to repair.
    SendMessageW(List, LVM_SETITEMPOSITION, 1, MAKELPARAM(first.x + 3, first.y + 90));
    SendMessageW(List, LVM_GETITEMPOSITION, 1, reinterpret_cast<LPARAM>(&moved));
    ASSERT_EQ(first.y + 90, moved.y) << "the list kept the tile where it was put";
    SendMessageW(Window, WM_TIMER, TIMER_GALLERY_GRID_CHECK, 0);
    EXPECT_EQ(1, arranged);
    SendMessageW(Window, WM_TIMER, TIMER_GALLERY_GRID_CHECK, 0);
    EXPECT_EQ(1, arranged) << "repaired once";

    // Nothing drains the queue here, and the timer message below is sent directly, so the
    // remaining batches are still waiting when the check runs. Item 1 is displaced again, so
    // pending batches are the difference from the repair above.
    Gallery.ApplyListing(kFolder, Clips(kFolder, 500), -1);  // the first batch only, the rest queued
    ASSERT_LT(Items(), 500);
    SendMessageW(List, LVM_SETITEMPOSITION, 1, MAKELPARAM(first.x + 3, first.y + 90));
    SendMessageW(Window, WM_TIMER, TIMER_GALLERY_GRID_CHECK, 0);
    EXPECT_EQ(1, arranged) << "batches pending";
    RemoveWindowSubclass(List, &ArrangeCount::Procedure, 1);
}

TEST_F(WindowProc, LibraryResults) {
    // Inaccessible, TimeOut and LeaveFirst set the case up, and the last three fields are what
    // must be seen afterwards. A failed answer sets Unavailable alone, while a time-out sets both
    // flags.
    struct Case {
        const char* Name;
        bool Inaccessible;  // the loader answers failed
        bool TimeOut;       // 20 s pass before the answer
        bool LeaveFirst;    // the section was left before the answer: stale
        bool Unavailable;   // afterwards
        bool TimedOut;
        bool Rebuilt;  // the list was rebuilt for the answer
    };
    const Case cases[] = {
        {"loaded", false, false, false, false, false, true},
        {"failed", true, false, false, true, false, true},
        {"20 s time-out", false, true, false, true, true, true},
        {"stale", false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Source.Inaccessible = c.Inaccessible;
        // Held before the section is shown, so that the answer cannot come before the test has
        // checked the timer, left the section or let the time run out.
        Source.Hold();
        ASSERT_TRUE(Gallery.ShowLibrarySection(8, true));
        if (!c.Inaccessible) ASSERT_TRUE(Source.WaitForRead());  // a closed store is not read
        EXPECT_EQ(20000u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));
        if (c.LeaveFirst) Gallery.LeaveLibrary();
        // Read after LeaveLibrary, so that a rebuild made by leaving is not taken for one caused
        // by the answer.
        const std::uint64_t generation = Gallery.VisibleListState().ListGeneration;
        if (c.TimeOut) {
            Advance(19999);
            EXPECT_TRUE(Gallery.LibraryState().LibraryLoading);
            Advance(1);
            EXPECT_FALSE(Gallery.LibraryState().LibraryLoading);
        }
        // After a time-out this lets the late answer through, and the checks below show that it
        // does not clear the flags.
        Source.Release();
        if (!c.TimeOut && !c.LeaveFirst) ASSERT_TRUE(PumpUntilLoaded());
        // The condition is never true, so this pumps for the whole 200 ms and gives a stale or
        // late answer time to do harm.
        ReceiverWindow::PumpUntil([] { return false; }, 200);
        EXPECT_EQ(c.Unavailable, Gallery.LibraryState().LibraryUnavailable);
        EXPECT_EQ(c.TimedOut, Gallery.LibraryState().LibraryTimedOut);
        EXPECT_EQ(c.Rebuilt, Gallery.VisibleListState().ListGeneration != generation);
        EXPECT_EQ(0u, Timers.Period(TIMER_GALLERY_LIBRARY_TIMEOUT));
        Gallery.LeaveLibrary();
    }
    Source.Inaccessible = false;
}

TEST_F(WindowProc, ASilentRefreshWithEqualListsLeavesTheScreenAndAHiddenGalleryReloadsNothing) {
    ASSERT_TRUE(Gallery.ShowLibrarySection(8, true));
    ASSERT_TRUE(PumpUntilLoaded());
    const std::uint64_t generation = Gallery.VisibleListState().ListGeneration;
    const int reads = Source.Reads();
    // Delivers the 30 s refresh. Its answer still waits for the pump, which is why the silent flag
    // can be seen as set on the next line.
    Advance(30000);
    EXPECT_TRUE(Gallery.LibraryState().LibrarySilentRefresh);
    ASSERT_TRUE(PumpUntilLoaded());
    EXPECT_EQ(reads + 1, Source.Reads());
    EXPECT_FALSE(Gallery.LibraryState().LibrarySilentRefresh);
    EXPECT_FALSE(Gallery.LibraryState().LibraryUnavailable);
    EXPECT_EQ(generation, Gallery.VisibleListState().ListGeneration) << "nothing changed on screen";

    // Another kind's failure notice is stale.
    Advance(30000);
    const std::uint64_t outstanding = Gallery.LibraryState().LibraryRequestGeneration;
    // The request number is the outstanding one, so only the kind in lParam can make the gallery
    // refuse the notice. The real answer must still end the loading afterwards.
    SendMessageW(Window, WM_APP_LIBRARY_LOAD_FAILED, static_cast<WPARAM>(outstanding), 7);
    EXPECT_TRUE(Gallery.LibraryState().LibraryLoading);
    ASSERT_TRUE(PumpUntilLoaded());

    Gallery.Hide();
    SendMessageW(Window, WM_TIMER, TIMER_GALLERY_LIBRARY_REFRESH, 0);  // queued before the hide
    ReceiverWindow::PumpUntil([] { return false; }, 100);
    // The two reads are the two refreshes above. The timer message after Hide adds none, although
    // the queue was pumped for 100 ms.
    EXPECT_EQ(reads + 2, Source.Reads());
    EXPECT_FALSE(Gallery.LibraryState().LibraryLoading);
}

TEST_F(WindowProc, TheBreadcrumbFollowsTheMouseAndASegmentClickNavigates) {
    const auto& segments = Gallery.BreadcrumbState().Segments;
    ASSERT_GE(segments.size(), 2u);
    const RECT bar = Gallery.BreadcrumbBar();
    const LONG y = (bar.top + bar.bottom) / 2;
    const auto at = [&](float x) { return MAKELPARAM(static_cast<int>(x), y); };
    const float middle = segments[1].X + segments[1].Width / 2;
    // Halfway between the right end of segment 0 and the left end of segment 1. With X 10, width
    // 40 and the next X at 62, that is (10 + 40 + 62) / 2 = 56, between 50 and 62.
    const float gap = (segments[0].X + segments[0].Width + segments[1].X) / 2;

    SendMessageW(Window, WM_MOUSEMOVE, 0, at(middle));
    EXPECT_EQ(1, Gallery.BreadcrumbState().HotSegment);
    SendMessageW(Window, WM_MOUSEMOVE, 0, MAKELPARAM(static_cast<int>(middle), bar.bottom + 40));
    EXPECT_EQ(-1, Gallery.BreadcrumbState().HotSegment) << "below the bar";
    // Makes the segment hot again first, since the -1 left by the previous check would prove
    // nothing about WM_MOUSELEAVE.
    SendMessageW(Window, WM_MOUSEMOVE, 0, at(middle));
    SendMessageW(Window, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(-1, Gallery.BreadcrumbState().HotSegment);

    if (segments[1].X - (segments[0].X + segments[0].Width) > 4) {
        SendMessageW(Window, WM_LBUTTONDOWN, MK_LBUTTON, at(gap));
        EXPECT_TRUE(Main.Navigations.empty()) << "a separator";
    }
    // Copied before the click, so the comparison does not depend on what navigating does to the
    // segments.
    const std::wstring target = segments[1].TargetPath;
    SendMessageW(Window, WM_LBUTTONDOWN, MK_LBUTTON, at(middle));
    ASSERT_EQ(1u, Main.Navigations.size());
    EXPECT_EQ(target, Main.Navigations[0]);

    SendMessageW(Window, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(static_cast<int>(middle), bar.bottom + 40));
    EXPECT_FALSE(Gallery.PathEditShown()) << "below the bar";
    SendMessageW(Window, WM_LBUTTONDBLCLK, MK_LBUTTON, at(gap));
    EXPECT_TRUE(Gallery.PathEditShown());
    SendMessageW(Window, WM_MOUSEMOVE, 0, at(middle));
    EXPECT_EQ(-1, Gallery.BreadcrumbState().HotSegment) << "the path edit covers the segments";
    SendMessageW(Window, WM_LBUTTONDOWN, MK_LBUTTON, at(middle));
    EXPECT_EQ(1u, Main.Navigations.size());
}

TEST_F(WindowProc, ItemChangesKeepTheSelectedKeysAndTheFocusKey) {
    Select(3, true);
    Select(5, true);
    EXPECT_EQ((std::unordered_set<std::wstring>{KeyOf(3), KeyOf(5)}), Gallery.ListingState().SelectedKeys);
    EXPECT_EQ(KeyOf(3), Gallery.ListingState().FocusKey) << "the first selected without a mark";
    Select(3, false);
    EXPECT_EQ(KeyOf(5), Gallery.ListingState().FocusKey);
    Select(5, false);
    EXPECT_TRUE(Gallery.ListingState().SelectedKeys.empty());
    EXPECT_TRUE(Gallery.ListingState().FocusKey.empty());

    // Item -1, past the count, and another thread's send change nothing.
    Select(4, true);
    // A copy, compared at the end. The forged notices below all report a deselection, so accepting
    // one could change this set.
    const auto keys = Gallery.ListingState().SelectedKeys;
    // Items() is 40, one past the last row, 39, so it tests the exact upper edge of the range.
    for (const int item : {-1, Items(), 1 << 30}) {
        NMLISTVIEW change{};
        change.hdr = {List, static_cast<UINT_PTR>(IDC_GALLERY_LIST), LVN_ITEMCHANGED};
        change.iItem = item;
        change.uChanged = LVIF_STATE;
        change.uOldState = LVIS_SELECTED;
        SendMessageW(Window, WM_NOTIFY, IDC_GALLERY_LIST, reinterpret_cast<LPARAM>(&change));
    }
    // Item 4 is a real, selected row and the notice is well formed, so the sending thread is the
    // one reason to refuse it.
    NMLISTVIEW deselect{};
    deselect.hdr = {List, static_cast<UINT_PTR>(IDC_GALLERY_LIST), LVN_ITEMCHANGED};
    deselect.iItem = 4;
    deselect.uChanged = LVIF_STATE;
    deselect.uOldState = LVIS_SELECTED;
    std::thread sender([&] {
        SendMessageW(Window, WM_NOTIFY, IDC_GALLERY_LIST, reinterpret_cast<LPARAM>(&deselect));
        SendMessageW(Window, WM_NOTIFY, IDC_GALLERY_LIST, 1);  // unreadable: must stay unread
    });
    // A send from another thread waits until this thread handles messages, so the pump must run
    // before the join. Joining first would leave both threads waiting for each other.
    ReceiverWindow::PumpUntil([&] { return false; }, 300);
    sender.join();
    EXPECT_EQ(keys, Gallery.ListingState().SelectedKeys);

    // The tip is the entry's name, cut to the buffer.
    wchar_t tip[6]{};
    NMLVGETINFOTIPW request{};
    request.hdr = {List, static_cast<UINT_PTR>(IDC_GALLERY_LIST), LVN_GETINFOTIPW};
    request.iItem = 2;
    request.pszText = tip;
    // The size includes the terminating null, so 6 leaves room for the first 5 characters of the
    // name.
    request.cchTextMax = 6;
    EXPECT_EQ(0, SendMessageW(Window, WM_NOTIFY, IDC_GALLERY_LIST, reinterpret_cast<LPARAM>(&request)));
    EXPECT_EQ(Gallery.ListingState().Listing[2].Name.substr(0, 5), std::wstring(tip));
}

TEST_F(WindowProc, TimersAfterHideDoNothing) {
    Gallery.Hide();
    const std::uint64_t generation = Gallery.VisibleListState().ListGeneration;
    const std::uint64_t scheduled = Gallery.ThumbnailScheduling().LastScheduleTick;
    // Well past the 90 ms throttle, so an unchanged schedule tick below is due to the hidden
    // gallery and not to the throttle.
    Clock.Advance(1000);
    for (const UINT_PTR id :
         {TIMER_GALLERY_THUMBNAIL_THROTTLE, TIMER_GALLERY_COMPOSITOR_RETRY, TIMER_GALLERY_SEARCH_DEBOUNCE,
          TIMER_GALLERY_GRID_CHECK, TIMER_GALLERY_LAYER_SYNC, TIMER_GALLERY_GROUP_RECAP, TIMER_GALLERY_LIBRARY_TIMEOUT,
          TIMER_GALLERY_LIBRARY_REFRESH}) {
        // Sent whether or not the timer is armed, because a WM_TIMER already queued can still
        // arrive after its timer has been stopped.
        SendMessageW(Window, WM_TIMER, id, 0);
    }
    SendMessageW(Window, WM_APP_GALLERY_SCHEDULE_THUMBNAILS, 0, 0);
    EXPECT_EQ(generation, Gallery.VisibleListState().ListGeneration);
    EXPECT_EQ(scheduled, Gallery.ThumbnailScheduling().LastScheduleTick);
    EXPECT_EQ(0, Source.Reads());
}

}  // namespace
