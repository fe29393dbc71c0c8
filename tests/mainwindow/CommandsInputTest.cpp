// The main window's commands, input messages and chrome visibility, on real windows with
// real messages: posted WM_COMMANDs, keys, a drop handle built like a shell's, app
// commands, the legacy track bars, and the auto-hide timer on the manual clock.
#include "common/MainWindowTimerIds.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/WindowProperties.h"

#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

// Dispatches whatever is queued, re-posts included.
void Drain(MainWindow& main) {
    // The inner loop runs until the queue is empty, so a message that a handler posts is
    // dispatched in the same round; the further rounds catch what arrives in between. Messages are
    // not translated, so no WM_CHAR comes of a key.
    for (int round = 0; round < 4; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    // The queue belongs to the thread and not to one window, so the argument is not needed for the
    // work.
    static_cast<void>(main);
}

// TRUE when the timer was armed (and is not any more).
bool WasArmed(HWND window, UINT_PTR timer) { return KillTimer(window, timer) != FALSE; }

// The pointer, the foreground window and the modifier keys as the window reads them.
struct FakeInput {
    // Static, because the environment takes plain function pointers, which can carry no object.
    // The state is therefore shared by all windows of the process.
    static inline POINT Cursor{};
    static inline HWND Foreground = nullptr;
    static inline bool Shift = false;
    static inline bool Ctrl = false;
    static BOOL WINAPI CursorPos(LPPOINT point) {
        *point = Cursor;
        return TRUE;
    }
    static HWND WINAPI ForegroundWindow() { return Foreground; }
    static SHORT WINAPI KeyState(int key) {
        // Only Shift and Ctrl can be down; for other keys the answer is 0. The high bit means
        // down, as in GetKeyState, and makes the SHORT negative.
        const bool down = (key == VK_SHIFT && Shift) || (key == VK_CONTROL && Ctrl);
        return down ? static_cast<SHORT>(0x8000) : 0;
    }
    // Clears the state as well as installing the functions, so keys held or a pointer moved in one
    // test do not reach the next. Making a second window within a test clears it too.
    static void Install(MainWindowEnvironment& environment) {
        Cursor = {};
        Foreground = nullptr;
        Shift = Ctrl = false;
        environment.CursorPos = &CursorPos;
        environment.ForegroundWindow = &ForegroundWindow;
        environment.KeyState = &KeyState;
    }
};

// A title bar whose Create answers true; it records what it was told.
class RecordingTitlebar final : public CustomTitlebar {
public:
    // The title bar made last, which is how a test reaches the one its window owns. A second
    // window moves it on, and it becomes null when that newer title bar dies, even if the older
    // one still lives.
    static inline RecordingTitlebar* Last = nullptr;
    RecordingTitlebar() { Last = this; }
    ~RecordingTitlebar() override {
        if (Last == this) Last = nullptr;
    }
    bool Create(HWND) override { return true; }
    void Destroy() override { ++Destroys; }
    void Show(bool visible) override { Shown = visible; }
    void BringToTop() override { ++Raises; }
    void SetModernTheme(bool) override {}
    void Layout(std::int32_t, std::int32_t, std::int32_t) override {}
    int Destroys = 0;
    // An int and not a bool, so that "never told" can be told apart from hidden (0) and shown (1).
    int Shown = -1;  // -1 never told
    int Raises = 0;
};

void WithTitlebar(MainWindowEnvironment& environment) {
    // The hook runs on the environment before the window uses it, so the window never reads the
    // real pointer, foreground window or keys.
    FakeInput::Install(environment);
    environment.MakeTitlebar = [] { return std::make_unique<RecordingTitlebar>(); };
}

// A window playing a ten-minute stand-in clip on the manual clock.
struct PlayingMain {
    // The members are initialised in the order they are declared, and each needs those before it:
    // the folder for the clip's path, the path for the file, the file and the window for playing.
    // Reordering them would break this.
    z9test::TempFolder Folder;
    std::wstring Clip = Folder.File(L"clip.mkv");
    bool Written = standin::WriteStandinMedia(Clip, "duration=600000\n");
    MainWindow Main{[](MainWindowEnvironment& environment) {
        WithTitlebar(environment);
        // The engine gets the window's own time source, so one Clock.Advance moves both and they
        // cannot drift apart.
        environment.Engine.Time = environment.Time;
    }};
    PlayerHostWindow& Host = *Main.Host();
    // False when the clip could not be written, in which case Play is not tried. Tests assert it
    // first, since nothing after it means much without a playing media.
    bool Playing = Written && Main.Play(Clip);
};

LRESULT Command(MainWindow& main, WORD identifier, LPARAM value = 0) {
    // SendMessage returns after the handler has run, so direct effects can be checked at once;
    // commands that the window posts to itself again need a Drain first. The identifier fills the
    // low word, which leaves the notification code at 0.
    return SendMessageW(main.Window, WM_COMMAND, identifier, value);
}

TEST(Commands, TheTableWithoutMediaReachesSettingsRegistryAndTimers) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    // The settings as they were before the first row; the volume and gallery rows compare with
    // them.
    const AppearanceSettings start = AppearanceSettings::Load();
    struct Row {
        const char* Name;
        WORD Identifier;
        LPARAM Value;
        std::function<void()> Check;
    };
    // The rows share one window and run in this order, each on the state the row before left. The
    // gallery is toggled twice and so ends as it began, and the rates end at 1.0x.
    const std::vector<Row> rows = {
        {"fill", IDM_VIEW_FILL, 0,
         [&] {
             EXPECT_EQ(AppearanceSettings::Load().VideoViewMode, VideoScaling::Fill);
             EXPECT_FALSE(AppearanceSettings::Load().VideoFit);
         }},
        {"one to one", IDM_VIEW_ORIGINAL, 0,
         [&] { EXPECT_EQ(AppearanceSettings::Load().VideoViewMode, VideoScaling::ActualSize); }},
        {"fit", IDM_VIEW_FIT, 0,
         [&] {
             EXPECT_EQ(AppearanceSettings::Load().VideoViewMode, VideoScaling::Fit);
             EXPECT_TRUE(AppearanceSettings::Load().VideoFit);
         }},
        {"0.5x", IDM_SPEED_0_5X, 0, [&] { EXPECT_EQ(AppearanceSettings::Load().PlaybackRatePercent, 50); }},
        {"1.25x", IDM_SPEED_1_25X, 0, [&] { EXPECT_EQ(AppearanceSettings::Load().PlaybackRatePercent, 125); }},
        {"1.5x", IDM_SPEED_1_5X, 0, [&] { EXPECT_EQ(AppearanceSettings::Load().PlaybackRatePercent, 150); }},
        {"2.0x", IDM_SPEED_2_0X, 0, [&] { EXPECT_EQ(AppearanceSettings::Load().PlaybackRatePercent, 200); }},
        {"1.0x", IDM_SPEED_1_0X, 0,
         [&] {
             EXPECT_EQ(AppearanceSettings::Load().PlaybackRatePercent, 100);
             EXPECT_EQ(Inside::Transport(host).Rate, 1.0f);
         }},
        {"volume 250 is 100, saved 750 ms later", IDM_SET_VOLUME, 250,
         [&] {
             // Out-of-range volumes are clamped to 0 to 100: 250 becomes 100 here, and -5 becomes
             // 0 in the next row. The transport changes at once while the stored setting still
             // holds its old value.
             EXPECT_EQ(Inside::Transport(host).Volume, 100);
             EXPECT_EQ(AppearanceSettings::Load().Volume, start.Volume);
             // WasArmed kills the timer it finds, so the WM_TIMER that would save the volume has
             // to be sent by hand.
             EXPECT_TRUE(WasArmed(main.Window, TIMER_APPEARANCE_SAVE));
             SendMessageW(main.Window, WM_TIMER, TIMER_APPEARANCE_SAVE, 0);
             EXPECT_EQ(AppearanceSettings::Load().Volume, 100);
         }},
        {"volume -5 is 0", IDM_SET_VOLUME, -5, [&] { EXPECT_EQ(Inside::Transport(host).Volume, 0); }},
        {"the gallery, re-posted", IDM_TOGGLE_GALLERY, 0,
         [&] { EXPECT_EQ(AppearanceSettings::Load().Explorer, !start.Explorer); }},
        {"the gallery again", IDC_EXPLORER_BUTTON, 0,
         [&] { EXPECT_EQ(AppearanceSettings::Load().Explorer, start.Explorer); }},
        {"no hover preview without media", IDM_TIMELINE_PREVIEW, 5000,
         [&] {
             EXPECT_FALSE(Inside::Preview(host).Armed);
             EXPECT_FALSE(WasArmed(main.Window, TIMER_TIMELINE_PREVIEW));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Command(main, row.Identifier, row.Value), 0);
        // Needed before the check because some commands only post themselves again; without it the
        // gallery rows would see the old setting.
        Drain(main);
        row.Check();
    }
    // Foreign identifiers and values change nothing.
    const AppearanceSettings before = AppearanceSettings::Load();
    const std::int32_t volume = Inside::Transport(host).Volume;
    // Each unknown identifier is tried with a negative value, one beyond the timeline's 10000 and
    // the largest 64-bit one, so a handler that took the value without knowing the command would
    // show up below.
    for (const WORD identifier : {WORD{20000}, WORD{9999}, WORD{8100}, WORD{0}}) {
        for (const LPARAM value : {LPARAM{-5}, LPARAM{20000}, LPARAM{INT64_MAX}}) {
            EXPECT_EQ(Command(main, identifier, value), 0);
        }
    }
    Drain(main);
    const AppearanceSettings after = AppearanceSettings::Load();
    EXPECT_EQ(after.Modern, before.Modern);
    EXPECT_EQ(after.Explorer, before.Explorer);
    EXPECT_EQ(after.VideoViewMode, before.VideoViewMode);
    EXPECT_EQ(after.PlaybackRatePercent, before.PlaybackRatePercent);
    EXPECT_EQ(Inside::Transport(host).Volume, volume);
}

TEST(Commands, ReportsRunAfterTheHandlerTwoQuickOnesToggleTwiceAndNothingRunsWhileClosing) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    // The theme at the start is not assumed; the checks are relative to it.
    const bool modern = Inside::Settings(host).Modern;
    Command(main, IDM_TOGGLE_THEME);
    EXPECT_EQ(Inside::Settings(host).Modern, modern);  // re-posted, not run yet
    Drain(main);
    EXPECT_EQ(Inside::Settings(host).Modern, !modern);
    EXPECT_EQ(AppearanceSettings::Load().Modern, !modern);
    // Two posts wait in the queue together. If they were merged into one, the theme would flip;
    // handled one by one they cancel out and it stays at !modern.
    PostMessageW(main.Window, WM_COMMAND, IDM_TOGGLE_THEME, 0);
    PostMessageW(main.Window, WM_COMMAND, IDM_TOGGLE_THEME, 0);
    Drain(main);
    EXPECT_EQ(Inside::Settings(host).Modern, !modern);

    SendMessageW(main.Window, WM_CLOSE, 0, 0);
    // The host still exists after WM_CLOSE and can be inspected; Closing is what makes it ignore
    // the commands below.
    ASSERT_TRUE(Inside::Lifetime(host).Closing);
    const std::int32_t volume = Inside::Transport(host).Volume;
    // Picks a value that differs from the current volume, since setting the same one would prove
    // nothing.
    EXPECT_EQ(Command(main, IDM_SET_VOLUME, volume == 10 ? 20 : 10), 0);
    EXPECT_EQ(Command(main, IDM_TOGGLE_THEME), 0);
    Drain(main);
    EXPECT_EQ(Inside::Transport(host).Volume, volume);
    EXPECT_EQ(Inside::Settings(host).Modern, !modern);
}

