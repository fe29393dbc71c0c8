// The gallery's keyboard, focus ring and control subclasses on a real, shown gallery window:
// keys with modifiers from SendInput, the history steps as navigation messages to a recording
// main window, the Recycle Bin confirmation through the message box seam, and the buttons,
// list and splitter driven by real messages.
#include "common/AppMessageIds.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include "GalleryTestClips.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// SetUp and TearDown both delete this key, so each test starts from the gallery's defaults, such
// as the 240 DIP navigator width that the splitter test expects.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// The main window's stand-in: records the navigation and rescan messages with their paths.
class RecordingMain {
public:
    // One received message. WParam is kept because it tells the steps apart: in the key table the
    // steps back arrive with 1, Alt+Up and F5 with 0.
    struct Sent {
        UINT Message;
        WPARAM WParam;
        std::wstring Path;
    };

    RecordingMain() {
        // Each test builds a new RecordingMain, but a window class name can be registered only
        // once per process; a second RegisterClassW would return 0. The static keeps the first
        // result for the later windows.
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryKeysTestMain";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9GalleryKeysTestMain", L"keys test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                 1000, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Messages sent during CreateWindowExW arrive before this pointer is set; Procedure then
        // finds null and leaves them to DefWindowProcW. The window keeps the object's address, so
        // the object must not be copied or moved.
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingMain() { DestroyWindow(Window); }
    RecordingMain(const RecordingMain&) = delete;
    RecordingMain& operator=(const RecordingMain&) = delete;

    HWND Window = nullptr;
    // Not owned. Null until SetUp fills it in; a message recorded before that keeps an empty path.
    PlayerGallery* Gallery = nullptr;
    std::vector<Sent> Received;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && (message == WM_APP_GALLERY_NAVIGATE || message == WM_APP_GALLERY_RESCAN)) {
            Sent sent{message, wParam, {}};
            // The message carries no string: lParam is a number that ClaimPayload exchanges for
            // the path. Recording only stores the message and performs no navigation, so the
            // gallery stays in its current folder.
            if (self->Gallery) self->Gallery->ClaimPayload(static_cast<std::uint64_t>(lParam), sent.Path);
            self->Received.push_back(sent);
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

std::vector<GalleryEntry> Clips(const std::wstring& folder, int count) { return ClipEntries(folder, count, 3); }

// Empties the queue and returns without waiting, so it covers messages already posted and those
// posted while it dispatches, but not input that arrives later. Press has its own timed wait for
// that.
void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Presses `key` with the modifiers through SendInput and runs the queue until its release
// came through (5 s at most).
void Press(WORD key, bool ctrl, bool shift, bool alt) {
    // The whole chord goes into one SendInput call, so no other input can fall between its events.
    // Ctrl+Alt+Left becomes Ctrl down, Alt down, Left down, Left up, Ctrl up, Alt up.
    std::vector<INPUT> inputs;
    const auto add = [&](WORD code, bool up) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = code;
        input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(input);
    };
    // A 0 marks a modifier that is not held. The order Ctrl, Shift, Alt matters: it is also the
    // release order, and the wait below derives from it which release comes last.
    const WORD modifiers[] = {ctrl ? WORD(VK_CONTROL) : WORD(0), shift ? WORD(VK_SHIFT) : WORD(0),
                              alt ? WORD(VK_MENU) : WORD(0)};
    for (WORD m : modifiers) {
        if (m) add(m, false);
    }
    add(key, false);
    add(key, true);
    for (WORD m : modifiers) {
        if (m) add(m, true);
    }
    // SendInput returns how many events it inserted, so a blocked or partial chord fails here
    // instead of timing out. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
    bool released = false;
    const ULONGLONG end = GetTickCount64() + 5000;
    while (!released && GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Looks for the last event of the batch: Alt if held, else Shift, else Ctrl, else the
            // key itself. For Ctrl+Alt+Left that is VK_MENU. Releases that involve Alt can come as
            // WM_SYSKEYUP, hence both messages.
            if ((message.message == WM_KEYUP || message.message == WM_SYSKEYUP) &&
                message.wParam == (alt     ? VK_MENU
                                   : shift ? VK_SHIFT
                                   : ctrl  ? VK_CONTROL
                                           : key)) {
                released = true;
            }
            TranslateMessage(&message);
            // The loop has no accelerator or dialog-key step, so the shortcuts under test cannot
            // depend on one in the message loop.
            DispatchMessageW(&message);
        }
        // Sleeps until new input or 20 ms at most, so the loop neither spins nor oversleeps the
        // deadline by much.
        if (!released) MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_TRUE(released) << "key " << key;
    // Handling the last key may have posted more messages; they run before the caller checks its
    // results.
    Pump();
}

// A shown gallery in the recording main window over an emptied preferences key, with two
// folders in its history (C:\v, then C:\v\w, the current one); the message box seam records
// its questions and answers Answer.
class Keys : public testing::Test {
protected:
    // Environment() runs before Boxes, Answer and Started are constructed, because they are
    // declared after Gallery. It may only capture this; the callbacks touch those members later,
    // when the gallery calls them.
    Keys() : Gallery(Environment()) {}

