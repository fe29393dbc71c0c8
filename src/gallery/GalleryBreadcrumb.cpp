/*
 * Turns a folder path into clickable segments, fits them into a given width and finds the segment
 * under the mouse. BuildLevels makes light levels that borrow their text from a local copy of the
 * path; LayoutBreadcrumb measures each one once, collapses the middle, drops leading levels and
 * shortens what is still too wide, and MakeSegment then copies what is left into strings of its
 * own. UpdateBreadcrumb runs this for the gallery window with a measurer bound to a device context
 * it holds only during the call.
 */
#include "gallery/GalleryBreadcrumb.h"

#include "common/ScopedGdiSelection.h"
#include "gallery/EllipsisFit.h"
#include "gallery/GalleryPaths.h"

#include <shlobj.h>

#include <algorithm>
#include <optional>

namespace {

constexpr float kMeasureAllowance = 9;
// A failed call must look too wide: a width of 0 would make an unmeasured text appear to fit.
constexpr float kFailedGdiWidth = 32768;
// Half of the 22 pixels UpdateBreadcrumb takes off the bar's width, so the room left and right of
// the segments is equal; change both together.
constexpr float kSegmentsInset = 11;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

// Just after the second '\' found from `from` on; the whole path when either is missing.
std::size_t EndAfterTwoSeparators(const std::wstring& path, std::size_t from) {
    const std::size_t first = path.find(L'\\', from);
    if (first == std::wstring::npos) return path.size();
    const std::size_t second = path.find(L'\\', first + 1);
    if (second == std::wstring::npos) return path.size();
    return second + 1;
}

// Length of the part of the path that cannot be split into levels, trailing '\' included: 3 for
// "C:\Videos", 7 for "\\?\C:\Videos", 15 for "\\server\share\a", 1 for "\a" and 0 for a relative
// path. The "\\?\" forms are tested first because they also start with "\\" and would otherwise be
// taken for a server name. Only '\' counts, so "/" must be replaced beforehand.
std::size_t RootLength(const std::wstring& path) {
    if (StartsWith(path, L"\\\\?\\UNC\\") || StartsWith(path, L"\\\\?\\unc\\")) {
        if (path.size() <= 8) return path.size();
        return EndAfterTwoSeparators(path, 8);
    }
    if (StartsWith(path, L"\\\\?\\") && path.size() >= 7 && path[5] == L':') return 7;
    if (!StartsWith(path, L"\\\\")) {
        if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') return 3;
        if (path.empty()) return 0;
        return path[0] == L'\\' ? 1 : 0;
    }
    return EndAfterTwoSeparators(path, 2);
}

using ellipsis_fit::IsHighSurrogate;

// Serves both levels and finished segments. With six segments and k = 4 the result is 0, an
// ellipsis, 4 and 5, and the ellipsis opens segment 3, the deepest one hidden. With k of 0 or 1
// nothing is hidden and no ellipsis is added. The ellipsis entry starts with Width 0, so a caller
// that needs its width must set it.
template <typename Segment>
std::vector<Segment> CollapseSegments(const std::vector<Segment>& segments, std::size_t k) {
    std::vector<Segment> collapsed;
    if (segments.empty()) return collapsed;
    collapsed.push_back(segments.front());
    if (k > 1 && k - 1 < segments.size()) collapsed.push_back({kEllipsis, segments[k - 1].TargetPath});
    for (std::size_t i = std::max<std::size_t>(k, 1); i < segments.size(); ++i) collapsed.push_back(segments[i]);
    return collapsed;
}

// A segment whose label is a view (into the path, the root's label or a literal) and whose
// target is a prefix of the path (its length; npos for This PC): a path of thousands of
// levels is fitted without a copy per level, and only shown segments get strings.
struct Level {
    std::wstring_view Label;
    std::size_t TargetPath = 0;
    float Width = 0;                        // of the label, measured once
    std::optional<std::wstring> Shortened;  // the label's own text once cut to fit
};
constexpr std::size_t kThisPcTarget = std::wstring::npos;

// The view points into the level itself when it has been shortened, so it must not outlive the
// level.
std::wstring_view LabelOf(const Level& level) { return level.Shortened ? *level.Shortened : level.Label; }

// The levels of the path with "/" turned into "\" in `path`; a drive root's label is
// kept in `rootLabel`. Both must outlive the levels unchanged.
std::vector<Level> BuildLevels(std::wstring& path, std::wstring& rootLabel) {
    static constexpr std::wstring_view kMyComputer = L"My computer";
    if (IsThisPcPath(path)) return {{kMyComputer, kThisPcTarget}};
    std::replace(path.begin(), path.end(), L'/', L'\\');
    const std::size_t rootLength = std::min(RootLength(path), path.size());
    std::vector<Level> levels;
    // Room for "My computer", the root and one level more than there are separators, which is the
    // most the loop below can add.
    levels.reserve(2 + static_cast<std::size_t>(std::count(path.begin(), path.end(), L'\\')) + 1);
    const std::wstring_view view = path;
    if (rootLength > 0) {
        levels.push_back({kMyComputer, kThisPcTarget});
        std::wstring_view label = view.substr(0, rootLength);
        // Finds the colon of both drive forms: for "C:\" the root length is 3 and the letter is at
        // 0, for "\\?\C:\" it is 7 and the letter is at 4. Either way the label reads "Local disk
        // (C:)". Other roots show their own text.
        if (rootLength > 2 && path[rootLength - 2] == L':') {
            rootLabel = L"Local disk (" + path.substr(rootLength - 3, 2) + L")";
            label = rootLabel;
        }
        levels.push_back({label, rootLength});
    }
    std::size_t position = rootLength;
    while (position < path.size()) {
        // Runs of separators and a trailing one are skipped, so they never produce an empty level.
        if (path[position] == L'\\') {
            ++position;
            continue;
        }
        std::size_t end = path.find(L'\\', position);
        if (end == std::wstring::npos) end = path.size();
        // The target ends before the separator: in "C:\Videos\Trips" the level "Videos" has target
        // length 9 and "Trips" has 15.
        levels.push_back({view.substr(position, end - position), end});
        position = end;
    }
    return levels;
}

struct Elided {
    std::wstring Text;
    float Width = 0;
};

// ElideTextToWidth with the widths of the text and the ellipsis known; the result's width
// is the one measured while searching.
Elided ElideMeasured(std::wstring_view text, float width, float maximum, float ellipsis, const TextMeasurer& measure) {
    if (width <= maximum) return {std::wstring(text), width};
    // Not even the ellipsis fits. The empty text is still measured, because the gallery's measurer
    // can give it a width above 0.
    if (maximum < ellipsis) return {std::wstring(), measure(std::wstring_view())};
    const std::size_t length = text.size();
    // A cut never leaves the high half of a pair without its low half.
    const auto whole = [&](std::size_t n) { return n > 0 && n < length && IsHighSurrogate(text[n - 1]) ? n - 1 : n; };
    const auto cut = [&](std::size_t n) { return std::wstring(text.substr(0, whole(n))) + kEllipsis; };
    // Binary search for the longest cut that fits. The cut at lo is known to fit, beginning with
    // the bare ellipsis, and cuts above hi are taken as too wide, which relies on widths growing
    // with length.
    std::size_t lo = 0;
    float loWidth = ellipsis;
    std::size_t hi = length;
    while (lo < hi) {
        // Rounded up, so that lo = mid makes progress when hi is lo + 1; rounding down would loop
        // forever there.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        const float candidate = measure(cut(mid));
        if (candidate <= maximum) {
            lo = mid;
            loWidth = candidate;
        } else {
            hi = mid - 1;
        }
    }
    return {cut(lo), loWidth};
}

BreadcrumbSegment MakeSegment(const Level& level, const std::wstring& path) {
    return {std::wstring(LabelOf(level)),
            level.TargetPath == kThisPcTarget ? std::wstring(kThisPcPath) : path.substr(0, level.TargetPath)};
}

}  // namespace

