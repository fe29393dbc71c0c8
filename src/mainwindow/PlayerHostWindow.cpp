/*
 * Builds and tears down the window's state, counts nested modal calls so a deferred close waits
 * for the outermost, and derives overlay and aspect values from current state.
 */
#include "mainwindow/PlayerHostWindow.h"

#include "chrome/ChromeMetrics.h"
#include "mainwindow/WindowProperties.h"

// Environment is declared first, so it is already filled when the later members read it.
PlayerHostWindow::PlayerHostWindow(MainWindowEnvironment environment)
    : Environment(std::move(environment)),
      Settings(AppearanceSettings::Load()),
      Engine(Environment.Engine),
      ProgressWriter(Environment.Writer),
      HistoryClear(Environment.Writer.Stores, Environment.Writer.JournalLockWaitMs, Environment.HistoryWorkerStart),
      HistoryMutation(Environment.Writer.Stores, Environment.Writer.JournalLockWaitMs, Environment.HistoryWorkerStart) {
}

// The watchdog is declared before the components and would outlive them, so it is stopped
// explicitly first.
PlayerHostWindow::~PlayerHostWindow() { MoveWatchdog.Stop(); }

ModalScope::ModalScope(PlayerHostWindow& host) : Host(host) { ++Host.Lifetime.ModalDepth; }

ModalScope::~ModalScope() {
    // With two nested scopes the inner one leaves depth 1 and returns; the outer reaches 0 and
    // posts.
    if (--Host.Lifetime.ModalDepth > 0 || !Host.Lifetime.CloseDeferred) return;
    // Cleared first, so a later scope does not post the same close again.
    Host.Lifetime.CloseDeferred = false;
    PostMessageW(Host.MainWindow, WM_CLOSE, 0, 0);
}

bool PlayerHostWindow::IsWelcomeOverlayShowing() const {
    return VideoSurface && IsWindow(VideoSurface) && GetPropW(VideoSurface, kPropFirstLaunchWelcome) &&
           !GetPropW(VideoSurface, kPropFirstFramePresented);
}

std::int32_t PlayerHostWindow::ComputeOverlayInset(std::int32_t width, std::int32_t height) const {
    const float dpiScale = static_cast<float>(GetDpiForWindow(MainWindow)) / 96.0f;
    return OverlayBottomLimit(width, height, dpiScale, Settings.UiScalePercent, Settings.Modern, Frame.Fullscreen);
}

void UpdateDisplayAspect(VlcBackend& engine, const MediaStreamInfo& info) {
    float frame = 0.0f;
    float display = 0.0f;
    if (info.Width != 0 && info.Height != 0) {
        frame = static_cast<float>(info.Width) / static_cast<float>(info.Height);
        // 720x576 with sample aspect 16:15 gives frame 1.25 and display 1.333; an unknown sample
        // aspect counts as square pixels.
        display = info.SampleAspectNum != 0 && info.SampleAspectDen != 0
                      ? static_cast<float>(info.SampleAspectNum) * frame / static_cast<float>(info.SampleAspectDen)
                      : frame;
    }
    engine.VideoOutput().SetAspects(frame, display);
}
