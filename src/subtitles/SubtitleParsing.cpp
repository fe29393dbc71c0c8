/*
 * Decodes subtitle bytes to UTF-16 and parses the text into cues sorted by start. SRT and WebVTT
 * text is cut at blank lines into blocks that give at most one cue apiece, while ASS text is read
 * line by line under the field order its Format line sets. The timestamp parsers answer -1 for a
 * malformed time, and one shared check then rejects the cue. A refused file yields an empty list,
 * even when earlier cues were good. Lines and fields are views into the caller's text, so that
 * text must stay alive during the parse.
 */
#include "subtitles/SubtitleParsing.h"

#include "subtitles/StrictUtf8.h"

#include <algorithm>
#include <array>

namespace {

constexpr wchar_t kByteOrderMark = 0xFEFF;

bool IsTrimmed(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

bool Contains(std::wstring_view text, std::wstring_view part) { return text.find(part) != std::wstring_view::npos; }

wchar_t FoldAscii(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// `text` equals `lower` (lower-case ASCII) with ASCII letters folded.
bool EqualsFolded(std::wstring_view text, std::wstring_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](wchar_t a, wchar_t b) { return FoldAscii(a) == b; });
}

bool StartsWithFolded(std::wstring_view text, std::wstring_view lower) {
    return text.size() >= lower.size() && EqualsFolded(text.substr(0, lower.size()), lower);
}

// A field of minDigits to maxDigits decimal digits; -1 otherwise.
int ParseDigits(std::wstring_view field, std::size_t minDigits, std::size_t maxDigits) {
    if (field.size() < minDigits || field.size() > maxDigits) return -1;
    int value = 0;
    for (const wchar_t c : field) {
        if (c < L'0' || c > L'9') return -1;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// The lines of a text split at LF, one trailing CR dropped; refuses a line past the limit.
class LineReader {
public:
    explicit LineReader(std::wstring_view text) : Text(text) {}
    // False at the end of the text and once the line limit is passed (then TooMany()).
    bool Next(std::wstring_view& line) {
        // A final LF opens no extra line: after "a\n" has given "a", Position is 2, the text's
        // size, and the reading ends.
        if (Position >= Text.size()) return false;
        // Exactly 200000 lines pass; asking for one more sets Exceeded. Both endings return false,
        // so a caller has to ask TooMany() after its loop or it would take a cut text for a whole
        // one.
        if (++Count > kSubtitleMaxLines) {
            Exceeded = true;
            return false;
        }
        const std::size_t end = std::min(Text.find(L'\n', Position), Text.size());
        line = Text.substr(Position, end - Position);
        Position = end + 1;
        if (!line.empty() && line.back() == L'\r') line.remove_suffix(1);
        return true;
    }
    bool TooMany() const { return Exceeded; }

private:
    std::wstring_view Text;
    std::size_t Position = 0;
    std::size_t Count = 0;
    bool Exceeded = false;
};

bool HasWebVttSignature(std::wstring_view text) {
    std::wstring_view first = text.substr(0, std::min(text.find(L'\n'), text.size()));
    if (!first.empty() && first.front() == kByteOrderMark) first.remove_prefix(1);
    if (first.size() < 6 || first.substr(0, 6) != L"WEBVTT") return false;
    return first.size() == 6 || first[6] == L' ' || first[6] == L'\t' || first[6] == L'\r';
}

// Also catches the parsers' -1: as a start it is below 0, as an end it cannot lie after a valid
// start. A cue of exactly 90 seconds passes, one of zero length does not.
bool CueTimesValid(std::int64_t startUs, std::int64_t endUs) {
    return startUs >= 0 && endUs > startUs && endUs - startUs <= kSubtitleMaxCueDurationUs;
}

// FindActiveCueText does a binary search and so needs this order. The sort is stable: cues with
// the same start keep their file order, and the earlier one is shown on top.
void SortCues(std::vector<SubtitleCue>& cues) {
    const auto earlier = [](const SubtitleCue& a, const SubtitleCue& b) { return a.StartUs < b.StartUs; };
    if (!std::is_sorted(cues.begin(), cues.end(), earlier)) std::stable_sort(cues.begin(), cues.end(), earlier);
}

struct Entity {
    std::wstring_view Name;
    wchar_t Replacement;
};
constexpr std::array<Entity, 6> kEntities{
    {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&quot;", L'"'}, {L"&apos;", L'\''}, {L"&nbsp;", L' '}}};

// CleanCueText's walk, appending the cleaned and trimmed line to `out` (which keeps what
// it held); false when the line is invalid, with `out` holding a part of it.
bool AppendCleanLine(std::wstring_view line, std::wstring& out) {
    const std::size_t start = out.size();
    bool ok = true;
    bool inTag = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (c == L'<') {
            if (inTag) ok = false;
            inTag = true;
            ++i;
            continue;
        }
        if (inTag) {
            if (c == L'>') inTag = false;
            ++i;
            continue;
        }
        if (c == kByteOrderMark || c == L'\0') {
            if (c == L'\0') ok = false;
            ++i;
            continue;
        }
        // Ordinary characters go over as one run, up to the next one that needs a look.
        std::size_t end = i + 1;
        if (c != L'&') {
            while (end < line.size() && line[end] != L'<' && line[end] != L'&' && line[end] != kByteOrderMark &&
                   line[end] != L'\0')
                ++end;
        }
        // Counts this line's characters only, before trimming, so spaces at its ends use up the
        // limit too. Each path below appends at least one character, hence the refusal at exactly
        // 400 held.
        const std::size_t held = out.size() - start;
        if (held >= kSubtitleMaxLineChars) return false;
        if (c != L'&') {
            if (held + (end - i) > kSubtitleMaxLineChars) return false;  // its 401st character
            out.append(line.data() + i, end - i);
            i = end;
            continue;
        }
        // These defaults keep an ampersand that starts no known entity as it is. Replaced text is
        // not looked at again, so "&amp;lt;" becomes "&lt;" and not "<".
        wchar_t appended = c;
        std::size_t consumed = 1;
        for (const Entity& entity : kEntities) {
            if (line.substr(i, entity.Name.size()) == entity.Name) {
                appended = entity.Replacement;
                consumed = entity.Name.size();
                break;
            }
        }
        out.push_back(appended);
        i += consumed;
    }
    // A tag still open at the end refuses the line, so "a < b" is invalid, whereas a lone ">"
    // outside a tag is kept as text.
    if (inTag || !ok) return false;
    while (out.size() > start && IsTrimmed(out.back())) out.pop_back();
    // Neither trim goes below `start`, so the line break that ParseCueBlock puts in front of the
    // line survives.
    std::size_t lead = start;
    while (lead < out.size() && IsTrimmed(out[lead])) ++lead;
    out.erase(start, lead - start);
    return true;
}

}  // namespace