// The levels hold views into path and rootLabel, so both are locals that live through the loop,
// and MakeSegment copies out of them.
std::vector<BreadcrumbSegment> BuildBreadcrumb(const std::wstring& original) {
    std::wstring path = original;
    std::wstring rootLabel;
    std::vector<BreadcrumbSegment> segments;
    for (const Level& level : BuildLevels(path, rootLabel)) segments.push_back(MakeSegment(level, path));
    return segments;
}

std::vector<BreadcrumbSegment> CollapseBreadcrumb(const std::vector<BreadcrumbSegment>& segments, std::size_t k) {
    return CollapseSegments(segments, k);
}

float MeasureBreadcrumbWidth(const std::vector<BreadcrumbSegment>& segments, float gap, const TextMeasurer& measure) {
    // Also keeps size() - 1 below from wrapping around.
    if (segments.empty()) return 0;
    float sum = static_cast<float>(segments.size() - 1) * gap;
    for (const BreadcrumbSegment& segment : segments) sum += measure(segment.Label);
    return sum;
}

std::vector<BreadcrumbSegment> LayoutBreadcrumb(const std::wstring& original, float available, float gap,
                                                const TextMeasurer& measure) {
    std::wstring path = original;
    std::wstring rootLabel;
    std::vector<Level> segments = BuildLevels(path, rootLabel);
    // Written as a negation so that a NaN width is refused too.
    if (segments.empty() || !(available > 0)) return {};
    for (Level& segment : segments) segment.Width = measure(segment.Label);
    const float ellipsis = measure(kEllipsis);
    const auto widthOf = [&](std::size_t count, float labels) { return static_cast<float>(count - 1) * gap + labels; };

    const std::size_t n = segments.size();
    float labels = 0;
    for (const Level& segment : segments) labels += segment.Width;
    // With fewer than five levels a collapse could not hide any, as the first and the last three
    // stay.
    if (n >= 5 && available < widthOf(n, labels)) {
        // The first level, the ellipsis and levels k onward, as many as fit, at least three.
        float kept = segments[n - 1].Width + segments[n - 2].Width + segments[n - 3].Width;
        std::size_t k = n - 3;
        // Adds levels back from the right while they fit. With eight levels of width 50, an
        // ellipsis of 20, a gap of 14 and 330 available, k starts at 5; taking level 4 as well
        // needs 5 * 14 + 50 + 20 + 200 = 340, so k stays 5. The index stops at 2, so the unsigned
        // counter cannot wrap.
        for (std::size_t wider = n - 4; wider >= 2; --wider) {
            const float withWider = kept + segments[wider].Width;
            if (widthOf(n - wider + 2, segments[0].Width + ellipsis + withWider) > available) break;
            kept = withWider;
            k = wider;
        }
        segments = CollapseSegments(segments, k);
        segments[1].Width = ellipsis;
    }

    std::size_t dropped = 0;
    // Drops leading segments while the rest would not fit even if each label were a bare ellipsis.
    // With an ellipsis of 20, a gap of 14 and 100 available, five need 156, four 122 and three 88,
    // so two go. The last segment is never dropped.
    while (segments.size() - dropped >= 2 &&
           available < widthOf(segments.size() - dropped, static_cast<float>(segments.size() - dropped) * ellipsis)) {
        ++dropped;
    }
    segments.erase(segments.begin(), segments.begin() + static_cast<std::ptrdiff_t>(dropped));
    if (available < ellipsis) return {};

    labels = 0;
    for (const Level& segment : segments) labels += segment.Width;
    if (available < widthOf(segments.size(), labels)) {
        // Looks for one cap on all labels whose capped widths fill the budget: for widths 40, 100
        // and 150 and a budget of 200 it nears 80, since 40 + 80 + 80 = 200. Short labels thus
        // stay whole and only the long ones pay. lo is the side that fits, so it is the one used
        // afterwards.
        const float budget = available - widthOf(segments.size(), 0);
        float lo = 0;
        float hi = budget;
        for (int step = 0; step < 24; ++step) {
            const float mid = (lo + hi) / 2;
            float capped = 0;
            for (const Level& segment : segments) capped += std::min(mid, segment.Width);
            if (capped > budget) {
                hi = mid;
            } else {
                lo = mid;
            }
        }
        for (Level& segment : segments) {
            if (segment.Width <= lo) continue;
            Elided elided = ElideMeasured(segment.Label, segment.Width, lo, ellipsis, measure);
            segment.Shortened = std::move(elided.Text);
            // The shortened text can be narrower than the cap; keeping its real width lets the
            // next segment close up.
            segment.Width = elided.Width;
        }
    }

    std::vector<BreadcrumbSegment> placed;
    placed.reserve(segments.size());
    float x = 0;
    for (const Level& segment : segments) {
        const float width = segment.Width;
        placed.push_back(MakeSegment(segment, path));
        placed.back().X = x;
        placed.back().Width = width;
        x += gap + width;
    }
    return placed;
}

