// The gallery's path bar: a path turned into segments ("My computer", the root, one per
// level), fitted into the bar (middle levels collapsed into one ellipsis segment, leading
// ones dropped, labels shortened), placed and hit-tested; and the gallery's text measurer
// with the three ellipsis routines it uses for labels and tile captions. Gallery window
// thread only (the pure functions on any thread).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct BreadcrumbSegment {
    std::wstring Label;
    std::wstring TargetPath;  // opened by a click; empty does nothing
    float X = 0;              // left edge, gallery client pixels once placed
    float Width = 0;          // measured label width (with the measurer's allowance)
};

// Width of a text in pixels; the gallery's includes a 9-pixel allowance.
using TextMeasurer = std::function<float(std::wstring_view text)>;

inline constexpr float kBreadcrumbGap = 14;     // between two segments; the chevron's room
inline constexpr float kBreadcrumbHitSlop = 2;  // around a segment, for the mouse
inline constexpr wchar_t kEllipsis[] = L"\u2026";

std::vector<BreadcrumbSegment> BuildBreadcrumb(const std::wstring& path);
// The first segment, an ellipsis leading to segment k - 1 (only when k > 1), then k onward.
std::vector<BreadcrumbSegment> CollapseBreadcrumb(const std::vector<BreadcrumbSegment>& segments, std::size_t k);
float MeasureBreadcrumbWidth(const std::vector<BreadcrumbSegment>& segments, float gap, const TextMeasurer& measure);
// The fitted segments with X counted from 0.
std::vector<BreadcrumbSegment> LayoutBreadcrumb(const std::wstring& path, float available, float gap,
                                                const TextMeasurer& measure);
// 2i over segment i (slop around it), 2i + 1 between segments i and i + 1, else -1.
int BreadcrumbHitTest(const std::vector<BreadcrumbSegment>& segments, float x, float slop);

// End ellipsis by the measurer; never splits a surrogate pair.
std::wstring ElideTextToWidth(const std::wstring& text, float maximum, const TextMeasurer& measure);
// GetTextExtentPoint32W width on the context; 32768 when the call fails.
float MeasureTextOnDc(HDC dc, std::wstring_view text);
// End and middle ellipsis by GDI widths on the context (tile captions).
std::wstring ElideTextEndOnDc(const std::wstring& text, float maximum, HDC dc);
std::wstring ElideTextMiddleOnDc(const std::wstring& text, float maximum, HDC dc);

// The painter's width of a text at a DPI and text scale (its allowance included), negative
// when it cannot measure; empty while there is no painter.
using PainterTextMeasure = std::function<float(std::wstring_view text, UINT dpi, int textScalePercent)>;

// The gallery measurer: the painter's width at the window's DPI (clamped to 96..144, 96
// without a window), else the GDI width on the context plus 9 (9 for an empty text or a
// failed call).
float MeasureGalleryText(HWND window, HDC dc, std::wstring_view text, const PainterTextMeasure& painter,
                         int textScalePercent);

// What UpdateBreadcrumb reads of the gallery.
struct BreadcrumbView {
    HWND Window = nullptr;   // the gallery window; none leaves the breadcrumb empty
    RECT HeaderRect{};       // the path bar
    HFONT UiFont = nullptr;  // DEFAULT_GUI_FONT when null
    bool LibraryMode = false;
    std::wstring CurrentFolder;
    std::wstring LibraryTitle;
    PainterTextMeasure Painter;
    int TextScalePercent = 100;
};

// The segments for the gallery's state, placed in client pixels, and the path bar
// invalidated; empty (and nothing invalidated) without a window, a folder or library mode,
// or a device context. The hot segment index is the caller's and is not touched.
std::vector<BreadcrumbSegment> UpdateBreadcrumb(const BreadcrumbView& view);
