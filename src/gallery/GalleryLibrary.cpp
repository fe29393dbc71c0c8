/*
 * Shows the saved playback history in the gallery list in place of a folder, as a recent group and
 * a favorites group. A load runs through the loader under a generation number with a timeout
 * timer; its result, failure or timeout is checked against the current state and, unless a silent
 * refresh has nothing new to show, ends in ShowLibrarySection. That method turns the current
 * snapshot into rows and puts them in the shared GalleryListingState. The folder's own view is set
 * aside on entry and moved back by LeaveLibrary. Group binding and header painting rely on
 * LibraryRowGroups running parallel to the listing, index for index.
 */
#include "gallery/GalleryLibrary.h"

#include "common/AppMessageIds.h"
#include "common/UniqueGdiObject.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"

#include <commctrl.h>

#include <algorithm>
#include <cwctype>
#include <unordered_set>
#include <utility>

namespace {

constexpr UINT kLibraryTimeoutMs = 20000;
constexpr UINT kLibraryRefreshMs = 30000;
constexpr UINT kGroupRecapMs = 100;
constexpr std::size_t kSearchTextLimit = 512;
constexpr std::int32_t kExplorerOrderSort = 3;
constexpr wchar_t kLibraryTitle[] = L"Library";
constexpr wchar_t kGroupsUnavailableLine[] = L"Q9_LIBRARY_GROUPS_UNAVAILABLE | fallback=ungrouped_visible_rows\n";
constexpr wchar_t kBindingFailedLine[] = L"Q9_LIBRARY_GROUP_BINDING_FAILED | fallback=ungrouped_visible_rows\n";

// Refuses a null window: SetTimer without a window would create a thread timer under an id of its
// own choosing, which Kill could not find again by `id`.
class SystemTimers final : public GalleryTimers {
public:
    bool Arm(HWND window, UINT_PTR id, UINT milliseconds) override {
        return window && SetTimer(window, id, milliseconds, nullptr) != 0;
    }
    void Kill(HWND window, UINT_PTR id) override {
        if (window) KillTimer(window, id);
    }
};

const wchar_t* GroupName(std::int32_t groupId) {
    return groupId == kRecentGroupId ? L"Recent  \u00B7  newest first" : L"Favorites";
}

// Index into LibraryGroupCapped. An id other than the recent group's lands in slot 1, so callers
// rule out foreign ids first.
std::size_t GroupSlot(std::int32_t groupId) { return groupId == kRecentGroupId ? 0 : 1; }

// Counts the rows that passed the search, from LibraryRowGroups and not from the list control, so
// placeholder items do not add to the number. Twelve favorite rows give "Favorites  (12)".
std::wstring GroupHeaderText(std::int32_t groupId, const std::vector<std::int32_t>& rowGroups) {
    const auto count = std::count(rowGroups.begin(), rowGroups.end(), groupId);
    return std::wstring(GroupName(groupId)) + L"  (" + std::to_wstring(count) + L")";
}

// Used for the group margins only; header painting takes the DPI as it is. At 192 DPI the result
// is 144, so an 8 pixel margin grows to 12 and not to 16.
UINT ClampedDpi(UINT dpi) { return std::clamp<UINT>(dpi, 96, 144); }

// The length of a path's root: "C:" and its separator, or "\\server\share" and its separator.
std::size_t RootLength(const std::wstring& path) {
    // The bounds check is part of the test, so the callers below may ask about an index at or past
    // the end, as with an empty path.
    const auto isSeparator = [&](std::size_t i) { return i < path.size() && (path[i] == L'\\' || path[i] == L'/'); };
    std::size_t end = 0;
    if (path.size() >= 2 && path[1] == L':') {
        end = 2;
    } else if (isSeparator(0) && isSeparator(1)) {
        end = 2;
        // Skips the server name and its separator, then the share name. For "\\server\share\a.mp4"
        // `end` goes 2, 8, 9, 14, and the separator step after the branches makes it 15. For
        // "C:\a.mp4" the root is 3.
        for (int part = 0; part < 2; ++part) {
            while (end < path.size() && !isSeparator(end)) ++end;
            if (part == 0 && end < path.size()) ++end;
        }
    }
    if (isSeparator(end)) ++end;
    return end;
}

// Never cuts into the root and never returns an empty name for a non-empty path. "\\server\share"
// has its last separator inside the root, so the search for a name starts at the end, finds
// nothing and the whole path is returned. "C:\" ends the same way, while "C:clip.mp4" gives
// "clip.mp4".
std::wstring NameAfterRoot(const std::wstring& path) {
    const std::size_t root = RootLength(path);
    const std::size_t last = path.find_last_of(L"\\/");
    const std::size_t start = (last == std::wstring::npos || last + 1 < root) ? root : last + 1;
    std::wstring name = start < path.size() ? path.substr(start) : std::wstring();
    return name.empty() ? path : name;
}

// Unlike NameAfterRoot this may return an empty string, for a path that ends in a separator. It
// feeds the search, where an empty name simply matches no token.
std::wstring FileNameOf(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? path : path.substr(last + 1);
}

// Maximal runs of the C runtime's alphanumeric characters, with only A..Z folded.
std::vector<std::wstring> Words(const std::wstring& text) {
    std::vector<std::wstring> words;
    std::wstring word;
    for (const wchar_t c : text) {
        if (std::iswalnum(c)) {
            word.push_back(c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// Each token must be the prefix of a word, in order, and a word serves one token only. "sum tri"
// finds "Summer_Trip.mp4" (words summer, trip, mp4), but "tri sum" does not, because after "trip"
// only "mp4" is left. Taking the earliest match is enough, since it leaves the most words for
// later tokens. The extension counts as a word.
bool MatchesSearch(const std::vector<std::wstring>& tokens, const std::wstring& fileName) {
    const std::vector<std::wstring> words = Words(fileName);
    std::size_t next = 0;
    for (const auto& token : tokens) {
        while (next < words.size() && words[next].compare(0, token.size(), token) != 0) ++next;
        if (next == words.size()) return false;
        ++next;
    }
    return true;
}

// Returns at most `limit` characters; longer text is cut. The extra character in the buffer is for
// the terminator GetWindowTextW writes, and the resize drops it again. A failed call gives an
// empty string.
std::wstring WindowText(HWND window, std::size_t limit) {
    if (!window) return {};
    std::wstring text(limit + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return text;
}

// An edit control reports a text change to its parent while SetWindowTextW is still running, so
// the flag has to be up around the call. The earlier value is put back rather than false, which
// keeps an outer suppression in force. Needs a non-null view.State.
void SetEditText(const GalleryLibraryView& view, HWND edit, const std::wstring& text) {
    if (!edit) return;
    const bool suppressed = view.State->SuppressSearchChange;
    view.State->SuppressSearchChange = true;
    SetWindowTextW(edit, text.c_str());
    view.State->SuppressSearchChange = suppressed;
}

void ClearSearchCue(HWND searchEdit) {
    if (!searchEdit) return;
    SendMessageW(searchEdit, EM_SETCUEBANNER, FALSE, reinterpret_cast<LPARAM>(L""));
    InvalidateRect(searchEdit, nullptr, TRUE);
}

// Returns the item's index into the listing. A failed read gives -1, the same value placeholder
// items carry, so callers need just one test for "not a video row".
LPARAM ItemParam(HWND list, int index) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!ListView_GetItem(list, &item)) return -1;
    return item.lParam;
}

// Appends at the end so that the items already in the list keep their indices. The -1 parameter
// marks the item as having no listing row; FallBackToUngrouped finds placeholders by it.
bool InsertPlaceholder(HWND list, const wchar_t* text, int groupId) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_GROUPID;
    item.iItem = ListView_GetItemCount(list);
    item.pszText = const_cast<wchar_t*>(text);
    item.lParam = -1;
    item.iImage = I_IMAGENONE;
    item.iGroupId = groupId;
    return ListView_InsertItem(list, &item) >= 0;
}

bool BindItemGroup(HWND list, int index, int groupId) {
    LVITEMW item{};
    item.mask = LVIF_GROUPID;
    item.iItem = index;
    item.iGroupId = groupId;
    if (!ListView_SetItem(list, &item)) return false;
    LVITEMW readBack{};
    readBack.mask = LVIF_GROUPID;
    readBack.iItem = index;
    // Starts from I_GROUPIDNONE so that a read that succeeds without filling the field is not
    // mistaken for a confirmed binding.
    readBack.iGroupId = -2;
    return ListView_GetItem(list, &readBack) && readBack.iGroupId == groupId;
}

// Library mode overwrites both counts with its own, so they are worked out again from the restored
// listing and not saved with it.
void CountFolderView(GalleryListingState& state) {
    state.FileCount = 0;
    state.FolderCount = 0;
    for (const auto& entry : state.Listing) ++(entry.IsFolder ? state.FolderCount : state.FileCount);
}

}  // namespace

GalleryTimers& SystemGalleryTimers() {
    static SystemTimers timers;
    return timers;
}

// Returns -1 when the duration is unknown, and keeps 100 for entries marked completed. 45 s of 60
// s gives 75; 599 s of 600 s is 99.8 and is cut to 99, and a position past the end also stays at
// 99.
std::int32_t LibraryProgressPercent(const PlaybackHistoryEntry& entry) {
    if (entry.Completed) return 100;
    if (entry.DurationUs <= 0) return -1;
    if (entry.PositionUs <= 0) return 0;
    const double share = static_cast<double>(entry.PositionUs) / static_cast<double>(entry.DurationUs) * 100.0;
    return static_cast<std::int32_t>(std::clamp(share, 0.0, 99.0));
}

GalleryEntry MakeLibraryRow(const PlaybackHistoryEntry& entry, std::int32_t groupId) {
    GalleryEntry row;
    row.Name = NameAfterRoot(entry.Path);
    row.FullPath = entry.Path;
    row.SizeBytes = static_cast<std::uint64_t>(entry.SizeBytes);
    // The row's date is the latest time the history knows for the video, not the file's write
    // time, which is carried separately in IdentityLastWriteTicks.
    row.ModifiedTime = std::max({entry.LastPlayedFileTime, entry.LastOpenedFileTime, entry.FirstSeenFileTime});
    row.IdentityLastWriteTicks = entry.LastWriteTicks;
    row.HasIdentityLastWriteTicks = !entry.Path.empty();
    row.Unavailable = entry.Unavailable;
    row.ProgressPercent = LibraryProgressPercent(entry);
    row.PositionUs = entry.PositionUs;
    row.DurationUs = entry.DurationUs;
    row.Completed = entry.Completed;
    const bool starred = entry.Favorite || groupId == kFavoritesGroupId;
    // The label stays empty for a plain row without progress or star. A row in the favorites group
    // gets the star even if its entry lacks the flag. The suffix below then builds on the label if
    // there is one, otherwise on the name, as in "★  a.mp4  ·  Unavailable".
    if (row.ProgressPercent >= 0 || starred) row.DisplayLabel = starred ? L"\u2605  " + row.Name : row.Name;
    if (entry.Unavailable)
        row.DisplayLabel = (row.DisplayLabel.empty() ? row.Name : row.DisplayLabel) + L"  \u00B7  Unavailable";
    return row;
}

// Appends to both vectors in step, so entries[i] belongs to groups[i]; calling it once per list
// keeps the recent rows ahead of the favorites.
void CollectLibraryRows(const std::wstring& searchText, const std::vector<PlaybackHistoryEntry>& list,
                        std::int32_t groupId, std::vector<GalleryEntry>& entries, std::vector<std::int32_t>& groups) {
    const std::vector<std::wstring> tokens = Words(searchText);
    // A search of punctuation alone, such as "--", has no words to match. It yields no rows,
    // whereas an empty search yields all of them.
    if (!searchText.empty() && tokens.empty()) return;
    for (const auto& entry : list) {
        if (!tokens.empty() && !MatchesSearch(tokens, FileNameOf(entry.Path))) continue;
        entries.push_back(MakeLibraryRow(entry, groupId));
        groups.push_back(groupId);
    }
}

std::wstring FormatProgressPercent(std::int32_t percent) {
    if (percent < 0) return {};
    return std::to_wstring(std::min(percent, 100)) + L"%";
}

// The order matters too: the same entries in another order count as a change. OnLibraryLoaded uses
// this to drop a silent refresh without news, because showing the section again would clear the
// selection and the scroll position.
bool HistoryEntryListsEqual(const std::vector<PlaybackHistoryEntry>& a, const std::vector<PlaybackHistoryEntry>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.Path == y.Path && x.SizeBytes == y.SizeBytes && x.LastWriteTicks == y.LastWriteTicks &&
               x.PositionUs == y.PositionUs && x.DurationUs == y.DurationUs &&
               x.LastOpenedFileTime == y.LastOpenedFileTime && x.LastPlayedFileTime == y.LastPlayedFileTime &&
               x.Favorite == y.Favorite && x.Completed == y.Completed && x.Unavailable == y.Unavailable;
    });
}

