// The keyboard shortcuts of the message loop, driven through chosen modifiers, focus and
// time against a real window that carries a main window state object.
#include "gallery/PlayerGalleryWindow.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/PlayerHostWindow.h"

#include "ComponentRecorders.h"
#include "FakeShortcutInputs.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// A top-level window with one child, whose user-data slot holds the state object as the
// main window's does.
class ShortcutWindow {
public:
    // Host is already built when the body runs, since its member initializer comes first. The
    // windows use system classes, so no procedure of the main window takes part: what a shortcut
    // posts to Main stays in the thread's queue until a test takes it out.
    ShortcutWindow() {
        Main = CreateWindowExW(0, L"STATIC", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                               nullptr);
        Child = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 50, 20, Main, nullptr, nullptr, nullptr);
        Foreign =
            CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
        // The slot gets a raw pointer and Host keeps ownership. The rules find their state through
        // this slot, so a test can take the state object away by writing 0 here.
        SetWindowLongPtrW(Main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Host.get()));
    }
    // Destroying Main also destroys Child, so Child needs no call; Foreign has no parent and is
    // destroyed by itself. Members go after this body, so the object in the user-data slot
    // outlives the window that points to it.
    ~ShortcutWindow() {
        DestroyWindow(Foreign);
        DestroyWindow(Main);
    }

    // The key message as the loop receives it.
    MSG Key(UINT kind, WPARAM key, bool repeat = false, HWND to = nullptr) const {
        // Bit 30 of a key message's lParam says that the key was already down, which is how an
        // auto-repeat is told from a fresh press. A press carries 1, a repeat count of one with
        // bit 30 clear. A null `to` addresses the message to Main.
        return MSG{to ? to : Main, kind, key, repeat ? LPARAM(1) << 30 : LPARAM(1), 0, {}};
    }
    // The command posted to the main window, 0 without one; takes it off the queue.
    WORD TakePosted() const {
        MSG message{};
        // Posted messages land in this thread's own queue, so a command is visible as soon as the
        // rules return and no waiting is needed. A command that was sent instead of posted would
        // never show up here.
        if (!PeekMessageW(&message, Main, WM_COMMAND, WM_COMMAND, PM_REMOVE)) return 0;
        return LOWORD(message.wParam);
    }

    // Owned here and freed after the destructor body has destroyed the windows. It stays alive
    // even in the rows that clear the slot.
    std::unique_ptr<PlayerHostWindow> Host = std::make_unique<PlayerHostWindow>();
    HWND Main = nullptr;
    HWND Child = nullptr;
    HWND Foreign = nullptr;
};

