// The product's gallery for the gallery benches: common controls started, the Explorer key
// fresh, a 1200 x 800 popup as its main window and the gallery created and laid out in it;
// the gallery, the window and the key go again at the end. A bench's main thread only.
#pragma once

#include "gallery/GalleryEntry.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace z9bench {

inline constexpr wchar_t kGalleryExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

// `count` entries of `folder` named clipN.mp4; with `folderEvery` each such entry a folder.
inline std::vector<GalleryEntry> BenchListing(const std::wstring& folder, int count, int folderEvery = 0) {
    std::vector<GalleryEntry> entries(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        GalleryEntry& entry = entries[static_cast<std::size_t>(i)];
        entry.Name = L"clip" + std::to_wstring(i) + L".mp4";
        entry.FullPath = folder + L"\\" + entry.Name;
        entry.IsFolder = folderEvery > 0 && i % folderEvery == 0;
    }
    return entries;
}

class GalleryBenchHost {
public:
    GalleryBenchHost() {
        INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        RegDeleteTreeW(HKEY_CURRENT_USER, kGalleryExplorerKey);
        Main = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1200, 800, nullptr, nullptr,
                               nullptr, nullptr);
        Created = Main && Gallery.Create(Main);
        if (Created) Gallery.Layout(1200, 800);
    }
    ~GalleryBenchHost() {
        Gallery.Destroy();
        if (Main) DestroyWindow(Main);
        RegDeleteTreeW(HKEY_CURRENT_USER, kGalleryExplorerKey);
    }
    GalleryBenchHost(const GalleryBenchHost&) = delete;
    GalleryBenchHost& operator=(const GalleryBenchHost&) = delete;

    bool Ready() const { return Created; }

    HWND Main = nullptr;
    PlayerGalleryWindow Gallery;

private:
    bool Created = false;
};

}  // namespace z9bench
