// The gallery's Library section: entering and leaving library mode, the loads through the
// library loader and their states, the rows made from history entries, the list groups
// with their fallback, the group headers, and the texts of an empty list in both modes.
// The gallery holds one GalleryLibrary by value and hands each operation a view of its own
// listing, controls, DPI, fonts and colours. The owner runs its own steps around these:
// capturing the scroll anchor and selection before a show, cancelling thumbnails and the
// sort index, closing the sort popup, and rebuilding the navigator, breadcrumb, image list
// and visible list afterwards. Gallery window's thread only.
#pragma once

#include "gallery/GalleryEntry.h"
#include "gallery/PlaybackLibraryLoader.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The timers the library arms on the gallery window; the system one calls SetTimer and
// KillTimer. Tests hand in timers on a manual clock.
class GalleryTimers {
public:
    virtual ~GalleryTimers() = default;
    virtual bool Arm(HWND window, UINT_PTR id, UINT milliseconds) = 0;
    virtual void Kill(HWND window, UINT_PTR id) = 0;
};
GalleryTimers& SystemGalleryTimers();

// Where the two group fallback lines go; the system one is OutputDebugStringW.
using DebuggerLineWriter = void (*)(const wchar_t* line);

struct GalleryScrollAnchor {
    std::int32_t Index = -1;
    std::wstring Path;
    std::int32_t Top = 0;
    bool Pending = false;
};

// The gallery's listing state that the library replaces, saves and restores; the owner's.
struct GalleryListingState {
    std::vector<GalleryEntry> Listing;
    std::unordered_set<std::wstring> SelectedKeys;  // path keys of the selected entries
    std::wstring FocusKey;                          // path key of the focused entry
    bool SelectionRemembered = false;               // the two above are prepared for the next rebuild
    std::int32_t SortMode = 0;                      // 3: File Explorer order
    bool SortAscending = true;
    GalleryScrollAnchor ScrollAnchor;
    std::wstring StatusText;
    std::uint64_t FileCount = 0;
    std::uint64_t FolderCount = 0;
    bool ScanPending = false;
    bool RecursiveScan = false;
    std::wstring PendingScanFolder;
    std::wstring CurrentFolder;
    std::vector<std::uint64_t> SortOrder;  // every listing index once, in display order
    bool SortOrderValid = false;           // SortOrder is the listing's under the sort settings
    std::unordered_map<std::wstring, std::uint64_t> ExplorerOrder;  // path key -> Explorer position
    bool DatesLoaded = false;
    bool ExplorerOrderLoaded = false;
    std::vector<std::uint64_t> VisibleEntries;  // listing indices that pass search and caps, in order
    std::size_t InsertCursor = 0;               // how many of VisibleEntries the list holds
    std::int32_t GroupColumnCount = -1;         // the column count the groups were capped for; -1 none
    bool SuppressSearchChange = false;          // set while the search edit's text is set, not typed
};

// What the library reads of the gallery; the owner fills it before each call.
struct GalleryLibraryView {
    HWND GalleryWindow = nullptr;
    HWND MainWindow = nullptr;
    HWND ListView = nullptr;
    HWND SearchEdit = nullptr;
    HWND PathEdit = nullptr;
    UINT Dpi = 96;  // the gallery window's
    HFONT HeaderFont = nullptr;
    HFONT UiFont = nullptr;
    COLORREF ListBackgroundColor = RGB(0, 0, 0);
    bool ModernTheme = true;
    GalleryListingState* State = nullptr;
};

inline constexpr std::int32_t kRecentGroupId = 10;
inline constexpr std::int32_t kFavoritesGroupId = 20;

struct GalleryLibraryState {
    bool LibraryMode = false;
    std::int32_t LibrarySectionKind = static_cast<std::int32_t>(kLibrarySectionKind);
    std::wstring LibraryTitle;  // "Library" in library mode
    bool LibraryRequested = false;
    bool LibraryLoading = false;
    bool LibraryUnavailable = false;
    bool LibraryTimedOut = false;
    bool LibraryPartial = false;
    std::uint64_t LibraryRequestGeneration = 0;  // of the outstanding request; 0 none
    bool LibrarySilentRefresh = false;
    PlaybackHistorySnapshot LibrarySnapshot;
    std::vector<std::int32_t> LibraryRowGroups;          // group of each row of Listing
    std::array<bool, 2> LibraryGroupCapped{true, true};  // groups 10 and 20
    bool LibraryGroupsShown = false;
    std::uint64_t LibraryVideoCount = 0;
    std::uint64_t LibraryCompletedCount = 0;
    std::uint64_t LibraryInProgressCount = 0;
};

