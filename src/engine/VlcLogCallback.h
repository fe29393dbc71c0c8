// libVLC's log, as the engine reads it. VlcLogCallback is installed for every player
// with the player's PlayerEventContext and runs on whatever libVLC thread logs: it
// notes pipeline facts in the engine's LogObservations, reports RTX HDR and
// software-VSR failures once per session to the main window, arms the WASAPI endpoint
// recovery, counts video converter rejections, and copies a bounded selection of
// lines into the diagnostics log while diagnostics are on. Nothing escapes to libVLC.
#pragma once

#include <vlc/vlc.h>

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kVlcLogLineBytes = 1500;
inline constexpr std::uint32_t kVlcLogLinesPerPlayer = 1800;

void VlcLogCallback(void* context, int level, const libvlc_log_t* logContext, const char* format, va_list arguments);

// A VSR output size from "upscale resolution WxH", each side 1..32767.
bool ParseUpscaleResolution(const char* text, int& width, int& height);

// The length of the longest prefix of `text[0..length)` that does not end inside a
// UTF-8 sequence.
std::size_t Utf8BoundaryLength(const char* text, std::size_t length);
