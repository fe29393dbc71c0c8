// The texture a decoded frame is handed over in: libVLC renders into it on its own
// device, the output composes from it on the host device. Made by the output callbacks on
// libVLC's thread and used under the output's RenderMutex; released at the end of a
// session. KeyedSharing is chosen at every Initialize; the reuse count survives sessions.
// The size, the error and the reuse count are read by the user-interface thread through
// the output's status, so they are atomic.
#pragma once

#include "video/SharedTextureHandle.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>

struct SharedFrameTexture {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // Everything but the sharing mode and the reuse count.
    void Release();

    ComPtr<ID3D11Texture2D> Texture;     // on the host device
    ComPtr<ID3D11Texture2D> VlcTexture;  // the same texture opened on libVLC's device
    ComPtr<IDXGIKeyedMutex> KeyedMutex;
    ComPtr<IDXGIKeyedMutex> VlcKeyedMutex;
    ComPtr<ID3D11ShaderResourceView> View;
    ComPtr<ID3D11RenderTargetView> VlcRenderTarget;
    SharedTextureHandle Handle;
    DXGI_FORMAT Format = DXGI_FORMAT_UNKNOWN;
    std::atomic<std::uint32_t> Width{0};
    std::atomic<std::uint32_t> Height{0};
    std::atomic<std::uint64_t> ReuseCount{0};
    std::atomic<HRESULT> Error{S_OK};  // the last failure making the texture, S_OK after success
    bool KeyedSharing = true;          // share through keyed mutexes and NT handles
};
