// The draw lists a gallery WM_PAINT hands the compositor's scene frame: plain value snapshots
// of the toolbar buttons, the navigator highlights and the navigator rows, so the frame never
// queries a child control itself. PlayerGalleryWindow owns the lists and refills them in place
// (emptied, never freed) at every fed paint; the frame reads them during the same paint.
// Gallery window thread only. Rectangles are gallery client pixels; flags are 0 or 1.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t kMaxChromeButtonItems = 13;
inline constexpr std::size_t kMaxHighlightItems = 384;
inline constexpr std::size_t kMaxNavigatorRowItems = 384;

// The toolbar buttons by what they show (their control ids are the gallery's 7201..7220).
enum ChromeButtonKind : std::int32_t {
    kChromeButtonBack = 0,
    kChromeButtonForward = 1,
    kChromeButtonUp = 2,
    kChromeButtonClose = 3,
    kChromeButtonFavorites = 4,
    kChromeButtonPlaces = 5,
    kChromeButtonSidebar = 6,
    kChromeButtonSort = 7,
    kChromeButtonRecent = 8,
    kChromeButtonSelectAll = 9,
    kChromeButtonGalleryTab = 11,
    kChromeButtonLibraryTab = 12,
};

struct ChromeButtonItem {
    RECT Rect{};
    std::int32_t Kind = 0;
    std::uint8_t Toggled = 0;
    std::uint8_t Hovered = 0;
    std::uint8_t Pressed = 0;
    std::uint8_t Enabled = 0;
    std::uint8_t Focused = 0;
    std::int32_t SortMode = 0;  // the same in every item
};

struct HighlightItem {
    RECT Rect{};
    std::uint8_t NavigatorRow = 1;  // every highlight is a navigator row
    std::uint8_t Selected = 0;
    std::uint8_t Hovered = 0;
    std::uint8_t Focused = 0;
};

struct NavigatorRowItem {
    RECT Rect{};  // across the tree's client width; not clipped
    std::wstring Label;
    std::int32_t Depth = 0;  // ancestors, at most 128
    std::uint8_t TopLevel = 0;
    std::uint8_t Expanded = 0;
    std::uint8_t Selected = 0;
    std::uint8_t HasChildren = 0;
    std::uint8_t Favorite = 0;
    std::uint8_t Hot = 0;
    std::uint8_t Focused = 0;
    std::uint8_t ThisPc = 0;
    HTREEITEM Item = nullptr;
    std::wstring Text;  // as the tree holds it, at most 1023 units
};

struct NavigatorFeed {
    RECT TreeRect{};
    RECT ClipRect{};  // the part of the tree the scene may draw
    float DpiScale = 1.0f;
    float TextScale = 1.0f;
    std::uint8_t Visible = 0;
    std::uint8_t Modern = 0;
    std::uint8_t Complete = 0;  // every visible row was captured: the scene draws the navigator
    std::vector<NavigatorRowItem> Rows;
};

// Appends `item` with its rect cut to `clip` (in place); refused when it is neither selected,
// hovered nor focused, when the list is full, or when nothing of it is left.
bool AppendHighlightItem(std::vector<HighlightItem>& list, HighlightItem& item, const RECT& clip);
// rect becomes rect ∩ other; true when the result is not empty.
bool IntersectRectInPlace(RECT& rect, const RECT& other);
// The compositor's device retry may run now.
bool IsRetryDue(bool pending, std::uint64_t now, std::uint64_t due);
