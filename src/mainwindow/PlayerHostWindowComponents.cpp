// The main window's calls into the components over the video: each event that reaches
// several of them has one member here, calling those present in their fixed order.
#include "mainwindow/PlayerHostWindow.h"

#include <algorithm>

namespace {

// A component that is made and created on the main window; null when absent or its
// Create failed.
template <typename Component>
std::unique_ptr<Component> MakeOnWindow(const std::function<std::unique_ptr<Component>()>& make, HWND window) {
    // An empty factory is allowed and gives null, which lets the window run without that
    // component.
    std::unique_ptr<Component> component = make ? make() : nullptr;
    // A component whose Create fails is destroyed here, so the rest of the class needs only a null
    // check to know that it is usable.
    if (component && !component->Create(window)) component.reset();
    return component;
}

}  // namespace

// Builds the optional components in a fixed order and leaves a null pointer for each that is
// absent or failed; none of these failures stops the others.
void PlayerHostWindow::CreateComponents() {
    // Remembers whether a factory was supplied. A null result alone cannot tell a component that
    // was left out, which is silent, from one that failed, which sets a notice.
    const bool galleryMade = static_cast<bool>(Environment.MakeGallery);
    Gallery = MakeOnWindow(Environment.MakeGallery, MainWindow);
    if (galleryMade && !Gallery) Status.LastNotice = L"Gallery initialization failed";
    const bool panelMade = static_cast<bool>(Environment.MakeSettingsPanel);
    Panel = MakeOnWindow(Environment.MakeSettingsPanel, MainWindow);
    if (panelMade && !Panel) Status.LastNotice = L"Settings panel initialization failed";
    if (Gallery) Gallery->RefreshTheme(Settings.Modern);
    const bool chromeMade = static_cast<bool>(Environment.MakeViewerChrome);
    Chrome = MakeOnWindow(Environment.MakeViewerChrome, MainWindow);
    // LastNotice holds a single text, so a later failure replaces an earlier one: if the gallery
    // and the chrome both fail, only the chrome's message remains.
    if (chromeMade && !Chrome) Status.LastNotice = L"Q9 chrome compositor initialization failed";
    if (Environment.MakeSubtitleOverlay) {
        Subtitles = Environment.MakeSubtitleOverlay();
        // The overlay does not go through MakeOnWindow because its scale is set between making and
        // creating it. A setting of 150 percent becomes 1.5.
        if (Subtitles) Subtitles->SetTextScale(static_cast<float>(Settings.SubtitleScalePercent) / 100.0f);
        if (Subtitles && !Subtitles->Create(MainWindow)) {
            Subtitles.reset();
            LogLine(L"EXTERNAL_SUBTITLE_OVERLAY_UNAVAILABLE");
        }
    }
    const bool switcherMade = static_cast<bool>(Environment.MakeGpuSwitcher);
    Switcher = MakeOnWindow(Environment.MakeGpuSwitcher, MainWindow);
    if (switcherMade && !Switcher) Status.LastNotice = L"GPU selector initialization failed";
    // Comes last because SetGpuMode does nothing while Switcher is null.
    SetGpuMode(static_cast<std::int32_t>(Settings.GPUChoice));
}

// Calls Destroy but leaves the pointers set, so a null check elsewhere still passes after this.
void PlayerHostWindow::DestroyComponents() {
    if (Panel) Panel->Destroy();
    if (Chrome) Chrome->Destroy();
    if (Gallery) Gallery->Destroy();
    if (Switcher) Switcher->Destroy();
    if (Titlebar) Titlebar->Destroy();
}

// Lays out each component that exists as a separately timed step. The title bar takes part three
// times: its theme first, then its visibility, and its geometry at the end.
void PlayerHostWindow::LayOutComponents(const LayoutStepContext& context, std::int32_t width, std::int32_t height) {
    // Read once and shared by the steps, so the gallery and the bars follow the same answer
    // throughout the pass.
    const bool panelVisible = SettingsPanelVisible();
    // The bars and the switcher: hidden with the gallery or in a fullscreen transition, kept
    // over an open settings panel.
    const bool barsShown = !FullscreenTransition.Active && !Settings.Explorer && (panelVisible || !View.ChromeHidden);
    if (Gallery) {
        RunTimedLayoutStep(context, L"gallery_layout", [&] {
            // With the panel open the gallery is hidden before its colors and size change; the
            // Show at the end of the step then keeps it hidden.
            if (panelVisible) Gallery->Show(false);
            Gallery->ApplyThemeColors(Settings);
            Gallery->SetTextScale(Settings.UiScalePercent);
            Gallery->Layout(width, height);
            // The setting alone is not enough: with Explorer on and the panel open, the gallery
            // stays hidden until a layout pass after the panel has closed.
            Gallery->Show(Settings.Explorer && !panelVisible);
        });
    }
    if (Titlebar) RunTimedLayoutStep(context, L"titlebar_mode", [&] { Titlebar->SetModernTheme(Settings.Modern); });
    if (Panel) {
        RunTimedLayoutStep(context, L"settings_panel_layout", [&] { Panel->Resize(width, height, !Frame.Fullscreen); });
    }
    if (Titlebar) RunTimedLayoutStep(context, L"titlebar_visibility", [this] { LayoutTitlebarVisibilityStep(); });
    if (Chrome) {
        RunTimedLayoutStep(context, L"chrome_layout", [&] {
            Chrome->Layout(width, height);
            Chrome->SetVisible(barsShown);
        });
    }
    if (Switcher) {
        RunTimedLayoutStep(context, L"gpu_switch_layout", [&] {
            Switcher->SetAppearance(Settings);
            Switcher->Layout(width, height, Settings.Modern, Settings.UiScalePercent, Frame.Fullscreen);
            Switcher->Show(barsShown);
        });
    }
    if (Titlebar) {
        RunTimedLayoutStep(context, L"titlebar_layout",
                           [&] { Titlebar->Layout(width, height, Settings.UiScalePercent); });
    }
}