std::wstring_view TrimWhitespace(std::wstring_view view) {
    while (!view.empty() && IsTrimmed(view.front())) view.remove_prefix(1);
    while (!view.empty() && IsTrimmed(view.back())) view.remove_suffix(1);
    return view;
}

std::wstring Utf8ToWide(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > kSubtitleMaxFileBytes) return {};
    if (bytes.size() > 2 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    std::wstring text;
    if (bytes.empty() || !StrictUtf8ToUtf16(bytes, text)) return {};
    return text;
}

// The first two bytes choose the encoding: FF FE or FE FF means UTF-16 of that byte order,
// anything else must be valid UTF-8, with no other code page tried. Empty means refused.
std::wstring DecodeSubtitleBytes(std::string_view bytes) {
    if (bytes.size() < kSubtitleMinDecodedBytes || bytes.size() > kSubtitleMaxFileBytes) return {};
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    const bool little = byte(0) == 0xFF && byte(1) == 0xFE;
    const bool big = byte(0) == 0xFE && byte(1) == 0xFF;
    if (!little && !big) {
        // NUL is valid UTF-8, so it needs its own test; it also turns away English text saved as
        // UTF-16 without a marker.
        if (bytes.find('\0') != std::string_view::npos) return {};
        return Utf8ToWide(bytes);
    }
    // An even size keeps byte(i + 1) inside the data for the last pair.
    if (bytes.size() % 2 != 0) return {};
    std::wstring text;
    text.reserve((bytes.size() - 2) / 2);
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        // Code units go through unchanged, surrogates included; wchar_t holds at least 16 bits.
        const unsigned unit = little ? byte(i) | byte(i + 1) << 8 : byte(i) << 8 | byte(i + 1);
        if (unit == 0) return {};
        text.push_back(static_cast<wchar_t>(unit));
    }
    return text;
}

