// The subtitle decoder and parsers on tables of bytes, texts and generated limits, and the
// strict UTF-8 stand-in of the fuzz build against the real MultiByteToWideChar.
#include "subtitles/StrictUtf8.h"
#include "subtitles/SubtitleParsing.h"

#include "StrictUtf8Standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using F = SubtitleFormat;

std::wstring Repeat(wchar_t c, std::size_t count) { return std::wstring(count, c); }

// Flattens a list so that a table row can hold it as one string: a cue from 1 s to 2 s reads
// 1000000-2000000:ok| and an empty list gives an empty string.
std::wstring Join(const std::vector<SubtitleCue>& cues) {
    std::wstring out;
    for (const SubtitleCue& cue : cues)
        out += std::to_wstring(cue.StartUs) + L"-" + std::to_wstring(cue.EndUs) + L":" + cue.Text + L"|";
    return out;
}

// Decoding reports a refusal as an empty text, so a file with nothing but a marker and one with
// broken bytes look the same to the caller.
TEST(SubtitleDecoding, BytesDecodeByTheirMarkerOrNotAtAll) {
    const struct {
        // Rows with a zero byte give their length, since a string built from a bare literal ends
        // at the first zero. Literals are split after a hex escape where the next letter would
        // otherwise be read as another hex digit.
        std::string Bytes;
        std::wstring Text;
    } cases[] = {
        {"ab", L"ab"},
        {"a", L""},  // fewer than 2 bytes
        {"\xEF\xBB\xBF"
         "ab",
         L"ab"},                                  // the UTF-8 marker is skipped
        {"\xEF\xBB\xBF", L""},                    // marker only
        {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},  // UTF-8 without a marker
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},    // a pair of code units
        {"\xC3\x28", L""},                        // invalid sequence
        {"\xC0\x80", L""},                        // overlong NUL
        {"\xED\xA0\x80", L""},                    // encoded surrogate
        {std::string("a\0b", 3), L""},            // a 0 byte without a marker
        {std::string("\xFF\xFE"
                     "a\0b\0",
                     6),
         L"ab"},
        {std::string("\xFE\xFF\0a\0b", 6), L"ab"},
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         L""},  // odd count
        {std::string("\xFF\xFE"
                     "a\0\0\0",
                     6),
         L""},                                            // NUL code unit
        {std::string("\xFF\xFE\x00\xD8", 4), L"\xD800"},  // surrogates are not validated
        {"\xFF\xFE", L""},                                // marker only
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeSubtitleBytes(c.Bytes), c.Text) << c.Bytes;

    std::string edge(kSubtitleMaxFileBytes, 'a');
    // One byte per character here, so the full size comes back; one byte more is refused as a
    // whole, not cut.
    EXPECT_EQ(DecodeSubtitleBytes(edge).size(), kSubtitleMaxFileBytes);
    edge.push_back('a');
    EXPECT_TRUE(DecodeSubtitleBytes(edge).empty());
    // The conversion keeps the same limit when it is called directly.
    EXPECT_TRUE(Utf8ToWide(edge).empty());
    EXPECT_TRUE(Utf8ToWide("").empty());
}