void PlayerHostWindow::LayOutOverlays(const LayoutStepContext& context, std::int32_t width, std::int32_t height) {
    const bool panelVisible = SettingsPanelVisible();
    HWND panel = Panel ? Panel->PanelWindow() : nullptr;
    // IsWindow guards against a handle whose window has already been destroyed.
    if (panelVisible && panel && IsWindow(panel)) {
        RunTimedLayoutStep(context, L"settings_panel_raise", [&] {
            SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        });
    }
    // Without cues the overlay is neither positioned nor raised.
    if (Subtitles && Subtitles->HasCues()) {
        RunTimedLayoutStep(context, L"subtitle_overlay_layout", [&] {
            UpdateSubtitleOverlay(width, height);
            Subtitles->RaiseZOrder();
        });
    }
}

// The order of the calls sets the stacking, since each window raised goes above those before it:
// chrome, switcher button, title bar, then the settings panel on top.
void PlayerHostWindow::RaiseOverlays() {
    // While the gallery shows or a fullscreen transition runs, the chrome, switcher and title bar
    // are hidden and not raised.
    const bool chromeOverBackdrop = !GalleryShown() && !FullscreenTransition.Active;
    if (Chrome) {
        Chrome->SetVisible(chromeOverBackdrop);
        if (chromeOverBackdrop) Chrome->BringToTop();
    }
    if (Switcher) {
        Switcher->Show(chromeOverBackdrop);
        HWND button = Switcher->ButtonWindow();
        if (chromeOverBackdrop && button && IsWindow(button)) {
            SetWindowPos(button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        }
    }
    if (Titlebar) {
        Titlebar->Show(chromeOverBackdrop && View.TitlebarActive && !Frame.Fullscreen);
        if (chromeOverBackdrop) Titlebar->BringToTop();
    }
    HWND panel = Panel ? Panel->PanelWindow() : nullptr;
    // Raised whatever the condition above says. No show flag is passed, so a hidden panel stays
    // hidden.
    if (panel && IsWindow(panel)) SetWindowPos(panel, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void PlayerHostWindow::ShowChromeComponents(bool visible) {
    // An open settings panel keeps the chrome up even when the caller asks to hide it. The gallery
    // and a fullscreen transition overrule both: with the gallery shown, a request for visible
    // still hides.
    const bool kept = visible || SettingsPanelVisible();
    const bool allowed = !GalleryShown() && !FullscreenTransition.Active;
    if (Chrome) Chrome->SetVisible(allowed && kept);
    // The title bar does not receive the computed value; it settles its visibility in the same
    // step the layout pass uses.
    LayoutTitlebarVisibilityStep();
    if (Switcher) Switcher->Show(allowed && kept);
}

void PlayerHostWindow::OnStatusStateChanged() {
    if (Chrome) Chrome->ApplyState(View.ChromeState);
    UpdateGpuGlassRegions();
    if (Switcher) {
        // The switcher gets the settings before the brightness values, which come from the same
        // ChromeState the chrome was just given.
        Switcher->SetAppearance(Settings);
        Switcher->SetVideoBrightness(View.ChromeState.LuminanceTop, View.ChromeState.HdrPresentation,
                                     View.ChromeState.SdrOnHdrDisplay);
    }
}

void PlayerHostWindow::SuspendGallery(bool suspended) {
    if (Gallery) Gallery->SetSuspended(suspended);
}

void PlayerHostWindow::OnPlaybackHistoryChanged() {
    if (Gallery) Gallery->OnPlaybackHistoryChanged();
}

void PlayerHostWindow::OnThemeChanged() {
    if (Gallery) Gallery->OnThemeChanged();
    if (Chrome) Chrome->InvalidateAndRepaint();
    if (Panel) Panel->InvalidateScene();
}

void PlayerHostWindow::SetGpuMode(std::int32_t mode) {
    if (Switcher) Switcher->SetMode(mode);
}

void PlayerHostWindow::FlashGpu() {
    if (Switcher) Switcher->Flash();
}

void PlayerHostWindow::PulseGpu(bool success) {
    if (Switcher) Switcher->Pulse(success);
}

bool PlayerHostWindow::SettingsPanelVisible() const { return Panel && Panel->IsVisible(); }

// The output handle is written in both cases and is null when the panel is closed, so a caller
// need not clear it first.
bool PlayerHostWindow::SettingsPanelOpen(HWND& panelWindow) const {
    panelWindow = SettingsPanelVisible() ? Panel->PanelWindow() : nullptr;
    return SettingsPanelVisible();
}

bool PlayerHostWindow::ChromeComposited() const { return Chrome && Chrome->IsCompositionActive(); }

// A missing chrome also reports as layered, since ChromeComposited is false without one.
const wchar_t* PlayerHostWindow::CompositorName() const { return ChromeComposited() ? L"dcomp" : L"layered"; }

// Without a gallery component the saved setting answers instead, so this can be true when
// ShownGallery returns null.
bool PlayerHostWindow::GalleryShown() const { return Gallery ? Gallery->IsVisible() : Settings.Explorer; }

bool PlayerHostWindow::GalleryHoldsEscape() const { return Gallery && Gallery->SortPopupOpen(); }

// A borrowed pointer, null unless the gallery exists and is visible; ownership stays with the
// member.
PlayerGallery* PlayerHostWindow::ShownGallery() const { return Gallery && Gallery->IsVisible() ? Gallery.get() : nullptr; }
