// The popup menus of a real main window while they are shown: read back from the menu
// loop by a thread timer, answered with SendInput keys or dismissed with EndMenu, and
// the dark items checked by their pixels on the screen at 96 and 144 dpi. A close that
// arrives inside any of the window's modal loops (menus, dialogs, message boxes) waits
// for the loop, checked with an allocator that keeps the freed state object poisoned.
#include "mainwindow/CommandIds.h"

#include "ChildProcess.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The test's allocator: while armed, a freed main window state object is filled with a
// guard value and kept, so that any later write into it shows.
namespace quarantine {
bool Armed = false;
void* Kept[8] = {};
int KeptCount = 0;
}  // namespace quarantine

void operator delete(void* block, std::size_t size) noexcept {
    if (block && quarantine::Armed && size == sizeof(PlayerHostWindow) && quarantine::KeptCount < 8) {
        std::memset(block, 0xDD, size);
        quarantine::Kept[quarantine::KeptCount++] = block;
        return;
    }
    std::free(block);
}
void operator delete(void* block) noexcept { std::free(block); }

namespace {

using z9test::MainWindow;

// Runs `step` from a thread timer inside the menu loop, every 60 ms, until it returns true.
class MenuLoopScript {
public:
    explicit MenuLoopScript(std::function<bool(HWND menuWindow, HMENU menu)> step) {
        Current = this;
        Step = std::move(step);
        Timer = SetTimer(nullptr, 0, 60, &Tick);
    }
    ~MenuLoopScript() {
        KillTimer(nullptr, Timer);
        Current = nullptr;
    }
    bool Done = false;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        MenuLoopScript* self = Current;
        if (self == nullptr || self->Done) return;
        HWND menuWindow = FindWindowW(L"#32768", nullptr);
        if (menuWindow == nullptr || !IsWindowVisible(menuWindow)) return;
        HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        if (self->Step(menuWindow, menu)) self->Done = true;
        if (++self->Ticks > 100) EndMenu();  // never hang the test
    }
    static inline MenuLoopScript* Current = nullptr;
    std::function<bool(HWND, HMENU)> Step;
    UINT_PTR Timer = 0;
    int Ticks = 0;
};

void PressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    for (WORD key : keys) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wVk = key;
        INPUT up = down;
        up.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(down);
        inputs.push_back(up);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The WM_COMMAND identifiers waiting for the window, taken off its queue.
std::vector<WPARAM> TakePostedCommands(HWND window) {
    std::vector<WPARAM> ids;
    for (MSG message; PeekMessageW(&message, window, WM_COMMAND, WM_COMMAND, PM_REMOVE);) ids.push_back(message.wParam);
    return ids;
}

UINT State(HMENU menu, UINT position) { return GetMenuState(menu, position, MF_BYPOSITION); }

TEST(PopupMenus, TheContextMenuAsShownAndADismissalThatPostsNothing) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "audio=1|English|en|mp4a\naudio=2|Commentary|en|mp4a\n"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(clip));  // the native output: the GPU submenu offers only its greyed item
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).VideoViewMode = VideoScaling(1);
    TakePostedCommands(main.Window);

    int count = -1;
    std::vector<UINT> ids;
    UINT modernState = 0, viewFill = 0, viewFit = 0, gpuCount = 0, gpuState = 0, gpuId = 99;
    int audioCount = 0;
    std::size_t records = 0;
    bool shownWhileOpen = false;
    MenuLoopScript script([&](HWND, HMENU menu) {
        count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) ids.push_back(GetMenuItemID(menu, i));
        modernState = State(menu, 19);
        HMENU view = GetSubMenu(menu, 12);
        viewFit = State(view, 0);
        viewFill = State(view, 1);
        HMENU gpu = GetSubMenu(menu, 13);
        gpuCount = static_cast<UINT>(GetMenuItemCount(gpu));
        gpuState = State(gpu, 0);
        gpuId = GetMenuItemID(gpu, 0);
        audioCount = GetMenuItemCount(GetSubMenu(menu, 15));
        shownWhileOpen = Inside::ShownPopupMenu(host) != nullptr;
        if (shownWhileOpen) records = Inside::ShownPopupMenu(host)->Items().size();
        EndMenu();
        return true;
    });
    host.ShowContextMenu({200, 200});
    ASSERT_TRUE(script.Done);
    EXPECT_EQ(count, 23);
    const UINT popup = static_cast<UINT>(-1);
    EXPECT_EQ(ids, (std::vector<UINT>{6001,  8010,  8011, 0,     6009,  8050,  8051, 6008, 6010, 0,    6004, 6002,
                                      popup, popup, 0,    popup, popup, popup, 0,    6017, 6003, 6018, 116}));
    EXPECT_TRUE(modernState & MF_CHECKED);
    EXPECT_FALSE(viewFit & MF_CHECKED);
    EXPECT_TRUE(viewFill & MF_CHECKED);
    EXPECT_EQ(gpuCount, 1u);
    EXPECT_TRUE(gpuState & MF_GRAYED);
    EXPECT_EQ(gpuId, 0u);
    EXPECT_EQ(audioCount, 2);
    EXPECT_TRUE(shownWhileOpen);
    // 23 + 3 view + 1 GPU + 2 audio + subtitles (5 + 5 text sizes + "No tracks available yet") + 5 speeds.
    EXPECT_EQ(records, 23u + 3 + 1 + 2 + 11 + 5);
    EXPECT_EQ(Inside::ShownPopupMenu(host), nullptr);
    EXPECT_TRUE(TakePostedCommands(main.Window).empty());
}