// The loader is not started here. RequestLoad starts it when a first request is refused.
GalleryLibrary::GalleryLibrary(LibraryHistorySource& source, GalleryTimers& timers, DebuggerLineWriter debuggerLine)
    : Timers(timers), DebuggerLine(debuggerLine), Loader(source) {}

void GalleryLibrary::StopLoader() {
    Loader.Stop();
    Loader.ClearResults();
}

// Begins a visible load and replaces one that is running. Generation 0 means the request was
// refused: the loader is then started and asked once more. If that fails too, or the timeout timer
// cannot be armed, the library is marked unavailable at once, since without the timer a load that
// never answers would show as loading forever.
void GalleryLibrary::RequestLoad(const GalleryLibraryView& view, std::int32_t kind) {
    Current.LibrarySilentRefresh = false;
    Timers.Kill(view.GalleryWindow, TIMER_GALLERY_LIBRARY_TIMEOUT);
    Loader.Cancel();
    Current.LibraryLoading = true;
    Current.LibraryUnavailable = false;
    Current.LibraryTimedOut = false;
    Current.LibraryPartial = false;
    const auto requestKind = static_cast<std::uint32_t>(kind);
    std::uint64_t generation = Loader.Request(requestKind);
    if (generation == 0) {
        Loader.Start(view.GalleryWindow);
        generation = Loader.Request(requestKind);
    }
    if (generation != 0 && !Timers.Arm(view.GalleryWindow, TIMER_GALLERY_LIBRARY_TIMEOUT, kLibraryTimeoutMs)) {
        Loader.Cancel();
        generation = 0;
    }
    Current.LibraryRequestGeneration = generation;
    if (generation == 0) {
        Current.LibraryLoading = false;
        Current.LibraryUnavailable = true;
    }
    // Set after a failure as well, so that showing the same section again does not repeat the
    // request; it takes `force` or a fresh entry to try again.
    Current.LibraryRequested = true;
}