// The fuzz build's stand-in must refuse and accept exactly what Wine's strict conversion does.
TEST(SubtitleDecoding, StandInAnswersAsMultiByteToWideChar) {
    // Most rows sit on a boundary. F4 8F BF BF is U+10FFFF and F4 90 80 80 one past it; ED 9F BF
    // is U+D7FF, the last value before the surrogates, and EE 80 80 is U+E000, the first after
    // them. E0 9F BF would be 0x7FF, which fits in two bytes and is overlong in three.
    const std::string rows[] = {
        "plain",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xF4\x8F\xBF\xBF",
        "\xEF\xBF\xBF",
        "\x80",
        "\xBF",
        "\xC0\x80",
        "\xC1\xBF",
        "\xE0\x80\x80",
        "\xE0\x9F\xBF",
        "\xF0\x80\x80\x80",
        "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFE",
        "\xFF",
        "\xED\xA0\x80",
        "\xED\xBF\xBF",
        "\xE2\x82",
        "\xC3",
        "a\xC3",
        "\xC3"
        "a",
        "\xF0\x9F\x98",
        "\xE2\x28\xA1",
        "\xED\x9F\xBF",
        "\xEE\x80\x80",
    };
    for (const std::string& row : rows) {
        std::wstring real;
        std::wstring standin;
        // The platform's answer is the expected one, so the table needs no result column and a new
        // row is just more bytes.
        const bool realOk = StrictUtf8ToUtf16(row, real);
        EXPECT_EQ(z9test::StandinStrictUtf8ToUtf16(row, standin), realOk) << row;
        // Compared after a refusal too, so both have to leave the same text behind.
        EXPECT_EQ(standin, real) << row;
    }
}

// The extension is taken from the last part of the path without regard to case. A dot in a folder
// name does not count, nor does a name that is nothing but an extension, such as ".srt".
TEST(SubtitleDecoding, FormatComesFromTheFileNameExtension) {
    const struct {
        const wchar_t* Path;
        bool Known;
        F Format;
    } cases[] = {
        {L"C:\\v\\clip.srt", true, F::Srt},  {L"C:\\v\\clip.SRT", true, F::Srt}, {L"clip.vtt", true, F::WebVtt},
        {L"C:/v/a.b.Ass", true, F::Ass},     {L"x.ssa", true, F::Ass},           {L"C:\\v\\.srt", false, F::Srt},
        {L"C:\\v.srt\\clip", false, F::Srt}, {L"clip.txt", false, F::Srt},       {L"C:\\v\\..", false, F::Srt},
        {L"clip.srt.txt", false, F::Srt},    {L"C:clip.vtt", true, F::WebVtt},   {L"clip.", false, F::Srt},
    };
    for (const auto& c : cases) {
        // 7 is a marker: a path that is not recognised must leave the caller's value untouched.
        SubtitleFormat format = static_cast<F>(7);
        EXPECT_EQ(SubtitleFormatFromPath(c.Path, format), c.Known) << c.Path;
        EXPECT_EQ(format, c.Known ? c.Format : static_cast<F>(7)) << c.Path;
    }
}

TEST(SubtitleTimes, TimestampsOfTheThreeFormats) {
    const struct {
        const wchar_t* Text;
        // Microseconds, or -1 for refused. 1:2:3.004 is 3600 + 120 + 3 = 3723 s and 4 ms, so
        // 3723004000. Just WebVTT may leave out the hours: 01:02.500 is 62.5 s. ASS wants two
        // digits after the point and counts hundredths, so 1:02:03.04 gives 3723040000.
        std::int64_t Srt, Vtt, Ass;
    } cases[] = {
        {L"00:00:01,000", 1000000, -1, -1},
        {L"00:00:01.000", 1000000, 1000000, -1},
        {L" 1:2:3.004 ", 3723004000, 3723004000, -1},
        {L"01:02.500", -1, 62500000, -1},
        {L"99:59:59.999", 359999999000, 359999999000, -1},
        {L"100:00:00.000", -1, -1, -1},
        {L"00:60:00.000", -1, -1, -1},
        {L"00:00:60.000", -1, -1, -1},
        {L"00:00:01.00", -1, -1, 1000000},
        {L"00:00:01.0000", -1, -1, -1},
        {L"-0:00:01.000", -1, -1, -1},
        {L"+0:00:01.000", -1, -1, -1},
        {L"00:00:0a.000", -1, -1, -1},
        {L"0000:00:01.000", -1, -1, -1},
        {L"", -1, -1, -1},
        {L"0:00:01.50", -1, -1, 1500000},
        {L"1:02:03.04", -1, -1, 3723040000},
        {L"0:00:01.5", -1, -1, -1},
        {L"0:00:01.500", 1500000, 1500000, -1},
        {L"00:01.50", -1, -1, -1},
        {L"100:00:00.00", -1, -1, -1},
        {L"0:0:0.00", -1, -1, 0},
    };
    // Each text goes through all three readings, so a row also proves which formats refuse it.
    for (const auto& c : cases) {
        EXPECT_EQ(ParseCueTimestamp(c.Text, F::Srt), c.Srt) << c.Text;
        EXPECT_EQ(ParseCueTimestamp(c.Text, F::WebVtt), c.Vtt) << c.Text;
        EXPECT_EQ(ParseAssTimestamp(c.Text), c.Ass) << c.Text;
    }
}

