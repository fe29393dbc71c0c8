// The main window's calls into the five components over the video, read back from
// recorders in one journal: creation on the main window, the layout pass, the chrome shown
// and hidden, the status change, a GPU switch, the gallery held during an open, and
// destruction; and what the host does differently when the settings panel and the gallery
// answer its queries.
#include "common/MainWindowTimerIds.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/WindowProperties.h"

#include "AcceptingTitlebar.h"
#include "ComponentRecorders.h"
#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using z9test::MainWindow;

namespace {

// The pointer and the focus as the chrome's auto-hide reads them.
struct FakePointer {
    static inline POINT Cursor{};
    static inline HWND Foreground = nullptr;
    static BOOL WINAPI CursorPos(LPPOINT point) {
        *point = Cursor;
        return TRUE;
    }
    static HWND WINAPI ForegroundWindow() { return Foreground; }
};

// One main window owning a recorder of each component; the raw pointers stay valid while
// the window lives, the journal after it. `failing` names a component whose Create fails.
struct WiredWindow {
    std::shared_ptr<std::vector<std::string>> Journal = std::make_shared<std::vector<std::string>>();
    z9test::RecordingViewerChrome* Chrome = nullptr;
    z9test::RecordingGpuSwitcher* Switcher = nullptr;
    z9test::RecordingSettingsPanel* Panel = nullptr;
    z9test::RecordingSubtitleOverlay* Subtitles = nullptr;
    z9test::RecordingGallery* Gallery = nullptr;
    std::string Failing;
    bool WithTitlebar = false;        // an accepting title bar instead of none
    bool CompositionAllowed = false;  // the chrome allows composed bars from its creation on
    std::unique_ptr<MainWindow> Main;

    explicit WiredWindow(std::string failing = {}, bool withTitlebar = false, bool compositionAllowed = false)
        : Failing(std::move(failing)), WithTitlebar(withTitlebar), CompositionAllowed(compositionAllowed) {
        FakePointer::Cursor = {};
        FakePointer::Foreground = nullptr;
        Main = std::make_unique<MainWindow>([this](MainWindowEnvironment& e) {
            e.Engine.Time = e.Time;
            e.CursorPos = &FakePointer::CursorPos;
            e.ForegroundWindow = &FakePointer::ForegroundWindow;
            e.MakeViewerChrome = [this] {
                auto chrome = Make(Chrome, "chrome");
                chrome->CompositionAllowed = CompositionAllowed;
                return chrome;
            };
            if (WithTitlebar) e.MakeTitlebar = [] { return std::make_unique<AcceptingTitlebar>(); };
            e.MakeGpuSwitcher = [this] { return Make(Switcher, "switcher"); };
            e.MakeSettingsPanel = [this] { return Make(Panel, "panel"); };
            e.MakeSubtitleOverlay = [this] { return Make(Subtitles, "subtitles"); };
            e.MakeGallery = [this] { return Make(Gallery, "gallery"); };
        });
    }

    template <typename Recorder>
    std::unique_ptr<Recorder> Make(Recorder*& kept, const char* name) {
        auto made = std::make_unique<Recorder>();
        made->Journal = Journal;
        made->JournalName = name;
        made->CreateResult = Failing != name;
        kept = made.get();
        return made;
    }

