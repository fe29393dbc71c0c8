// The shader programs, constant buffers and pipeline states of an output session.
#include "video/D3D11VideoOutput.h"

#include "video/ShaderCompiler.h"
#include "video/VideoFailureText.h"

#include <cfloat>

using Microsoft::WRL::ComPtr;

namespace {

// Widens byte by byte, which is right for ASCII such as the shader entry points; the text must not
// be null.
std::wstring Widen(const char* text) {
    std::wstring wide;
    for (const char* c = text; *c != '\0'; ++c) wide += static_cast<wchar_t>(*c);
    return wide;
}

// Leaves the shader empty on failure. The compiled flag tells a source that did not compile, whose
// messages explain it, from byte code the device refused.
HRESULT CompilePixelShader(ID3D11Device* device, const VideoShaderSource& source, const char* entryPoint,
                           ComPtr<ID3D11PixelShader>& shader, ComPtr<ID3DBlob>& messages, bool& compiled) {
    shader.Reset();
    ShaderCompiler compiler;
    ComPtr<ID3DBlob> code;
    HRESULT hr = compiler.Compile(source, entryPoint, "ps_4_0", code, messages);
    compiled = SUCCEEDED(hr);
    if (FAILED(hr)) return hr;
    hr = device->CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr, &shader);
    if (FAILED(hr)) shader.Reset();
    return hr;
}

HRESULT CreateConstantBuffer(ID3D11Device* device, UINT byteWidth, ComPtr<ID3D11Buffer>& buffer) {
    D3D11_BUFFER_DESC desc = {};
    // Direct3D 11 wants constant buffer sizes in multiples of 16; the callers pass 32 and 48.
    desc.ByteWidth = byteWidth;
    desc.Usage = D3D11_USAGE_DEFAULT;
    desc.BindFlags = D3D11_BIND_CONSTANT_BUFFER;
    buffer.Reset();
    return device->CreateBuffer(&desc, nullptr, &buffer);
}

// Straight-alpha "over" blending; the glass keeps the target's alpha.
D3D11_BLEND_DESC OverBlend(UINT8 writeMask) {
    D3D11_BLEND_DESC desc = {};
    desc.AlphaToCoverageEnable = FALSE;
    desc.IndependentBlendEnable = FALSE;
    D3D11_RENDER_TARGET_BLEND_DESC& target = desc.RenderTarget[0];
    target.BlendEnable = TRUE;
    // A source of 0.8 with alpha 0.25 over a target of 0.4 gives 0.8 * 0.25 + 0.4 * 0.75 = 0.5.
    target.SrcBlend = D3D11_BLEND_SRC_ALPHA;
    target.DestBlend = D3D11_BLEND_INV_SRC_ALPHA;
    target.BlendOp = D3D11_BLEND_OP_ADD;
    // ONE and ZERO make the source alpha replace the target's wherever the write mask lets alpha
    // through. The glass mask leaves alpha out, the caption mask does not.
    target.SrcBlendAlpha = D3D11_BLEND_ONE;
    target.DestBlendAlpha = D3D11_BLEND_ZERO;
    target.BlendOpAlpha = D3D11_BLEND_OP_ADD;
    target.RenderTargetWriteMask = writeMask;
    return desc;
}

}  // namespace

// Writes the error text only on failure, naming either the compile step or the creation step, so
// the text from an earlier call survives a success.
bool D3D11VideoOutput::CompileVideoPixelShader(std::wstring& error, const char* entryPoint,
                                               ComPtr<ID3D11PixelShader>& shader) {
    ComPtr<ID3DBlob> messages;
    bool compiled = false;
    const HRESULT hr = CompilePixelShader(hostDevice.Get(), platform.ShaderSources().videoOutput, entryPoint, shader,
                                          messages, compiled);
    if (SUCCEEDED(hr)) return true;
    error = compiled ? FormatHresultFailure(L"CreatePixelShader(scRGB)", hr)
                     : FormatShaderCompileFailure(L"D3DCompile(" + Widen(entryPoint) + L"/ps_4_0)", hr,
                                                  messages.Get());
    return false;
}

