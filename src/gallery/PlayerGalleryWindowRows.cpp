// The navigator tree's rows drawn by the gallery painter from the tree's custom draw: the
// whole row before the tree would draw it, and the caret marker over a row it drew itself;
// and the reading of a tree item that these, the composed rows and the render feed share.
#include "common/PathCompare.h"
#include "gallery/GalleryGeometry.h"
#include "gallery/PlayerGalleryWindow.h"

#include <algorithm>
#include <cwchar>

namespace {

constexpr std::int32_t kCustomDrawDepth = 64;

RECT WidenedRow(HWND tree, const RECT& item) {
    RECT client{};
    GetClientRect(tree, &client);
    return RECT{client.left, item.top, client.right, item.bottom};
}

}  // namespace

bool PlayerGalleryWindow::ReadTreeRow(HWND tree, HTREEITEM item, TreeRowRead& row) const {
    constexpr int units = TreeRowRead::kTextUnits;
    row.Buffer[0] = L'\0';
    TVITEMW read{};
    read.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
    read.hItem = item;
    read.stateMask = TVIS_EXPANDED;
    read.pszText = row.Buffer;
    read.cchTextMax = units;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return false;
    // The tree may hand back its own buffer instead of filling ours.
    const wchar_t* text = read.pszText ? read.pszText : row.Buffer;
    row.Text = std::wstring_view(text, wcsnlen(text, units - 1));
    row.Expanded = (read.state & TVIS_EXPANDED) != 0;
    row.HasChildren = read.cChildren != 0;
    const auto path = Tree.Paths.find(item);
    row.Path = path != Tree.Paths.end() ? &path->second : nullptr;
    row.Favorite =
        row.Path && std::any_of(Stored.Favorites.begin(), Stored.Favorites.end(),
                                [&](const std::wstring& folder) { return EqualsIgnoreCase(folder, *row.Path); });
    return true;
}

bool PlayerGalleryWindow::PaintTreeRow(const NMTVCUSTOMDRAW& draw) {
    const HWND tree = Controls.Tree;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    if (!tree || !item) return false;
    TreeRowRead read;
    if (!ReadTreeRow(tree, item, read)) return false;
    TreeRowText.assign(read.Text);
    const HTREEITEM parent = TreeView_GetParent(tree, item);
    std::int32_t depth = 0;
    for (HTREEITEM up = parent; up && depth < kCustomDrawDepth; up = TreeView_GetParent(tree, up)) ++depth;
    const bool caret = item == TreeView_GetSelection(tree);
    return Painter.PaintRow(draw.nmcd.hdc, WidenedRow(tree, draw.nmcd.rc), TreeRowText, parent == nullptr, caret,
                            caret && GetFocus() == tree, item == Tree.TreeHotItem, read.HasChildren, read.Expanded,
                            read.Favorite, depth, GalleryWindowDpi(Controls.Window), Placement.TextScalePercent(),
                            Theme.ModernTheme, Theme.ListBackgroundColor);
}

bool PlayerGalleryWindow::PaintTreeCaretMarker(const NMTVCUSTOMDRAW& draw) {
    const HWND tree = Controls.Tree;
    const auto item = reinterpret_cast<HTREEITEM>(draw.nmcd.dwItemSpec);
    if (!tree || !item) return false;
    const bool caret = item == TreeView_GetSelection(tree);
    return Painter.PaintRoundedPanel(draw.nmcd.hdc, WidenedRow(tree, draw.nmcd.rc), caret, caret && GetFocus() == tree,
                                     Theme.ModernTheme, GalleryWindowDpi(Controls.Window));
}
