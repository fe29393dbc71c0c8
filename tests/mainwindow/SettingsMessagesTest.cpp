// The settings panel's two messages to a real main window on the stand-in engine, with
// recorders for the components: every control type applied, saved (or not) and handed
// back to the panel; the smooth fullscreen option's compositor switch; the panel opening
// over the gallery with the opaque backdrop and the stack log; and stale visibility messages.
#include "common/AppMessageIds.h"
#include "common/MainWindowTimerIds.h"
#include "mainwindow/MessageLoop.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/WindowProperties.h"

#include "ComponentRecorders.h"
#include "FakeShortcutInputs.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using z9test::MainWindow;

namespace {

// ForgetSavedSettings removes this HKCU key with everything below it, and SavedKeyExists looks for
// it again, so after a command its presence shows that the window saved. It has to match the key
// AppearanceSettings writes to, or the saved checks would test the wrong place.
constexpr wchar_t kAppearanceKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Appearance";

// The message boxes: what was asked, answered with Answer.
struct BoxRecorder {
    // Static because the prompt hook is a plain function pointer with no room for an object. The
    // list is therefore shared by all windows in the process, and tests clear it before the step
    // they look at.
    static inline std::vector<std::wstring> Asked;  // "caption|text|flags"
    // Each new SettingsWindow puts this back to IDNO, so a test that wants a Yes must set it after
    // constructing the window.
    static inline int Answer = IDNO;
    static int WINAPI Show(HWND, LPCWSTR text, LPCWSTR caption, UINT flags) {
        // Flags are written in decimal, so an expected entry is built with std::to_wstring over
        // the same MB_ constants. One string comparison then covers caption, text, icon and
        // default button.
        Asked.push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(flags));
        return Answer;
    }
};

// The thumbnail cache clear's thread start: counted, and run at once when it may start.
struct ClearStarts {
    // Counts attempts, so a refused start raises it too.
    static inline int Count = 0;
    static inline bool Starts = true;
    // The work runs on the calling thread before this returns, so the clear has ended by the time
    // SendMessageW comes back and no test has to wait. With Starts false the work is dropped and
    // the false result stands for a thread that could not be created.
    static bool Start(std::function<void()> work) {
        ++Count;
        if (Starts) work();
        return Starts;
    }
};

// The runtime folder the audio switch checks: WASAPI's two plug-ins present, WaveOut missing.
struct AudioRuntime {
    // Filled by the fixture's SetUp and emptied in TearDown. It is static because the engine takes
    // a plain function pointer to Get.
    static inline std::wstring Folder;
    static std::wstring Get() { return Folder; }
};

bool SavedKeyExists() {
    HKEY key = nullptr;
    // A key that is not there makes the open fail, which is the normal answer for nothing saved.
    // There is a handle to close only after a successful open.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kAppearanceKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The result is ignored on purpose: deleting a key that does not exist fails, and that already is
// the state wanted here.
void ForgetSavedSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kAppearanceKey); }

