// The dark popup menus of the main window: the holder of one shown menu with its item
// records, the theming of a built menu, its modal showing, the track items, and the two
// owner-draw routines that answer WM_MEASUREITEM and WM_DRAWITEM for the records of the
// menu being shown. UI thread only: the main window's menu operations and its window
// procedure call these.
#pragma once

#include "common/UniqueGdiObject.h"
#include "common/UniqueResource.h"
#include "engine/TrackListEntry.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::uint32_t kMenuItemRecordTag = 0x5139504D;
inline constexpr std::size_t kTrackMenuLimit = 96;

inline void DestroyMenuHandle(HMENU menu) { DestroyMenu(menu); }
using UniqueMenu = UniqueResource<HMENU, &DestroyMenuHandle>;

// One themed item, handed to Windows as the item's data.
struct MenuItemRecord {
    std::uint32_t Tag = kMenuItemRecordTag;
    std::wstring Label;        // the text before the first tab
    std::wstring Accelerator;  // the text after it; empty without one
    bool Separator = false;
    bool Checked = false;
    bool Disabled = false;
    bool HasSubmenu = false;
    bool Modern = false;
};

// One shown menu's theme: its background brush and the records of its items, freed by
// DeleteMenuBrush once the menu call returned. A local value of the operation that shows
// the menu.
class PopupMenuHolder {
public:
    PopupMenuHolder(HWND owner, bool modern);
    ~PopupMenuHolder() { DeleteMenuBrush(); }
    PopupMenuHolder(const PopupMenuHolder&) = delete;
    PopupMenuHolder& operator=(const PopupMenuHolder&) = delete;

    HWND Owner() const { return OwnerWindow; }
    bool Modern() const { return ModernTheme; }
    HBRUSH Background() const { return BackgroundBrush.Get(); }
    // The record at `itemData` when it is one of this holder's; never reads other addresses.
    const MenuItemRecord* Find(ULONG_PTR itemData) const;
    const std::vector<std::unique_ptr<MenuItemRecord>>& Items() const { return Records; }
    void Keep(std::unique_ptr<MenuItemRecord> record) { Records.push_back(std::move(record)); }
    // The painters' font for a scaled height, made once per showing.
    HFONT FontFor(int height);
    void DeleteMenuBrush();

private:
    HWND OwnerWindow = nullptr;
    bool ModernTheme = false;
    UniqueGdiObject<HBRUSH> BackgroundBrush;
    UniqueGdiObject<HFONT> Font;
    int FontHeight = 0;
    std::vector<std::unique_ptr<MenuItemRecord>> Records;  // in theming order
};

// Themes `menu` and, recursively, its submenus: owner-drawn items carrying records kept
// by `holder`. An item whose conversion fails stays as it was.
void ApplyDarkMenuTheme(PopupMenuHolder& holder, HMENU menu);
// Themes and shows `menu` modally at `screen`, then destroys it and frees the holder's
// brush and records. While it is shown, `shown` points at the holder (the window's
// answer to the owner-draw messages). The chosen identifier, or 0.
UINT TrackPopupMenuAt(PopupMenuHolder& holder, HMENU menu, POINT screen, PopupMenuHolder*& shown);
// The first 96 tracks from `firstId` ("N. name — detail", checked when selected), or the
// greyed "No tracks available yet" with identifier 0.
void AppendTrackMenuItems(HMENU menu, const std::vector<TrackListEntry>& tracks, UINT firstId);

// WM_MEASUREITEM and WM_DRAWITEM for a menu item of `shown`: false for anything else.
bool MeasurePillButton(MEASUREITEMSTRUCT& item, UINT dpi, PopupMenuHolder* shown);
bool PaintPillButton(const DRAWITEMSTRUCT& item, UINT dpi, PopupMenuHolder* shown);

// The main window's hidden legacy controls: an owner-drawn "BUTTON" of 60 x 36 and a
// "STATIC" of 120 x 25 at (0, 0) in the program's module.
HWND CreateChromeButton(HWND parent, int id, const wchar_t* text);
HWND CreateChromeLabel(HWND parent, int id, const wchar_t* text);
