// D3DCompile from the system's own d3dcompiler_47.dll. The DLL is loaded from
// System32 only, so a copy in the program's or the current folder is never used.
// One compiler per shader build, kept until the blobs it returned are released: they
// hold code of the DLL. Used by D3D11VideoOutput on the user-interface thread.
#pragma once

#include "common/UniqueResource.h"
#include "video/VideoShaderSources.h"

#include <windows.h>
#include <d3dcommon.h>
#include <wrl/client.h>

class ShaderCompiler {
public:
    ShaderCompiler();
    ShaderCompiler(const ShaderCompiler&) = delete;
    ShaderCompiler& operator=(const ShaderCompiler&) = delete;

    // Compiles one entry point of the whole source with strict rules, no macros and
    // no includes. messages holds the compiler's text when it gave one.
    HRESULT Compile(const VideoShaderSource& source, const char* entryPoint, const char* profile,
                    Microsoft::WRL::ComPtr<ID3DBlob>& code, Microsoft::WRL::ComPtr<ID3DBlob>& messages) const;

private:
    using CompileFunction = HRESULT(WINAPI*)(const void* data, SIZE_T size, const char* name,
                                             const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                                             const char* entryPoint, const char* target, UINT flags1,
                                             UINT flags2, ID3DBlob** code, ID3DBlob** messages);

    UniqueResource<HMODULE, &FreeLibrary> Module;
    CompileFunction CompileEntry = nullptr;
    HRESULT LoadResult = S_OK;         // why the compiler is missing
};
