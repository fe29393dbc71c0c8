// The gallery window procedure's own cases: the list's item changes and info tips, the
// breadcrumb under the mouse, the size slider, the throttled thumbnail scheduling, the
// sidebar animation step, the grid repair and the timers that only repaint or rebuild.
#include "gallery/PlayerGalleryWindow.h"

#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PathKey.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>

namespace {

// Turns the messages and timer ticks of the gallery window into changes of its shared state,
// followed by a repaint, a layout or a list rebuild. Frequent events do little themselves: they
// store what is needed and arm a timer, and OnProcTimer finishes the work on the tick. Because the
// window may be hidden or a scan may start while a timer runs, the ticks that rebuild or schedule
// check the state again. Work that moves the list's rows captures the scroll anchor first.
constexpr std::uint64_t kScheduleThrottleMs = 90;
// The wait between a thumb-drag step of the size slider and the tick that applies the pending
// size.
constexpr UINT kSliderCommitMs = 120;
constexpr UINT kLayerSyncMs = 95;
constexpr std::int32_t kLibraryKind = 8;

// The listing entry behind a list item, or null when the item or its lParam is out of range.
const GalleryEntry* ItemEntry(HWND list, int item, const std::vector<GalleryEntry>& listing) {
    // The range test also turns away -1, which list messages use for "no item".
    if (item < 0 || item >= static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0))) return nullptr;
    LVITEMW read{};
    read.mask = LVIF_PARAM;
    read.iItem = item;
    if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read))) return nullptr;
    // lParam is an index into the listing, not the row number, so the two can differ. Rows that
    // stand for no entry fail here.
    if (read.lParam < 0 || static_cast<std::size_t>(read.lParam) >= listing.size()) return nullptr;
    // The pointer goes into the vector itself, so it must not be kept across a change of the
    // listing.
    return &listing[static_cast<std::size_t>(read.lParam)];
}

// Accepts -1, which LVM_GETSELECTIONMARK returns when there is no mark, and answers false without
// asking the list.
bool IsSelected(HWND list, int item) {
    return item >= 0 &&
           (SendMessageW(list, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED) != 0;
}

}  // namespace

bool PlayerGalleryWindow::IsSentFromOtherThread() {
    // ISMEX_SEND alone means another thread is blocked until this message returns. Once
    // ReplyMessage has run, ISMEX_REPLIED is set too and the answer is false; a message from the
    // window's own thread never sets ISMEX_SEND.
    return (InSendMessageEx(nullptr) & (ISMEX_SEND | ISMEX_REPLIED)) == ISMEX_SEND;
}

// Returns true when the notification was dealt with, and the caller then uses `result`, which
// stays 0 in both cases.
bool PlayerGalleryWindow::OnListNotify(const NMHDR& header, LRESULT& result) {
    result = 0;
    if (header.code == LVN_ITEMCHANGED) {
        OnListItemChanged(reinterpret_cast<const NMLISTVIEW&>(header));
        return true;
    }
    if (header.code == LVN_GETINFOTIPW) {
        // The tip text goes back through the notification structure's own buffer, hence the cast
        // from const.
        auto& tip = const_cast<NMLVGETINFOTIPW&>(reinterpret_cast<const NMLVGETINFOTIPW&>(header));
        const GalleryEntry* entry = ItemEntry(Controls.List, tip.iItem, Listing.Listing);
        if (!entry || !tip.pszText || tip.cchTextMax <= 0) return true;
        const std::wstring& text = entry->IsFolder && !entry->DisplayLabel.empty() ? entry->DisplayLabel : entry->Name;
        // cchTextMax counts the terminator, so a buffer of 80 takes at most 79 characters and a
        // buffer of 1 gets an empty string.
        const std::size_t length = std::min(text.size(), static_cast<std::size_t>(tip.cchTextMax - 1));
        std::wmemcpy(tip.pszText, text.c_str(), length);
        tip.pszText[length] = L'\0';
        return true;
    }
    return false;
}

