#include "common/SmallTextFile.h"

#include "common/UniqueHandle.h"

#include <windows.h>

#include <algorithm>

std::string ReadSmallTextFile(const std::wstring& path, std::size_t limit) {
    // Opened first, so that what is sized is what is read; others may keep writing it.
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file || GetFileType(file.Get()) != FILE_TYPE_DISK) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {};
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size == 0 || size > limit) return {};
    // One byte of room past the size shows a file that grew since it was sized; it may
    // then grow up to the limit, and one byte past the limit refuses it.
    std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t total = 0;
    for (;;) {
        if (total == bytes.size()) {
            if (total > limit) return {};
            bytes.resize(std::min(limit + 1, bytes.size() * 2));
        }
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file.Get(), bytes.data() + total, wanted, &read, nullptr)) return {};
        if (read == 0) break;
        total += read;
    }
    bytes.resize(total);
    return bytes;
}
