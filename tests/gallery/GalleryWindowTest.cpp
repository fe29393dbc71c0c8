// The gallery window object on real windows: its controls, Create's failures (a vetoed
// control, a worker that cannot start), forged worker ids, the hidden gallery's empty
// region, the theme's colours read back from the controls and the search edit's
// decoration by pixels. The gallery sits in a small top-level test window that records
// what the gallery sends it.
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTheme.h"
#include "gallery/PlayerGalleryWindow.h"

#include "FakeComposition.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The main window's stand-in: records WM_DROPFILES and answers it with 77.
class TestMainWindow {
public:
    // The static atom registers the class once for all tests in the process, since a second
    // registration under the same name would fail. The object pointer is stored after creation, so
    // Procedure sees a null self for the messages sent while the window is being made.
    TestMainWindow() {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryTestMainWindow";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9GalleryTestMainWindow", L"gallery test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 900, 700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // Destroying a window takes its child windows with it. Tests that use both declare this object
    // before the gallery, so the gallery is destroyed first and can take down its own window.
    ~TestMainWindow() { DestroyWindow(Window); }
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;

    HWND Get() const { return Window; }
    // The raw wParam values, recorded without being opened or freed. The test sends a made-up
    // number, which must not be used as a real drop handle.
    std::vector<WPARAM> DroppedFiles;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<TestMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_DROPFILES) {
            self->DroppedFiles.push_back(wParam);
            // An answer that default handling would not give, so a test can see that the gallery
            // returns the main window's reply and does not merely pass the message on.
            return 77;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND Window = nullptr;
};

// Dispatches what is queued on this thread and returns as soon as the queue is empty. It does not
// wait for messages that other threads have yet to post.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// The buffer is zeroed, so a failed call gives an empty string. A name longer than 63 characters
// would be cut.
std::wstring ClassOf(HWND window) {
    wchar_t name[64]{};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring TextOf(HWND window) {
    wchar_t text[64]{};
    GetWindowTextW(window, text, 64);
    return text;
}

// The lambda captures nothing, because Windows takes a plain function pointer, so the vector
// travels through lParam. Returning TRUE keeps the enumeration going to its end.
std::vector<HWND> ChildrenInOrder(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM list) {
            if (GetParent(child) == GetAncestor(child, GA_PARENT)) {
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    return children;
}

// Asks Windows and not the gallery, so a test can show that a failed Create left no window behind
// even when the gallery reports none. The result is null when there is none.
HWND FindGalleryWindow(HWND parent) { return FindWindowExW(parent, nullptr, kGalleryWindowClass, nullptr); }

// Vetoes the creation of the n-th child of the gallery window (0 the first control, -1 the
// gallery window itself) through a CBT hook on this thread.
class CreationVeto {
public:
    // The hook procedure gets no user data, so the index and the count are static and only one
    // veto may exist at a time. Both are set before the hook is installed, because it can be
    // called from then on.
    explicit CreationVeto(int index) {
        Index = index;
        Seen = 0;
        Hook = SetWindowsHookExW(WH_CBT, &Procedure, nullptr, GetCurrentThreadId());
    }
    // Ends the veto with the scope, so windows created later are made normally.
    ~CreationVeto() { UnhookWindowsHookEx(Hook); }
    CreationVeto(const CreationVeto&) = delete;
    CreationVeto& operator=(const CreationVeto&) = delete;

private:
    static LRESULT CALLBACK Procedure(int code, WPARAM wParam, LPARAM lParam) {
        // For this code wParam is the new window's handle and lParam points to its creation data.
        // A nonzero answer makes CreateWindowExW fail and return null.
        if (code == HCBT_CREATEWND) {
            const CREATESTRUCTW* create = reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
            const auto window = reinterpret_cast<HWND>(wParam);
            if (Index == -1 && ClassOf(window) == kGalleryWindowClass) return 1;
            // Seen is counted up only for windows whose parent is the gallery window, so windows
            // made elsewhere do not shift the index. With Index 2 the children see 0, 1 and 2, and
            // the third is refused. With Index -1 the count never matches.
            if (create->hwndParent && ClassOf(create->hwndParent) == kGalleryWindowClass && Seen++ == Index) return 1;
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline HHOOK Hook = nullptr;
    static inline int Index = 0;
    static inline int Seen = 0;
};

// One expected child of the gallery window. Its position in kControls is also its place in the
// order of creation, which is the index CreationVeto takes.
struct ControlRow {
    const wchar_t* Class;
    int Id;
    DWORD Style;  // bits that must be set, WS_CHILD among them
    const wchar_t* Text;
    // True when Create must fail without this control. When false, Create succeeds and the gallery
    // has one child fewer.
    bool Required;
};

constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
// The rows must stay in the order in which Create makes the controls. The first test compares them
// with the children one by one, and the veto test uses the row number to choose which creation to
// refuse.
const std::vector<ControlRow> kControls = {
    {L"Button", IDC_GALLERY_BACK, kButton, L"\u2039", false},
    {L"Button", IDC_GALLERY_FORWARD, kButton, L"\u203A", false},
    {L"Button", IDC_GALLERY_UP, kButton, L"\u2191", false},
    {L"Button", IDC_GALLERY_MENU, kButton, L"\u2302", false},
    {L"Button", IDC_GALLERY_FAVORITES_FILTER, kButton, L"\u2606", false},
    {L"Button", IDC_GALLERY_RECENT_FILTER, kButton, L"\u21B6", false},
    {L"Button", IDC_GALLERY_SIDEBAR, kButton, L"\u25A5", false},
    {L"Button", IDC_GALLERY_CLOSE, kButton, L"\u00D7", false},
    {L"Edit", IDC_GALLERY_PATH_EDIT, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, L"", false},
    {L"Edit", IDC_GALLERY_SEARCH_EDIT, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, L"", false},
    {L"Button", IDC_GALLERY_SHOW_FOLDERS, kButton, L"Gallery", true},
    {L"Button", IDC_GALLERY_SHOW_LIBRARY, kButton, L"Library", true},
    {L"Button", IDC_GALLERY_SORT, kButton, L"", true},
    {L"Button", IDC_GALLERY_SELECT_ALL, kButton, L"Select all", true},
    {L"msctls_trackbar32", IDC_GALLERY_SIZE_SLIDER, WS_CHILD | WS_VISIBLE | TBS_NOTICKS, L"", false},
    {L"SysTreeView32", IDC_GALLERY_TREE,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, L"",
     true},
    {L"SysListView32", IDC_GALLERY_LIST,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_ICON | LVS_SHOWSELALWAYS | LVS_AUTOARRANGE | LVS_NOLABELWRAP |
         LVS_SHAREIMAGELISTS,
     L"", true},
    {L"Static", 0, WS_CHILD | WS_VISIBLE | WS_TABSTOP | SS_NOTIFY, L"", true},
    {kGallerySortPopupClass, 0, WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP, L"", true},
};

TEST(GalleryWindow, CreateMakesTheControlsInTableOrderOnceAndDestroyTakesThemAway) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(main.Get()));
    const HWND window = gallery.GalleryWindow();
    ASSERT_EQ(FindGalleryWindow(main.Get()), window);
    EXPECT_FALSE(IsWindowVisible(window)) << "created hidden";
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES);

    const std::vector<HWND> children = ChildrenInOrder(window);
    // Fatal on a mismatch, because the loop below indexes children by the table's rows and would
    // run past the end of a shorter list.
    ASSERT_EQ(children.size(), kControls.size());
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        const ControlRow& row = kControls[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(ClassOf(children[i]), row.Class);
        EXPECT_EQ(GetDlgCtrlID(children[i]), row.Id);
        const auto style = static_cast<DWORD>(GetWindowLongPtrW(children[i], GWL_STYLE));
        // Checks only that the listed bits are set. Further bits, such as those a control adds to
        // itself, do not fail the row.
        EXPECT_EQ(style & row.Style, row.Style);
        EXPECT_EQ(TextOf(children[i]), row.Text);
    }
    EXPECT_FALSE(IsWindowVisible(gallery.SortPopup()));
    // The limits to which the gallery clamps a thumbnail size. The slider has to carry them
    // itself, or its thumb could stand for a size that is never applied.
    EXPECT_EQ(SendMessageW(gallery.ControlHandles().SizeSlider, TBM_GETRANGEMIN, 0, 0), 96);
    EXPECT_EQ(SendMessageW(gallery.ControlHandles().SizeSlider, TBM_GETRANGEMAX, 0, 0), 260);
    EXPECT_TRUE(SendMessageW(gallery.ControlHandles().List, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_DOUBLEBUFFER);
    EXPECT_EQ(SendMessageW(gallery.ControlHandles().Tree, TVM_GETITEMHEIGHT, 0, 0), 30)
        << "31 at 96 dpi, which the tree rounds down to even";
    EXPECT_NE(SendMessageW(gallery.ControlHandles().Tree, WM_GETFONT, 0, 0), 0);

    // The same window and the same number of children show that the second call neither replaced
    // the window nor added controls to it.
    EXPECT_TRUE(gallery.Create(main.Get())) << "a second Create changes nothing";
    EXPECT_EQ(gallery.GalleryWindow(), window);
    EXPECT_EQ(ChildrenInOrder(window).size(), kControls.size());

    gallery.Destroy();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(gallery.GalleryWindow(), nullptr);
    EXPECT_EQ(gallery.ControlHandles().List, nullptr);
    gallery.Destroy();  // twice is harmless
    // Destroy must leave the object reusable, with its handles cleared. A leftover handle could
    // make this Create take the gallery for one that already exists.
    ASSERT_TRUE(gallery.Create(main.Get())) << "created again after Destroy";
    EXPECT_EQ(ChildrenInOrder(gallery.GalleryWindow()).size(), kControls.size());
}

// The gallery's preferences key, emptied for the test and removed after it.
class ExplorerKey {
public:
    ExplorerKey() { RegDeleteTreeW(HKEY_CURRENT_USER, kPath); }
    // Must run after the gallery's destructor, which saves the preferences and would otherwise
    // leave them in the registry. Tests therefore declare the key before the gallery.
    ~ExplorerKey() { RegDeleteTreeW(HKEY_CURRENT_USER, kPath); }
    ExplorerKey(const ExplorerKey&) = delete;
    ExplorerKey& operator=(const ExplorerKey&) = delete;
    // RegSetKeyValueW creates the key if it is missing, so this works straight after the
    // constructor has deleted it. A failed ASSERT leaves only this helper, and the calling test
    // goes on with the failure recorded.
    void SetDword(const wchar_t* name, DWORD value) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPath, name, REG_DWORD, &value, sizeof(value)), ERROR_SUCCESS);
    }
    // Returns 0xFFFFFFFF when the value is missing or is not a DWORD. Tests compare with that
    // number to show that nothing was saved.
    DWORD Dword(const wchar_t* name) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        if (RegGetValueW(HKEY_CURRENT_USER, kPath, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
            return 0xFFFFFFFF;
        }
        return value;
    }

private:
    static constexpr wchar_t kPath[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";
};

TEST(GalleryWindow, CallsBeforeCreateOnlyRecordAndDestroyWithoutCreateIsHarmless) {
    ExplorerKey key;
    key.SetDword(L"ThumbnailSize", 200);
    PlayerGalleryWindow gallery;
    // From here to the second Destroy no window exists, so the calls can change nothing but the
    // object's own state. The zero-sized layout and the theme refresh must also cope without
    // controls.
    gallery.Show(true);
    EXPECT_TRUE(gallery.IsVisible());
    gallery.Hide();
    gallery.SetSuspended(true);
    gallery.SetNowPlayingPath(L"C:\\a.mp4");
    gallery.Layout(0, 0);
    gallery.RefreshTheme(false);
    gallery.Destroy();
    gallery.Destroy();
    EXPECT_EQ(gallery.GalleryWindow(), nullptr);
    EXPECT_FALSE(gallery.IsVisible());
    // Destroy without a loaded state must not save: it would write the object's own size over the
    // stored 200. The missing SortMode below shows the same for a value that was never in the key.
    EXPECT_EQ(key.Dword(L"ThumbnailSize"), 200u) << "nothing loaded, so nothing saved over the user's values";
    EXPECT_EQ(key.Dword(L"SortMode"), 0xFFFFFFFFu);
}

TEST(GalleryWindow, AVetoedRequiredControlFailsCreateAndLeavesNoWindowAnOptionalOneIsDoneWithout) {
    TestMainWindow main;
    // Starts at -1, the gallery window itself, and then takes each control in turn.
    for (int index = -1; index < static_cast<int>(kControls.size()); ++index) {
        SCOPED_TRACE(index);
        // The test for -1 must come first, because converting -1 to size_t would index far outside
        // the table.
        const bool required = index == -1 || kControls[static_cast<std::size_t>(index)].Required;
        // A fresh gallery for each turn, destroyed at the end of it, so that the search for a
        // leftover window cannot find the one from the turn before.
        PlayerGalleryWindow gallery;
        bool created = false;
        {
            // The hook lives just for this Create. The checks and the gallery's destruction run
            // without it.
            CreationVeto veto(index);
            created = gallery.Create(main.Get());
        }
        EXPECT_EQ(created, !required);
        if (required) {
            EXPECT_EQ(gallery.GalleryWindow(), nullptr);
            EXPECT_EQ(FindGalleryWindow(main.Get()), nullptr) << "everything made so far is destroyed";
        } else {
            // Exactly one child fewer: the refused control is missing and those after it were
            // still made.
            EXPECT_EQ(ChildrenInOrder(gallery.GalleryWindow()).size(), kControls.size() - 1);
        }
    }
}

TEST(GalleryWindow, AWorkerThatCannotStartFailsCreateWithoutEndingTheProcess) {
    TestMainWindow main;
    // The two ways a thread start can fail: the launcher returns a null handle, or it throws
    // std::system_error, as the std::thread constructor does when no thread can be started. Create
    // must turn both into a plain false.
    const std::vector<std::pair<const char*, ThreadLauncher>> launchers = {
        {"refused", [](std::function<void()>) -> HANDLE { return nullptr; }},
        {"throws",
         [](std::function<void()>) -> HANDLE {
             throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
         }},
    };
    for (const auto& [name, launch] : launchers) {
        SCOPED_TRACE(name);
        PlayerGalleryEnvironment environment;
        // Replaces only the thumbnail worker's launcher, so the rest of Create runs as usual
        // before it has to be undone.
        environment.Thumbnails.Launch = launch;
        PlayerGalleryWindow gallery(environment);
        EXPECT_FALSE(gallery.Create(main.Get()));
        EXPECT_EQ(gallery.GalleryWindow(), nullptr);
        EXPECT_EQ(FindGalleryWindow(main.Get()), nullptr);
    }
}

TEST(GalleryWindow, ForgedWorkerIdsClaimNothingAndTheWindowAnswersItsOwnMessages) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(main.Get()));
    const HWND window = gallery.GalleryWindow();
    // Results from the workers are fetched by an id in lParam. No worker stored a result for these
    // sends, so each must find nothing and answer 0. An lParam used as an address would already
    // fail on 1 or -1.
    for (UINT message : {WM_APP_GALLERY_TREE_CHILDREN, WM_APP_GALLERY_THUMBNAIL_READY, WM_APP_SORT_INDEX_RESULT,
                         WM_APP_LIBRARY_LOADED}) {
        for (LPARAM forged : {LPARAM{0}, LPARAM{1}, LPARAM{-1}, LPARAM{0x7FFFFFFF}}) {
            EXPECT_EQ(SendMessageW(window, message, 0, forged), 0);
        }
    }
    // 1 tells Windows that the background is dealt with, so default handling does not erase it
    // before the gallery paints.
    EXPECT_EQ(SendMessageW(window, WM_ERASEBKGND, 0, 0), 1);
    // The gallery hands the drop to its parent and returns the parent's answer, so both the 77 and
    // the recorded 0x1234 are checked.
    EXPECT_EQ(SendMessageW(window, WM_DROPFILES, 0x1234, 0), 77);
    ASSERT_EQ(main.DroppedFiles.size(), 1u);
    EXPECT_EQ(main.DroppedFiles[0], 0x1234u);
    EXPECT_EQ(SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768)), 0);
}