TEST(Commands, WithMediaSeekHoverPreviewAndTheViewModesRequest) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    // In microseconds: the clip's 600000 ms should come to 600,000,000.
    const std::int64_t length = Inside::Engine(host).GetLength();
    ASSERT_GT(length, 0);
    // A user seek wins over a resume position still waiting, at both ends of the range.
    for (const auto& [value, nearEnd] : {std::pair{LPARAM{20000}, true}, std::pair{LPARAM{-5}, false}}) {
        // A resume position is faked here, as none is waiting in a freshly written clip. The seek
        // has to clear both fields, with -1 for no target.
        Inside::Resume(host).Pending = true;
        Inside::Resume(host).TargetUs = 42;
        Command(p.Main, IDM_SEEK_TO, value);
        EXPECT_FALSE(Inside::Resume(host).Pending);
        EXPECT_EQ(Inside::Resume(host).TargetUs, -1);
        // The seek takes effect later, so messages are pumped until the time arrives. The value
        // 20000 is clamped to the end of the 0 to 10000 timeline and -5 to its start; each may
        // miss by 2 seconds, so the first has to reach 598,000,000 in a 600-second clip.
        p.Main.PumpUntil([&] {
            const std::int64_t time = Inside::Engine(host).GetTime();
            return nearEnd ? time >= length - 2'000'000 : time >= 0 && time < 2'000'000;
        });
        const std::int64_t time = Inside::Engine(host).GetTime();
        EXPECT_TRUE(nearEnd ? time >= length - 2'000'000 : time < 2'000'000) << time;
    }

    // The hover preview: a new position moves the serial on and restarts the 120 ms timer;
    // the same one restarts nothing; a cancel moves it on again.
    const std::uint64_t serial = Inside::Preview(host).Serial;
    Command(p.Main, IDM_TIMELINE_PREVIEW, 20000);
    EXPECT_TRUE(Inside::Preview(host).Armed);
    // The position is clamped to 10000 before it is stored, so sending 10000 next counts as the
    // same position.
    EXPECT_EQ(Inside::Preview(host).Position, 10000);
    EXPECT_EQ(Inside::Preview(host).Path, p.Clip);
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 1);
    // This check also kills the timer. That is what gives the next one its meaning: had the
    // repeated position restarted the timer, it would be found armed again.
    EXPECT_TRUE(WasArmed(p.Main.Window, TIMER_TIMELINE_PREVIEW));
    Command(p.Main, IDM_TIMELINE_PREVIEW, 10000);
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 1);
    EXPECT_FALSE(WasArmed(p.Main.Window, TIMER_TIMELINE_PREVIEW));
    Command(p.Main, IDM_TIMELINE_PREVIEW, 2500);
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 2);
    Command(p.Main, IDM_TIMELINE_PREVIEW_CANCEL);
    EXPECT_FALSE(Inside::Preview(host).Armed);
    EXPECT_TRUE(Inside::Preview(host).Path.empty());
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 3);
    EXPECT_FALSE(WasArmed(p.Main.Window, TIMER_TIMELINE_PREVIEW));
    Command(p.Main, IDM_TIMELINE_PREVIEW_CANCEL);  // not armed: nothing moves
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 3);

    // Fit with a media asks for a window aspect fit, decided at once where the window allows
    // it (else left armed for the poll), and ends a temporary Fill.
    Inside::Aspect(host).Armed = false;
    Inside::Aspect(host).AppliedMediaPath.clear();
    Inside::Aspect(host).MatteTolerated = true;
    Command(p.Main, IDM_VIEW_FIT);
    // Either outcome is right, depending on whether the window could be fitted at once; the
    // pending path is set in both.
    EXPECT_TRUE(Inside::Aspect(host).Armed || Inside::Aspect(host).AppliedMediaPath == p.Clip);
    EXPECT_EQ(Inside::Aspect(host).PendingMediaPath, p.Clip);
    EXPECT_FALSE(Inside::Aspect(host).KeepWindowFit);
    EXPECT_FALSE(Inside::Aspect(host).MatteTolerated);
}