// For a segment at 0 of width 50, the next at 64 and a slop of 2, x from -2 to 52 gives 0, between
// 52 and 62 gives 1, and 62 onward gives 2. Left of the first and right of the last segment the
// result is -1. The segments must be in ascending X order, as LayoutBreadcrumb places them.
int BreadcrumbHitTest(const std::vector<BreadcrumbSegment>& segments, float x, float slop) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const BreadcrumbSegment& segment = segments[i];
        const float right = segment.X + segment.Width;
        if (segment.X - slop <= x && x <= right + slop) return static_cast<int>(2 * i);
        if (i + 1 < segments.size() && right + slop < x && x < segments[i + 1].X - slop) {
            return static_cast<int>(2 * i + 1);
        }
    }
    return -1;
}

std::wstring ElideTextToWidth(const std::wstring& text, float maximum, const TextMeasurer& measure) {
    return ElideMeasured(text, measure(text), maximum, measure(kEllipsis), measure).Text;
}

float MeasureTextOnDc(HDC dc, std::wstring_view text) {
    SIZE size{};
    if (!GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size)) return kFailedGdiWidth;
    return static_cast<float>(size.cx);
}

std::wstring ElideTextEndOnDc(const std::wstring& text, float maximum, HDC dc) {
    return ellipsis_fit::Fit(text, maximum, ellipsis_fit::Cut::End,
                             [&](std::wstring_view candidate) { return MeasureTextOnDc(dc, candidate); });
}

