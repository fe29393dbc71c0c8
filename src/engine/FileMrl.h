// Turns a file path that comes from outside (the user, a resume record in the registry)
// into a file: MRL that libVLC can take as it is. Only an absolute path of an existing
// regular file qualifies; every byte of its UTF-8 form outside the unreserved set is
// percent-encoded, so no text of the path can act as MRL syntax or as an option.
// Plain functions; any thread may call them.
#pragma once

#include <string>

// "C:\..." (drive, colon, separator) or "\\server\share\..."; no "\\?\" or "\\.\" forms.
bool IsAbsoluteFilePath(const std::wstring& path);
// The path names an existing file that is neither a folder nor a device.
bool IsExistingRegularFile(const std::wstring& path);
// file:///C:/... or file://server/share/...; empty when the path does not qualify or is
// not valid UTF-16.
std::string FileMrlFromPath(const std::wstring& path);