// GetWindowRgn copies into an existing region, so one must be made first and deleted afterwards. A
// window without a region gives ERROR and counts as false, which keeps having no region apart from
// having an empty one.
bool HasEmptyRegion(HWND window) {
    HRGN region = CreateRectRgn(0, 0, 1, 1);
    const int kind = GetWindowRgn(window, region);
    RECT box{};
    GetRgnBox(region, &box);
    DeleteObject(region);
    return kind != ERROR && IsRectEmpty(&box);
}

TEST(GalleryWindow, HideLeavesAnEmptyRegionAndItsPropertyShowingTakesBothAway) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(main.Get()));
    const HWND window = gallery.GalleryWindow();
    gallery.Show(true);
    EXPECT_TRUE(IsWindowVisible(window));
    gallery.Show(false);
    gallery.Show(true);
    EXPECT_EQ(GetPropW(window, kGalleryRetiredClipProperty), nullptr) << "showing alone never adds them";
    EXPECT_FALSE(HasEmptyRegion(window));

    gallery.Hide();
    EXPECT_FALSE(gallery.IsVisible());
    EXPECT_FALSE(IsWindowVisible(window));
    // The property marks the region as the one Hide put there. Region and property are set and
    // removed together, so the tests check them as a pair.
    EXPECT_EQ(GetPropW(window, kGalleryRetiredClipProperty), reinterpret_cast<HANDLE>(1));
    EXPECT_TRUE(HasEmptyRegion(window));
    gallery.Hide();  // a second Hide keeps the one region

    // One Show must undo both calls to Hide, since hiding is a state and not a count.
    gallery.Show(true);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(GetPropW(window, kGalleryRetiredClipProperty), nullptr);
    EXPECT_FALSE(HasEmptyRegion(window));
}

