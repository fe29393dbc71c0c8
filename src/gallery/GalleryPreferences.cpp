/*
 * Carries the gallery's navigator, sort and folder preferences between the current user's registry
 * key and the members of GalleryPreferences. Load reads, checks and limits the values; Save writes
 * back only what differs from the text or number last stored through the WrittenStrings and
 * WrittenNumbers caches. Load has to come first, or Save replaces the stored values with whatever
 * the members hold. Lists are stored as one string with a newline after each path.
 */
#include "gallery/GalleryPreferences.h"

#include "common/PathCompare.h"
#include "common/UniqueHkey.h"
#include "gallery/PathKey.h"

#include <algorithm>

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";
constexpr wchar_t kFavorites[] = L"Favorites";
constexpr wchar_t kRecents[] = L"Recents";
constexpr wchar_t kExpandedTreePaths[] = L"ExpandedTreePaths";

// OverBound is kept apart from Absent so that Load can protect a list it could not read.
enum class StoredString { Absent, Read, OverBound };

// The value's text, and whether a REG_SZ value was there but too long to be read.
StoredString QueryExplorerString(const wchar_t* name, std::wstring& text) {
    text.clear();
    UniqueHkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return StoredString::Absent;
    }
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for type and size; the data follows in a second query once the
    // size has passed the bound.
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        return StoredString::Absent;
    }
    if (size > kMaxExplorerListBytes) return StoredString::OverBound;
    if (size == 0) return StoredString::Absent;
    std::wstring buffer(size / 2, L'\0');
    DWORD readSize = size;
    // An odd size leaves its last byte outside the buffer; read it into a spare unit.
    buffer.resize(buffer.size() + 1);
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &readSize) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        // The value was there a moment ago but changed or vanished between the two queries; the
        // text stays empty.
        return StoredString::Read;
    }
    // The value may have shrunk since the first query, and the spare unit must go: 7 bytes leave 3
    // units.
    buffer.resize(std::min<std::size_t>(size, readSize) / 2);
    // A registry string may be stored with or without its terminating NUL, so one is removed only
    // if present.
    if (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
    text = std::move(buffer);
    return StoredString::Read;
}

// Creates the key when it is missing. The result matters: the caller caches a number only after it
// was really stored.
bool WriteExplorerDword(const wchar_t* name, std::uint32_t number) {
    UniqueHkey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const DWORD value = number;
    return RegSetValueExW(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

}  // namespace

// A missing value, one of another type and one over the bound all come back as empty text.
std::wstring ReadExplorerString(const wchar_t* name) {
    std::wstring text;
    QueryExplorerString(name, text);
    return text;
}

// Any failure, wrong type or wrong size gives the default. A stored 0xFFFFFFFF comes back as -1,
// so callers must check the range.
int ReadExplorerDword(const wchar_t* name, int defaultValue) {
    UniqueHkey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return defaultValue;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return defaultValue;
    }
    return static_cast<int>(value);
}

bool WriteExplorerString(const wchar_t* name, const std::wstring& text) {
    UniqueHkey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // Counts the terminating NUL: "ab" is stored as 6 bytes.
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
           ERROR_SUCCESS;
}

// Keeps the stored order and the first spelling of paths that differ only in case. Empty lines do
// not count towards the cap: "a", "", "A", "b" with a cap of 2 gives a and b.
std::vector<std::wstring> ParsePathList(const std::wstring& text, std::size_t cap) {
    std::vector<std::wstring> list;
    std::size_t start = 0;
    while (cap > 0 && list.size() < cap && start < text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::wstring entry = text.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        const bool known = std::any_of(list.begin(), list.end(),
                                       [&](const std::wstring& seen) { return EqualsIgnoreCase(seen, entry); });
        if (!known) list.push_back(std::move(entry));
    }
    return list;
}