// Gives the offset of the dot within the whole path, 6 for "C:\a\b.srt". Dots in folder names do
// not count, as only the part behind the last separator is searched.
std::size_t FileExtensionOffset(std::wstring_view path) {
    // Without a separator find_last_of gives npos, and adding 1 wraps it to 0, the start of the
    // path.
    std::size_t nameStart = path.find_last_of(L"\\/") + 1;
    if (nameStart == 0 && path.size() >= 2 && path[1] == L':') nameStart = 2;  // a drive-relative "C:name"
    const std::wstring_view name = path.substr(nameStart);
    const std::size_t dot = name.rfind(L'.');
    // A leading dot alone makes no extension, so ".srt" has none; ".." has its last dot at 1 and
    // needs its own test.
    if (dot == std::wstring_view::npos || dot == 0 || name == L"..") return std::wstring_view::npos;
    return nameStart + dot;
}

bool SubtitleFormatFromPath(std::wstring_view path, SubtitleFormat& format) {
    const std::size_t dot = FileExtensionOffset(path);
    if (dot == std::wstring_view::npos) return false;
    const std::wstring_view extension = path.substr(dot);
    if (EqualsFolded(extension, L".srt")) {
        format = SubtitleFormat::Srt;
    } else if (EqualsFolded(extension, L".vtt")) {
        format = SubtitleFormat::WebVtt;
    } else if (EqualsFolded(extension, L".ass") || EqualsFolded(extension, L".ssa")) {
        format = SubtitleFormat::Ass;
    } else {
        return false;
    }
    return true;
}

std::vector<SubtitleCue> ParseSubtitleText(std::wstring_view text, SubtitleFormat format) {
    if (format == SubtitleFormat::Ass) return ParseAssEvents(text);
    if (format == SubtitleFormat::WebVtt) {
        // Passing this check also proves the text is not empty, which front() below needs.
        if (!HasWebVttSignature(text)) return {};
        // The marker the signature allows would otherwise hide the header block's name.
        if (text.front() == kByteOrderMark) text.remove_prefix(1);
    }
    std::vector<SubtitleCue> cues;
    std::vector<std::wstring_view> block;
    block.reserve(kSubtitleMaxBlockLines);
    bool failed = false;
    LineReader reader(text);
    std::wstring_view line;
    while (reader.Next(line)) {
        if (TrimWhitespace(line).empty()) {
            ParseCueBlock(block, format, failed, cues);
            if (failed) return {};
            block.clear();
        } else {
            if (block.size() == kSubtitleMaxBlockLines) return {};
            block.push_back(line);
        }
    }
    if (reader.TooMany()) return {};
    // The text may end without a blank line, so the last block is still waiting here.
    ParseCueBlock(block, format, failed, cues);
    if (failed) return {};
    SortCues(cues);
    return cues;
}

