// The gallery's layout on real controls of a real window (the classes and styles the gallery
// creates), read back as rectangles, fonts, regions and sent messages; 144 dpi runs in a
// child process started with Wine's LogPixels. The pure geometry is tested as tables.
#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryLayout.h"
#include "gallery/GalleryTimerIds.h"

#include "ChildProcess.h"
#include "GalleryControlWindows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The defaulted == and the stream operator below let EXPECT_EQ compare a whole rectangle at once
// and print both sides readably when they differ.
struct Box {
    int X, Y, Width, Height;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "{" << box.X << ", " << box.Y << ", " << box.Width << " x " << box.Height << "}";
}

// Where `control` sits in its parent's client.
Box BoxOf(HWND control) {
    // GetWindowRect answers in screen coordinates. Mapping from the null window to the parent
    // treats the RECT as two points, so both corners move together. For a window without a parent
    // GetParent gives null and the box stays in screen coordinates.
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Reads lfHeight back from the GDI font itself. A negative lfHeight means character height rather
// than cell height, which is why ExpectFigures compares it with the negated figure: a 16-pixel
// font reads back as -16. With a null font the zeroed structure stays as it is and the result is
// 0.
int FontHeight(HFONT font) {
    LOGFONTW logFont{};
    GetObjectW(font, sizeof logFont, &logFont);
    return logFont.lfHeight;
}

// The region box of `control`, or an empty box when it has none.
bool NoRegion(HWND control) {
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first.
    // The copy belongs to the caller, and deleting it leaves the window's own region alone. ERROR
    // is the answer for a window without a region.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    const bool none = GetWindowRgn(control, region) == ERROR;
    DeleteObject(region);
    return none;
}

// Gives the bounding box of the control's region in the control's own window coordinates, not the
// parent's. Without a region the box stays all zero, so the size comparisons in ExpectFigures fail
// for a button that has lost its pill.
RECT RegionBox(HWND control) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    if (GetWindowRgn(control, region) != ERROR) GetRgnBox(region, &box);
    DeleteObject(region);
    return box;
}

// The gallery's steps that belong to its other parts, recorded in order.
struct RecordingHost final : GalleryLayoutHost {
    // One entry per call, in call order. Comparing the whole vector checks which steps ran, how
    // often and in what sequence, so tests clear it before the layout they want to look at.
    std::vector<std::string> Calls;
    void LeaveCompositionLayering() override { Calls.push_back("leave layering"); }
    void ReleaseCompositor() override { Calls.push_back("release compositor"); }
    // The argument is folded into the recorded text, so one vector comparison covers it too.
    // "capture owed" means that the anchor will be restored after the list is rebuilt and not by
    // this layout.
    void CaptureScrollAnchor(bool owed) override { Calls.push_back(owed ? "capture owed" : "capture"); }
    void RestoreScrollAnchor() override { Calls.push_back("restore"); }
    void RebuildImageList() override { Calls.push_back("image list"); }
    void RebuildVisibleList() override { Calls.push_back("rebuild list"); }
    void HeaderPlaced(bool sortPopupOpen) override { Calls.push_back(sortPopupOpen ? "header+popup" : "header"); }
    void PostSyncChildLayers() override { Calls.push_back("sync layers"); }
    void ScheduleThumbnails() override { Calls.push_back("thumbnails"); }
};

// Counts WM_WINDOWPOSCHANGING per window of this thread while alive.
class PositionChangeCounter {
public:
    // The hook procedure receives no user pointer and finds its counter through the static Active,
    // so one counter may live at a time. Active is set before the hook goes in, and the destructor
    // undoes both in reverse order.
    PositionChangeCounter() {
        Active = this;
        Hook = SetWindowsHookExW(WH_CALLWNDPROC, &Procedure, nullptr, GetCurrentThreadId());
    }
    ~PositionChangeCounter() {
        UnhookWindowsHookEx(Hook);
        Active = nullptr;
    }
    // Keyed by window, so a test can name exactly which controls were touched. A window that got
    // no such message has no entry.
    std::map<HWND, int> Counts;
    int Total() const {
        int total = 0;
        for (const auto& [window, count] : Counts) total += count;
        return total;
    }

private:
    // A WH_CALLWNDPROC hook sees sent messages before the window does. WM_WINDOWPOSCHANGING also
    // goes out for a SetWindowPos that leaves the window where it is, unless SWP_NOSENDCHANGING is
    // given, so counting it catches needless calls that comparing rectangles would miss.
    static LRESULT CALLBACK Procedure(int code, WPARAM wParam, LPARAM lParam) {
        const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
        // A negative code must be handed on untouched, so the code is tested before the message
        // structure is read.
        if (code == HC_ACTION && Active != nullptr && message->message == WM_WINDOWPOSCHANGING) {
            ++Active->Counts[message->hwnd];
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline PositionChangeCounter* Active = nullptr;
    HHOOK Hook = nullptr;
};

// Expected results for one window size. The tables fill it by position, so the order of the
// members must match the order of the values in each table.
struct Figures {
    int Width, Height;
    // Gallery is compared with the ShowFolders tab and Library with the ShowLibrary tab. The rest
    // follow the control names, and the boxes are in the coordinates of the parent's client area.
    Box Back, Forward, Sidebar, Close, Path, Search, Sort, SelectAll, Slider, Gallery, Library, Tree, Splitter, List;
    // The tree keeps even item heights (no TVS_NONEVENHEIGHT): 31 reads back as 30.
    int ContentTop, UiFont, HeaderFont, NavigatorFont, TreeItemHeight;
};

// Lays out `figures`' size once and compares every placed control with it.
void ExpectFigures(int textScale, const Figures& expected) {
    // Each call gets new windows and a new layout, so the pass must be Full and no figure can be
    // left over from an earlier size. The failed ASSERT below leaves just this function; a caller
    // goes on with its next table.
    GalleryWindows windows;
    const GalleryControls& c = windows.Controls;
    GalleryLayout layout;
    layout.SetTextScale(textScale);
    // The default flags stand for a hidden gallery with the navigator fully open. Being hidden
    // changes which host steps run, not where the controls go.
    GalleryLayoutFlags flags;
    RecordingHost host;
    ASSERT_EQ(layout.Layout(c, flags, host, expected.Width, expected.Height), GalleryLayout::Pass::Full);

    EXPECT_EQ(BoxOf(c.Window), (Box{0, 0, expected.Width, expected.Height}));
    EXPECT_EQ(BoxOf(c.Back), expected.Back);
    EXPECT_EQ(BoxOf(c.Forward), expected.Forward);
    EXPECT_EQ(BoxOf(c.Sidebar), expected.Sidebar);
    EXPECT_EQ(BoxOf(c.Close), expected.Close);
    EXPECT_EQ(BoxOf(c.PathEdit), expected.Path);
    // The header rectangle kept by the layout must be the very box the path edit was placed in.
    const RECT header = layout.HeaderRect();
    EXPECT_EQ((Box{header.left, header.top, header.right - header.left, header.bottom - header.top}), expected.Path);
    EXPECT_EQ(BoxOf(c.SearchEdit), expected.Search);
    EXPECT_EQ(BoxOf(c.Sort), expected.Sort);
    EXPECT_EQ(BoxOf(c.SelectAll), expected.SelectAll);
    EXPECT_EQ(BoxOf(c.SizeSlider), expected.Slider);
    EXPECT_EQ(BoxOf(c.ShowFolders), expected.Gallery);
    EXPECT_EQ(BoxOf(c.ShowLibrary), expected.Library);
    EXPECT_EQ(BoxOf(c.Tree), expected.Tree);
    EXPECT_EQ(BoxOf(c.Splitter), expected.Splitter);
    EXPECT_EQ(BoxOf(c.List), expected.List);
    EXPECT_EQ(layout.ContentTop(), expected.ContentTop);

    EXPECT_EQ(layout.UiFontHeight(), expected.UiFont);
    EXPECT_EQ(FontHeight(layout.UiFont()), -expected.UiFont);
    EXPECT_EQ(layout.HeaderFontHeight(), expected.HeaderFont);
    EXPECT_EQ(FontHeight(layout.HeaderFont()), -expected.HeaderFont);
    EXPECT_EQ(layout.NavigatorFontHeight(), expected.NavigatorFont);
    for (HWND control : {c.Back, c.Close, c.PathEdit, c.SearchEdit, c.ShowLibrary, c.List}) {
        // Compares handles, not font properties: the controls share the one font object that the
        // layout holds, so that object must outlive its use by them.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), layout.UiFont());
    }
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(c.Tree, WM_GETFONT, 0, 0)), layout.NavigatorFont());
    EXPECT_EQ(SendMessageW(c.Tree, TVM_GETITEMHEIGHT, 0, 0), expected.TreeItemHeight);

