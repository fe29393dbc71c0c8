// What the last display probe found out about the display under the surface window, and
// the DXGI factory the probe keeps. The probe runs on the user-interface thread; libVLC's
// thread reads the atomic members without a lock. ForgetSession clears what a new session
// must find out again; the factory goes with its own Shutdown step under FactoryMutex.
#pragma once

#include <windows.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <mutex>

struct DisplayProbeState {
    void ForgetSession() {
        ProbeFresh.store(false);
        DisplayHdr.store(false);
        BitsPerColor.store(0);
        ColorSpace.store(0);
        PeakNits.store(0);
    }

    std::atomic<float> SdrWhiteScale{1.0f};  // SDR white level over 80 nits
    std::atomic<bool> ProbeFresh{false};     // the last probe succeeded
    std::atomic<bool> DisplayHdr{false};     // HDR10 colour space; kept when a probe fails
    bool AdvancedColorEnabled = false;
    bool AdvancedColorValid = false;   // AdvancedColorEnabled was read for ProbedMonitor
    HMONITOR ProbedMonitor = nullptr;  // of the last probe that found one
    std::atomic<std::uint32_t> BitsPerColor{0};
    std::atomic<std::uint32_t> ColorSpace{0};  // a DXGI colour space
    std::atomic<std::uint32_t> PeakNits{0};

    std::mutex FactoryMutex;  // guards CachedFactory; never held with another lock of the output
    Microsoft::WRL::ComPtr<IDXGIFactory1> CachedFactory;
};
