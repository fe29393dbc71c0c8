// RTX HDR applied by the output itself through the TrueHDR video processor. The request
// generation is odd while host HDR is requested and moves on at every change, so off then
// on is a fresh request; the user-interface thread changes it, libVLC's thread reads it
// and publishes the presented generation (both atomic). The processor and its textures
// are made on libVLC's thread under the output's RenderMutex and released with the shared
// frame texture.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>

struct HostHdrProcessing {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    void SetRequested(bool requested);
    // The processor, its textures and views, and every generation but the request's.
    void Release();

    std::atomic<std::uint64_t> RequestGeneration{0};
    std::atomic<std::uint64_t> PresentedGeneration{0};  // of the last presented host-HDR frame
    std::atomic<std::uint64_t> FailedGeneration{0};     // last generation that failed; not retried
    std::atomic<HRESULT> Error{S_OK};                   // its failure; the engine reads both
    std::uint64_t ProcessedGeneration = 0;              // processed in the current frame
    std::uint64_t FrameGeneration = 0;                  // composed into the pending frame

    ComPtr<ID3D11VideoProcessorEnumerator> VideoProcessorEnumerator;
    ComPtr<ID3D11VideoProcessor> VideoProcessor;
    ComPtr<ID3D11VideoContext> VideoContext;
    ComPtr<ID3D11Texture2D> InputTexture;
    ComPtr<ID3D11Texture2D> OutputTexture;
    ComPtr<ID3D11VideoProcessorInputView> InputView;
    ComPtr<ID3D11VideoProcessorOutputView> OutputView;
    ComPtr<ID3D11ShaderResourceView> OutputSrv;  // the output as a shader input
};
