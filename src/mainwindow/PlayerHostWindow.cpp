#include "mainwindow/PlayerHostWindow.h"

#include "mainwindow/WindowProperties.h"

PlayerHostWindow::PlayerHostWindow(MainWindowEnvironment environment)
    : Environment(std::move(environment)), Settings(AppearanceSettings::Load()), Engine(Environment.Engine) {}

bool PlayerHostWindow::IsWelcomeOverlayShowing() const {
    return VideoSurface && IsWindow(VideoSurface) && GetPropW(VideoSurface, kPropFirstLaunchWelcome) &&
           !GetPropW(VideoSurface, kPropFirstFramePresented);
}