// Every row is checked twice: by the return value, and by the command left in the queue. Neither
// is enough alone, since Tab is consumed without a command and an unmatched key must leave no
// command behind.
TEST(MessageLoop, RulesTable) {
    // NoHost addresses the key to the main window like ToMain, but with the user-data slot cleared
    // first.
    enum Target { ToMain, ToChild, ToForeign, NoHost };
    const struct {
        const char* Name;
        WPARAM Key;
        bool Ctrl, Shift, Alt, Repeat;
        // The window class name reported for the focused control, empty when no text control has
        // it. The rows mix spellings such as "edit", "Edit" and "COMBOBOX", so the match must not
        // depend on case.
        const wchar_t* Focus;
        bool Gallery, Fullscreen;
        Target To;
        // The expected return value: true means the loop skips TranslateMessage and
        // DispatchMessageW for this key, false lets the focused window have it.
        bool Consumed;
        // 0 means that no command may be posted. With Consumed true it describes a key handled in
        // place or swallowed, as with Left without media.
        WORD Posted;
    } cases[] = {
        {"Ctrl+O", 'O', true, false, false, false, L"", false, false, ToMain, true, IDM_OPEN_FILE},
        {"Ctrl+O in a child", 'O', true, false, false, false, L"", false, false, ToChild, true, IDM_OPEN_FILE},
        {"Ctrl+O in another window", 'O', true, false, false, false, L"", false, false, ToForeign, false, 0},
        {"Ctrl+O repeated", 'O', true, false, false, true, L"", false, false, ToMain, false, 0},
        {"Ctrl+Alt+O", 'O', true, false, true, false, L"", false, false, ToMain, false, 0},
        {"Ctrl+O without a state object", 'O', true, false, false, false, L"", false, false, NoHost, true,
         IDM_OPEN_FILE},
        {"Ctrl+Shift+O", 'O', true, true, false, false, L"", false, false, ToMain, true, IDM_OPEN_FOLDER},
        {"Ctrl+E", 'E', true, false, false, false, L"", false, false, ToMain, true, IDM_SHOW_IN_EXPLORER},
        {"Ctrl+E in an edit box", 'E', true, false, false, false, L"edit", false, false, ToMain, false, 0},
        {"Ctrl+E in a rich edit", 'E', true, false, false, false, L"RichEdit50W", false, false, ToMain, false, 0},
        {"Ctrl+E in a combo box", 'E', true, false, false, false, L"COMBOBOX", false, false, ToMain, false, 0},
        {"Ctrl+E with the gallery", 'E', true, false, false, false, L"", true, false, ToMain, false, 0},
        {"Ctrl+E without a state object", 'E', true, false, false, false, L"", false, false, NoHost, false, 0},
        {"Ctrl+0", '0', true, false, false, false, L"", false, false, ToMain, true, IDM_VIEW_ORIGINAL},
        {"Ctrl+0 on the keypad", VK_NUMPAD0, true, false, false, false, L"", false, false, ToMain, false, 0},
        {"Ctrl+I", 'I', true, false, false, false, L"", false, false, ToMain, true, IDM_FILE_INFO},
        {"Ctrl+I in an edit box", 'I', true, false, false, false, L"Edit", false, false, ToMain, true, IDM_FILE_INFO},
        {"G", 'G', false, false, false, false, L"", false, false, ToMain, true, IDM_TOGGLE_GALLERY},
        {"G in an edit box", 'G', false, false, false, false, L"Edit", false, false, ToMain, false, 0},
        {"Shift+G", 'G', false, true, false, false, L"", false, false, ToMain, false, 0},
        {"G repeated", 'G', false, false, false, true, L"", false, false, ToMain, false, 0},
        {"Shift+V", 'V', false, true, false, false, L"", false, false, ToMain, true, IDC_VSR_BUTTON},
        {"Shift+H", 'H', false, true, false, false, L"", false, false, ToMain, true, IDC_HDR_BUTTON},
        {"V", 'V', false, false, false, false, L"", false, false, ToMain, false, 0},
        {"Shift+V with the gallery", 'V', false, true, false, false, L"", true, false, ToMain, false, 0},
        {"Space", VK_SPACE, false, false, false, false, L"", false, false, ToMain, true, IDM_PLAY_PAUSE},
        {"Space repeated", VK_SPACE, false, false, false, true, L"", false, false, ToMain, false, 0},
        {"Space in an edit box", VK_SPACE, false, false, false, false, L"Edit", false, false, ToMain, false, 0},
        {"Space with the gallery", VK_SPACE, false, false, false, false, L"", true, false, ToMain, false, 0},
        {"Space without a state object", VK_SPACE, false, false, false, false, L"", false, false, NoHost, false, 0},
        {"Page Down", VK_NEXT, false, false, false, false, L"", false, false, ToMain, true, IDM_NEXT_FILE},
        {"Page Up", VK_PRIOR, false, false, false, false, L"", false, false, ToMain, true, IDM_PREVIOUS_FILE},
        {"F11", VK_F11, false, false, false, false, L"", false, false, ToMain, true, IDM_TOGGLE_FULLSCREEN},
        {"Shift+F", 'F', false, true, false, false, L"", false, false, ToMain, true, IDM_TOGGLE_FULLSCREEN},
        {"Esc", VK_ESCAPE, false, false, false, false, L"", false, false, ToMain, false, 0},
        {"Esc in fullscreen", VK_ESCAPE, false, false, false, false, L"", false, true, ToMain, true,
         IDM_TOGGLE_FULLSCREEN},
        {"Esc in fullscreen with the gallery", VK_ESCAPE, false, false, false, false, L"", true, true, ToMain, true,
         IDM_TOGGLE_FULLSCREEN},
        {"Esc with the gallery", VK_ESCAPE, false, false, false, false, L"", true, false, ToMain, true,
         IDM_TOGGLE_GALLERY},
        {"Tab", VK_TAB, false, false, false, false, L"", false, false, ToMain, true, 0},
        {"Shift+Tab", VK_TAB, false, true, false, false, L"", false, false, ToMain, false, 0},
        {"Tab in fullscreen", VK_TAB, false, false, false, false, L"", false, true, ToMain, false, 0},
        {"Left without media", VK_LEFT, false, false, false, false, L"", false, false, ToMain, true, 0},
        {"Up repeated", VK_UP, false, false, false, true, L"", false, false, ToMain, true, 0},
        {"Shift+Left", VK_LEFT, false, true, false, false, L"", false, false, ToMain, false, 0},
        {"Left in an edit box", VK_LEFT, false, false, false, false, L"Edit", false, false, ToMain, false, 0},
        {"Left with the gallery", VK_LEFT, false, false, false, false, L"", true, false, ToMain, false, 0},
        {"Left without a state object", VK_LEFT, false, false, false, false, L"", false, false, NoHost, false, 0},
        {"A", 'A', false, false, false, false, L"", false, false, ToMain, false, 0},
    };
    // A new window, state object and inputs for each row keep a leftover command, a held arrow or
    // a changed setting from reaching the next row. The checks are EXPECT, so one failing row does
    // not hide the others.
    for (const auto& c : cases) {
        ShortcutWindow window;
        // Just the slot is cleared. Host itself is still there, so the two writes below stay valid
        // for these rows too.
        if (c.To == NoHost) SetWindowLongPtrW(window.Main, GWLP_USERDATA, 0);
        // In this table the gallery is on through the setting alone; no gallery object is put into
        // the host. Esc shows the order of the two states: with both set it leaves fullscreen
        // first, and with the gallery alone it posts the gallery toggle.
        Inside::Settings(*window.Host).Explorer = c.Gallery;
        Inside::Frame(*window.Host).Fullscreen = c.Fullscreen;
        FakeShortcutInputs inputs;
        inputs.Ctrl = c.Ctrl;
        inputs.Shift = c.Shift;
        inputs.Alt = c.Alt;
        inputs.Focus = c.Focus;
        // ToMain and NoHost both end at Main. ToChild shows that a key for a descendant still
        // counts, and ToForeign that a key for an unrelated top-level window is left alone.
        const HWND to = c.To == ToChild ? window.Child : c.To == ToForeign ? window.Foreign : window.Main;
        EXPECT_EQ(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, c.Key, c.Repeat, to), inputs), c.Consumed)
            << c.Name;
        EXPECT_EQ(window.TakePosted(), c.Posted) << c.Name;
    }
}