TEST(SubtitleText, LinesCleanAsDisplayText) {
    const struct {
        const wchar_t* Line;
        // False refuses the line, which an empty Text alone does not show: "<b></b>" is accepted
        // and cleans to nothing, while "a < b" has a tag that does not close. Entities are decoded
        // once, so "&amp;lt;" ends as "&lt;" and not as "<".
        bool Ok;
        std::wstring Text;
    } cases[] = {
        {L"  <i>it</i> is ", true, L"it is"},
        {L"a > b", true, L"a > b"},
        {L"a < b", false, L""},
        {L"<<b>", false, L""},
        {L"&amp;lt;", true, L"&lt;"},
        {L"&amp;&lt;&gt;&quot;&apos;", true, L"&<>\"'"},
        {L"a&nbsp;b", true, L"a b"},
        {L"&copy; &AMP;", true, L"&copy; &AMP;"},
        {L"\uFEFFx", true, L"x"},
        {L"<b></b>", true, L""},
    };
    for (const auto& c : cases) {
        // Set to true before the call, so a false can come just from CleanCueText.
        bool ok = true;
        EXPECT_EQ(CleanCueText(c.Line, ok), c.Text) << c.Line;
        EXPECT_EQ(ok, c.Ok) << c.Line;
    }
    bool ok = true;
    // The length is given so that the zero character reaches the function instead of ending the
    // text.
    CleanCueText(std::wstring(L"a\0b", 3), ok);
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(CleanCueText(Repeat(L'x', 400), ok).size(), 400u);
    EXPECT_TRUE(ok);
    // One character over the limit refuses the line; it is not shortened.
    CleanCueText(Repeat(L'x', 401), ok);
    EXPECT_FALSE(ok);

    // Plain b, i and u tags pass. Classes, voices, times, languages, capital letters and a tag
    // left open do not.
    for (const wchar_t* line : {L"plain", L"<b>x</b><i>y</i><u>z</u>", L"a > b"})
        EXPECT_TRUE(HasOnlyBasicVttTags(line));
    for (const wchar_t* line :
         {L"<c.red>x</c>", L"<v Bob>x", L"<00:01.000>x", L"<lang en>x", L"<B>x</B>", L"x<", L"<b"})
        EXPECT_FALSE(HasOnlyBasicVttTags(line)) << line;
}

