// The product's GPU switcher: a layered child button of the main window, drawn with GDI+
// in a 112-unit-wide space, showing the GPU choice and, while a switch runs and for
// 1250 ms after it ends, a light travelling round its outline. A release after a press on
// it posts WM_COMMAND IDM_GPU_SWITCH (6007) to the main window. The main window owns it;
// UI thread only (its timer 49 runs there too). Time comes from the clock handed in, the
// picture goes out through the push handed in; both must outlive the switcher.
#pragma once

#include "chrome/GpuSwitcher.h"
#include "chrome/LayeredPush.h"
#include "common/Clock.h"

#include <windows.h>

#include <cstdint>

// clamp(x / 0.158, 0.58, 1.08), or 1 when x is not finite.
float GlassMatteFactor(float x);
// The black over the glass for bright video: 0 unless Modern, adaptive and no dark mode,
// and 0 for an unmeasured (negative or not finite) luminance.
float ComputeGlassDimming(bool modern, bool adaptive, std::int32_t darkModePercent, bool strong, float luminance,
                          bool medium, float matteFactor);

class PlayerGpuSwitcher final : public GpuSwitcher {
public:
    explicit PlayerGpuSwitcher(const Clock& clock = SystemClock::Instance(),
                               const LayeredPush& push = SystemLayeredPush::Instance());
    ~PlayerGpuSwitcher() override;
    PlayerGpuSwitcher(const PlayerGpuSwitcher&) = delete;
    PlayerGpuSwitcher& operator=(const PlayerGpuSwitcher&) = delete;

    bool Create(HWND mainWindow) override;
    void Destroy() override;
    void Layout(std::int32_t clientWidth, std::int32_t clientHeight, bool modern, std::int32_t uiScalePercent,
                bool fullscreen) override;
    void Show(bool visible) override;
    void SetMode(std::int32_t mode) override;
    void SetAppearance(const AppearanceSettings& settings) override;
    void SetVideoBrightness(float luminance, bool strong, bool medium) override;
    void Flash() override;
    void Pulse(bool success) override;
    HWND ButtonWindow() const override { return Button; }

    void Paint();

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void StartAnimation(std::uint64_t end);
    float VisibleDimming() const;

    const Clock& Time;
    const LayeredPush& Push;
    HWND Owner = nullptr;
    HWND Button = nullptr;
    ULONG_PTR GdiplusToken = 0;  // 0 while GDI+ is not started by this switcher
    bool Visible = true;
    bool Modern = true;  // from the last Layout
    bool Hovered = false;
    bool TrackingLeave = false;
    bool Pressed = false;  // a left press on the button holds the capture
    bool Animating = false;
    bool Failed = false;
    float Luminance = -1.0f;  // -1: not measured
    bool Strong = false;
    bool Medium = false;
    std::int32_t Mode = 1;  // 0 Auto, 1 GPU, 2 iGPU
    AppearanceSettings Appearance;
    std::uint64_t AnimationStart = 0;
    std::uint64_t AnimationEnd = 0;  // 0: no end yet
};
