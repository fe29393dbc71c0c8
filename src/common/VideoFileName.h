// The one table of video file extensions: the command-line open, both sides of the
// second-launch hand-off, the open dialog's filter and the folder scan ask it. Any thread.
#pragma once

#include <string>

// True when the extension of the path's last component is one of the 25 video
// extensions, whatever its case.
bool IsVideoFileName(const std::wstring& path);

// The open dialog's filter: "Videos" with "*.ext" of every extension joined by ';', then
// "All files" with "*.*"; each part ends with NUL and the whole with a second NUL.
std::wstring BuildOpenFileFilter();
