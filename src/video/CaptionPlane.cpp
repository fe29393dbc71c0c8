/*
 * Builds the caption programs and their blend state as one set and releases them apart from the
 * plane, because the set lasts a session while the plane goes with each shared texture.
 */
#include "video/CaptionPlane.h"

void CaptionPlane::CreatePrograms(const ProgramBuild& build) {
    auto compile = [&](const char* entryPoint, ComPtr<ID3D11PixelShader>& shader) {
        ComPtr<ID3DBlob> messages;
        bool compiled = false;
        return SUCCEEDED(
            build.CompilePixelProgram(build.Sources.CaptionOverlay, entryPoint, shader, messages, compiled));
    };
    const D3D11_BLEND_DESC blend = OverBlend(D3D11_COLOR_WRITE_ENABLE_ALL);
    // The first failure ends the chain and drops all three, so BlendState, made last, is set only
    // when both programs are.
    if (!compile("PSCaptionToSdr", ToSdrShader) || !compile("PSCaptionToScRgb", ToScRgbShader) ||
        FAILED(build.Device->CreateBlendState(&blend, &BlendState))) {
        ToSdrShader.Reset();
        ToScRgbShader.Reset();
        BlendState.Reset();
    }
}

void CaptionPlane::ReleasePrograms() {
    BlendState.Reset();
    ToSdrShader.Reset();
    ToScRgbShader.Reset();
}

void CaptionPlane::ReleasePlane() {
    View.Reset();
    VlcTarget.Reset();
    KeyedMutex.Reset();
    VlcKeyedMutex.Reset();
    Texture.Reset();
    VlcTexture.Reset();
    SharedHandle.Reset();
    Armed = false;
    Ready = false;
    Disabled = false;
}
