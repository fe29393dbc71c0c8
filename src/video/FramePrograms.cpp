/*
 * Compiles the shaders that convert a decoded frame and creates the fixed Direct3D objects they
 * are drawn with. Bytecode is compiled first and then turned into device objects, and each
 * required step stops at its first failure with a text naming it. Objects made before a failure
 * stay in their members until Release or a later build replaces them. The HLG program is the
 * exception: its failure is swallowed and shows only as an empty pointer.
 */
#include "video/FramePrograms.h"

#include "video/VideoFailureText.h"

#include <cfloat>

bool FramePrograms::Create(const ProgramBuild& build, std::wstring& error) {
    ID3D11Device* device = build.Device;
    ComPtr<ID3DBlob> vertexCode, pixelCode, messages;

    HRESULT hr = build.Compiler.Compile(build.Sources.VideoOutput, "VSMain", "vs_4_0", vertexCode, messages);
    if (FAILED(hr)) {
        error = FormatShaderCompileFailure(L"D3DCompile(VSMain/vs_4_0)", hr, messages.Get());
        return false;
    }
    hr = build.Compiler.Compile(build.Sources.VideoOutput, "PSMain", "ps_4_0", pixelCode, messages);
    if (FAILED(hr)) {
        error = FormatShaderCompileFailure(L"D3DCompile(PSMain/ps_4_0)", hr, messages.Get());
        return false;
    }
    // The null argument is the class linkage, which these programs do not use.
    hr = device->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr,
                                    &VideoVertexShader);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreateVertexShader", hr);
        return false;
    }
    // Direct3D 11 wants constant buffer sizes in multiples of 16 bytes; 32 leaves room for two
    // four-float vectors.
    hr = CreateConstantBuffer(device, 32, CropConstants);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreateBuffer (video UV crop)", hr);
        return false;
    }
    hr = device->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr,
                                   &VideoPixelShader);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreatePixelShader", hr);
        return false;
    }

    std::wstring transferError;
    // The second program is not tried when the first fails, so transferError belongs to the one
    // that stopped the build. If it is empty, a general text is used so the caller still gets a
    // reason.
    if (!build.CompileVideoPixelShader(transferError, "PSSdrToScRgb", SdrToScRgbShader) ||
        !build.CompileVideoPixelShader(transferError, "PSPqToScRgb", PqToScRgbShader)) {
        error = transferError.empty() ? L"Could not create the scRGB transfer shaders." : transferError;
        return false;
    }
    return true;
}

HRESULT FramePrograms::CreatePqEncoder(const ProgramBuild& build, ComPtr<ID3DBlob>& messages, bool& compiled) {
    return build.CompilePixelProgram(build.Sources.Hdr10Present, "PSSceneToPq", SceneToPqShader, messages, compiled);
}

void FramePrograms::CreateHlgProgram(const ProgramBuild& build) {
    std::wstring ignored;
    // The reset also drops a program left from an earlier build, so after a failure the pointer is
    // null and not stale.
    if (!build.CompileVideoPixelShader(ignored, "PSHlgToScRgb", HlgToScRgbShader)) HlgToScRgbShader.Reset();
}

// Linear filtering smooths scaling, and clamping repeats the edge texel, so samples just outside
// the picture do not wrap in colour from the opposite side. The anisotropy and comparison fields
// have no effect with this filter.
bool FramePrograms::CreateSampler(ID3D11Device* device, std::wstring& error) {
    D3D11_SAMPLER_DESC sampler = {};
    sampler.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    sampler.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MipLODBias = 0.0f;
    sampler.MaxAnisotropy = 1;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = FLT_MAX;
    LinearClampSampler.Reset();
    const HRESULT hr = device->CreateSamplerState(&sampler, &LinearClampSampler);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreateSamplerState", hr);
        return false;
    }
    return true;
}

void FramePrograms::Release() {
    SceneToPqShader.Reset();
    LinearClampSampler.Reset();
    PqToScRgbShader.Reset();
    HlgToScRgbShader.Reset();
    SdrToScRgbShader.Reset();
    VideoPixelShader.Reset();
    VideoVertexShader.Reset();
    CropConstants.Reset();
}