TEST(PopupMenus, AChoiceMadeWithKeysIsPostedAfterTheMenuIsGone) {
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    TakePostedCommands(main.Window);
    Inside::Transport(host).Rate = 1.2549f;
    UINT checked = 0, unchecked = 0;
    bool sent = false;
    MenuLoopScript script([&](HWND, HMENU menu) {
        checked = State(menu, 2);
        unchecked = State(menu, 3);
        PressKeys({VK_DOWN, VK_DOWN, VK_RETURN});  // the first item, then 1.0x
        sent = true;
        return true;
    });
    host.ShowSpeedMenu();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(checked & MF_CHECKED);  // 1.25x for 1.2549
    EXPECT_FALSE(unchecked & MF_CHECKED);
    EXPECT_EQ(TakePostedCommands(main.Window), (std::vector<WPARAM>{IDM_SPEED_1_0X}));
}

TEST(PopupMenus, TrackChoicesAreResolvedAgainstTheirListAndARefusalSetsTheNotice) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "audio=1|English|en|mp4a\naudio=2|Commentary|en|mp4a\n"));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(clip));
    const std::vector<TrackListEntry> audio = Inside::Engine(host).ListTracks(TrackKind::Audio);
    ASSERT_EQ(audio.size(), 2u);
    host.SelectTrack(TrackKind::Audio, IDM_AUDIO_TRACK_FIRST + 1, audio, IDM_AUDIO_TRACK_FIRST);
    EXPECT_TRUE(Inside::Engine(host).ListTracks(TrackKind::Audio)[1].Selected);
    EXPECT_TRUE(Inside::Status(host).LastNotice.empty());
    // Outside the list, below it, or the greyed item's 0: nothing happens.
    for (UINT id : {0u, 8099u, 8102u, 8195u}) host.SelectTrack(TrackKind::Audio, id, audio, IDM_AUDIO_TRACK_FIRST);
    EXPECT_TRUE(Inside::Engine(host).ListTracks(TrackKind::Audio)[1].Selected);
    EXPECT_TRUE(Inside::Status(host).LastNotice.empty());
    // A list entry the engine does not know is refused.
    std::vector<TrackListEntry> stale = audio;
    stale[0].Index = 77;
    host.SelectTrack(TrackKind::Audio, IDM_AUDIO_TRACK_FIRST, stale, IDM_AUDIO_TRACK_FIRST);
    EXPECT_EQ(Inside::Status(host).LastNotice, L"TRACK_SELECT_FAILED | Media may still be loading");
}

// The dark items of a shown menu by their screen pixels: a highlighted item, a checked
// item, a separator and a greyed item with an accelerator. Returns a failure text.
int Distance(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) + std::abs(GetGValue(a) - GetGValue(b)) +
           std::abs(GetBValue(a) - GetBValue(b));
}

bool ScreenHas(COLORREF color, const RECT& area, int tolerance) {
    HDC screen = GetDC(nullptr);
    bool found = false;
    for (int y = area.top; y < area.bottom && !found; ++y) {
        for (int x = area.left; x < area.right && !found; ++x)
            found = Distance(GetPixel(screen, x, y), color) <= tolerance;
    }
    ReleaseDC(nullptr, screen);
    return found;
}

