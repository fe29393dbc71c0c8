// Temporary folders and paths for tests. Each test process runs in a Wine prefix of
// its own, so these never collide with a parallel test.
#pragma once

#include <string>

namespace z9test {

// A new empty folder under %TEMP%, removed with its contents when the object dies.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return FolderPath; }
    // Path of `name` inside the folder.
    std::wstring File(const std::wstring& name) const { return FolderPath + L"\\" + name; }

private:
    std::wstring FolderPath;
};

// Folder of the running test program (the build's bin folder, beside the deliverables).
std::wstring ProgramFolder();

// Writes `bytes` to `path`, replacing it. Returns false on any failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);

}  // namespace z9test
