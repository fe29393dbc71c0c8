// LoadSubtitleFile of a 10,000-cue SRT against the bare calls under it: CreateFileW,
// ReadFile and MultiByteToWideChar. The read, the decoding and the parse are reported
// apart; the whole load is judged.
#include "subtitles/SubtitleFile.h"
#include "subtitles/SubtitleParsing.h"

#include "common/SmallTextFile.h"

#include "BenchClock.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Cue i starts at i * 2000 ms and lasts 1500 ms, so neighbours never overlap. For i = 3601 the
// start is 7,202,000 ms, written as 02:00:02,000 --> 02:00:03,500. The tags, the entity and the
// two-byte characters give the decoder and the parser more than plain ASCII to handle.
std::string TenThousandCues() {
    std::string text;
    // The longest block, that of the last cue, is 99 bytes, so nothing is cut off. Longer cue text
    // needs this checked again.
    char block[160];
    for (int i = 0; i < 10000; ++i) {
        const int start = i * 2000;
        // The letter t ends the hex escape before it; a letter from a to f in its place would be
        // read as part of the escape.
        std::snprintf(block, sizeof block,
                      "%d\r\n%02d:%02d:%02d,%03d --> %02d:%02d:%02d,%03d\r\n<i>Line %d</i> of the cue &amp; more\r\n"
                      "second line \xC3\xA9t\xC3\xA9\r\n\r\n",
                      i + 1, start / 3600000, start / 60000 % 60, start / 1000 % 60, start % 1000,
                      (start + 1500) / 3600000, (start + 1500) / 60000 % 60, (start + 1500) / 1000 % 60,
                      (start + 1500) % 1000, i);
        text += block;
    }
    return text;
}

// Bare: open, size, read whole, then measure and convert as UTF-8.
bool BareRead(const std::wstring& path, std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // ReadFile takes a 32-bit count, so this single call relies on a file below 4 GiB.
    const BOOL ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // A short read counts as a failure, so a partial file never gives a time.
    return ok && read == bytes.size();
}

// The first conversion has no output buffer and only returns the length needed; the second fills
// the text. Two bytes of an accented e become one wide character. Invalid UTF-8 and empty input
// both give length 0 and so false.
bool BareDecode(const std::string& bytes, std::wstring& text) {
    const int count = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, nullptr, 0);
    text.resize(static_cast<size_t>(length));
    return length > 0 &&
           MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), count, text.data(), length) == length;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const std::wstring path = z9bench::TempPath(L"z9-bench-10000-cues.srt");
    const std::string content = TenThousandCues();
    {
        // Opened without sharing, so it has to be closed before the first load can open the path.
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
        CloseHandle(file);
    }
    summary.Figure("file", z9bench::Format("%.0f KiB", content.size() / 1024.0));

    // Every round starts from fresh buffers, as a load does.
    const z9bench::Paired load = z9bench::RunPairs(
        15, 3,
        [&] {
            std::vector<SubtitleCue> cues;
            // The cue count is part of success: a load that drops cues fails instead of looking
            // fast.
            return LoadSubtitleFile(path, SubtitleFormat::Srt, cues) && cues.size() == 10000;
        },
        [&] {
            std::string bareBytes;
            std::wstring bareText;
            return BareRead(path, bareBytes) && BareDecode(bareBytes, bareText);
        });
    summary.Ratio("LoadSubtitleFile 10,000 cues vs CreateFileW+ReadFile+MultiByteToWideChar", load, 4.0);

    // Filled by the timed reads and then used as input by both sides of the decode pair, so the
    // read pair must run first. In the same way text passes from the decode pair to the parse.
    std::string bytes;
    const z9bench::Paired read = z9bench::RunPairs(
        15, 3, [&] { return (bytes = ReadSmallTextFile(path, kSubtitleMaxFileBytes)).size() == content.size(); },
        [&] {
            std::string bareBytes;
            return BareRead(path, bareBytes);
        });
    summary.RatioFigure("  read: ReadSmallTextFile vs CreateFileW+ReadFile", read);
    std::wstring text;
    const z9bench::Paired decode = z9bench::RunPairs(
        15, 3, [&] { return !(text = DecodeSubtitleBytes(bytes)).empty(); },
        [&] {
            std::wstring bareText;
            return BareDecode(bytes, bareText);
        });
    summary.RatioFigure("  decode: DecodeSubtitleBytes vs MultiByteToWideChar", decode);
    double parseNs = 0;
    // The parse has no bare counterpart, so it is timed alone, and parseNs is used only when every
    // call gave the full count.
    const bool parsed = z9bench::TimeCalls(
        5, [&] { return ParseSubtitleText(text, SubtitleFormat::Srt).size() == 10000; }, parseNs);
    if (parsed) {
        summary.Figure("  parse: ParseSubtitleText", z9bench::Ms(parseNs));
    } else {
        summary.Invalid("  parse: ParseSubtitleText", "the parse did not give 10,000 cues");
    }
    // Deleted last, because both the load pair and the read pair open it.
    DeleteFileW(path.c_str());
    return summary.Finish();
}
