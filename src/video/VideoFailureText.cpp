/*
 * Puts failure texts together from a call's name, its HRESULT and, for shaders, the compiler's
 * message, which is cut, flattened to one line and converted from UTF-8 to UTF-16.
 */
#include "video/VideoFailureText.h"

#include <cstdio>
#include <cstring>

std::wstring FormatHresultFailure(const std::wstring& failingCall, HRESULT result) {
    wchar_t buffer[160];
    // E_INVALIDARG from a call named X gives "X failed (HRESULT 0x80070057)."
    const int written =
        std::swprintf(buffer, 160, L"%ls failed (HRESULT 0x%08X).", failingCall.c_str(), static_cast<unsigned>(result));
    if (written < 0) buffer[159] = L'\0';  // cut, as the fixed buffer allows
    return buffer;
}

std::wstring FormatShaderCompileFailure(const std::wstring& failingCall, HRESULT result, ID3DBlob* messages) {
    std::wstring text = FormatHresultFailure(failingCall, result);
    if (messages == nullptr || messages->GetBufferSize() == 0) return text;

    // One line of at most 3072 bytes of the compiler's text, up to its first NUL.
    const char* bytes = static_cast<const char*>(messages->GetBufferPointer());
    std::size_t length = messages->GetBufferSize() < 3072 ? messages->GetBufferSize() : 3072;
    const void* nul = std::memchr(bytes, '\0', length);
    // The bytes E, CR, LF, NUL give length 3 and, after the loop, E followed by two spaces.
    if (nul != nullptr) length = static_cast<const char*>(nul) - bytes;
    std::string line(bytes, length);
    for (char& c : line) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    if (line.empty()) return text;
    // A cut inside a UTF-8 sequence does not fail here: without MB_ERR_INVALID_CHARS the broken
    // bytes become replacement characters.
    const int wideLength = MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), nullptr, 0);
    if (wideLength <= 0) return text;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), wide.data(), wideLength);
    return text + L" | FXC: " + wide;
}
