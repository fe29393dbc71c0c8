// The directory walks' one seam: listing the entries of a folder pattern. The system
// listing calls FindFirstFileExW and FindNextFileW; tests hand in a scripted listing that can
// deny access or block (in a cancellable read) until the walk's thread is cancelled. An
// enumeration belongs to the thread that opened it.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

// One open enumeration; the first entry comes from the first Next.
class DirectoryEnumeration {
public:
    virtual ~DirectoryEnumeration() = default;
    // 0 with the next entry; ERROR_NO_MORE_FILES at the end; any other code is a failure.
    virtual DWORD Next(WIN32_FIND_DATAW& entry) = 0;
};

class DirectoryListing {
public:
    virtual ~DirectoryListing() = default;
    // Opens `pattern` (a folder joined with "*"); null with `error` set on failure
    // (ERROR_FILE_NOT_FOUND for a folder without entries).
    virtual std::unique_ptr<DirectoryEnumeration> Open(const std::wstring& pattern, bool largeFetch, DWORD& error) = 0;
};

// The process-wide listing that makes the real calls; any thread.
DirectoryListing& SystemDirectoryListing();

// Joins a folder and a name by the path-append rule: a '\' goes between them unless the
// folder is empty, a bare drive such as "D:", or ends in '\' or '/'.
std::wstring AppendPath(const std::wstring& folder, std::wstring_view name);