    // Pills: each toolbar button and tab carries a region as large as itself.
    for (HWND control : {c.Back, c.Close, c.ShowFolders, c.SearchEdit, c.Sort}) {
        // The region may be one pixel short of the control in either direction and still pass.
        const RECT region = RegionBox(control);
        const Box box = BoxOf(control);
        EXPECT_GE(region.right - region.left, box.Width - 1);
        EXPECT_GE(region.bottom - region.top, box.Height - 1);
    }
    EXPECT_TRUE(NoRegion(c.Tree)) << "an open sidebar clips nothing";
}

// At 96 dpi and 100 %: margin 12, buttons 34 x 36 at y 11 with 6 between them, close 43
// wide. 1280 is a wide layout (search row on the toolbar), 800 a narrow one.
const Figures kWide96{1280,
                      800,
                      {12, 11, 34, 36},
                      {52, 11, 34, 36},
                      {252, 11, 34, 36},
                      {1225, 11, 43, 36},
                      {292, 11, 432, 36},
                      {730, 11, 220, 36},
                      {956, 11, 102, 36},
                      {1064, 11, 40, 36},
                      {1110, 13, 115, 36},
                      {12, 59, 112, 34},
                      {125, 59, 112, 34},
                      {12, 103, 240, 657},
                      {249, 103, 8, 657},
                      {262, 103, 1006, 657},
                      103,
                      16,
                      17,
                      16,
                      30};
// Below the wide threshold the search row moves under the toolbar: 11 + 36 + 6 = 53. That pushes
// the tabs to 53 + 36 + 12 = 101 and the content to 101 + 34 + 10 = 145, against 59 and 103 in the
// wide table. The row runs from margin to margin, ending at 658 + 130 = 788, and the list ends 40
// pixels above the bottom in both tables.
const Figures kNarrow96{800,
                        600,
                        {12, 11, 34, 36},
                        {52, 11, 34, 36},
                        {252, 11, 34, 36},
                        {745, 11, 43, 36},
                        {292, 11, 447, 36},
                        {12, 53, 484, 36},
                        {502, 53, 106, 36},
                        {614, 53, 38, 36},
                        {658, 55, 130, 36},
                        {12, 101, 112, 34},
                        {125, 101, 112, 34},
                        {12, 145, 240, 415},
                        {249, 145, 8, 415},
                        {262, 145, 526, 415},
                        145,
                        16,
                        17,
                        16,
                        30};
// At 96 dpi and 70 %: S(v) = v x 0.7 rounded; 800 is wide here (the threshold is 784); the
// UI font stays at the 11-pixel floor and the navigator keeps 240 pixels (DPI only).
const Figures kWide96At70{800,
                          600,
                          {8, 8, 24, 25},
                          {36, 8, 24, 25},
                          {176, 8, 24, 25},
                          {762, 8, 30, 25},
                          {204, 8, 208, 25},
                          {416, 8, 154, 25},
                          {574, 8, 71, 25},
                          {649, 8, 28, 25},
                          {681, 10, 81, 25},
                          {8, 41, 78, 24},
                          {87, 41, 78, 24},
                          {8, 72, 240, 500},
                          {245, 72, 8, 500},
                          {258, 72, 534, 500},
                          72,
                          11,
                          12,
                          14,
                          22};

TEST(GalleryLayout, PlacesEveryControlAtTheFiguresOf96Dpi) {
    ExpectFigures(100, kWide96);
    ExpectFigures(100, kNarrow96);
    ExpectFigures(70, kWide96At70);
}

