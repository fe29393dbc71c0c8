// Decoding and parsing of external subtitle files (SRT, basic WebVTT, plain ASS/SSA) into
// sorted cue lists. Strict: a broken rule empties the whole result, and the caller tries
// the next file or hands the file to libVLC. Re-entrant and free of state; the sidecar
// worker calls it. Lines and fields are views into the decoded text; only cue texts are
// copied. Allocation failures propagate as std::bad_alloc. Nothing here includes the
// platform: the strict UTF-8 conversion sits behind StrictUtf8ToUtf16 (StrictUtf8.h).
#pragma once

#include "subtitles/SubtitleCue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Bytes to UTF-16 text by their marker (UTF-16 LE or BE, else strict UTF-8); empty when refused.
std::wstring DecodeSubtitleBytes(std::string_view bytes);
// Strict UTF-8 (one leading marker skipped) to UTF-16; empty when refused.
std::wstring Utf8ToWide(std::string_view bytes);
// Where the extension of the path's file name begins (its last dot), or npos when the name
// has none: no dot, a name that begins with its only dot, "." and "..".
std::size_t FileExtensionOffset(std::wstring_view path);
// True and the format for ".srt", ".vtt", ".ass" and ".ssa" (any case); `format` untouched otherwise.
bool SubtitleFormatFromPath(std::wstring_view path, SubtitleFormat& format);

// The sorted cues of decoded text, or none.
std::vector<SubtitleCue> ParseSubtitleText(std::wstring_view text, SubtitleFormat format);
// The SRT and WebVTT block handler: adds the block's cue to `cues` or sets `failed`.
void ParseCueBlock(const std::vector<std::wstring_view>& lines, SubtitleFormat format, bool& failed,
                   std::vector<SubtitleCue>& cues);
// An SRT or WebVTT timestamp in microseconds; -1 when invalid.
std::int64_t ParseCueTimestamp(std::wstring_view text, SubtitleFormat format);
// One SRT or WebVTT text line without tags, entities decoded and trimmed; clears `ok` when invalid.
std::wstring CleanCueText(std::wstring_view line, bool& ok);
// True when every tag of the line is b, i or u, opening or closing.
bool HasOnlyBasicVttTags(std::wstring_view line);

std::vector<SubtitleCue> ParseAssEvents(std::wstring_view text);
// An ASS time (h:mm:ss.cc) in microseconds; -1 when invalid.
std::int64_t ParseAssTimestamp(std::wstring_view text);
// The Text field of a Dialogue line as display text; empty when rejected.
std::wstring DecodeAssText(std::wstring_view text);

// Without leading and trailing spaces, tabs, CR and LF.
std::wstring_view TrimWhitespace(std::wstring_view view);
