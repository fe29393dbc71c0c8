// The gallery's sort popup: its rows, names, sizes and placement as pure rules, then the
// popup itself on a real gallery (opened by the sort button's command, driven by mouse and
// key messages, closed by focus and capture changes) and its GDI painting read back from
// the shown window. The starting order comes from the stored preferences, as at start-up.
#include "gallery/GallerySortPopup.h"
#include "gallery/PlayerGalleryWindow.h"

#include "GalleryControlWindows.h"
#include "GdiOnlyGallery.h"
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Row numbers and stored mode numbers differ, so the table is checked in both directions: row 3 is
// Size with mode 4, and mode 4 must lead back to row 3. A mismatch would focus one row and sort by
// another.
TEST(SortPopupRules, RowsModesAndNames) {
    const struct {
        std::int32_t Row;
        const wchar_t* Label;
        std::int32_t Mode;
        bool CanFlip;
    } rows[] = {{0, L"Explorer", 3, false},
                {1, L"Date taken", 0, true},
                {2, L"Modified", 1, true},
                {3, L"Size", 4, true},
                {4, L"Type", 5, false}};
    for (const auto& r : rows) {
        const SortPopupRow& row = kSortPopupRows[static_cast<std::size_t>(r.Row)];
        EXPECT_EQ(std::wstring(row.Label), r.Label);
        EXPECT_EQ(row.Mode, r.Mode) << r.Row;
        EXPECT_EQ(row.CanFlip, r.CanFlip) << r.Row;
        EXPECT_EQ(SortModeForPopupRow(r.Row), r.Mode) << r.Row;
        EXPECT_EQ(PopupRowForSortMode(r.Mode), r.Row) << r.Row;
        EXPECT_EQ(SortModeHasDirection(r.Mode), r.CanFlip) << r.Row;
        EXPECT_EQ(SortModeDisplayName(r.Mode), r.Label) << r.Row;
    }
    // A row outside 0 to 4 falls back to mode 3, Explorer order, instead of indexing past the
    // table.
    for (const std::int32_t row : {-1, 5, 1000}) EXPECT_EQ(SortModeForPopupRow(row), 3) << row;
    // Mode 2 was never a sort order; stored values outside the five read as Explorer order.
    for (const std::int32_t mode : {-1, 2, 6, 0x7FFFFFFF}) {
        EXPECT_EQ(SortModeDisplayName(mode), L"Explorer") << mode;
        EXPECT_EQ(PopupRowForSortMode(mode), 0) << mode;
    }
}

// The height is two pads plus five rows: 2 * 5 + 5 * 32 = 170 at 96 dpi and 100 %. At 144 dpi and
// 107 % the factor is 1.605, so 32 becomes 51, 184 becomes 295 and the height 2 * 8 + 5 * 51 =
// 271. At 70 % the row height is reported as 22, yet the height counts rows of 24: 2 * 4 + 5 * 24
// = 128.
TEST(SortPopupRules, MetricsByDpiAndTextScale) {
    const struct {
        int Dpi, Scale;
        SortPopupMetrics Expected;
    } cases[] = {
        {96, 100, {5, 32, 184, 4, 170, 30}},
        // The floors: 148 wide, rows of at least 24 and a flip zone of 24.
        {96, 70, {4, 22, 148, 3, 128, 24}},
        {144, 107, {8, 51, 295, 6, 271, 48}},
        {500, 107, {8, 51, 295, 6, 271, 48}},  // clamped to 144
        {0, 100, {5, 32, 184, 4, 170, 30}},    // clamped to 96
    };
    for (const auto& c : cases) {
        const SortPopupMetrics m = ComputeSortPopupMetrics(c.Dpi, c.Scale);
        // Dpi and scale together name the row, because neither is unique in the table.
        const std::string name = std::to_string(c.Dpi) + " dpi " + std::to_string(c.Scale) + " %";
        EXPECT_EQ(m.Pad, c.Expected.Pad) << name;
        EXPECT_EQ(m.RowHeight, c.Expected.RowHeight) << name;
        EXPECT_EQ(m.Width, c.Expected.Width) << name;
        EXPECT_EQ(m.Gap, c.Expected.Gap) << name;
        EXPECT_EQ(m.Height, c.Expected.Height) << name;
        EXPECT_EQ(m.FlipZoneWidth, c.Expected.FlipZoneWidth) << name;
    }
}