// The repeat comes first, while diagnostics are still off; after the real press a wrongly accepted
// repeat could no longer be told apart.
TEST(MessageLoop, DiagnosticsKeyTurnsDiagnosticsOnOnlyForItsPress) {
    ShortcutWindow window;
    FakeShortcutInputs inputs;
    inputs.Ctrl = inputs.Shift = true;
    EXPECT_FALSE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, 'I', true), inputs));
    EXPECT_EQ(window.TakePosted(), 0);
    EXPECT_FALSE(Inside::Diagnostics(*window.Host).IsEnabled());
    inputs.Alt = true;  // Alt is not examined
    // The message goes to Child, so the shortcut must work wherever the focus is inside the main
    // window.
    EXPECT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, 'I', false, window.Child), inputs));
    EXPECT_EQ(window.TakePosted(), 0);
    EXPECT_TRUE(Inside::Diagnostics(*window.Host).IsEnabled());
}

TEST(MessageLoop, SamplerKeyFlipsTheVariableFromItsFirstReading) {
    ShortcutWindow window;
    FakeShortcutInputs inputs;
    inputs.Ctrl = inputs.Shift = true;
    // The capitals tell an untouched value from one the shortcut wrote: it writes lower-case
    // point, so POINT after the refused Alt press means nothing was changed.
    SetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", L"POINT");
    // Reads the process environment anew at each call. The buffer starts zeroed, so a missing
    // variable gives an empty string instead of leftover characters.
    const auto sampler = [] {
        wchar_t value[16]{};
        GetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", value, 16);
        return std::wstring(value);
    };
    inputs.Alt = true;  // Alt must be up
    EXPECT_FALSE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, VK_F9), inputs));
    EXPECT_EQ(sampler(), L"POINT");
    inputs.Alt = false;
    EXPECT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, VK_F9), inputs));
    EXPECT_EQ(sampler(), L"auto");
    // A repeat that flipped the value would make a held F9 alternate between the two modes. The
    // value must still be auto afterwards, so that the next fresh press leads back to point.
    EXPECT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, VK_F9, true), inputs) == false);
    EXPECT_EQ(sampler(), L"auto");
    EXPECT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, VK_F9), inputs));
    EXPECT_EQ(sampler(), L"point");
    // The variable belongs to the whole process, so it is removed for the tests that run later.
    // The checks above are EXPECT and do not return early, which lets a failed check still reach
    // this line.
    SetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", nullptr);
}