// Reads one block: an optional number or name line, the timing line, then the text. Setting
// `failed` makes the caller refuse the whole file; a plain return just drops the block. The cue is
// stored in the last step, so no half-read cue gets into `cues`.
void ParseCueBlock(const std::vector<std::wstring_view>& lines, SubtitleFormat format, bool& failed,
                   std::vector<SubtitleCue>& cues) {
    if (lines.empty()) return;
    const bool vtt = format == SubtitleFormat::WebVtt;
    const std::wstring_view first = TrimWhitespace(lines.front());
    if (vtt) {
        if (first == L"STYLE" || first == L"REGION") {
            failed = true;
            return;
        }
        if (first.substr(0, 6) == L"WEBVTT") {
            // The header's lines are thrown away, so it must not hold anything that matters to the
            // cues: a timestamp map, a region, or a timing line that follows without a blank line.
            for (const std::wstring_view header : lines) {
                if (Contains(header, L"X-TIMESTAMP-MAP") || Contains(header, L"Region:") || Contains(header, L"-->")) {
                    failed = true;
                    return;
                }
            }
            return;
        }
        if (first == L"NOTE" || first.substr(0, 5) == L"NOTE ") return;
    }
    std::size_t timing = 0;
    // A first line without an arrow is taken as the cue's number or name, unchecked, and the arrow
    // must then be in the second line. Alone, such a line is dropped.
    if (!Contains(lines.front(), L"-->")) {
        if (lines.size() == 1) return;
        timing = 1;
    }
    const std::wstring_view timingLine = lines[timing];
    const std::size_t arrow = timingLine.find(L"-->");
    if (arrow == std::wstring_view::npos) {
        failed = vtt;  // SRT skips the block; WebVTT cannot tell a cue from a broken one
        return;
    }
    std::wstring_view endText = TrimWhitespace(timingLine.substr(arrow + 3));
    if (vtt && endText.find_first_of(L" \t") != std::wstring_view::npos) {
        failed = true;  // cue settings
        return;
    }
    const std::int64_t startUs = ParseCueTimestamp(TrimWhitespace(timingLine.substr(0, arrow)), format);
    const std::int64_t endUs = ParseCueTimestamp(endText, format);
    // A bad time drops this block in both formats, and parsing goes on with the next.
    if (!CueTimesValid(startUs, endUs)) return;

    std::size_t rawLength = 0;  // cleaning never lengthens a line: one allocation per cue
    for (std::size_t i = timing + 1; i < lines.size(); ++i) rawLength += lines[i].size() + 1;
    std::wstring text;
    // The most the text can reach before a check stops it is 801: 400 accepted characters, a line
    // break and a further cleaned line of 400.
    text.reserve(std::min(rawLength, kSubtitleMaxCueChars + kSubtitleMaxLineChars + 1));
    for (std::size_t i = timing + 1; i < lines.size(); ++i) {
        if (vtt && !HasOnlyBasicVttTags(lines[i])) {
            failed = true;
            return;
        }
        const std::size_t before = text.size();
        if (before != 0) text.push_back(L'\n');
        if (!AppendCleanLine(lines[i], text)) {
            failed = true;
            return;
        }
        if (text.size() == before + 1 && before != 0) {
            text.pop_back();  // the line cleaned to nothing: no break for it
            continue;
        }
        // Line breaks count: two lines of 200 characters make 401 and refuse the file.
        if (text.size() > kSubtitleMaxCueChars) {
            failed = true;
            return;
        }
    }
    // A cue with no text, or with nothing but tags, is dropped without refusing the file.
    if (text.empty()) return;
    if (cues.size() == kSubtitleMaxCues) {
        failed = true;
        return;
    }
    cues.push_back(SubtitleCue{startUs, endUs, std::move(text)});
}

// Works from the end: the fraction after the last separator, seconds after the last colon, then
// minutes and hours. Any malformed part gives -1, which no valid time can be.
std::int64_t ParseCueTimestamp(std::wstring_view text, SubtitleFormat format) {
    const bool vtt = format == SubtitleFormat::WebVtt;
    const std::wstring_view t = TrimWhitespace(text);
    if (t.empty()) return -1;
    const std::size_t separator = t.find_last_of(L".,");
    if (separator == std::wstring_view::npos || t.size() - separator - 1 != 3) return -1;
    if (vtt && t[separator] != L'.') return -1;
    const int milliseconds = ParseDigits(t.substr(separator + 1), 3, 3);
    const std::wstring_view head = t.substr(0, separator);
    const std::size_t colon = head.rfind(L':');
    if (milliseconds < 0 || colon == std::wstring_view::npos) return -1;
    const int seconds = ParseDigits(head.substr(colon + 1), 1, 3);
    const std::wstring_view rest = head.substr(0, colon);
    int hours = 0;
    // Stays -1 for an SRT time without hours, so "02:03,456" is refused below, while WebVTT reads
    // "02:03.456" as two minutes and three seconds.
    int minutes = -1;
    const std::size_t hoursEnd = rest.find(L':');
    if (hoursEnd != std::wstring_view::npos) {
        hours = ParseDigits(rest.substr(0, hoursEnd), 1, 3);
        minutes = ParseDigits(rest.substr(hoursEnd + 1), 1, 3);
    } else if (vtt) {
        minutes = ParseDigits(rest, 1, 3);
    }
    if (seconds < 0 || seconds >= 60 || minutes < 0 || minutes >= 60 || hours < 0 || hours > 99) return -1;
    // 01:02:03,456 is 3723 seconds, then 3723456 milliseconds, then 3723456000 microseconds. The
    // LL factors keep the sum in 64 bits, as 99 hours come to 356400000000.
    return ((hours * 3600LL + minutes * 60LL + seconds) * 1000 + milliseconds) * 1000;
}