// Compares the whole text, arguments included: "gallery.Show(0)" does not count "gallery.Show(1)".
// Use Has when the arguments do not matter.
std::size_t Count(const std::vector<std::string>& calls, const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

// rfind with position 0 can match only at the start, so this is a prefix test. "panel.Resize("
// finds the call whatever sizes follow the bracket.
bool Has(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// A main window owning recorders of the chrome, the title bar's stand-in is absent, the
// switcher, the panel and the gallery, with the message boxes and the audio runtime above.
struct SettingsWindow {
    // One list shared by all the recorders, so it keeps the order of calls across components and
    // not just within one.
    std::shared_ptr<std::vector<std::string>> Journal = std::make_shared<std::vector<std::string>>();
    // These four pointers do not own anything: the recorders belong to the window that asked the
    // factories for them. Each is null until its factory has run, and Gallery stays null when the
    // window is built without one.
    z9test::RecordingViewerChrome* Chrome = nullptr;
    z9test::RecordingGpuSwitcher* Switcher = nullptr;
    z9test::RecordingSettingsPanel* Panel = nullptr;
    z9test::RecordingGallery* Gallery = nullptr;
    bool WithGallery = true;
    // Declared last so that it is destroyed first, while the journal and the pointers above still
    // exist. The factories capture this, so the struct has to stay at one address while the window
    // may call them.
    std::unique_ptr<MainWindow> Main;

    // Clears the shared message box state as well, so boxes from an earlier window do not show up
    // in this one's checks. Building a second window inside a test also resets an Answer set
    // before it.
    explicit SettingsWindow(bool withGallery = true) : WithGallery(withGallery) {
        BoxRecorder::Asked.clear();
        BoxRecorder::Answer = IDNO;
        Main = std::make_unique<MainWindow>([this](MainWindowEnvironment& e) {
            // Window and engine are given the same time source, so both go by one clock.
            e.Engine.Time = e.Time;
            e.Engine.AudioRuntimeFolder = &AudioRuntime::Get;
            e.Prompt = &BoxRecorder::Show;
            e.ThumbnailCacheClearStart = &ClearStarts::Start;
            e.MakeViewerChrome = [this] { return Make(Chrome, "chrome"); };
            e.MakeGpuSwitcher = [this] { return Make(Switcher, "switcher"); };
            e.MakeSettingsPanel = [this] { return Make(Panel, "panel"); };
            // Without a gallery the factory is left as the environment had it, which gives the
            // thumbnail clear its other path, through ClearStarts.
            if (WithGallery) e.MakeGallery = [this] { return Make(Gallery, "gallery"); };
        });
    }

    // Builds a recorder, remembers its address in kept and then hands ownership to the caller. The
    // recorder type is deduced from the pointer passed in, and the name becomes the prefix of its
    // journal entries, so "panel" leads to entries such as "panel.SetAppearance(1)".
    template <typename Recorder>
    std::unique_ptr<Recorder> Make(Recorder*& kept, const char* name) {
        auto made = std::make_unique<Recorder>();
        made->Journal = Journal;
        made->JournalName = name;
        kept = made.get();
        return made;
    }

    PlayerHostWindow& Host() { return *Main->Host(); }
    HWND Window() const { return Main->Window; }
    // Take Journal->size() before an action and pass it here afterwards to get just that action's
    // calls. The result is a copy, so later calls do not alter it. The index must not exceed the
    // current size.
    std::vector<std::string> Since(std::size_t first) const {
        return {Journal->begin() + static_cast<std::ptrdiff_t>(first), Journal->end()};
    }
};

// The diagnostics log of one scope: started on construction, its lines read at Lines().
struct ScopedLog {
    PlayerHostWindow& Host;
    std::wstring Path;
    explicit ScopedLog(PlayerHostWindow& host) : Host(host) {
        // This is a toggle, so it starts the log only if diagnostics were off before. Construct
        // the object ahead of the action whose lines are wanted.
        Inside::Diagnostics(host).ToggleFromHotkey();
        Path = Inside::Diagnostics(host).GetLogPath();
    }
    // Closes the log before reading, so the file is complete on disk. Call it after the last step
    // that should be logged; further calls read the same file again with another tag. What stands
    // before the tag on a line is cut off, which lets tests compare whole lines. A longer tag such
    // as "SETTINGS_GLASS | mode=" narrows the selection.
    std::vector<std::wstring> Lines(const std::wstring& tag) {
        Inside::Diagnostics(Host).Close();
        std::vector<std::wstring> found;
        for (const std::wstring& line : z9test::ReadLogLines(Path)) {
            const std::size_t at = line.find(tag);
            if (at != std::wstring::npos) found.push_back(line.substr(at));
        }
        return found;
    }
};

// Gives each test a runtime folder in which the WASAPI files exist and the WaveOut one does not,
// so one audio switch can be accepted and the other refused without a real VLC installation.
class SettingsMessages : public ::testing::Test {
protected:
    void SetUp() override {
        AudioRuntime::Folder = Runtime.Path();
        // CreateDirectoryW makes one level at a time, so plugins has to exist before audio_output.
        // A failed assertion in SetUp keeps the test body from running against a half-built
        // folder.
        ASSERT_TRUE(CreateDirectoryW((Runtime.Path() + L"\\plugins").c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryW((Runtime.Path() + L"\\plugins\\audio_output").c_str(), nullptr));
        for (const wchar_t* plugin : {L"libmmdevice_plugin.dll", L"libwasapi_plugin.dll"}) {
            ASSERT_TRUE(z9test::WriteFileBytes(Runtime.File(L"plugins\\audio_output\\") + plugin, "MZ"));
        }
    }
    // The static outlives the fixture object and its folder, so it must not keep the path for the
    // next test.
    void TearDown() override { AudioRuntime::Folder.clear(); }

    z9test::TempFolder Runtime;
};

// One control type from any sender: what it changes, and whether the common tail ran
// (saved, and the panel handed a fresh copy once).
struct CommandRow {
    const char* Name;
    WPARAM Type;
    LPARAM Value;
    std::function<void(AppearanceSettings&)> Before;  // on the window's record, before the message
    // Receives the window's record as it is after the message, and the component calls made while
    // the message was handled.
    std::function<void(const AppearanceSettings& after, const std::vector<std::string>& calls)> Check;
    // False for the commands that end early: File info, the thumbnail cache question and the
    // refused WaveOut switch. For these the loop expects that nothing was saved.
    bool Tail;
};

// All rows go through one window. The settings record is reset for each row, but engine and
// component state carries over, so a row that depends on the engine sets it in Before, as the two
// audio rows do.
TEST_F(SettingsMessages, EveryControlTypeAppliesClampsSavesAndHandsThePanelAFreshCopy) {
    SettingsWindow wired;
    PlayerHostWindow& host = wired.Host();
    const HWND window = wired.Window();
    const auto nothing = [](AppearanceSettings&) {};
    // Also serves as a marker: the loop compares a row's stored callable type with this lambda's
    // type to decide on the extra unchanged checks. Every lambda has its own type, so another
    // empty lambda written in a row would lose those checks without any message.
    const auto tailOnly = [](const AppearanceSettings&, const std::vector<std::string>&) {};
    // The slider rows pin the limits: opacity from 20, saturation 10 to 100, colour up to 1000,
    // halo from 0, dark mode up to 100, scale 70 to 107. The value is read as a signed 32-bit
    // number: 0x700000032 keeps 0x32, which is 50, while 0x1FFFFFFFF keeps 0xFFFFFFFF, which is -1
    // and is raised to 20.
    const std::vector<CommandRow> rows = {
        {"Modern while Classic", 1, 1, [](AppearanceSettings& s) { s.Modern = false; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_TRUE(a.Modern); }, true},
        {"Modern while Modern", 1, 1, [](AppearanceSettings& s) { s.Modern = true; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_TRUE(a.Modern); }, true},
        {"Classic while Modern", 2, 1, [](AppearanceSettings& s) { s.Modern = true; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_FALSE(a.Modern); }, true},
        {"Classic while Classic", 2, 1, [](AppearanceSettings& s) { s.Modern = false; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_FALSE(a.Modern); }, true},
        {"opacity below", 3, 5, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiOpacityPercent, 20); }, true},
        {"opacity from the low 32 bits", 3, static_cast<LPARAM>(0x700000032LL), nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiOpacityPercent, 50); }, true},
        {"opacity, low 32 bits negative", 3, static_cast<LPARAM>(0x1FFFFFFFFLL), nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiOpacityPercent, 20); }, true},
        {"saturation above", 4, 500, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiSaturationPercent, 100); }, true},
        {"saturation below", 4, 3, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiSaturationPercent, 10); }, true},
        {"colour", 5, 2000, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiColorPosition, 1000); }, true},
        {"halo", 6, -5, nothing, [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiHaloPercent, 0); }, true},
        {"matte", 7, 55, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiMatteGlassPercent, 55); }, true},
        {"dark mode", 8, 101, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiDarkModePercent, 100); }, true},
        {"scale, laid out again", 9, 200, nothing,
         [](const AppearanceSettings& a, const auto& calls) {
             // 200 is cut to the upper limit of 107. A new scale changes the size of the controls,
             // so the panel must be resized within the same message.
             EXPECT_EQ(a.UiScalePercent, 107);
             EXPECT_TRUE(Has(calls, "panel.Resize(")) << "no layout pass";
         },
         true},
        {"scale below", 9, 10, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.UiScalePercent, 70); }, true},
        {"auto-hide toggled whatever the value", 10, 0, [](AppearanceSettings& s) { s.AutoHideWindowedUi = false; },
         [](const AppearanceSettings& a, const auto& calls) {
             // The row sends 0 and the setting still goes from false to true, so the command flips
             // the stored value and does not take the message's value as the wanted state.
             EXPECT_TRUE(a.AutoHideWindowedUi);
             EXPECT_TRUE(Has(calls, "chrome.SetVisible(1)")) << "no user activity";
         },
         true},
        {"tooltips", 11, 1, nothing, tailOnly, true},
        {"remember clean view", 13, 1, [](AppearanceSettings& s) { s.RememberCleanView = true; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_FALSE(a.RememberCleanView); }, true},
        {"VSR", 14, 1, [](AppearanceSettings& s) { s.VSRRequested = false; },
         [](const AppearanceSettings& a, const auto&) {
             // Before touches VSR alone, so the second check holds this command to its own flag
             // and RTX HDR stays off.
             EXPECT_TRUE(a.VSRRequested);
             EXPECT_FALSE(a.RTXHDRRequested);
         },
         true},
        {"RTX HDR", 15, 1, [](AppearanceSettings& s) { s.RTXHDRRequested = false; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_TRUE(a.RTXHDRRequested); }, true},
        {"GPU auto", 16, 1, nothing,
         [](const AppearanceSettings& a, const auto& calls) {
             // The choice has to reach the switcher component as well as the record.
             EXPECT_EQ(a.GPUChoice, GpuPreference::Automatic);
             EXPECT_TRUE(Has(calls, "switcher.SetMode(0)"));
         },
         true},
        {"GPU high", 17, 1, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.GPUChoice, GpuPreference::HighPerformance); },
         true},
        {"GPU saving", 18, 1, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.GPUChoice, GpuPreference::Integrated); }, true},
        {"view fill", 20, 1, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.VideoViewMode, VideoScaling::Fill); }, true},
        {"view one to one", 27, 1, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.VideoViewMode, VideoScaling::ActualSize); }, true},
        {"view fit", 19, 1, nothing,
         [](const AppearanceSettings& a, const auto&) { EXPECT_EQ(a.VideoViewMode, VideoScaling::Fit); }, true},
        {"close", 21, 1, nothing, tailOnly, true},
        {"Interface tab", 22, 1, nothing, tailOnly, true},
        {"Playback tab", 23, 1, nothing, tailOnly, true},
        {"Shortcuts tab", 24, 1, nothing, tailOnly, true},
        {"About tab", 25, 1, nothing, tailOnly, true},
        {"File info", 26, 0, nothing,
         [](const AppearanceSettings&, const auto& calls) { EXPECT_TRUE(Has(calls, "panel.ShowFileInfo(")); }, false},
        {"licences link", 28, 1, nothing, tailOnly, true},
        {"store link", 29, 1, nothing, tailOnly, true},
        {"adaptive glass", 30, 1, [](AppearanceSettings& s) { s.AdaptiveInterface = false; },
         [](const AppearanceSettings& a, const auto&) { EXPECT_TRUE(a.AdaptiveInterface); }, true},
        {"donation link", 31, 1, nothing, tailOnly, true},
        {"thumbnail cache, answered No", 32, 1, nothing,
         [](const AppearanceSettings&, const auto&) {
             // Comparing the whole list also proves there was just one box. The answer is still
             // IDNO from the constructor, and MB_DEFBUTTON2 makes No the default button of the
             // question.
             EXPECT_EQ(BoxRecorder::Asked,
                       std::vector<std::wstring>{L"Clear thumbnail cache|Clear Z9 Izeva Vuvida's saved video "
                                                 L"thumbnails?\nVideo files and playback history are not affected.|" +
                                                 std::to_wstring(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)});
         },
         false},
        {"WaveOut refused", 33, 1,
         [&host](AppearanceSettings& s) {
             // Record and engine are both put on the mode being left: 2 goes with WASAPI here, and
             // 1 goes with WaveOut in the next row. If they disagreed, the switch would start from
             // a mixed state.
             s.AudioOutputMode = AudioOutputKind::Wasapi;
             Inside::Engine(host).StoreAudioModes(2, 0);
         },
         [](const AppearanceSettings& a, const auto& calls) {
             // A refusal leaves the record on WASAPI, shows one warning and saves nothing.
             EXPECT_EQ(a.AudioOutputMode, AudioOutputKind::Wasapi);
             EXPECT_EQ(BoxRecorder::Asked, std::vector<std::wstring>{L"Audio output unavailable|WaveOut plugin is "
                                                                     L"missing from this VLC runtime|" +
                                                                     std::to_wstring(MB_ICONWARNING)});
             // The panel gets its settings back even though the common tail does not run;
             // otherwise its control would keep showing the mode that was refused.
             EXPECT_EQ(Count(calls, "panel.SetAppearance(1)"), 1u) << "the panel's switch goes back";
         },
         false},
        {"WASAPI accepted", 34, 1,
         [&host](AppearanceSettings& s) {
             s.AudioOutputMode = AudioOutputKind::WaveOut;
             Inside::Engine(host).StoreAudioModes(1, 0);
         },
         [](const AppearanceSettings& a, const auto&) {
             EXPECT_EQ(a.AudioOutputMode, AudioOutputKind::Wasapi);
             // With both WASAPI files in the runtime folder the switch goes through without asking
             // or warning.
             EXPECT_TRUE(BoxRecorder::Asked.empty());
         },
         true},
        {"type 0", 0, 1, nothing, tailOnly, true},
        {"type 35", 35, 1, nothing, tailOnly, true},
        {"type -1", static_cast<WPARAM>(-1), 1, nothing, tailOnly, true},
    };
    // The last three rows send types that match no control, 0, 35 and -1. They change no setting,
    // yet they still run the save and the hand-back.
    for (const CommandRow& row : rows) {
        SCOPED_TRACE(row.Name);
        // A reference to the window's own record, so after the message it shows the new values
        // without being fetched again. The variable before is a copy, taken once Before has
        // prepared the row.
        AppearanceSettings& settings = Inside::Settings(host);
        settings = AppearanceSettings{};
        row.Before(settings);
        const AppearanceSettings before = settings;
        // Without this, a key saved by an earlier row would make the check after the message pass
        // for a command that saved nothing.
        ForgetSavedSettings();
        BoxRecorder::Asked.clear();
        const std::size_t first = wired.Journal->size();
        EXPECT_EQ(SendMessageW(window, WM_APP_SETTINGS_COMMAND, row.Type, row.Value), 0);
        // Taken straight after the message, so the list ends with the last call the command made;
        // the check on calls.back() relies on that.
        const std::vector<std::string> calls = wired.Since(first);
        EXPECT_EQ(SavedKeyExists(), row.Tail);
        if (row.Tail) {
            // What was saved is what the window holds.
            const AppearanceSettings saved = AppearanceSettings::Load();
            // Reads the settings back from the registry and compares them with the live record, so
            // a command that saved before applying its change would be caught.
            EXPECT_EQ(saved.UiOpacityPercent, settings.UiOpacityPercent);
            EXPECT_EQ(saved.AudioOutputMode, settings.AudioOutputMode);
            EXPECT_EQ(saved.VideoViewMode, settings.VideoViewMode);
            EXPECT_EQ(saved.UiScalePercent, settings.UiScalePercent);
            EXPECT_EQ(saved.Modern, settings.Modern);
            // The panel's fresh copy comes last.
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.back().rfind("panel.SetAppearance(", 0), 0u) << calls.back();
        } else if (row.Type == 32) {
            // Limited to type 32 because the refused WaveOut row also skips the tail but does hand
            // settings back to the panel.
            EXPECT_FALSE(Has(calls, "panel.SetAppearance(")) << "nothing to hand back";
        }
        row.Check(settings, calls);
        if (row.Check.target_type() == typeid(tailOnly)) {
            // Nothing but the tail: the record as before.
            EXPECT_EQ(AppearanceSettings::Load().UiOpacityPercent, before.UiOpacityPercent);
            EXPECT_EQ(settings.Modern, before.Modern);
            EXPECT_EQ(settings.GPUChoice, before.GPUChoice);
        }
    }
}