// Held arrows: a repeat acts at most every 145 ms (Left, Right) or 55 ms (Up, Down); a
// fresh press and another key act at once, and the key-up ends the held key.
TEST(MessageLoop, AutoRepeatFloodIsThrottled) {
    const struct {
        WPARAM Key;
        std::uint64_t Interval;
    } keys[] = {{VK_RIGHT, 145}, {VK_LEFT, 145}, {VK_UP, 55}, {VK_DOWN, 55}};
    for (const auto& k : keys) {
        ShortcutWindow window;
        FakeShortcutInputs inputs;
        PlayerHostWindow& host = *window.Host;
        ASSERT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, k.Key), inputs));
        // The fresh press must act at once, so the current fake time is the start of the first
        // interval. No media is open, and LastArrowTick is what shows that an arrow acted.
        std::uint64_t acted = inputs.Time.Now();
        int actions = 1;
        for (int i = 0; i < 200; ++i) {  // one repeat every 5 ms for a second
            inputs.Time.Advance(5);
            // Consumed is expected for the held-back repeats too: throttling drops the action, but
            // the key must not travel on to the focused window.
            ASSERT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, k.Key, true), inputs));
            if (Inside::Transport(host).LastArrowTick != acted) {
                // Time moves in steps of 5 ms, so an action may come up to one step late but never
                // early. For 145 ms, the step at 140 must leave the tick alone and the one at 145
                // must move it.
                EXPECT_GE(Inside::Transport(host).LastArrowTick - acted, k.Interval);
                EXPECT_LT(Inside::Transport(host).LastArrowTick - acted, k.Interval + 5);
                acted = Inside::Transport(host).LastArrowTick;
                ++actions;
            }
        }
        // The 1 is the fresh press. Within 1000 ms an interval of 145 fits 6 times, the last at
        // 870, giving 7 actions; 55 fits 18 times, the last at 990, giving 19.
        EXPECT_EQ(actions, 1 + static_cast<int>(1000 / k.Interval)) << k.Key;
        // A repeat of another key is not held back.
        inputs.Time.Advance(1);
        const WPARAM other = k.Key == VK_UP ? VK_DOWN : VK_UP;
        // At 1001 ms the last action is 131 ms old for Left and Right, and 11 ms old for Up and
        // Down, so a repeat of the same key would still be held back. Acting now proves that the
        // interval belongs to one key.
        ASSERT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, other, true), inputs));
        EXPECT_EQ(Inside::Transport(host).LastArrowTick, inputs.Time.Now());
        EXPECT_EQ(Inside::Transport(host).LastArrowKey, other);
        // The key-up of another key leaves the held one; its own key-up ends it and is dispatched.
        Inside::Transport(host).PendingSeekTargetUs = 5;
        // The pending seek and its path are planted by hand, because without media no arrow leaves
        // a real one. They make visible which key-up clears the seek state.
        Inside::Transport(host).SeekAnchorPath = L"C:\\a.mkv";
        // `other` has replaced k.Key as the held key, so releasing k.Key must change nothing.
        // Otherwise letting go of the first of two overlapping arrows would end the seek of the
        // second.
        EXPECT_FALSE(ApplyShortcutRules(window.Main, window.Key(WM_KEYUP, k.Key), inputs));
        EXPECT_EQ(Inside::Transport(host).LastArrowKey, other);
        EXPECT_EQ(Inside::Transport(host).PendingSeekTargetUs, 5);
        EXPECT_FALSE(ApplyShortcutRules(window.Main, window.Key(WM_KEYUP, other), inputs));
        EXPECT_EQ(Inside::Transport(host).LastArrowKey, 0u);
        // -1 stands for no pending target, since 0 is a valid position.
        EXPECT_EQ(Inside::Transport(host).PendingSeekTargetUs, -1);
        EXPECT_TRUE(Inside::Transport(host).SeekAnchorPath.empty());
    }
}