TEST(SortPopupRules, PlacementBesideTheButton) {
    const SortPopupMetrics m = ComputeSortPopupMetrics(96, 100);  // 184 x 170, gap 4
    // Below means the button's bottom plus the gap: 70 + 4 = 74. At the right edge the left side
    // becomes 900 - 4 - 184 = 712. On the client of 400 the popup would end at 330 + 4 + 170 =
    // 504, so it goes above, to 300 - 4 - 170 = 126. In a client narrower than the popup the left
    // margin wins and the right side runs over the edge.
    const struct {
        const char* Name;
        RECT Button, Client, Expected;
    } cases[] = {
        {"below", {100, 40, 160, 70}, {0, 0, 900, 700}, {100, 74, 284, 244}},
        {"pulled in from the right edge", {800, 40, 860, 70}, {0, 0, 900, 700}, {712, 74, 896, 244}},
        {"kept 4 px from the left edge", {-30, 40, 30, 70}, {0, 0, 900, 700}, {4, 74, 188, 244}},
        {"above on a short window", {100, 300, 160, 330}, {0, 0, 900, 400}, {100, 126, 284, 296}},
        // No room above either: the top margin wins, never off the client's top.
        {"short with the button near the top", {100, 40, 160, 70}, {0, 0, 900, 200}, {100, 4, 284, 174}},
        {"shorter than the popup", {100, 40, 160, 70}, {0, 0, 150, 100}, {4, 4, 188, 174}},
    };
    for (const auto& c : cases) {
        const RECT r = ComputeSortPopupRect(c.Button, c.Client, m);
        EXPECT_EQ(r.left, c.Expected.left) << c.Name;
        EXPECT_EQ(r.top, c.Expected.top) << c.Name;
        EXPECT_EQ(r.right, c.Expected.right) << c.Name;
        EXPECT_EQ(r.bottom, c.Expected.bottom) << c.Name;
    }
}

// The row is the distance below the pad divided by the row height: y 36 gives 31 / 32, row 0, and
// y 37 gives 32 / 32, row 1. The fifth row ends at 5 + 5 * 32 = 165, so 165 to 169 is bottom
// margin and answers -1 like the top one.
TEST(SortPopupRules, RowUnderAPoint) {
    const SortPopupMetrics m = ComputeSortPopupMetrics(96, 100);  // pad 5, rows of 32 in 170
    const RECT client{0, 0, 184, 170};
    const struct {
        int Y;
        std::int32_t Row;
    } cases[] = {{0, -1}, {4, -1}, {5, 0}, {36, 0}, {37, 1}, {100, 2}, {164, 4}, {165, -1}, {169, -1}, {-40, -1}};
    for (const auto& c : cases) EXPECT_EQ(SortPopupRowAt(client, c.Y, m), c.Row) << c.Y;
    // A popup squeezed to nothing still answers rows of one pixel below its margin.
    EXPECT_EQ(SortPopupRowAt(RECT{0, 0, 10, 3}, 9, m), 4);
    EXPECT_EQ(SortPopupRowAt(RECT{0, 0, 10, 3}, 10, m), -1);
}

// The main window's stand-in for the gallery.
class OwnerWindow : public TestOwnerWindow {
public:
    // The size matches the 900 by 700 that ShownGallery lays out by default.
    OwnerWindow() : TestOwnerWindow(L"Z9SortPopupTestOwner", L"sort popup test", WS_POPUP | WS_VISIBLE, 900, 700) {}
};

