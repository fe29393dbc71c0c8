/*
 * Lists folder entries through the Win32 find calls behind the DirectoryListing interface. Opening
 * a pattern already yields the first entry, so the enumeration stores it and hands it out before
 * asking for more; it also owns the find handle and closes it when destroyed.
 */
#include "gallery/DirectoryListing.h"

#include "common/UniqueResource.h"

#include <new>

namespace {

using UniqueFind = UniqueResource<HANDLE, &FindClose>;

class SystemEnumeration final : public DirectoryEnumeration {
public:
    SystemEnumeration(HANDLE find, const WIN32_FIND_DATAW& first) : Find(find), First(first) {}
    DWORD Next(WIN32_FIND_DATAW& entry) override {
        if (HasFirst) {
            HasFirst = false;
            entry = First;
            return 0;
        }
        if (FindNextFileW(Find.Get(), &entry)) return 0;
        const DWORD error = GetLastError();
        return error == ERROR_SUCCESS ? ERROR_NO_MORE_FILES : error;  // a failure that names no error ends the list
    }

private:
    UniqueFind Find;
    WIN32_FIND_DATAW First;
    bool HasFirst = true;
};

class SystemListing final : public DirectoryListing {
public:
    std::unique_ptr<DirectoryEnumeration> Open(const std::wstring& pattern, bool largeFetch, DWORD& error) override {
        WIN32_FIND_DATAW first{};
        // The basic information level leaves out the short 8.3 names.
        HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &first, FindExSearchNameMatch, nullptr,
                                       largeFetch ? FIND_FIRST_EX_LARGE_FETCH : 0);
        if (find == INVALID_HANDLE_VALUE) {
            error = GetLastError();
            return nullptr;
        }
        // If the allocation fails, the constructor never runs and nothing owns the handle, so it
        // is closed by hand.
        auto enumeration = std::unique_ptr<SystemEnumeration>(new (std::nothrow) SystemEnumeration(find, first));
        if (!enumeration) {
            FindClose(find);
            error = ERROR_NOT_ENOUGH_MEMORY;
        }
        return enumeration;
    }
};

}  // namespace

DirectoryListing& SystemDirectoryListing() {
    static SystemListing listing;
    return listing;
}

std::wstring AppendPath(const std::wstring& folder, std::wstring_view name) {
    // "D:" with "a.mkv" gives "D:a.mkv", relative to that drive's current directory, while
    // "D:\Films" gives "D:\Films\a.mkv".
    const bool bareDrive = folder.size() == 2 && folder[1] == L':';
    const bool separate = !folder.empty() && !bareDrive && folder.back() != L'\\' && folder.back() != L'/';
    std::wstring joined;
    joined.reserve(folder.size() + (separate ? 1 : 0) + name.size());
    joined += folder;
    if (separate) joined += L'\\';
    joined += name;
    return joined;
}
