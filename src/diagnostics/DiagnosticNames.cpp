/*
 * Turns numeric diagnostic codes into fixed words. Each function owns a static table whose order
 * is the meaning of the codes, and passes it to one shared lookup that checks the range. The
 * tables hold string literals, so a returned pointer stays valid and needs no freeing.
 */
#include "diagnostics/DiagnosticNames.h"

#include <cstddef>

namespace {

// words[0] is the fallback; words[code] for 1 <= code < count.
template <std::size_t count>
const wchar_t* Lookup(const wchar_t* const (&words)[count], std::int32_t code) {
    // A negative code wraps to a large unsigned value, so one upper bound refuses it as well: -1
    // becomes 4294967295 and gives words[0].
    const auto index = static_cast<std::uint32_t>(code);
    return index >= 1 && index < count ? words[index] : words[0];
}

}  // namespace

// A word's position is its code: 2 gives "recovered", while 0, 4 and -1 give "none". Inserting a
// word in the middle would rename the codes after it.
const wchar_t* IoProgressStateName(std::int32_t code) {
    static const wchar_t* const words[] = {L"none", L"suspected", L"recovered", L"invalidated"};
    return Lookup(words, code);
}

const wchar_t* StallKindName(std::int32_t code) {
    static const wchar_t* const words[] = {L"none",
                                           L"source_read_no_progress",
                                           L"demux_no_progress",
                                           L"decode_no_progress",
                                           L"output_no_progress",
                                           L"media_clock_no_progress"};
    return Lookup(words, code);
}

const wchar_t* ResumeModeName(std::int32_t code) {
    static const wchar_t* const words[] = {L"normal", L"resume", L"beginning"};
    return Lookup(words, code);
}

const wchar_t* FrameFormatName(std::int32_t code) {
    static const wchar_t* const words[] = {L"unknown", L"RGBA8", L"RGB10A2", L"FP16"};
    return Lookup(words, code);
}

const wchar_t* TransferFunctionName(std::int32_t code) {
    static const wchar_t* const words[] = {L"unknown", L"sRGB", L"PQ_ST2084", L"HLG", L"linear", L"other"};
    return Lookup(words, code);
}

const wchar_t* OutputFailureKindName(std::int32_t code) {
    static const wchar_t* const words[] = {L"none", L"output_format_rejected", L"startup_no_frames",
                                           L"late_frame_stall", L"present_failure"};
    return Lookup(words, code);
}

const wchar_t* OutputPixelFormatName(std::int32_t code) {
    static const wchar_t* const words[] = {L"UNKNOWN", L"RGBA8_SRGB", L"RGBA16F_LINEAR", L"RGB10A2_PQ", L"RGB10A2_HLG"};
    return Lookup(words, code);
}

// Seven words serve codes 0 to 6; 5 gives "ready" and 7 falls back to "disabled".
const wchar_t* StagingReadbackStateName(std::int32_t code) {
    static const wchar_t* const words[] = {
        L"disabled",    L"awaiting_output", L"unsupported_format", L"staging_create_failed",
        L"map_pending", L"ready",           L"map_failed"};
    return Lookup(words, code);
}