TEST(GalleryWindow, ShowingBeforeCreateIsRecordedAndSuspensionFollowsTheLastCall) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    // Neither call has a window to act on yet. Create must keep the recorded state and not reset
    // it to hidden and running.
    gallery.Show(true);
    gallery.SetSuspended(true);
    ASSERT_TRUE(gallery.Create(main.Get()));
    EXPECT_TRUE(gallery.IsVisible());
    EXPECT_TRUE(gallery.ThumbnailsSuspended());
    // One true followed by two false calls: a repeated call changes nothing, and the calls need
    // not be balanced.
    gallery.SetSuspended(false);
    gallery.SetSuspended(false);
    EXPECT_FALSE(gallery.ThumbnailsSuspended());
    EXPECT_FALSE(gallery.IsThumbnailWorkerBusy());
}

TEST(GalleryWindow, CreateLoadsThePreferencesLayoutPlacesTheControlsAndDestroySavesThem) {
    ExplorerKey key;
    // Inside the slider's 96 to 260 range, so it can come back unchanged from the slider, from the
    // preferences and from the registry.
    key.SetDword(L"ThumbnailSize", 200);
    key.SetDword(L"NavigatorVisible", 1);
    TestMainWindow main;
    {
        // The inner scope runs the destructor before the last two checks, so those read what it
        // saved.
        PlayerGalleryWindow gallery;
        ASSERT_TRUE(gallery.Create(main.Get()));
        const GalleryControls& controls = gallery.ControlHandles();
        EXPECT_EQ(SendMessageW(controls.SizeSlider, TBM_GETPOS, 0, 0), 200) << "loaded before the slider was made";
        EXPECT_EQ(gallery.Preferences().ThumbnailSize, 200);

        gallery.SetTextScale(100);
        gallery.Layout(800, 600);
        gallery.Show(true);
        RECT window{};
        GetClientRect(gallery.GalleryWindow(), &window);
        for (HWND control : {controls.List, controls.Tree, controls.SearchEdit, controls.ShowFolders}) {
            RECT placed{};
            GetWindowRect(control, &placed);
            // Turns the screen rectangle into the gallery window's coordinates. A RECT is two
            // points in memory, hence the cast and the count of 2.
            MapWindowPoints(nullptr, gallery.GalleryWindow(), reinterpret_cast<POINT*>(&placed), 2);
            EXPECT_GT(placed.right - placed.left, 0);
            EXPECT_GT(placed.bottom - placed.top, 0);
        }
        RECT list{};
        GetWindowRect(controls.List, &list);
        RECT tree{};
        GetWindowRect(controls.Tree, &tree);
        // Both rectangles are still in screen coordinates, so they can be compared without
        // mapping.
        EXPECT_LE(tree.right, list.left) << "the navigator left of the list";
        EXPECT_EQ(key.Dword(L"SortMode"), 3u) << "the navigator's first build at Create saves the preferences";
    }
    EXPECT_EQ(key.Dword(L"SortMode"), 3u) << "the destructor saves the default File Explorer order";
    EXPECT_EQ(key.Dword(L"ThumbnailSize"), 200u);
}