    PlayerHostWindow& Host() { return *Main->Host(); }
    std::string Window() const {
        std::ostringstream text;
        text << Main->Window;
        return text.str();
    }
    // The journal's entries from `first` on that start with one of `prefixes`.
    std::vector<std::string> Taken(std::initializer_list<std::string> prefixes, std::size_t first = 0) const {
        std::vector<std::string> found;
        for (std::size_t i = first; i < Journal->size(); ++i) {
            const std::string& call = (*Journal)[i];
            if (std::any_of(prefixes.begin(), prefixes.end(),
                            [&](const std::string& p) { return call.rfind(p, 0) == 0; }))
                found.push_back(call);
        }
        return found;
    }
    std::vector<std::string> Taken(const std::string& prefix, std::size_t first = 0) const {
        return Taken({prefix}, first);
    }
    std::vector<std::string> Since(std::size_t first) const {
        return {Journal->begin() + static_cast<std::ptrdiff_t>(first), Journal->end()};
    }
};

using Calls = std::vector<std::string>;

// The subtitle overlay's text scale as the recorder writes it.
std::string TextScale(const PlayerHostWindow& host) {
    std::ostringstream text;
    text << "subtitles.SetTextScale(" << static_cast<float>(Inside::Settings(host).SubtitleScalePercent) / 100.0f
         << ")";
    return text.str();
}

std::string Size(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return std::to_string(client.right) + "," + std::to_string(client.bottom);
}

TEST(ComponentWiring, CreatedOnTheMainWindowInOrderAndDestroyedInWmDestroysOrder) {
    auto wired = std::make_unique<WiredWindow>();
    const std::string window = wired->Window();
    const Calls created = {
        "gallery.Create(" + window + ")",
        "panel.Create(" + window + ")",
        std::string("gallery.RefreshTheme(") + (Inside::Settings(wired->Host()).Modern ? "1" : "0") + ")",
        "chrome.Create(" + window + ")",
        TextScale(wired->Host()),
        "subtitles.Create(" + window + ")",
        "switcher.Create(" + window + ")",
        "switcher.SetMode(" + std::to_string(static_cast<int>(Inside::Settings(wired->Host()).GPUChoice)) + ")"};
    const Calls journal = *wired->Journal;
    ASSERT_GE(journal.size(), created.size());
    EXPECT_EQ(Calls(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(created.size())), created);

    const std::shared_ptr<Calls> kept = wired->Journal;
    const std::size_t before = kept->size();
    wired.reset();  // DestroyWindow, then the host and its components are deleted
    std::vector<std::string> destroyed;
    for (std::size_t i = before; i < kept->size(); ++i) {
        if ((*kept)[i].find(".Destroy()") != std::string::npos) destroyed.push_back((*kept)[i]);
    }
    // WM_DESTROY's order; the overlay goes with its timer, the rest after the diagnostics close.
    EXPECT_EQ(destroyed, (Calls{"subtitles.Destroy()", "panel.Destroy()", "chrome.Destroy()", "gallery.Destroy()",
                                "switcher.Destroy()"}));
}

TEST(ComponentWiring, AComponentWhoseCreateFailsIsDroppedWithItsNotice) {
    const struct {
        const char* Component;
        const wchar_t* Notice;  // null: the notice another step leaves stays
    } rows[] = {
        {"gallery", L"Gallery initialization failed"},
        {"panel", L"Settings panel initialization failed"},
        {"chrome", L"Q9 chrome compositor initialization failed"},
        {"switcher", L"GPU selector initialization failed"},
        {"subtitles", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Component);
        WiredWindow wired(row.Component);
        const std::wstring notice = Inside::Status(wired.Host()).LastNotice;
        if (row.Notice) {
            EXPECT_EQ(notice, row.Notice);
        } else {
            EXPECT_EQ(notice.find(L"initialization failed"), std::wstring::npos);
        }
        wired.Host().LayoutChildren();
        wired.Host().SetChromeVisible(true);
        Calls creation = {std::string(row.Component) + ".Create(" + wired.Window() + ")"};
        if (row.Component == std::string("subtitles")) creation.insert(creation.begin(), TextScale(wired.Host()));
        EXPECT_EQ(wired.Taken(std::string(row.Component) + "."), creation) << "only its creation reached it";
    }
}

TEST(ComponentWiring, TheLayoutPassCallsEachComponentInItsStepOrder) {
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    const std::string size = Size(wired.Main->Window);
    const bool modern = Inside::Settings(host).Modern;
    const std::string m = modern ? "1" : "0";
    const std::string scale = std::to_string(Inside::Settings(host).UiScalePercent);
    wired.Subtitles->Cues = true;

    std::size_t first = wired.Journal->size();
    host.LayoutChildren();
    const Calls closed = {"gallery.ApplyThemeColors(" + m + ")",
                          "gallery.SetTextScale(" + scale + ")",
                          "gallery.Layout(" + size + ")",
                          "gallery.Show(0)",
                          "panel.Resize(" + size + ",1)",
                          "chrome.Layout(" + size + ")",
                          "chrome.SetVisible(1)",
                          "switcher.SetAppearance(" + m + ")",
                          "switcher.Layout(" + size + "," + m + "," + scale + ",0)",
                          "switcher.Show(1)"};
    Calls pass = wired.Since(first);
    ASSERT_GE(pass.size(), closed.size() + 2);
    EXPECT_EQ(Calls(pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(closed.size())), closed);
    EXPECT_EQ(pass[closed.size()].rfind("subtitles.Update(", 0), 0u) << pass[closed.size()];
    EXPECT_NE(pass[closed.size()].find("," + size + ",1,"), std::string::npos) << "allowed with the panel closed";
    EXPECT_EQ(pass[closed.size() + 1], "subtitles.RaiseZOrder()");

    // An open panel hides the gallery first, keeps the hidden chrome's bars and switcher up
    // and keeps the subtitles back.
    wired.Panel->Visible = true;
    Inside::View(host).ChromeHidden = true;
    first = wired.Journal->size();
    host.LayoutChildren();
    pass = wired.Since(first);
    EXPECT_EQ(wired.Taken("gallery.Show", first), (Calls{"gallery.Show(0)", "gallery.Show(0)"}));
    EXPECT_EQ(wired.Taken("chrome.SetVisible", first), Calls{"chrome.SetVisible(1)"});
    EXPECT_EQ(wired.Taken("switcher.Show", first), Calls{"switcher.Show(1)"});
    const Calls update = wired.Taken("subtitles.Update", first);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_NE(update[0].find("," + size + ",0,"), std::string::npos) << update[0];
}

TEST(ComponentWiring, ActivityShowsTheChromeAndTheAutoHideTimerHidesIt) {
    const struct {
        bool PanelOpen;
        Calls Hidden;  // what the idle tick tells the bars and the switcher
    } rows[] = {
        {false, {"chrome.HideTimelinePreview()", "chrome.SetVisible(0)", "switcher.Show(0)"}},
        {true, {"chrome.HideTimelinePreview()", "chrome.SetVisible(1)", "switcher.Show(1)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.PanelOpen ? "panel open" : "panel closed");
        WiredWindow wired;
        PlayerHostWindow& host = wired.Host();
        const HWND window = wired.Main->Window;
        wired.Panel->Visible = row.PanelOpen;
        RECT client{};
        GetClientRect(window, &client);
        POINT inside{client.right / 2, client.bottom / 2};
        ClientToScreen(window, &inside);
        FakePointer::Cursor = inside;
        FakePointer::Foreground = window;

        const auto tick = [&] { SendMessageW(window, WM_TIMER, TIMER_CHROME_AUTOHIDE, 0); };
        std::size_t first = wired.Journal->size();
        host.OnUserActivity();
        EXPECT_EQ(wired.Taken({"chrome.", "switcher."}, first), (Calls{"chrome.SetVisible(1)", "switcher.Show(1)"}));

        tick();  // the pointer arrived: its rest counts from here
        wired.Main->Clock.Advance(2200);
        first = wired.Journal->size();
        tick();
        EXPECT_TRUE(Inside::View(host).ChromeHidden);
        EXPECT_EQ(wired.Taken({"chrome.", "switcher."}, first), row.Hidden);

        // A pointer resting on a bar keeps the chrome.
        host.OnUserActivity();
        wired.Chrome->BarsHit = true;
        wired.Main->Clock.Advance(2200);
        SendMessageW(window, WM_TIMER, TIMER_CHROME_AUTOHIDE, 0);
        EXPECT_FALSE(Inside::View(host).ChromeHidden);
    }
}

TEST(ComponentWiring, TheStatusChangeAndAGpuSwitchReachTheChromeAndTheSwitcher) {
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    std::size_t first = wired.Journal->size();
    host.UpdateStatusText();
    const std::string m = Inside::Settings(host).Modern ? "1" : "0";
    EXPECT_EQ(wired.Taken({"chrome.", "switcher."}, first),
              (Calls{"chrome.ApplyState(No video selected,--:-- / --:--)", "switcher.SetAppearance(" + m + ")",
                     "switcher.SetVideoBrightness(-1,0,0)"}));

    first = wired.Journal->size();
    host.SwitchGpu(2);  // no engine yet: stored and shown at once
    EXPECT_EQ(wired.Taken("switcher.SetMode", first), Calls{"switcher.SetMode(2)"});
    EXPECT_TRUE(wired.Taken("switcher.Flash", first).empty());
}

TEST(ComponentWiring, TheGalleryIsSuspendedDuringAnOpenAndReleasedByThePollAfterIt) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    const std::size_t first = wired.Journal->size();
    ASSERT_TRUE(wired.Main->Play(clip));
    const Calls held = wired.Taken("gallery.SetSuspended", first);
    ASSERT_FALSE(held.empty());
    EXPECT_EQ(held.front(), "gallery.SetSuspended(1)");

    // Past the engine's 3 s settle after the open the poll lifts the suspension.
    VlcBackend& engine = Inside::Engine(host);
    ASSERT_TRUE(wired.Main->PumpUntil([&] {
        engine.PumpPendingMediaSwitch();
        wired.Main->Clock.Advance(500);
        host.RunUiPoll();
        return !engine.IsTransitionActive();
    }));
    host.RunUiPoll();
    EXPECT_EQ(wired.Taken("gallery.SetSuspended").back(), "gallery.SetSuspended(0)");
}

TEST(ComponentWiring, TheQueriesAnswerFromTheComponents) {
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    const HWND window = wired.Main->Window;

    // An open panel takes every key: Escape closes it, F11 is left to the system; with the
    // panel closed F11 switches to fullscreen and back.
    Inside::Settings(host).SmoothFullscreenTransitions = false;
    wired.Panel->Visible = true;
    const std::size_t first = wired.Journal->size();
    SendMessageW(window, WM_KEYDOWN, VK_F11, 0);
    EXPECT_FALSE(host.IsFullscreen());
    SendMessageW(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(wired.Taken("panel.Show", first), Calls{"panel.Show(0)"});
    EXPECT_FALSE(host.IsFullscreen());
    wired.Panel->Visible = false;
    SendMessageW(window, WM_KEYDOWN, VK_F11, 0);
    EXPECT_TRUE(host.IsFullscreen());
    SendMessageW(window, WM_KEYDOWN, VK_F11, 0);
    EXPECT_FALSE(host.IsFullscreen());

    // The settings button opens a closed panel after leaving the gallery, and closes an open one.
    const struct {
        bool Open;
        Calls Told;
    } toggles[] = {{false, {"gallery.Hide()", "panel.Show(1)"}}, {true, {"panel.Show(0)"}}};
    for (const auto& row : toggles) {
        SCOPED_TRACE(row.Open ? "open" : "closed");
        wired.Panel->Visible = row.Open;
        const std::size_t before = wired.Journal->size();
        SendMessageW(window, WM_COMMAND, IDC_SETTINGS_BUTTON, 0);
        EXPECT_EQ(wired.Taken({"gallery.Hide", "panel.Show"}, before), row.Told);
    }

    // The gallery answers "gallery shown" once it exists, whatever the saved flag says.
    wired.Gallery->Visible = true;
    EXPECT_FALSE(Inside::Settings(host).Explorer);
    EXPECT_TRUE(host.GalleryShown());

    // The layout line writes what the panel and the gallery answer.
    wired.Panel->Visible = true;
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    ASSERT_FALSE(logPath.empty());
    host.LayoutChildren();
    Inside::Diagnostics(host).Close();
    bool layoutLine = false;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        if (line.find(L"UI_LAYOUT_BEGIN") == std::wstring::npos) continue;
        layoutLine = true;
        EXPECT_NE(line.find(L" | settings_visible=1 | gallery=1 | "), std::wstring::npos) << line;
    }
    EXPECT_TRUE(layoutLine);
}

TEST(ComponentWiring, ThePollRepaintsTheChromeEveryPassAndOnceMoreForANewPlayer) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    const auto repaintsOfOnePass = [&] {
        const std::size_t first = wired.Journal->size();
        host.RunUiPoll();
        return wired.Taken("chrome.InvalidateAndRepaint", first).size();
    };
    EXPECT_EQ(repaintsOfOnePass(), 1u);
    ASSERT_TRUE(wired.Main->Play(clip));
    wired.Main->PumpUntil([&] { return Inside::Poll(host).LastThemeSessionId != 0; }, 3000);
    Inside::Poll(host).LastThemeSessionId = 0;  // the pass below is the first on this player
    EXPECT_EQ(repaintsOfOnePass(), 2u);
    EXPECT_EQ(repaintsOfOnePass(), 1u);
}

TEST(ComponentWiring, APollSeeingTheCompositorChangeReportsItAndNoticesARecoveredLayeredChrome) {
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    Inside::Settings(host).SmoothFullscreenTransitions = true;
    Inside::Diagnostics(host).ToggleFromHotkey();
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    ASSERT_FALSE(logPath.empty());
    host.RunUiPoll();  // layered as before: no report
    wired.Chrome->CompositionActive = true;
    host.RunUiPoll();
    host.RunUiPoll();
    EXPECT_EQ(Inside::Status(host).LastNotice.find(L"UI composition recovered"), std::wstring::npos);
    wired.Chrome->CompositionActive = false;
    wired.Chrome->CompositionAllowed = true;
    wired.Chrome->CompositionFailure = L"device lost";
    host.RunUiPoll();
    EXPECT_EQ(Inside::Status(host).LastNotice, L"UI composition recovered with layered HWND: device lost");
    Inside::Diagnostics(host).Close();
    std::vector<std::wstring> reports;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        const std::size_t at = line.find(L"UI_COMPOSITOR_TRANSITION");
        if (at != std::wstring::npos) reports.push_back(line.substr(at));
    }
    EXPECT_EQ(reports, (std::vector<std::wstring>{L"UI_COMPOSITOR_TRANSITION | from=layered_hwnd | to=dcomp | failure=",
                                                  L"UI_COMPOSITOR_TRANSITION | from=dcomp | to=layered_hwnd | "
                                                  L"failure=device lost"}));
}