// The child's part at 144 dpi: exit 0 when the figures hold. S(v) = v x 1.605 rounded.
const bool kChildStarted = [] {
    // This initialiser runs before main and so before gtest starts its tests. In the child process
    // it does its checks and exits, so none of the tests run there; in a normal run the argument
    // is absent and it just returns false.
    if (z9test::ChildArguments(L"--layout-144")) {
        // Proves that the child really got 144 dpi. Without it a wrong DPI would show up as a page
        // of wrong figures with no hint of the cause.
        EXPECT_EQ(GalleryWindowDpi(GetDesktopWindow()), 144);
        // The factor is 144 / 96 x 1.07 = 1.605: margin 12 becomes 19.26, so 19; a button 34 wide
        // becomes 54.57, so 55; the gap 6 becomes 10, which puts Forward at 19 + 55 + 10 = 84. The
        // navigator and the gap beside it follow the DPI alone: 240 x 1.5 = 360 and 10 x 1.5 = 15,
        // so the list starts at 19 + 360 + 15 = 394.
        ExpectFigures(107, Figures{1920,
                                   1080,
                                   {19, 18, 55, 58},
                                   {84, 18, 55, 58},
                                   {409, 18, 55, 58},
                                   {1832, 18, 69, 58},
                                   {474, 18, 552, 58},
                                   {1036, 18, 353, 58},
                                   {1399, 18, 164, 58},
                                   {1573, 18, 64, 58},
                                   {1647, 20, 185, 58},
                                   {19, 95, 180, 55},
                                   {201, 95, 180, 55},
                                   {19, 166, 360, 850},
                                   {375, 166, 12, 850},
                                   {394, 166, 1507, 850},
                                   166,
                                   26,
                                   27,
                                   25,
                                   50});
        // gtest keeps expectations that fail outside a running test in an ad hoc result, which
        // HasFailure reads here. The exit code is the one thing the parent test checks.
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(GalleryLayout, PlacesEveryControlAtTheFiguresOf144DpiAnd107Percent) {
    // Starts at a value the child's part does not exit with, so a code that was not filled in
    // cannot pass for success.
    DWORD code = 99;
    // The argument must be the same text the initialiser above looks for; otherwise the child
    // would not take the layout branch.
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--layout-144", 144, 60000, code));
    EXPECT_EQ(code, 0u);
}

TEST(GalleryLayout, TabsStackWhenTwoDoNotFit) {
    GalleryWindows windows;
    GalleryLayout layout;
    GalleryLayoutFlags flags;
    RecordingHost host;
    // 249 leaves 225 between the margins: two 112-pixel tabs and their gap.
    layout.Layout(windows.Controls, flags, host, 249, 600);
    // The second tab starts after the first and the 1-pixel gap: 12 + 112 + 1 = 125. It ends at
    // 237, exactly at the right margin of a 249-pixel window.
    EXPECT_EQ(BoxOf(windows.Controls.ShowLibrary), (Box{125, 101, 112, 34}));
    const int sideBySide = layout.ContentTop();
    // One pixel less leaves 224 where 225 are needed. The same layout object is used again, so
    // this also covers the change from one row to two.
    layout.Layout(windows.Controls, flags, host, 248, 600);
    EXPECT_EQ(BoxOf(windows.Controls.ShowFolders), (Box{12, 101, 112, 34}));
    EXPECT_EQ(BoxOf(windows.Controls.ShowLibrary), (Box{12, 136, 112, 34}));
    // The second row adds a tab height and the gap, 35 pixels, and the content must move down by
    // as much or the list would cover the lower tab.
    EXPECT_EQ(layout.ContentTop(), sideBySide + 34 + 1);
    EXPECT_EQ(BoxOf(windows.Controls.List).Y, layout.ContentTop());
}

// The requested width is raised to 200 and then held to a third of the area, and the third wins.
// In 1256 pixels it is 418.67, so 1000 becomes 419 and 50 becomes 200; in 376 pixels it is 125.3,
// so 240 and 50 both end at 125, below the minimum.
TEST(GalleryLayout, NavigatorTakesItsWidthWithinAThirdOfTheAreaAndAtLeast200) {
    struct Case {
        int Width, NavigatorDip, TreeWidth;
    };
    // Widths 1280 and 400 leave areas of 1256 and 376 pixels.
    for (const Case& c :
         {Case{1280, 240, 240}, Case{1280, 1000, 419}, Case{1280, 50, 200}, Case{400, 240, 125}, Case{400, 50, 125}}) {
        GalleryWindows windows;
        GalleryLayout layout;
        GalleryLayoutFlags flags;
        flags.NavigatorWidthDip = c.NavigatorDip;
        RecordingHost host;
        layout.Layout(windows.Controls, flags, host, c.Width, 800);
        SCOPED_TRACE(testing::Message() << c.Width << " wide, " << c.NavigatorDip << " DIP");
        const Box tree = BoxOf(windows.Controls.Tree);
        EXPECT_EQ(tree.X, 12);
        EXPECT_EQ(tree.Width, c.TreeWidth);
        // The list follows the width the tree really got, not the one asked for: with 1000
        // requested it starts at 12 + 10 + 419 = 441.
        EXPECT_EQ(BoxOf(windows.Controls.List).X, 12 + 10 + c.TreeWidth);
    }
}

TEST(GalleryLayout, HalfOpenSidebarClipsTheTreeToItsSlidInPartAndMovesOnlyTheContent) {
    GalleryWindows windows;
    const GalleryControls& c = windows.Controls;
    GalleryLayout layout;
    GalleryLayoutFlags flags;
    // The settled steps checked further down, posting the layer sync and asking for thumbnails,
    // are skipped for a hidden gallery.
    flags.Visible = true;
    RecordingHost host;
    layout.Layout(c, flags, host, 1280, 800);
    const HFONT font = layout.UiFont();

    // Made after the first full layout, so it counts just the moves of the animation tick.
    PositionChangeCounter counter;
    host.Calls.clear();
    flags.SidebarAnimationRunning = true;
    flags.SidebarProgress = 0.5f;
    EXPECT_EQ(layout.Layout(c, flags, host, 1280, 800), GalleryLayout::Pass::SidebarOnly);
    // The tree keeps its 240 pixels and slides half out to the left; its right half shows.
    EXPECT_EQ(BoxOf(c.Tree), (Box{-108, 103, 240, 657}));
    // Window regions are measured from the window's own corner. The tree's corner is at -108 and
    // the margin at 12, so the visible part starts at 120 and runs to the full width of 240.
    const RECT region = RegionBox(c.Tree);
    EXPECT_EQ(region.left, 120);
    EXPECT_EQ(region.right, 240);
    EXPECT_EQ(region.bottom, 657);
    // The splitter rides on the tree's visible right edge: 12 + 120 = 132, less 3 pixels of
    // overlap, gives 129.
    EXPECT_EQ(BoxOf(c.Splitter), (Box{129, 103, 8, 657}));
    EXPECT_FALSE(IsWindowEnabled(c.Splitter));
    EXPECT_EQ(BoxOf(c.List), (Box{137, 103, 1131, 657}));  // 12 + (10 + 240) x 0.5
    // The same handle as before shows that a sidebar pass does not recreate the fonts. New fonts
    // would have to be sent to the controls again on each tick.
    EXPECT_EQ(layout.UiFont(), font);
    // Exactly these three windows may be touched; a toolbar button moved along with them would
    // fail here.
    EXPECT_THAT(counter.Counts,
                testing::UnorderedElementsAre(testing::Key(c.Tree), testing::Key(c.Splitter), testing::Key(c.List)));
    EXPECT_TRUE(host.Calls.empty()) << "an animation tick settles nothing";

    // Settled open: the region goes, the splitter works, the settled steps run once.
    host.Calls.clear();
    flags.SidebarAnimationRunning = false;
    flags.SidebarProgress = 1.0f;
    // A one-shot request: Layout takes the flags by reference and clears this one once the settled
    // steps have run, so the next call does not repeat them.
    flags.RelayoutAfterAnimation = true;
    EXPECT_EQ(layout.Layout(c, flags, host, 1280, 800), GalleryLayout::Pass::SidebarOnly);
    EXPECT_TRUE(NoRegion(c.Tree));
    EXPECT_TRUE(IsWindowEnabled(c.Splitter));
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"sync layers", "restore", "thumbnails"}));
    EXPECT_FALSE(flags.RelayoutAfterAnimation);

    // Closed: tree and splitter hidden, the list from the margin.
    flags.NavigatorVisible = false;
    // With progress 0 the navigator's width and its 10-pixel gap both vanish, so the list takes
    // 1280 - 2 x 12 = 1256 pixels.
    flags.SidebarProgress = 0.0f;
    layout.Layout(c, flags, host, 1280, 800);
    EXPECT_FALSE(IsWindowVisible(c.Tree));
    EXPECT_FALSE(IsWindowVisible(c.Splitter));
    EXPECT_EQ(BoxOf(c.List), (Box{12, 103, 1256, 657}));
}