    PlayerGalleryEnvironment Environment() {
        PlayerGalleryEnvironment environment;
        // Answers at once, where a real box would block the test. IsInModalLoop is read here
        // because the flag matters only while the question is open.
        environment.ShowMessageBox = [this](HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) {
            Boxes.push_back({owner, text, caption, type, Gallery.IsInModalLoop()});
            return Answer;
        };
        // Counts the start and reports success, but drops the function it is given. Nothing is
        // recycled, and the operation stays running for the rest of the test.
        environment.FileOperations.Start = [this](std::function<void()>) { return ++Started, true; };
        return environment;
    }
    void SetUp() override {
        // Also removes what an interrupted earlier run left behind, since such a run never reached
        // TearDown.
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        Main.Gallery = &Gallery;
        ASSERT_TRUE(Gallery.Create(Main.Window));
        Gallery.SetTextScale(100);
        Gallery.Layout(1000, 760);
        Gallery.Show(true);
        // Two listings build the history that the tests rely on: index 1 of 2 entries allows one
        // step back to C:\v and none forward.
        Gallery.ApplyListing(L"C:\\v", Clips(L"C:\\v", 4), -1);
        Gallery.ApplyListing(L"C:\\v\\w", Clips(L"C:\\v\\w", 40), -1);
        Pump();
        ASSERT_EQ(Gallery.LocationState().History.size(), 2u);
        ASSERT_EQ(Gallery.LocationState().HistoryIndex, 1u);
        // SendInput delivers to the foreground window's focus, not to a chosen handle, so the main
        // window has to be in front before Press is used.
        SetForegroundWindow(Main.Window);
        SetFocus(List());
        Pump();
        // Drops what the setup itself caused, so the tests can count messages from zero.
        Main.Received.clear();
    }
    void TearDown() override {
        // The gallery goes while its parent window still exists, and the key is deleted afterwards
        // so that anything saved up to then goes too.
        Gallery.Destroy();
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    }

    HWND List() const { return Gallery.ControlHandles().List; }
    // Adds items to the selection: only the selected bit is in the mask, so other items and the
    // focus mark stay as they were.
    void Select(std::initializer_list<int> items) {
        for (int item : items) {
            LVITEMW change{};
            change.stateMask = LVIS_SELECTED;
            change.state = LVIS_SELECTED;
            SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
        }
    }
    // The item's lParam, not its position in the list, is the index into Listing, so the two
    // orders may differ. The item must exist: a failed read leaves lParam 0, which names the first
    // entry.
    std::wstring PathOf(int item) const {
        LVITEMW read{};
        read.mask = LVIF_PARAM;
        read.iItem = item;
        SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return Gallery.ListingState().Listing[static_cast<std::size_t>(read.lParam)].FullPath;
    }