TEST(Keys, TheWindowsOwnKeys) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    Inside::Settings(host).Modern = true;  // the clean view is the Modern theme's
    // The predicate is never true, so this pumps for the full 100 ms and gives a play or pause on
    // its way time to land before the state is read.
    const auto playing = [&] {
        p.Main.PumpUntil([] { return false; }, 100);
        return Inside::Engine(host).IsPlaying();
    };
    struct Row {
        const char* Name;
        WPARAM Key;
        bool Repeat, Shift, Ctrl, Gallery;
        bool TogglesPlay, TogglesCleanView;
    };
    // Space and Tab act only as a first press, without the gallery, and Tab only without Shift or
    // Ctrl. Ctrl+F is answered but changes neither state.
    const Row rows[] = {
        {"Space", VK_SPACE, false, false, false, false, true, false},
        {"a held Space", VK_SPACE, true, false, false, false, false, false},
        {"Space in the gallery", VK_SPACE, false, false, false, true, false, false},
        {"Tab", VK_TAB, false, false, false, false, false, true},
        {"Shift+Tab", VK_TAB, false, true, false, false, false, false},
        {"Ctrl+Tab", VK_TAB, false, false, true, false, false, false},
        {"Tab in the gallery", VK_TAB, false, false, false, true, false, false},
        {"a held Tab", VK_TAB, true, false, false, false, false, false},
        {"Ctrl+F", 'F', false, false, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        FakeInput::Shift = row.Shift;
        FakeInput::Ctrl = row.Ctrl;
        Inside::Settings(host).Explorer = row.Gallery;
        // Both states are read anew for each row, because a row that toggles leaves its result to
        // the next one.
        const bool wasPlaying = playing();
        const bool clean = Inside::View(host).CleanView;
        // Bit 30 of a key message's lParam tells that the key was already down, which is how
        // Windows marks auto-repeat.
        EXPECT_EQ(SendMessageW(p.Main.Window, WM_KEYDOWN, row.Key, row.Repeat ? (1 << 30) : 0), 0);
        EXPECT_EQ(playing(), row.TogglesPlay ? !wasPlaying : wasPlaying);
        EXPECT_EQ(Inside::View(host).CleanView, row.TogglesCleanView ? !clean : clean);
    }
    // Put back before the window closes, because closing saves the settings.
    Inside::Settings(host).Explorer = false;
}