std::wstring ElideTextMiddleOnDc(const std::wstring& text, float maximum, HDC dc) {
    return ellipsis_fit::Fit(text, maximum, ellipsis_fit::Cut::Middle,
                             [&](std::wstring_view candidate) { return MeasureTextOnDc(dc, candidate); });
}

float MeasureGalleryText(HWND window, HDC dc, std::wstring_view text, const PainterTextMeasure& painter,
                         int textScalePercent) {
    const UINT dpi = window != nullptr ? std::clamp<UINT>(GetDpiForWindow(window), 96, 144) : 96;
    if (painter) {
        const float width = painter(text, dpi, textScalePercent);
        // Returned without kMeasureAllowance, which the painter's width already contains; a
        // negative width falls through to GDI.
        if (width >= 0) return width;
    }
    if (text.empty()) return kMeasureAllowance;
    SIZE size{};
    if (!GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size)) return kMeasureAllowance;
    return static_cast<float>(size.cx) + kMeasureAllowance;
}

std::vector<BreadcrumbSegment> UpdateBreadcrumb(const BreadcrumbView& view) {
    std::vector<BreadcrumbSegment> segments;
    if (view.Window == nullptr || (!view.LibraryMode && view.CurrentFolder.empty())) return segments;
    const float left = static_cast<float>(view.HeaderRect.left);
    const float available = std::max(1.0f, static_cast<float>(view.HeaderRect.right - view.HeaderRect.left) - 22);
    const HDC dc = GetDC(view.Window);
    if (dc == nullptr) return segments;
    {
        const HGDIOBJ font = view.UiFont != nullptr ? view.UiFont : GetStockObject(DEFAULT_GUI_FONT);
        // The inner block ends this object's life before ReleaseDC, so its cleanup still has a
        // valid context. The measurer uses the same context and must not leave the block either.
        const ScopedGdiSelection selected(dc, font);
        const TextMeasurer measure = [&](std::wstring_view text) {
            return MeasureGalleryText(view.Window, dc, text, view.Painter, view.TextScalePercent);
        };
        const float x0 = left + kSegmentsInset;
        if (view.LibraryMode) {
            const std::wstring library = L"Video Library";
            const float libraryWidth = measure(library);
            segments.push_back({library, ProbeKnownFolderPath(FOLDERID_Videos), x0, libraryWidth});
            // The title is left out when no room remains after the library segment and the gap.
            // Its empty target makes it a plain caption.
            if (available > libraryWidth + kBreadcrumbGap) {
                const float titleWidth = measure(view.LibraryTitle);
                std::wstring label = view.LibraryTitle;
                if (available < libraryWidth + kBreadcrumbGap + titleWidth) {
                    label = ElideTextToWidth(label, std::max(1.0f, available - libraryWidth - kBreadcrumbGap), measure);
                }
                segments.push_back({label, L"", x0 + libraryWidth + kBreadcrumbGap, titleWidth});
            }
        } else {
            segments = LayoutBreadcrumb(view.CurrentFolder, available, kBreadcrumbGap, measure);
            // LayoutBreadcrumb counts from 0, while painting and hit-testing work in client
            // pixels.
            for (BreadcrumbSegment& segment : segments) segment.X += x0;
        }
    }
    ReleaseDC(view.Window, dc);
    InvalidateRect(view.Window, &view.HeaderRect, FALSE);
    return segments;
}