// Asks the list control itself, so the tests see the colour it really uses and not one the gallery
// has only computed.
COLORREF ListBackground(const PlayerGalleryWindow& gallery) {
    return static_cast<COLORREF>(SendMessageW(gallery.ControlHandles().List, LVM_GETBKCOLOR, 0, 0));
}

TEST(GalleryTheme, TheBackgroundIsReadBackFromTheListAndTheTree) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(main.Get()));
    AppearanceSettings settings;
    settings.Modern = true;
    gallery.ApplyThemeColors(settings);
    gallery.RefreshTheme(true);
    const GalleryControls& controls = gallery.ControlHandles();
    EXPECT_EQ(ListBackground(gallery), RGB(20, 25, 32));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(controls.List, LVM_GETTEXTBKCOLOR, 0, 0)), RGB(20, 25, 32));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(controls.List, LVM_GETTEXTCOLOR, 0, 0)), RGB(230, 238, 248));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(controls.Tree, TVM_GETBKCOLOR, 0, 0)), RGB(20, 25, 32));
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(controls.Tree, TVM_GETTEXTCOLOR, 0, 0)), RGB(230, 238, 248));

    // Without Modern the list and the tree must both go to one fixed colour. The tint position is
    // changed in the same step to show that it has no influence there.
    settings.Modern = false;
    settings.UiColorPosition = 700;
    gallery.ApplyThemeColors(settings);
    EXPECT_EQ(ListBackground(gallery), RGB(46, 49, 54)) << "Classic whatever the tint";
    EXPECT_EQ(static_cast<COLORREF>(SendMessageW(controls.Tree, TVM_GETBKCOLOR, 0, 0)), RGB(46, 49, 54));
}