// Real keys through the system's inputs: GetKeyState follows the messages the loop takes.
TEST(MessageLoop, RealCtrlOPostsOpenFile) {
    ShortcutWindow window;
    ShowWindow(window.Main, SW_SHOW);
    // SendInput delivers to whichever window has the keyboard focus in the foreground, so Main
    // must be shown, in front and focused before the keys are injected.
    SetForegroundWindow(window.Main);
    SetFocus(window.Main);
    INPUT keys[4]{};
    // Ctrl down, O down, O up, Ctrl up: the first two entries are presses, the last two releases.
    // All four are queued before the loop starts, so Ctrl must be judged as of the O message and
    // not as of the physical keyboard.
    const WORD codes[4] = {VK_CONTROL, 'O', 'O', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    // The result is the number of events inserted. With fewer than four, the loop below would only
    // run into its time limit, so the test stops here.
    ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
    const SystemShortcutInputs inputs;
    WORD posted = 0;
    const ULONGLONG end = GetTickCount64() + 5000;
    while (posted == 0 && GetTickCount64() < end) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // The command is picked up before the rules and the dispatch, because this loop takes
            // every message itself and TakePosted would find nothing. It is posted while the O
            // message is handled and arrives in a later pass of the same loop.
            if (message.message == WM_COMMAND && message.hwnd == window.Main) posted = LOWORD(message.wParam);
            if (ApplyShortcutRules(window.Main, message, inputs)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Sleeps until a message arrives or 20 ms pass, so the loop neither spins nor misses its 5
        // s limit when no input comes.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    EXPECT_EQ(posted, IDM_OPEN_FILE);
}

// Esc from SendInput through the loop while the gallery's sort popup is open: the popup
// gets it and closes; the next Esc turns the gallery off.
TEST(MessageLoop, EscIsTheOpenSortPopupsFirst) {
    ShortcutWindow window;
    ShowWindow(window.Main, SW_SHOW);
    SetForegroundWindow(window.Main);
    // A reference to the host's own owning pointer: filling it gives the host a real gallery, and
    // the reset at the end empties the same place.
    auto& slot = Inside::Gallery(*window.Host);
    slot = std::make_unique<PlayerGalleryWindow>();
    auto& gallery = static_cast<PlayerGalleryWindow&>(*slot);
    ASSERT_TRUE(gallery.Create(window.Main));
    gallery.Layout(200, 200);
    gallery.Show(true);
    // Simulates a click on the sort button. SendMessageW returns after the handler has run, so the
    // popup can be checked on the next line without a message loop.
    SendMessageW(gallery.GalleryWindow(), WM_COMMAND, MAKEWPARAM(IDC_GALLERY_SORT, BN_CLICKED),
                 reinterpret_cast<LPARAM>(gallery.ControlHandles().Sort));
    ASSERT_TRUE(gallery.SortPopupOpen());
    // Injected keys go to the focused window. Without this the first Esc would not reach the popup
    // and the test would prove nothing about their order.
    ASSERT_EQ(GetFocus(), gallery.SortPopup());
    const SystemShortcutInputs inputs;
    // Presses Esc and runs the loop until `done` holds or 5 s passed; the command posted, 0 none.
    const auto pressEscape = [&](const std::function<bool(WORD posted)>& done) {
        INPUT keys[2]{};
        for (int i = 0; i < 2; ++i) {
            keys[i].type = INPUT_KEYBOARD;
            keys[i].ki.wVk = VK_ESCAPE;
            keys[i].ki.dwFlags = i == 0 ? 0 : KEYEVENTF_KEYUP;
        }
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this lambda returns
        // a WORD.
        EXPECT_EQ(SendInput(2, keys, sizeof(INPUT)), 2u);
        WORD posted = 0;
        bool keyUpSeen = false;
        const ULONGLONG end = GetTickCount64() + 5000;
        // Leaving also requires the key-up. If it stayed queued, the next call would take it for
        // its own and could return before its Esc had been fully handled.
        while (!(keyUpSeen && done(posted)) && GetTickCount64() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_COMMAND && message.hwnd == window.Main) posted = LOWORD(message.wParam);
                // Noted before the rules run, because a consumed message skips the rest of the
                // pass.
                if (message.message == WM_KEYUP && message.wParam == VK_ESCAPE) keyUpSeen = true;
                if (ApplyShortcutRules(window.Main, message, inputs)) continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return posted;
    };
    // The condition ignores the posted command, and the result must be 0: one press may close the
    // popup but not turn off the gallery as well.
    EXPECT_EQ(pressEscape([&](WORD) { return !gallery.SortPopupOpen(); }), 0) << "the popup's Esc";
    EXPECT_FALSE(gallery.SortPopupOpen());
    EXPECT_EQ(GetFocus(), gallery.ControlHandles().Sort);
    EXPECT_EQ(pressEscape([](WORD posted) { return posted != 0; }), IDM_TOGGLE_GALLERY) << "the gallery's Esc";
    // Frees the gallery while its parent window still exists. Left to Host, it would go only after
    // the destructor had destroyed Main. The reference `gallery` is dead from here on.
    slot.reset();
}

// The gallery's keys in the loop, against a recording gallery: which of its entries each key
// calls, and whether the loop consumes the key.
TEST(MessageLoop, GalleryKeysTable) {
    const struct {
        const char* Name;
        // Windows sends Alt combinations as WM_SYSKEYDOWN. The Alt+Right row uses WM_KEYDOWN with
        // Shift down, which shows that the rule goes by the modifiers given and accepts either
        // kind.
        UINT Kind;
        WPARAM Key;
        bool Ctrl, Shift, Alt, Repeat;
        const wchar_t* Focus;
        // Here the gallery object itself says whether it is visible, unlike the first table, which
        // sets the stored setting.
        bool Shown;
        bool Consumed;
        // The last recorded call with its argument. Tab gives CycleFocus(0) and Shift+Tab
        // CycleFocus(1); Alt+Left and Backspace both give NavigateHistory(-1).
        const char* Call;  // "" none
        WORD Posted;
    } cases[] = {
        {"Ctrl+L", WM_KEYDOWN, 'L', true, false, false, false, L"", true, true, "FocusPathEdit()", 0},
        {"Ctrl+Shift+F", WM_KEYDOWN, 'F', true, true, false, false, L"Edit", true, true, "FocusSearch()", 0},
        {"Ctrl+L repeated", WM_KEYDOWN, 'L', true, false, false, true, L"", true, false, "", 0},
        {"Ctrl+L without the gallery", WM_KEYDOWN, 'L', true, false, false, false, L"", false, false, "", 0},
        {"Ctrl+Alt+L", WM_KEYDOWN, 'L', true, false, true, false, L"", true, false, "", 0},
        {"Alt+Left", WM_SYSKEYDOWN, VK_LEFT, false, false, true, false, L"", true, true, "NavigateHistory(-1)", 0},
        {"Alt+Right", WM_KEYDOWN, VK_RIGHT, false, true, true, false, L"", true, true, "NavigateHistory(1)", 0},
        {"Alt+Left in an edit box", WM_SYSKEYDOWN, VK_LEFT, false, false, true, false, L"Edit", true, false, "", 0},
        {"Alt+Left repeated", WM_SYSKEYDOWN, VK_LEFT, false, false, true, true, L"", true, false, "", 0},
        {"Ctrl+Alt+Left", WM_SYSKEYDOWN, VK_LEFT, true, false, true, false, L"", true, false, "", 0},
        {"Alt+Left without the gallery", WM_SYSKEYDOWN, VK_LEFT, false, false, true, false, L"", false, false, "", 0},
        {"Alt+Down", WM_SYSKEYDOWN, VK_DOWN, false, false, true, false, L"", true, false, "", 0},
        {"Tab", WM_KEYDOWN, VK_TAB, false, false, false, false, L"Edit", true, true, "CycleFocus(0)", 0},
        {"Shift+Tab repeated", WM_KEYDOWN, VK_TAB, false, true, false, true, L"", true, true, "CycleFocus(1)", 0},
        {"Ctrl+Tab", WM_KEYDOWN, VK_TAB, true, false, false, false, L"", true, false, "", 0},
        {"Backspace", WM_KEYDOWN, VK_BACK, false, false, false, false, L"", true, true, "NavigateHistory(-1)", 0},
        {"Backspace in an edit box", WM_KEYDOWN, VK_BACK, false, false, false, false, L"Edit", true, false, "", 0},
        {"Backspace repeated", WM_KEYDOWN, VK_BACK, false, false, false, true, L"", true, false, "", 0},
        {"Shift+Backspace", WM_KEYDOWN, VK_BACK, false, true, false, false, L"", true, false, "", 0},
        {"F3", WM_KEYDOWN, VK_F3, false, false, false, false, L"", true, true, "FocusSearch()", 0},
        {"F5", WM_KEYDOWN, VK_F5, false, false, false, false, L"", true, true, "Refresh()", 0},
        {"F5 without the gallery", WM_KEYDOWN, VK_F5, false, false, false, false, L"", false, false, "", 0},
        {"Esc", WM_KEYDOWN, VK_ESCAPE, false, false, false, false, L"", true, true, "", IDM_TOGGLE_GALLERY},
    };
    for (const auto& c : cases) {
        ShortcutWindow window;
        auto recording = std::make_unique<z9test::RecordingGallery>();
        // Taken before the pointer is moved into the host. The move hands over ownership but
        // leaves the object where it is, so the reference holds until the window goes at the end
        // of the row.
        z9test::RecordingGallery& gallery = *recording;
        gallery.Visible = c.Shown;
        Inside::Gallery(*window.Host) = std::move(recording);
        FakeShortcutInputs inputs;
        inputs.Ctrl = c.Ctrl;
        inputs.Shift = c.Shift;
        inputs.Alt = c.Alt;
        inputs.Focus = c.Focus;
        EXPECT_EQ(ApplyShortcutRules(window.Main, window.Key(c.Kind, c.Key, c.Repeat), inputs), c.Consumed) << c.Name;
        // back() on an empty list is undefined, so a row without calls is compared as an empty
        // string.
        EXPECT_EQ(gallery.Calls.empty() ? std::string() : gallery.Calls.back(), c.Call) << c.Name;
        EXPECT_EQ(window.TakePosted(), c.Posted) << c.Name;
    }
}

// Tab that finds nothing to focus goes on; Alt+Up asks for the parent folder, not above a root.
TEST(MessageLoop, GalleryTabAndAltUpEdges) {
    ShortcutWindow window;
    auto recording = std::make_unique<z9test::RecordingGallery>();
    z9test::RecordingGallery& gallery = *recording;
    gallery.Visible = true;
    // Makes the recorder report that no control took the focus. The loop must pass this on as not
    // consumed, so that Tab still reaches the focused window.
    gallery.CycleFocusResult = false;
    Inside::Gallery(*window.Host) = std::move(recording);
    FakeShortcutInputs inputs;
    EXPECT_FALSE(ApplyShortcutRules(window.Main, window.Key(WM_KEYDOWN, VK_TAB), inputs));
    // Shows that the gallery was asked and declined; without this check, a Tab that was never
    // examined would pass as well.
    EXPECT_EQ(gallery.Calls.back(), "CycleFocus(0)");
    inputs.Alt = true;
    gallery.Folder = L"C:\\";
    EXPECT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_SYSKEYDOWN, VK_UP), inputs));
    // Must be checked before the second Alt+Up, which leaves a notice of its own. The key is
    // consumed at the root too, though it does nothing there.
    EXPECT_TRUE(Inside::Status(*window.Host).LastNotice.empty()) << "no scan above a drive root";
    gallery.Folder = L"C:\\videos\\clips";
    EXPECT_TRUE(ApplyShortcutRules(window.Main, window.Key(WM_SYSKEYDOWN, VK_UP), inputs));
    // The bare window has no scanner: the request it made for C:\videos is refused, leaving its notice.
    EXPECT_FALSE(Inside::Status(*window.Host).LastNotice.empty());
}

}  // namespace