COLORREF ScreenAt(int x, int y) {
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

void ExpectDarkItemsOnScreen(UINT dpi) {
    SCOPED_TRACE(dpi);
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    ASSERT_EQ(GetDpiForWindow(main.Window), dpi);
    const int s36 = MulDiv(36, static_cast<int>(dpi), 96);
    const int s22 = MulDiv(22, static_cast<int>(dpi), 96);
    RECT items[4] = {};
    bool ready = false;
    COLORREF highlightFill = 0, plainBackground = 0, separatorLine = 0;
    bool outline = false, check = false, disabledLabel = false, disabledAccelerator = false, brightLabel = true;
    int phase = 0;
    MenuLoopScript script([&](HWND window, HMENU menu) {
        if (phase == 0) {
            PressKeys({VK_DOWN});  // highlights the first item
            phase = 1;
            return false;
        }
        if (phase == 1) {  // one more tick for the repaint
            phase = 2;
            return false;
        }
        for (UINT i = 0; i < 4; ++i) GetMenuItemRect(main.Window, menu, i, &items[i]);
        // Wine answers in the owner's client coordinates: the items are placed by the
        // menu window, centred inside its frame.
        RECT frame{};
        GetWindowRect(window, &frame);
        const int dx = frame.left + ((frame.right - frame.left) - (items[0].right - items[0].left)) / 2 - items[0].left;
        const int dy = frame.top + ((frame.bottom - frame.top) - (items[3].bottom - items[0].top)) / 2 - items[0].top;
        for (RECT& item : items) OffsetRect(&item, dx, dy);
        const RECT& first = items[0];
        const int middle0 = (first.top + first.bottom) / 2;
        highlightFill = ScreenAt(first.left + 8, middle0);
        outline = ScreenHas(0xBD976C, {first.left + 10, first.top + 2, first.left + 60, first.top + 3}, 0);
        const RECT& second = items[1];
        const int middle1 = (second.top + second.bottom) / 2;
        plainBackground = ScreenAt(second.right - 3, second.top + 1);
        check = ScreenHas(0xF8DBB8, {second.left + s22 - 5, middle1 - 5, second.left + s22 + 6, middle1 + 5}, 0);
        const RECT& separator = items[2];
        separatorLine = ScreenAt((separator.left + separator.right) / 2, (separator.top + separator.bottom) / 2);
        const RECT& greyed = items[3];
        disabledLabel = ScreenHas(0x9B9086, {greyed.left + 30, greyed.top, greyed.left + 120, greyed.bottom}, 24);
        disabledAccelerator =
            ScreenHas(0x877C72, {(greyed.left + greyed.right) / 2, greyed.top, greyed.right, greyed.bottom}, 24);
        brightLabel = ScreenHas(0xF9F3ED, greyed, 12);
        ready = IsWindowVisible(window) != FALSE;
        EndMenu();
        return true;
    });
    UniqueMenu menu(CreatePopupMenu());
    AppendMenuW(menu.Get(), MF_STRING, 1, L"First item");
    AppendMenuW(menu.Get(), MF_STRING | MF_CHECKED, 2, L"Checked item");
    AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu.Get(), MF_STRING | MF_GRAYED, 3, L"Greyed item\tCtrl+G");
    PopupMenuHolder holder(main.Window, true);
    EXPECT_EQ(TrackPopupMenuAt(holder, menu.Release(), {300, 200}, Inside::ShownPopupMenu(host)), 0u);
    ASSERT_TRUE(ready);
    EXPECT_EQ(items[0].bottom - items[0].top, s36);
    EXPECT_EQ(highlightFill, 0x71573Eu);
    EXPECT_TRUE(outline);
    EXPECT_EQ(plainBackground, 0x382A1Eu);
    EXPECT_TRUE(check);
    EXPECT_EQ(separatorLine, 0x6C5B49u);
    EXPECT_TRUE(disabledLabel);
    EXPECT_TRUE(disabledAccelerator);
    EXPECT_FALSE(brightLabel);
    EXPECT_TRUE(holder.Items().empty());  // freed once the menu call returned
}

// Arms the quarantine for one scope; at its end the kept blocks are checked and freed.
class FreedHostGuard {
public:
    FreedHostGuard() {
        quarantine::KeptCount = 0;
        quarantine::Armed = true;
    }
    ~FreedHostGuard() {
        quarantine::Armed = false;
        for (int i = 0; i < quarantine::KeptCount; ++i) std::free(quarantine::Kept[i]);
        quarantine::KeptCount = 0;
    }
    int Freed() const { return quarantine::KeptCount; }
    // True when no kept block was written after it was freed.
    bool Untouched() const {
        for (int i = 0; i < quarantine::KeptCount; ++i) {
            const auto* bytes = static_cast<const unsigned char*>(quarantine::Kept[i]);
            for (std::size_t b = 0; b < sizeof(PlayerHostWindow); ++b) {
                if (bytes[b] != 0xDD) return false;
            }
        }
        return true;
    }
};