TEST(GalleryTheme, OnlyTheSevenComparedValuesRecolour) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(main.Get()));
    const AppearanceSettings base;
    gallery.ApplyThemeColors(base);
    // The order matters: the first seven rows are the values that must recolour, the last three
    // must not, and the check below tells them apart by i < 7. A new compared value belongs before
    // UiScalePercent, with the 7 raised.
    const std::vector<std::pair<const char*, std::function<void(AppearanceSettings&)>>> changes = {
        {"Modern", [](AppearanceSettings& s) { s.Modern = !s.Modern; }},
        {"UiColorPosition", [](AppearanceSettings& s) { s.UiColorPosition = 500; }},
        {"UiSaturationPercent", [](AppearanceSettings& s) { s.UiSaturationPercent = 40; }},
        {"UiDarkModePercent", [](AppearanceSettings& s) { s.UiDarkModePercent = 60; }},
        {"UiMatteGlassPercent", [](AppearanceSettings& s) { s.UiMatteGlassPercent = 0; }},
        {"UiOpacityPercent", [](AppearanceSettings& s) { s.UiOpacityPercent = 50; }},
        {"UiHaloPercent", [](AppearanceSettings& s) { s.UiHaloPercent = 0; }},
        {"UiScalePercent", [](AppearanceSettings& s) { s.UiScalePercent = 150; }},
        {"Volume", [](AppearanceSettings& s) { s.Volume = 3; }},
        {"WindowX", [](AppearanceSettings& s) { s.WindowX = 500; }},
    };
    constexpr COLORREF kMarker = RGB(1, 2, 3);
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(changes[i].first);
        // Goes back to the base first, so each row differs from the last applied settings in just
        // its own field. The marker is set after this and directly on the control, so the gallery
        // does not know of it. It survives unless the next call really recolours the list.
        gallery.ApplyThemeColors(base);
        SendMessageW(gallery.ControlHandles().List, LVM_SETBKCOLOR, 0, kMarker);
        AppearanceSettings next = base;
        changes[i].second(next);
        gallery.ApplyThemeColors(next);
        const bool recoloured = ListBackground(gallery) != kMarker;
        EXPECT_EQ(recoloured, i < 7);
    }
}

