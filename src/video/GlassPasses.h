// The frosted glass behind the on-video chrome: its three programs (horizontal and
// vertical blur, rounded composite) with their constant buffer, blend and scissor states,
// built at Initialize and released by Shutdown on the user-interface thread, and the two
// ping-pong blur textures that the composition makes per size under the output's
// RenderMutex. The main window's request (regions, strength, whether glass is wanted)
// arrives on the user-interface thread under RequestLock, and the composition copies it
// once per frame, so a frame sees one consistent set. Error and CompositeCount are read
// by other threads without a lock.
#pragma once

#include "video/GlassRegion.h"
#include "video/PipelineObjects.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

struct GlassRequest {
    GlassRegionSet Regions = {};
    std::int32_t Strength = 70;  // matte strength 0..100
    bool Requested = false;      // enabled with a strength above 0
};

struct GlassPasses {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // Optional: stops at the first failure, whose HRESULT is left in Error; the states are
    // made only when the three programs exist, and ShadersReady says all of it succeeded.
    void CreatePrograms(const ProgramBuild& build);
    void ReleasePrograms();  // also forgets the request
    void ReleaseTargets();
    // Strength clamped to 0..100; glass is requested only when enabled with a strength above 0.
    void SetRequest(const GlassRegionSet& regions, bool enabled, std::int32_t strength);
    GlassRequest Request() const;

    ComPtr<ID3D11PixelShader> HorizontalShader;
    ComPtr<ID3D11PixelShader> VerticalShader;
    ComPtr<ID3D11PixelShader> CompositeShader;
    ComPtr<ID3D11Buffer> Constants;  // 48 bytes: texelStep, clipRect, outputInfo
    ComPtr<ID3D11BlendState> BlendState;
    ComPtr<ID3D11RasterizerState> ScissorRasterizerState;
    bool ShadersReady = false;
    std::atomic<HRESULT> Error{S_OK};

    ComPtr<ID3D11Texture2D> BlurTextures[2];
    ComPtr<ID3D11RenderTargetView> BlurTargets[2];
    ComPtr<ID3D11ShaderResourceView> BlurViews[2];
    std::int32_t BlurWidth = 0;
    std::int32_t BlurHeight = 0;

    std::atomic<std::uint64_t> CompositeCount{0};  // frames in which a region was composed

private:
    mutable std::mutex RequestLock;  // guards Wanted
    GlassRequest Wanted;

    bool CompileProgram(const ProgramBuild& build, const char* entryPoint, ComPtr<ID3D11PixelShader>& shader);
};
