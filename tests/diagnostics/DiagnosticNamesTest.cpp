// The words of the diagnostic codes, their fallbacks and the life of the strings.
#include "diagnostics/DiagnosticNames.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct NameTable {
    const char* Name;
    // A plain function pointer, so one loop can run through lookups that belong to different
    // enumerations.
    const wchar_t* (*Lookup)(std::int32_t);
    std::vector<const wchar_t*> Words;  // Words[0] is the fallback, Words[n] the word of code n
};

// The position in each list is the code itself, so a word added in the middle shifts the codes
// after it. A new code belongs at the place of its number, here and in the lookup.
const NameTable kTables[] = {
    {"IoProgressStateName", IoProgressStateName, {L"none", L"suspected", L"recovered", L"invalidated"}},
    {"StallKindName",
     StallKindName,
     {L"none", L"source_read_no_progress", L"demux_no_progress", L"decode_no_progress", L"output_no_progress",
      L"media_clock_no_progress"}},
    {"ResumeModeName", ResumeModeName, {L"normal", L"resume", L"beginning"}},
    {"FrameFormatName", FrameFormatName, {L"unknown", L"RGBA8", L"RGB10A2", L"FP16"}},
    {"TransferFunctionName", TransferFunctionName, {L"unknown", L"sRGB", L"PQ_ST2084", L"HLG", L"linear", L"other"}},
    {"OutputFailureKindName",
     OutputFailureKindName,
     {L"none", L"output_format_rejected", L"startup_no_frames", L"late_frame_stall", L"present_failure"}},
    {"OutputPixelFormatName",
     OutputPixelFormatName,
     {L"UNKNOWN", L"RGBA8_SRGB", L"RGBA16F_LINEAR", L"RGB10A2_PQ", L"RGB10A2_HLG"}},
    {"StagingReadbackStateName",
     StagingReadbackStateName,
     {L"disabled", L"awaiting_output", L"unsupported_format", L"staging_create_failed", L"map_pending", L"ready",
      L"map_failed"}},
};

}  // namespace

TEST(DiagnosticNames, EveryCodeGivesItsWord) {
    for (const NameTable& table : kTables) {
        // Adds the function's name to a failure, because the code alone does not say which table
        // was wrong.
        SCOPED_TRACE(table.Name);
        // Starts at 1, as word 0 is the fallback and is checked with the codes outside the table.
        for (std::int32_t code = 1; code < static_cast<std::int32_t>(table.Words.size()); ++code) {
            // Compares the text and not the pointers, so the lookup may return its own copy of the
            // literal.
            EXPECT_STREQ(table.Lookup(code), table.Words[code]) << "code " << code;
        }
    }
}

TEST(DiagnosticNames, CodesOutsideTheTableGiveTheFallback) {
    for (const NameTable& table : kTables) {
        SCOPED_TRACE(table.Name);
        // The first code after the last word: IoProgressStateName has four words, so codes 4 and 5
        // must give none, which catches a bound that is off by one.
        const auto past = static_cast<std::int32_t>(table.Words.size());
        // Negative codes and both ends of the int range must not be used as an index.
        for (std::int32_t code : {0, -1, -2, past, past + 1, INT_MIN, INT_MAX}) {
            EXPECT_STREQ(table.Lookup(code), table.Words[0]) << "code " << code;
        }
    }
}
