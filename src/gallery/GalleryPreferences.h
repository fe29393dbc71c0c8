// The gallery's preferences under HKCU\Software\Q9\Z9IzevaVuvida\Explorer: favourite and
// recent folders, the navigator's open folders and collapsed roots, the last folder, the
// thumbnail size, the sort and the navigator's width and visibility. The gallery holds one
// GalleryPreferences (its values are the gallery's members of the same names), loads it once
// at Create and saves it whenever a persisted value may have changed; a save writes only
// what differs from what this object last wrote. Gallery window thread only; the free
// functions on any thread.
#pragma once

#include "gallery/GalleryPaths.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

// The longest list value read back, in bytes with its terminating NUL; a list is written
// within it.
inline constexpr std::uint32_t kMaxExplorerListBytes = 0x3FFFF;
inline constexpr std::size_t kFavoritesCap = 512;
inline constexpr std::size_t kRecentsCap = 40;
inline constexpr std::size_t kExpandedPathsCap = 512;

// Empty for a missing key or value, another type, or a size outside 1..kMaxExplorerListBytes.
std::wstring ReadExplorerString(const wchar_t* name);
// The default for a missing key or value, a failed read or another type.
int ReadExplorerDword(const wchar_t* name, int defaultValue);
bool WriteExplorerString(const wchar_t* name, const std::wstring& text);

// Line-feed separated entries; empty pieces and case duplicates skipped; at most cap.
std::vector<std::wstring> ParsePathList(const std::wstring& text, std::size_t cap);
// Each entry without a line feed, followed by one; entries are dropped from the end until
// the stored value (with its NUL) fits kMaxExplorerListBytes, so it can be read back.
std::wstring SerializePathList(const std::vector<std::wstring>& list);
// Moves or inserts the path to the front (case duplicates removed) and keeps at most cap.
void InsertFrontUnique(std::vector<std::wstring>& list, const std::wstring& path, std::size_t cap);

// Sort modes as stored; 2 does not exist.
enum class GallerySortMode : std::int32_t { DateTaken = 0, Modified = 1, ExplorerOrder = 3, Size = 4, Type = 5 };

// What a save reads of the gallery besides the preferences.
struct PreferencesSaveView {
    bool LibraryMode = false;
    std::wstring CurrentFolder;
};

class GalleryPreferences {
public:
    // Reads every value; stale favourites (IsStaleFavorite) are dropped and the pruned list
    // written back at once. The gallery then resets its library group filter and sets its
    // sidebar progress from NavigatorVisible.
    void Load(const DriveTypeFunction& driveType);
    void Save(const PreferencesSaveView& view, const DriveTypeFunction& driveType);

    // True without writing when this text was the last written under the name.
    bool WriteStringIfChanged(const wchar_t* name, const std::wstring& text);
    // Silent on failure; retried at the next call.
    void WriteDwordIfChanged(const wchar_t* name, std::uint32_t number);

    std::vector<std::wstring> Favorites;
    std::vector<std::wstring> Recents;
    std::unordered_set<std::wstring> ExpandedKeys;  // path keys of the navigator's open folders
    bool FavoritesRootCollapsed = false;
    bool RecentRootCollapsed = false;
    bool ThisPcRootCollapsed = false;
    std::wstring LastDirectory;
    int ThumbnailSize = 156;
    GallerySortMode SortMode = GallerySortMode::ExplorerOrder;
    bool SortAscending = false;
    int NavigatorWidthDip = 240;
    bool NavigatorVisible = true;

    // Forgets the last-saved copy of ExpandedKeys (Destroy clears the navigator's maps).
    void ForgetSavedExpandedKeys();

private:
    std::map<std::wstring, std::wstring> WrittenStrings;   // value name -> last text written
    std::map<std::wstring, std::uint32_t> WrittenNumbers;  // value name -> last number written
    std::unordered_set<std::wstring> SavedExpandedKeys;    // ExpandedKeys as last written
    bool SavedExpandedKeysValid = false;
};