// With smooth transitions and composed bars allowed, the window starts layered and composes
// the bars at the first frame; a resize's end asks again while they are still layered.
TEST(ComponentWiring, TheComposedBarsWaitForTheFirstFrameAfterCreationAndAfterAResize) {
    AppearanceSettings saved = AppearanceSettings::Load();
    saved.SmoothFullscreenTransitions = true;
    saved.Save();
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    WiredWindow wired({}, true, true);
    PlayerHostWindow& host = wired.Host();
    KillTimer(wired.Main->Window, TIMER_UI_POLL);  // the test runs each pass itself
    EXPECT_TRUE(Inside::View(host).DCompHudRequested);
    EXPECT_TRUE(Inside::View(host).CompositorSwitchAfterFirstFrame);
    Inside::Diagnostics(host).ToggleFromHotkey();  // the creation lines were kept for the log
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    host.RunUiPoll();  // no player yet: the switch waits
    EXPECT_TRUE(Inside::View(host).CompositorSwitchAfterFirstFrame);
    EXPECT_TRUE(wired.Taken("chrome.SetCompositionMode").empty());

    ASSERT_TRUE(wired.Main->Play(clip));
    wired.Chrome->CompositionFailure = L"no device";  // the chrome stays layered
    ASSERT_TRUE(wired.Main->PumpUntil([&] {           // the poll marks the first frame late in a pass
        host.RunUiPoll();
        return GetPropW(Inside::VideoSurface(host), kPropFirstFramePresented) != nullptr;
    }));
    host.RunUiPoll();
    EXPECT_FALSE(Inside::View(host).CompositorSwitchAfterFirstFrame);
    EXPECT_EQ(wired.Taken("chrome.SetCompositionMode"), Calls{"chrome.SetCompositionMode(1)"});
    EXPECT_EQ(Inside::Status(host).LastNotice,
              L"Smooth compositor unavailable; layered controls remain active: no device");

    SendMessageW(wired.Main->Window, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageW(wired.Main->Window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_TRUE(Inside::View(host).CompositorSwitchAfterFirstFrame);
    wired.Chrome->CompositionActive = true;  // this time the bars compose
    wired.Chrome->CompositionFailure.clear();
    host.RunUiPoll();
    EXPECT_FALSE(Inside::View(host).CompositorSwitchAfterFirstFrame);
    SendMessageW(wired.Main->Window, WM_ENTERSIZEMOVE, 0, 0);
    SendMessageW(wired.Main->Window, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(Inside::View(host).CompositorSwitchAfterFirstFrame) << "already composed";

    Inside::Diagnostics(host).Close();
    std::vector<std::wstring> lines;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        for (const wchar_t* tag : {L"UI_COMPOSITOR_DEFERRED", L"UI_COMPOSITOR_INITIAL", L"UI_COMPOSITOR_POST_FRAME"}) {
            const std::size_t at = line.find(tag);
            if (at != std::wstring::npos) lines.push_back(line.substr(at));
        }
    }
    EXPECT_EQ(lines, (std::vector<std::wstring>{
                         L"UI_COMPOSITOR_DEFERRED | experimental DComp HUD after first frame",
                         L"UI_COMPOSITOR_INITIAL | requested=experimental_dcomp_hud | active=layered_hwnd | "
                         L"forced_layered=0 | smooth_hud_layered_bridge=0 | failure=",
                         L"UI_COMPOSITOR_POST_FRAME | requested=dcomp | result=layered_fallback | failure=no device",
                         L"UI_COMPOSITOR_POST_FRAME | requested=dcomp | result=active | failure=",
                     }));
}

// Without composed bars allowed the window says which layered road it takes.
TEST(ComponentWiring, WithoutComposedBarsTheWindowStartsOnTheLayeredRoad) {
    for (const bool smooth : {true, false}) {
        SCOPED_TRACE(smooth);
        AppearanceSettings saved = AppearanceSettings::Load();
        saved.SmoothFullscreenTransitions = smooth;
        saved.Save();
        WiredWindow wired({}, true, false);
        PlayerHostWindow& host = wired.Host();
        EXPECT_FALSE(Inside::View(host).CompositorSwitchAfterFirstFrame);
        Inside::Diagnostics(host).ToggleFromHotkey();
        const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
        Inside::Diagnostics(host).Close();
        std::vector<std::wstring> lines;
        for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
            const std::size_t at = line.find(L"UI_COMPOSITOR_");
            if (at != std::wstring::npos) lines.push_back(line.substr(at));
        }
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], smooth ? L"UI_COMPOSITOR_LAYERED | smooth fullscreen + alpha-preserving HUD + GPU matte"
                                   : L"UI_COMPOSITOR_LAYERED | selected fast path");
        EXPECT_EQ(lines[1], std::wstring(L"UI_COMPOSITOR_INITIAL | requested=") +
                                (smooth ? L"smooth_fullscreen_layered_hud" : L"layered_hwnd") +
                                L" | active=layered_hwnd | forced_layered=0 | smooth_hud_layered_bridge=1 | failure=");
    }
}

}  // namespace