TEST(GalleryLayout, AnUnchangedCallMovesNothingAndCallsNothing) {
    GalleryWindows windows;
    GalleryLayout layout;
    GalleryLayoutFlags flags;
    flags.Visible = true;
    RecordingHost host;
    {
        // The inner block ends this counter before the next one is made, because both would use
        // the same static pointer.
        PositionChangeCounter counter;
        ASSERT_EQ(layout.Layout(windows.Controls, flags, host, 1280, 800), GalleryLayout::Pass::Full);
        // Shows that the hook does see the moves of a full layout, which gives the zero count
        // below its meaning.
        EXPECT_GT(counter.Total(), 18);
    }
    host.Calls.clear();
    PositionChangeCounter counter;
    EXPECT_EQ(layout.Layout(windows.Controls, flags, host, 1280, 800), GalleryLayout::Pass::Unchanged);
    flags.SidebarProgress = 1.00005f;  // within the 0.0001 the sidebar must move
    EXPECT_EQ(layout.Layout(windows.Controls, flags, host, 1280, 800), GalleryLayout::Pass::Unchanged);
    EXPECT_EQ(counter.Total(), 0);
    EXPECT_TRUE(host.Calls.empty());
}

TEST(GalleryLayout, TheGalleryPartsAreCalledInStepOrder) {
    GalleryWindows windows;
    GalleryLayout layout;
    GalleryLayoutFlags flags;
    flags.Visible = true;
    flags.SortPopupOpen = true;
    RecordingHost host;
    // Empty controls must stop the layout before it calls its host. The list compared below holds
    // the calls of one pass, so a step recorded here would fail it.
    EXPECT_EQ(layout.Layout(GalleryControls{}, flags, host, 1280, 800), GalleryLayout::Pass::None);
    layout.Layout(windows.Controls, flags, host, 1280, 800);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"header+popup", "sync layers", "restore", "thumbnails"}));

    // A new size keeps the scroll position through the anchor this layout restores itself.
    host.Calls.clear();
    flags.SortPopupOpen = false;
    // Only the width differs from the first layout, which had no earlier scroll position to keep
    // and so recorded no capture.
    layout.Layout(windows.Controls, flags, host, 1200, 800);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"capture", "header", "sync layers", "restore", "thumbnails"}));

    // A text scale change rebuilds the list instead; a scan running holds back the rebuild and
    // the thumbnails.
    host.Calls.clear();
    // 150 is held to 107, which still differs from the scale used so far, so the next layout has
    // work to do although the size is the same.
    layout.SetTextScale(150);
    EXPECT_EQ(layout.TextScalePercent(), 107);
    layout.Layout(windows.Controls, flags, host, 1200, 800);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"rebuild list", "header", "sync layers", "restore", "thumbnails"}));
    host.Calls.clear();
    layout.SetTextScale(120);  // still 107: nothing to redo
    EXPECT_EQ(layout.Layout(windows.Controls, flags, host, 1200, 800), GalleryLayout::Pass::Unchanged);
    flags.FolderScanRunning = true;
    // 90 lies within the allowed range and is a real change, so the missing rebuild and thumbnails
    // come from the running scan and not from an unchanged scale.
    layout.SetTextScale(90);
    layout.Layout(windows.Controls, flags, host, 1200, 800);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"header", "sync layers", "restore"}));

    // Hidden: nothing posted, no thumbnails, no grid check.
    host.Calls.clear();
    // Resetting the flags hides the gallery and ends the scan together. The width changes as well,
    // so a layout pass is due, yet no capture is recorded for the hidden list.
    flags = GalleryLayoutFlags{};
    layout.Layout(windows.Controls, flags, host, 1100, 800);
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"header", "restore"}));
}

