// The gallery's commands and menus on a real gallery window (comctl32 6 through the
// manifest): the WM_COMMAND table, the three popup menus read back while Wine tracks them and
// chosen by keys from SendInput, select all, the context targets of a search that hides a
// selected tile, the sidebar toggle through the timer seam and a manual clock, and the
// clipboard held by another window.
#include "common/AppMessageIds.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPreferences.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"
#include "GalleryTestClips.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// This key sits under HKEY_CURRENT_USER of the account that runs the tests. SetUp and TearDown
// delete the whole tree, so no test sees preferences left by an earlier one.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// The main window's stand-in: records every gallery request, claiming its payload.
class RecordingMain {
public:
    // Path is filled for navigate and rescan requests and Mutation for history mutations; for
    // other messages both keep their empty defaults.
    struct Request {
        UINT Message;
        WPARAM WParam;
        std::wstring Path;
        HistoryMutationRequest Mutation;
    };
    RecordingMain() {
        // The function-local static registers the class once per process. The fixture builds a new
        // RecordingMain for each test, and a second RegisterClassW under the same name would fail.
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryCommandsTestMain";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9GalleryCommandsTestMain", L"commands test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                 0, 1000, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // Messages sent during CreateWindowExW arrive before this pointer is stored; Procedure
        // then finds a null self and passes them to DefWindowProcW.
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingMain() { DestroyWindow(Window); }
    RecordingMain(const RecordingMain&) = delete;
    RecordingMain& operator=(const RecordingMain&) = delete;
    HWND Get() const { return Window; }
    // Stays null until SetUp stores the gallery here. Procedure needs it to turn the token in
    // lParam into a path or mutation, since the message itself carries no text.
    PlayerGallery* Gallery = nullptr;
    std::vector<Request> Requests;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingMain*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // The test relies on the gallery message ids forming one contiguous range between these
        // two. Messages that the gallery posts instead of sending reach this point only if
        // something dispatches them; some tests take those from the queue themselves.
        if (self && message >= WM_APP_GALLERY_ACTIVATE_ENTRY && message <= WM_APP_GALLERY_CANCEL_FOLDER_SCAN) {
            Request request{message, wParam, {}, {}};
            if (self->Gallery && message == WM_APP_GALLERY_HISTORY_MUTATION) {
                EXPECT_TRUE(self->Gallery->ClaimPayload(static_cast<std::uint64_t>(lParam), request.Mutation));
            } else if (self->Gallery && (message == WM_APP_GALLERY_NAVIGATE || message == WM_APP_GALLERY_RESCAN)) {
                self->Gallery->ClaimPayload(static_cast<std::uint64_t>(lParam), request.Path);
            }
            self->Requests.push_back(request);
            // A nonzero result tells the sending gallery that the request was taken;
            // DefWindowProcW would answer 0 to such an application message.
            return 1;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND Window = nullptr;
};

// Records the gallery's timer arms and kills; arming fails while Refuse is set.
class RecordingTimers final : public GalleryTimers {
public:
    // The id is recorded before Refuse is looked at, so Armed also holds attempts that failed.
    // With Refuse set, SetTimer is not called at all and the gallery sees false.
    bool Arm(HWND window, UINT_PTR id, UINT milliseconds) override {
        Armed.push_back(id);
        return !Refuse && SetTimer(window, id, milliseconds, nullptr) != 0;
    }
    void Kill(HWND window, UINT_PTR id) override {
        Killed.push_back(id);
        KillTimer(window, id);
    }
    std::vector<UINT_PTR> Armed, Killed;
    bool Refuse = false;
};

// One message box the gallery asked for. InModalLoop is sampled while the box would be on screen,
// because the flag is expected to be clear again once the command has returned.
struct Box {
    std::wstring Text;
    UINT Type;
    bool InModalLoop;
};

std::wstring TempFolder(const wchar_t* name) { return TempClipFolder(L"z9cmd_", name); }

std::vector<GalleryEntry> Clips(const std::wstring& folder, int count) { return ClipEntries(folder, count, 3); }

// Returns "<not opened>" when the clipboard cannot be opened, so that failure is not mistaken for
// an empty clipboard, and an empty string when it holds no Unicode text.
std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"<not opened>";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The characters must be copied before GlobalUnlock. The handle belongs to the
            // clipboard, so it is unlocked but not freed.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// Puts known text on the clipboard so a later check proves that the menu choice replaced it.
// ASSERT_TRUE in a void helper leaves only the helper; the calling test goes on.
void SetClipboardMarker(const std::wstring& text) { ASSERT_TRUE(CopyTextToClipboard(nullptr, text)); }

// One item of a menu as it was shown: its id, text and whether grayed or checked; id 0 and
// an empty text for a separator.
struct ShownItem {
    UINT Id;
    std::wstring Text;
    bool Grayed;
    bool Checked;
    // Lets a whole menu be compared as one vector, so order, ids, texts and states are checked
    // together.
    bool operator==(const ShownItem&) const = default;
};

// GoogleTest uses this operator to print the items when a comparison fails. Each wide character is
// narrowed to one char, which is enough for the plain ASCII labels used here.
std::ostream& operator<<(std::ostream& out, const ShownItem& item) {
    std::string text(item.Text.begin(), item.Text.end());
    return out << "{" << item.Id << " \"" << text << "\"" << (item.Grayed ? " grayed" : "")
               << (item.Checked ? " checked" : "") << "}";
}

// Reads the popup menu Wine shows from inside its loop (a thread timer), then ends it with
// EndMenu or picks the item of id `Choose` with arrow keys and Enter from SendInput.
struct MenuReader {
    // A timer callback receives no user pointer, so Run publishes the current reader here for Tick
    // to find.
    static MenuReader* Active;
    std::vector<ShownItem> Items;
    UINT Choose = 0;  // 0: dismiss
    // Tells a menu that was shown from a command that opened none; Items alone would be empty in
    // the second case.
    bool Seen = false;
    // Counts only the ticks that found no visible menu: 200 of them at 50 ms make up the 10 s
    // limit.
    int Ticks = 0;

    // Sends press and release in one SendInput call so no other input can fall between them. The
    // input goes to the foreground window, which is why SetUp brings the main window to the front.
    static void Key(WORD key) {
        INPUT input[2]{};
        input[0].type = input[1].type = INPUT_KEYBOARD;
        input[0].ki.wVk = input[1].ki.wVk = key;
        input[1].ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(2, input, sizeof(INPUT));
    }
    // Runs on the test's own thread, dispatched by the message loop inside the menu tracking. That
    // is the way in while the call that opened the menu is still blocked.
    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
        MenuReader& self = *Active;
        // "#32768" is the system's window class for popup menus. The window may exist before it is
        // visible, so both are checked before the menu is read.
        HWND popup = FindWindowW(L"#32768", nullptr);
        if (!popup || !IsWindowVisible(popup)) {
            if (++self.Ticks > 200) {  // no menu within 10 s: end whatever loop runs
                KillTimer(nullptr, timer);
                EndMenu();
            }
            return;
        }
        // Stopped before the reading starts, so one menu is recorded once and its keys are sent
        // once.
        KillTimer(nullptr, timer);
        self.Seen = true;
        auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
        // downs is the number of Down presses that reach the chosen item. The first press lands on
        // the first item and the arrows skip separators, so only real items count, grayed ones
        // included. For 32524 in the toolbar menu, the items 32521, 32522, 32523 and 32524 give 4
        // although its position is also 4 only because of the separator between them.
        int downs = 0, position = -1;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[128]{};
            // Built afresh for every item, because GetMenuItemInfoW overwrites cch with the length
            // of the text it returned.
            MENUITEMINFOW info{sizeof info};
            info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
            info.dwTypeData = text;
            info.cch = 128;
            GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
            const bool separator = (info.fType & MFT_SEPARATOR) != 0;
            // Separators are reduced to id 0 and empty text, so the expected lists need not know
            // what id the menu stores for them.
            self.Items.push_back({separator ? 0 : info.wID, separator ? L"" : text,
                                  !separator && (info.fState & MFS_GRAYED) != 0, (info.fState & MFS_CHECKED) != 0});
            // Counting stops once position is set. The chosen item itself is still counted,
            // because this line runs before the one that sets position.
            if (!separator && position < 0) ++downs;
            if (!separator && self.Choose != 0 && info.wID == self.Choose) position = i;
        }
        // Reached when Choose is 0 and also when the wanted id is not in the menu; in both cases
        // the menu ends with nothing chosen.
        if (position < 0) {
            EndMenu();
            return;
        }
        // The keys are only queued here. The menu loop handles them after this callback has
        // returned.
        for (int i = 0; i < downs; ++i) Key(VK_DOWN);
        Key(VK_RETURN);
    }
    // Runs `open` (which tracks a menu) with this reader watching.
    void Run(const std::function<void()>& open) {
        // Blocks until `open` returns, which for a tracked menu means after Tick has dismissed it
        // or the chosen command has run. Items, Seen and the effects of the choice can then be
        // checked at once.
        Active = this;
        // With a null window the id argument is ignored and the system makes up a new one. Tick
        // gets that id as its third parameter and must use it to kill the timer.
        SetTimer(nullptr, 0, 50, &Tick);
        open();
        Active = nullptr;
    }
};
MenuReader* MenuReader::Active = nullptr;

