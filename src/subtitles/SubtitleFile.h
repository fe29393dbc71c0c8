// Loads one external subtitle file into cues: the file read, decoded and parsed. Called by
// the sidecar worker only (any thread would do: it keeps no state). Allocation failures
// propagate as std::bad_alloc.
#pragma once

#include "subtitles/SubtitleCue.h"

#include <string>
#include <vector>

// True when at least one cue was parsed; false otherwise, with `cues` empty. A file of 0
// bytes, more than 8 MiB, or one that grows past 8 MiB while it is read, is not parsed.
bool LoadSubtitleFile(const std::wstring& path, SubtitleFormat format, std::vector<SubtitleCue>& cues);