std::wstring SerializePathList(const std::vector<std::wstring>& list) {
    // Units of the text, its NUL left out.
    constexpr std::size_t kMaxUnits = kMaxExplorerListBytes / sizeof(wchar_t) - 1;
    std::wstring text;
    for (const std::wstring& entry : list) {
        // A path with a newline would come back as two entries, so it is left out.
        if (entry.find(L'\n') != std::wstring::npos) continue;
        // Stops at the first entry that does not fit, which drops the tail of the list. The text
        // and its NUL thus stay within the bound that QueryExplorerString accepts.
        if (text.size() + entry.size() + 1 > kMaxUnits) break;
        text += entry;
        text += L'\n';
    }
    return text;
}

// Moves a known path to the front, with the new spelling, and drops entries past the cap from the
// end. The path must not refer to an element of the list, because the erase shifts or destroys
// elements before the insert reads it.
void InsertFrontUnique(std::vector<std::wstring>& list, const std::wstring& path, std::size_t cap) {
    if (path.empty()) return;
    std::erase_if(list, [&](const std::wstring& entry) { return EqualsIgnoreCase(entry, path); });
    list.insert(list.begin(), path);
    if (list.size() > cap) list.resize(cap);
}

void GalleryPreferences::Load(const DriveTypeFunction& driveType) {
    // A list too long to read back is kept as stored: its cache starts with the empty list's
    // text, so no save overwrites it until the list changes.
    const auto readList = [&](const wchar_t* name, std::size_t cap) {
        std::wstring text;
        if (QueryExplorerString(name, text) == StoredString::OverBound) WrittenStrings[name] = SerializePathList({});
        return ParsePathList(text, cap);
    };

    Favorites = readList(kFavorites, kFavoritesCap);
    const std::size_t loaded = Favorites.size();
    std::erase_if(Favorites, [&](const std::wstring& entry) { return IsStaleFavorite(entry, driveType); });
    // Written back only if a stale entry was dropped. This goes past the cache, so the next Save
    // still writes the list once.
    if (Favorites.size() != loaded) WriteExplorerString(kFavorites, SerializePathList(Favorites));

    Recents = readList(kRecents, kRecentsCap);
    ExpandedKeys.clear();
    for (const std::wstring& entry : readList(kExpandedTreePaths, kExpandedPathsCap)) {
        // Turned into path keys, the form in which Save later compares and stores the set.
        ExpandedKeys.insert(MakePathKey(entry));
    }

    // One bit per root: a mask of 5 collapses the favourites and This PC and leaves the recent
    // folders open.
    const int mask = ReadExplorerDword(L"NavigatorRootCollapsedMask", 0);
    FavoritesRootCollapsed = (mask & 1) != 0;
    RecentRootCollapsed = (mask & 2) != 0;
    ThisPcRootCollapsed = (mask & 4) != 0;
    LastDirectory = ReadExplorerString(L"LastDirectory");
    // A missing value gives 156, a stored 300 becomes 260, and a number too big for int turns
    // negative and becomes 96.
    ThumbnailSize = std::clamp(ReadExplorerDword(L"ThumbnailSize", 156), 96, 260);

    // The default -1 becomes 4294967295 as unsigned, so a missing mode takes the same branch as
    // one out of range.
    const auto mode = static_cast<std::uint32_t>(ReadExplorerDword(L"SortMode", -1));
    // Mode 2 is not accepted from storage either. In these cases SortKind decides: 1 gives
    // Modified, 2 gives Size, and anything else the explorer order.
    if (mode >= 6 || mode == 2) {
        const int kind = ReadExplorerDword(L"SortKind", 0);
        SortMode = kind == 1   ? GallerySortMode::Modified
                   : kind == 2 ? GallerySortMode::Size
                               : GallerySortMode::ExplorerOrder;
        SortAscending = false;
    } else {
        SortMode = static_cast<GallerySortMode>(mode);
        // An ascending flag stored with any other mode is ignored, and the order loads as
        // descending.
        SortAscending = ReadExplorerDword(L"SortAscending", 0) != 0 &&
                        (SortMode == GallerySortMode::DateTaken || SortMode == GallerySortMode::Modified ||
                         SortMode == GallerySortMode::Size);
    }

    NavigatorWidthDip = std::clamp(ReadExplorerDword(L"NavigatorWidthDip", 240), 200, 1200);
    NavigatorVisible = ReadExplorerDword(L"NavigatorVisible", 1) != 0;
}