TEST(GalleryTheme, ListBackgroundRule) {
    struct Row {
        bool Modern;
        int ColorPosition, Saturation, DarkMode, MatteGlass;
        COLORREF Expected;
    };
    // The first two rows differ only in Modern, so the flag alone gives the two colours. The third
    // changes all four numbers and still expects the second row's colour.
    const std::vector<Row> rows = {
        {true, 0, 100, 0, 100, RGB(20, 25, 32)},
        {false, 0, 100, 0, 100, RGB(46, 49, 54)},
        {false, 900, 0, 100, 0, RGB(46, 49, 54)},
    };
    for (const Row& row : rows) {
        AppearanceSettings settings;
        settings.UiColorPosition = row.ColorPosition;
        settings.UiSaturationPercent = row.Saturation;
        settings.UiDarkModePercent = row.DarkMode;
        settings.UiMatteGlassPercent = row.MatteGlass;
        // Modern is passed as an argument and is left alone in settings, so the result must follow
        // the argument.
        EXPECT_EQ(ComputeGalleryListBackground(settings, row.Modern), row.Expected);
    }
    // Less matte glass lifts less: never brighter than the full lift, never below the base.
    AppearanceSettings matte;
    matte.UiMatteGlassPercent = 0;
    // The first row's full glass gives a blue of 32. With none it may lie from 29 to 32, so the
    // glass accounts for at most 3 steps.
    const COLORREF low = ComputeGalleryListBackground(matte, true);
    EXPECT_LE(GetBValue(low), 32);
    EXPECT_GE(GetBValue(low), 29);
}