TEST(SubtitleText, AssTextDecodes) {
    const struct {
        // Backslashes are doubled by C++: the row written with four holds two, which decode to
        // one. A lone backslash at the end stays as it is.
        const wchar_t* Text;
        // Empty means that the text gives no cue, either because it holds a brace or an unknown
        // escape, or because nothing is left after trimming, as with a single hard space.
        std::wstring Out;
    } cases[] = {
        {L"one\\Ntwo", L"one\ntwo"},
        {L"one\\ntwo", L"one\ntwo"},
        {L"a\\hb", L"a b"},
        {L"a\\\\b", L"a\\b"},
        {L"end\\", L"end\\"},
        {L"\\h", L""},
        {L"a\\qb", L""},
        {L"{\\b1}x", L""},
        {L"x}", L""},
        {L"{", L""},
        {L" , x , ", L", x ,"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeAssText(c.Text), c.Out) << c.Text;
    EXPECT_EQ(DecodeAssText(Repeat(L'x', 400)).size(), 400u);
    // Too long a text comes back empty, not cut to 400.
    EXPECT_TRUE(DecodeAssText(Repeat(L'x', 401)).empty());
    EXPECT_EQ(TrimWhitespace(L" \t\r\nx y\n "), L"x y");
    EXPECT_TRUE(TrimWhitespace(L" \t\r\n").empty());
}

// Whole texts: what parses and what empties the file.
TEST(SubtitleParsing, TextsParseOrEmptyTheWholeFile) {
    // A good block to put after a doubtful one: if its cue still comes out, just the doubtful
    // block was skipped; if nothing does, the whole file was refused. Its times use a point, which
    // SRT and WebVTT both read.
    const std::wstring ok = L"00:00:01.000 --> 00:00:02.000\nok\n";
    // Five fields, so a Dialogue line is split at its first four commas and the rest is text: "a,
    // b" keeps its comma. Style and Effect are there for the rows that fill them in.
    const std::wstring assHead = L"[Events]\nFormat: Start, End, Style, Effect, Text\n";
    const struct {
        F Format;
        std::wstring Text;
        // In the form Join gives. Cues come out ordered by start, and those with the same start
        // keep their order in the file: b and c both start at 2 s and follow a, though b is
        // written first. A cue of exactly 90 s is kept, one of 90.001 s dropped.
        std::wstring Cues;
    } cases[] = {
        {F::Srt, L"1\r00:00:01,000 --> 00:00:02,000\rCR only\r",
         L""},  // CR ends no line: one block, its timing unreadable
        {F::Srt, L"00:00:01,000 --> 00:00:02,000\nno counter", L"1000000-2000000:no counter|"},
        {F::Srt, L"a\nb\n00:00:01,000 --> 00:00:02,000\nx\n\n" + ok, L"1000000-2000000:ok|"},  // skipped block
        {F::Srt, L"00:00:01,000 --> 00:00:02,000\n\n\n00:00:01,000 --> 00:00:03,000\n<i></i>\n", L""},
        {F::Srt,
         L"00:00:02,000 --> 00:00:03,000\nb\n\n00:00:01,000 --> 00:00:04,000\na\n\n"
         L"00:00:02,000 --> 00:00:02,500\nc\n",
         L"1000000-4000000:a|2000000-3000000:b|2000000-2500000:c|"},
        {F::Srt, L"00:00:02,000 --> 00:00:01,000\nbackwards\n\n" + ok, L"1000000-2000000:ok|"},
        {F::Srt, L"00:00:00,000 --> 00:01:30,000\n90 s\n\n00:00:00,000 --> 00:01:30,001\ntoo long\n",
         L"0-90000000:90 s|"},
        {F::Srt, L"00:00:01,000 --> 00:00:02,000\na < b\n", L""},
        {F::Srt, L"00:00:01,000 --> 00:00:02,000\n  lead\n\t tail \t\n", L"1000000-2000000:lead\ntail|"},
        {F::WebVtt, L"WEBVTT\n\n" + ok, L"1000000-2000000:ok|"},
        {F::WebVtt, L"\uFEFFWEBVTT\nKind: captions\n\n" + ok, L"1000000-2000000:ok|"},
        {F::WebVtt, L"WEBVTT\tTitle\r\n\r\n" + ok, L"1000000-2000000:ok|"},
        {F::WebVtt, L"WEBVTTX\n\n" + ok, L""},
        {F::WebVtt, L"webvtt\n\n" + ok, L""},
        {F::WebVtt, L"WEBVT", L""},
        {F::WebVtt, L"WEBVTT\n\nSTYLE\n::cue { color: red }\n\n" + ok, L""},
        {F::WebVtt, L"WEBVTT\n\nREGION\nid:r\n\n" + ok, L""},
        {F::WebVtt, L"WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:0,LOCAL:00:00:00.000\n\n" + ok, L""},
        {F::WebVtt, L"WEBVTT\n\n00:00:01.000 --> 00:00:02.000 line:0\nx\n", L""},
        {F::WebVtt, L"WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<c.x>y</c>\n", L""},
        {F::WebVtt, L"WEBVTT\n\nid\nnot a timing\nx\n", L""},
        {F::WebVtt, L"WEBVTT\n\n00:00:01,000 --> 00:00:02,000\ncomma\n\n" + ok, L"1000000-2000000:ok|"},
        {F::WebVtt, L"WEBVTT\n\nNOTE\n00:00:01.000 --> 00:00:02.000\nhidden\n\n" + ok, L"1000000-2000000:ok|"},
        {F::WebVtt, L"WEBVTT\n\nNOTES\n00:00:01.000 --> 00:00:02.000\nshown\n", L"1000000-2000000:shown|"},
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,,,a, b\n", L"1000000-2000000:a, b|"},
        {F::Ass, L"[Events]\nDialogue: 0:00:01.00,0:00:02.00,,,a\nFormat: Start, End, Style, Effect, Text\n", L""},
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,Sign,,a\n", L""},
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,,Scroll up,a\n", L""},
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,,,{\\i1}a\n", L""},
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,,,\\h\n", L""},
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,,,\n", L""},  // skipped: no cue
        {F::Ass, assHead + L"Dialogue: 0:00:01.00,0:00:02.00,,\n", L""},   // too few commas
        {F::Ass, assHead + L"Dialogue: 0:00:00.00,0:01:30.01,,,a\n", L""},
        {F::Ass, L"[events]\nFORMAT: start, end, text\nDIALOGUE: 0:00:01.00,0:00:02.00,x\n", L"1000000-2000000:x|"},
        {F::Ass, L"[Events]\nFormat: Start, End, Text, Style\n", L""},  // Text is not last
        {F::Ass,
         L"[Script Info]\nDialogue: 0:00:01.00,0:00:02.00,x\n[Events]\nFormat: Start, End, Text\n"
         L"Comment: junk\nDialogue: 0:00:01.00,0:00:02.00,y\n[Other]\nDialogue: broken\n",
         L"1000000-2000000:y|"},
        // A shorter later Format line: the old Style position must not index past its fields.
        {F::Ass,
         L"[Events]\nFormat: Layer, Start, End, Name, MarginL, Style, Text\n"
         L"Format: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,x\n",
         L"1000000-2000000:x|"},
    };
    for (const auto& c : cases) EXPECT_EQ(Join(ParseSubtitleText(c.Text, c.Format)), c.Cues) << c.Text;
}

// Each limit at its edge and one past it, in generated texts.
TEST(SubtitleParsing, LimitsHoldAtTheirEdges) {
    const std::wstring cue = L"00:00:01,000 --> 00:00:02,000\nx\n";
    // The cue brings two lines, so lines - 2 empty ones reach the total; lines must be at least 2,
    // or the subtraction wraps.
    const auto linesOf = [&](std::size_t lines) { return cue + Repeat(L'\n', lines - 2); };
    EXPECT_EQ(ParseSubtitleText(linesOf(200000), F::Srt).size(), 1u);
    EXPECT_TRUE(ParseSubtitleText(linesOf(200001), F::Srt).empty());
    const std::wstring ass = L"[Events]\nFormat: Start, End, Text\nDialogue: 0:00:01.00,0:00:02.00,x\n";
    // Three lines are already in the text, hence the 3 taken off.
    EXPECT_EQ(ParseAssEvents(ass + Repeat(L'\n', 200000 - 3)).size(), 1u);
    EXPECT_TRUE(ParseAssEvents(ass + Repeat(L'\n', 200001 - 3)).empty());

    // The timing line comes on top of the text lines, so 11 make a block of 12 lines and 12 make
    // one of 13. Even 12 letters with their breaks are just 23 characters, so the limit on the
    // text length plays no part.
    const auto blockOf = [](std::size_t textLines) {
        std::wstring block = L"00:00:01,000 --> 00:00:02,000\n";
        for (std::size_t i = 0; i < textLines; ++i) block += L"l\n";
        return block;
    };
    EXPECT_EQ(ParseSubtitleText(blockOf(11), F::Srt).size(), 1u);
    EXPECT_TRUE(ParseSubtitleText(blockOf(12), F::Srt).empty());

    // The break counts as a character: 200 + 1 + 199 = 400. chars must be at least 201.
    const auto cueText = [](std::size_t chars) {  // two lines with one break between them
        return L"00:00:01,000 --> 00:00:02,000\n" + Repeat(L'a', 200) + L"\n" + Repeat(L'b', chars - 201) + L"\n";
    };
    EXPECT_EQ(ParseSubtitleText(cueText(400), F::Srt).at(0).Text.size(), 400u);
    EXPECT_TRUE(ParseSubtitleText(cueText(401), F::Srt).empty());
    // The same limit on a single line, which also has no line end after it.
    const std::wstring long400 = L"00:00:01,000 --> 00:00:02,000\n" + Repeat(L'a', 400);
    EXPECT_EQ(ParseSubtitleText(long400, F::Srt).size(), 1u);
    EXPECT_TRUE(ParseSubtitleText(long400 + L"a", F::Srt).empty());

    // Three lines for each SRT cue, so 10001 cues take 30003 lines, far below the line limit; just
    // the number of cues can refuse the text.
    const auto cuesOf = [](std::size_t count, bool ass) {
        std::wstring text = ass ? L"[Events]\nFormat: Start, End, Text\n" : L"";
        for (std::size_t i = 0; i < count; ++i)
            text += ass ? L"Dialogue: 0:00:01.00,0:00:02.00,x\n" : L"00:00:01,000 --> 00:00:02,000\nx\n\n";
        return text;
    };
    EXPECT_EQ(ParseSubtitleText(cuesOf(10000, false), F::Srt).size(), 10000u);
    // One cue too many empties the whole list instead of dropping the last.
    EXPECT_TRUE(ParseSubtitleText(cuesOf(10001, false), F::Srt).empty());
    EXPECT_EQ(ParseAssEvents(cuesOf(10000, true)).size(), 10000u);
    EXPECT_TRUE(ParseAssEvents(cuesOf(10001, true)).empty());

    // Builds a Format line with the given number of names and a Dialogue line to match.
    // formatOf(5) gives Start, End, N2, N3, Text, and its Dialogue has an empty field for N2 and
    // N3. names must be at least 3.
    const auto formatOf = [](std::size_t names) {
        std::wstring format = L"[Events]\nFormat: Start, End";
        std::wstring dialogue = L"Dialogue: 0:00:01.00,0:00:02.00";
        // The comma operator keeps both appends inside the loop, so each extra name gets its
        // field.
        for (std::size_t i = 2; i + 1 < names; ++i) format += L", N" + std::to_wstring(i), dialogue += L",";
        return format + L", Text\n" + dialogue + L",x\n";
    };
    // Start, End and Text alone are the least that works; 23 names are the most.
    EXPECT_EQ(ParseAssEvents(formatOf(3)).size(), 1u);
    EXPECT_EQ(ParseAssEvents(formatOf(23)).size(), 1u);
    EXPECT_TRUE(ParseAssEvents(formatOf(24)).empty());
    // Without End a cue has no length, so the Dialogue line gives nothing.
    EXPECT_TRUE(ParseAssEvents(L"[Events]\nFormat: Start, Text\nDialogue: 0:00:01.00,x\n").empty());
}

}  // namespace
