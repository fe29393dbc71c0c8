// The gallery's pictures against the bare calls they make: a cache hit of a 156 x 93
// picture (ReadThumbnailCacheFile) against CreateFileW, ReadFile, CloseHandle and
// CreateDIBSection of the same file, with the checksum's share reported; and
// ScheduleThumbnails over a list view of 20,000 items against the LVM_GETITEMRECT and
// LVM_GETITEM calls of its bisections and band, with its UI-thread time per call.
#include "BenchClock.h"

#include "common/TopDownDib.h"
#include "gallery/GalleryThumbnails.h"
#include "gallery/ThumbnailCache.h"

#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 156;
constexpr int kHeight = 93;
constexpr int kItems = 20000;

// Each byte is XORed in before the multiplication, the FNV-1a order. The unsigned 32-bit product
// wraps by definition, which the hash relies on. For an empty range the starting value is
// returned.
std::uint32_t Fnv(const unsigned char* bytes, std::size_t count) {
    std::uint32_t hash = 0x811C9DC5u;
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

// Reads the file in two parts, 24 bytes and then the pixels, into a buffer the caller has already
// sized to the whole file. The pixels remain in that buffer afterwards, and CompareCacheHit hashes
// them for the checksum figure.
bool BareRead(const std::wstring& path, std::vector<unsigned char>& buffer) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD read = 0;
    // ReadFile also succeeds when the file ends early, so the byte count is checked as well. The
    // second read continues from the file position the first one left.
    bool ok = ReadFile(file, buffer.data(), 24, &read, nullptr) && read == 24;
    ok = ok && ReadFile(file, buffer.data() + 24, static_cast<DWORD>(buffer.size() - 24), &read, nullptr) &&
         read == buffer.size() - 24;
    CloseHandle(file);
    const BITMAPINFO info = TopDownDibInfo(kWidth, kHeight);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits) return false;
    // The copy is 156 * 93 * 4 = 58,032 bytes, the size of the DIB's pixels at four bytes each.
    std::memcpy(bits, buffer.data() + 24, buffer.size() - 24);
    DeleteObject(bitmap);
    return ok;
}

// The order matters: the video must exist before the picture is stored, since the cache key
// queries its attributes, and the picture must be stored before either side can read it. Both
// files are deleted only after the last measurement.
void CompareCacheHit(z9bench::Summary& summary) {
    const std::wstring video = z9bench::TempPath(L"z9_bench_thumbnail.mp4");
    HANDLE file = CreateFileW(video.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        summary.Invalid("ReadThumbnailCacheFile", "no video file");
        return;
    }
    CloseHandle(file);
    const BITMAPINFO info = TopDownDibInfo(kWidth, kHeight);
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The largest index is 14,507, or 0x38AB, so the OR never touches the top byte and each pixel
    // gets a different value. Without bits the loop does not run.
    for (int i = 0; bits && i < kWidth * kHeight; ++i) static_cast<std::uint32_t*>(bits)[i] = 0xFF000000u | i;
    WriteThumbnailCacheFile(video, kWidth, kHeight, picture, ThumbnailCacheGeneration.load());
    DeleteObject(picture);
    std::wstring folder, name;
    if (!ThumbnailCacheDirectory(folder, false) || !ThumbnailCacheFileName(video, kWidth, kHeight, name)) {
        summary.Invalid("ReadThumbnailCacheFile", "no cache file name");
        return;
    }
    const std::wstring path = folder + L"\\" + name;
    std::vector<unsigned char> buffer(24 + kWidth * kHeight * 4);
    const z9bench::Paired hit = z9bench::RunPairs(
        15, 200,
        [&] {
            HBITMAP read = nullptr;
            const bool ok = ReadThumbnailCacheFile(video, kWidth, kHeight, read);
            DeleteObject(read);
            return ok;
        },
        [&] { return BareRead(path, buffer); });
    summary.Ratio(
        "ReadThumbnailCacheFile 156 x 93 hit vs bare CreateFileW + ReadFile x2 + CloseHandle + "
        "CreateDIBSection",
        hit, 1.5);
    // Each volatile write must be carried out, which keeps the compiler from dropping hashes whose
    // result is otherwise unused.
    volatile std::uint32_t sink = 0;
    const LONGLONG start = z9bench::Ticks();
    for (int i = 0; i < 200; ++i) sink = sink + Fnv(buffer.data() + 24, buffer.size() - 24);
    const double checksumNs = z9bench::NanosOf(start, z9bench::Ticks()) / 200;
    // The share is time per hash over time per hit. The guard avoids a division by zero when no
    // product time was measured.
    summary.Figure("checksum share of a cache hit",
                   z9bench::Format("%.1f %%", hit.ProductNs > 0 ? 100.0 * checksumNs / hit.ProductNs : 0));
    // The key's one attribute query of the video, which no bare read of the file makes.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    const LONGLONG queried = z9bench::Ticks();
    for (int i = 0; i < 200; ++i) GetFileAttributesExW(video.c_str(), GetFileExInfoStandard, &data);
    const double queryNs = z9bench::NanosOf(queried, z9bench::Ticks()) / 200;
    summary.Figure("video attribute query share of a cache hit",
                   z9bench::Format("%.1f %%", hit.ProductNs > 0 ? 100.0 * queryNs / hit.ProductNs : 0));
    DeleteFileW(path.c_str());
    DeleteFileW(video.c_str());
}

