// The gallery window's roads out of a tile and its sort index and thumbnail answers, on real
// windows: activations of real list items routed by mode into a recording main window, the
// open requests a library item travels in, the sort index service's answers on a temporary
// folder (the date cache in the registry and the order file are the real ones, Wine's shell
// gives no dates of its own), and pictures through the thumbnails' picture seam.
#include "common/AppMessageIds.h"
#include "gallery/ExplorerOrderFile.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPaths.h"
#include "gallery/PlayerGalleryWindow.h"

#include "TestComObject.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";

struct Received {
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
};

// The main window's stand-in: records every WM_APP message it gets and lets a scan cancel.
class RecordingMainWindow {
public:
    RecordingMainWindow() {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = &Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"Z9GalleryOpenSortMainWindow";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        Window = CreateWindowExW(0, L"Z9GalleryOpenSortMainWindow", L"open sort test",
                                 WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1000, 760, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~RecordingMainWindow() { DestroyWindow(Window); }
    RecordingMainWindow(const RecordingMainWindow&) = delete;
    RecordingMainWindow& operator=(const RecordingMainWindow&) = delete;

    HWND Get() const { return Window; }
    std::vector<Received> Messages;
    PlayerGallery* Gallery = nullptr;       // claims the paths of the navigations sent
    std::vector<std::wstring> Navigations;  // the paths they carried

    std::vector<Received> Of(UINT message) const {
        std::vector<Received> found;
        for (const Received& r : Messages) {
            if (r.Message == message) found.push_back(r);
        }
        return found;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<RecordingMainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message >= WM_APP && message < 0xC000) {
            self->Messages.push_back({message, wParam, lParam});
            std::wstring path;
            if (message == WM_APP_GALLERY_NAVIGATE && self->Gallery &&
                self->Gallery->ClaimPayload(static_cast<std::uint64_t>(lParam), path)) {
                self->Navigations.push_back(path);
            }
            return message == WM_APP_GALLERY_CANCEL_FOLDER_SCAN ? 1 : 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
    HWND Window = nullptr;
};

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Dispatches messages until `done` holds or 10 s passed; the value of `done` at the end.
bool PumpUntil(const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    for (;;) {
        Pump();
        if (done()) return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 50)),
                                  QS_ALLINPUT);
    }
}

// As PumpUntil, leaving every `held` message in the queue.
bool PumpHolding(UINT held, const std::function<bool()>& done) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, held - 1, PM_REMOVE) ||
               PeekMessageW(&message, nullptr, held + 1, 0xFFFF, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
        if (done()) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(5);
    }
}

// Waits, dispatching nothing, until a worker's `message` is queued for `window`.
bool WaitQueued(HWND window, UINT message) {
    const ULONGLONG deadline = GetTickCount64() + 10000;
    MSG peeked;
    while (!PeekMessageW(&peeked, window, message, message, PM_NOREMOVE)) {
        if (GetTickCount64() >= deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_POSTMESSAGE);
    }
    return true;
}

// Removes and dispatches the oldest queued `message` for `window` alone.
bool DispatchOne(HWND window, UINT message) {
    MSG taken;
    if (!PeekMessageW(&taken, window, message, message, PM_REMOVE)) return false;
    DispatchMessageW(&taken);
    return true;
}

void WriteExplorerDword(const wchar_t* name, DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kExplorerKey, name, REG_DWORD, &value, sizeof value), ERROR_SUCCESS);
}

// The date cache's value for a file: its stamp and its date taken, little-endian.
void CacheDate(const std::wstring& path, std::uint64_t stamp, std::uint64_t date) {
    unsigned char bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<unsigned char>(stamp >> (8 * i));
        bytes[8 + i] = static_cast<unsigned char>(date >> (8 * i));
    }
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kDateTakenCacheKey, DateTakenCacheValueName(path).c_str(), REG_BINARY,
                              bytes, sizeof bytes),
              ERROR_SUCCESS);
}

// Paints each picture in a colour of its own path's (the path's last unit), so a tile's
// picture tells which file it was made for; a path of `failing` folder has none.
class ColourFactory final : public TestComObject<IShellItemImageFactory> {
public:
    explicit ColourFactory(std::wstring path) : Path(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE GetImage(SIZE size, SIIGBF, HBITMAP* picture) override {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(info.bmiHeader);
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = -size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        *picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bits) std::fill_n(static_cast<std::uint32_t*>(bits), size.cx * size.cy, ColourOf(Path));
        return *picture ? S_OK : E_OUTOFMEMORY;
    }
    static std::uint32_t ColourOf(const std::wstring& path) { return 0xFF000000u | (path.back() * 0x010203u); }

private:
    std::wstring Path;
};

class GalleryOpenSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kDateTakenCacheKey);
    }
    void TearDown() override {
        Main.Gallery = nullptr;
        Gallery.reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kDateTakenCacheKey);
    }

    // A shown gallery in the main window, sorting by `sortMode` (ascending where it can).
    void Make(DWORD sortMode, PlayerGalleryEnvironment environment = {}) {
        WriteExplorerDword(L"SortMode", sortMode);
        WriteExplorerDword(L"SortAscending", 1);
        Gallery = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        ASSERT_TRUE(Gallery->Create(Main.Get()));
        Main.Gallery = Gallery.get();
        Gallery->Layout(1000, 760);
        Gallery->Show(true);
        Gallery->Layout(1000, 760);
        Pump();
    }
    HWND List() const { return Gallery->ControlHandles().List; }
    HWND Window() const { return Gallery->GalleryWindow(); }

    // The listing indices of the list's items, in item order.
    std::vector<LPARAM> Shown() const {
        std::vector<LPARAM> indices;
        const auto count = static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            LVITEMW read{};
            read.mask = LVIF_PARAM;
            read.iItem = i;
            SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
            indices.push_back(read.lParam);
        }
        return indices;
    }
    int ItemOf(LPARAM index) const {
        const std::vector<LPARAM> shown = Shown();
        for (std::size_t i = 0; i < shown.size(); ++i) {
            if (shown[i] == index) return static_cast<int>(i);
        }
        return -1;
    }
    // Selects and focuses one item and double-clicks it, as the user does.
    void Activate(int item) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
        RECT icon{LVIR_ICON};
        ASSERT_TRUE(SendMessageW(List(), LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&icon)));
        const LPARAM at = MAKELPARAM((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
        SendMessageW(List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(List(), WM_LBUTTONUP, 0, at);
        SendMessageW(List(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        SendMessageW(List(), WM_LBUTTONUP, 0, at);
        Pump();
    }

    // A folder of four videos and a subfolder, listed as the folder scan lists them.
    void MakeFolder() {
        for (const wchar_t* name : {L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4"}) {
            ASSERT_TRUE(z9test::WriteFileBytes(Temp.File(name), "v"));
        }
        ASSERT_TRUE(CreateDirectoryW(Temp.File(L"Sub").c_str(), nullptr));
        const std::uint64_t stamps[] = {0, 400, 300, 200, 100};
        const wchar_t* names[] = {L"Sub", L"a.mp4", L"b.mp4", L"c.mp4", L"d.mp4"};
        for (int i = 0; i < 5; ++i) {
            GalleryEntry entry;
            entry.Name = names[i];
            entry.FullPath = Temp.File(names[i]);
            entry.IsFolder = i == 0;
            entry.ModifiedTime = stamps[i];
            Entries.push_back(entry);
        }
    }
    bool ShowsInOrder(const std::vector<LPARAM>& order) {
        return PumpUntil([&] { return Shown() == order; });
    }

    RecordingMainWindow Main;
    std::unique_ptr<PlayerGalleryWindow> Gallery;
    z9test::TempFolder Temp;
    std::vector<GalleryEntry> Entries;
};

// Listing order [Sub, a, b, c, d]; without dates the modified times 400, 300, 200, 100 order
// the files ascending; a, b, c carry dates taken of 30, 10 and 0 (none).
const std::vector<LPARAM> kByModified = {0, 4, 3, 2, 1};
const std::vector<LPARAM> kByDateTaken = {0, 2, 1, 4, 3};

TEST_F(GalleryOpenSortTest, DatesTakenFromTheServiceReSortTheListAndAnOlderAnswerIsDropped) {
    MakeFolder();
    CacheDate(Temp.File(L"a.mp4"), 400, 30);
    CacheDate(Temp.File(L"b.mp4"), 300, 10);
    CacheDate(Temp.File(L"c.mp4"), 200, 0);
    CacheDate(Temp.File(L"d.mp4"), 100, 0);
    Make(0);
    Gallery->ApplyListing(Temp.Path(), Entries, -1);
    EXPECT_TRUE(PumpHolding(WM_APP_SORT_INDEX_RESULT, [&] { return Shown() == kByModified; }))
        << "no dates before the answer";
    ASSERT_TRUE(ShowsInOrder(kByDateTaken)) << "a date of 0 is none: c sorts by its modified time";

    // The same folder listed again asks again; a forced request replaces the one whose answer
    // is queued, and that answer changes nothing.
    Gallery->ApplyListing(Temp.Path(), Entries, -1);
    ASSERT_TRUE(WaitQueued(Window(), WM_APP_SORT_INDEX_RESULT));
    Gallery->RequestSortIndex(true);
    ASSERT_TRUE(DispatchOne(Window(), WM_APP_SORT_INDEX_RESULT));
    EXPECT_TRUE(PumpHolding(WM_APP_SORT_INDEX_RESULT, [&] { return Shown().size() == 5; }));
    EXPECT_EQ(Shown(), kByModified) << "the stale answer re-sorted the list";
    EXPECT_TRUE(ShowsInOrder(kByDateTaken)) << "the newer answer applies";
}

TEST_F(GalleryOpenSortTest, TheExplorerOrderFromTheOrderFileSortsTheFilesAndFoldersStayFirst) {
    MakeFolder();
    // The folder has a place in File Explorer's order, but folders come first all the same.
    ASSERT_TRUE(SaveExplorerOrderFile(
        Temp.Path(), {Temp.File(L"c.mp4"), Temp.File(L"a.mp4"), Temp.File(L"Sub"), Temp.File(L"b.mp4")}));
    Make(3);
    Gallery->ApplyListing(Temp.Path(), Entries, -1);
    EXPECT_TRUE(PumpHolding(WM_APP_SORT_INDEX_RESULT, [&] {
        return Shown() == std::vector<LPARAM>{0, 1, 2, 3, 4};
    })) << "listing order before the answer";
    EXPECT_TRUE(ShowsInOrder({0, 3, 1, 2, 4})) << "d has no place and comes last";
}

TEST_F(GalleryOpenSortTest, AnActivatedTileGoesToTheMainWindowByItsListingIndexAndADriveIsNavigatedTo) {
    MakeFolder();
    Make(1);
    Gallery->ApplyListing(Temp.Path(), Entries, -1);
    ASSERT_TRUE(ShowsInOrder(kByModified));
    struct Case {
        int Item;
        WPARAM Index;
    };
    // The folder too: the main window scans it.
    for (const Case c : {Case{1, 4}, Case{4, 1}, Case{0, 0}}) {
        SCOPED_TRACE(c.Item);
        Main.Messages.clear();
        Activate(c.Item);
        const std::vector<Received> posted = Main.Of(WM_APP_GALLERY_ACTIVATE_ENTRY);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].WParam, c.Index);
        EXPECT_EQ(posted[0].LParam, 0);
    }
    EXPECT_TRUE(Main.Navigations.empty());

    // This PC's drives are the gallery's own: a drive is navigated to, never handed over.
    Gallery->ShowThisPc(-1);
    ASSERT_TRUE(PumpUntil([&] { return !Shown().empty(); }));
    const std::size_t drive = static_cast<std::size_t>(Shown()[0]);
    Main.Messages.clear();
    Activate(0);
    EXPECT_TRUE(Main.Of(WM_APP_GALLERY_ACTIVATE_ENTRY).empty());
    ASSERT_EQ(Main.Navigations.size(), 1u);
    EXPECT_EQ(Main.Navigations[0], Gallery->ListingState().Listing[drive].FullPath);
}

TEST_F(GalleryOpenSortTest, ALibraryItemTravelsAsAnOpenRequestClaimedOnceByItsId) {
    Make(3);
    struct Case {
        const char* Name;
        GalleryEntry Entry;
        bool Posted;
        GalleryOpenRequest Expected;
    };
    GalleryEntry known;
    known.FullPath = L"C:\\Videos\\known.mkv";
    known.SizeBytes = 123456789;
    known.IdentityLastWriteTicks = 0x01D9000000000001;
    known.HasIdentityLastWriteTicks = true;
    known.PositionUs = 95000000;
    known.DurationUs = 600000000;
    GalleryEntry completed = known;
    completed.Completed = true;
    completed.PositionUs = 599000000;
    GalleryEntry unknown = known;  // history data without the identity it belongs to
    unknown.HasIdentityLastWriteTicks = false;
    unknown.Completed = true;
    GalleryEntry pathless = known;
    pathless.FullPath.clear();
    const Case cases[] = {
        {"identity",
         known,
         true,
         {known.FullPath, known.FullPath, 123456789, 0x01D9000000000001, 95000000, 600000000, false}},
        {"completed",
         completed,
         true,
         {known.FullPath, known.FullPath, 123456789, 0x01D9000000000001, 599000000, 600000000, true}},
        {"no identity: the path alone", unknown, true, {known.FullPath, L"", 0, 0, 0, 0, false}},
        {"no path: nothing", pathless, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Main.Messages.clear();
        Gallery->OpenEntry(c.Entry);
        Pump();
        const std::vector<Received> posted = Main.Of(WM_APP_GALLERY_OPEN_REQUEST);
        ASSERT_EQ(posted.size(), c.Posted ? 1u : 0u);
        if (!c.Posted) continue;
        EXPECT_EQ(posted[0].WParam, 0u);
        const auto id = static_cast<std::uint64_t>(posted[0].LParam);
        GalleryOpenRequest request;
        ASSERT_TRUE(Gallery->ClaimPayload(id, request));
        EXPECT_EQ(request.Path, c.Expected.Path);
        EXPECT_EQ(request.IdentityPath, c.Expected.IdentityPath);
        EXPECT_EQ(request.SizeBytes, c.Expected.SizeBytes);
        EXPECT_EQ(request.LastWriteTicks, c.Expected.LastWriteTicks);
        EXPECT_EQ(request.PositionUs, c.Expected.PositionUs);
        EXPECT_EQ(request.DurationUs, c.Expected.DurationUs);
        EXPECT_EQ(request.Completed, c.Expected.Completed);
        GalleryOpenRequest again;
        again.Path = L"untouched";
        EXPECT_FALSE(Gallery->ClaimPayload(id, again)) << "claimed twice";
        EXPECT_FALSE(Gallery->ClaimPayload(id + 1000, again)) << "a forged id";
        EXPECT_FALSE(Gallery->ClaimPayload(0, again));
        EXPECT_EQ(again.Path, L"untouched");
    }
}

// The centre pixel of a tile's picture, drawn from the list's image list.
COLORREF TilePixel(HWND list, int image) {
    const auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0));
    int width = 0;
    int height = 0;
    if (!images || !ImageList_GetIconSize(images, &width, &height)) return CLR_INVALID;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(dc, canvas);
    ImageList_Draw(images, image, dc, 0, 0, ILD_NORMAL);
    const COLORREF pixel = GetPixel(dc, width / 2, height / 2);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return pixel;
}

COLORREF Expected(const std::wstring& path) {
    const std::uint32_t c = ColourFactory::ColourOf(path);
    return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
}

TEST_F(GalleryOpenSortTest, PicturesReachTheirOwnTilesAndAnEarlierListingsAreDropped) {
    z9test::TempFolder other;
    std::atomic<int> refused{0};
    PlayerGalleryEnvironment environment;
    environment.Thumbnails.ImageFactory = [&](const std::wstring& path, ComPtr<IShellItemImageFactory>& factory) {
        if (path.rfind(other.Path(), 0) == 0) {
            ++refused;
            return E_FAIL;
        }
        factory.Attach(new ColourFactory(path));
        return S_OK;
    };
    MakeFolder();
    Make(1, std::move(environment));
    Gallery->ApplyListing(Temp.Path(), Entries, -1);
    const auto image = [&](LPARAM index) {
        LVITEMW read{};
        read.mask = LVIF_IMAGE;
        read.iItem = ItemOf(index);
        SendMessageW(List(), LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return read.iImage;
    };
    ASSERT_TRUE(PumpUntil([&] {
        for (LPARAM i = 1; i < 5; ++i) {
            if (image(i) < 2) return false;
        }
        return true;
    })) << "every video's tile gets a picture of its own";
    for (LPARAM i = 1; i < 5; ++i) {
        EXPECT_EQ(TilePixel(List(), image(i)), Expected(Entries[static_cast<std::size_t>(i)].FullPath)) << i;
    }

    // Pictures of the first listing still queued when another folder is listed fall on no tile
    // of the new one (whose own pictures all fail).
    std::vector<GalleryEntry> second = Entries;
    for (GalleryEntry& entry : second) entry.FullPath = other.Path() + L"\\" + entry.Name;
    Gallery->ApplyListing(Temp.Path(), Entries, -1);
    ASSERT_TRUE(PumpHolding(WM_APP_GALLERY_THUMBNAIL_READY, [&] { return Shown().size() == 5; }));
    ASSERT_TRUE(WaitQueued(Window(), WM_APP_GALLERY_THUMBNAIL_READY));
    Gallery->ApplyListing(other.Path(), second, -1);
    ASSERT_TRUE(PumpUntil([&] { return refused >= 4; }));
    Pump();
    for (LPARAM i = 1; i < 5; ++i) EXPECT_LT(image(i), 2) << i;
}

TEST_F(GalleryOpenSortTest, TheThumbnailRetryTimerStopsItselfWhileAScanRuns) {
    Make(3);
    ASSERT_NE(SetTimer(Window(), TIMER_GALLERY_THUMBNAIL_RETRY, 60000, nullptr), 0u);
    Gallery->SetScanProgress(Temp.Path());
    SendMessageW(Window(), WM_TIMER, TIMER_GALLERY_THUMBNAIL_RETRY, 0);
    EXPECT_FALSE(KillTimer(Window(), TIMER_GALLERY_THUMBNAIL_RETRY)) << "it would fire on through the scan";
}

}  // namespace