TEST(GalleryTheme, LayeringFollowsTheCompositorsReadinessAndIsLeftOnThemeChange) {
    TestMainWindow main;
    chrometest::CompositionScript script;
    // The environment keeps only a pointer to the platform, and the platform uses the script. Both
    // are declared before the gallery and so outlive it.
    const chrometest::FakeCompositionPlatform platform(script);
    PlayerGalleryEnvironment environment;
    environment.Compositor.Composition = &platform;
    PlayerGalleryWindow gallery(environment);
    ASSERT_TRUE(gallery.Create(main.Get()));
    gallery.Show(true);
    const HWND list = gallery.ControlHandles().List;
    // Layering needs both things set up here: device resources that exist and a composition marked
    // active. The second gallery below has only the flag and must stay unlayered.
    ASSERT_TRUE(gallery.SceneCompositor().CreateDeviceResources(gallery.GalleryWindow(), 64, 48));
    gallery.SetCompositionActive(true);
    gallery.ApplyChildLayering(list);
    ASSERT_TRUE(GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_LAYERED);
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    // Measured under Wine 8: the style and attributes hold on the child list.
    ASSERT_TRUE(GetLayeredWindowAttributes(list, &key, &alpha, &flags));
    // The style bit alone does not show how opaque the list is, so the alpha is read back, and the
    // flag check confirms that it is in use.
    EXPECT_EQ(alpha, 194);
    EXPECT_EQ(flags & LWA_ALPHA, static_cast<DWORD>(LWA_ALPHA));

    gallery.OnThemeChanged();
    EXPECT_FALSE(GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_LAYERED);
    // Asks for the layering again after the theme change. It has to be refused, which shows that
    // the composited state was dropped and not just the style bit.
    gallery.ApplyChildLayering(list);
    EXPECT_FALSE(GetWindowLongPtrW(list, GWL_EXSTYLE) & WS_EX_LAYERED) << "the composited scene was left";

    PlayerGalleryWindow unready;  // the system answer under Wine: never layered
    ASSERT_TRUE(unready.Create(main.Get()));
    unready.Show(true);
    unready.SetCompositionActive(true);
    unready.ApplyChildLayering(unready.ControlHandles().List);
    EXPECT_FALSE(GetWindowLongPtrW(unready.ControlHandles().List, GWL_EXSTYLE) & WS_EX_LAYERED);
}