// Called both to enter the library and to redraw it from the current snapshot. With `force` false
// and a load already requested it only rebuilds the rows, which is how finished, failed and
// timed-out loads reach the list. Returns false, with the listing and mode untouched, if a window
// or the state is missing or a running folder scan cannot be cancelled.
bool GalleryLibrary::ShowLibrarySection(const GalleryLibraryView& view, std::int32_t kind, bool force) {
    if (!view.GalleryWindow || !view.ListView || !view.State) return false;
    GalleryListingState& state = *view.State;
    if (state.ScanPending) {
        // Sent, not posted, because the answer is needed now: only 1 confirms the cancel.
        // Otherwise the scan could still be filling the listing that is about to be replaced.
        if (!view.MainWindow || SendMessageW(view.MainWindow, WM_APP_GALLERY_CANCEL_FOLDER_SCAN, 0, 0) != 1) {
            return false;
        }
        state.ScanPending = false;
        state.PendingScanFolder.clear();
        state.StatusText.clear();
    }
    Timers.Kill(view.GalleryWindow, TIMER_GALLERY_SEARCH_DEBOUNCE);
    // Must be worked out before the mode and section kind are changed below. It decides whether
    // the search box belongs to this section.
    const bool sameSection = Current.LibraryMode && kind == Current.LibrarySectionKind;
    if (!sameSection) {
        if (kind == static_cast<std::int32_t>(kLibrarySectionKind)) Current.LibraryGroupCapped = {true, true};
        Current.LibraryRequested = false;
    }
    if (force) Current.LibraryRequested = false;
    if (!Current.LibraryRequested) RequestLoad(view, kind);
    Current.LibraryTitle = kLibraryTitle;

    // On entry the search box still holds the folder's search, which must not filter the library;
    // it is saved and emptied further down.
    const std::wstring searchText = sameSection ? WindowText(view.SearchEdit, kSearchTextLimit) : std::wstring();
    std::vector<GalleryEntry> rows;
    std::vector<std::int32_t> groups;
    CollectLibraryRows(searchText, Current.LibrarySnapshot.RecentlyOpened, kRecentGroupId, rows, groups);
    CollectLibraryRows(searchText, Current.LibrarySnapshot.Favorites, kFavoritesGroupId, rows, groups);
    std::unordered_set<std::wstring> distinct;
    Current.LibraryVideoCount = Current.LibraryCompletedCount = Current.LibraryInProgressCount = 0;
    for (const auto& row : rows) {
        // A video that is both recent and a favorite has two rows but counts once here, by its
        // path key. FileCount below counts the rows, so it can be higher than LibraryVideoCount.
        if (!distinct.insert(MakePathKey(row.FullPath)).second) continue;
        ++Current.LibraryVideoCount;
        if (row.Completed) {
            ++Current.LibraryCompletedCount;
        } else if (row.DurationUs > 0 && row.PositionUs > 0) {
            ++Current.LibraryInProgressCount;
        }
    }
    Current.LibraryRowGroups = std::move(groups);

    // Runs on entry only. A second pass would overwrite the saved folder with library rows, so
    // LeaveLibrary could not bring the folder back. It also has to come before the listing is
    // replaced and the search box emptied, as both are saved from their live values.
    if (!Current.LibraryMode) {
        SavedFolderView.Listing = std::move(state.Listing);
        SavedFolderView.SelectedKeys = std::move(state.SelectedKeys);
        SavedFolderView.FocusKey = std::move(state.FocusKey);
        SavedFolderView.SortMode = state.SortMode;
        SavedFolderView.SortAscending = state.SortAscending;
        SavedFolderView.ScrollAnchor = std::move(state.ScrollAnchor);
        SavedFolderView.StatusText = std::move(state.StatusText);
        state.StatusText.clear();
        SavedFolderView.SearchText = WindowText(view.SearchEdit, kSearchTextLimit);
        Current.LibraryMode = true;
    }
    Current.LibrarySectionKind = kind;
    if (kind == static_cast<std::int32_t>(kLibrarySectionKind) && (!sameSection || force)) {
        // Arming an id that is already running restarts its interval, so a forced load puts the
        // next silent refresh a full 30 s away. The timer repeats until LeaveLibrary kills it.
        Timers.Arm(view.GalleryWindow, TIMER_GALLERY_LIBRARY_REFRESH, kLibraryRefreshMs);
    }

    state.Listing = std::move(rows);
    state.SelectedKeys.clear();
    state.FocusKey.clear();
    state.ScrollAnchor = GalleryScrollAnchor{};
    state.SortOrderValid = false;
    state.ExplorerOrder.clear();
    state.DatesLoaded = false;
    state.ExplorerOrderLoaded = false;
    state.FileCount = state.Listing.size();
    state.FolderCount = 0;
    state.SortMode = kExplorerOrderSort;
    state.SortAscending = false;

    if (!sameSection) SetEditText(view, view.SearchEdit, L"");
    SetEditText(view, view.PathEdit, Current.LibraryTitle);
    ClearSearchCue(view.SearchEdit);
    InvalidateRect(view.GalleryWindow, nullptr, FALSE);
    return true;
}

