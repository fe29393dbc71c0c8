// Builders of the Direct3D objects that several parts of the video output make the same
// way: pixel programs compiled from the output's sources, a constant buffer and the
// straight-alpha blend. Called on the user-interface thread while a session is built.
#pragma once

#include "video/ShaderCompiler.h"
#include "video/VideoShaderSources.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <string>

// One build of a session's programs: its compiler, the host device and the sources. The
// compiler's blobs hold code of the compiler's library, so the build outlives them.
struct ProgramBuild {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // Compiles one entry point (ps_4_0) of the whole source and creates it on the device,
    // releasing what the slot held first. compiled tells a compile failure, whose text is
    // in messages, from a creation failure.
    HRESULT CompilePixelProgram(const VideoShaderSource& source, const char* entryPoint,
                                ComPtr<ID3D11PixelShader>& shader, ComPtr<ID3DBlob>& messages, bool& compiled) const;
    // One entry point of the frame source; on failure error holds the compiler's text, or
    // the creation failure as "CreatePixelShader(scRGB)".
    bool CompileVideoPixelShader(std::wstring& error, const char* entryPoint, ComPtr<ID3D11PixelShader>& shader) const;

    const ShaderCompiler& Compiler;
    ID3D11Device* Device;
    const VideoShaderSources& Sources;
};

// Default usage, bound as a constant buffer, no CPU access.
HRESULT CreateConstantBuffer(ID3D11Device* device, UINT byteWidth, Microsoft::WRL::ComPtr<ID3D11Buffer>& buffer);

// Straight-alpha "over" blending into the channels of writeMask.
D3D11_BLEND_DESC OverBlend(UINT8 writeMask);