// Only ever clears `ok`, so the caller must set it to true first, and one flag can gather the
// verdict of several lines.
std::wstring CleanCueText(std::wstring_view line, bool& ok) {
    std::wstring out;
    if (!AppendCleanLine(line, out)) {
        ok = false;
        return {};
    }
    return out;
}

// Accepts exactly b, i and u and their closing forms, in lower case and without classes:
// "<b.loud>" and "<c>" are refused. Pairing is not checked, so a lone "</b>" passes. An unclosed
// "<" fails.
bool HasOnlyBasicVttTags(std::wstring_view line) {
    std::size_t position = 0;
    for (;;) {
        const std::size_t open = line.find(L'<', position);
        if (open == std::wstring_view::npos) return true;
        const std::size_t close = line.find(L'>', open + 1);
        if (close == std::wstring_view::npos) return false;
        const std::wstring_view tag = line.substr(open + 1, close - open - 1);
        if (tag != L"b" && tag != L"/b" && tag != L"i" && tag != L"/i" && tag != L"u" && tag != L"/u") return false;
        position = close + 1;
    }
}

// Reads only the lines under [Events]. The latest Format line says which field holds what, and
// each Dialogue line is split by it; other lines are ignored. Stricter than the block parser: a
// fault in either kind of line refuses the whole file, and only a Dialogue with an empty text
// field is skipped.
std::vector<SubtitleCue> ParseAssEvents(std::wstring_view text) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    constexpr std::size_t kNameSplitLimit = kSubtitleMaxAssFormatNames + 1;
    std::vector<SubtitleCue> cues;
    std::vector<std::wstring_view> fields;
    fields.reserve(kNameSplitLimit);
    bool inEvents = false;
    std::size_t nameCount = 0;  // 0 until a Format line was accepted
    std::size_t start = kNone, end = kNone, style = kNone, effect = kNone;
    LineReader reader(text);
    std::wstring_view line;
    while (reader.Next(line)) {
        line = TrimWhitespace(line);
        if (!line.empty() && line.front() == kByteOrderMark) line.remove_prefix(1);
        if (line.size() >= 2 && line.front() == L'[' && line.back() == L']') {
            inEvents = EqualsFolded(line, L"[events]");
            continue;
        }
        if (!inEvents) continue;
        if (StartsWithFolded(line, L"format:")) {
            std::wstring_view rest = line.substr(7);
            std::size_t names = 0;
            start = end = style = effect = kNone;  // each Format line names its positions afresh
            std::wstring_view last;
            for (;;) {
                // At the 24th name the rest is taken unsplit. That is already one above the
                // accepted 23, so a longer list is refused below without being split to its end.
                const std::size_t comma = names + 1 < kNameSplitLimit ? rest.find(L',') : std::wstring_view::npos;
                const std::wstring_view name = TrimWhitespace(rest.substr(0, comma));
                if (EqualsFolded(name, L"start")) start = names;
                if (EqualsFolded(name, L"end")) end = names;
                if (EqualsFolded(name, L"style")) style = names;
                if (EqualsFolded(name, L"effect")) effect = names;
                last = name;
                ++names;
                if (comma == std::wstring_view::npos) break;
                rest.remove_prefix(comma + 1);
            }
            // Text has to be the last name because a Dialogue line's last field takes the whole
            // remainder, commas included.
            if (names < kSubtitleMinAssFormatNames || names > kSubtitleMaxAssFormatNames || start == kNone ||
                end == kNone || !EqualsFolded(last, L"text"))
                return {};
            nameCount = names;
        } else if (StartsWithFolded(line, L"dialogue:")) {
            if (nameCount == 0 || cues.size() == kSubtitleMaxCues) return {};
            std::wstring_view rest = line.substr(9);
            fields.clear();
            // Splits at one comma fewer than there are names. With Start, End, Text the line
            // "0:00:01.00,0:00:02.50,Hi, you" leaves "Hi, you" whole as its text.
            for (std::size_t k = 0; k + 1 < nameCount; ++k) {
                const std::size_t comma = rest.find(L',');
                if (comma == std::wstring_view::npos) return {};
                fields.push_back(TrimWhitespace(rest.substr(0, comma)));
                rest.remove_prefix(comma + 1);
            }
            fields.push_back(TrimWhitespace(rest));
            if (style != kNone && !fields[style].empty() && fields[style] != L"Default") return {};
            if (effect != kNone && !fields[effect].empty()) return {};
            const std::int64_t startUs = ParseAssTimestamp(fields[start]);
            const std::int64_t endUs = ParseAssTimestamp(fields[end]);
            if (!CueTimesValid(startUs, endUs)) return {};
            if (fields.back().empty()) continue;
            std::wstring cueText = DecodeAssText(fields.back());
            // Empty stands for refused text and also for text that trims to nothing, such as a
            // lone "\h"; both refuse the file.
            if (cueText.empty()) return {};
            cues.push_back(SubtitleCue{startUs, endUs, std::move(cueText)});
        }
    }
    if (reader.TooMany()) return {};
    SortCues(cues);
    return cues;
}