// Kills the library's timers even when no library is showing, then returns false. Otherwise it
// cancels the load, takes the groups off the list and moves the saved folder view back. The caller
// still has to refill the list from the restored listing.
bool GalleryLibrary::LeaveLibrary(const GalleryLibraryView& view) {
    for (const UINT_PTR timer : {TIMER_GALLERY_SEARCH_DEBOUNCE, TIMER_GALLERY_LIBRARY_TIMEOUT,
                                 TIMER_GALLERY_LIBRARY_REFRESH, TIMER_GALLERY_GROUP_RECAP}) {
        Timers.Kill(view.GalleryWindow, timer);
    }
    if (!Current.LibraryMode || !view.State) return false;
    Loader.Cancel();
    const std::int32_t kind = Current.LibrarySectionKind;
    const auto capped = Current.LibraryGroupCapped;
    // Drops the snapshot, the flags and the request generation; a result that arrives later is
    // then turned away by OnLibraryLoaded. Only the section kind and the group caps outlive the
    // reset.
    Current = GalleryLibraryState{};
    Current.LibrarySectionKind = kind;
    Current.LibraryGroupCapped = capped;
    if (view.ListView) {
        ListView_EnableGroupView(view.ListView, FALSE);
        ListView_RemoveAllGroups(view.ListView);
    }
    GalleryListingState& state = *view.State;
    state.ExplorerOrder.clear();
    state.DatesLoaded = false;
    state.ExplorerOrderLoaded = false;
    state.Listing = std::move(SavedFolderView.Listing);
    state.SelectedKeys = std::move(SavedFolderView.SelectedKeys);
    state.FocusKey = std::move(SavedFolderView.FocusKey);
    state.SortMode = SavedFolderView.SortMode;
    state.SortAscending = SavedFolderView.SortAscending;
    state.ScrollAnchor = std::move(SavedFolderView.ScrollAnchor);
    state.StatusText = std::move(SavedFolderView.StatusText);
    const std::wstring searchText = std::move(SavedFolderView.SearchText);
    SavedFolderView = SavedView{};
    CountFolderView(state);
    SetEditText(view, view.SearchEdit, searchText);
    SetEditText(view, view.PathEdit, state.CurrentFolder);
    ClearSearchCue(view.SearchEdit);
    if (view.GalleryWindow) InvalidateRect(view.GalleryWindow, nullptr, FALSE);
    return true;
}

