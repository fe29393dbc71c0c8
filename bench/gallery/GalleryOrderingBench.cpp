// The gallery's ordering of a 50,000-entry listing in each sort mode (OrderListing, with the
// type order's extensions and the Explorer order's positions it makes) against a bare
// std::stable_sort of the same indices with the same comparison over prepared keys.
#include "BenchClock.h"

#include "gallery/GalleryOrdering.h"

#include <windows.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kEntries = 50000;

// The seed is fixed and unsigned arithmetic wraps, so every run sorts the same listing and results
// can be compared between runs.
std::vector<GalleryEntry> MakeListing() {
    static const wchar_t* const kExtensions[] = {L".mkv", L".mp4", L".avi", L".ts", L".MOV"};
    std::vector<GalleryEntry> listing(kEntries);
    std::uint64_t seed = 12345;
    for (std::size_t i = 0; i < kEntries; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        GalleryEntry& entry = listing[i];
        entry.Name = L"Episode " + std::to_wstring(seed % 9973) + L" part" + std::to_wstring(i % 17) +
                     kExtensions[(seed >> 20) % 5];
        entry.FullPath = L"C:\\Videos\\" + entry.Name;
        // Entries 0, 97, 194 and so on are folders, 516 in all, scattered through the listing
        // rather than grouped.
        entry.IsFolder = i % 97 == 0;
        // Only 4,096 sizes for 50,000 entries, about 12 entries to each, so the size order meets
        // many equal keys.
        entry.SizeBytes = (seed >> 8) % 4096;
        entry.ModifiedTime = (seed >> 16) % 100000;
        // A third of the entries have the flag. DateTaken is filled for the rest as well, so the
        // flag alone tells them apart.
        entry.HasDateTaken = i % 3 == 0;
        entry.DateTaken = (seed >> 24) % 100000;
    }
    return listing;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const std::vector<GalleryEntry> listing = MakeListing();
    std::vector<std::int64_t> positions(kEntries);
    // Every fourth entry gets -1, the value the comparison below also receives when there are no
    // positions. The others count down, 49,999 for index 1 and 1 for index 49,999, so ascending
    // positions run against the listing's order.
    for (std::size_t i = 0; i < kEntries; ++i) positions[i] = i % 4 == 0 ? -1 : static_cast<std::int64_t>(kEntries - i);
    std::vector<std::wstring> extensions;
    // Made once, outside the timed rounds, and indexed like the listing: extensions[a] belongs to
    // listing[a].
    for (const GalleryEntry& entry : listing) extensions.push_back(EntryExtension(entry.FullPath));

    struct Mode {
        const char* Name;
        std::int32_t SortMode;
        bool Ascending;
    };
    for (const Mode mode : {Mode{"OrderListing date taken vs bare stable_sort", 0, false},
                            Mode{"OrderListing modified vs bare stable_sort", 1, true},
                            Mode{"OrderListing size vs bare stable_sort", 4, true},
                            Mode{"OrderListing type vs bare stable_sort", 5, true},
                            Mode{"OrderListing Explorer order vs bare stable_sort", 3, true}}) {
        const EntrySortKeys keys{mode.SortMode, mode.Ascending};
        const std::vector<std::int64_t> none;
        // Only mode 3 gets positions. The reference binds to one of two vectors that outlive it,
        // so nothing is copied.
        const auto& used = mode.SortMode == 3 ? positions : none;
        // Both sides are checked against this order, so a round counts as correct only if the bare
        // sort reaches the very same permutation. That needs a stable sort, which leaves equal
        // entries in index order.
        const std::vector<std::uint64_t> expected = OrderListing(listing, keys, used);
        std::vector<std::uint64_t> bare(kEntries);
        summary.Ratio(mode.Name,
                      z9bench::RunPairs(
                          9, 1, [&] { return OrderListing(listing, keys, used) == expected; },
                          [&] {
                              // The last round left the indices sorted. Starting again from 0, 1,
                              // 2 gives each round the same work instead of an already ordered
                              // input.
                              std::iota(bare.begin(), bare.end(), std::uint64_t{0});
                              std::stable_sort(bare.begin(), bare.end(), [&](std::uint64_t a, std::uint64_t b) {
                                  return EntrySortLess(listing[a], listing[b], keys, extensions[a], extensions[b],
                                                       used.empty() ? -1 : used[a], used.empty() ? -1 : used[b]);
                              });
                              return bare == expected;
                          }),
                      1.3);
    }
    return summary.Finish();
}
