// Test equipment for the gallery tests that list clips: a folder under %TEMP% kept for the
// whole run (each program's prefix keeps its folders apart) and entries named like clips in
// it. No state; any thread.
#pragma once

#include "gallery/GalleryEntry.h"

#include <windows.h>

#include <string>
#include <vector>

// %TEMP%\<prefix><name>, made when missing.
inline std::wstring TempClipFolder(const wchar_t* prefix, const wchar_t* name) {
    wchar_t base[MAX_PATH]{};
    GetTempPathW(MAX_PATH, base);
    std::wstring folder = std::wstring(base) + prefix + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// `count` entries of `folder` named "clip<n>.mp4", n running from `first`, written with
// exactly `digits` digits (its last ones) or, for 0, as it is.
inline std::vector<GalleryEntry> ClipEntries(const std::wstring& folder, int count, int digits = 0, int first = 0) {
    int padding = 1;
    for (int i = 0; i < digits; ++i) padding *= 10;
    std::vector<GalleryEntry> entries;
    for (int i = first; i < first + count; ++i) {
        GalleryEntry entry;
        entry.Name = L"clip" + (digits > 0 ? std::to_wstring(padding + i).substr(1) : std::to_wstring(i)) + L".mp4";
        entry.FullPath = folder + L"\\" + entry.Name;
        entries.push_back(entry);
    }
    return entries;
}
