/*
 * Stores the order of one folder's entries in a single binary file and restores it later. Saving
 * validates the input, writes a temporary file and renames it over the target, so readers find
 * either the old order or the complete new one. Loading accepts the file only for the same folder
 * and filters its names against the caller's items and the disk. The file path is computed once
 * and shared by both directions. A separate helper derives cache value names from paths.
 */
#include "gallery/ExplorerOrderFile.h"

#include "common/UniqueHandle.h"
#include "common/VideoFileName.h"
#include "gallery/PathKey.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cwctype>
#include <mutex>
#include <new>
#include <unordered_set>

namespace {

// Applied when saving and again when loading. Refusing separators and the dot names keeps each
// joined path a direct child of the folder.
bool IsValidName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." && name.size() <= kExplorerOrderMaxText &&
           name.find_first_of(L"\\/") == std::wstring::npos;
}

// The last component: the text after the last separator (empty when it ends in one).
std::wstring LastComponent(const std::wstring& path) {
    const auto separator = path.find_last_of(L"\\/");
    return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || folder.back() == L'\\' || folder.back() == L'/') return folder + name;
    return folder + L'\\' + name;
}

bool WriteAll(HANDLE file, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit size, so larger buffers go out in pieces of at most 0x10000000
        // bytes. A write that reports zero bytes counts as failure, otherwise the loop would not
        // end.
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

bool ReadAll(HANDLE file, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        DWORD read = 0;
        // Zero bytes read means the end of the file, so a truncated file fails here instead of
        // looping.
        if (!ReadFile(file, bytes, static_cast<DWORD>(size), &read, nullptr) || read == 0) return false;
        bytes += read;
        size -= read;
    }
    return true;
}

bool WriteUnit32(HANDLE file, std::uint32_t value) {
    // Low byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
    const unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                                    static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    return WriteAll(file, bytes, sizeof bytes);
}

bool ReadUnit32(HANDLE file, std::uint32_t& value) {
    unsigned char bytes[4];
    if (!ReadAll(file, bytes, sizeof bytes)) return false;
    // The top byte is widened to unsigned before the shift; as a promoted int, a value of 0x80 or
    // more would shift into the sign bit.
    value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return true;
}

bool WriteText(HANDLE file, const std::wstring& text) {
    return WriteAll(file, text.data(), text.size() * sizeof(wchar_t));
}

bool ReadText(HANDLE file, std::uint32_t length, std::wstring& text) {
    // The string is allocated before anything is read, so callers must bound the length first.
    // LoadOrder checks it against kExplorerOrderMaxText.
    text.assign(length, L'\0');
    return ReadAll(file, text.data(), length * sizeof(wchar_t));
}

std::wstring ComputeOrderFilePath() {
    PWSTR local = nullptr;
    const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
    if (FAILED(hr) || !local) {
        // The buffer has to be released even when the call fails, and CoTaskMemFree accepts null.
        CoTaskMemFree(local);
        return {};
    }
    std::wstring folder = JoinPath(local, L"Z9 Izeva Vuvida");
    CoTaskMemFree(local);
    const int created = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    // A folder that already exists is the normal case after the first run, not an error.
    if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS) return {};
    return JoinPath(folder, L"last_explorer_order.bin");
}

// The layout is magic, version, folder length, name count and folder text, then a length and text
// for each name. Lengths count UTF-16 units, not bytes. LoadOrder reads the same sequence, so both
// must change together, along with the version.
bool WriteOrder(HANDLE file, const std::wstring& folderText, const std::vector<std::wstring>& names) {
    if (!WriteUnit32(file, kExplorerOrderMagic) || !WriteUnit32(file, kExplorerOrderVersion) ||
        !WriteUnit32(file, static_cast<std::uint32_t>(folderText.size())) ||
        !WriteUnit32(file, static_cast<std::uint32_t>(names.size())) || !WriteText(file, folderText)) {
        return false;
    }
    for (const auto& name : names) {
        if (!WriteUnit32(file, static_cast<std::uint32_t>(name.size())) || !WriteText(file, name)) return false;
    }
    // Flushed before the caller renames the file, so the old order is not replaced by data still
    // waiting in the cache.
    return FlushFileBuffers(file) != FALSE;
}

