// The fixed words that diagnostic codes take in log lines and in the diagnostics
// text. Any thread may call them; each returns a constant string of static lifetime
// and never fails: a code outside its table gives the table's fallback word.
#pragma once

#include <cstdint>

// The main window's observation of input/output progress; fallback "none".
const wchar_t* IoProgressStateName(std::int32_t code);
// The kind of a detected playback stall; fallback "none".
const wchar_t* StallKindName(std::int32_t code);
// How a file is opened with respect to its saved position; fallback "normal".
const wchar_t* ResumeModeName(std::int32_t code);
// Pixel format of the frames the video output receives; fallback "unknown".
const wchar_t* FrameFormatName(std::int32_t code);
// Transfer function of the video signal or of the output surface; fallback "unknown".
const wchar_t* TransferFunctionName(std::int32_t code);
// The kind of a video output failure; fallback "none".
const wchar_t* OutputFailureKindName(std::int32_t code);
// Format of the luminance sampler's frame samples; fallback "UNKNOWN".
const wchar_t* OutputPixelFormatName(std::int32_t code);
// State of the luminance sampler's staging read-back; fallback "disabled".
const wchar_t* StagingReadbackStateName(std::int32_t code);