// The product's switcher and title bar on a real main window: both are its children, a
// press and release on the switcher cycles the stored GPU choice through the command
// table, and over the static settings backdrop the layout raises the switcher above it.
TEST(ComponentWiring, TheRealSwitcherCyclesTheGpuAndRisesOverTheBackdrop) {
    MainWindow main([](MainWindowEnvironment& e) {
        e.MakeGpuSwitcher = [clock = e.Time] { return std::make_unique<PlayerGpuSwitcher>(*clock); };
        e.MakeTitlebar = [] { return std::make_unique<PlayerTitlebar>(); };
    });
    PlayerHostWindow& host = *main.Host();
    const HWND window = main.Window;
    // The cycle is the choice of an engine not yet started: a started one would try each adapter,
    // and Wine has no integrated one. The prewarm's real timer would start it in a slow run.
    KillTimer(window, TIMER_VLC_PREWARM);
    EXPECT_TRUE(Inside::View(host).TitlebarActive);
    EXPECT_NE(FindWindowExW(window, nullptr, L"Z9IzevaVuvidaCustomTitlebarStrip", nullptr), nullptr);
    const HWND button = FindWindowExW(window, nullptr, L"Q9PlayerGpuSwitcher", nullptr);
    ASSERT_NE(button, nullptr);
    const GpuPreference stored = Inside::Settings(host).GPUChoice;

    Inside::Settings(host).GPUChoice = GpuPreference::Automatic;
    for (GpuPreference next : {GpuPreference::HighPerformance, GpuPreference::Integrated, GpuPreference::Automatic}) {
        SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        EXPECT_TRUE(main.PumpUntil([&] { return Inside::Settings(host).GPUChoice == next; })) << static_cast<int>(next);
    }
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));  // no press before it
    MSG posted;                                                 // what the release posted is in the queue already
    while (PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&posted);
    EXPECT_EQ(Inside::Settings(host).GPUChoice, GpuPreference::Automatic);

    const HWND backdrop = Inside::SettingsBackdrop(host);
    ASSERT_TRUE(SetPropertyValue(backdrop, kPropSettingsStaticBackdrop, 1));
    host.LayoutChildren();
    int buttonPlace = -1, backdropPlace = -1, place = 0;
    for (HWND child = GetTopWindow(window); child; child = GetWindow(child, GW_HWNDNEXT), ++place) {
        if (child == button) buttonPlace = place;
        if (child == backdrop) backdropPlace = place;
    }
    EXPECT_TRUE(IsWindowVisible(button));
    EXPECT_GE(buttonPlace, 0);
    EXPECT_LT(buttonPlace, backdropPlace) << "the switcher is above the backdrop";
    RemovePropW(backdrop, kPropSettingsStaticBackdrop);
    Inside::Settings(host).GPUChoice = stored;  // the close saves the settings for the next window
}

