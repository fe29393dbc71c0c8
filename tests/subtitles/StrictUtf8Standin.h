// A strict UTF-8 decoder without the platform, for the native fuzz build of the subtitle
// parser. It answers as MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS) does, which
// subtitles.parsing checks under Wine. Test equipment only.
#pragma once

#include <string>
#include <string_view>

namespace z9test {

// UTF-16 code units of `bytes`, one per wchar_t; false and `text` empty on empty input, an
// overlong form, a surrogate, a value past U+10FFFF or a broken sequence.
bool StandinStrictUtf8ToUtf16(std::string_view bytes, std::wstring& text);

}  // namespace z9test