// A modal loop of a dialog or message box, as the system runs it: dispatches for 400 ms,
// noting whether the main window stayed alive throughout; a WM_QUIT is posted again.
struct FakeModalLoop {
    static inline HWND Window = nullptr;
    static inline bool WindowLived = true;
    static inline int Runs = 0;
    static void Run() {
        ++Runs;
        bool quit = false;
        int code = 0;
        const ULONGLONG end = GetTickCount64() + 400;
        while (GetTickCount64() < end) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT) {
                    quit = true;
                    code = static_cast<int>(message.wParam);
                    continue;
                }
                DispatchMessageW(&message);
            }
            WindowLived = WindowLived && IsWindow(Window);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        if (quit) PostQuitMessage(code);
    }
    static int WINAPI Prompt(HWND, LPCWSTR, LPCWSTR, UINT) {
        Run();
        return IDOK;
    }
    static BOOL WINAPI OpenFile(LPOPENFILENAMEW) {
        Run();
        return FALSE;
    }
    static PIDLIST_ABSOLUTE WINAPI Folder(LPBROWSEINFOW) {
        Run();
        return nullptr;
    }
};

TEST(CloseDuringModalLoop, WaitsForEachMenuDialogAndBoxThenCloses) {
    const struct {
        const char* Name;
        bool Menu;  // ended by the menu script; else the fake loop returns by itself
        std::function<void(PlayerHostWindow&)> Open;
    } cases[] = {
        {"context menu", true,
         [](PlayerHostWindow& host) {
             host.ShowContextMenu({200, 200});
         }},
        {"audio track menu", true, [](PlayerHostWindow& host) { host.ShowTrackMenu(false); }},
        {"subtitle menu", true, [](PlayerHostWindow& host) { host.ShowTrackMenu(true); }},
        {"speed menu", true, [](PlayerHostWindow& host) { host.ShowSpeedMenu(); }},
        {"open file dialog", false, [](PlayerHostWindow& host) { host.ShowOpenFileDialog(); }},
        {"folder dialog", false, [](PlayerHostWindow& host) { host.ShowChooseFolderDialog(); }},
        {"history clear box", false, [](PlayerHostWindow& host) { host.ShowHistoryClearFailure(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FreedHostGuard guard;
        MainWindow main([](MainWindowEnvironment& environment) {
            environment.Prompt = &FakeModalLoop::Prompt;
            environment.OpenFileDialog = &FakeModalLoop::OpenFile;
            environment.BrowseForFolder = &FakeModalLoop::Folder;
        });
        FakeModalLoop::Window = main.Window;
        FakeModalLoop::WindowLived = true;
        FakeModalLoop::Runs = 0;
        int ticks = 0;
        MenuLoopScript script([&](HWND, HMENU) {
            FakeModalLoop::WindowLived = FakeModalLoop::WindowLived && IsWindow(main.Window);
            if (++ticks < 7) return false;  // several of the release poll's 100 ms ticks
            EndMenu();
            return true;
        });
        PostMessageW(main.Window, WM_CLOSE, 0, 0);
        c.Open(*main.Host());
        EXPECT_TRUE(c.Menu ? script.Done : FakeModalLoop::Runs == 1);
        EXPECT_TRUE(FakeModalLoop::WindowLived);
        EXPECT_TRUE(guard.Untouched());
        ASSERT_TRUE(main.PumpUntil([&] { return main.Quit; }));
        EXPECT_EQ(main.QuitCode, 0);
        EXPECT_FALSE(IsWindow(main.Window));
        EXPECT_EQ(guard.Freed(), 1);
        EXPECT_TRUE(guard.Untouched());
    }
}

const bool kChildStarted = [] {
    if (z9test::ChildArguments(L"--menu-144")) {
        ExpectDarkItemsOnScreen(144);
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

TEST(PopupMenus, DarkItemsOnTheScreenAt96Dpi) { ExpectDarkItemsOnScreen(96); }

TEST(PopupMenus, DarkItemsOnTheScreenAt144Dpi) {
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--menu-144", 144, 90000, code));
    EXPECT_EQ(code, 0u);
}

}  // namespace
