// libVLC's captions over the video: the two programs that lay the caption plane over
// the frame with their blend state, built at Initialize and released by Shutdown on the
// user-interface thread, and the plane itself, a second texture shared between the two
// devices into which libVLC draws its subpictures. The plane is made by the output
// callbacks and used under the output's RenderMutex; it is released with the shared
// frame texture. The flags say what the plane is in the current frame: armed between the
// enter and the leave call (libVLC may draw into it), ready while the leave call composes
// it, disabled after a failed keyed-mutex step until the plane is made again.
#pragma once

#include "video/PipelineObjects.h"
#include "video/SharedTextureHandle.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

struct CaptionPlane {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // Optional: when one of the three fails, neither program is kept and the output draws
    // no captions of its own.
    void CreatePrograms(const ProgramBuild& build);
    void ReleasePrograms();
    // Also clears the three flags.
    void ReleasePlane();

    ComPtr<ID3D11PixelShader> ToSdrShader;
    ComPtr<ID3D11PixelShader> ToScRgbShader;
    ComPtr<ID3D11BlendState> BlendState;

    ComPtr<ID3D11Texture2D> Texture;     // on the host device
    ComPtr<ID3D11Texture2D> VlcTexture;  // the same plane opened on libVLC's device
    ComPtr<ID3D11ShaderResourceView> View;
    ComPtr<ID3D11RenderTargetView> VlcTarget;
    ComPtr<IDXGIKeyedMutex> KeyedMutex;
    ComPtr<IDXGIKeyedMutex> VlcKeyedMutex;
    SharedTextureHandle SharedHandle;
    bool Armed = false;
    bool Ready = false;
    bool Disabled = false;
};