// A write that fails is not reported, but it is not cached either, so the next Save tries it
// again.
void GalleryPreferences::Save(const PreferencesSaveView& view, const DriveTypeFunction& driveType) {
    WriteStringIfChanged(kFavorites, SerializePathList(Favorites));
    WriteStringIfChanged(kRecents, SerializePathList(Recents));

    // Skips the copying and sorting while the set equals the one last stored.
    if (!SavedExpandedKeysValid || SavedExpandedKeys != ExpandedKeys) {
        std::vector<std::wstring> keys(ExpandedKeys.begin(), ExpandedKeys.end());
        // Sorted so that equal sets give equal text whatever order the set is walked in; otherwise
        // the cache would see a change where there is none.
        std::sort(keys.begin(), keys.end());
        if (WriteStringIfChanged(kExpandedTreePaths, SerializePathList(keys))) {
            SavedExpandedKeys = ExpandedKeys;
            SavedExpandedKeysValid = true;
        }
    }

    WriteDwordIfChanged(L"NavigatorRootCollapsedMask", (FavoritesRootCollapsed ? 1u : 0u) |
                                                           (RecentRootCollapsed ? 2u : 0u) |
                                                           (ThisPcRootCollapsed ? 4u : 0u));

    // Library mode leaves the stored folder, thumbnail size and sort order as they are.
    if (!view.LibraryMode) {
        // With no folder or This PC open, the last real folder stays stored. A folder that has
        // vanished is replaced by empty text.
        if (!view.CurrentFolder.empty() && !IsThisPcPath(view.CurrentFolder)) {
            WriteStringIfChanged(L"LastDirectory",
                                 IsStaleFavorite(view.CurrentFolder, driveType) ? std::wstring() : view.CurrentFolder);
        }
        WriteDwordIfChanged(L"ThumbnailSize", static_cast<std::uint32_t>(ThumbnailSize));
        WriteDwordIfChanged(L"SortMode", static_cast<std::uint32_t>(SortMode));
        WriteDwordIfChanged(L"SortAscending", SortAscending ? 1 : 0);
        WriteDwordIfChanged(L"SortPersistenceVersion", 2);
        WriteDwordIfChanged(L"GalleryEntryFilterMode", 0);
    }

    // Limited here as well as in Load, since the member may have changed in between.
    WriteDwordIfChanged(L"NavigatorWidthDip", static_cast<std::uint32_t>(std::clamp(NavigatorWidthDip, 200, 1200)));
    WriteDwordIfChanged(L"NavigatorVisible", NavigatorVisible ? 1 : 0);
}

// True means the text is stored, whether written now or earlier. The cache knows only what passed
// through this object, so a change made to the registry by others goes unnoticed.
bool GalleryPreferences::WriteStringIfChanged(const wchar_t* name, const std::wstring& text) {
    const auto cached = WrittenStrings.find(name);
    if (cached != WrittenStrings.end() && cached->second == text) return true;
    if (!WriteExplorerString(name, text)) return false;
    WrittenStrings[name] = text;
    return true;
}

void GalleryPreferences::WriteDwordIfChanged(const wchar_t* name, std::uint32_t number) {
    const auto cached = WrittenNumbers.find(name);
    if (cached != WrittenNumbers.end() && cached->second == number) return;
    if (WriteExplorerDword(name, number)) WrittenNumbers[name] = number;
}

// Makes the next Save build the list again. The flag is needed besides the clear, because an empty
// saved set would match an empty ExpandedKeys. WriteStringIfChanged may still skip the write if
// the text is the same.
void GalleryPreferences::ForgetSavedExpandedKeys() {
    SavedExpandedKeys.clear();
    SavedExpandedKeysValid = false;
}
