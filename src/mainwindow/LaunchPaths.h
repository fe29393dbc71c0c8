// The paths a launch brings: the first command-line argument, made absolute for a
// hand-off, and the video tests of the command-line open and of both hand-off sides.
// Any thread may call them.
#pragma once

#include <string>

// The first argument of the command line, as given; empty when there is none or the
// line cannot be split.
std::wstring FirstCommandLineArgument(const wchar_t* commandLine);
// The path resolved against this process's current folder (GetFullPathNameW); false
// when it cannot be resolved.
bool MakeLaunchPathAbsolute(const std::wstring& path, std::wstring& absolute);
// The video-file test of the command-line open and the hand-off: the extension table.
bool IsVideoPath(const std::wstring& path);
// An existing regular file (links followed; every error counts as not) with a video
// extension.
bool IsRegularVideoFile(const std::wstring& path);
