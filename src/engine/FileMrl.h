// Turns a file path that comes from outside (the user, a resume record in the registry)
// into a file: MRL that libVLC can take as it is. Only a well-formed absolute file path
// qualifies; every byte of its UTF-8 form outside the unreserved set is percent-encoded,
// so no text of the path can act as MRL syntax or as an option. Nothing here touches the
// file system: the user-interface thread calls it, and a path on an unreachable share
// must not stall it (libVLC refuses or fails a file that is not there).
// Plain functions; any thread may call them.
#pragma once

#include <string>

// "C:\..." (drive, colon, separator) or "\\server\share\..." (no "\\?\" or "\\.\"
// forms), without control characters, not ending in a separator, at most 32767
// characters.
bool IsWellFormedFilePath(const std::wstring& path);
// file:///C:/... or file://server/share/...; empty when the path is not well formed or
// not valid UTF-16.
std::string FileMrlFromPath(const std::wstring& path);