class GalleryLibrary {
public:
    explicit GalleryLibrary(LibraryHistorySource& source = SystemLibraryHistorySource(),
                            GalleryTimers& timers = SystemGalleryTimers(),
                            DebuggerLineWriter debuggerLine = &OutputDebugStringW);
    GalleryLibrary(const GalleryLibrary&) = delete;
    GalleryLibrary& operator=(const GalleryLibrary&) = delete;

    // The gallery's Create and Destroy.
    void StartLoader(HWND galleryWindow) { Loader.Start(galleryWindow); }
    void StopLoader();

    // False when nothing was shown (no window, or the folder scan would not stop).
    bool ShowLibrarySection(const GalleryLibraryView& view, std::int32_t kind, bool force);
    // False when the gallery was not in library mode (only the timers were killed).
    bool LeaveLibrary(const GalleryLibraryView& view);
    void OnPlaybackHistoryChanged(const GalleryLibraryView& view);
    bool EmptyStateText(const GalleryLibraryView& view, std::wstring& title, std::wstring& detail) const;
    void ApplyLibraryGroups(const GalleryLibraryView& view);
    bool PaintLibraryGroupHeader(const GalleryLibraryView& view, HDC dc, std::int32_t groupId) const;

    // The gallery window's handlers of the loader's messages and of the two library timers.
    // The first three answer whether they showed the section again, so that the owner
    // rebuilds its list; a stale answer or a silent refresh that changed nothing shows nothing.
    bool OnLibraryLoaded(const GalleryLibraryView& view, LPARAM resultId);
    bool OnLibraryLoadFailed(const GalleryLibraryView& view, WPARAM generation, LPARAM kind);
    bool OnLibraryTimeout(const GalleryLibraryView& view);
    void OnLibraryRefreshTimer(const GalleryLibraryView& view);
    // A click on a group header: that group shows one row of tiles, or all of them.
    void ToggleGroupCapped(std::int32_t groupId);

    const GalleryLibraryState& State() const { return Current; }

private:
    // A load that ended without rows (failed or timed out); false for a silent refresh,
    // whose rows stay, else the section is to show as unavailable.
    bool EndLoadWithoutRows();
    void RequestLoad(const GalleryLibraryView& view, std::int32_t kind);
    void FallBackToUngrouped(const GalleryLibraryView& view);

    GalleryTimers& Timers;
    DebuggerLineWriter DebuggerLine;
    PlaybackLibraryLoader Loader;
    GalleryLibraryState Current;
    struct SavedView {
        std::vector<GalleryEntry> Listing;
        std::unordered_set<std::wstring> SelectedKeys;
        std::wstring FocusKey;
        std::int32_t SortMode = 0;
        bool SortAscending = true;
        GalleryScrollAnchor ScrollAnchor;
        std::wstring StatusText;
        std::wstring SearchText;
    } SavedFolderView;  // the folder view while library mode lasts
};

// One library row of a history entry in group 10 or 20.
GalleryEntry MakeLibraryRow(const PlaybackHistoryEntry& entry, std::int32_t groupId);
// 100 when completed, -1 without a duration, else the watched share truncated to 0..99.
std::int32_t LibraryProgressPercent(const PlaybackHistoryEntry& entry);
// Appends the entries whose file name matches the search text, each token the start of a
// later word, with their group.
void CollectLibraryRows(const std::wstring& searchText, const std::vector<PlaybackHistoryEntry>& list,
                        std::int32_t groupId, std::vector<GalleryEntry>& entries, std::vector<std::int32_t>& groups);
// Empty for a negative percent, else the percent capped at 100 and "%".
std::wstring FormatProgressPercent(std::int32_t percent);
// Equal lists by what a row shows: not FirstSeenFileTime, PlayCount or LibraryVolumeId.
bool HistoryEntryListsEqual(const std::vector<PlaybackHistoryEntry>& a, const std::vector<PlaybackHistoryEntry>& b);