// A drop handle as the shell builds it: DROPFILES followed by wide names, each ended by
// a null, and a null after the last.
HGLOBAL MakeDrop(const std::vector<std::wstring>& names) {
    // For the names a and b this gives a, null, b, null, null: 5 wide characters, 10 bytes after
    // the header. With no names only the single closing null is left.
    std::wstring list;
    for (const std::wstring& name : names) list += name + L'\0';
    list += L'\0';
    const SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
    // The offset from the start of the block to the first name; the names follow the header
    // directly.
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(files) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    return memory;
}

// GlobalSize answers 0 for a handle that is no longer valid, and MakeDrop never allocates an empty
// block. Ask before the next allocation, which could reuse the handle's value.
bool Freed(HGLOBAL memory) { return GlobalSize(memory) == 0; }

TEST(Drop, ThreeFilesOpenTheFirstAndEveryHandleIsFreed) {
    z9test::TempFolder folder;
    const std::vector<std::wstring> clips = {folder.File(L"one.mkv"), folder.File(L"two.mkv"),
                                             folder.File(L"three.mkv")};
    for (const std::wstring& clip : clips) ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();

    // A drop without a name must open nothing, yet its handle has to be freed all the same.
    HGLOBAL none = MakeDrop({});
    PostMessageW(main.Window, WM_DROPFILES, reinterpret_cast<WPARAM>(none), 0);
    Drain(main);
    EXPECT_TRUE(Freed(none));
    EXPECT_TRUE(Inside::Life(host).PendingOpenPath.empty());
    EXPECT_TRUE(Inside::Engine(host).CurrentMediaPath().empty());

    HGLOBAL three = MakeDrop(clips);
    {
        // The variable is set only for this block, which covers both the posted drop and the media
        // switch it starts.
        enginetest::ScopedEnv native(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
        PostMessageW(main.Window, WM_DROPFILES, reinterpret_cast<WPARAM>(three), 0);
        ASSERT_TRUE(main.PumpUntil([&] {
            // The predicate does work as well as testing: each call pushes the pending media
            // switch on before asking whether the engine plays.
            Inside::Engine(host).PumpPendingMediaSwitch();
            return Inside::Engine(host).IsPlaying();
        }));
    }
    EXPECT_TRUE(Freed(three));
    EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), clips[0]);
    EXPECT_TRUE(Inside::Status(host).LastNotice.empty()) << Inside::Status(host).LastNotice;

    // While closing, the window no longer opens a dropped file but still owns the handle, so the
    // current path stays and the memory goes.
    SendMessageW(main.Window, WM_CLOSE, 0, 0);
    HGLOBAL late = MakeDrop({clips[1]});
    SendMessageW(main.Window, WM_DROPFILES, reinterpret_cast<WPARAM>(late), 0);
    EXPECT_TRUE(Freed(late));
    EXPECT_EQ(Inside::Engine(host).CurrentMediaPath(), clips[0]);
}