// Forces a new load but keeps the search text when the section is already showing. Outside library
// mode nothing is needed, because entering requests a load anyway.
void GalleryLibrary::OnPlaybackHistoryChanged(const GalleryLibraryView& view) {
    if (Current.LibraryMode) ShowLibrarySection(view, static_cast<std::int32_t>(kLibrarySectionKind), true);
}

bool GalleryLibrary::EmptyStateText(const GalleryLibraryView& view, std::wstring& title, std::wstring& detail) const {
    title.clear();
    detail.clear();
    if (!view.ListView || !view.State || !IsWindowVisible(view.ListView) || ListView_GetItemCount(view.ListView) > 0) {
        return false;
    }
    const GalleryListingState& state = *view.State;
    // The list is empty for a moment while its items are still being inserted. No message is shown
    // then, unless a scan is pending, which has its own text.
    if (!state.ScanPending && state.InsertCursor < state.VisibleEntries.size()) return false;
    const auto show = [&](const wchar_t* first, const wchar_t* second) {
        title = first;
        detail = second;
        return true;
    };
    if (!Current.LibraryMode || !state.Listing.empty()) {
        if (state.ScanPending) {
            return state.RecursiveScan ? show(L"Scanning videos in subfolders",
                                              L"Searching nested folders; use Home > Folder options to stop")
                                       : show(L"Scanning videos", L"This folder will appear when scanning is complete");
        }
        if (!state.StatusText.empty() && state.Listing.empty()) {
            return show(L"Folder unavailable", L"Check the drive and choose another folder");
        }
        if (state.Listing.empty()) return show(L"This folder is empty", L"Choose another folder or add video files");
        return show(L"No matching videos or folders", L"Try a different search");
    }
    // The order sets which message wins: a visible load, then an unavailable library, then a
    // partial one, and only then an unmatched search or an empty history. A silent refresh is left
    // out so the text does not flicker every 30 s.
    if (Current.LibraryLoading && !Current.LibrarySilentRefresh) {
        return show(L"Loading video library", L"Reading saved video records without blocking navigation");
    }
    if (Current.LibraryUnavailable) {
        return show(L"Video library unavailable", Current.LibraryTimedOut
                                                      ? L"Library loading timed out. Press F5 to retry"
                                                      : L"Could not read the saved library. Press F5 to retry");
    }
    if (Current.LibraryPartial) {
        return show(L"Video library partially unavailable", L"Some saved records could not be read. Press F5 to retry");
    }
    if (view.SearchEdit && GetWindowTextLengthW(view.SearchEdit) > 0) {
        return show(L"No matching library videos", L"Try another title or clear the search");
    }
    return show(L"No recent or favorite videos", L"Open a video or add it to Favorites");
}

