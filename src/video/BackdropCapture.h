// The small copy of the last frame behind the settings panel: the three programs that
// tone-map a frame into an SDR picture (built at Initialize, released by Shutdown on the
// user-interface thread), the 960 x 540 render texture with its staging copy that the
// composition fills on libVLC's thread under the output's RenderMutex, the capture
// settings the media engine writes and the invalid-frame flag set at a media open (both
// atomic: the user-interface thread writes them), and the last captured frame under
// FrameMutex.
#pragma once

#include "video/PipelineObjects.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

struct CapturedFrame {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint64_t Sequence = 0;
    bool NeedsToneMap = false;  // it came from HDR or linear content
    std::vector<std::uint8_t> Pixels;
};

struct BackdropCapture {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // Optional: the HLG program alone, the PQ and linear ones both or neither.
    void CreatePrograms(const ProgramBuild& build);
    void ReleasePrograms();
    // The capture resources and the last frame; the programs and settings stay.
    void Release();

    ComPtr<ID3D11PixelShader> PqToBackdropShader;
    ComPtr<ID3D11PixelShader> HlgToBackdropShader;
    ComPtr<ID3D11PixelShader> LinearToBackdropShader;

    ComPtr<ID3D11Texture2D> Texture;  // 960 x 540 BGRA render texture
    ComPtr<ID3D11Texture2D> Staging;
    ComPtr<ID3D11RenderTargetView> Target;
    bool Pending = false;        // a staging copy is in flight
    std::uint64_t LastTick = 0;  // when the last copy started; 0 when none
    bool NeedsToneMap = false;   // the copy in flight came from HDR or linear content
    std::uint64_t Sequence = 0;  // captures stored

    std::atomic<bool> Enabled{false};  // written by the media engine
    std::atomic<std::uint32_t> IntervalMs{330};
    std::atomic<bool> FrameInvalid{false};  // a new media's format is not known yet

    std::mutex FrameMutex;  // guards LastFrame
    CapturedFrame LastFrame;
};
