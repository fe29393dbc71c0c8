/*
 * Decodes UTF-8 one sequence at a time. The lead byte gives the length, its own share of the value
 * and the smallest value that length may hold; each continuation byte adds six bits, and the
 * finished value is checked before it is written out. Each refusal clears the text first, so half
 * a result never remains.
 */
#include "StrictUtf8Standin.h"

namespace z9test {

bool StandinStrictUtf8ToUtf16(std::string_view bytes, std::wstring& text) {
    text.clear();
    if (bytes.empty()) return false;
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned lead = at(i);
        std::size_t length = 0;
        unsigned long value = 0;
        unsigned long minimum = 0;
        if (lead < 0x80) {
            length = 1, value = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            text.clear();
            return false;
        }
        // Checked before at(i + k) is read, so a sequence cut off at the end cannot run past the
        // bytes.
        if (bytes.size() - i < length) {
            text.clear();
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((at(i + k) & 0xC0) != 0x80) {
                text.clear();
                return false;
            }
            value = value << 6 | (at(i + k) & 0x3F);
        }
        // E0 9F BF gives 0x7FF, under the minimum 0x800: overlong.
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            text.clear();
            return false;
        }
        if (value >= 0x10000) {
            // U+1F600 leaves 0xF600, which is 0x3D above the low ten bits and 0x200 in them: D83D
            // DE00.
            value -= 0x10000;
            text.push_back(static_cast<wchar_t>(0xD800 + (value >> 10)));
            text.push_back(static_cast<wchar_t>(0xDC00 + (value & 0x3FF)));
        } else {
            text.push_back(static_cast<wchar_t>(value));
        }
        i += length;
    }
    return true;
}

}  // namespace z9test
