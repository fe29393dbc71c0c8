// The component recorders reach a test through the window environment's factories: each
// factory hands out its recorder, which records calls with their arguments and answers
// queries from its fields.
#include "ComponentRecorders.h"
#include "chrome/ViewerChromeWindows.h"
#include "gallery/PlayerGalleryWindow.h"
#include "mainwindow/PlayerHostWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using ::testing::ElementsAre;
using namespace z9test;

// Hands out `made` once and keeps a view of it for the test.
template <typename Recorder, typename Interface>
void Install(std::function<std::unique_ptr<Interface>()>& factory, Recorder*& view) {
    // The lambda holds the caller's pointer by reference, so that variable must outlive every call
    // of the factory. The pointer stays as it was until the factory runs; each run builds a new
    // recorder and points the view at the newest one.
    factory = [&view] {
        auto made = std::make_unique<Recorder>();
        view = made.get();
        // Ownership passes to the caller as the interface type, while the view keeps the recorder
        // type needed to reach Calls and the answer fields.
        return made;
    };
}

// Checks the default factories first, because Install overwrites them. Each recorder is then
// driven through its interface and inspected through its view, which shows that both refer to the
// same object.
TEST(ComponentRecorders, EveryFactoryHandsOutARecorderThatRecordsAndAnswers) {
    MainWindowEnvironment environment;
    // The temporary owner lives until the end of the full expression, so the cast still sees a
    // live object, which is destroyed right after the check.
    EXPECT_NE(dynamic_cast<PlayerSubtitleOverlay*>(environment.MakeSubtitleOverlay().get()), nullptr);
    EXPECT_NE(dynamic_cast<PlayerSettingsPanel*>(environment.MakeSettingsPanel().get()), nullptr);
    EXPECT_NE(dynamic_cast<PlayerGalleryWindow*>(environment.MakeGallery().get()), nullptr);
    EXPECT_NE(dynamic_cast<ViewerChromeWindows*>(environment.MakeViewerChrome().get()), nullptr);
    EXPECT_NE(dynamic_cast<PlayerGpuSwitcher*>(environment.MakeGpuSwitcher().get()), nullptr);
    EXPECT_NE(dynamic_cast<PlayerTitlebar*>(environment.MakeTitlebar().get()), nullptr);
    RecordingViewerChrome* chromeView = nullptr;
    RecordingGpuSwitcher* switcherView = nullptr;
    RecordingSettingsPanel* panelView = nullptr;
    RecordingSubtitleOverlay* overlayView = nullptr;
    RecordingGallery* galleryView = nullptr;
    Install(environment.MakeViewerChrome, chromeView);
    Install(environment.MakeGpuSwitcher, switcherView);
    Install(environment.MakeSettingsPanel, panelView);
    Install(environment.MakeSubtitleOverlay, overlayView);
    Install(environment.MakeGallery, galleryView);

    // From here chromeView is set, and it stays valid as long as this owner does.
    std::unique_ptr<ViewerChrome> chrome = environment.MakeViewerChrome();
    ViewerChromeState state;
    state.Title = L"a.mkv";
    state.TimeText = L"00:01 / 00:02";
    chrome->ApplyState(state);
    chrome->Layout(640, 360);
    // Set after creation on purpose: queries read the fields at the time of the call, so the new
    // values are seen at once.
    chromeView->CompositionActive = true;
    chromeView->CompositionFailure = L"no device";
    EXPECT_TRUE(chrome->IsCompositionActive());
    EXPECT_EQ(chrome->LastCompositionFailure(), L"no device");
    // Four calls went through the interface but only two are listed, as the two queries leave no
    // entry.
    EXPECT_THAT(chromeView->Calls, ElementsAre("ApplyState(a.mkv,00:01 / 00:02)", "Layout(640,360)"));

    std::unique_ptr<GpuSwitcher> switcher = environment.MakeGpuSwitcher();
    switcher->SetMode(2);
    switcher->Pulse(false);
    // The integer keeps its value while the bool false is written as 0.
    EXPECT_THAT(switcherView->Calls, ElementsAre("SetMode(2)", "Pulse(0)"));

    std::unique_ptr<SettingsPanel> panel = environment.MakeSettingsPanel();
    panel->Resize(800, 600, true);
    // Set directly, since no call on the recorder would make the panel visible.
    panelView->Visible = true;
    EXPECT_TRUE(panel->IsVisible());
    EXPECT_THAT(panelView->Calls, ElementsAre("Resize(800,600,1)"));

    std::unique_ptr<SubtitleOverlay> overlay = environment.MakeSubtitleOverlay();
    overlay->Update(1500000, 640, 360, true, 300, 6);
    overlay->Clear();
    // The time is written as plain digits and the flag as 1; a call without arguments keeps its
    // empty parentheses.
    EXPECT_THAT(overlayView->Calls, ElementsAre("Update(1500000,640,360,1,300,6)", "Clear()"));

    std::unique_ptr<PlayerGallery> gallery = environment.MakeGallery();
    gallery->SetSuspended(true);
    galleryView->Visible = true;
    galleryView->GridState = L"rows=0";
    EXPECT_TRUE(gallery->IsVisible());
    EXPECT_EQ(gallery->GridStateText(), L"rows=0");
    EXPECT_THAT(galleryView->Calls, ElementsAre("SetSuspended(1)"));
}

}  // namespace