// Rebuilds the groups from scratch for the items now in the list. Call it after the list is
// filled, since each item's parameter is looked up in LibraryRowGroups. Outside the grouped
// section it just removes the groups.
void GalleryLibrary::ApplyLibraryGroups(const GalleryLibraryView& view) {
    const HWND list = view.ListView;
    if (!list || !view.State) return;
    Current.LibraryGroupsShown = false;
    ListView_EnableGroupView(list, FALSE);
    ListView_RemoveAllGroups(list);
    if (!Current.LibraryMode || Current.LibrarySectionKind != static_cast<std::int32_t>(kLibrarySectionKind)) return;

    bool temporary = false;
    if (ListView_GetItemCount(list) == 0) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.pszText = const_cast<wchar_t*>(L"");
        item.lParam = -1;
        if (ListView_InsertItem(list, &item) < 0) {
            view.State->StatusText = L"Library group initialization failed. Press F5 to retry.";
            return;
        }
        temporary = true;
    }
    const auto& rowGroups = Current.LibraryRowGroups;
    const UINT dpi = ClampedDpi(view.Dpi);
    LVGROUPMETRICS metrics{};
    metrics.cbSize = sizeof metrics;
    metrics.mask = LVGMF_BORDERSIZE | LVGMF_BORDERCOLOR | LVGMF_TEXTCOLOR;
    metrics.Left = metrics.Right = static_cast<UINT>(std::max(1, MulDiv(8, static_cast<int>(dpi), 96)));
    metrics.Top = metrics.Bottom = static_cast<UINT>(std::max(1, MulDiv(4, static_cast<int>(dpi), 96)));
    metrics.crLeft = metrics.crTop = metrics.crRight = metrics.crBottom = view.ListBackgroundColor;
    metrics.crHeader = RGB(0xE8, 0xF3, 0xFC);
    metrics.crFooter = RGB(0xB0, 0xC2, 0xD2);
    ListView_SetGroupMetrics(list, &metrics);

    // The group view stays off when a group, the switch or a placeholder is refused: the
    // system may answer the switch without turning it on, so it is read back.
    bool grouped = true;
    for (const std::int32_t groupId : {kRecentGroupId, kFavoritesGroupId}) {
        std::wstring header = GroupHeaderText(groupId, rowGroups);
        LVGROUP group{};
        group.cbSize = sizeof group;
        group.mask = LVGF_HEADER | LVGF_GROUPID | LVGF_STATE;
        group.pszHeader = header.data();
        group.iGroupId = groupId;
        group.stateMask = LVGS_COLLAPSED | LVGS_HIDDEN;
        group.state = LVGS_NORMAL;
        if (ListView_InsertGroup(list, -1, &group) < 0) {
            grouped = false;
            break;
        }
    }
    if (grouped) {
        grouped = ListView_EnableGroupView(list, TRUE) >= 0 && ListView_IsGroupViewEnabled(list);
    }
    if (grouped) {
        const wchar_t* placeholder = Current.LibraryLoading && !Current.LibrarySilentRefresh ? L"Loading videos..."
                                     : Current.LibraryUnavailable ? L"Library unavailable \u2014 F5 to retry"
                                     : Current.LibraryPartial     ? L"Some history unavailable \u2014 F5 to retry"
                                                                  : L"No videos in this section";
        for (const std::int32_t groupId : {kRecentGroupId, kFavoritesGroupId}) {
            // An empty group gets one placeholder item, which gives it something to show under its
            // header.
            if (std::count(rowGroups.begin(), rowGroups.end(), groupId) == 0 &&
                !InsertPlaceholder(list, placeholder, groupId)) {
                grouped = false;
                break;
            }
        }
    }
    if (temporary) ListView_DeleteItem(list, 0);
    if (!grouped) {
        FallBackToUngrouped(view);
        return;
    }
    Current.LibraryGroupsShown = true;
    const int count = ListView_GetItemCount(list);
    for (int index = 0; index < count; ++index) {
        const LPARAM row = ItemParam(list, index);
        // Skips placeholders (-1) and any index outside the row groups; placeholders got their
        // group when they were inserted.
        if (row < 0 || static_cast<std::size_t>(row) >= rowGroups.size()) continue;
        if (!BindItemGroup(list, index, rowGroups[static_cast<std::size_t>(row)])) {
            DebuggerLine(kBindingFailedLine);
            FallBackToUngrouped(view);
            return;
        }
    }
}

