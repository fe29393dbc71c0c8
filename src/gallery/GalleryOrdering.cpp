/*
 * Puts a listing in display order, filters names by a search and finds where a scroll position
 * lands after the listing changes. OrderListing sorts indices rather than entries: it derives the
 * extensions once when the type order needs them, then hands pairs to EntrySortLess, which picks a
 * key by mode and settles ties by name or leaves them to the stable sort. SearchMatches and
 * FindAnchorEntry work apart from the sort. Nothing is kept between calls, though word tests and
 * lower-casing follow the C locale.
 */
#include "gallery/GalleryOrdering.h"

#include <windows.h>

#include <shlwapi.h>

#include <algorithm>
#include <cwctype>
#include <numeric>

namespace {

// An entry without a date taken is placed by its modified time, so mode 0 forms one time line of
// both kinds. EntrySortLess calls this for modes 0, 1 and 4, so the default branch is reached for
// size.
std::uint64_t SortKey(const GalleryEntry& entry, std::int32_t mode) {
    switch (mode) {
        case 0:
            return entry.HasDateTaken ? entry.DateTaken : entry.ModifiedTime;
        case 1:
            return entry.ModifiedTime;
        default:
            return entry.SizeBytes;
    }
}

// As the C library's wide case-insensitive compare: 'A'..'Z' folded, other units as they are.
int CompareFoldingAsciiCase(std::wstring_view a, std::wstring_view b) {
    const auto fold = [](wchar_t unit) {
        return static_cast<unsigned>(unit >= L'A' && unit <= L'Z' ? unit + (L'a' - L'A') : unit);
    };
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
    }
    // When one text is the start of the other, the shorter goes first: ".mp" before ".mp4".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool IsWordUnit(wchar_t unit) { return std::iswalnum(static_cast<wint_t>(unit)) != 0; }

wchar_t Lower(wchar_t unit) { return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(unit))); }

}  // namespace

bool EntryNameLess(const GalleryEntry& a, const GalleryEntry& b, bool ascending) {
    const int order = StrCmpLogicalW(a.Name.c_str(), b.Name.c_str());
    // Descending tests order > 0 instead of negating the ascending result, so equal names are less
    // in neither direction, as std::stable_sort requires.
    return ascending ? order < 0 : order > 0;
}

bool EntrySortLess(const GalleryEntry& a, const GalleryEntry& b, const EntrySortKeys& keys,
                   std::wstring_view extensionA, std::wstring_view extensionB, std::int64_t positionA,
                   std::int64_t positionB) {
    if (a.IsFolder != b.IsFolder) return a.IsFolder;
    switch (keys.SortMode) {
        case 0:
        case 1:
        case 4: {
            const std::uint64_t keyA = SortKey(a, keys.SortMode);
            const std::uint64_t keyB = SortKey(b, keys.SortMode);
            if (keyA != keyB) return keys.SortAscending ? keyA < keyB : keyA > keyB;
            return EntryNameLess(a, b, keys.SortAscending);
        }
        case 5: {
            const int order = CompareFoldingAsciiCase(extensionA, extensionB);
            // SortAscending has no effect in the type order, neither on the extensions nor on the
            // names that break their ties.
            if (order != 0) return order < 0;
            return EntryNameLess(a, b, true);
        }
        default:
            if (positionA >= 0 && positionB >= 0) return positionA < positionB;
            // A positioned entry goes before one without a position. Two without give false both
            // ways, so the stable sort leaves them in listing order.
            return positionA >= 0 && positionB < 0;
    }
}

std::wstring EntryExtension(const std::wstring& fullPath) {
    std::size_t start = fullPath.find_last_of(L"\\/");
    start = start == std::wstring::npos ? 0 : start + 1;
    // A bare drive-relative name ("C:name") has its root before the name.
    if (start == 0 && fullPath.size() >= 2 && fullPath[1] == L':') start = 2;
    std::wstring_view name(fullPath);
    name = name.substr(start);
    // find gives npos without a ':', which min turns into the whole length. For "D:\a.mkv:x" the
    // name is "a.mkv:x" after the separator cut and "a.mkv" here.
    name = name.substr(0, std::min(name.find(L':'), name.size()));
    if (name.size() < 2 || name == L"..") return {};
    if (name.back() == L'.') return L".";
    const std::size_t dot = name.find_last_of(L'.');
    if (dot == std::wstring_view::npos || dot == 0) return {};
    return std::wstring(name.substr(dot));
}