TEST(GalleryLayout, SettledLayoutArmsTheGridCheckAndTheLibraryRecap) {
    // The grid check belongs to a visible gallery outside library mode. The recap needs library
    // mode, capped groups and a column count that has changed: groups capped for 4 columns are due
    // again when the list holds 5, those capped for 5 are not.
    struct Case {
        bool Visible, Library, Capped;
        int CappedColumns;
        bool GridCheck, Recap;
    };
    // The 1006-pixel list holds 5 columns of 188.
    for (const Case& k : {Case{true, false, false, 0, true, false}, Case{false, false, false, 0, false, false},
                          Case{true, true, true, 4, false, true}, Case{true, true, true, 5, false, false},
                          Case{true, true, false, 4, false, false}}) {
        GalleryWindows windows;
        GalleryLayout layout;
        GalleryLayoutFlags flags;
        flags.Visible = k.Visible;
        flags.LibraryMode = k.Library;
        flags.LibraryGroupsCapped = k.Capped;
        flags.CappedColumns = k.CappedColumns;
        RecordingHost host;
        layout.Layout(windows.Controls, flags, host, 1280, 800);
        SCOPED_TRACE(testing::Message() << k.Visible << k.Library << k.Capped << k.CappedColumns);
        // The width is first cut by the two 8-pixel edges and the 17-pixel scroll bar: (1006 - 16
        // - 17) / 188 = 5.2, so 5.
        EXPECT_EQ(ListColumnCount(windows.Controls.List), 5);
        // KillTimer succeeds just when such a timer exists, so it reports whether the layout armed
        // one and removes it in the same call.
        EXPECT_EQ(KillTimer(windows.Controls.Window, TIMER_GALLERY_GRID_CHECK) != FALSE, k.GridCheck);
        EXPECT_EQ(KillTimer(windows.Controls.Window, TIMER_GALLERY_GROUP_RECAP) != FALSE, k.Recap);
    }
}

// FakeDpi is handed over by its address and has no state of its own, so the tests steer it through
// this global.
UINT gFakeDpi = 96;
UINT WINAPI FakeDpi(HWND) { return gFakeDpi; }

TEST(GalleryLayout, ADpiChangeRebuildsWhenVisibleAndWaitsForShowWhenHidden) {
    GalleryWindows windows;
    GalleryLayout layout(&FakeDpi);
    GalleryLayoutFlags flags;
    flags.Visible = true;
    RecordingHost host;
    // The global keeps its value after the test, which ends with 0, so a repeated run needs the
    // starting DPI set again.
    gFakeDpi = 96;
    layout.Layout(windows.Controls, flags, host, 1280, 800);
    host.Calls.clear();
    // The window size stays the same from here on; the DPI alone must bring about the full pass.
    gFakeDpi = 120;
    EXPECT_EQ(layout.Layout(windows.Controls, flags, host, 1280, 800), GalleryLayout::Pass::Full);
    // The anchor is owed to the rebuilt list, so this layout does not restore it.
    EXPECT_EQ(host.Calls,
              (std::vector<std::string>{"leave layering", "release compositor", "capture owed", "image list",
                                        "rebuild list", "header", "sync layers", "thumbnails"}));
    // A visible gallery has rebuilt its list within the layout, so nothing is left for the next
    // show.
    EXPECT_FALSE(layout.RebuildOnShow());
    EXPECT_EQ(layout.UiFontHeight(), 20);
    // At 120 dpi the factor is 1.25: 12 becomes 15, 11 becomes 13.75 and so 14, 34 becomes 42.5
    // and so 43, and 36 becomes 45.
    EXPECT_EQ(BoxOf(windows.Controls.Back), (Box{15, 14, 43, 45}));

    host.Calls.clear();
    flags.Visible = false;
    gFakeDpi = 500;  // counts as 144
    layout.Layout(windows.Controls, flags, host, 1280, 800);
    // While hidden, the costly steps are put off and remembered in RebuildOnShow. Positions and
    // fonts still follow at once, as the height of 16 x 1.5 = 24 shows.
    EXPECT_EQ(host.Calls, (std::vector<std::string>{"header"}));
    EXPECT_TRUE(layout.RebuildOnShow());
    EXPECT_EQ(layout.UiFontHeight(), 24);
    // Cleared by hand so that the next check proves that the following DPI change sets it again.
    layout.ClearRebuildOnShow();
    gFakeDpi = 0;  // counts as 96
    layout.Layout(windows.Controls, flags, host, 1280, 800);
    EXPECT_TRUE(layout.RebuildOnShow());
    EXPECT_EQ(layout.UiFontHeight(), 16);
}

TEST(GalleryLayout, ExtremeSizesLeaveEveryControlAtLeastOnePixel) {
    // Zero and one leave nothing once the margins are taken off, so the widths and heights would
    // turn negative without a lower limit. The large size checks the other end, with a text scale
    // far above the cap.
    for (const auto& [width, height] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{40000, 40000}}) {
        GalleryWindows windows;
        GalleryLayout layout;
        GalleryLayoutFlags flags;
        RecordingHost host;
        layout.SetTextScale(1000);
        EXPECT_EQ(layout.Layout(windows.Controls, flags, host, width, height), GalleryLayout::Pass::Full);
        for (HWND control : {windows.Controls.PathEdit, windows.Controls.SearchEdit, windows.Controls.List,
                             windows.Controls.Tree, windows.Controls.ShowLibrary}) {
            const Box box = BoxOf(control);
            EXPECT_GE(box.Width, 1) << width;
            EXPECT_GE(box.Height, 1) << width;
        }
        // Drops the fonts the controls were using. The next layout must create and send them again
        // even though the size has not changed, so it may not answer Unchanged.
        layout.ReleaseFonts();
        EXPECT_EQ(layout.UiFont(), nullptr);
        EXPECT_EQ(layout.Layout(windows.Controls, flags, host, width, height), GalleryLayout::Pass::Full)
            << "after ReleaseFonts the next layout is a full one";
    }
}

