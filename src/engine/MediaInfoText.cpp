/*
 * Turns codec codes, sizes, rates and channel counts into short display strings. Most functions
 * answer a zero with an empty string, and JoinWithMiddleDot leaves empty parts out, so the two
 * summary functions chain their parts without testing which are known. FormatResolution and
 * DescribeAudioCodec give a fallback word instead. Nothing here changes shared state; the codec
 * table is constant.
 */
#include "engine/MediaInfoText.h"

#include <windows.h>

#include <cwchar>

namespace {

// Gives an empty string when swprintf reports an error, which includes a text that does not fit
// the 64 characters with its terminator. The arguments must match the format, since they pass
// through untyped varargs.
template <typename... Args>
std::wstring Printf(const wchar_t* format, Args... args) {
    wchar_t buffer[64];
    const int written = std::swprintf(buffer, 64, format, args...);
    return written > 0 ? std::wstring(buffer, static_cast<size_t>(written)) : std::wstring();
}

}  // namespace

std::wstring JoinWithMiddleDot(const std::wstring& first, const std::wstring& second) {
    if (second.empty()) return first;
    if (first.empty()) return second;
    return first + L" \u00B7 " + second;
}

std::wstring FormatBitrate(std::uint32_t b) {
    if (b == 0) return {};
    if (b >= 1000000) return Printf(L"%.2f Mbps", b / 1000000.0);
    if (b < 1000) return Printf(L"%u bps", b);
    return Printf(L"%.0f kbps", b / 1000.0);
}

// Only the count is known here, so 6 is shown as 5.1 and 8 as 7.1; a count without a case, such as
// 4, gives "4 channels".
std::wstring FormatChannels(std::uint32_t n) {
    switch (n) {
        case 0:
            return {};
        case 1:
            return L"mono";
        case 2:
            return L"stereo";
        case 6:
            return L"5.1";
        case 8:
            return L"7.1";
        default:
            return std::to_wstring(n) + L" channels";
    }
}

std::wstring FormatSampleRate(std::uint32_t rate) {
    if (rate == 0) return {};
    if (rate % 1000 == 0) return Printf(L"%u kHz", rate / 1000);
    return Printf(L"%.1f kHz", rate / 1000.0);
}

std::wstring FormatAudioSummary(const std::wstring& codec, std::uint32_t channels, std::uint32_t rate,
                                std::uint32_t bitsPerSecond) {
    std::wstring text = JoinWithMiddleDot(codec, FormatChannels(channels));
    text = JoinWithMiddleDot(text, FormatSampleRate(rate));
    return JoinWithMiddleDot(text, FormatBitrate(bitsPerSecond));
}

std::wstring FormatVideoSummary(const std::wstring& codec, std::uint32_t width, std::uint32_t height,
                                std::uint32_t bitsPerSecond) {
    std::wstring size;
    // One missing dimension drops the whole size, and the join then skips the empty text.
    if (width != 0 && height != 0) size = std::to_wstring(width) + L"\u00D7" + std::to_wstring(height);
    return JoinWithMiddleDot(JoinWithMiddleDot(codec, size), FormatBitrate(bitsPerSecond));
}

std::wstring FormatResolution(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return L"unknown";
    return std::to_wstring(width) + L"x" + std::to_wstring(height);
}

std::wstring FormatDecimal2(double value) { return Printf(L"%.2f", value); }

std::wstring DescribeChannelLayout(std::uint32_t n) {
    switch (n) {
        case 0:
            return {};
        case 1:
            return L"Mono";
        case 2:
            return L"Stereo";
        case 4:
            return L"Quad";
        case 6:
            return L"5.1";
        case 8:
            return L"7.1";
        default:
            return std::to_wstring(n) + L" ch";
    }
}

std::wstring DescribeSampleRate(std::uint32_t rate) {
    if (rate == 0) return {};
    if (rate % 1000 == 0) return std::to_wstring(rate / 1000) + L" kHz";
    return std::to_wstring(rate) + L" Hz";
}

std::wstring FourccText(std::uint32_t fourcc) {
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        // Byte i starts at bit 8 * i, so 0x6134706D reads as "mp4a".
        const std::uint32_t byte = (fourcc >> (8 * i)) & 0xFF;
        if (byte < 32 || byte > 126) return {};
        text += static_cast<wchar_t>(byte);
    }
    return text;
}

std::wstring DescribeAudioCodec(std::uint32_t fourcc) {
    // An unprintable code comes back empty and ends as "Audio" below. Trailing spaces go because
    // the table holds short codes unpadded: "dts " has to equal "dts".
    std::wstring text = FourccText(fourcc);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    std::wstring lower = text;
    for (wchar_t& c : lower) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    static const struct {
        // Five slots fit the longest row, PCM; shorter rows are filled with null pointers, which
        // the lookup skips before comparing. A code must be in lower case here, or it never
        // matches.
        const wchar_t* Codes[5];
        const wchar_t* Name;
    } table[] = {
        {{L"mp4a", L"aac", L"aacp"}, L"AAC"},
        {{L"a52", L"ac-3"}, L"Dolby Digital (AC-3)"},
        {{L"eac3"}, L"Dolby Digital Plus (E-AC-3)"},
        {{L"dts", L"dts1", L"dts2", L"dts3"}, L"DTS"},
        {{L"flac"}, L"FLAC"},
        {{L"opus"}, L"Opus"},
        {{L"vorb"}, L"Vorbis"},
        {{L"mpga", L"mp3"}, L"MPEG Audio"},
        {{L"alac"}, L"Apple Lossless (ALAC)"},
        {{L"mlp", L"true"}, L"Dolby TrueHD"},
        {{L"wma", L"wma2", L"wmap", L"wmav"}, L"WMA"},
        {{L"s16l", L"s24l", L"s32l", L"f32l", L"f64l"}, L"PCM"},
    };
    for (const auto& row : table) {
        for (const wchar_t* code : row.Codes) {
            if (code != nullptr && lower == code) return row.Name;
        }
    }
    if (text.empty()) return L"Audio";
    // A code outside the table is shown itself, in capitals: "twos" becomes "TWOS".
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}