// Pixels of the painted search edit that differ from its plain background, in a box.
int ChangedPixels(HDC dc, COLORREF background, int left, int top, int right, int bottom) {
    int changed = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) changed += GetPixel(dc, x, y) != background ? 1 : 0;
    }
    return changed;
}

TEST(GalleryTheme, TheSearchDecorationIsPaintedOverTheEdit) {
    TestMainWindow main;
    PlayerGalleryWindow gallery;
    ASSERT_TRUE(gallery.Create(main.Get()));
    gallery.Show(true);
    const HWND edit = gallery.ControlHandles().SearchEdit;
    // Fixes the edit at 240 x 30, since the pixel positions below hold only for that size: (120,
    // 15) is its middle and (120, 2) lies on the top outline.
    ASSERT_TRUE(SetWindowPos(edit, HWND_TOP, 10, 10, 240, 30, SWP_SHOWWINDOW));
    // Takes the focus away from the edit, so that the first outline read is the unfocused one.
    SetFocus(gallery.ControlHandles().List);
    // The edit is redrawn at once and waiting messages are handled before the decoration goes on
    // top. Painting the edit after it would cover what the test is about to read.
    const auto paint = [&] {
        RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        Pump();
        PaintSearchDecorations(edit, 100);
    };
    paint();
    HDC dc = GetDC(edit);
    const COLORREF background = GetPixel(dc, 120, 15);  // inside the pill, clear of glyph and cue
    // The outline along the top inset, the magnifier's ring left of centre, the cue after it.
    const COLORREF outline = GetPixel(dc, 120, 2);
    EXPECT_NE(outline, background);
    EXPECT_GT(GetBValue(outline), GetRValue(outline)) << "a blue outline";
    EXPECT_GT(ChangedPixels(dc, background, 6, 6, 22, 24), 5) << "the magnifier";
    // Starts at x = 38, clear of the magnifier's box, which ends at 22, so the two counts share no
    // pixels.
    const int cueWithoutText = ChangedPixels(dc, background, 38, 6, 90, 24);
    EXPECT_GT(cueWithoutText, 10) << "the Search cue";
    ReleaseDC(edit, dc);

    SetFocus(edit);
    paint();
    dc = GetDC(edit);
    const COLORREF focused = GetPixel(dc, 120, 2);
    EXPECT_NE(focused, outline) << "the outline brightens with the focus";
    ReleaseDC(edit, dc);

    SetWindowTextW(edit, L"x");
    SetFocus(gallery.ControlHandles().List);
    paint();
    dc = GetDC(edit);
    const COLORREF typedBackground = GetPixel(dc, 120, 15);
    // The typed letter changes some pixels in this box too, so the count cannot be expected to be
    // 0. One narrow letter has to stay under half of what the cue gave.
    EXPECT_LT(ChangedPixels(dc, typedBackground, 38, 6, 90, 24), cueWithoutText / 2) << "no cue over typed text";
    ReleaseDC(edit, dc);

    // Too small for the inset: nothing is drawn at all.
    ASSERT_TRUE(SetWindowPos(edit, nullptr, 0, 0, 3, 3, SWP_NOMOVE | SWP_NOZORDER));
    // Redraws the edit without the paint helper, which would already have called the decoration.
    // The pixel read next is the plain state to compare with.
    RedrawWindow(edit, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    dc = GetDC(edit);
    const COLORREF before = GetPixel(dc, 1, 1);
    PaintSearchDecorations(edit, 100);
    EXPECT_EQ(GetPixel(dc, 1, 1), before);
    ReleaseDC(edit, dc);
}

}  // namespace
