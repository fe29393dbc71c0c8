/*
 * Loads the compiler once in the constructor and calls it through a function pointer. A failed
 * load is kept in LoadResult and comes back from each Compile call, so construction itself reports
 * nothing.
 */
#include "video/ShaderCompiler.h"

#include <d3dcompiler.h>

ShaderCompiler::ShaderCompiler()
    : Module(LoadLibraryExW(L"d3dcompiler_47.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    if (!Module) {
        LoadResult = HRESULT_FROM_WIN32(GetLastError());
        return;
    }
    CompileEntry =
        reinterpret_cast<CompileFunction>(reinterpret_cast<void*>(GetProcAddress(Module.Get(), "D3DCompile")));
    if (CompileEntry == nullptr) LoadResult = HRESULT_FROM_WIN32(GetLastError());
}

HRESULT ShaderCompiler::Compile(const VideoShaderSource& source, const char* entryPoint, const char* profile,
                                Microsoft::WRL::ComPtr<ID3DBlob>& code,
                                Microsoft::WRL::ComPtr<ID3DBlob>& messages) const {
    code.Reset();
    messages.Reset();
    // E_FAIL steps in if the recorded error was 0, which HRESULT_FROM_WIN32 turns into S_OK.
    if (CompileEntry == nullptr) return FAILED(LoadResult) ? LoadResult : E_FAIL;
    return CompileEntry(source.Text.data(), source.Text.size(), source.Name.c_str(), nullptr, nullptr, entryPoint,
                        profile, D3DCOMPILE_ENABLE_STRICTNESS, 0, code.GetAddressOf(), messages.GetAddressOf());
}