void PlayerGalleryWindow::OnListItemChanged(const NMLISTVIEW& change) {
    // While muted, neither the selected keys nor the focus key follow the list, so whoever mutes
    // it must keep them right.
    if (Visible.ListNotificationsMuted) return;
    InvalidateWindow();
    if (Theme.CompositionActive) Environment.Timers->Arm(Controls.Window, TIMER_GALLERY_LAYER_SYNC, kLayerSyncMs);
    const GalleryEntry* entry = ItemEntry(Controls.List, change.iItem, Listing.Listing);
    // Only a flip of the selected bit goes on. A change of focus alone leaves the XOR without
    // LVIS_SELECTED and ends here, after the repaint was requested.
    if (!entry || !(change.uChanged & LVIF_STATE) || ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) == 0) {
        return;
    }
    // The selection is remembered by path key rather than by row, since row numbers change when
    // the list is rebuilt.
    const std::wstring key = MakePathKey(entry->FullPath);
    const bool selected = (change.uNewState & LVIS_SELECTED) != 0;
    if (selected) {
        Listing.SelectedKeys.insert(key);
    } else {
        Listing.SelectedKeys.erase(key);
    }
    auto mark = static_cast<int>(SendMessageW(Controls.List, LVM_GETSELECTIONMARK, 0, 0));
    // The selection mark can rest on a row that is no longer selected; the first selected row then
    // takes its place, or -1 if there is none.
    if (!IsSelected(Controls.List, mark)) {
        mark = static_cast<int>(SendMessageW(Controls.List, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }
    if (const GalleryEntry* focus = mark >= 0 ? ItemEntry(Controls.List, mark, Listing.Listing) : nullptr) {
        // FocusKey follows the marked row, which need not be the row that changed. With no such
        // row it is cleared only if its own item was just deselected or no key is left.
        Listing.FocusKey = MakePathKey(focus->FullPath);
    } else if ((!selected && key == Listing.FocusKey) || Listing.SelectedKeys.empty()) {
        Listing.FocusKey.clear();
    }
    InvalidateWindow();
}

LRESULT PlayerGalleryWindow::OnBreadcrumbMouse(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = Controls.Window;
    const RECT bar = Placement.HeaderRect();
    // The coordinates are signed. To the left of the client area x can be -3, which LOWORD alone
    // would give as 65533.
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const bool inside = PtInRect(&bar, point) != FALSE;
    const auto repaintBar = [&] { InvalidateRect(window, &bar, FALSE); };
    switch (message) {
        case WM_MOUSEMOVE: {
            if (!Proc.MouseTracked) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                // Windows drops the leave request once WM_MOUSELEAVE is sent, so that case clears
                // the flag and the next move asks again. A failed call leaves it false and is
                // retried on the next move.
                Proc.MouseTracked = TrackMouseEvent(&track) != FALSE;
            }
            std::int32_t hot = -1;
            if (!Breadcrumb.PathEditMode && inside) {
                const int hit = BreadcrumbHitTest(Breadcrumb.Segments, static_cast<float>(point.x), 2.0f);
                // Even hits are segments and odd ones are not: hit 4 is segment 2, while hit 5
                // gives -1.
                hot = hit >= 0 && hit % 2 == 0 ? hit / 2 : -1;
            }
            // Repaints only when the hot segment changes, not on every mouse move.
            if (hot != Breadcrumb.HotSegment) {
                Breadcrumb.HotSegment = hot;
                repaintBar();
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            if (!inside || Breadcrumb.PathEditMode) break;
            const int hit = BreadcrumbHitTest(Breadcrumb.Segments, static_cast<float>(point.x), 2.0f);
            if (hit >= 0 && hit % 2 == 0) {
                // A copy: the navigation rebuilds the segments.
                const std::wstring target = Breadcrumb.Segments[static_cast<std::size_t>(hit / 2)].TargetPath;
                if (!target.empty()) NavigateTo(target, false);
            }
            return 0;
        }
        case WM_LBUTTONDBLCLK:
            if (!inside) break;
            // The first press of a double-click has already gone through WM_LBUTTONDOWN, so on a
            // segment with a target the navigation comes before the edit.
            ShowPathEdit();
            return 0;
        case WM_MOUSELEAVE:
            Proc.MouseTracked = false;
            if (Breadcrumb.HotSegment != -1) {
                Breadcrumb.HotSegment = -1;
                repaintBar();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT PlayerGalleryWindow::OnSizeSlider(WPARAM wParam, LPARAM lParam) {
    const auto slider = reinterpret_cast<HWND>(lParam);
    if (!Controls.SizeSlider || slider != Controls.SizeSlider) {
        return DefWindowProcW(Controls.Window, WM_HSCROLL, wParam, lParam);
    }
    const int code = LOWORD(wParam);
    if (code == TB_THUMBTRACK) {
        // The high word holds the position only for TB_THUMBTRACK and TB_THUMBPOSITION. A position
        // of 300 is clamped to 260.
        const std::int32_t size = std::clamp<std::int32_t>(HIWORD(wParam), 96, 260);
        Thumbnails.SetPendingSliderSize(size);
        if (!Environment.Timers->Arm(Controls.Window, TIMER_GALLERY_SLIDER_COMMIT, kSliderCommitMs)) {
            // Without a timer no tick would apply the pending size, so it is applied at once.
            Thumbnails.SetThumbnailSize(ThumbnailView(), size);
        }
    } else if (code == TB_THUMBPOSITION) {
        Thumbnails.SetThumbnailSize(ThumbnailView(), std::clamp<std::int32_t>(HIWORD(wParam), 96, 260));
    } else {
        // Arrow keys, page clicks and the end of tracking carry no position in wParam, so the
        // slider is asked.
        const auto position = static_cast<std::int32_t>(SendMessageW(slider, TBM_GETPOS, 0, 0));
        Thumbnails.SetThumbnailSize(ThumbnailView(), std::clamp<std::int32_t>(position, 96, 260));
    }
    return 0;
}

void PlayerGalleryWindow::OnScheduleThumbnailsRequest() {
    ThumbnailFlags.SchedulePending = false;
    // A request made while hidden or during a scan is dropped, not deferred.
    if (!Shown || Scan.ScanPending) return;
    const std::uint64_t now = Environment.TimeSource->Now();
    const std::uint64_t last = ThumbnailFlags.LastScheduleTick;
    // A clock that went back schedules at once rather than waiting on a bogus remainder.
    if (now >= last && now - last < kScheduleThrottleMs) {
        // With the last run at 1000 and now at 1030, the timer waits the remaining 60 ms. The
        // result lies between 1 and 90, so the subtraction cannot wrap.
        const auto rest = static_cast<UINT>(kScheduleThrottleMs - (now - last));
        if (Environment.Timers->Arm(Controls.Window, TIMER_GALLERY_THUMBNAIL_THROTTLE, rest)) {
            // Set only when the timer is really armed; otherwise the code falls through and
            // schedules right away.
            ThumbnailFlags.SchedulePending = true;
            return;
        }
    }
    ThumbnailFlags.LastScheduleTick = now;
    ScheduleThumbnails();
}

void PlayerGalleryWindow::StepSidebarAnimation() {
    const std::uint64_t now = Environment.TimeSource->Now();
    const std::uint64_t last = Navigator.AnimationStartTick;
    double dt = 16.0;
    // The first step counts as 16 ms. A stall is capped at 100 ms so the sidebar does not jump,
    // and a clock that went back gives 0, which leaves the progress where it is.
    if (last != 0) dt = now >= last ? static_cast<double>(std::min<std::uint64_t>(now - last, 100)) : 0.0;
    Navigator.AnimationStartTick = now;
    const float target = Stored.NavigatorVisible ? 1.0f : 0.0f;
    const float current = std::clamp(Navigator.SidebarProgress, 0.0f, 1.0f);
    // Exponential easing that does not depend on the tick rate: 16 ms covers about 29% of the
    // remaining distance, 100 ms about 88%.
    float next = current + static_cast<float>(1.0 - std::pow(0.7, dt * 0.06)) * (target - current);
    // Easing alone only creeps towards the target. The snap makes the exact comparison below
    // succeed and the animation end.
    if (std::fabs(target - next) < 0.002f) next = target;
    Navigator.SidebarProgress = std::clamp(next, 0.0f, 1.0f);
    if (Navigator.SidebarProgress == target) {
        StopSidebarAnimation(false);  // the step already reached the target
    }
    // -1 lies outside the 0 to 1 range, so it matches no real progress when the layout runs.
    Navigator.LastAppliedProgress = -1.0f;
    if (LaidOutWidth > 0 && LaidOutHeight > 0) Layout(LaidOutWidth, LaidOutHeight);
}

void PlayerGalleryWindow::RepairGridArrangement() {
    const HWND list = Controls.List;
    if (!Shown || Library.State().LibraryMode || Navigator.Animating || Scan.ScanPending || !list) return;
    // A list still being filled has no final positions, and group headers break the plain grid the
    // check assumes.
    if (Listing.InsertCursor < Listing.VisibleEntries.size() || SendMessageW(list, LVM_ISGROUPVIEWENABLED, 0, 0)) {
        return;
    }
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    if (count < 2) return;
    const auto spacing = static_cast<DWORD>(SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));
    const int sx = LOWORD(spacing);
    const int sy = HIWORD(spacing);
    RECT client{};
    GetClientRect(list, &client);
    const int perRow = std::max(1, std::max<int>(1, client.right - client.left) / std::max(1, sx));
    // Looks a little past the first row, within 16 items: with 5 per row and 100 items n is 8, so
    // items 5 to 7 test the wrap into the second row.
    const int n = std::min({perRow + 3, 16, count});
    if (n < 2 || sx < 2 || sy < 2) return;
    POINT first{};
    if (!SendMessageW(list, LVM_GETITEMPOSITION, 0, reinterpret_cast<LPARAM>(&first))) return;
    bool off = false;
    for (int i = 1; i < n && !off; ++i) {
        POINT at{};
        if (!SendMessageW(list, LVM_GETITEMPOSITION, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&at))) return;
        // Positions are measured from item 0, so the scroll offset cancels out. With 5 per row,
        // item 6 belongs in column 1 of row 1.
        const int dx = at.x - (first.x + sx * (i % perRow));
        const int dy = at.y - (first.y + sy * (i / perRow));
        // The tolerance is a tenth of the spacing but at least 5 pixels: 18 for a spacing of 180.
        off = std::abs(dx) > std::max(5, sx / 10) || std::abs(dy) > std::max(5, sy / 10);
    }
    if (!off) return;
    // The anchor must be taken before the rows move and restored after the arrange; the spacing is
    // set in between so that the arrange uses it.
    CaptureScrollAnchor();
    UpdateIconSpacing(list, Thumbnails.ThumbnailSize(), Placement.TextScalePercent());
    SendMessageW(list, LVM_ARRANGE, LVA_DEFAULT, 0);
    RestoreScrollAnchor();
    InvalidateWindow();
}

bool PlayerGalleryWindow::ShowLibrarySection(std::int32_t kind, bool force) {
    // On false nothing below runs, so the rows and buttons on screen stay as they were.
    if (!Library.ShowLibrarySection(LibraryView(), kind, force)) return false;
    LibrarySectionShown();
    return true;
}

void PlayerGalleryWindow::LibrarySectionShown() {
    // Pending thumbnail and sort work is cancelled before the image list and the rows are rebuilt.
    // The library timeout takes this same path.
    Thumbnails.CancelThumbnailRequests();
    CancelSortIndex();
    CloseSortPopup();
    UpdateNavigatorFilterButtons();
    UpdateNavigationButtons();
    HeaderPlaced(false);
    RebuildImageList();
    RebuildVisibleList();
    InvalidateWindow();
}

// False means the id is not handled here. A window timer repeats until killed, so the one-shot
// cases kill theirs before they do the work.
bool PlayerGalleryWindow::OnProcTimer(UINT_PTR id) {
    const HWND window = Controls.Window;
    switch (id) {
        case TIMER_GALLERY_SIDEBAR_ANIMATION:
            StepSidebarAnimation();
            return true;
        case TIMER_GALLERY_THUMBNAIL_THROTTLE:
            Environment.Timers->Kill(window, id);
            ThumbnailFlags.SchedulePending = false;
            // The gallery may have been hidden, or a scan started, since the timer was armed.
            if (Shown && !Scan.ScanPending) {
                ThumbnailFlags.LastScheduleTick = Environment.TimeSource->Now();
                ScheduleThumbnails();
            }
            return true;
        case TIMER_GALLERY_COMPOSITOR_RETRY:
            KillTimer(window, id);
            if (Shown) InvalidateWindow();
            return true;
        case TIMER_GALLERY_SLIDER_COMMIT:
            Environment.Timers->Kill(window, id);
            // A negative pending size means there is nothing to commit.
            if (Thumbnails.PendingSlider() >= 0)
                Thumbnails.SetThumbnailSize(ThumbnailView(), Thumbnails.PendingSlider());
            return true;
        case TIMER_GALLERY_SEARCH_DEBOUNCE:
            Environment.Timers->Kill(window, id);
            if (!Shown) return true;
            if (Library.State().LibraryMode) {
                ShowLibrarySection(kLibraryKind, false);
            } else {
                CaptureScrollAnchor();
                RebuildVisibleList();
            }
            return true;
        case TIMER_GALLERY_GRID_CHECK:
            KillTimer(window, id);
            RepairGridArrangement();
            return true;
        case TIMER_GALLERY_LAYER_SYNC:
            Environment.Timers->Kill(window, id);
            // A one-time request: the flag is cleared before the retained scene is dropped, so
            // later ticks only sync the child layers.
            if (Scene.ShowTimeFullRedraw) {
                Scene.ShowTimeFullRedraw = false;
                Compositor.ClearRetainedScene();
                InvalidateWindow();
            }
            PostSyncChildLayers();
            return true;
        case TIMER_GALLERY_GROUP_RECAP: {
            Environment.Timers->Kill(window, id);
            const GalleryLibraryState& library = Library.State();
            if (!Shown || !library.LibraryMode) return true;
            const bool recorded = Listing.GroupColumnCount >= 0;
            // Only a capped group depends on the column count. Recorded at 5 columns and now 6, a
            // capped group is rebuilt; with no cap, or still 5 columns, nothing happens. A
            // negative count means none was recorded yet.
            if ((recorded && !library.LibraryGroupCapped[0] && !library.LibraryGroupCapped[1]) ||
                Listing.GroupColumnCount == ListColumnCount(Controls.List)) {
                return true;
            }
            CaptureScrollAnchor();
            RebuildVisibleList();
            return true;
        }
        case TIMER_GALLERY_LIBRARY_TIMEOUT:
            if (Library.State().LibraryMode) {
                // In library mode the timer is not killed here; outside it the tick has no use and
                // ends the timer.
                if (Library.OnLibraryTimeout(LibraryView())) LibrarySectionShown();
            } else {
                Environment.Timers->Kill(window, id);
            }
            return true;
        case TIMER_GALLERY_LIBRARY_REFRESH:
            // A tick already queued when the gallery was hidden reloads nothing.
            if (Shown) Library.OnLibraryRefreshTimer(LibraryView());
            return true;
        default:
            return false;
    }
}
