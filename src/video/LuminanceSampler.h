// How bright the video is behind the chrome: the staging texture that the composition
// copies sixteen pixels into and the smoothed band values read back from it. The sampler
// runs on whichever thread composes, under the output's RenderMutex; the user-interface
// thread reads the values through the output's status (the counters are atomic, the
// bands single floats). Release ends a session's sampling; the counters survive it.
#pragma once

#include "video/VideoOutputStatus.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>

struct LuminanceSampler {
    void Release() {
        Staging.Reset();
        CopyPending = false;
    }

    Microsoft::WRL::ComPtr<ID3D11Texture2D> Staging;  // 4 x 4, receives the samples
    bool CopyPending = false;                         // copies issued and not read back
    bool Measured = false;                            // Top and Bottom hold a measurement
    float Top = -1.0f;
    float Bottom = -1.0f;
    std::uint32_t SourceWidth = 0;                    // size of the texture sampled last
    std::uint32_t SourceHeight = 0;
    LuminanceState State = LuminanceState::Disabled;
    std::atomic<std::uint64_t> Samples{0};            // successful read-backs
    std::atomic<std::uint64_t> BusyCount{0};          // read-backs the GPU was not ready for
    std::atomic<std::uint64_t> Failures{0};
};
