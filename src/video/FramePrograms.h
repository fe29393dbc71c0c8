// The programs that bring a decoded frame into the carrier's colour domain: the
// full-screen vertex program with its crop constants, the frame and transfer pixel
// programs, the PQ encoder of the HDR10 carrier and the linear sampler. Built on the host
// device by D3D11VideoOutput::Initialize and released by Shutdown, on the user-interface
// thread; used under the output's RenderMutex by whichever thread composes.
#pragma once

#include "video/PipelineObjects.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <string>

struct FramePrograms {
    template <typename T>
    using ComPtr = Microsoft::WRL::ComPtr<T>;

    // The vertex program, the crop constants, the frame program and the SDR and PQ
    // transfer programs; false with the failing step's text.
    bool Create(const ProgramBuild& build, std::wstring& error);
    // The HDR10 carrier's PQ encoder; compiled tells a compile failure (text in messages)
    // from a creation failure.
    HRESULT CreatePqEncoder(const ProgramBuild& build, ComPtr<ID3DBlob>& messages, bool& compiled);
    // The HLG transfer program, optional: left empty when it fails.
    void CreateHlgProgram(const ProgramBuild& build);
    bool CreateSampler(ID3D11Device* device, std::wstring& error);
    void Release();

    ComPtr<ID3D11VertexShader> VideoVertexShader;
    ComPtr<ID3D11Buffer> CropConstants;        // 32 bytes: uvTransform, displayParameters
    ComPtr<ID3D11PixelShader> VideoPixelShader;
    ComPtr<ID3D11PixelShader> SdrToScRgbShader;
    ComPtr<ID3D11PixelShader> PqToScRgbShader;
    ComPtr<ID3D11PixelShader> HlgToScRgbShader;
    ComPtr<ID3D11PixelShader> SceneToPqShader;  // HDR10 carrier only
    ComPtr<ID3D11SamplerState> LinearClampSampler;
};