TEST(GalleryLayout, IconSpacingColumnsAndTileBoundsFollowTheList) {
    GalleryWindows windows;
    const HWND list = windows.Controls.List;
    // A missing list counts as one column, so code that divides by the count has no zero to deal
    // with.
    EXPECT_EQ(ListColumnCount(nullptr), 1);
    RECT tile{};
    EXPECT_FALSE(TileBounds(nullptr, 0, tile));
    EXPECT_FALSE(TileBounds(list, -1, tile));
    EXPECT_FALSE(TileBounds(list, 0, tile)) << "no item yet";

    SetWindowPos(list, nullptr, 0, 0, 1000, 600, SWP_NOZORDER | SWP_NOMOVE);
    UpdateIconSpacing(list, 156, 100);
    // With FALSE the message reports the spacing of the large icon view, the horizontal step in
    // the low word and the vertical one in the high word.
    const DWORD spacing = static_cast<DWORD>(SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));
    EXPECT_EQ(LOWORD(spacing), 188);
    EXPECT_EQ(HIWORD(spacing), 153);
    // (1000 - 2 x 8 - a 17-pixel scroll bar not shown yet) / 188.
    EXPECT_EQ(ListColumnCount(list), 5);

    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // LVITEMW declares its text pointer as non-const because it also serves for reading items
    // back. Inserting an item just reads it.
    item.pszText = const_cast<wchar_t*>(L"clip.mp4");
    ASSERT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), 0);
    // Without pictures the icon box is empty and the tile centres on the item's bounds.
    ASSERT_TRUE(TileBounds(list, 0, tile));
    // LVM_GETITEMRECT takes the wanted part of the item from the rectangle's left member and then
    // overwrites the rectangle with the answer, so it has to be set before each query.
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
    EXPECT_EQ(tile.right - tile.left, 186);  // the cell less the 2-pixel inset
    EXPECT_EQ(tile.bottom - tile.top, 151);
    EXPECT_EQ(tile.top, bounds.top);
    // 93 is half the tile width of 186, so the tile is centred on the middle of the item's bounds.
    EXPECT_EQ(tile.left, (bounds.left + bounds.right) / 2 - 93);
    EXPECT_FALSE(TileBounds(list, 1, tile));

    // With pictures it centres on the picture.
    HIMAGELIST pictures = ImageList_Create(40, 30, ILC_COLOR32, 1, 1);
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(pictures));
    RECT icon{LVIR_ICON, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&icon));
    // An empty icon box would take the fallback tested above, and the next check would no longer
    // be about the picture.
    ASSERT_FALSE(IsRectEmpty(&icon));
    ASSERT_TRUE(TileBounds(list, 0, tile));
    EXPECT_EQ(tile.left, (icon.left + icon.right) / 2 - 93);
    // The list lets go of the pictures before they are destroyed, so it does not keep a handle to
    // a deleted image list.
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, 0);
    ImageList_Destroy(pictures);
}

TEST(GalleryLayout, ButtonStatesFollowHistoryModeAndNavigator) {
    GalleryWindows windows;
    const GalleryControls& c = windows.Controls;
    // Outside library mode Back needs an index above 0, Forward an entry after the current one,
    // and Up a parent: index 1 of 3 allows both directions, index 2 of 3 has no Forward. In
    // library mode Back works even at index 0, and Up stays disabled although a parent is given.
    struct Case {
        bool Library;
        std::size_t Index, Count;
        bool Parent;
        bool Back, Forward, Up;
    };
    for (const Case& k : {Case{false, 0, 1, false, false, false, false}, Case{false, 1, 3, true, true, true, true},
                          Case{false, 2, 3, true, true, false, true}, Case{true, 0, 3, true, true, false, false}}) {
        UpdateNavigationButtons(c, k.Library, k.Index, k.Count, k.Parent);
        SCOPED_TRACE(testing::Message() << k.Library << " " << k.Index << "/" << k.Count);
        EXPECT_EQ(IsWindowEnabled(c.Back) != FALSE, k.Back);
        EXPECT_EQ(IsWindowEnabled(c.Forward) != FALSE, k.Forward);
        EXPECT_EQ(IsWindowEnabled(c.Up) != FALSE, k.Up);
    }
    wchar_t text[8]{};
    // Filter 1 outside library mode shows the filled star. The second call, in library mode with
    // filter 2, shows the hollow one and disables both filter buttons.
    UpdateNavigatorFilterButtons(c, false, 1);
    GetWindowTextW(c.FavoritesFilter, text, 8);
    EXPECT_STREQ(text, L"\u2605");
    EXPECT_TRUE(IsWindowEnabled(c.RecentFilter));
    UpdateNavigatorFilterButtons(c, true, 2);
    GetWindowTextW(c.FavoritesFilter, text, 8);
    EXPECT_STREQ(text, L"\u2606");
    EXPECT_FALSE(IsWindowEnabled(c.FavoritesFilter));
    EXPECT_FALSE(IsWindowEnabled(c.RecentFilter));
}

