// The gallery's side of the sort index service: what the "Date taken" and File Explorer
// orders ask it for, and how its answer is merged into the listing and re-sorts the list.
#include "gallery/GalleryPaths.h"
#include "gallery/PathKey.h"
#include "gallery/PlayerGalleryWindow.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr auto kSortByDateTaken = static_cast<std::int32_t>(GallerySortMode::DateTaken);
constexpr auto kSortByExplorerOrder = static_cast<std::int32_t>(GallerySortMode::ExplorerOrder);

}  // namespace

void PlayerGalleryWindow::RequestSortIndex(bool force) {
    // This PC's drives have neither dates nor a File Explorer order of their own.
    if (Library.State().LibraryMode || Listing.CurrentFolder.empty() || IsThisPcPath(Listing.CurrentFolder) ||
        Listing.Listing.empty()) {
        return;
    }
    const std::int32_t mode = Listing.SortMode;
    if (mode != kSortByDateTaken && mode != kSortByExplorerOrder) {
        CancelSortIndex();
        return;
    }
    const bool needed = mode == kSortByDateTaken ? !Listing.DatesLoaded : !Listing.ExplorerOrderLoaded;
    if (!needed && !force) return;
    std::vector<SortIndexItem> items;
    items.reserve(mode == kSortByDateTaken ? static_cast<std::size_t>(Listing.FileCount) : Listing.Listing.size());
    for (const GalleryEntry& entry : Listing.Listing) {
        // Folders have no recording date, but they have a place in File Explorer's order.
        if (mode == kSortByDateTaken && entry.IsFolder) continue;
        items.push_back({entry.FullPath, static_cast<std::int64_t>(entry.ModifiedTime), entry.IsFolder});
    }
    Sort.SortIndexGeneration = SortIndex.Request(Listing.CurrentFolder, std::move(items), mode == kSortByDateTaken,
                                                 mode == kSortByExplorerOrder);
}

void PlayerGalleryWindow::ApplySortIndexResult(SortIndexResult result) {
    // An answer for an earlier request, folder or mode, or one that finds library rows in the
    // listing's place; it is freed on leaving.
    if (Library.State().LibraryMode || Sort.SortIndexGeneration == 0 || result.Generation != Sort.SortIndexGeneration) {
        return;
    }
    bool changed = false;
    if (result.DatesComplete) {
        std::unordered_map<std::wstring, std::uint64_t> dates;
        dates.reserve(result.Dates.size());
        for (DateTakenEntry& date : result.Dates) dates[std::move(date.Path)] = date.DateTaken;
        // The paths come back as they were sent, so they are matched exactly.
        for (GalleryEntry& entry : Listing.Listing) {
            if (entry.IsFolder) continue;
            const auto found = dates.find(entry.FullPath);
            if (found == dates.end()) continue;
            entry.DateTaken = found->second;
            entry.HasDateTaken = found->second != 0;
            changed = true;
        }
        Listing.DatesLoaded = true;
    }
    if (result.OrderValid) {
        // File Explorer may name one file in two spellings: the first one places it.
        decltype(Listing.ExplorerOrder) order;
        order.reserve(result.OrderedPaths.size());
        for (const std::wstring& path : result.OrderedPaths) {
            order.try_emplace(MakePathKey(path), static_cast<std::uint64_t>(order.size()));
        }
        if (order.empty()) {
            Listing.ExplorerOrderLoaded = false;
        } else {
            Listing.ExplorerOrder = std::move(order);
            Listing.ExplorerOrderLoaded = true;
            changed = true;
        }
    } else if (Listing.SortMode == kSortByExplorerOrder) {
        Listing.ExplorerOrderLoaded = false;
    }
    // Dates that arrive while another order is shown are kept for when it is chosen.
    if (changed && (Listing.SortMode == kSortByDateTaken || Listing.SortMode == kSortByExplorerOrder)) {
        Listing.SortOrderValid = false;
        CaptureScrollAnchor(true);
        RebuildVisibleList();
    }
}
