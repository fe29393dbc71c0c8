// The timers the chrome sets on its own windows (never on the main window, whose ids are
// in common/MainWindowTimerIds.h). The numbers are fixed: logs name them.
#pragma once

#include <windows.h>

// Set on the GPU switcher's button: steps its travelling light.
constexpr UINT_PTR TIMER_GPU_SWITCHER_ANIMATION = 49;
constexpr UINT kGpuSwitcherAnimationMs = 40;