TEST(GalleryGeometry, ScalingTabsAndNavigatorFonts) {
    // Without a window the DPI is 96, so the geometry still gets a usable scale.
    EXPECT_EQ(GalleryWindowDpi(nullptr), 96);
    for (const auto& [dpi, clamped] : {std::pair{0, 96}, std::pair{120, 120}, std::pair{500, 144}}) {
        EXPECT_EQ(ClampGalleryDpi(dpi), clamped);
    }
    struct Scale {
        int Value, Dpi, Percent, Result;
    };
    // The result is value x dpi / 96 x percent / 100, rounded and at least 1: 16 x 1.5 x 1.07 =
    // 25.68 gives 26, 17 x 0.7 = 11.9 gives 12, and a value of 0 still gives 1.
    for (const Scale& s : {Scale{12, 96, 100, 12}, Scale{16, 144, 107, 26}, Scale{17, 96, 70, 12}, Scale{1, 96, 70, 1},
                           Scale{0, 144, 107, 1}}) {
        EXPECT_EQ(ScaleForText(s.Value, s.Dpi, s.Percent), s.Result) << s.Value << " at " << s.Dpi;
    }
    // The text scale is held between 70 and 107 percent; 90 passes unchanged.
    for (const auto& [percent, kept] : {std::pair{150, 107}, std::pair{10, 70}, std::pair{90, 90}}) {
        EXPECT_EQ(ClampTextScale(percent), kept);
    }
    EXPECT_EQ(ModeTabColumns(249, 12, 1, 112), 2);
    EXPECT_EQ(ModeTabColumns(248, 12, 1, 112), 1);
    // A window with no width still gets one column, so the tabs stack instead of vanishing.
    EXPECT_EQ(ModeTabColumns(0, -5, -1, 0), 1);
    EXPECT_EQ(ModeTabColumns(3, -5, -1, 0), 2);  // the guards: margin 0, tab width 1, gap 0

    // 15.6 x 0.7 would be 10.92, so the lower limit of 14.2 takes over.
    EXPECT_FLOAT_EQ(NavigatorFontPixels(false, 96, 70), 14.2f);
    EXPECT_FLOAT_EQ(NavigatorFontPixels(true, 144, 100), 24.0f);
    // Both factors are capped, the text scale at 1.07 and the DPI factor at 4. The font
    // calculation therefore accepts more than the 144 dpi at which ClampGalleryDpi stops.
    EXPECT_FLOAT_EQ(NavigatorFontPixels(false, 1000, 1000), 15.6f * 1.07f * 4);
    EXPECT_FLOAT_EQ(NavigatorFontSize(true, 1.5f, 1.0f), 24.0f);
    EXPECT_FLOAT_EQ(NavigatorFontSize(false, 0.5f, 0.1f), 14.2f);
}

TEST(GalleryGeometry, GridAndNavigatorSlide) {
    // Twelve pixels at either side leave 976. Five tiles of 180 take 900, and the remaining 76 are
    // split into six gaps, one before each tile and one after the last, so the first tile starts
    // at 12 + 12.67.
    const GalleryGridLayout grid = ComputeGalleryGridLayout({0, 0, 1000, 600}, 180, 1);
    EXPECT_EQ(grid.Columns, 5);
    EXPECT_FLOAT_EQ(grid.TileWidth, 180);
    EXPECT_FLOAT_EQ(grid.TileHeight, 117.9f);
    EXPECT_FLOAT_EQ(grid.Spacing, (976 - 900) / 6.0f);
    EXPECT_FLOAT_EQ(grid.FirstX, 12 + (976 - 900) / 6.0f);
    EXPECT_EQ(grid.Rows, 4);  // (588 + 8) / 125.9
    EXPECT_EQ(grid.Tiles, 20);
    // An empty area still yields one column with a tile of positive size, so later arithmetic has
    // no zero to divide by.
    const GalleryGridLayout tiny = ComputeGalleryGridLayout({0, 0, 0, 0}, 10, 1);
    EXPECT_EQ(tiny.Columns, 1);
    EXPECT_FLOAT_EQ(tiny.TileWidth, 1);
    EXPECT_FLOAT_EQ(tiny.TileHeight, 62);
    // However large the area is, the number of tiles stops at 240.
    EXPECT_EQ(ComputeGalleryGridLayout({0, 0, 40000, 40000}, 88, 1).Tiles, 240);

    // The same slide as in the half-open sidebar test on real windows: the navigator moves left by
    // half its 240 pixels, from 12 to -108, while the clip keeps its left edge at 12, so what has
    // slid out does not show.
    const NavigatorLayout half = ComputeNavigatorLayout({12, 103, 1268, 760}, 240, 0.5f, 96);
    EXPECT_FLOAT_EQ(half.PixelWidth, 240);
    EXPECT_FLOAT_EQ(half.Navigator.Left, -108);
    EXPECT_FLOAT_EQ(half.Navigator.Right, 132);
    EXPECT_FLOAT_EQ(half.Clip.Left, 12);
    EXPECT_FLOAT_EQ(half.Clip.Right, 132);
    EXPECT_FLOAT_EQ(half.Splitter.Left, 129);
    EXPECT_FLOAT_EQ(half.Splitter.Right, 137);
    // A progress of 2 counts as fully open. 240 DIP at 144 dpi are 360 pixels, well below a third
    // of 3000, and the splitter reaches 5 x 1.5 = 7.5 pixels past the navigator.
    const NavigatorLayout wide = ComputeNavigatorLayout({0, 0, 3000, 10}, 240, 2.0f, 144);
    EXPECT_FLOAT_EQ(wide.PixelWidth, 360);
    EXPECT_FLOAT_EQ(wide.Navigator.Left, 0);
    EXPECT_FLOAT_EQ(wide.Splitter.Right, 360 + 7.5f);
    // The limit of a third also beats the minimum width here: a third of nothing is 0.
    EXPECT_FLOAT_EQ(ComputeNavigatorLayout({0, 0, 0, 0}, 240, 1, 96).PixelWidth, 0);
}