    struct Box {
        HWND Owner;
        std::wstring Text;
        std::wstring Caption;
        UINT Type;
        bool Modal;
    };
    // Declared before Gallery, so the main window is created first and destroyed last.
    RecordingMain Main;
    PlayerGalleryWindow Gallery;
    std::vector<Box> Boxes;
    // No is the default, so a question that a test did not expect starts no file operation.
    int Answer = IDNO;
    int Started = 0;
};

TEST_F(Keys, KeyTableWithModifiersFromSendInput) {
    enum Focus { InList, InSearch, InTree };
    const struct {
        const char* Name;
        WORD Key;
        bool Ctrl, Shift, Alt;
        Focus Where;
        UINT Message;  // 0 none sent
        WPARAM WParam;
        const wchar_t* Path;
    } cases[] = {
        {"F5", VK_F5, false, false, false, InList, WM_APP_GALLERY_RESCAN, 0, L"C:\\v\\w"},
        {"Shift+F5", VK_F5, false, true, false, InList, 0, 0, L""},
        {"Backspace", VK_BACK, false, false, false, InList, WM_APP_GALLERY_NAVIGATE, 1, L"C:\\v"},
        {"Backspace in the tree", VK_BACK, false, false, false, InTree, WM_APP_GALLERY_NAVIGATE, 1, L"C:\\v"},
        {"Ctrl+Backspace", VK_BACK, true, false, false, InList, 0, 0, L""},
        {"Backspace in the search box", VK_BACK, false, false, false, InSearch, 0, 0, L""},
        {"Alt+Left", VK_LEFT, false, false, true, InList, WM_APP_GALLERY_NAVIGATE, 1, L"C:\\v"},
        {"Ctrl+Alt+Left", VK_LEFT, true, false, true, InList, WM_APP_GALLERY_NAVIGATE, 1, L"C:\\v"},
        {"Alt+Left in the search box", VK_LEFT, false, false, true, InSearch, 0, 0, L""},
        {"Alt+Right at the end", VK_RIGHT, false, false, true, InList, 0, 0, L""},
        {"Alt+Up", VK_UP, false, false, true, InList, WM_APP_GALLERY_NAVIGATE, 0, L"C:\\v"},
        {"Delete with nothing selected", VK_DELETE, false, false, false, InList, 0, 0, L""},
    };
    // The rows do not build on each other: the recording window never applies a listing, so the
    // gallery is still in C:\v\w when each row begins, and every step back yields C:\v again.
    for (const auto& c : cases) {
        Main.Received.clear();
        const GalleryControls& controls = Gallery.ControlHandles();
        SetFocus(c.Where == InList ? controls.List : c.Where == InSearch ? controls.SearchEdit : controls.Tree);
        Press(c.Key, c.Ctrl, c.Shift, c.Alt);
        // ASSERT rather than EXPECT, because the checks below read Received[0], which must exist.
        ASSERT_EQ(Main.Received.size(), c.Message == 0 ? 0u : 1u) << c.Name;
        if (c.Message != 0) {
            EXPECT_EQ(Main.Received[0].Message, c.Message) << c.Name;
            EXPECT_EQ(Main.Received[0].WParam, c.WParam) << c.Name;
            EXPECT_EQ(Main.Received[0].Path, c.Path) << c.Name;
        }
        EXPECT_TRUE(Boxes.empty()) << c.Name;
    }
}

// Ctrl+L opens the path edit on the current folder; Enter goes to the typed path once (its
// focus loss finds nothing more to do), Escape only hides it, an empty path only hides it.
TEST_F(Keys, PathEditCommitsOnEnterAndCancelsOnEscape) {
    const HWND edit = Gallery.ControlHandles().PathEdit;
    const struct {
        const char* Name;
        const wchar_t* Typed;
        WORD Key;
        bool Navigates;
    } cases[] = {
        {"Enter", L"D:\\films", VK_RETURN, true},
        {"Escape", L"D:\\films", VK_ESCAPE, false},
        {"Enter on an empty path", L"", VK_RETURN, false},
    };
    for (const auto& c : cases) {
        Main.Received.clear();
        // The previous case ended by hiding the edit, so the focus is put back on the list before
        // Ctrl+L.
        SetFocus(List());
        Press('L', true, false, false);
        ASSERT_TRUE(Gallery.PathEditShown()) << c.Name;
        EXPECT_TRUE(IsWindowVisible(edit)) << c.Name;
        EXPECT_EQ(GetFocus(), edit) << c.Name;
        wchar_t text[64]{};
        GetWindowTextW(edit, text, 64);
        EXPECT_STREQ(text, L"C:\\v\\w") << c.Name;
        // Enter and Escape get the same text, so only the key can explain why one navigates and
        // the other does not.
        SetWindowTextW(edit, c.Typed);
        Press(c.Key, false, false, false);
        EXPECT_FALSE(Gallery.PathEditShown()) << c.Name;
        EXPECT_FALSE(IsWindowVisible(edit)) << c.Name;
        // Hiding the edit also takes its focus away. A second commit from that focus loss would
        // show up here as 2 messages.
        ASSERT_EQ(Main.Received.size(), c.Navigates ? 1u : 0u) << c.Name;
        if (c.Navigates) EXPECT_EQ(Main.Received[0].Path, c.Typed) << c.Name;
    }
}

// The fault: a search hides selected tiles whose keys stay selected; Delete asks about, and
// recycles, only the selected tiles the user sees.
TEST_F(Keys, DeleteCountsOnlyTheVisibleSelectedEntries) {
    Select({0, 1, 2});
    SetWindowTextW(Gallery.ControlHandles().SearchEdit, L"clip001");
    Gallery.ApplyListing(L"C:\\v\\w", Clips(L"C:\\v\\w", 40), -1);  // rebuilt under the search, keys kept
    Pump();
    // Checks the premise: all three keys are still selected although the search shows only one of
    // their tiles. Counting keys would ask about 3 items; the text below must say 1.
    ASSERT_EQ(Gallery.ListingState().SelectedKeys.size(), 3u);
    SetFocus(List());
    Press(VK_DELETE, false, false, false);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(Boxes[0].Text,
              L"Move 1 selected item(s) to the Recycle Bin?\n\nIf Windows cannot recycle an item, it must ask again "
              L"before permanent deletion.");
    EXPECT_EQ(Boxes[0].Caption, L"Z9 Izeva Vuvida");
    EXPECT_EQ(Boxes[0].Type, UINT(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
    EXPECT_EQ(Boxes[0].Owner, Gallery.GalleryWindow());
    EXPECT_TRUE(Boxes[0].Modal) << "a close waits while the box runs";
    EXPECT_FALSE(Gallery.IsInModalLoop());
    EXPECT_EQ(Started, 0) << "No recycles nothing";
    Press(VK_DELETE, false, true, false);
    EXPECT_EQ(Boxes.size(), 1u) << "Shift+Delete is not the gallery's";
    Answer = IDYES;
    Press(VK_DELETE, false, false, false);
    EXPECT_EQ(Boxes.size(), 2u);
    EXPECT_EQ(Started, 1);
    EXPECT_TRUE(Gallery.IsFileOperationRunning());
    // The recorded Start never finishes its operation, so the gallery still counts as busy and
    // this Delete must not ask again.
    Press(VK_DELETE, false, false, false);
    EXPECT_EQ(Boxes.size(), 2u) << "not while an operation runs";
}

// The ring from outside, forward and backward with the wrap, over the controls that can take
// the focus now.
TEST_F(Keys, FocusRingForwardBackwardAndFromOutside) {
    const GalleryControls& c = Gallery.ControlHandles();
    std::vector<HWND> expected;
    // The array order is the expected ring order. The filter keeps what is visible and enabled
    // now, so the test follows the gallery's state instead of a fixed list.
    for (HWND control :
         {c.Back, c.Forward, c.Up, c.Menu, c.FavoritesFilter, c.RecentFilter, c.Sidebar, c.PathEdit, c.SearchEdit,
          c.Sort, c.SelectAll, c.SizeSlider, c.ShowFolders, c.ShowLibrary, c.Tree, c.Splitter, c.List, c.Close}) {
        if (control && IsWindowVisible(control) && IsWindowEnabled(control)) expected.push_back(control);
    }
    // Guards against a nearly empty ring, where the walk would prove little and the second-to-last
    // lookup below would have no element.
    ASSERT_GT(expected.size(), 5u);
    EXPECT_FALSE(IsWindowVisible(c.PathEdit)) << "the hidden path edit is skipped";
    SetFocus(Main.Window);
    ASSERT_TRUE(Gallery.CycleFocus(false));
    EXPECT_EQ(GetFocus(), expected.front()) << "Tab from outside";
    std::vector<HWND> walked{GetFocus()};
    // The first step already landed on the front, so size - 1 more steps reach the last control;
    // with 6 controls that is 5 steps. The next one has to wrap.
    for (std::size_t i = 1; i < expected.size(); ++i) {
        ASSERT_TRUE(Gallery.CycleFocus(false));
        walked.push_back(GetFocus());
    }
    EXPECT_EQ(walked, expected);
    ASSERT_TRUE(Gallery.CycleFocus(false));
    EXPECT_EQ(GetFocus(), expected.front()) << "wraps forward";
    ASSERT_TRUE(Gallery.CycleFocus(true));
    EXPECT_EQ(GetFocus(), expected.back()) << "wraps backward";
    ASSERT_TRUE(Gallery.CycleFocus(true));
    EXPECT_EQ(GetFocus(), expected[expected.size() - 2]);
    SetFocus(Main.Window);
    ASSERT_TRUE(Gallery.CycleFocus(true));
    EXPECT_EQ(GetFocus(), expected.back()) << "Shift+Tab from outside";
    Gallery.Hide();
    EXPECT_FALSE(Gallery.CycleFocus(false));
}

// Counts the BN_CLICKED commands of one button that reach the gallery window.
struct CommandCounter {
    // Static because the subclass procedure has no object to work on. The values outlive a test,
    // so the user sets both before installing it.
    static inline int Clicks = 0;
    static inline int Id = 0;
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
        // WM_COMMAND packs the control id in the low word and the notification in the high word.
        // The message is then passed on, so the gallery still acts on the click that is counted.
        if (message == WM_COMMAND && LOWORD(wParam) == Id && HIWORD(wParam) == BN_CLICKED) ++Clicks;
        return DefSubclassProc(window, message, wParam, lParam);
    }
};

TEST_F(Keys, BackActsOnceOnThePress) {
    const HWND back = Gallery.ControlHandles().Back;
    ASSERT_TRUE(IsWindowEnabled(back));
    CommandCounter::Clicks = 0;
    CommandCounter::Id = IDC_GALLERY_BACK;
    ASSERT_TRUE(SetWindowSubclass(Gallery.GalleryWindow(), &CommandCounter::Procedure, 77, 0));
    // SendMessageW returns only after the button has handled the press, so the count can be
    // checked at once without pumping.
    SendMessageW(back, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    EXPECT_EQ(CommandCounter::Clicks, 1) << "on the press";
    EXPECT_EQ(GetCapture(), back);
    EXPECT_EQ(Gallery.ControlInput().PressedButton, back);
    SendMessageW(back, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(CommandCounter::Clicks, 1) << "not again on the release";
    EXPECT_NE(GetCapture(), back);
    EXPECT_EQ(Gallery.ControlInput().PressedButton, nullptr);
    // Windows replaces the second press of a fast pair with this message, so it needs its own
    // check beside WM_LBUTTONDOWN.
    SendMessageW(back, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(back, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(CommandCounter::Clicks, 1) << "a fast second click is ignored";
    ASSERT_EQ(Main.Received.size(), 1u) << "one step back";
    EXPECT_EQ(Main.Received[0].Path, L"C:\\v");
    // The x of -3 lies left of the client area. The coordinate is a signed 16-bit value, so it
    // must be read as such, not as 65533.
    SendMessageW(back, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-3, 4));
    EXPECT_EQ(CommandCounter::Clicks, 1) << "outside the button";
    RemoveWindowSubclass(Gallery.GalleryWindow(), &CommandCounter::Procedure, 77);
}

TEST_F(Keys, WheelScrollsWholeRowsAndCtrlWheelZooms) {
    const auto top = [&] {
        RECT bounds{};
        // LVM_GETITEMRECT takes the wanted part in the left field and then overwrites the
        // rectangle. The top of item 0 falls as the list scrolls down.
        bounds.left = LVIR_BOUNDS;
        SendMessageW(List(), LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds));
        return bounds.top;
    };
    // The high word of the result is the vertical spacing, which is the height of one row of
    // tiles.
    const int row = HIWORD(static_cast<DWORD>(SendMessageW(List(), LVM_GETITEMSPACING, FALSE, 0)));
    ASSERT_GT(row, 0);
    const LONG before = top();
    // One wheel notch is 120. Three movements of -40 add up to 40, 80 and 120 downward, so only
    // the third scrolls, and it leaves no remainder.
    SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-40)), 0);
    SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-40)), 0);
    EXPECT_EQ(top(), before) << "two small movements are under a notch";
    SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(-40)), 0);
    EXPECT_EQ(top(), before - row) << "the third makes one row";
    EXPECT_EQ(Gallery.ControlInput().WheelRemainder, 0);
    SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(32767)), 0);
    EXPECT_EQ(Gallery.ControlInput().WheelRemainder, 32760 - 120 * 273);
    const HWND slider = Gallery.ControlHandles().SizeSlider;
    const LRESULT size = SendMessageW(slider, TBM_GETPOS, 0, 0);
    const LONG scrolled = top();
    SendMessageW(List(), WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, WORD(120)), 0);
    EXPECT_EQ(SendMessageW(slider, TBM_GETPOS, 0, 0), size + 16) << "Ctrl+wheel zooms";
    EXPECT_EQ(top(), scrolled) << "and does not scroll";
}