// Gives no error text, since captions are optional and CreateShaders simply goes on without them.
bool D3D11VideoOutput::CompileCaptionPixelShader(const char* entryPoint, ComPtr<ID3D11PixelShader>& shader) {
    ComPtr<ID3DBlob> messages;
    bool compiled = false;
    return SUCCEEDED(CompilePixelShader(hostDevice.Get(), platform.ShaderSources().captionOverlay, entryPoint, shader,
                                        messages, compiled));
}

// Keeps the failure code in glassError, as the glass is optional and its failure does not stop the
// session.
bool D3D11VideoOutput::CompileGlassPixelShader(const char* entryPoint, ComPtr<ID3D11PixelShader>& shader) {
    ComPtr<ID3DBlob> messages;
    bool compiled = false;
    const HRESULT hr = CompilePixelShader(hostDevice.Get(), platform.ShaderSources().gpuGlass, entryPoint, shader,
                                          messages, compiled);
    if (FAILED(hr)) glassError.exchange(hr);
    return SUCCEEDED(hr);
}

// Builds the required programs first: the video shaders, the crop buffer, the scRGB transfers and,
// for PQ output, the encoder. A failure there returns false with an error text. The HLG, backdrop,
// caption and glass parts are optional, and a failure only leaves their members empty or not
// ready. The sampler at the end is required again.
bool D3D11VideoOutput::CreateShaders(std::wstring& error) {
    const VideoShaderSources& sources = platform.ShaderSources();
    ShaderCompiler compiler;
    ComPtr<ID3DBlob> vertexCode, pixelCode, messages;

    HRESULT hr = compiler.Compile(sources.videoOutput, "VSMain", "vs_4_0", vertexCode, messages);
    if (FAILED(hr)) {
        error = FormatShaderCompileFailure(L"D3DCompile(VSMain/vs_4_0)", hr, messages.Get());
        return false;
    }
    hr = compiler.Compile(sources.videoOutput, "PSMain", "ps_4_0", pixelCode, messages);
    if (FAILED(hr)) {
        error = FormatShaderCompileFailure(L"D3DCompile(PSMain/ps_4_0)", hr, messages.Get());
        return false;
    }
    hr = hostDevice->CreateVertexShader(vertexCode->GetBufferPointer(), vertexCode->GetBufferSize(), nullptr,
                                        &videoVertexShader);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreateVertexShader", hr);
        return false;
    }
    hr = CreateConstantBuffer(hostDevice.Get(), 32, cropConstants);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreateBuffer (video UV crop)", hr);
        return false;
    }
    hr = hostDevice->CreatePixelShader(pixelCode->GetBufferPointer(), pixelCode->GetBufferSize(), nullptr,
                                       &videoPixelShader);
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreatePixelShader", hr);
        return false;
    }

    std::wstring transferError;
    // The second program is not tried once the first has failed, so transferError describes the
    // first failure.
    if (!CompileVideoPixelShader(transferError, "PSSdrToScRgb", sdrToScRgbShader) ||
        !CompileVideoPixelShader(transferError, "PSPqToScRgb", pqToScRgbShader)) {
        error = transferError.empty() ? L"Could not create the scRGB transfer shaders." : transferError;
        return false;
    }

    if (pqOutput.load()) {
        bool compiled = false;
        // Run only for PQ output. On failure FallBackToScRgb is asked, and the session ends here
        // only if that fails as well.
        hr = CompilePixelShader(hostDevice.Get(), sources.hdr10Present, "PSSceneToPq", sceneToPqShader, messages,
                                compiled);
        // Without the PQ encoder the session carries FP16 scRGB instead.
        if (FAILED(hr) && !FallBackToScRgb()) {
            // Compiler messages are passed on only if compiling failed; after a successful compile
            // they would not explain why the device refused the shader.
            error = FormatShaderCompileFailure(L"HDR10 final compositor", hr, compiled ? nullptr : messages.Get());
            return false;
        }
    }

    // Receives the error texts of the optional programs, which are not reported.
    std::wstring ignored;
    // The two HLG programs stand apart: losing one leaves the other usable.
    if (!CompileVideoPixelShader(ignored, "PSHlgToScRgb", hlgToScRgbShader)) hlgToScRgbShader.Reset();
    if (!CompileVideoPixelShader(ignored, "PSHlgToBackdrop", hlgToBackdropShader)) hlgToBackdropShader.Reset();
    // The PQ and linear backdrop programs serve one capture path: both or neither.
    if (!CompileVideoPixelShader(ignored, "PSPqToBackdrop", pqToBackdropShader) ||
        !CompileVideoPixelShader(ignored, "PSLinearToBackdrop", linearToBackdropShader)) {
        pqToBackdropShader.Reset();
        linearToBackdropShader.Reset();
    }

    const D3D11_BLEND_DESC captionBlend = OverBlend(D3D11_COLOR_WRITE_ENABLE_ALL);
    // Both shaders and the blend state are needed to draw captions, so a failure of one clears all
    // three and none is left half set up.
    if (!CompileCaptionPixelShader("PSCaptionToSdr", captionToSdrShader) ||
        !CompileCaptionPixelShader("PSCaptionToScRgb", captionToScRgbShader) ||
        FAILED(hostDevice->CreateBlendState(&captionBlend, &captionBlendState))) {
        captionToSdrShader.Reset();
        captionToScRgbShader.Reset();
        captionBlendState.Reset();
    }

    // Stops at the first program that fails, so glassError keeps the code of that one and the
    // glass states are not created.
    if (CompileGlassPixelShader("PSGlassHorizontal", glassHorizontalShader) &&
        CompileGlassPixelShader("PSGlassVertical", glassVerticalShader) &&
        CompileGlassPixelShader("PSGlassComposite", glassCompositeShader)) {
        const D3D11_BLEND_DESC glassBlend =
            OverBlend(D3D11_COLOR_WRITE_ENABLE_RED | D3D11_COLOR_WRITE_ENABLE_GREEN | D3D11_COLOR_WRITE_ENABLE_BLUE);
        D3D11_RASTERIZER_DESC rasterizer = {};
        rasterizer.FillMode = D3D11_FILL_SOLID;
        // No culling, so the winding order of the drawn geometry does not matter.
        rasterizer.CullMode = D3D11_CULL_NONE;
        rasterizer.FrontCounterClockwise = FALSE;
        rasterizer.DepthClipEnable = TRUE;
        // With this on, drawing is clipped to the scissor rectangle, so one must be set before the
        // glass is drawn with this state.
        rasterizer.ScissorEnable = TRUE;
        scissorRasterizerState.Reset();
        // Each creation runs only if the one before succeeded, so hr ends as the first failure or
        // as success. That value goes to glassError, and glassShadersReady is set from it.
        hr = CreateConstantBuffer(hostDevice.Get(), 48, glassConstants);
        if (SUCCEEDED(hr)) hr = hostDevice->CreateBlendState(&glassBlend, &glassBlendState);
        if (SUCCEEDED(hr)) hr = hostDevice->CreateRasterizerState(&rasterizer, &scissorRasterizerState);
        glassError.store(hr);
        glassShadersReady = SUCCEEDED(hr);
    }

    D3D11_SAMPLER_DESC sampler = {};
    // Blends between neighbouring texels when scaling up or down, but takes a single mip level
    // without mixing two.
    sampler.Filter = D3D11_FILTER_MIN_MAG_LINEAR_MIP_POINT;
    // Clamping repeats the edge texel, so filtering at the picture's border does not pull in
    // colour from the opposite side.
    sampler.AddressU = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressV = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sampler.MipLODBias = 0.0f;
    sampler.MaxAnisotropy = 1;
    sampler.ComparisonFunc = D3D11_COMPARISON_ALWAYS;
    sampler.MinLOD = 0.0f;
    sampler.MaxLOD = FLT_MAX;
    linearClampSampler.Reset();
    hr = hostDevice->CreateSamplerState(&sampler, &linearClampSampler);
    // Unlike the optional parts above, a missing sampler fails the whole call, even though every
    // shader may already exist.
    if (FAILED(hr)) {
        error = FormatHresultFailure(L"CreateSamplerState", hr);
        return false;
    }
    return true;
}