TEST(GalleryGeometry, TileSpacingTextAndPicture) {
    struct Spacing {
        int Width, Height, Thumb, Dpi, Percent;
        int X, Y;
        unsigned Columns;
    };
    // When the list is narrower than one tile the horizontal step shrinks to the list's width, 100
    // in the last case, and stops at 1 for a list with no width. The vertical step keeps its 153
    // in both, and one column remains.
    for (const Spacing& s :
         {Spacing{1000, 600, 156, 96, 100, 188, 153, 5}, Spacing{2000, 1200, 156, 192, 107, 380, 315, 5},
          Spacing{0, 0, 156, 96, 100, 1, 153, 1}, Spacing{100, 100, 156, 96, 100, 100, 153, 1}}) {
        const TileSpacing spacing = ComputeTileSpacing(s.Width, s.Height, s.Thumb, s.Dpi, s.Percent);
        SCOPED_TRACE(testing::Message() << s.Width << " at " << s.Dpi);
        EXPECT_EQ(spacing.SpacingX, s.X);
        EXPECT_EQ(spacing.SpacingY, s.Y);
        EXPECT_EQ(spacing.Columns, s.Columns);
    }

    // The text box is inset by 7 on each side: 101 - 7 = 94 and 154 - 7 = 147. One line of the
    // 13-pixel font takes 13 x 1.12 = 14.56, which puts the top of the text at 79.44.
    const TileTextMetrics metrics = ComputeTileTextMetrics(154, 101, 1);
    EXPECT_FLOAT_EQ(metrics.Inset, 7);
    EXPECT_FLOAT_EQ(metrics.FontSize, 13);
    EXPECT_FLOAT_EQ(metrics.Bottom, 94);
    EXPECT_FLOAT_EQ(metrics.Right, 147);
    EXPECT_FLOAT_EQ(metrics.TextTop, 94 - 14.56f);
    EXPECT_FLOAT_EQ(metrics.CaptionTop, metrics.TextTop);
    const TileTextMetrics small = ComputeTileTextMetrics(0, 0, 0);  // 1 x 1 at scale 0.4
    EXPECT_FLOAT_EQ(small.FontSize, 9.5f * 0.4f);
    // The inset is larger than the one-pixel tile, so the bottom stops at 0 and the right edge at
    // the inset; the text box ends up empty rather than inside out.
    EXPECT_FLOAT_EQ(small.Bottom, 0);
    EXPECT_FLOAT_EQ(small.Right, small.Inset);

    // 7 x 7 leaves an empty inner box; 8 x 8 a 1 x 1 one, and a 1 x 1 picture in it.
    const RECT zero{}, tiny = ComputeTileImageRect({0, 0, 7, 7}, 156, 96);
    EXPECT_TRUE(EqualRect(&tiny, &zero));
    const RECT dot = ComputeTileImageRect({0, 0, 8, 8}, 156, 96);
    EXPECT_EQ(dot.right - dot.left, 1);
    EXPECT_EQ(dot.bottom - dot.top, 1);
    // A 400 x 400 tile: the inner box is 393 x 393; the caption starts at 393 - 7 x 1.45 - 1.12 x 16.
    const RECT wide = ComputeTileImageRect({100, 50, 500, 450}, 300, 96);
    // The caption starts near 364.9, far enough down not to limit the picture, so the requested
    // width of 300 holds.
    EXPECT_EQ(wide.right - wide.left, 300);
    EXPECT_EQ(wide.bottom - wide.top, 180);
    // The inner box starts 3 pixels in, at 103. The 93 pixels left over are halved as integers,
    // 46, so the picture's left edge is 149.
    EXPECT_EQ(wide.left, 103 + (393 - 300) / 2);
    EXPECT_EQ(wide.top, 61);
    const RECT narrow = ComputeTileImageRect({0, 0, 400, 400}, 60, 96);
    EXPECT_EQ(narrow.right - narrow.left, 60);
    EXPECT_EQ(narrow.bottom - narrow.top, 56);
    // A 200 x 110 tile limits the picture by the caption: its inner 193 x 103 box has the
    // caption at 81.01, so k = (81 - 12) / 93.
    const RECT limited = ComputeTileImageRect({0, 0, 200, 110}, 156, 96);
    // k is 69 / 93 = 0.742, so the width becomes 156 x 0.742 = 115.7, rounded to 116, and the
    // height 69. The left edge is 3 + (193 - 116) / 2 = 41 with the half rounded down.
    EXPECT_EQ(limited.left, 41);
    EXPECT_EQ(limited.top, 11);
    EXPECT_EQ(limited.right - limited.left, 116);
    EXPECT_EQ(limited.bottom - limited.top, 69);
}

// Builds a matcher for the four numbers of one stroke, start point first. The tolerance is there
// because the coordinates are products of float factors, which need not come out exact.
auto Segment(float x1, float y1, float x2, float y2) {
    return testing::ElementsAre(testing::FloatNear(x1, 1e-4f), testing::FloatNear(y1, 1e-4f),
                                testing::FloatNear(x2, 1e-4f), testing::FloatNear(y2, 1e-4f));
}

TEST(GalleryGeometry, ToolbarGlyphs) {
    const ToolbarGlyphSegments up = ComputeToolbarGlyphSegments(kGalleryGlyphUp, 50, 40, 100);
    ASSERT_EQ(up.Count, 3u);
    // The arguments are the centre and the size, and the strokes reach 19 percent of the size from
    // the centre: 40 + 19 = 59 and 40 - 19 = 21. Since y grows downwards, the arrow's tip is the
    // point at 21.
    EXPECT_THAT(up.Segments[0], Segment(50, 59, 50, 21));
    EXPECT_THAT(up.Segments[2], Segment(50, 21, 69, 40));
    const ToolbarGlyphSegments cross = ComputeToolbarGlyphSegments(kGalleryGlyphClose, 0, 0, 100);
    ASSERT_EQ(cross.Count, 2u);
    EXPECT_THAT(cross.Segments[1], Segment(19, -19, -19, 19));
    const ToolbarGlyphSegments house = ComputeToolbarGlyphSegments(kGalleryGlyphHouse, 0, 0, 100);
    ASSERT_EQ(house.Count, 5u);
    // The first stroke is the left half of the roof, rising from the eaves at (-25, 0) to the
    // ridge at (0, -23).
    EXPECT_THAT(house.Segments[0], Segment(-25, 0, 0, -23));
    EXPECT_THAT(house.Segments[4], Segment(-17.5f, 23, 17.5f, 23));
    // The house uses five strokes, and the slot after them stays zero. Count is what tells how
    // many strokes to draw.
    EXPECT_THAT(house.Segments[5], Segment(0, 0, 0, 0));
    // A kind without line strokes, a negative one included, gives a count of 0, so a loop over the
    // strokes simply draws nothing.
    for (int kind : {0, 1, 4, 6, -1}) EXPECT_EQ(ComputeToolbarGlyphSegments(kind, 1, 1, 1).Count, 0u) << kind;
}

}  // namespace
