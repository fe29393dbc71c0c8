// The fuzz build's strict UTF-8 conversion: the stand-in that subtitles.parsing holds to
// MultiByteToWideChar's answers.
#include "subtitles/StrictUtf8.h"

#include "StrictUtf8Standin.h"

bool StrictUtf8ToUtf16(std::string_view bytes, std::wstring& text) {
    return z9test::StandinStrictUtf8ToUtf16(bytes, text);
}