// Handles what is queued for this thread's windows and returns as soon as the queue is empty; it
// does not wait for later messages. Posted clicks and keys take effect only through it.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The place the gallery's order is stored under. ShownGallery deletes the whole tree before and
// after its use, so nothing kept there outlives a test.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

DWORD StoredDword(const wchar_t* name) {
    // Preset to a value that is neither a mode nor a 0 or 1 flag, so a missing entry fails the
    // comparison instead of passing for a stored zero.
    DWORD value = 0xFFFFFFFF;
    DWORD size = sizeof(value);
    RegGetValueW(HKEY_CURRENT_USER, kExplorerKey, name, RRF_RT_REG_DWORD, nullptr, &value, &size);
    return value;
}

// A shown gallery of `height` laid out in its owner, starting with the stored order.
class ShownGallery {
public:
    // The GDI fallbacks draw unless the environment's painter can.
    ShownGallery(std::int32_t mode, bool ascending, int height = 700,
                 PlayerGalleryEnvironment environment = GdiOnlyGalleryEnvironment())
        : Gallery(std::move(environment)) {
        // What an earlier case stored is removed first, and the wanted order is written before
        // Create. The Gallery member is already constructed by then, so the order is picked up in
        // Create or later.
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        const DWORD storedMode = static_cast<DWORD>(mode);
        const DWORD storedAscending = ascending ? 1 : 0;
        RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, L"SortMode", REG_DWORD, &storedMode, sizeof(DWORD));
        RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, L"SortAscending", REG_DWORD, &storedAscending, sizeof(DWORD));
        SetWindowPos(Owner.Window, nullptr, 0, 0, 900, height, SWP_NOMOVE | SWP_NOZORDER);
        EXPECT_TRUE(Gallery.Create(Owner.Window));
        // Window and layout get the same size. Layout is called directly, and the popup's
        // placement rests on the client area and the sort button's position.
        SetWindowPos(Gallery.GalleryWindow(), nullptr, 0, 0, 900, height, SWP_NOZORDER);
        Gallery.Layout(900, height);
        Gallery.Show(true);
        SetForegroundWindow(Owner.Window);
        // Gives the cases a known starting focus: the list holds it before the sort button's
        // command opens the popup.
        SetFocus(Controls().List);
        Pump();
    }
    // Runs as well when a fatal assertion leaves the test early, so the next case does not inherit
    // the stored order.
    ~ShownGallery() { RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey); }

    const GalleryControls& Controls() const { return Gallery.ControlHandles(); }
    HWND Popup() const { return Gallery.SortPopup(); }
    // Sends the command a button click would produce, without moving the mouse or focusing the
    // button. As the command toggles, a second call closes an open popup.
    void ClickSortButton() {
        SendMessageW(Gallery.GalleryWindow(), WM_COMMAND, MAKEWPARAM(IDC_GALLERY_SORT, BN_CLICKED),
                     reinterpret_cast<LPARAM>(Controls().Sort));
        Pump();
    }
    RECT PopupClient() const {
        // Stays empty if the popup has no window, so callers then get a zero height instead of
        // stray numbers.
        RECT client{};
        GetClientRect(Popup(), &client);
        return client;
    }
    // A point in the middle of `row` (or at its right end) in the popup's client coordinates.
    POINT RowPoint(std::int32_t row, bool rightEnd) const {
        const RECT client = PopupClient();
        const SortPopupMetrics m = ComputeSortPopupMetrics(96, 100);
        const int rowHeight = (client.bottom - 2 * m.Pad) / 5;
        return POINT{rightEnd ? client.right - 5 : client.right / 3, m.Pad + row * rowHeight + rowHeight / 2};
    }
    // Both messages go straight to the popup, as they would while it holds the capture, so points
    // outside its client area arrive too. MAKELPARAM keeps the low 16 bits, and a negative x such
    // as -5 comes back only if the receiver reads the word as signed.
    void Click(POINT at) {
        PostMessageW(Popup(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
        PostMessageW(Popup(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
        Pump();
    }
    // A key pressed where the focus is.
    void Key(WPARAM key) {
        // The window is remembered because Enter or Escape can move the focus; the key-up then
        // still goes to the window that got the key-down.
        const HWND focus = GetFocus();
        PostMessageW(focus, WM_KEYDOWN, key, 1);
        // A key-up carries a repeat count of 1 and has the previous-state and transition bits, 30
        // and 31, set.
        PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
        Pump();
    }

    // Declared before the gallery, so the owner exists when the gallery is created in it and is
    // destroyed after the gallery.
    OwnerWindow Owner;
    PlayerGalleryWindow Gallery;
};

// What a case can do to the open popup. ClickRow and ClickRowEnd differ in x alone: left of the
// flip zone or inside it.
enum class Step {
    Open,
    ClickRow,
    ClickRowEnd,
    ClickAt,
    ClickBelow,
    Key,
    FocusList,
    FocusSortButton,
    FocusOther,
    CaptureOther
};
struct Action {
    // The kind decides how A and B are read; the focus and capture steps ignore both.
    Step Kind;
    int A = 0;  // the row, the key or x
    int B = 0;  // y; for ClickBelow from the client's bottom
};
// Other is the extra window that the test creates next to the gallery.
enum class FocusOn { SortButton, List, Popup, Other };

// Each case opens the popup on a stored order, plays its actions and compares order, visibility,
// capture, focus and the stored values. One case traced: mode 3 focuses row 0, two Downs reach row
// 2, and Right there chooses Modified, mode 1, descending, with the popup still open.
TEST(SortPopup, CasesByMouseKeysFocusAndCapture) {
    const struct {
        const char* Name;
        std::int32_t Mode;
        bool Ascending;
        std::vector<Action> Actions;
        std::int32_t ExpectedMode;
        bool ExpectedAscending;
        bool Open;
        // Rows that end with a closed popup carry a 0 here that is not compared.
        std::int32_t FocusedRow;  // checked while open
        FocusOn Focus;
    } cases[] = {
        {"the flip zone of Date taken flips and stays open",
         0,
         true,
         {{Step::ClickRowEnd, 1}},
         0,
         false,
         true,
         1,
         FocusOn::Popup},
        {"flipping twice comes back",
         0,
         true,
         {{Step::ClickRowEnd, 1}, {Step::ClickRowEnd, 1}},
         0,
         true,
         true,
         1,
         FocusOn::Popup},
        {"the flip zone of Size on Explorer order chooses Size and stays open",
         3,
         false,
         {{Step::ClickRowEnd, 3}},
         4,
         false,
         true,
         3,
         FocusOn::Popup},
        {"left of the flip zone the same order closes",
         0,
         true,
         {{Step::ClickRow, 1}},
         0,
         true,
         false,
         0,
         FocusOn::SortButton},
        {"the flip zone of Explorer acts as a click",
         1,
         true,
         {{Step::ClickRowEnd, 0}},
         3,
         false,
         false,
         0,
         FocusOn::SortButton},
        {"the flip zone of Type acts as a click",
         3,
         false,
         {{Step::ClickRowEnd, 4}},
         5,
         false,
         false,
         0,
         FocusOn::SortButton},
        {"a new mode starts descending", 1, true, {{Step::ClickRow, 3}}, 4, false, false, 0, FocusOn::SortButton},
        {"Up on the first row wraps to the last", 3, false, {{Step::Key, VK_UP}}, 3, false, true, 4, FocusOn::Popup},
        {"Down on the last row wraps to the first",
         5,
         false,
         {{Step::Key, VK_DOWN}},
         5,
         false,
         true,
         0,
         FocusOn::Popup},
        {"Home and End", 1, false, {{Step::Key, VK_END}}, 1, false, true, 4, FocusOn::Popup},
        {"Page Down does nothing", 1, false, {{Step::Key, VK_NEXT}}, 1, false, true, 2, FocusOn::Popup},
        {"Enter chooses the focused row",
         3,
         false,
         {{Step::Key, VK_DOWN}, {Step::Key, VK_RETURN}},
         0,
         false,
         false,
         0,
         FocusOn::SortButton},
        {"Left on Size sorts ascending and stays open",
         4,
         false,
         {{Step::Key, VK_LEFT}},
         4,
         true,
         true,
         3,
         FocusOn::Popup},
        {"Right on Modified from Explorer order",
         3,
         false,
         {{Step::Key, VK_DOWN}, {Step::Key, VK_DOWN}, {Step::Key, VK_RIGHT}},
         1,
         false,
         true,
         2,
         FocusOn::Popup},
        {"Left on the Explorer row does nothing", 3, false, {{Step::Key, VK_LEFT}}, 3, false, true, 0, FocusOn::Popup},
        {"the margin above the first row closes", 1, true, {{Step::ClickAt, 50, 1}}, 1, true, false, 0, FocusOn::List},
        {"the margin below the last row closes",
         1,
         true,
         {{Step::ClickBelow, 50, -2}},
         1,
         true,
         false,
         0,
         FocusOn::List},
        {"a click left of the popup closes", 1, true, {{Step::ClickAt, -5, 40}}, 1, true, false, 0, FocusOn::List},
        {"a click below the popup closes", 1, true, {{Step::ClickBelow, 50, 30}}, 1, true, false, 0, FocusOn::List},
        {"Escape hands the focus back to the sort button",
         4,
         true,
         {{Step::Key, VK_ESCAPE}},
         4,
         true,
         false,
         0,
         FocusOn::SortButton},
        {"the sort button's command closes it", 4, true, {{Step::Open}}, 4, true, false, 0, FocusOn::SortButton},
        {"focus to the list closes", 4, true, {{Step::FocusList}}, 4, true, false, 0, FocusOn::List},
        {"focus to another window closes", 4, true, {{Step::FocusOther}}, 4, true, false, 0, FocusOn::Other},
        {"focus to the sort button keeps it open",
         4,
         true,
         {{Step::FocusSortButton}},
         4,
         true,
         true,
         3,
         FocusOn::SortButton},
        {"the capture taken by another window closes",
         4,
         true,
         {{Step::CaptureOther}},
         4,
         true,
         false,
         0,
         FocusOn::List},
    };
    for (const auto& c : cases) {
        // A top-level window of the same thread, since SetFocus and SetCapture work only on
        // windows of the calling thread. It is created before the gallery, which then takes the
        // foreground.
        const HWND other = CreateWindowExW(0, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                           nullptr, nullptr, nullptr);
        ShownGallery shown(c.Mode, c.Ascending);
        shown.ClickSortButton();
        ASSERT_TRUE(shown.Gallery.SortPopupOpen()) << c.Name;
        ASSERT_TRUE(IsWindowVisible(shown.Popup())) << c.Name;
        // The cases rest on focus and capture: the focus brings the keys to the popup, and the
        // capture lets it notice clicks outside its own area.
        ASSERT_EQ(GetFocus(), shown.Popup()) << c.Name;
        ASSERT_EQ(GetCapture(), shown.Popup()) << c.Name;
        // The popup opens with the current mode's row focused, which is where the arrow keys of
        // the cases start counting.
        EXPECT_EQ(shown.Gallery.SortPopupState().FocusedRow, PopupRowForSortMode(c.Mode)) << c.Name;
        for (const Action& action : c.Actions) {
            switch (action.Kind) {
                case Step::Open:
                    shown.ClickSortButton();
                    break;
                case Step::ClickRow:
                case Step::ClickRowEnd:
                    // The point is worked out anew for each action from the popup's present client
                    // area.
                    shown.Click(shown.RowPoint(action.A, action.Kind == Step::ClickRowEnd));
                    break;
                case Step::ClickAt:
                    shown.Click(POINT{action.A, action.B});
                    break;
                case Step::ClickBelow:
                    // Measured from the bottom edge: -2 gives y 168 in a popup of 170, inside the
                    // bottom margin, and 30 gives y 200, outside the popup.
                    shown.Click(POINT{action.A, shown.PopupClient().bottom + action.B});
                    break;
                case Step::Key:
                    shown.Key(static_cast<WPARAM>(action.A));
                    break;
                case Step::FocusList:
                    SetFocus(shown.Controls().List);
                    Pump();
                    break;
                case Step::FocusSortButton:
                    SetFocus(shown.Controls().Sort);
                    Pump();
                    break;
                case Step::FocusOther:
                    // Activating a window can move the focus by itself, so the explicit SetFocus
                    // comes second and has the last word.
                    SetForegroundWindow(other);
                    SetFocus(other);
                    Pump();
                    break;
                case Step::CaptureOther:
                    // Windows tells the popup with WM_CAPTURECHANGED that it lost the capture; no
                    // click is involved.
                    SetCapture(other);
                    Pump();
                    // Given back so that the next case does not start with the mouse held by this
                    // window.
                    ReleaseCapture();
                    break;
            }
        }
        EXPECT_EQ(shown.Gallery.SortMode(), c.ExpectedMode) << c.Name;
        EXPECT_EQ(shown.Gallery.SortAscending(), c.ExpectedAscending) << c.Name;
        // The gallery's own flag, the window's visibility and the capture have to agree; a closed
        // popup that kept the capture would go on swallowing mouse input.
        EXPECT_EQ(shown.Gallery.SortPopupOpen(), c.Open) << c.Name;
        EXPECT_EQ(IsWindowVisible(shown.Popup()) != FALSE, c.Open) << c.Name;
        EXPECT_EQ(GetCapture() == shown.Popup(), c.Open) << c.Name;
        if (c.Open) {
            EXPECT_EQ(shown.Gallery.SortPopupState().FocusedRow, c.FocusedRow) << c.Name;
        } else {
            // Closing also forgets the hovered row, or the next opening could show a stale
            // highlight.
            EXPECT_EQ(shown.Gallery.SortPopupState().HotRow, -1) << c.Name;
        }
        const HWND focus = GetFocus();
        // Choosing a row or pressing Escape leads to the sort button, while a click outside or a
        // lost capture leads to the list, which had the focus before the popup opened.
        const HWND expectedFocus = c.Focus == FocusOn::SortButton ? shown.Controls().Sort
                                   : c.Focus == FocusOn::List     ? shown.Controls().List
                                   : c.Focus == FocusOn::Popup    ? shown.Popup()
                                                                  : other;
        EXPECT_EQ(focus, expectedFocus) << c.Name;
        // A changed order is stored at once; an unchanged one leaves the stored values alone.
        EXPECT_EQ(StoredDword(L"SortMode"), static_cast<DWORD>(c.ExpectedMode)) << c.Name;
        EXPECT_EQ(StoredDword(L"SortAscending"), c.ExpectedAscending ? 1u : 0u) << c.Name;
        // Destroyed after the checks, because it may be the window expected to hold the focus.
        DestroyWindow(other);
    }
}

}  // namespace

namespace {

// Where the popup opens on a tall and a short gallery, and where Layout moves it while open.
TEST(SortPopup, OpensBelowTheButtonOrAboveItOnAShortWindow) {
    // Converts the button's screen rectangle to the gallery's client coordinates, the system
    // PopupRect is kept in. The 2 makes MapWindowPoints treat the rectangle as two points.
    const auto buttonRect = [](const ShownGallery& shown) {
        RECT button{};
        GetWindowRect(shown.Controls().Sort, &button);
        MapWindowPoints(nullptr, shown.Gallery.GalleryWindow(), reinterpret_cast<POINT*>(&button), 2);
        return button;
    };
    const auto placedRect = [](const ShownGallery& shown) {
        RECT placed{};
        GetWindowRect(shown.Popup(), &placed);
        MapWindowPoints(nullptr, shown.Gallery.GalleryWindow(), reinterpret_cast<POINT*>(&placed), 2);
        return placed;
    };
    ShownGallery shown(3, false, 700);
    shown.ClickSortButton();
    const RECT button = buttonRect(shown);
    RECT placed = placedRect(shown);
    // The remembered rectangle and the real window must match, or hit tests and painting would
    // work with a place the popup is not at.
    EXPECT_TRUE(EqualRect(&placed, &shown.Gallery.SortPopupState().PopupRect));
    EXPECT_GE(placed.top, button.bottom) << "below the button";
    EXPECT_EQ(placed.bottom - placed.top, ComputeSortPopupMetrics(96, 100).Height);

    // The window shrinks under the open popup: the next layout places it again, upwards.
    const int shortHeight = button.bottom + 60;
    // Only 60 px remain below the button, while the popup needs the gap of 4 and its height of
    // 170. Resizing comes before Layout, so both use the same short height.
    SetWindowPos(shown.Gallery.GalleryWindow(), nullptr, 0, 0, 900, shortHeight, SWP_NOMOVE | SWP_NOZORDER);
    shown.Gallery.Layout(900, shortHeight);
    Pump();
    ASSERT_TRUE(shown.Gallery.SortPopupOpen());
    // Measured again, since the layout may have moved the button.
    const RECT shortButton = buttonRect(shown);
    placed = placedRect(shown);
    EXPECT_TRUE(EqualRect(&placed, &shown.Gallery.SortPopupState().PopupRect));
    EXPECT_LT(placed.top, shortButton.top) << "opened upwards";
    // Never more than its own size outside the gallery's client area.
    const int height = placed.bottom - placed.top;
    EXPECT_GE(placed.top, 0);
    EXPECT_LE(placed.bottom, shortHeight + height);
}

// The colour at (x, y) of the popup as the screen shows it.
COLORREF PopupPixel(HWND popup, int x, int y) {
    // A client DC, so (0, 0) is the popup's own top left corner. It has to be released after use,
    // as LabelPixels does too.
    const HDC dc = GetDC(popup);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(popup, dc);
    return colour;
}

// Pixels of the popup in `box` that are close to the label colour #EEF4FA.
int LabelPixels(HWND popup, const RECT& box) {
    const HDC dc = GetDC(popup);
    int count = 0;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            // The label colour is (238, 244, 250) and the row highlight (54, 79, 107), so a
            // threshold of 180 per channel counts text, including the brighter part of smoothed
            // edges, and leaves the fill out.
            count += GetRValue(c) > 180 && GetGValue(c) > 180 && GetBValue(c) > 180 ? 1 : 0;
        }
    }
    ReleaseDC(popup, dc);
    return count;
}

void PaintNow(HWND popup) {
    // RDW_UPDATENOW has the window painted before the call returns, so a pixel read afterwards
    // shows the present state and not an earlier paint.
    RedrawWindow(popup, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
}

// With a painter that can draw, the popup's paint is the Direct2D one: the classic panel and
// the current, focused row's band, not the GDI rows.
TEST(SortPopup, PainterPaintsThePopupFirst) {
    // The default environment replaces the GDI-only one that the other popup tests use.
    ShownGallery shown(1, false, 700, PlayerGalleryEnvironment{});  // Modified: row 2, focused
    shown.Gallery.RefreshTheme(false);
    shown.ClickSortButton();
    const HWND popup = shown.Popup();
    ASSERT_TRUE(popup);
    PaintNow(popup);
    const RECT client = shown.PopupClient();
    // The painter's rows lie between the pads of 5: (170 - 10) / 5 = 32, which puts the centre of
    // row 2 at 5 + 2.5 * 32 = 85. The lower bound of 1 matches the one in the hit test.
    const float rowHeight = std::max((client.bottom - 10) / 5.0f, 1.0f);
    const auto rowCentre = [&](int row) { return static_cast<int>(5 + (row + 0.5f) * rowHeight); };
    // Allows 3 steps per channel for rounding when the colours are blended and converted to 8
    // bits.
    const auto expectNear = [](COLORREF c, int r, int g, int b, const char* what) {
        EXPECT_NEAR(GetRValue(c), r, 3) << what;
        EXPECT_NEAR(GetGValue(c), g, 3) << what;
        EXPECT_NEAR(GetBValue(c), b, 3) << what;
    };
    // (0.055, 0.075, 0.1) under (0.24, 0.43, 0.64) at 0.52.
    expectNear(PopupPixel(popup, client.right - 8, rowCentre(2)), 38, 66, 97, "the current row's band");
    // The plain panel colour without a band: 0.055 * 255 is about 14.
    expectNear(PopupPixel(popup, client.right - 8, rowCentre(0)), 14, 19, 26, "the panel");
}

// The GDI popup: five labelled rows, the current mode's, the focused and the hot row filled.
TEST(SortPopup, GdiPaintingShowsTheRowsByPixels) {
    ShownGallery shown(1, false);  // Modified: row 2 is current and focused
    shown.ClickSortButton();
    // Let the screen catch up with the newly shown controls before reading it.
    const ULONGLONG until = GetTickCount64() + 1000;
    while (GetTickCount64() < until) {
        Pump();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    const HWND popup = shown.Popup();
    const RECT client = shown.PopupClient();
    // In a popup of 170 a painted row is thus 34 high, while the hit test uses 32 after a pad of
    // 5. Row centres for pixels are therefore computed here and not taken from RowPoint.
    const int rowHeight = client.bottom / 5;  // the GDI rows split the whole height
    const auto rowCentre = [&](int row) { return row * rowHeight + rowHeight / 2; };
    const COLORREF highlight = RGB(0x36, 0x4F, 0x6B);
    const COLORREF background = shown.Gallery.ListBackgroundColor();
    // Sampled 8 px from the right edge, clear of the inset and of the label text on the left.
    const auto rowFill = [&](int row) { return PopupPixel(popup, client.right - 8, rowCentre(row)); };

    PaintNow(popup);
    // Current and focused row coincide at the start, so a single row is filled.
    const COLORREF expectedBefore[] = {background, background, highlight, background, background};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(rowFill(row), expectedBefore[row]) << "row " << row;
    EXPECT_EQ(PopupPixel(popup, 1, rowCentre(2)), background) << "the 4 px inset stays background";
    for (int row = 0; row < 5; ++row) {
        // The left half of the row, from the inset on, where the label is drawn; more than 10
        // bright pixels are taken as text.
        const RECT label{4, row * rowHeight, client.right / 2, (row + 1) * rowHeight};
        EXPECT_GT(LabelPixels(popup, label), 10) << "the label of row " << row;
    }

    // Hovering row 4 fills it too; leaving clears it again.
    const POINT hover = shown.RowPoint(4, false);
    // Sent instead of posted, so the hot row can be checked as soon as the call returns.
    SendMessageW(popup, WM_MOUSEMOVE, 0, MAKELPARAM(hover.x, hover.y));
    EXPECT_EQ(shown.Gallery.SortPopupState().HotRow, 4);
    PaintNow(popup);
    EXPECT_EQ(rowFill(4), highlight);
    EXPECT_EQ(rowFill(3), background);
    // The leave message is sent by hand, so the result does not depend on where the real pointer
    // is.
    SendMessageW(popup, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(shown.Gallery.SortPopupState().HotRow, -1);
    PaintNow(popup);
    EXPECT_EQ(rowFill(4), background);

    // The keyboard's row and the current mode's row are both filled when they differ.
    shown.Key(VK_DOWN);
    PaintNow(popup);
    // Down moves the focus from row 2 to row 3 without changing the order, so row 2 stays filled
    // as the current mode and row 3 is filled as the focused one.
    const COLORREF expectedAfter[] = {background, background, highlight, highlight, background};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(rowFill(row), expectedAfter[row]) << "row " << row;
}

}  // namespace
