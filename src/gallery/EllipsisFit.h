// The ellipsis fitting shared by the gallery's DirectWrite and GDI text: the longest cut of a
// text, at its end or in its middle, that fits a width by the caller's measuring function,
// never between the two halves of a surrogate pair. Header only, no state; any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace ellipsis_fit {

inline constexpr wchar_t kMark = L'\u2026';

enum class Cut { End, Middle };

inline bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
inline bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// True when a cut at `position` would leave the two halves of a pair on either side.
inline bool SplitsPair(std::wstring_view text, std::size_t position) {
    return position > 0 && position < text.size() && IsHighSurrogate(text[position - 1]) &&
           IsLowSurrogate(text[position]);
}

// The candidate that keeps `kept` units of `text` (at most its size) around one ellipsis.
inline std::wstring Candidate(std::wstring_view text, std::size_t kept, Cut cut) {
    const std::size_t length = text.size();
    if (cut == Cut::End) {
        std::size_t n = std::min(kept, length);
        if (SplitsPair(text, n)) --n;
        std::wstring candidate(text.substr(0, n));
        candidate.push_back(kMark);
        return candidate;
    }
    std::size_t head = std::min(length, (kept + 1) / 2);
    if (SplitsPair(text, head)) --head;
    std::size_t tail = length - std::min(length, kept / 2);
    if (SplitsPair(text, tail)) --tail;
    std::wstring candidate(text.substr(0, std::min(head, tail)));
    candidate.push_back(kMark);
    candidate.append(text.substr(tail));
    return candidate;
}

// The text itself when it fits `maximum`; else the candidate with the largest kept count that
// fits, found by bisection; the ellipsis alone when none does; empty when not even that fits.
// `measure` is called with a std::wstring_view.
template <typename Measure>
std::wstring Fit(std::wstring_view text, float maximum, Cut cut, const Measure& measure) {
    if (text.empty() || maximum <= 0) return {};
    if (measure(text) <= maximum) return std::wstring(text);
    std::wstring best(1, kMark);
    if (measure(std::wstring_view(best)) > maximum) return {};
    std::size_t lo = 0;
    std::size_t hi = text.size();
    while (lo <= hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        std::wstring candidate = Candidate(text, mid, cut);
        if (measure(std::wstring_view(candidate)) <= maximum) {
            best = std::move(candidate);
            lo = mid + 1;
        } else {
            if (mid == 0) break;
            hi = mid - 1;
        }
    }
    return best;
}

}  // namespace ellipsis_fit