// The refused start comes first and the same window is then asked again, so the second row also
// shows that a failed start does not block a later one.
TEST_F(SettingsMessages, AYesStartsTheThumbnailCacheClearOrWarnsThatItCannot) {
    SettingsWindow wired(false);  // without a gallery the clear starts on its own
    const std::wstring question =
        L"Clear thumbnail cache|Clear Z9 Izeva Vuvida's saved video thumbnails?\nVideo "
        L"files and playback history are not affected.|" +
        std::to_wstring(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    const std::wstring warning =
        L"Z9 Izeva Vuvida|Could not start thumbnail cache cleanup.|" + std::to_wstring(MB_ICONWARNING);
    const struct {
        const char* Name;
        bool Starts;
        std::vector<std::wstring> Boxes;
    } rows[] = {
        {"no thread", false, {question, warning}},
        {"started", true, {question}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        BoxRecorder::Asked.clear();
        BoxRecorder::Answer = IDYES;
        ClearStarts::Count = 0;
        ClearStarts::Starts = row.Starts;
        EXPECT_EQ(SendMessageW(wired.Window(), WM_APP_SETTINGS_COMMAND, 32, 1), 0);
        // One attempt in both rows: a refused start is reported to the user and not tried again.
        EXPECT_EQ(ClearStarts::Count, 1);
        EXPECT_EQ(BoxRecorder::Asked, row.Boxes);
    }
    // The flag is static and would otherwise carry a refusal into later tests if the rows were
    // ever reordered.
    ClearStarts::Starts = true;

    SettingsWindow withGallery;  // a gallery starts it and waits for its end
    // Set again because building withGallery has just reset the answer to No.
    BoxRecorder::Answer = IDYES;
    ClearStarts::Count = 0;
    const std::size_t first = withGallery.Journal->size();
    SendMessageW(withGallery.Window(), WM_APP_SETTINGS_COMMAND, 32, 1);
    // With a gallery the window does not use its own thread start at all; the request shows up as
    // a call on the gallery recorder.
    EXPECT_EQ(ClearStarts::Count, 0);
    EXPECT_EQ(Count(withGallery.Since(first), "gallery.StartThumbnailCacheClear()"), 1u);
}

TEST_F(SettingsMessages, SmoothFullscreenSwitchesTheChromeByOldValueAndMedia) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    struct Row {
        // The setting before the command. The command flips it, so false means the option is being
        // turned on.
        bool Old;
        bool Media;
        // What the chrome recorder reports as permitted. It decides between asking for composition
        // and staying with the layered window.
        bool Allowed;
        bool Composited;  // the chrome's state after the call
        const char* Mode;
        // Expected CompositorSwitchAfterFirstFrame once the command is done: true means the switch
        // waits for media.
        bool Deferred;
        const wchar_t* Line;
        bool Notice;
    };
    // Turning on without media keeps mode 0 and defers the switch. Turning on with media asks for
    // mode 1 at once: if composition is allowed but the chrome does not end up composited, the
    // user gets a notice, and if it is not allowed, the layered mode is what was requested, so
    // there is no notice. Turning off asks for mode 0. The effective field follows the chrome's
    // actual state, so the last row logs dcomp although hwnd_fast was requested.
    const std::vector<Row> rows = {
        {false, false, true, false, "SetCompositionMode(0)", true,
         L"UI_COMPOSITOR_SWITCH | requested=experimental_dcomp_hud | effective=layered_hwnd | preferred_success=1 | "
         L"failure=no device",
         false},
        {false, true, true, false, "SetCompositionMode(1)", false,
         L"UI_COMPOSITOR_SWITCH | requested=experimental_dcomp_hud | effective=layered_hwnd | preferred_success=1 | "
         L"failure=no device",
         true},
        {false, true, false, false, "SetCompositionMode(1)", false,
         L"UI_COMPOSITOR_SWITCH | requested=smooth_fullscreen_layered_hud | effective=layered_hwnd | "
         L"preferred_success=1 | failure=no device",
         false},
        {true, false, true, false, "SetCompositionMode(0)", false,
         L"UI_COMPOSITOR_SWITCH | requested=hwnd_fast | effective=layered_hwnd | preferred_success=1 | "
         L"failure=no device",
         false},
        {true, true, true, true, "SetCompositionMode(0)", false,
         L"UI_COMPOSITOR_SWITCH | requested=hwnd_fast | effective=dcomp | preferred_success=1 | failure=no device",
         false},
    };
    // Rows are grouped by media state, with one window and one log for each group, since playing
    // the clip affects the whole window.
    for (const bool media : {false, true}) {
        SettingsWindow wired;
        PlayerHostWindow& host = wired.Host();
        if (media) ASSERT_TRUE(wired.Main->Play(clip));
        ScopedLog log(host);
        std::vector<std::wstring> lines;
        for (const Row& row : rows) {
            if (row.Media != media) continue;
            SCOPED_TRACE(std::string("old=") + (row.Old ? "1" : "0") + " media=" + (media ? "1" : "0") +
                         " allowed=" + (row.Allowed ? "1" : "0"));
            Inside::Settings(host).SmoothFullscreenTransitions = row.Old;
            // Preset to the opposite of the expected result, so the check passes only if the
            // command really writes the flag, in either direction.
            Inside::View(host).CompositorSwitchAfterFirstFrame = !row.Deferred;
            Inside::Status(host).LastNotice.clear();
            wired.Chrome->CompositionAllowed = row.Allowed;
            wired.Chrome->CompositionActive = row.Composited;
            // Set for all rows, including those without a failure notice, which is why each
            // expected log line ends with the same failure text.
            wired.Chrome->CompositionFailure = L"no device";
            const std::size_t first = wired.Journal->size();
            SendMessageW(wired.Window(), WM_APP_SETTINGS_COMMAND, 12, 1);
            const std::vector<std::string> calls = wired.Since(first);
            EXPECT_EQ(Count(calls, std::string("chrome.") + row.Mode), 1u);
            // The message value is 1 in all rows, yet an old value of true becomes false: the
            // command toggles.
            EXPECT_EQ(Inside::Settings(host).SmoothFullscreenTransitions, !row.Old);
            EXPECT_EQ(AppearanceSettings::Load().SmoothFullscreenTransitions, !row.Old);
            EXPECT_EQ(Inside::View(host).CompositorSwitchAfterFirstFrame, row.Deferred);
            EXPECT_EQ(Inside::Status(host).LastNotice,
                      row.Notice ? L"Smooth DComp failed; layered HWND remains active: no device" : L"");
            lines.push_back(row.Line);
        }
        // Compared once after the loop, because reading closes the log. Matching the full list
        // also fails on an extra or reordered line.
        EXPECT_EQ(log.Lines(L"UI_COMPOSITOR_SWITCH"), lines);
    }
}

TEST_F(SettingsMessages, OpeningOverTheGalleryRetiresItRaisesTheBackdropAndLogsTheStackOnce) {
    SettingsWindow wired;
    PlayerHostWindow& host = wired.Host();
    const HWND window = wired.Window();
    const HWND backdrop = Inside::SettingsBackdrop(host);
    ASSERT_TRUE(IsWindow(backdrop));
    Inside::Settings(host).Explorer = true;
    // Removes earlier saves, so the key found below must come from opening the panel.
    ForgetSavedSettings();
    ScopedLog log(host);
    // The recorder must already report itself visible, because a visibility message that disagrees
    // with the panel is ignored.
    wired.Panel->Visible = true;
    std::size_t first = wired.Journal->size();
    EXPECT_EQ(SendMessageW(window, WM_APP_SETTINGS_VISIBILITY, 1, 0), 0);
    std::vector<std::string> calls = wired.Since(first);
    std::size_t childCount = 0;
    // Counts the direct children right after opening, to be compared with the number of child
    // lines in the log.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) ++childCount;

    EXPECT_FALSE(Inside::Settings(host).Explorer);
    EXPECT_TRUE(SavedKeyExists());
    EXPECT_FALSE(AppearanceSettings::Load().Explorer);
    EXPECT_EQ(Count(calls, "gallery.Hide()"), 1u);
    EXPECT_TRUE(Has(calls, "panel.SetGlassActive(0)"));
    EXPECT_TRUE(Inside::Canvas(host).CanvasHandoff);
    EXPECT_TRUE(IsWindowVisible(backdrop));
    EXPECT_NE(GetPropW(backdrop, kPropSettingsStaticBackdrop), nullptr);
    RECT client{}, covered{};
    // A client rectangle starts at 0,0, so right and bottom are width and height; equal values
    // mean the backdrop is as large as the main window's client area.
    GetClientRect(window, &client);
    GetClientRect(backdrop, &covered);
    EXPECT_EQ(covered.right, client.right);
    EXPECT_EQ(covered.bottom, client.bottom);
    EXPECT_TRUE(Has(calls, "chrome.SetVisible(1)"));
    EXPECT_TRUE(Has(calls, "switcher.Show(1)"));

    // Timer 13 fires once: it logs the stack and is gone.
    EXPECT_EQ(SendMessageW(window, WM_TIMER, TIMER_SETTINGS_STACK_SNAPSHOT, 0), 0);
    // KillTimer fails when there is no such timer, which makes it a probe for a timer that should
    // have removed itself.
    EXPECT_FALSE(KillTimer(window, TIMER_SETTINGS_STACK_SNAPSHOT)) << "the snapshot timer is still set";

    // Closing hides the backdrop and leaves the gallery closed.
    wired.Panel->Visible = false;
    first = wired.Journal->size();
    SendMessageW(window, WM_APP_SETTINGS_VISIBILITY, 0, 0);
    calls = wired.Since(first);
    EXPECT_FALSE(IsWindowVisible(backdrop));
    EXPECT_EQ(GetPropW(backdrop, kPropSettingsStaticBackdrop), nullptr);
    EXPECT_FALSE(Inside::Canvas(host).CanvasHandoff);
    EXPECT_FALSE(Inside::Settings(host).Explorer);
    // Opening the panel turned Explorer off and saved that, so closing must not bring the gallery
    // back.
    EXPECT_FALSE(Has(calls, "gallery.Show(1)"));
    EXPECT_EQ(Count(calls, "gallery.ApplyThumbnailCacheCleared()"), 1u);
    EXPECT_TRUE(Has(calls, "chrome.Layout("));

    // The first read of the log, placed after the closing message because it ends logging. Opening
    // gives the pre_show line and the timer message gives the after_350ms line, one each.
    const std::vector<std::wstring> snapshots = log.Lines(L"SETTINGS_STACK_SNAPSHOT");
    EXPECT_EQ(snapshots,
              (std::vector<std::wstring>{L"SETTINGS_STACK_SNAPSHOT | stage=pre_show | gallery_model_visible=0 | "
                                         L"gallery_dcomp_active=0 | gallery_retained=0",
                                         L"SETTINGS_STACK_SNAPSHOT | stage=after_350ms | gallery_model_visible=0 | "
                                         L"gallery_dcomp_active=0 | gallery_retained=0"}));
    const std::vector<std::wstring> children = log.Lines(L"SETTINGS_STACK_CHILD | stage=pre_show");
    // The log names at most 24 children, so with more than that the expected count stops at 24.
    ASSERT_EQ(children.size(), std::min<std::size_t>(childCount, 24));
    // The backdrop heads the stack under the panel's raise; Wine reports no cloaking.
    const std::wstring backdropLine = std::wstring(L"class=") + kSettingsBackdropClass + L" | visible=1";
    EXPECT_TRUE(std::any_of(children.begin(), children.end(),
                            [&](const std::wstring& line) { return line.find(backdropLine) != std::wstring::npos; }));
    // Children are logged from the top of the stack down, so the first line must carry order 0.
    EXPECT_NE(children.front().find(L" | order=0 | "), std::wstring::npos) << children.front();
    const std::vector<std::wstring> backdropLines = log.Lines(L"SETTINGS_OPAQUE_BACKDROP");
    ASSERT_EQ(backdropLines.size(), 1u);
    EXPECT_EQ(backdropLines[0].find(L"SETTINGS_OPAQUE_BACKDROP | positioned=1 | painted=1 | "), 0u) << backdropLines[0];
    EXPECT_EQ(log.Lines(L"SETTINGS_BACKDROP_Z").size(), 1u);
    EXPECT_EQ(log.Lines(L"PANEL_EXCLUSIVE | gallery_was_visible=1 | gallery_hwnd_visible_after=0"
                        L" | video_hwnd_visible=1 | dcomp_frame_visibility=unverified")
                  .size(),
              1u);
    // The two modes in order: the first from opening the panel, the second from closing it.
    EXPECT_EQ(log.Lines(L"SETTINGS_GLASS | mode="),
              (std::vector<std::wstring>{L"SETTINGS_GLASS | mode=static_welcome_full_video_canvas",
                                         L"SETTINGS_GLASS | mode=off"}));
}

TEST_F(SettingsMessages, AVisibilityMessageThatDisagreesWithThePanelChangesNothing) {
    SettingsWindow wired;
    PlayerHostWindow& host = wired.Host();
    const HWND window = wired.Window();
    const HWND backdrop = Inside::SettingsBackdrop(host);
    // The message always states the opposite of what the panel reports: 1 while it is closed, then
    // 0 while it is open.
    for (const bool panelVisible : {false, true}) {
        SCOPED_TRACE(panelVisible ? "panel open, told closed" : "panel closed, told open");
        wired.Panel->Visible = panelVisible;
        Inside::Settings(host).Explorer = true;
        // Remembered before the message and compared afterwards, so the check holds whether the
        // backdrop was up or not.
        const bool backdropUp = IsWindowVisible(backdrop) != FALSE;
        const std::size_t first = wired.Journal->size();
        EXPECT_EQ(SendMessageW(window, WM_APP_SETTINGS_VISIBILITY, panelVisible ? 0 : 1, 0), 0);
        EXPECT_TRUE(wired.Since(first).empty());
        EXPECT_TRUE(Inside::Settings(host).Explorer);
        EXPECT_EQ(IsWindowVisible(backdrop) != FALSE, backdropUp);
        // No snapshot timer may have been set either; a failing KillTimer shows there is none.
        EXPECT_FALSE(KillTimer(window, TIMER_SETTINGS_STACK_SNAPSHOT));
    }
}

// The panel's window for the loop's rule: it records what reaches it.
struct PanelWindowRecorder {
    static inline std::vector<std::string> Received;
    // Records two kinds of message and passes all of them on. WM_SYSKEYDOWN is not recorded, so
    // the F10 row's "key 121" can only have arrived as WM_KEYDOWN.
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_MOUSEWHEEL) Received.push_back("wheel");
        if (message == WM_KEYDOWN) Received.push_back("key " + std::to_string(wParam));
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

TEST_F(SettingsMessages, AnOpenPanelTakesTheWheelAndTheKeysFromTheLoop) {
    SettingsWindow wired;
    const HWND window = wired.Window();
    WNDCLASSW panelClass{};
    panelClass.lpfnWndProc = &PanelWindowRecorder::Proc;
    panelClass.hInstance = GetModuleHandleW(nullptr);
    panelClass.lpszClassName = L"Z9TestSettingsPanelWindow";
    RegisterClassW(&panelClass);
    const HWND panel = CreateWindowExW(0, panelClass.lpszClassName, L"", WS_CHILD, 0, 0, 10, 10, window, nullptr,
                                       panelClass.hInstance, nullptr);
    ASSERT_TRUE(panel);
    // Gives the panel recorder a real window, so forwarded messages have somewhere to arrive.
    wired.Panel->Window = panel;
    FakeShortcutInputs inputs;
    struct Row {
        const char* Name;
        bool Open;
        UINT Message;
        WPARAM Key;
        bool Ctrl;
        bool ToPanel;  // addressed to the panel's own window
        bool Consumed;
        std::vector<std::string> Received;
    };
    // Consumed with an empty Received means swallowed: the loop must not dispatch the message and
    // the panel sees no wheel or key from it. Key codes are recorded in decimal, so VK_DOWN is 40
    // and VK_TAB is 9.
    const std::vector<Row> rows = {
        {"wheel", true, WM_MOUSEWHEEL, 0, false, false, true, {"wheel"}},
        {"key to the main window", true, WM_KEYDOWN, VK_DOWN, false, false, true, {"key 40"}},
        {"key to the panel", true, WM_KEYDOWN, VK_TAB, false, true, true, {"key 9"}},
        {"system key passed on as a key", true, WM_SYSKEYDOWN, VK_F10, false, false, true, {"key 121"}},
        {"Ctrl+O swallowed", true, WM_KEYDOWN, 'O', true, false, true, {}},
        {"character swallowed", true, WM_CHAR, 'a', false, false, true, {}},
        {"key up swallowed", true, WM_KEYUP, VK_DOWN, false, false, true, {}},
        {"context menu swallowed", true, WM_CONTEXTMENU, 0, false, false, true, {}},
        {"horizontal wheel swallowed", true, WM_MOUSEHWHEEL, 0, false, false, true, {}},
        {"mouse move passes", true, WM_MOUSEMOVE, 0, false, false, false, {}},
        {"closed: wheel passes", false, WM_MOUSEWHEEL, 0, false, false, false, {}},
        {"closed: a character passes", false, WM_CHAR, 'a', false, false, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        wired.Panel->Visible = row.Open;
        inputs.Ctrl = row.Ctrl;
        PanelWindowRecorder::Received.clear();
        const MSG message{row.ToPanel ? panel : window, row.Message, row.Key, 0, 0, {}};
        // The rule is called directly, without a message queue. Whatever it forwards must have
        // reached the panel by the time it returns, since the list is compared at once.
        EXPECT_EQ(ApplyShortcutRules(window, message, inputs), row.Consumed);
        EXPECT_EQ(PanelWindowRecorder::Received, row.Received);
    }
    // The diagnostics key still works over the open panel.
    wired.Panel->Visible = true;
    inputs.Ctrl = inputs.Shift = true;
    const bool before = Inside::Diagnostics(wired.Host()).IsEnabled();
    EXPECT_TRUE(ApplyShortcutRules(window, MSG{window, WM_KEYDOWN, 'I', 0, 0, {}}, inputs));
    EXPECT_NE(Inside::Diagnostics(wired.Host()).IsEnabled(), before);
    wired.Panel->Visible = false;
    DestroyWindow(panel);
}

TEST_F(SettingsMessages, ThePollRepaintsThePanelForANewPlayerAndLogsTheUnderlayWhileItIsOpen) {
    SettingsWindow wired;
    PlayerHostWindow& host = wired.Host();
    wired.Panel->Visible = true;
    ScopedLog log(host);
    Inside::Poll(host).LastThemeSessionId = ~0ull;  // the next pass sees another player
    std::size_t first = wired.Journal->size();
    host.RunUiPoll();
    EXPECT_EQ(Count(wired.Since(first), "panel.InvalidateScene()"), 1u);
    EXPECT_EQ(Count(wired.Since(first), "gallery.OnThemeChanged()"), 2u) << "the new player's and every pass's";
    // The second pass sees the same player, so the panel is not repainted and the gallery gets
    // just the call that comes with each pass.
    first = wired.Journal->size();
    host.RunUiPoll();
    EXPECT_EQ(Count(wired.Since(first), "panel.InvalidateScene()"), 0u);
    EXPECT_EQ(Count(wired.Since(first), "gallery.OnThemeChanged()"), 1u);

    // A gallery that shows over the open panel is retired again; with no frame presented
    // there is no last frame to show behind the card.
    wired.Gallery->Visible = true;
    first = wired.Journal->size();
    host.RunUiPoll();
    const std::vector<std::string> calls = wired.Since(first);
    EXPECT_EQ(Count(calls, "gallery.Show(0)"), 1u);
    // Retiring the gallery changes what lies behind the panel, so its scene is repainted once
    // more.
    EXPECT_EQ(Count(calls, "panel.InvalidateScene()"), 1u);
    EXPECT_TRUE(Inside::Canvas(host).CanvasHandoff);
    EXPECT_FALSE(Inside::Canvas(host).RetainedPresentPending);
    EXPECT_EQ(log.Lines(L"CANVAS_HANDOFF_RECOVERED"),
              std::vector<std::wstring>{L"CANVAS_HANDOFF_RECOVERED | settings=1 | gallery_hwnd_hidden=1"});
    RECT client{};
    GetClientRect(wired.Window(), &client);
    const std::vector<std::wstring> lines = log.Lines(L"SETTINGS_VIDEO_UNDERLAY");
    // Three passes ran while the panel was open, but they fall within one sampling period and
    // leave a single line.
    ASSERT_EQ(lines.size(), 1u) << "one five-second sample";
    // The host size is built from the real client rectangle, so the test does not depend on a
    // fixed window size.
    EXPECT_NE(lines[0].find(L" | video_bounds_known=1 | host=" + std::to_wstring(client.right) + L"x" +
                            std::to_wstring(client.bottom) +
                            L" | settings_hwnd_visible=0 | gallery_hwnd_visible=0 | dcomp_settings=0 | "
                            L"actual_dwm_pixels=unverified"),
              std::wstring::npos)
        << lines[0];
}

}  // namespace

namespace {

TEST(FiveSecondSamples, LogTheGalleryGridStateOnlyWhileTheGalleryIsVisible) {
    SettingsWindow wired;
    PlayerHostWindow& host = wired.Host();
    // Text chosen by the test; it must appear unchanged in the log line.
    wired.Gallery->GridState = L"D2D/DC pending first frame";
    ScopedLog log(host);
    wired.Gallery->Visible = true;
    host.RunUiPoll();
    wired.Gallery->Visible = false;
    // Without this the second pass might not be due for a sample, and the absence of a second line
    // would prove nothing about the hidden gallery.
    Inside::Samples(host).LastFiveSecondTick = 0;  // the next pass takes the sample again
    host.RunUiPoll();
    // One line from two sampled passes: the visible one logged the state and the hidden one did
    // not.
    EXPECT_EQ(log.Lines(L"GALLERY_GRID_STATE"),
              std::vector<std::wstring>{L"GALLERY_GRID_STATE | D2D/DC pending first frame"});
}

}  // namespace