TEST_F(Keys, CtrlCCopiesTheFirstSelectedPath) {
    // Selected out of order on purpose: the expected path is that of item 1, the topmost in the
    // list, not item 3, which was selected first.
    Select({3, 1, 2});
    SetFocus(List());
    Press('C', true, false, false);
    ASSERT_TRUE(OpenClipboard(nullptr));
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    // The memory belongs to the clipboard, so the text is copied before unlocking and closing.
    // Missing data becomes an empty string and fails the comparison instead of crashing.
    const std::wstring copied = text ? text : L"";
    if (text) GlobalUnlock(data);
    CloseClipboard();
    EXPECT_EQ(copied, PathOf(1));
}

// The splitter's limits at this size (96 DPI, text scale 100, a 1000-px client): at least
// 200 DIP, at most a third of 1000 - 2 x 12 px; dragged past the window it stops at a limit,
// and the width is saved when the capture is lost.
TEST_F(Keys, SplitterLimitsKeysAndSaveOnCaptureLoss) {
    const HWND splitter = Gallery.ControlHandles().Splitter;
    // Reads the saved width straight from the registry; -1 stands for a missing value or one of
    // another type, and no valid width can equal it.
    const auto stored = [] {
        DWORD value = 0;
        DWORD size = sizeof value;
        return RegGetValueW(HKEY_CURRENT_USER, kExplorerKey, L"NavigatorWidthDip", RRF_RT_REG_DWORD, nullptr, &value,
                            &size) == ERROR_SUCCESS
                   ? static_cast<int>(value)
                   : -1;
    };
    ASSERT_EQ(Gallery.NavigatorWidthDip(), 240);
    SetFocus(splitter);
    SendMessageW(splitter, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Gallery.NavigatorWidthDip(), 224);
    EXPECT_EQ(stored(), 224) << "a key saves at once";
    // Each key moves 16 DIP: 224 goes to 208, the next step would be 192 and stops at 200, and the
    // remaining ones change nothing.
    for (int i = 0; i < 5; ++i) SendMessageW(splitter, WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(Gallery.NavigatorWidthDip(), 200);

    const int screen = GetSystemMetrics(SM_CXSCREEN);
    // The mouse messages below carry 0 as their position, so the drag has to follow the real
    // cursor. It starts at x 500 with a width of 200.
    ASSERT_TRUE(SetCursorPos(500, 300));
    POINT cursor{};
    GetCursorPos(&cursor);
    ASSERT_EQ(cursor.x, 500) << "the cursor moves under this display";
    SendMessageW(splitter, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    ASSERT_EQ(GetCapture(), splitter);
    SetCursorPos(screen - 1, 300);  // far past the window's right edge
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, 0);
    // A third of the 976 px is 325.33, which MulDiv rounds to 325. At 96 DPI one DIP is one pixel.
    EXPECT_EQ(Gallery.NavigatorWidthDip(), MulDiv(1000 - 24, 32, 96));
    SetCursorPos(0, 300);
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, 0);
    EXPECT_EQ(Gallery.NavigatorWidthDip(), 200);
    SetCursorPos(560, 300);
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, 0);
    // Measured from the start of the drag, not from the last move: 560 - 500 adds 60 to the 200 at
    // the press. The overshoots to both limits leave no trace.
    EXPECT_EQ(Gallery.NavigatorWidthDip(), 260);
    // The 200 is from the last key press, which saved at once.
    EXPECT_EQ(stored(), 200) << "nothing saved while dragging";
    ReleaseCapture();  // the capture lost mid-drag
    Pump();
    EXPECT_EQ(stored(), 260);
    SetCursorPos(700, 300);
    // A drag still active would add 200 to the starting width and stop at the upper limit of 325;
    // the width must stay 260.
    SendMessageW(splitter, WM_MOUSEMOVE, MK_LBUTTON, 0);
    EXPECT_EQ(Gallery.NavigatorWidthDip(), 260) << "the drag is over";
}

}  // namespace
