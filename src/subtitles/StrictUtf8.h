// The one strict UTF-8 to UTF-16 conversion of the subtitle parser. The player's build
// implements it with MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS); the native
// fuzz build links a stand-in that a Wine test holds to the same answers.
#pragma once

#include <string>
#include <string_view>

// UTF-16 code units of `bytes` (one per wchar_t, whatever its size); false and `text`
// empty on any invalid sequence or empty input.
bool StrictUtf8ToUtf16(std::string_view bytes, std::wstring& text);