bool SaveOrder(const std::wstring& folderPath, const std::vector<std::wstring>& orderedPaths) {
    if (folderPath.empty() || orderedPaths.empty() || orderedPaths.size() > kExplorerOrderMaxEntries) return false;
    const std::wstring target = ExplorerOrderFilePath();
    if (target.empty()) return false;
    const std::wstring folderText = LexicalNormalPath(folderPath);
    if (folderText.empty() || folderText.size() > kExplorerOrderMaxText) return false;
    std::vector<std::wstring> names;
    names.reserve(orderedPaths.size());
    // Sixteen bytes cover the four header numbers; each name adds 4 bytes for its length and 2 per
    // unit. A 10-unit folder with one 5-unit name takes 16 + 20 + 4 + 10 = 50 bytes.
    std::uint64_t size = 16 + 2 * static_cast<std::uint64_t>(folderText.size());
    for (const auto& path : orderedPaths) {
        // Only the last component is stored. A path ending in a separator yields an empty name,
        // and one invalid name abandons the whole save before any file is touched.
        names.push_back(LastComponent(path));
        if (!IsValidName(names.back())) return false;
        size += 4 + 2 * static_cast<std::uint64_t>(names.back().size());
        if (size > kExplorerOrderMaxFileBytes) return false;
    }
    const std::wstring temporary = target + L".tmp";
    bool written = false;
    {
        // Opened with no sharing, and closed at the end of this block because the rename below
        // needs the handle gone.
        UniqueHandle file(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        written = WriteOrder(file.Get(), folderText, names);
    }
    if (written && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
    }
    // Reached after a failed write or rename; the previous order file stays in place.
    DeleteFileW(temporary.c_str());
    return false;
}

bool LoadOrder(const std::wstring& folderPath, const std::vector<SortIndexItem>& items,
               std::vector<std::wstring>& order) {
    const std::wstring source = ExplorerOrderFilePath();
    if (source.empty()) return false;
    UniqueHandle file(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 1 ||
        static_cast<std::uint64_t>(size.QuadPart) > kExplorerOrderMaxFileBytes) {
        return false;
    }
    std::uint32_t magic = 0, version = 0, folderLength = 0, count = 0;
    if (!ReadUnit32(file.Get(), magic) || !ReadUnit32(file.Get(), version) || !ReadUnit32(file.Get(), folderLength) ||
        !ReadUnit32(file.Get(), count)) {
        return false;
    }
    if (magic != kExplorerOrderMagic || version != kExplorerOrderVersion || folderLength < 1 ||
        folderLength > kExplorerOrderMaxText || count < 1 || count > kExplorerOrderMaxEntries) {
        return false;
    }
    std::wstring storedFolder;
    // Folders are compared by path key, not by raw text. The file holds one folder only, so an
    // order saved for another folder is reported as not found.
    if (!ReadText(file.Get(), folderLength, storedFolder) || MakePathKey(storedFolder) != MakePathKey(folderPath)) {
        return false;
    }
    std::unordered_set<std::wstring> listed;
    for (const auto& item : items) listed.insert(MakePathKey(item.Path));
    std::unordered_set<std::wstring> taken;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t length = 0;
        std::wstring name;
        if (!ReadUnit32(file.Get(), length) || length < 1 || length > kExplorerOrderMaxText ||
            !ReadText(file.Get(), length, name) || !IsValidName(name)) {
            // A damaged record discards the names already gathered too, so the caller does not
            // receive part of an order.
            order.clear();
            return false;
        }
        std::wstring path = JoinPath(folderPath, name);
        std::wstring key = MakePathKey(path);
        // Skips names the caller did not list and repeats of a name. With stored names b, a, b, c
        // and items a, b, d, the result is b, a; d is not added, so callers must place such items
        // themselves.
        if (listed.count(key) == 0 || !taken.insert(std::move(key)).second) continue;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        // The entry may have vanished since the items were collected, so it is checked on disk.
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || IsVideoFileName(path)) order.push_back(std::move(path));
    }
    return !order.empty();
}

}  // namespace

std::wstring ExplorerOrderFilePath() {
    static std::once_flag once;
    static std::wstring path;
    // The result is kept for the life of the process, even when it is empty. Catching bad_alloc
    // inside lets the call count as completed; an escaping exception would leave the flag unset
    // and the next call would try again.
    std::call_once(once, [] {
        try {
            path = ComputeOrderFilePath();
        } catch (const std::bad_alloc&) {
            path.clear();
        }
    });
    return path;
}

bool SaveExplorerOrderFile(const std::wstring& folderPath, const std::vector<std::wstring>& orderedPaths) {
    try {
        return SaveOrder(folderPath, orderedPaths);
    } catch (const std::exception&) {
        return false;
    }
}

bool LoadExplorerOrderFile(const std::wstring& folderPath, const std::vector<SortIndexItem>& items,
                           std::vector<std::wstring>& order) {
    // Cleared first, so old contents of the caller's vector do not survive a failed load or mix
    // with the new order.
    order.clear();
    try {
        return LoadOrder(folderPath, items, order);
    } catch (const std::exception&) {
        order.clear();
        return false;
    }
}

// Each unit is lower-cased, XORed into the hash and followed by a multiplication, so paths
// differing only in ASCII case share a name while the order of characters still matters. An empty
// path gives the starting value, "14650FB0739D0383".
std::wstring DateTakenCacheValueName(const std::wstring& path) {
    std::uint64_t hash = 0x14650fb0739d0383ULL;
    for (const wchar_t unit : path) {
        hash ^= static_cast<std::uint16_t>(std::towlower(unit));
        hash *= 0x100000001b3ULL;
    }
    // Sixteen zero-padded hex digits and the terminator.
    wchar_t text[17];
    std::swprintf(text, 17, L"%016llX", static_cast<unsigned long long>(hash));
    return text;
}