// The command sits in the high word together with the device bits; FAPPCOMMAND_KEY marks it as
// coming from a key.
LPARAM AppCommand(int command) { return MAKELPARAM(0, FAPPCOMMAND_KEY | command); }

TEST(AppCommand, MediaKeysDispatchOnlyWithAMedia) {
    {
        MainWindow idle(&WithTitlebar);
        // The default procedure's own answer is the yardstick: without a media the window must
        // return just that. The check that it is not TRUE keeps it distinct from a handled
        // command.
        const LRESULT byDefault = DefWindowProcW(idle.Window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(idle.Window),
                                                 AppCommand(APPCOMMAND_MEDIA_PLAY_PAUSE));
        EXPECT_EQ(SendMessageW(idle.Window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(idle.Window),
                               AppCommand(APPCOMMAND_MEDIA_PLAY_PAUSE)),
                  byDefault);
        EXPECT_NE(byDefault, TRUE);
    }
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    const HWND window = p.Main.Window;
    const auto send = [&](int command) {
        // Without the step, repeated commands would fall within the filter's window and be
        // dropped, as the manual clock stands still by itself.
        p.Main.Clock.Advance(1000);  // beyond the duplicate filter's 175 ms
        return SendMessageW(window, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window), AppCommand(command));
    };
    EXPECT_EQ(send(APPCOMMAND_MEDIA_PAUSE), TRUE);
    // Pausing and resuming take effect after the message returns, so the engine's state is waited
    // for and not read at once.
    p.Main.PumpUntil([&] { return !Inside::Engine(p.Host).IsPlaying(); });
    EXPECT_FALSE(Inside::Engine(p.Host).IsPlaying());
    EXPECT_EQ(send(APPCOMMAND_MEDIA_PLAY), TRUE);
    p.Main.PumpUntil([&] { return Inside::Engine(p.Host).IsPlaying(); });
    EXPECT_TRUE(Inside::Engine(p.Host).IsPlaying());
    // The transport's number for the action last run: 2 is play, 1 play/pause, 7 back and 8
    // forward, as the pairs below show.
    EXPECT_EQ(Inside::Transport(p.Host).LastAction, 2);
    for (const auto& [command, action] :
         {std::pair{APPCOMMAND_MEDIA_FAST_FORWARD, 8}, std::pair{APPCOMMAND_MEDIA_REWIND, 7},
          std::pair{APPCOMMAND_MEDIA_PLAY_PAUSE, 1}}) {
        EXPECT_EQ(send(command), TRUE);
        EXPECT_EQ(Inside::Transport(p.Host).LastAction, action);
    }
    EXPECT_NE(send(APPCOMMAND_VOLUME_UP), TRUE);  // not a media command: default processing
    SendMessageW(window, WM_CLOSE, 0, 0);
    // A closing window returns 0, neither TRUE nor a dispatched action, although a media is still
    // loaded.
    EXPECT_EQ(send(APPCOMMAND_MEDIA_PLAY_PAUSE), 0);
}