// A shown gallery over an emptied preferences key, laid out in the recording main window.
class Commands : public testing::Test {
protected:
    void SetUp() override {
        // Clears leftovers from a run that ended before its TearDown, then one favourite is
        // stored. This must come before the gallery is created, as the tests expect it to start
        // with that favourite.
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        Folder = TempFolder(L"videos");
        Favorite = TempFolder(L"favorite");
        const std::wstring favorites = SerializePathList({Favorite});
        // The byte count of a REG_SZ value includes the terminating null, hence size + 1, times
        // the two bytes of a wchar_t.
        RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, L"Favorites", REG_SZ, favorites.c_str(),
                        static_cast<DWORD>((favorites.size() + 1) * sizeof(wchar_t)));
        PlayerGalleryEnvironment environment;
        environment.Timers = &Timers;
        // Thumbnails and the gallery's own time source share one manual clock, so time advances
        // only when a test sets it.
        environment.Thumbnails.Ticks = &Clock;
        environment.TimeSource = &Clock;
        // Replaces the real box, which would block the test. It records the call and answers with
        // BoxAnswer; Gallery is already assigned by the time a command can ask.
        environment.ShowMessageBox = [this](HWND, const std::wstring& text, const wchar_t*, UINT type) {
            Boxes.push_back({text, type, Gallery->IsInModalLoop()});
            return BoxAnswer;
        };
        Gallery = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        // Set before Create, so a request sent while the gallery is being built can already have
        // its payload claimed.
        Main.Gallery = Gallery.get();
        ASSERT_TRUE(Gallery->Create(Main.Get()));
        // Text scale and size are fixed so the layout does not depend on the settings of the
        // machine.
        Gallery->SetTextScale(100);
        Gallery->Layout(1000, 760);
        Gallery->Show(true);
        List = Gallery->ControlHandles().List;
        // The keys that MenuReader sends go to the foreground window's thread, so the test window
        // has to be in front.
        SetForegroundWindow(Main.Get());
    }
    void TearDown() override {
        // The gallery goes first; deleting the key afterwards also removes whatever it stored
        // during the test. RemoveDirectoryW works only on empty folders.
        Gallery->Destroy();
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        RemoveDirectoryW(Folder.c_str());
        RemoveDirectoryW(Favorite.c_str());
    }
    // The list is filled in batches, by messages posted to the gallery window. The loop dispatches
    // them until none is left, including ones posted by a batch just handled. The filter leaves
    // other messages in the queue for the tests that look for them.
    void Drain() {
        MSG message;
        while (PeekMessageW(&message, Gallery->GalleryWindow(), WM_APP_GALLERY_INSERT_BATCH,
                            WM_APP_GALLERY_INSERT_BATCH, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    // Applies a listing of `count` clips for Folder and inserts all of them, so that item indexes
    // are valid on return.
    void List_(int count) {
        Gallery->ApplyListing(Folder, Clips(Folder, count), -1);
        Drain();
    }
    int Items() const { return static_cast<int>(SendMessageW(List, LVM_GETITEMCOUNT, 0, 0)); }
    // Adds to the selection by list position and does not clear what was selected before. The
    // state mask touches only the selected bit, so the focus stays where it was.
    void Select(std::initializer_list<int> items) {
        for (int item : items) {
            LVITEMW change{};
            change.stateMask = LVIS_SELECTED;
            change.state = LVIS_SELECTED;
            SendMessageW(List, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&change));
        }
    }
    // The default -1 stands for "the control with this id". Null could not serve, since it is a
    // possible sender value in its own right. The message is sent, so the command, and a menu it
    // opens, is over on return.
    void Command(int id, UINT code = BN_CLICKED, HWND from = reinterpret_cast<HWND>(-1)) {
        HWND control = GetDlgItem(Gallery->GalleryWindow(), id);
        if (from == reinterpret_cast<HWND>(-1)) from = control;
        SendMessageW(Gallery->GalleryWindow(), WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(from));
    }
    // The list's context menu for `item` from the keyboard.
    void ListMenu(MenuReader& reader, int item) {
        // A context menu opened from the keyboard carries -1, -1 in place of a position, so the
        // handler has to go by the focused tile. Only the focus bit is changed; the selection
        // stays as the test left it.
        LVITEMW focus{};
        focus.stateMask = LVIS_FOCUSED;
        focus.state = LVIS_FOCUSED;
        SendMessageW(List, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&focus));
        reader.Run([&] {
            SendMessageW(Gallery->GalleryWindow(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List), MAKELPARAM(-1, -1));
        });
    }
    // Reduces the requests to their message ids, so that a comparison also fails on an extra or
    // missing request.
    std::vector<UINT> Sent() const {
        std::vector<UINT> messages;
        for (const auto& request : Main.Requests) messages.push_back(request.Message);
        return messages;
    }

    // The gallery's environment holds pointers to Clock and Timers, and its parent is Main.
    // Members are destroyed in reverse order, so these three must stay declared before Gallery.
    testsupport::ManualClock Clock;
    RecordingTimers Timers;
    RecordingMain Main;
    std::unique_ptr<PlayerGalleryWindow> Gallery;
    std::vector<Box> Boxes;
    // No is the default, so a test that reaches a question without setting an answer does not
    // start the file operation or clear the history.
    int BoxAnswer = IDNO;
    HWND List = nullptr;
    std::wstring Folder, Favorite;
};

