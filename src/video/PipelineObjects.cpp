/*
 * Turns shader source into pixel shaders and fills in the descriptions of a constant buffer and a
 * blend. CompileVideoPixelShader goes through CompilePixelProgram, which compiles first and then
 * hands the bytecode to the device; the flag it reports back picks the failure text. The buffer
 * and blend builders stand apart from this and keep no state.
 */
#include "video/PipelineObjects.h"

#include "video/VideoFailureText.h"

using Microsoft::WRL::ComPtr;

namespace {

// Widens byte by byte, which is right for ASCII such as an entry point's name; text must not be
// null.
std::wstring Widen(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c != '\0'; ++c) wide += static_cast<wchar_t>(*c);
    return wide;
}

}  // namespace

HRESULT ProgramBuild::CompilePixelProgram(const VideoShaderSource& source, const char* entryPoint,
                                          ComPtr<ID3D11PixelShader>& shader, ComPtr<ID3DBlob>& messages,
                                          bool& compiled) const {
    // Emptied before compiling, so a failed compile leaves the slot null and not with the earlier
    // shader.
    shader.Reset();
    ComPtr<ID3DBlob> code;
    HRESULT hr = Compiler.Compile(source, entryPoint, "ps_4_0", code, messages);
    compiled = SUCCEEDED(hr);
    if (FAILED(hr)) return hr;
    hr = Device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &shader);
    if (FAILED(hr)) shader.Reset();
    return hr;
}

bool ProgramBuild::CompileVideoPixelShader(std::wstring& error, const char* entryPoint,
                                           ComPtr<ID3D11PixelShader>& shader) const {
    ComPtr<ID3DBlob> messages;
    bool compiled = false;
    const HRESULT hr = CompilePixelProgram(Sources.VideoOutput, entryPoint, shader, messages, compiled);
    if (SUCCEEDED(hr)) return true;
    error = compiled ? FormatHresultFailure(L"CreatePixelShader(scRGB)", hr)
                     : FormatShaderCompileFailure(L"D3DCompile(" + Widen(entryPoint) + L"/ps_4_0)", hr,
                                                  messages.Get());
    return false;
}

HRESULT CreateConstantBuffer(ID3D11Device* device, UINT byteWidth, ComPtr<ID3D11Buffer>& buffer) {
    D3D11_BUFFER_DESC desc = {};
    // Direct3D 11 wants a multiple of 16 here; the contents are undefined until first written.
    desc.ByteWidth = byteWidth;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    buffer.Reset();
    return device->CreateBuffer(&desc, nullptr, &buffer);
}

D3D11_BLEND_DESC OverBlend(UINT8 writeMask) {
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = FALSE;
    desc.IndependentBlendEnable = FALSE;
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = TRUE;
    // Colour 0.8 at alpha 0.25 over 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
    target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    target.BlendOp = D3D11_BLEND_OP_ADD;
    // Alpha is not blended: the source's alpha replaces the target's, if writeMask lets that
    // channel through.
    target.SrcBlendAlpha = D3D11_BLEND_ONE;
    target.DestBlendAlpha = D3D11_BLEND_ZERO;
    target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    target.RenderTargetWriteMask = writeMask;
    return desc;
}