// Every scroll code of the two hidden track bars: 0 to 4 and TB_ENDTRACK settle (a seek,
// a saved volume), TB_THUMBTRACK only drags the seek bar, TB_TOP and TB_BOTTOM do nothing
// there; the volume follows every code.
TEST(TrackBars, TheLegacyTrackBarsSeekAndSetTheVolume) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    ASSERT_NE(Inside::VolumeSlider(host), nullptr);
    ASSERT_NE(Inside::SeekSlider(host), nullptr);
    const std::int64_t length = Inside::Engine(host).GetLength();
    ASSERT_GT(length, 0);
    const auto scroll = [&](HWND from, int code) {
        // The lParam tells which bar scrolled. The position in the high word is left at 0, so the
        // values expected below can only come from the bar itself, set with TBM_SETPOS before.
        return SendMessageW(p.Main.Window, WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(from));
    };
    struct Row {
        const char* Name;
        int Code;
        bool Settles;  // seeks and saves the volume
        bool Drags;
    };
    const Row rows[] = {
        {"TB_LINEUP", TB_LINEUP, true, false},
        {"TB_LINEDOWN", TB_LINEDOWN, true, false},
        {"TB_PAGEUP", TB_PAGEUP, true, false},
        {"TB_PAGEDOWN", TB_PAGEDOWN, true, false},
        {"TB_THUMBPOSITION", TB_THUMBPOSITION, true, false},
        {"TB_THUMBTRACK", TB_THUMBTRACK, false, true},
        {"TB_TOP", TB_TOP, false, false},
        {"TB_BOTTOM", TB_BOTTOM, false, false},
        {"TB_ENDTRACK", TB_ENDTRACK, true, false},
    };
    int volume = AppearanceSettings::Load().Volume;
    int position = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // What is on disk before this row: codes that do not settle have to leave it as it is.
        const int stored = AppearanceSettings::Load().Volume;
        // Switches between 40 and 60 so that each row brings a change; an unchanged volume could
        // not show whether the code was followed.
        volume = volume == 40 ? 60 : 40;
        SendMessageW(Inside::VolumeSlider(host), TBM_SETPOS, FALSE, volume);
        EXPECT_EQ(scroll(Inside::VolumeSlider(host), row.Code), 0);
        EXPECT_EQ(Inside::Transport(host).Volume, volume);
        EXPECT_EQ(AppearanceSettings::Load().Volume, row.Settles ? volume : stored);

        position += 50;
        SendMessageW(Inside::SeekSlider(host), TBM_SETPOS, FALSE, position);
        // Starts as the opposite of what a drag sets. A settling code must turn true into false,
        // TB_THUMBTRACK false into true, and TB_TOP and TB_BOTTOM must leave true alone, hence the
        // condition checked after the scroll.
        Inside::Transport(host).SeekSliderDragging = !row.Drags;
        Inside::Resume(host).Pending = true;
        Inside::Transport(host).SettleTargetUs = -1;
        // Clears any timer left from before, so one found after the scroll was armed by this row.
        KillTimer(p.Main.Window, TIMER_SEEK_SETTLE);
        EXPECT_EQ(scroll(Inside::SeekSlider(host), row.Code), 0);
        EXPECT_EQ(Inside::Transport(host).SeekSliderDragging, row.Drags || !row.Settles);
        EXPECT_EQ(Inside::Resume(host).Pending, !row.Settles);
        // The seek bar runs from 0 to 1000. The first row's position 150 in a clip of 600,000,000
        // microseconds gives a target of 90,000,000, which is 90 seconds.
        EXPECT_EQ(Inside::Transport(host).SettleTargetUs, row.Settles ? position * length / 1000 : -1);
        EXPECT_EQ(WasArmed(p.Main.Window, TIMER_SEEK_SETTLE), row.Settles);
    }
    // A drag follows without saving; its end saves the unchanged volume.
    volume = volume == 40 ? 60 : 40;
    SendMessageW(Inside::VolumeSlider(host), TBM_SETPOS, FALSE, volume);
    scroll(Inside::VolumeSlider(host), TB_THUMBTRACK);
    EXPECT_NE(AppearanceSettings::Load().Volume, volume);
    scroll(Inside::VolumeSlider(host), TB_ENDTRACK);
    EXPECT_EQ(AppearanceSettings::Load().Volume, volume);

    // A scroll from another window is not the track bars'.
    SendMessageW(Inside::VolumeSlider(host), TBM_SETPOS, FALSE, 5);
    // The volume bar stands at 5 by now, so a handler that read it without looking at the sender
    // would change the volume.
    EXPECT_EQ(scroll(Inside::VideoSurface(host), TB_ENDTRACK), 0);
    EXPECT_EQ(Inside::Transport(host).Volume, volume);
}