// Leaves the videos as a plain list. Both caps are lifted because there are no group headers left,
// and the short timer is armed for the rebuild. A second failure finds the caps already off and
// does not arm it again, so this cannot loop.
void GalleryLibrary::FallBackToUngrouped(const GalleryLibraryView& view) {
    const HWND list = view.ListView;
    Current.LibraryGroupsShown = false;
    ListView_EnableGroupView(list, FALSE);
    ListView_RemoveAllGroups(list);
    // Runs backwards because deleting an item moves the later ones down by one.
    for (int index = ListView_GetItemCount(list) - 1; index >= 0; --index) {
        if (ItemParam(list, index) < 0) ListView_DeleteItem(list, index);
    }
    view.State->StatusText = L"Library group layout unavailable \u2014 videos remain accessible.";
    if (Current.LibraryGroupCapped[0] || Current.LibraryGroupCapped[1]) {
        Current.LibraryGroupCapped = {false, false};
        view.State->GroupColumnCount = -1;
        Timers.Arm(view.GalleryWindow, TIMER_GALLERY_GROUP_RECAP, kGroupRecapMs);
    }
    DebuggerLine(kGroupsUnavailableLine);
}

// Paints one header over the control's own area, cut to the visible part. Returns false without
// having drawn when the groups are off, the id is foreign or the header is out of view.
bool GalleryLibrary::PaintLibraryGroupHeader(const GalleryLibraryView& view, HDC dc, std::int32_t groupId) const {
    const HWND list = view.ListView;
    if (!dc || !list || !Current.LibraryMode ||
        Current.LibrarySectionKind != static_cast<std::int32_t>(kLibrarySectionKind) ||
        !ListView_IsGroupViewEnabled(list) || (groupId != kRecentGroupId && groupId != kFavoritesGroupId)) {
        return false;
    }
    RECT header{};
    if (!ListView_GetGroupRect(list, groupId, LVGGR_HEADER, &header) || IsRectEmpty(&header)) return false;
    RECT client{};
    GetClientRect(list, &client);
    RECT rect{};
    if (!IntersectRect(&rect, &header, &client)) return false;

    const int dpi = static_cast<int>(view.Dpi);
    const int inset = std::max(8, MulDiv(10, dpi, 96));
    // The saved state brings back the caller's font, pen and clip region in RestoreDC. That must
    // run before the function returns, because the pen is deleted then and may not still be
    // selected.
    const int saved = SaveDC(dc);
    if (saved == 0) return false;
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    HFONT font = view.HeaderFont ? view.HeaderFont
                 : view.UiFont   ? view.UiFont
                                 : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    UniqueGdiObject<HBRUSH> fill(CreateSolidBrush(view.ListBackgroundColor));
    FillRect(dc, &rect, fill.Get());

    UniqueGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, view.ModernTheme ? RGB(0x9E, 0xB9, 0xD1) : RGB(0xB4, 0xBC, 0xC6)));
    SelectObject(dc, pen.Get());
    int c = MulDiv(5, dpi, 96);
    if (c < 4) c = 3;
    const int x = rect.left + inset;
    const int m = (rect.top + rect.bottom) / 2;
    // A capped group gets an arrow pointing right, an open one an arrow pointing down. At 96 DPI
    // `c` is 5, so the capped arrow runs from (x, m-5) to (x+5, m) to (x, m+5).
    if (Current.LibraryGroupCapped[GroupSlot(groupId)]) {
        MoveToEx(dc, x, m - c, nullptr);
        LineTo(dc, x + c, m);
        LineTo(dc, x, m + c);
    } else {
        const int d = c / 2;
        MoveToEx(dc, x - d, m - d, nullptr);
        LineTo(dc, x + d, m + d);
        LineTo(dc, x + c + d, m - d);
    }

    SetTextColor(dc, view.ModernTheme ? RGB(0xE8, 0xF3, 0xFC) : RGB(0xE9, 0xEB, 0xF1));
    std::wstring text = GroupHeaderText(groupId, Current.LibraryRowGroups);
    RECT textRect = rect;
    // Leaves room for the arrow: at 96 DPI the text starts 10 + 14 = 24 pixels from the left edge.
    textRect.left = rect.left + inset + std::max(12, MulDiv(14, dpi, 96));
    textRect.right = rect.right - inset;
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &textRect,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    RestoreDC(dc, saved);
    return true;
}

