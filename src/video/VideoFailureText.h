// The one form of the video output's failure texts: "%s failed (HRESULT 0x%08X)."
// and, for shader compilation, the compiler's message after " | FXC: ". Pure
// functions, any thread.
#pragma once

#include <windows.h>
#include <d3dcommon.h>

#include <string>

std::wstring FormatHresultFailure(const std::wstring& failingCall, HRESULT result);
// messages may be null; an empty or unconvertible message leaves only the first part.
std::wstring FormatShaderCompileFailure(const std::wstring& failingCall, HRESULT result, ID3DBlob* messages);