TEST(Chrome, ActivityAndCleanViewDecideTheChromeAndTheAutoHide) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    ASSERT_TRUE(Inside::View(host).TitlebarActive);
    struct Row {
        const char* Name;
        bool Modern, AutoHide, CleanView;
        bool Hidden, Armed;
    };
    // The chrome is hidden only in the Modern theme's clean view. The timer is armed only when
    // there is something left for it to hide: Modern, auto-hide on and no clean view.
    const Row rows[] = {
        {"Classic", false, true, false, false, false},
        {"Modern, auto-hide off", true, false, false, false, false},
        {"Modern, auto-hide off, clean view", true, false, true, true, false},
        {"Modern, auto-hide on, clean view", true, true, true, true, false},
        {"Modern, auto-hide on", true, true, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Inside::Settings(host).Modern = row.Modern;
        Inside::Settings(host).AutoHideWindowedUi = row.AutoHide;
        Inside::View(host).CleanView = row.CleanView;
        // The fields above were written directly and have no effect of their own; this call is
        // what works out the chrome and the timer from them.
        host.OnUserActivity();
        EXPECT_EQ(Inside::View(host).ChromeHidden, row.Hidden);
        // Reading the timer also kills it, so the next row starts unarmed.
        EXPECT_EQ(WasArmed(p.Main.Window, TIMER_CHROME_AUTOHIDE), row.Armed);
        EXPECT_EQ(RecordingTitlebar::Last->Shown, !row.Hidden);
    }
    {
        // This window's title bar takes over RecordingTitlebar::Last, which is null once the block
        // ends, so the rows above have to come first.
        MainWindow idle(&WithTitlebar);  // no media: shown, never armed
        Inside::Settings(*idle.Host()).AutoHideWindowedUi = true;
        idle.Host()->OnUserActivity();
        EXPECT_FALSE(Inside::View(*idle.Host()).ChromeHidden);
        EXPECT_FALSE(WasArmed(idle.Window, TIMER_CHROME_AUTOHIDE));
        // Clean view needs a media; without one the toggle does nothing.
        idle.Host()->ToggleCleanView();
        EXPECT_FALSE(Inside::View(*idle.Host()).CleanView);
    }

    // Tab's clean view: remembered when asked, ignored in the Classic theme and the gallery.
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).AutoHideWindowedUi = false;
    Inside::Settings(host).RememberCleanView = true;
    Inside::View(host).CleanView = false;
    host.ToggleCleanView();
    EXPECT_TRUE(Inside::View(host).CleanView);
    EXPECT_TRUE(Inside::View(host).ChromeHidden);
    EXPECT_TRUE(AppearanceSettings::Load().RememberedCleanViewState);
    Inside::Settings(host).Modern = false;
    // Ignored means left as it was: the clean view stays on through both refused toggles, so the
    // accepted one at the end has something to switch off.
    host.ToggleCleanView();
    EXPECT_TRUE(Inside::View(host).CleanView);
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).Explorer = true;
    host.ToggleCleanView();
    EXPECT_TRUE(Inside::View(host).CleanView);
    Inside::Settings(host).Explorer = false;
    host.ToggleCleanView();
    EXPECT_FALSE(Inside::View(host).CleanView);
    EXPECT_FALSE(Inside::View(host).ChromeHidden);
    EXPECT_FALSE(AppearanceSettings::Load().RememberedCleanViewState);
}

// Creation leaves every legacy child hidden, and showing or hiding the chrome hides each
// again, whatever showed it meanwhile.
TEST(Chrome, ShowingOrHidingTheChromeHidesEveryLegacyChildAgain) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    const WORD ids[] = {IDC_OPEN_BUTTON, IDC_EXPLORER_BUTTON, IDC_THEME_BUTTON,  IDC_VSR_BUTTON,
                        IDC_HDR_BUTTON,  IDC_SETTINGS_BUTTON, IDC_ABOUT_BUTTON,  IDC_FULLSCREEN_BUTTON,
                        IDC_PLAY_BUTTON, IDC_SEEK_SLIDER,     IDC_VOLUME_SLIDER, IDC_TIME_LABEL,
                        IDC_STATUS_LABEL};
    const auto shown = [&](WORD id) {
        // Reads the child's own style bit. IsWindowVisible would also answer false when only the
        // parent is hidden.
        return (GetWindowLongW(GetDlgItem(main.Window, id), GWL_STYLE) & WS_VISIBLE) != 0;
    };
    for (const WORD id : ids) {
        ASSERT_NE(GetDlgItem(main.Window, id), nullptr) << id;
        EXPECT_FALSE(shown(id)) << id;
    }
    for (const bool visible : {true, false}) {
        // Every child is shown by force first, or the check could pass on children that were
        // hidden all along.
        for (const WORD id : ids) ShowWindow(GetDlgItem(main.Window, id), SW_SHOWNA);
        host.SetChromeVisible(visible);
        for (const WORD id : ids) EXPECT_FALSE(shown(id)) << id << (visible ? " showing" : " hiding");
    }
}

// The layout shows the title bar by the chrome's state (kept in the Classic theme, gone
// with the gallery); over the static settings backdrop it is shown and raised whatever
// the auto-hide says, unless the gallery is shown.
TEST(Chrome, TheLayoutShowsTheTitlebarByTheChromeAndOverTheStaticBackdrop) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(Inside::View(host).TitlebarActive);
    // Stays valid for the whole test, as no second window is made to replace this title bar.
    RecordingTitlebar& titlebar = *RecordingTitlebar::Last;
    const bool modern = Inside::Settings(host).Modern;
    struct Row {
        const char* Name;
        bool Modern, ChromeHidden, Gallery, Backdrop;
        int Shown, Raises;
    };
    const Row rows[] = {
        {"Modern, chrome shown", true, false, false, false, 1, 0},
        {"Modern, chrome hidden", true, true, false, false, 0, 0},
        {"Classic, chrome hidden", false, true, false, false, 1, 0},
        {"the gallery", true, false, true, false, 0, 0},
        {"over the backdrop, chrome hidden", true, true, false, true, 1, 1},
        {"over the backdrop with the gallery", true, false, true, true, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Inside::Settings(host).Modern = row.Modern;
        // The chrome's state is set with the gallery off and the gallery turned on after it, so
        // only the layout sees the two together.
        Inside::Settings(host).Explorer = false;
        host.SetChromeVisible(!row.ChromeHidden);
        Inside::Settings(host).Explorer = row.Gallery;
        if (row.Backdrop) {
            ASSERT_TRUE(SetPropertyValue(Inside::SettingsBackdrop(host), kPropSettingsStaticBackdrop, 1));
        } else {
            RemovePropW(Inside::SettingsBackdrop(host), kPropSettingsStaticBackdrop);
        }
        // Reset after SetChromeVisible, which may have told the title bar something itself; what
        // is counted comes from LayoutChildren alone.
        titlebar.Shown = -1;
        titlebar.Raises = 0;
        host.LayoutChildren();
        EXPECT_EQ(titlebar.Shown, row.Shown);
        EXPECT_EQ(titlebar.Raises, row.Raises);
    }
    // The last row already clears its neighbours' state only in part, so the backdrop's property
    // and the gallery are put back here before the window closes.
    RemovePropW(Inside::SettingsBackdrop(host), kPropSettingsStaticBackdrop);
    Inside::Settings(host).Explorer = false;
    Inside::Settings(host).Modern = modern;  // the close saves the settings for the next window
}