// The timeline preview's calls into the chrome: a new hover position hides the old picture,
// the same one touches nothing, the engine's picture arrives as the claimed record, and a
// cancel, a new open and a retired engine each hide it once.
TEST(ComponentWiring, TheTimelinePreviewIsHiddenAndShownWhereTheWindowSaysSo) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    const std::wstring next = folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\nkeyframe=1\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=600000\n"));
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    MainWindow& main = *wired.Main;
    ASSERT_TRUE(main.Play(clip));
    ASSERT_TRUE(z9test::WaitPlaying(main, clip));
    main.Clock.Advance(3001);  // past the open's transition, which refuses previews
    const auto command = [&](WORD id, LPARAM value) { SendMessageW(main.Window, WM_COMMAND, id, value); };
    const Calls hidden{"chrome.HideTimelinePreview()"};

    std::size_t first = wired.Journal->size();
    command(IDM_TIMELINE_PREVIEW, 2500);
    EXPECT_EQ(wired.Taken("chrome.", first), hidden);
    ASSERT_TRUE(main.PumpUntil([&] { return !wired.Taken("chrome.ShowTimelinePreview", first).empty(); }));
    // 150 s of 600: the record's own size and the time of the picture.
    EXPECT_EQ(wired.Taken("chrome.ShowTimelinePreview", first),
              (Calls{"chrome.ShowTimelinePreview(202,113,808,0.25,02:30)"}));

    const struct {
        const char* What;
        std::function<void()> Act;
        Calls Want;
    } rows[] = {
        {"the same position", [&] { command(IDM_TIMELINE_PREVIEW, 2500); }, {}},
        {"a cancel", [&] { command(IDM_TIMELINE_PREVIEW_CANCEL, 0); }, hidden},
        {"a cancel while not armed", [&] { command(IDM_TIMELINE_PREVIEW_CANCEL, 0); }, {}},
        {"a new open", [&] { ASSERT_TRUE(host.OpenMediaRequest(next, false, false)); }, hidden},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.What);
        first = wired.Journal->size();
        row.Act();
        EXPECT_EQ(wired.Taken({"chrome.HideTimelinePreview", "chrome.ShowTimelinePreview"}, first), row.Want);
    }
}

