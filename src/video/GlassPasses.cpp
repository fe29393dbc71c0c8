/*
 * Builds the blur and composite programs with their drawing states, and holds the request that
 * says where and how strongly to draw glass. Programs and states are built in order, with the
 * first failure kept in Error. The request is written and copied whole under its own lock, so a
 * reader never sees regions from one call with the strength of another.
 */
#include "video/GlassPasses.h"

bool GlassPasses::CompileProgram(const ProgramBuild& build, const char* entryPoint, ComPtr<ID3D11PixelShader>& shader) {
    ComPtr<ID3DBlob> messages;
    bool compiled = false;
    const HRESULT hr = build.CompilePixelProgram(build.Sources.GpuGlass, entryPoint, shader, messages, compiled);
    if (FAILED(hr)) Error.exchange(hr);
    return SUCCEEDED(hr);
}

void GlassPasses::CreatePrograms(const ProgramBuild& build) {
    if (!CompileProgram(build, "PSGlassHorizontal", HorizontalShader) ||
        !CompileProgram(build, "PSGlassVertical", VerticalShader) ||
        !CompileProgram(build, "PSGlassComposite", CompositeShader)) {
        return;
    }
    // Only red, green and blue are written, so the target's alpha keeps its value under the glass.
    const D3D11_BLEND_DESC blend =
        OverBlend(D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_GREEN | D3D11_COLOR_WRITE_ENABLE_BLUE);
    D3D11_RASTERIZER_DESC rasterizer = {};
    rasterizer.FillMode = D3D11_FILL_SOLID;
    // Without culling the winding order of the drawn triangles does not matter. With the scissor
    // test on, drawing is limited to the scissor rectangle, which must be set before a draw.
    rasterizer.CullMode = D3D11_CULL_NONE;
    rasterizer.FrontCounterClockwise = FALSE;
    rasterizer.DepthClipEnable = TRUE;
    rasterizer.ScissorEnable = TRUE;
    ScissorRasterizerState.Reset();
    // Each creation runs only if the one before succeeded, so hr ends as the first failure, or as
    // success, which also clears an older error.
    HRESULT hr = CreateConstantBuffer(build.Device, 48, Constants);
    if (SUCCEEDED(hr)) hr = build.Device->CreateBlendState(&blend, &BlendState);
    if (SUCCEEDED(hr)) hr = build.Device->CreateRasterizerState(&rasterizer, &ScissorRasterizerState);
    Error.store(hr);
    ShadersReady = SUCCEEDED(hr);
}

void GlassPasses::ReleasePrograms() {
    ScissorRasterizerState.Reset();
    BlendState.Reset();
    Constants.Reset();
    HorizontalShader.Reset();
    VerticalShader.Reset();
    CompositeShader.Reset();
    ShadersReady = false;
    std::lock_guard<std::mutex> requestLock(RequestLock);
    Wanted.Requested = false;
}

void GlassPasses::SetRequest(const GlassRegionSet& regions, bool enabled, std::int32_t strength) {
    // 150 becomes 100 and -5 becomes 0; a strength of 0 then turns the request off even when
    // enabled is true.
    const std::int32_t clamped = strength < 0 ? 0 : strength > 100 ? 100 : strength;
    std::lock_guard<std::mutex> requestLock(RequestLock);
    Wanted.Strength = clamped;
    Wanted.Regions = regions;
    Wanted.Requested = enabled && clamped > 0;
}

GlassRequest GlassPasses::Request() const {
    std::lock_guard<std::mutex> requestLock(RequestLock);
    return Wanted;
}

void GlassPasses::ReleaseTargets() {
    for (int i = 0; i < 2; ++i) {
        BlurTextures[i].Reset();
        BlurTargets[i].Reset();
        BlurViews[i].Reset();
    }
    BlurWidth = 0;
    BlurHeight = 0;
}