TEST(Chrome, TheAutoHideTimerOnTheManualClock) {
    PlayingMain p;
    ASSERT_TRUE(p.Playing);
    PlayerHostWindow& host = p.Host;
    const HWND window = p.Main.Window;
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).AutoHideWindowedUi = true;
    Inside::View(host).CleanView = false;
    RECT client{};
    GetClientRect(window, &client);
    POINT inside{client.right / 2, client.bottom / 2};
    ClientToScreen(window, &inside);
    // The pointer rests inside the client area and the window is in front: the starting point from
    // which only idle time should hide the chrome.
    FakeInput::Cursor = inside;
    FakeInput::Foreground = window;
    // Starts the idle time at the manual clock's present value.
    host.OnUserActivity();
    // The timer message is sent by hand, so a tick happens just when the test wants one and sees
    // only the manual clock.
    const auto tick = [&] { SendMessageW(window, WM_TIMER, TIMER_CHROME_AUTOHIDE, 0); };

    // A pending hover preview goes with the chrome.
    Command(p.Main, IDM_TIMELINE_PREVIEW, 5000);
    ASSERT_TRUE(Inside::Preview(host).Armed);
    const std::uint64_t serial = Inside::Preview(host).Serial;

    // The chrome hides after 2200 ms of idle time: at 2199 it must still be there, and the one
    // further millisecond completes it.
    p.Main.Clock.Advance(2199);
    tick();
    EXPECT_FALSE(Inside::View(host).ChromeHidden);
    EXPECT_TRUE(Inside::Preview(host).Armed);
    p.Main.Clock.Advance(1);
    tick();
    EXPECT_TRUE(Inside::View(host).ChromeHidden);
    EXPECT_FALSE(Inside::Preview(host).Armed);
    // The serial moves on as with a cancel by command.
    EXPECT_EQ(Inside::Preview(host).Serial, serial + 1);
    EXPECT_FALSE(WasArmed(window, TIMER_TIMELINE_PREVIEW));

    FakeInput::Cursor.x += 3;  // the pointer moves: shown again
    tick();
    EXPECT_FALSE(Inside::View(host).ChromeHidden);

    // Another application in front: the idle time does not hide the chrome.
    FakeInput::Foreground = nullptr;
    // More than twice the 2200 ms, so only the foreground window can be what keeps the chrome.
    p.Main.Clock.Advance(5000);
    tick();
    EXPECT_FALSE(Inside::View(host).ChromeHidden);
    // Back in front and still: the idle time counts from the last movement.
    FakeInput::Foreground = window;
    // No time is added here. The 5000 ms passed in the background already count, so the first tick
    // in front hides the chrome.
    tick();
    EXPECT_TRUE(Inside::View(host).ChromeHidden);

    // In clean view the timer never shows the windowed chrome.
    Inside::View(host).CleanView = true;
    // The same movement that brought the chrome back above must not do so now.
    FakeInput::Cursor.x += 3;
    tick();
    EXPECT_TRUE(Inside::View(host).ChromeHidden);
}

TEST(Painting, TheFirstPaintIsLoggedOnceAlsoWithDiagnosticsOff) {
    MainWindow main(&WithTitlebar);
    PlayerHostWindow& host = *main.Host();
    // The point of the test: the first paint has to be remembered while nothing is being written.
    ASSERT_FALSE(Inside::Diagnostics(host).IsEnabled());
    for (int paint = 0; paint < 3; ++paint) {
        InvalidateRect(main.Window, nullptr, FALSE);
        // UpdateWindow sends WM_PAINT at once for the area just invalidated, so three real paints
        // happen without a message loop.
        UpdateWindow(main.Window);
    }
    EXPECT_TRUE(Inside::Frame(host).FirstPaintLogged);
    Inside::Diagnostics(host).ToggleFromHotkey();  // replays the early lines
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    // Closed before reading, so that the lines are in the file when it is counted.
    Inside::Diagnostics(host).Close();
    int count = 0;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        if (line.find(L"FIRST_PAINT | uptime_ms=") != std::wstring::npos) ++count;
    }
    // Neither 0, which would mean the early line was lost, nor 3, one for each paint.
    EXPECT_EQ(count, 1);
}

}  // namespace