// The cases share one gallery and run in table order, and later ones build on earlier ones: the
// recent filter replaces the favourites filter set just before it, and the second sort click
// closes the popup opened by the first.
TEST_F(Commands, EachCommandActsOnlyOnItsClickFromItsOwnControl) {
    const std::wstring child = Folder + L"\\inner";
    struct Case {
        const char* Name;
        int Id;
        UINT Code;
        bool Foreign;
        std::function<void()> Check;
    };
    // Gives 0 when nothing was sent, which equals none of the expected messages, so ASSERT_EQ
    // stops before Requests.back() is used on an empty vector.
    const auto lastSent = [this] { return Main.Requests.empty() ? 0u : Main.Requests.back().Message; };
    // History: Folder, child; the gallery stands at child.
    Gallery->ApplyListing(Folder, {}, -1);
    // Applying two folders in turn puts Folder at history position 0 and child at 1. RecordingMain
    // only records a navigate request and applies no listing, so the gallery still stands at child
    // after the back and up cases, and forward finds nothing ahead.
    Gallery->ApplyListing(child, Clips(child, 3), -1);
    Drain();
    const std::vector<Case> cases = {
        {"close posts the close", IDC_GALLERY_CLOSE, BN_CLICKED, false,
         [&] {
             // The close is posted, not sent, so it is looked for in the queue instead of in
             // Requests. PM_REMOVE matters: a message left behind would make the later case with
             // another code fail.
             MSG posted;
             EXPECT_TRUE(PeekMessageW(&posted, Main.Get(), WM_APP_GALLERY_CLOSE, WM_APP_GALLERY_CLOSE, PM_REMOVE));
         }},
        {"back steps to the previous folder", IDC_GALLERY_BACK, BN_CLICKED, false,
         [&] {
             ASSERT_EQ(lastSent(), WM_APP_GALLERY_NAVIGATE);
             EXPECT_EQ(Main.Requests.back().Path, Folder);
             EXPECT_EQ(Main.Requests.back().WParam, 1u);  // history position 0, + 1
         }},
        {"forward at the end does nothing", IDC_GALLERY_FORWARD, BN_CLICKED, false,
         [&] { EXPECT_TRUE(Main.Requests.empty()); }},
        {"up asks for the parent", IDC_GALLERY_UP, BN_CLICKED, false,
         [&] {
             ASSERT_EQ(lastSent(), WM_APP_GALLERY_NAVIGATE);
             EXPECT_EQ(Main.Requests.back().Path, Folder);
             // A plain navigation carries 0, which is why a step through the history sends its
             // position plus one: position 0 has to be told apart from it.
             EXPECT_EQ(Main.Requests.back().WParam, 0u);
         }},
        {"favorites filter on", IDC_GALLERY_FAVORITES_FILTER, BN_CLICKED, false,
         [&] { EXPECT_EQ(Gallery->NavigatorMode(), 1); }},
        {"recent filter replaces it", IDC_GALLERY_RECENT_FILTER, BN_CLICKED, false,
         [&] { EXPECT_EQ(Gallery->NavigatorMode(), 2); }},
        {"recent filter off again", IDC_GALLERY_RECENT_FILTER, BN_CLICKED, false,
         [&] { EXPECT_EQ(Gallery->NavigatorMode(), 0); }},
        {"select all", IDC_GALLERY_SELECT_ALL, BN_CLICKED, false,
         [&] { EXPECT_EQ(Gallery->ListingState().SelectedKeys.size(), 3u); }},
        {"sidebar hides the navigator", IDC_GALLERY_SIDEBAR, BN_CLICKED, false,
         [&] { EXPECT_FALSE(Gallery->Preferences().NavigatorVisible); }},
        {"sort opens its popup", IDC_GALLERY_SORT, BN_CLICKED, false, [&] { EXPECT_TRUE(Gallery->SortPopupOpen()); }},
        {"sort again closes it", IDC_GALLERY_SORT, BN_CLICKED, false, [&] { EXPECT_FALSE(Gallery->SortPopupOpen()); }},
        {"another code does nothing", IDC_GALLERY_CLOSE, BN_SETFOCUS, false,
         [&] {
             MSG posted;
             EXPECT_FALSE(PeekMessageW(&posted, Main.Get(), WM_APP_GALLERY_CLOSE, WM_APP_GALLERY_CLOSE, PM_REMOVE));
         }},
        {"a foreign sender does nothing", IDC_GALLERY_UP, BN_CLICKED, true,
         [&] { EXPECT_TRUE(Main.Requests.empty()); }},
        {"an unknown id does nothing", 7299, BN_CLICKED, false, [&] { EXPECT_TRUE(Main.Requests.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Main.Requests.clear();
        // A foreign case keeps the right id and code but names the main window as sender, so only
        // the check of the sending control can reject it. For the unknown id GetDlgItem finds no
        // control and the sender is null.
        Command(c.Id, c.Code, c.Foreign ? Main.Get() : reinterpret_cast<HWND>(-1));
        c.Check();
    }
}

TEST_F(Commands, TheToolbarMenuShowsItsItemsByStateAndEachChoiceActs) {
    using Items = std::vector<ShownItem>;
    // Builds the menu for a given state. Stopping the scan is enabled only when recursive and
    // scanning are both true, so (true, false) still shows it grayed. Each row is id, text,
    // grayed, checked.
    const auto expected = [](bool recursive, bool scanning, bool sidebar, bool favorite, bool library) {
        return Items{{32521, L"Videos from all subfolders", library, recursive},
                     {32522, L"Stop scanning subfolders", !(recursive && scanning), false},
                     {0, L"", false, false},
                     {32523, L"Enter path...   Ctrl+L", library, false},
                     {32524, L"Folder sidebar", false, sidebar},
                     {32525, L"Add / remove current folder from favorites", library, favorite},
                     {32526, L"Go to containing folder", library, false},
                     {32527, L"Refresh   F5", false, false},
                     {0, L"", false, false},
                     {32520, L"Clear playback history...", false, false},
                     {32517, L"Open Videos folder", false, false}};
    };
    List_(2);
    {
        SCOPED_TRACE("a plain folder");
        MenuReader reader;
        reader.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_TRUE(reader.Seen);
        EXPECT_EQ(reader.Items, expected(false, false, true, false, false));
    }
    {
        SCOPED_TRACE("the favourite folder, recursive, scanning, sidebar hidden: chosen, the sidebar returns");
        // The current folder is now the stored favourite, which is what puts the check mark on
        // item 32525. The blocks below depend on the state left here: favourite, recursive and
        // scanning.
        Gallery->ApplyListing(Favorite, {}, -1);
        MenuReader turnOn;
        turnOn.Choose = 32521;  // recursive on: the status line says so and the folder is scanned again
        turnOn.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_TRUE(Gallery->IncludeSubfolders());
        EXPECT_EQ(Gallery->StatusText(), L"Scanning videos in subfolders");
        ASSERT_FALSE(Main.Requests.empty());
        EXPECT_EQ(Main.Requests.back().Message, WM_APP_GALLERY_RESCAN);
        // Marks a scan as running, so that with the recursive option on, "Stop scanning
        // subfolders" becomes available.
        Gallery->SetScanProgress(Favorite);
        // Hides the sidebar first, so the next menu must show it unchecked and choosing the item
        // must bring it back.
        Command(IDC_GALLERY_SIDEBAR);
        MenuReader reader;
        reader.Choose = 32524;
        reader.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_EQ(reader.Items, expected(true, true, false, true, false));
        EXPECT_TRUE(Gallery->Preferences().NavigatorVisible);
        // Starts at 0 so that a failed registry read cannot pass the check for 1.
        DWORD stored = 0, size = sizeof stored;
        RegGetValueW(HKEY_CURRENT_USER, kExplorerKey, L"NavigatorVisible", RRF_RT_REG_DWORD, nullptr, &stored, &size);
        EXPECT_EQ(stored, 1u);
    }
    {
        SCOPED_TRACE("stop scanning subfolders is sent while the recursive scan runs");
        // The rescan request from the block above is still recorded; without clearing it the exact
        // comparison below would fail.
        Main.Requests.clear();
        MenuReader reader;
        reader.Choose = 32522;
        reader.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_EQ(Sent(), std::vector<UINT>{WM_APP_GALLERY_STOP_RECURSIVE_SCAN});
    }
    {
        SCOPED_TRACE("the current folder leaves the favourites, saved");
        MenuReader reader;
        reader.Choose = 32525;
        reader.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_TRUE(Gallery->Preferences().Favorites.empty());
    }
    {
        SCOPED_TRACE("clearing the history asks first, with the menu and the box marked modal");
        Main.Requests.clear();
        // First answer No: the box appears but no request may follow. With Yes the same choice
        // sends exactly one, which leaves two recorded boxes and the second at index 1.
        BoxAnswer = IDNO;
        MenuReader no;
        no.Choose = 32520;
        no.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_TRUE(Main.Requests.empty());
        BoxAnswer = IDYES;
        MenuReader yes;
        yes.Choose = 32520;
        yes.Run([&] { Command(IDC_GALLERY_MENU); });
        EXPECT_EQ(Sent(), std::vector<UINT>{WM_APP_GALLERY_CLEAR_HISTORY});
        ASSERT_EQ(Boxes.size(), 2u);
        EXPECT_EQ(Boxes[1].Text,
                  L"Clear playback history and Continue Watching? Video favorites and media files will be kept.");
        // MB_DEFBUTTON2 puts the default on No, so pressing Enter without reading does not clear
        // the history.
        EXPECT_EQ(Boxes[1].Type, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2));
        EXPECT_TRUE(Boxes[1].InModalLoop);
        EXPECT_FALSE(Gallery->IsInModalLoop());
    }
}

TEST_F(Commands, TheListMenuShowsItsItemsForFilesAndFoldersAndEachChoiceActs) {
    std::vector<GalleryEntry> entries = Clips(Folder, 3);
    GalleryEntry folder;
    folder.Name = L"favorite";
    folder.FullPath = Favorite;
    folder.IsFolder = true;
    // The folder goes to the front, so entries[0] is the folder and entries[1] to entries[3] are
    // the clips; clipItem below stands for the middle clip, entries[2].
    entries.insert(entries.begin(), folder);
    Gallery->ApplyListing(Folder, entries, -1);
    Drain();
    // Finds a tile by path, because list positions need not match the order of `entries`. The
    // lParam of an item is its index in the listing; -1 means that no tile shows the path.
    const auto itemOf = [this](const std::wstring& path) {
        for (int item = 0; item < Items(); ++item) {
            LVITEMW read{};
            read.mask = LVIF_PARAM;
            read.iItem = item;
            SendMessageW(List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
            if (Gallery->ListingState().Listing[static_cast<std::size_t>(read.lParam)].FullPath == path) return item;
        }
        return -1;
    };
    const int folderItem = itemOf(Favorite);
    const int clipItem = itemOf(entries[2].FullPath);
    ASSERT_GE(folderItem, 0);
    ASSERT_GE(clipItem, 0);
    using Items = std::vector<ShownItem>;
    // The part shared by file and folder menus. The copy, move and recycle items are grayed while
    // a scan runs and available otherwise.
    const auto tail = [](bool grayed) {
        return Items{{2, L"Show in Windows Explorer", false, false},
                     {3, L"Copy full path", false, false},
                     {0, L"", false, false},
                     {6, L"Copy selected items to...", grayed, false},
                     {7, L"Move selected items to...", grayed, false},
                     {8, L"Move selected items to Recycle Bin...", grayed, false}};
    };
    {
        SCOPED_TRACE("a favourite folder");
        MenuReader reader;
        ListMenu(reader, folderItem);
        Items want{{1, L"Open folder", false, false}, {9, L"Remove folder from Favorites", false, true}};
        for (const ShownItem& item : tail(false)) want.push_back(item);
        EXPECT_EQ(reader.Items, want);
    }
    {
        SCOPED_TRACE("a file without an identity, while a scan runs; copy full path");
        // Puts the gallery into the scanning state; applying the listing again at the end of this
        // block takes it out, which the following blocks need for the recycle item to be
        // available.
        Gallery->SetScanProgress(Folder);
        SetClipboardMarker(L"before");
        MenuReader reader;
        reader.Choose = 3;
        ListMenu(reader, clipItem);
        Items want{{1, L"Play video", false, false}, {4, L"Add to Video Favorites", false, false}};
        for (const ShownItem& item : tail(true)) want.push_back(item);
        EXPECT_EQ(reader.Items, want);
        EXPECT_EQ(ClipboardText(), entries[2].FullPath);
        Gallery->ApplyListing(Folder, entries, -1);  // the scan ends
        Drain();
    }
    {
        SCOPED_TRACE("video favourites without an identity send nothing; the folder toggle saves");
        // Starts from an empty record, so that any request seen after choosing the video favourite
        // item must come from that choice.
        Main.Requests.clear();
        MenuReader file;
        file.Choose = 4;
        ListMenu(file, clipItem);
        EXPECT_TRUE(Main.Requests.empty());
        MenuReader toggle;
        toggle.Choose = 9;
        ListMenu(toggle, folderItem);
        EXPECT_TRUE(Gallery->Preferences().Favorites.empty());
    }
    {
        SCOPED_TRACE("play video posts the listing index");
        MenuReader reader;
        reader.Choose = 1;
        ListMenu(reader, clipItem);
        // Play is posted to the main window, so it waits in the queue and does not appear in
        // Requests.
        MSG posted;
        ASSERT_TRUE(
            PeekMessageW(&posted, Main.Get(), WM_APP_GALLERY_ACTIVATE_ENTRY, WM_APP_GALLERY_ACTIVATE_ENTRY, PM_REMOVE));
        const auto& listing = Gallery->ListingState().Listing;
        // The index from the message is checked before it is used to look up the entry.
        ASSERT_LT(posted.wParam, listing.size());
        EXPECT_EQ(listing[posted.wParam].FullPath, entries[2].FullPath);
    }
    {
        SCOPED_TRACE("the recycle box counts the selection of a selected tile; No changes nothing");
        // All three clips are selected and the menu is opened on one of them, so the action covers
        // the whole selection and the box must say 3. BoxAnswer is still No.
        Select({itemOf(entries[1].FullPath), clipItem, itemOf(entries[3].FullPath)});
        Gallery->ApplyListing(Folder, entries, -1);  // the same folder again remembers the selection
        Drain();
        Boxes.clear();
        MenuReader reader;
        reader.Choose = 8;
        ListMenu(reader, clipItem);
        ASSERT_EQ(Boxes.size(), 1u);
        EXPECT_EQ(Boxes[0].Text,
                  L"Move 3 selected item(s) to the Recycle Bin?\n\nIf Windows cannot recycle an "
                  L"item, it must ask again before permanent deletion.");
        EXPECT_TRUE(Boxes[0].InModalLoop);
        EXPECT_FALSE(Gallery->IsFileOperationRunning());
    }
    {
        SCOPED_TRACE("an unselected tile alone becomes the selection");
        MenuReader reader;
        // The folder is not among the three selected clips. Opening its menu replaces that
        // selection even though this reader only dismisses the menu.
        ListMenu(reader, folderItem);
        EXPECT_EQ(Gallery->ListingState().SelectedKeys, std::unordered_set<std::wstring>{MakePathKey(Favorite)});
        EXPECT_EQ(Gallery->ContextActionTargets(folder), std::vector<std::wstring>{Favorite});
    }
}

TEST_F(Commands, TheListMenuAndCommandsDoNothingWithoutAnItem) {
    List_(3);
    MenuReader reader;
    // No tile has been given the focus, so a keyboard menu has no item to act on. The call returns
    // without tracking a menu and Seen stays false.
    reader.Run([&] {
        SendMessageW(Gallery->GalleryWindow(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(List), MAKELPARAM(-1, -1));
    });
    EXPECT_FALSE(reader.Seen);
    // A context menu message from a window that is neither the list nor the tree is answered with
    // 0.
    EXPECT_EQ(SendMessageW(Gallery->GalleryWindow(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Main.Get()), 0), 0);
}

TEST_F(Commands, TheNavigatorMenuIsOnlyForFolderNodesAndEachChoiceActs) {
    List_(1);
    // Limits the tree to the favourites, so the node for Favorite is present without expanding any
    // drive or folder.
    Command(IDC_GALLERY_FAVORITES_FILTER);  // the tree shows the favourites only
    HWND tree = Gallery->ControlHandles().Tree;
    HTREEITEM node = nullptr;
    // Paths maps tree items to their folders, so the node is found by its path and not by its
    // label or position.
    for (const auto& [item, path] : Gallery->NavigatorTree().Paths) {
        if (path == Favorite) node = item;
    }
    ASSERT_NE(node, nullptr);
    // The keyboard form of the message has no position, so the node is selected first for the
    // handler to find. This is the tree's counterpart to ListMenu.
    const auto menuAt = [&](HTREEITEM item, MenuReader& reader) {
        TreeView_SelectItem(tree, item);
        reader.Run([&] {
            SendMessageW(Gallery->GalleryWindow(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(-1, -1));
        });
    };
    {
        SCOPED_TRACE("a root has none");
        MenuReader reader;
        // The root is a heading and not a folder, so there is no path to open or copy and no menu
        // appears.
        menuAt(TreeView_GetRoot(tree), reader);
        EXPECT_FALSE(reader.Seen);
    }
    {
        SCOPED_TRACE("a favourite folder; copy its path");
        SetClipboardMarker(L"before");
        MenuReader reader;
        reader.Choose = 3;
        menuAt(node, reader);
        EXPECT_EQ(reader.Items, (std::vector<ShownItem>{{1, L"Open folder", false, false},
                                                        {2, L"Remove from Favorites", false, false},
                                                        {0, L"", false, false},
                                                        {3, L"Copy folder path", false, false},
                                                        {4, L"Open in Windows Explorer", false, false}}));
        EXPECT_EQ(ClipboardText(), Favorite);
    }
    {
        SCOPED_TRACE("open folder asks the main window for it");
        // Cleared so that the navigate request checked below must come from this block.
        Main.Requests.clear();
        MenuReader reader;
        reader.Choose = 1;
        menuAt(node, reader);
        ASSERT_FALSE(Main.Requests.empty());
        EXPECT_EQ(Main.Requests.back().Message, WM_APP_GALLERY_NAVIGATE);
        EXPECT_EQ(Main.Requests.back().Path, Favorite);
    }
}

TEST_F(Commands, TargetsAreTheSelectedTilesTheListShowsInListingOrder) {
    // Five clips; three selected; a search then hides clip001 and clip003 while their keys stay.
    List_(5);
    // Given out of order on purpose: the targets must follow the listing and not the order of
    // selection. Clip names count from 0, so these are clip003, clip001 and clip004.
    Select({3, 1, 4});
    SetWindowTextW(Gallery->ControlHandles().SearchEdit, L"clip004");
    // Changing the search text starts the debounce timer. It is stopped here so that the new text
    // takes effect at one known point, the ApplyListing below.
    KillTimer(Gallery->GalleryWindow(), TIMER_GALLERY_SEARCH_DEBOUNCE);
    Gallery->ApplyListing(Folder, Clips(Folder, 5), -1);  // the same folder again: the keys are kept
    Drain();
    ASSERT_EQ(Items(), 1);
    // The hidden clips keep their keys, so 3 are remembered while only clip004 is shown. Actions
    // go by what is shown, so a file the user cannot see is not copied, moved or recycled.
    EXPECT_EQ(Gallery->ListingState().SelectedKeys.size(), 3u);
    EXPECT_EQ(Gallery->CollectSelectedPaths(), std::vector<std::wstring>{Folder + L"\\clip004.mp4"});
    GalleryEntry shown = Gallery->ListingState().Listing[4];
    EXPECT_EQ(Gallery->ContextActionTargets(shown), std::vector<std::wstring>{shown.FullPath});
    // The recycle box of the one tile left counts it alone.
    MenuReader reader;
    reader.Choose = 8;
    // The one tile left sits at position 0, although it is entry 4 of the listing.
    ListMenu(reader, 0);
    ASSERT_EQ(Boxes.size(), 1u);
    // The first seven characters are "Move ", the count and a space; counting the hidden keys as
    // well would give "Move 3 ".
    EXPECT_EQ(Boxes[0].Text.substr(0, 7), L"Move 1 ");
}

TEST_F(Commands, SelectAllTakesEveryVisibleEntryBeforeAllAreInserted) {
    Gallery->ApplyListing(Folder, Clips(Folder, 500), -1);
    MSG message;
    // Takes a single batch by hand where Drain would run them all, which stops the list at 192 of
    // 500 tiles with 308 still to be inserted.
    ASSERT_TRUE(PeekMessageW(&message, Gallery->GalleryWindow(), WM_APP_GALLERY_INSERT_BATCH,
                             WM_APP_GALLERY_INSERT_BATCH, PM_REMOVE));
    DispatchMessageW(&message);
    ASSERT_EQ(Items(), 192);
    Gallery->SelectAll();
    // The selection is kept as keys of entries and not as list state, so it can cover the 308
    // entries that have no tile yet. The control itself can report only its 192 items, while the
    // collected paths are complete.
    EXPECT_EQ(Gallery->ListingState().SelectedKeys.size(), 500u);
    EXPECT_EQ(SendMessageW(List, LVM_GETSELECTEDCOUNT, 0, 0), 192);
    EXPECT_EQ(Gallery->CollectSelectedPaths().size(), 500u);
}

TEST_F(Commands, TheSidebarAnimatesWhenShownAndSnapsWhenHiddenOrWithoutATimer) {
    List_(3);
    // The tree gets the focus first; without that the check that hiding it moves the focus to the
    // list would prove nothing.
    SetFocus(Gallery->ControlHandles().Tree);
    Clock.Set(5000);
    Gallery->ToggleSidebar();
    // The preference changes at once; the animation only brings the picture into line with it
    // afterwards.
    EXPECT_FALSE(Gallery->Preferences().NavigatorVisible);
    EXPECT_EQ(GetFocus(), List);  // the hidden tree gave it up
    EXPECT_TRUE(Gallery->NavigatorState().Animating);
    EXPECT_EQ(Gallery->NavigatorState().AnimationStartTick, 5000u);
    EXPECT_EQ(Timers.Armed, std::vector<UINT_PTR>{TIMER_GALLERY_SIDEBAR_ANIMATION});
    // The 16 ms steps of the clock bring the sidebar to its end and stop the timer.
    int ticks = 0;
    // Starting from 1, the progress may stay equal or fall but not rise. The limit of 200 ends the
    // loop if the animation does not finish.
    for (float last = 1.0f; Gallery->NavigatorState().Animating && ticks < 200; ++ticks) {
        Clock.Set(5000 + 16 * (ticks + 1));
        // The timer message is sent directly after moving the clock, so the test neither waits for
        // real time nor depends on how punctual the timer is.
        SendMessageW(Gallery->GalleryWindow(), WM_TIMER, TIMER_GALLERY_SIDEBAR_ANIMATION, 0);
        EXPECT_LE(Gallery->NavigatorState().SidebarProgress, last);
        last = Gallery->NavigatorState().SidebarProgress;
    }
    // At most 59 steps of 16 ms are allowed, so the animation has to finish within 944 ms of clock
    // time.
    EXPECT_LT(ticks, 60);
    EXPECT_EQ(Gallery->NavigatorState().SidebarProgress, 0.0f);
    // Stopping an animation that has already finished must leave the sidebar at its end position.
    Gallery->StopSidebarAnimation(true);
    EXPECT_FALSE(Gallery->NavigatorState().Animating);
    EXPECT_EQ(Gallery->NavigatorState().SidebarProgress, 0.0f);

    // Without a timer nothing would move the sidebar on, so the gallery must jump straight to the
    // end, here fully shown at 1.
    Timers.Refuse = true;
    Gallery->ToggleSidebar();
    EXPECT_TRUE(Gallery->Preferences().NavigatorVisible);
    EXPECT_FALSE(Gallery->NavigatorState().Animating);
    EXPECT_EQ(Gallery->NavigatorState().SidebarProgress, 1.0f);

    Timers.Refuse = false;
    Gallery->Show(false);
    // Armed still holds the first animation and the refused attempt; it is emptied so that the
    // check below sees only the hidden toggle.
    Timers.Armed.clear();
    Gallery->ToggleSidebar();
    EXPECT_TRUE(Timers.Armed.empty());
    EXPECT_FALSE(Gallery->NavigatorState().Animating);
    EXPECT_EQ(Gallery->NavigatorState().SidebarProgress, 0.0f);
    // Starts at 1 so that a failed read cannot pass for the stored 0. The preference has to be
    // saved even when the gallery is hidden and nothing is animated.
    DWORD stored = 1, size = sizeof stored;
    RegGetValueW(HKEY_CURRENT_USER, kExplorerKey, L"NavigatorVisible", RRF_RT_REG_DWORD, nullptr, &stored, &size);
    EXPECT_EQ(stored, 0u);
}

TEST(Clipboard, CopiesTextUnlessEmptyOrHeldByAnotherWindow) {
    ASSERT_TRUE(CopyTextToClipboard(nullptr, L"first"));
    EXPECT_EQ(ClipboardText(), L"first");
    // Empty text is refused before the clipboard loses its content, so "first" must still be
    // there.
    EXPECT_FALSE(CopyTextToClipboard(nullptr, L""));
    EXPECT_EQ(ClipboardText(), L"first");

    // Both events are manual-reset: once set they stay set, so it does not matter whether the
    // other thread is already waiting.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        // The clipboard is held by a window of another thread, since OpenClipboard fails while a
        // different window has it open. A message-only window is enough for that.
        HWND window = CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        const BOOL held = OpenClipboard(window);
        SetEvent(opened);
        // The 10 s limit lets the thread end by itself if the release signal does not come.
        WaitForSingleObject(release, 10000);
        // CloseClipboard has to run on the thread that opened it, which is why the holder thread
        // waits here instead of leaving this to the main thread.
        if (held) CloseClipboard();
        DestroyWindow(window);
    });
    WaitForSingleObject(opened, 10000);
    EXPECT_FALSE(CopyTextToClipboard(nullptr, L"second"));
    SetEvent(release);
    // Joining guarantees that the clipboard has been closed again before it is read and written
    // below.
    holder.join();
    // The refused copy must not have emptied the clipboard: the old text is still there, and the
    // next copy succeeds.
    EXPECT_EQ(ClipboardText(), L"first");
    EXPECT_TRUE(CopyTextToClipboard(nullptr, L"third"));
    EXPECT_EQ(ClipboardText(), L"third");
    CloseHandle(opened);
    CloseHandle(release);
}

}  // namespace
