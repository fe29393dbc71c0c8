/*
 * Creates uniquely named temporary folders and deletes them with their owner, finds the running
 * program's folder and writes whole files. An empty FolderPath marks a folder that could not be
 * made, and the destructor then deletes nothing.
 */
#include "TestFolders.h"

#include <windows.h>

#include <atomic>
#include <filesystem>

namespace z9test {

TempFolder::TempFolder() {
    // Shared by all objects of the process, so process 1234 tries z9test_1234_0, then
    // z9test_1234_1; the atomic keeps numbers distinct across threads.
    static std::atomic<unsigned> counter{0};
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, temp);
    std::wstring base(temp);
    if (!base.empty() && base.back() == L'\\') {
        base.pop_back();
    }
    for (;;) {
        std::wstring candidate =
            base + L"\\z9test_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(counter.fetch_add(1));
        if (CreateDirectoryW(candidate.c_str(), nullptr)) {
            FolderPath = candidate;
            return;
        }
        // A name left by an earlier process with the same id just moves on to the next number;
        // other errors would repeat forever, so they end the loop.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return;
        }
    }
}

TempFolder::~TempFolder() {
    if (!FolderPath.empty()) {
        std::error_code ignored;
        // The error_code overload keeps a file still in use from throwing out of the destructor.
        std::filesystem::remove_all(FolderPath, ignored);
    }
}

std::wstring ProgramFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const size_t slash = path.find_last_of(L"\\/");
    // "C:\bin\tests.exe" gives "C:\bin", without the trailing slash.
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure, even when WriteFile itself succeeds.
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

}  // namespace z9test
