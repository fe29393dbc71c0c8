// How bright the video is behind the chrome: the staging texture that the composition
// copies sixteen pixels into and the smoothed band values read back from it. The sampler
// runs on whichever thread composes, under the output's RenderMutex. The user-interface
// thread switches sampling with an exchange of SamplingEnabled, clears the readings when it
// switches it off and reads them through the output's status, all without RenderMutex: so
// every member it touches is an atomic (relaxed: each is a value of its own). Reset ends a
// session's sampling; the counters survive it.
#pragma once

#include "video/LuminanceMath.h"
#include "video/VideoOutputStatus.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>

// One value read and written on several threads with no order to other memory.
template <typename T>
class Relaxed {
public:
    Relaxed(T initial = T{}) : Value(initial) {}
    operator T() const { return Value.load(std::memory_order_relaxed); }
    Relaxed& operator=(T value) {
        Value.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> Value;
};

struct LuminanceSampler {
    // Everything but the counters and SamplingEnabled back to its start; the state tells
    // whether sampling is wanted.
    void Reset() {
        Staging.Reset();
        CopyPending = false;
        LastCopyTick = 0;
        RetryTick = 0;
        ClearReadings();
        State = SamplingEnabled.load() ? LuminanceState::AwaitingOutput : LuminanceState::Disabled;
    }
    // The readings and what they were taken from.
    void ClearReadings() {
        Measured = false;
        Top = -1.0f;
        Bottom = -1.0f;
        DecodeMode = LuminanceDecodeMode::None;
        SourceFormat = DXGI_FORMAT_UNKNOWN;
        StagingFormat = DXGI_FORMAT_UNKNOWN;
        SourceWidth = 0;
        SourceHeight = 0;
        LastResult = S_OK;
        InputTransfer = 0;
        OutputTransfer = 0;
        PqOutput = false;
    }

    // The composing thread's own, under RenderMutex.
    Microsoft::WRL::ComPtr<ID3D11Texture2D> Staging;  // 4 x 4, receives the samples
    bool CopyPending = false;                         // copies issued and not read back
    std::uint64_t LastCopyTick = 0;
    std::uint64_t RetryTick = 0;  // no sampling before it; 0 = no back-off

    std::atomic<bool> SamplingEnabled{false};  // the main window wants the values
    Relaxed<bool> Measured{false};             // Top and Bottom hold a measurement
    Relaxed<float> Top{-1.0f};                 // 0..1; -1 none
    Relaxed<float> Bottom{-1.0f};
    Relaxed<LuminanceDecodeMode> DecodeMode{LuminanceDecodeMode::None};
    Relaxed<DXGI_FORMAT> SourceFormat{DXGI_FORMAT_UNKNOWN};  // of the texture sampled last
    Relaxed<DXGI_FORMAT> StagingFormat{DXGI_FORMAT_UNKNOWN};
    Relaxed<std::uint32_t> SourceWidth{0};
    Relaxed<std::uint32_t> SourceHeight{0};
    Relaxed<HRESULT> LastResult{S_OK};
    Relaxed<std::int32_t> InputTransfer{0};  // of the content format at the last sampling
    Relaxed<std::int32_t> OutputTransfer{0};
    Relaxed<bool> PqOutput{false};
    Relaxed<LuminanceState> State{LuminanceState::Disabled};
    std::atomic<std::uint64_t> Samples{0};    // successful read-backs
    std::atomic<std::uint64_t> BusyCount{0};  // read-backs the GPU was not ready for
    std::atomic<std::uint64_t> Failures{0};
};