std::vector<std::uint64_t> OrderListing(const std::vector<GalleryEntry>& listing, const EntrySortKeys& keys,
                                        const std::vector<std::int64_t>& positions) {
    std::vector<std::uint64_t> order(listing.size());
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    std::vector<std::wstring> extensions;
    if (keys.SortMode == 5) {
        extensions.reserve(listing.size());
        for (const GalleryEntry& entry : listing) extensions.push_back(EntryExtension(entry.FullPath));
    }
    // Positions of another count than the entries are ignored as a whole, which also keeps the
    // indexing below in range.
    const bool positioned = positions.size() == listing.size();
    std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) {
        // The extensions exist in mode 5 only. The views point into that vector, so it must stay
        // unchanged while the sort runs.
        const std::wstring_view extensionA = extensions.empty() ? std::wstring_view{} : extensions[a];
        const std::wstring_view extensionB = extensions.empty() ? std::wstring_view{} : extensions[b];
        return EntrySortLess(listing[a], listing[b], keys, extensionA, extensionB, positioned ? positions[a] : -1,
                             positioned ? positions[b] : -1);
    });
    return order;
}

bool SearchMatches(std::wstring_view search, std::wstring_view name) {
    if (search.empty()) return true;
    // Shared by all tokens and never moved back: "hol 2" passes "Holiday 2021", but "2 hol" fails
    // because nothing follows "2021".
    std::size_t cursor = 0;
    bool anyToken = false;
    std::size_t at = 0;
    while (at < search.size()) {
        if (!IsWordUnit(search[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < search.size() && IsWordUnit(search[end])) ++end;
        const std::wstring_view token = search.substr(at, end - at);
        at = end;
        anyToken = true;
        bool matched = false;
        // The name's words: runs of one class, alphanumeric or not.
        while (cursor < name.size() && !matched) {
            const bool wordClass = IsWordUnit(name[cursor]);
            std::size_t wordEnd = cursor;
            while (wordEnd < name.size() && IsWordUnit(name[wordEnd]) == wordClass) ++wordEnd;
            const std::wstring_view word = name.substr(cursor, wordEnd - cursor);
            // The word is used up whether it matches or not, so one word serves at most one token:
            // "cl ip" does not pass "clip".
            cursor = wordEnd;
            // Besides being no match, a shorter word would make std::equal read past its end.
            if (word.size() < token.size()) continue;
            matched = std::equal(token.begin(), token.end(), word.begin(),
                                 [](wchar_t t, wchar_t w) { return Lower(t) == Lower(w); });
        }
        if (!matched) return false;
    }
    return anyToken;
}

bool SamePathSpelling(std::wstring_view a, std::wstring_view b) {
    const auto fold = [](wchar_t unit) { return Lower(unit == L'/' ? L'\\' : unit); };
    // The sizes must be compared first, since std::equal takes the length from a alone.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](wchar_t x, wchar_t y) { return fold(x) == fold(y); });
}

std::int64_t FindAnchorEntry(const std::vector<GalleryEntry>& listing, const std::wstring& path,
                             std::int64_t oldIndex) {
    if (listing.empty()) return -1;
    if (!path.empty()) {
        for (std::size_t i = 0; i < listing.size(); ++i) {
            if (SamePathSpelling(listing[i].FullPath, path)) return static_cast<std::int64_t>(i);
        }
    }
    // Only the upper end is capped: with 10 entries an old index of 14 becomes 9, while a negative
    // one is returned as it is.
    return std::min(oldIndex, static_cast<std::int64_t>(listing.size() - 1));
}
