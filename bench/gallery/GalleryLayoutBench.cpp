// The gallery's layout against the bare calls it makes: a full Layout (two widths in turn, so
// that every call is a full pass with unchanged fonts) against the MoveWindow, SetWindowPos,
// region and message calls that place the same controls at the same rectangles; a
// sidebar-only pass (two progress values in turn) against the tree's, splitter's and list's
// SetWindowPos and the tree's clip region; and an unchanged Layout against the one call it
// makes, GetDpiForWindow.
#include "BenchClock.h"

#include "GalleryControlWindows.h"
#include "gallery/GalleryLayout.h"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <vector>

namespace {

struct QuietHost final : GalleryLayoutHost {
    void LeaveCompositionLayering() override {}
    void ReleaseCompositor() override {}
    void CaptureScrollAnchor(bool) override {}
    void RestoreScrollAnchor() override {}
    void RebuildImageList() override {}
    void RebuildVisibleList() override {}
    void HeaderPlaced(bool) override {}
    void PostSyncChildLayers() override {}
    void ScheduleThumbnails() override {}
};

struct Placed {
    HWND Control;
    RECT Rect;  // in the gallery window's client
    bool Rounded;
};

// Where the last layout put every control, for the bare rounds to place them there again.
std::vector<Placed> Snapshot(const GalleryControls& c) {
    std::vector<Placed> placed;
    const std::array<HWND, 18> all{c.Back,         c.Forward,     c.Up,    c.Menu,      c.FavoritesFilter,
                                   c.RecentFilter, c.Sidebar,     c.Close, c.PathEdit,  c.SearchEdit,
                                   c.ShowFolders,  c.ShowLibrary, c.Sort,  c.SelectAll, c.SizeSlider,
                                   c.Tree,         c.Splitter,    c.List};
    for (HWND control : all) {
        RECT rect{};
        GetWindowRect(control, &rect);
        MapWindowPoints(nullptr, c.Window, reinterpret_cast<POINT*>(&rect), 2);
        const bool rounded = control != c.PathEdit && control != c.SizeSlider && control != c.Tree &&
                             control != c.Splitter && control != c.List;
        placed.push_back({control, rect, rounded});
    }
    return placed;
}

void Put(HWND control, const RECT& rect) {
    SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

bool BareFull(const GalleryControls& c, const std::vector<Placed>& placed, int width, int height) {
    MoveWindow(c.Window, 0, 0, width, height, TRUE);
    for (const Placed& p : placed) Put(p.Control, p.Rect);
    ShowWindow(c.PathEdit, SW_HIDE);
    SendMessageW(c.SearchEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(36, 12));
    for (const Placed& p : placed) {
        if (!p.Rounded) continue;
        const int w = p.Rect.right - p.Rect.left, h = p.Rect.bottom - p.Rect.top;
        SetWindowRgn(p.Control, CreateRoundRectRgn(0, 0, w + 1, h + 1, h, h), TRUE);
    }
    SendMessageW(c.List, LVM_SETICONSPACING, 0, MAKELPARAM(188, 153));
    SendMessageW(c.List, LVM_ARRANGE, LVA_DEFAULT, 0);
    InvalidateRect(c.Window, nullptr, FALSE);
    return true;
}

bool BareSidebar(const GalleryControls& c, const std::vector<Placed>& placed, int clipFrom, int clipTo) {
    for (const Placed& p : placed) {
        if (p.Control != c.Tree && p.Control != c.Splitter && p.Control != c.List) continue;
        Put(p.Control, p.Rect);
        if (p.Control == c.Tree) {
            SetWindowRgn(c.Tree, CreateRectRgn(clipFrom, 0, clipTo, p.Rect.bottom - p.Rect.top), TRUE);
        }
    }
    InvalidateRect(c.Window, nullptr, FALSE);
    return true;
}

RECT TreeClip(HWND tree) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    GetWindowRgn(tree, region);
    GetRgnBox(region, &box);
    DeleteObject(region);
    return box;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    GalleryWindows windows;
    const GalleryControls& c = windows.Controls;
    GalleryLayout layout;
    GalleryLayoutFlags flags;
    flags.Visible = true;
    QuietHost host;

    // The rectangles of both widths, from the product's own layout.
    constexpr int kHeight = 800;
    const std::array<int, 2> widths{1280, 1300};
    std::array<std::vector<Placed>, 2> full;
    for (int i = 0; i < 2; ++i) {
        layout.Layout(c, flags, host, widths[i], kHeight);
        full[i] = Snapshot(c);
    }
    int turn = 1;  // the first product call lays out 1280 after the snapshot of 1300
    const z9bench::Paired fullPass = z9bench::RunPairs(
        15, 40, [&] { return layout.Layout(c, flags, host, widths[++turn % 2], kHeight) == GalleryLayout::Pass::Full; },
        [&] {
            ++turn;
            return BareFull(c, full[turn % 2], widths[turn % 2], kHeight);
        });
    summary.Ratio("full Layout vs bare placement, region and list calls", fullPass, 1.5);

    // Half-way through the sidebar's slide, two progress values in turn.
    flags.SidebarAnimationRunning = true;
    const std::array<float, 2> progress{0.5f, 0.6f};
    std::array<std::vector<Placed>, 2> sliding;
    std::array<RECT, 2> clips{};
    for (int i = 0; i < 2; ++i) {
        flags.SidebarProgress = progress[i];
        layout.Layout(c, flags, host, widths[0], kHeight);
        sliding[i] = Snapshot(c);
        clips[i] = TreeClip(c.Tree);
    }
    const z9bench::Paired sidebarPass = z9bench::RunPairs(
        15, 100,
        [&] {
            flags.SidebarProgress = progress[++turn % 2];
            return layout.Layout(c, flags, host, widths[0], kHeight) == GalleryLayout::Pass::SidebarOnly;
        },
        [&] {
            ++turn;
            return BareSidebar(c, sliding[turn % 2], clips[turn % 2].left, clips[turn % 2].right);
        });
    summary.Ratio("sidebar-only Layout vs bare tree, splitter and list calls", sidebarPass, 1.5);

    const z9bench::Paired unchanged = z9bench::RunPairs(
        15, 20000, [&] { return layout.Layout(c, flags, host, widths[0], kHeight) == GalleryLayout::Pass::Unchanged; },
        [&] { return GetDpiForWindow(c.Window) != 0; });
    summary.Ratio("unchanged Layout vs bare GetDpiForWindow", unchanged, 1.2);
    return summary.Finish();
}