// Takes hours, minutes, seconds and exactly two fraction digits, all required: "0:01:02.50" is 62
// seconds and 50 hundredths, 62500000 microseconds. Anything else gives -1.
std::int64_t ParseAssTimestamp(std::wstring_view text) {
    const std::wstring_view t = TrimWhitespace(text);
    const std::size_t dot = t.find(L'.');
    if (t.empty() || dot == std::wstring_view::npos || dot + 3 != t.size()) return -1;
    const int centiseconds = ParseDigits(t.substr(dot + 1), 2, 2);
    const std::wstring_view head = t.substr(0, dot);
    const std::size_t secondsColon = head.rfind(L':');
    if (centiseconds < 0 || secondsColon == std::wstring_view::npos) return -1;
    const int seconds = ParseDigits(head.substr(secondsColon + 1), 1, 3);
    const std::wstring_view rest = head.substr(0, secondsColon);
    const std::size_t minutesColon = rest.rfind(L':');
    if (minutesColon == std::wstring_view::npos) return -1;
    const int minutes = ParseDigits(rest.substr(minutesColon + 1), 1, 3);
    const int hours = ParseDigits(rest.substr(0, minutesColon), 1, 3);
    if (seconds < 0 || seconds >= 60 || minutes < 0 || minutes >= 60 || hours < 0 || hours > 99) return -1;
    return (hours * 3600LL + minutes * 60LL + seconds) * 1000000 + centiseconds * 10000LL;
}

// Decodes one text field; an empty result is the refusal. Override blocks in braces are not
// stripped but refuse the text, as does any escape other than the four handled here.
std::wstring DecodeAssText(std::wstring_view text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'{' || c == L'}' || c == L'\0') return {};
        // A backslash in last place has nothing to escape and is kept as an ordinary character.
        if (c == L'\\' && i + 1 < text.size()) {
            const wchar_t next = text[++i];
            if (next == L'N' || next == L'n') {
                out.push_back(L'\n');
            } else if (next == L'h') {
                out.push_back(L' ');
            } else if (next == L'\\') {
                out.push_back(L'\\');
            } else {
                return {};
            }
        } else {
            out.push_back(c);
        }
        // Measured before trimming, so spaces at the ends count towards the 400.
        if (out.size() > kSubtitleMaxCueChars) return {};
    }
    return std::wstring(TrimWhitespace(out));
}