// A factory whose picture never comes: the worker holds one request, the queue the rest.
struct HeldFactory {
    // A manual-reset event, initially unset: one SetEvent releases the current wait and lets later
    // ones pass at once.
    HANDLE Released = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// A COM object that counts its own references and deletes itself at zero, so it must be created
// with new. It borrows the event handle and does not close it.
class BlockingImageFactory final : public IShellItemImageFactory {
public:
    explicit BlockingImageFactory(HANDLE released) : Released(released) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
        *out = nullptr;
        if (id != IID_IUnknown && id != __uuidof(IShellItemImageFactory)) return E_NOINTERFACE;
        *out = static_cast<IShellItemImageFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&References); }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = InterlockedDecrement(&References);
        // The count is kept in a local because the member no longer exists after the delete.
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetImage(SIZE, SIIGBF, HBITMAP* picture) override {
        *picture = nullptr;
        // Blocks the calling thread until the event is set, then fails without a picture, so no
        // bitmap has to be freed.
        WaitForSingleObject(Released, INFINITE);
        return E_FAIL;
    }

private:
    HANDLE Released;
    // Starts at one for the creator. Attach takes over that reference without adding another, so
    // the ComPtr's release is enough to destroy the object.
    LONG References = 1;
};

int NoIsolation() { return 0; }

// The calls ScheduleThumbnails makes on the list: two bisections, then the band's items.
bool BareSchedule(HWND list, LONG bandTop, LONG bandBottom) {
    const auto bounds = [list](int item, RECT& rect) {
        rect = {};
        // The message reads rect.left as the requested part of the item before it overwrites the
        // rectangle, so it is set before each call.
        rect.left = LVIR_BOUNDS;
        return SendMessageW(list, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&rect)) != 0;
    };
    RECT rect{};
    // Finds the first item that meets the test, or high if none does. It needs items ordered from
    // top to bottom. Halving 20,000 items takes at most 15 steps.
    const auto bisect = [&](int low, int high, bool top) {
        while (low < high) {
            const int middle = low + (high - low) / 2;
            bounds(middle, rect);
            if (top ? rect.top >= bandBottom : rect.bottom > bandTop) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        return low;
    };
    // The first search finds the first item whose bottom is below the band's top, the second the
    // first item that starts at or past its end. Items from first up to but not including last
    // touch the band; an empty range makes the result false.
    const int first = bisect(0, kItems, false);
    const int last = bisect(first, kItems, true);
    bool ok = last > first;
    for (int item = first; item < last; ++item) {
        LVITEMW read{};
        read.mask = LVIF_IMAGE | LVIF_PARAM;
        read.iItem = item;
        ok = SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read)) && ok;
        ok = bounds(item, rect) && ok;
    }
    return ok;
}

void CompareSchedule(z9bench::Summary& summary) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    const HWND gallery = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 1200, 800, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    const HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHAREIMAGELISTS, 0,
                                      0, 1200, 800, gallery, nullptr, GetModuleHandleW(nullptr), nullptr);
    // Declared before thumbnails and so destroyed after it, which keeps the captured reference
    // valid for as long as the factory callback can be used.
    HeldFactory held;
    GalleryThumbnailsEnvironment environment;
    environment.ImageFactory = [&held](const std::wstring&, Microsoft::WRL::ComPtr<IShellItemImageFactory>& factory) {
        factory.Attach(new BlockingImageFactory(held.Released));
        return S_OK;
    };
    environment.AuxIoIsolationMode = &NoIsolation;
    GalleryThumbnails thumbnails(environment);
    // Both vectors get their full size here because the view holds pointers to them; the loop
    // below fills them in place.
    std::vector<GalleryEntry> listing(kItems);
    std::vector<int> itemByEntry(kItems);
    GalleryThumbnailView view;
    view.GalleryWindow = gallery;
    view.List = list;
    view.Listing = &listing;
    view.ItemByEntry = &itemByEntry;
    view.Shown = true;
    if (!list || !thumbnails.Start(gallery)) {
        summary.Invalid("ScheduleThumbnails", "no list view or worker");
        return;
    }
    thumbnails.RebuildImageList(view);
    // Redrawing is off during the 20,000 inserts so the list does not repaint for each one.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    for (int i = 0; i < kItems; ++i) {
        listing[i].FullPath = L"C:\\no such folder\\v" + std::to_wstring(i) + L".mp4";
        itemByEntry[i] = i;
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = const_cast<wchar_t*>(L"v.mp4");
        // The item's lParam is its entry index and itemByEntry maps back; here both are i.
        item.lParam = i;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    SendMessageW(list, LVM_ARRANGE, LVA_DEFAULT, 0);
    SendMessageW(list, LVM_SCROLL, 0, 40000);  // the middle of the list: a band of three screens
    RECT client{};
    GetClientRect(list, &client);
    // The band reaches one client height above and below the visible area: a height of 800 gives
    // -800 to 1600.
    const LONG bandTop = client.top - client.bottom;
    const LONG bandBottom = client.bottom * 2;
    const z9bench::Paired schedule = z9bench::RunPairs(
        15, 20,
        [&] {
            thumbnails.ScheduleThumbnails(view);
            return true;
        },
        [&] { return BareSchedule(list, bandTop, bandBottom); });
    summary.Ratio("ScheduleThumbnails over 20,000 items vs bare LVM_GETITEMRECT + LVM_GETITEM", schedule, 1.5);
    // ProductNs is in nanoseconds, so 2e6 is the 2 ms of the goal.
    summary.Goal("ScheduleThumbnails UI-thread time per call", z9bench::Ms(schedule.ProductNs), "<= 2 ms",
                 schedule.Valid() && schedule.ProductNs <= 2e6);
    // The event is set before Stop because a worker inside GetImage waits without a timeout and
    // could not finish otherwise.
    SetEvent(held.Released);
    thumbnails.Stop();
    DestroyWindow(gallery);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    CompareCacheHit(summary);
    CompareSchedule(summary);
    return summary.Finish();
}