// A stuck player handed to the release worker takes the preview down with it.
TEST(ComponentWiring, AnEngineRetirementHidesTheTimelinePreview) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    const std::wstring next = folder.File(L"next.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\n"));
    ASSERT_TRUE(standin::WriteStandinMedia(next, "duration=600000\n"));
    enginetest::ScopedEnv retire(L"Q9_VIDEO_ASYNC_RETIRE_AB", L"1");
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    MainWindow& main = *wired.Main;
    VlcBackend& engine = Inside::Engine(host);
    ASSERT_TRUE(main.Play(clip));
    enginetest::StandinHold("stopping", true);
    ASSERT_TRUE(host.OpenMediaRequest(next, false, false));
    ASSERT_TRUE(main.PumpUntil([] { return enginetest::StandinHeldCalls("stopping") > 0; }));
    main.Clock.Advance(3000);
    engine.PumpPendingMediaSwitch();
    ASSERT_TRUE(engine.GetSwitchStatus().SwitchStopTimedOut);

    const std::size_t first = wired.Journal->size();
    host.RunUiPoll();
    EXPECT_EQ(Inside::Life(host).RetireState, 1);
    EXPECT_EQ(wired.Taken("chrome.HideTimelinePreview", first), (Calls{"chrome.HideTimelinePreview()"}));
    enginetest::StandinHold("stopping", false);
    EXPECT_TRUE(main.PumpUntil([&] { return engine.IsAsyncReleaseDone(); }));
}

TEST(ComponentWiring, TheDiagnosticsDisplayShowsWhyTheSettingsPanelIsLayered) {
    WiredWindow wired;
    PlayerHostWindow& host = wired.Host();
    wired.Panel->CompositionFailure = L"DCompositionCreateDevice (0x80004001)";
    host.ToggleDiagnostics();
    EXPECT_NE(Inside::Diagnostics(host).CurrentHudText().find(
                  L"Settings surface: Layered HWND fallback | failure=DCompositionCreateDevice (0x80004001)\r\n"),
              std::wstring::npos)
        << Inside::Diagnostics(host).CurrentHudText();
    Inside::Diagnostics(host).Close();
}