bool GalleryLibrary::OnLibraryLoaded(const GalleryLibraryView& view, LPARAM resultId) {
    LibraryLoadResult result;
    // Claimed before the checks, so that an outdated result is also taken out of the loader
    // instead of staying there.
    if (!Loader.ClaimResult(static_cast<std::uint64_t>(resultId), result)) return false;
    if (!Current.LibraryMode || !Current.LibraryLoading || Current.LibraryRequestGeneration == 0 ||
        result.Generation != Current.LibraryRequestGeneration ||
        static_cast<std::int32_t>(result.Kind) != Current.LibrarySectionKind || (view.State && view.State->ScanPending)) {
        return false;
    }
    Timers.Kill(view.GalleryWindow, TIMER_GALLERY_LIBRARY_TIMEOUT);
    Current.LibraryTimedOut = false;
    Current.LibraryRequestGeneration = 0;
    // A silent refresh that failed, came back incomplete or brought nothing new leaves the rows on
    // screen alone. One with changes goes on as a normal result.
    if (Current.LibrarySilentRefresh) {
        Current.LibraryLoading = false;
        Current.LibrarySilentRefresh = false;
        if (result.Failed || result.Snapshot.Incomplete ||
            (HistoryEntryListsEqual(result.Snapshot.RecentlyOpened, Current.LibrarySnapshot.RecentlyOpened) &&
             HistoryEntryListsEqual(result.Snapshot.Favorites, Current.LibrarySnapshot.Favorites))) {
            return false;
        }
    }
    if (result.Failed) {
        Current.LibrarySnapshot = PlaybackHistorySnapshot{};
        Current.LibraryPartial = false;
        Current.LibraryUnavailable = true;
    } else {
        Current.LibraryPartial = result.Snapshot.Incomplete;
        Current.LibrarySnapshot = std::move(result.Snapshot);
        Current.LibraryUnavailable = false;
    }
    Current.LibraryLoading = false;
    Current.LibraryRequested = true;
    return ShowLibrarySection(view, Current.LibrarySectionKind, false);
}

// Reports a load that ended without a result. The snapshot is kept, unlike for a result marked as
// failed, so rows from an earlier load stay in the list.
bool GalleryLibrary::OnLibraryLoadFailed(const GalleryLibraryView& view, WPARAM generation, LPARAM) {
    if (!Current.LibraryMode || !Current.LibraryLoading || Current.LibraryRequestGeneration == 0 ||
        static_cast<std::uint64_t>(generation) != Current.LibraryRequestGeneration) {
        return false;
    }
    Timers.Kill(view.GalleryWindow, TIMER_GALLERY_LIBRARY_TIMEOUT);
    if (!EndLoadWithoutRows()) return false;
    Current.LibraryPartial = false;
    return ShowLibrarySection(view, Current.LibrarySectionKind, false);
}

// Common end for failed and timed-out loads; true means the caller must show the section again.
// LibraryRequested is set so that this call does not start another load.
bool GalleryLibrary::EndLoadWithoutRows() {
    Current.LibraryRequestGeneration = 0;
    Current.LibraryLoading = false;
    if (Current.LibrarySilentRefresh) {  // a silent refresh keeps the rows that show
        Current.LibrarySilentRefresh = false;
        return false;
    }
    Current.LibraryUnavailable = true;
    Current.LibraryRequested = true;
    return true;
}

bool GalleryLibrary::OnLibraryTimeout(const GalleryLibraryView& view) {
    // A window timer keeps firing until it is killed, so this comes before the early returns.
    Timers.Kill(view.GalleryWindow, TIMER_GALLERY_LIBRARY_TIMEOUT);
    if (!Current.LibraryLoading) return false;
    Loader.Cancel();
    if (!EndLoadWithoutRows()) return false;
    Current.LibraryTimedOut = true;
    return ShowLibrarySection(view, Current.LibrarySectionKind, false);
}

// Asks for fresh history without touching what is on screen. It stays out of the way of a running
// load, whose generation it would otherwise replace. A refused request or timer changes no state
// and the next tick tries again.
void GalleryLibrary::OnLibraryRefreshTimer(const GalleryLibraryView& view) {
    if (!Current.LibraryMode || Current.LibraryLoading ||
        Current.LibrarySectionKind != static_cast<std::int32_t>(kLibrarySectionKind)) {
        return;
    }
    const std::uint64_t generation = Loader.Request(static_cast<std::uint32_t>(Current.LibrarySectionKind));
    if (generation == 0) return;
    if (!Timers.Arm(view.GalleryWindow, TIMER_GALLERY_LIBRARY_TIMEOUT, kLibraryTimeoutMs)) {
        Loader.Cancel();
        return;
    }
    Current.LibrarySilentRefresh = true;
    Current.LibraryLoading = true;
    Current.LibraryRequestGeneration = generation;
}

// Flips the flag only; the caller has to rebuild the list for the rows to follow. The id check is
// needed because GroupSlot would map a foreign id to the favorites.
void GalleryLibrary::ToggleGroupCapped(std::int32_t groupId) {
    if (groupId != kRecentGroupId && groupId != kFavoritesGroupId) return;
    Current.LibraryGroupCapped[GroupSlot(groupId)] = !Current.LibraryGroupCapped[GroupSlot(groupId)];
}
