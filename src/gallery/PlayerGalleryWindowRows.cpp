// The navigator tree's rows drawn by the gallery painter from the tree's custom draw: the
// whole row before the tree would draw it, and the caret marker over a row it drew itself.
#include "common/PathCompare.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/PlayerGalleryWindow.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr int kRowTextUnits = 1024;
constexpr std::int32_t kCustomDrawDepth = 64;

RECT WidenedRow(HWND tree, const RECT& item) {
    RECT client{};
    GetClientRect(tree, &client);
    return RECT{client.left, item.top, client.right, item.bottom};
}

}  // namespace

bool PlayerGalleryWindow::PaintTreeRow(const NMTVCUSTOMDRAW& draw) {
    const HWND tree = Controls.Tree;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    if (!tree || !item) return false;
    wchar_t text[kRowTextUnits];
    text[0] = L'\0';
    TVITEMW read{};
    read.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
    read.hItem = item;
    read.stateMask = TVIS_EXPANDED;
    read.pszText = text;
    read.cchTextMax = kRowTextUnits;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return false;
    // The tree may hand back its own buffer instead of filling ours.
    const wchar_t* itemText = read.pszText ? read.pszText : text;
    TreeRowText.assign(itemText, wcsnlen(itemText, kRowTextUnits - 1));
    const HTREEITEM parent = TreeView_GetParent(tree, item);
    std::int32_t depth = 0;
    for (HTREEITEM up = parent; up && depth < kCustomDrawDepth; up = TreeView_GetParent(tree, up)) ++depth;
    const bool caret = item == TreeView_GetSelection(tree);
    bool favorite = false;
    if (const auto path = Tree.Paths.find(item); path != Tree.Paths.end()) {
        favorite = std::any_of(Stored.Favorites.begin(), Stored.Favorites.end(),
                               [&](const std::wstring& folder) { return EqualsIgnoreCase(folder, path->second); });
    }
    return Painter.PaintRow(draw.nmcd.hdc, WidenedRow(tree, draw.nmcd.rc), TreeRowText, parent == nullptr, caret,
                            caret && GetFocus() == tree, item == Tree.TreeHotItem, read.cChildren != 0,
                            (read.state & TVIS_EXPANDED) != 0, favorite, depth, GalleryWindowDpi(Controls.Window),
                            Placement.TextScalePercent(), Theme.ModernTheme, Theme.ListBackgroundColor);
}

bool PlayerGalleryWindow::PaintTreeCaretMarker(const NMTVCUSTOMDRAW& draw) {
    const HWND tree = Controls.Tree;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    if (!tree || !item) return false;
    const bool caret = item == TreeView_GetSelection(tree);
    return Painter.PaintRoundedPanel(draw.nmcd.hdc, WidenedRow(tree, draw.nmcd.rc), caret, caret && GetFocus() == tree,
                                     Theme.ModernTheme, GalleryWindowDpi(Controls.Window));
}
