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
class ColourFactory final : public IShellItemImageFactory {
public:
    explicit ColourFactory(std::wstring path) : Path(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        if (id == IID_IUnknown || id == __uuidof(IShellItemImageFactory)) {
            *out = static_cast<IShellItemImageFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --References;
        if (left == 0) delete this;
        return left;
    }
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
    std::atomic<ULONG> References{1};
};

class GalleryOpenSortTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kDateTakenCacheKey);
    }
    void TearDown() override {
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
    // Selects and focuses one item and presses Enter on the list, as the user does.
    void Activate(int item) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(List(), LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
        SetFocus(List());
        SendMessageW(List(), WM_KEYDOWN, VK_RETURN, 0);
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
        {"identity", known, true, {known.FullPath, known.FullPath, 123456789, 0x01D9000000000001, 95000000, 600000000, false}},
        {"completed", completed, true,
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

TEST_F(GalleryOpenSortTest, TheThumbnailRetryTimerStopsItselfWhileAScanRuns) {
    Make(3);
    ASSERT_NE(SetTimer(Window(), TIMER_GALLERY_THUMBNAIL_RETRY, 60000, nullptr), 0u);
    Gallery->SetScanProgress(Temp.Path());
    SendMessageW(Window(), WM_TIMER, TIMER_GALLERY_THUMBNAIL_RETRY, 0);
    EXPECT_FALSE(KillTimer(Window(), TIMER_GALLERY_THUMBNAIL_RETRY)) << "it would fire on through the scan";
}

}  // namespace
