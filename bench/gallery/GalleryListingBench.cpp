// The gallery's listing of 50,000 entries: ApplyListing and the batch steps its messages
// carry (192 items each) on a real gallery window, against bare LVM_INSERTITEMW of the same
// items (text, image, parameter) into a list of the same styles beside it. Every step's time
// is reported with its goal.
#include "BenchClock.h"
#include "GalleryBenchHost.h"

#include "gallery/GalleryMessageIds.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 50000;
// Dispatches the gallery's batch messages until none is queued; the slowest step in `slowest`.
int DrainBatches(HWND gallery, double& slowest) {
    int steps = 0;
    MSG message;
    for (;;) {
        const LONGLONG start = z9bench::Ticks();
        if (!PeekMessageW(&message, gallery, WM_APP_GALLERY_INSERT_BATCH, WM_APP_GALLERY_INSERT_BATCH, PM_REMOVE)) {
            return steps;
        }
        DispatchMessageW(&message);
        slowest = std::max(slowest, z9bench::NanosOf(start, z9bench::Ticks()));
        ++steps;
    }
}

}  // namespace

int main() {
    z9bench::Summary summary;
    z9bench::GalleryBenchHost host;
    PlayerGalleryWindow& gallery = host.Gallery;
    const HWND main = host.Main;
    if (!host.Ready()) {
        summary.Invalid("ApplyListing and its batches", "no gallery window");
        return summary.Finish();
    }
    const HWND list = gallery.ControlHandles().List;
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(list, GWL_STYLE));
    const HWND bareList = CreateWindowExW(0, WC_LISTVIEWW, L"", style, 0, 0, 900, 700, main, nullptr, nullptr, nullptr);
    RECT placed{};
    GetClientRect(list, &placed);
    SetWindowPos(bareList, nullptr, 0, 0, placed.right, placed.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(bareList, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP,
                 LVS_EX_DOUBLEBUFFER | LVS_EX_INFOTIP);
    SendMessageW(bareList, LVM_SETIMAGELIST, LVSIL_NORMAL, SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    SendMessageW(bareList, LVM_SETICONSPACING, 0, SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));

    // Two folders in turn, so that every round is a new folder's listing.
    const std::wstring names[2] = {L"C:\\bench\\a", L"C:\\bench\\b"};
    const std::vector<GalleryEntry> folders[2] = {z9bench::BenchListing(names[0], kEntries, 50),
                                                  z9bench::BenchListing(names[1], kEntries, 50)};
    int round = 0;
    double slowestStep = 0;
    double slowestApply = 0;  // ApplyListing's own part: the copy, the order and the filter
    int steps = 0;
    const z9bench::Paired result = z9bench::RunPairs(
        9, 1,
        [&] {
            const auto start = z9bench::Ticks();
            gallery.ApplyListing(names[round % 2], folders[round % 2], -1);
            slowestApply = std::max(slowestApply, z9bench::NanosOf(start, z9bench::Ticks()));
            ++round;
            steps = DrainBatches(gallery.GalleryWindow(), slowestStep);
            return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == kEntries;
        },
        [&] {
            SendMessageW(bareList, LVM_DELETEALLITEMS, 0, 0);
            for (int i = 0; i < kEntries; ++i) {
                // The redraw held over each 192 items, as the product's steps hold it.
                if (i % 192 == 0) SendMessageW(bareList, WM_SETREDRAW, FALSE, 0);
                const GalleryEntry& entry = folders[round % 2][static_cast<std::size_t>(i)];
                LVITEMW item{};
                item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
                item.iItem = i;
                item.lParam = i;
                item.iImage = entry.IsFolder ? 1 : 0;
                item.pszText = const_cast<LPWSTR>(entry.Name.c_str());
                if (SendMessageW(bareList, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) < 0) return false;
                if (i % 192 == 191 || i + 1 == kEntries) SendMessageW(bareList, WM_SETREDRAW, TRUE, 0);
            }
            return true;
        });
    summary.Ratio("ApplyListing of 50,000 entries and its 192-item steps vs bare LVM_INSERTITEMW", result, 1.3);
    summary.Figure("batch steps per listing", std::to_string(steps));
    summary.Goal("slowest batch step", z9bench::Ms(slowestStep), "<= 10 ms", slowestStep <= 10e6);
    summary.Goal("slowest ApplyListing of 50,000 entries (copy, order, filter, first step posted)",
                 z9bench::Ms(slowestApply), "< 100 ms", slowestApply < 100e6);
    return summary.Finish();
}
