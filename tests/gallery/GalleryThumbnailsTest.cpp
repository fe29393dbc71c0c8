// The thumbnail worker and its scheduling on a real list view (comctl32 6) in a test window,
// with image factories handed in that give pictures of a chosen size, fail, block until
// released and count their calls; time through a manual clock.
#include "common/TopDownDib.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryThumbnails.h"
#include "gallery/ThumbnailCache.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackHistoryStore.h"

#include "GalleryControlWindows.h"
#include "ManualClock.h"
#include "ReceiverWindow.h"
#include "TestComObject.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// What the test's image factories do; shared by every factory made, any thread.
struct FactoryScript {
    std::mutex Lock;  // guards every field below
    std::condition_variable Changed;
    std::vector<std::wstring> Calls;  // GetImage calls, in order
    std::map<std::wstring, int> CallsByPath;
    int Width = 0;  // 0: the box
    int Height = 0;
    bool Fail = false;
    // "First" means that Calls is empty at the time, so clearing Calls arms the block again for a
    // later picture.
    bool BlockFirst = false;  // the first call waits until Released
    bool Blocked = false;
    // Stays set once Release has run, so a test that wants to block again must set it back to
    // false first.
    bool Released = false;

    // Harmless when nothing is blocked: it only leaves Released set, so a later wait returns at
    // once. TearDown relies on this.
    void Release() {
        std::lock_guard<std::mutex> guard(Lock);
        Released = true;
        Changed.notify_all();
    }
    // Returns true once a worker is inside GetImage, and false after ten seconds, so that a
    // request that never comes fails the test instead of hanging it.
    bool WaitBlocked() {
        std::unique_lock<std::mutex> lock(Lock);
        return Changed.wait_for(lock, std::chrono::seconds(10), [&] { return Blocked; });
    }
    int CallCount() {
        std::lock_guard<std::mutex> guard(Lock);
        return static_cast<int>(Calls.size());
    }
};

// Refers to the script instead of copying it, so the script must outlive the factories made for
// it. Each factory serves one path, which is how the script can tell the calls apart.
class TestImageFactory final : public TestComObject<IShellItemImageFactory> {
public:
    TestImageFactory(FactoryScript& script, std::wstring path) : Script(script), Path(std::move(path)) {}

    // Records the call before it blocks or fails, so blocked and failed calls count too. The lock
    // is held until the picture is done, except while waiting, so calls from several threads run
    // one after another.
    HRESULT STDMETHODCALLTYPE GetImage(SIZE size, SIIGBF, HBITMAP* picture) override {
        *picture = nullptr;
        std::unique_lock<std::mutex> lock(Script.Lock);
        // Must be worked out before the path is added below; afterwards Calls is never empty and
        // no call would block.
        const bool block = Script.BlockFirst && Script.Calls.empty();
        Script.Calls.push_back(Path);
        ++Script.CallsByPath[Path];
        if (block) {
            Script.Blocked = true;
            Script.Changed.notify_all();
            // The wait gives up the lock, which lets the test thread count calls and run Release
            // while this call stands still.
            Script.Changed.wait(lock, [&] { return Script.Released; });
        }
        if (Script.Fail) return E_FAIL;
        // A zero means "as asked": with Width 0 and a request for 156 x 93 the picture is 156
        // wide, while Width 40 gives 40 whatever the request.
        const int width = Script.Width ? Script.Width : size.cx;
        const int height = Script.Height ? Script.Height : size.cy;
        const BITMAPINFO info = TopDownDibInfo(width, height);
        void* bits = nullptr;
        *picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // One opaque colour throughout, so a test can recognise the picture by any pixel. The bits
        // stay null when the section could not be made, and then the call answers E_OUTOFMEMORY.
        if (bits) std::fill_n(static_cast<std::uint32_t*>(bits), width * height, 0xFF3366CCu);
        return *picture ? S_OK : E_OUTOFMEMORY;
    }

private:
    FactoryScript& Script;
    std::wstring Path;
};

// Shared by the whole program, so SetUp puts it back to 0 lest one test's mode leak into the next.
int gAuxMode = 0;
int TestAuxMode() { return gAuxMode; }

// A gallery window with a list view of icons, the size slider and its thumbnails.
class ThumbnailsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gAuxMode = 0;
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        RegisterTestWindowClass(L"Z9ThumbnailsTestGallery", &Procedure);
        // The fixture goes along as the window's user pointer; Procedure reads it back to find the
        // test that a message belongs to.
        Gallery = CreateOwnedTestWindow(L"Z9ThumbnailsTestGallery", L"gallery", WS_POPUP | WS_VISIBLE, 1400, 900, this);
        // LVS_SHAREIMAGELISTS leaves the image list to its owner: the list view does not destroy
        // it when the window goes.
        List =
            CreateTestChild(Gallery, WC_LISTVIEWW,
                            WS_CHILD | WS_VISIBLE | LVS_ICON | LVS_SHAREIMAGELISTS | LVS_AUTOARRANGE, 0, 0, 1400, 600);
        Slider = CreateTestChild(Gallery, TRACKBAR_CLASSW, WS_CHILD | WS_VISIBLE, 0, 600, 300, 30);
        // The same limits that the size tests expect from the thumbnails themselves: 95 becomes 96
        // and 261 becomes 260.
        SendMessageW(Slider, TBM_SETRANGE, TRUE, MAKELPARAM(96, 260));
        View.GalleryWindow = Gallery;
        View.List = List;
        View.SizeSlider = Slider;
        // The view points at the fixture's own vectors, so entries added or removed later are seen
        // through it without setting it up again.
        View.Listing = &Listing;
        View.ItemByEntry = &ItemByEntry;
        View.Shown = true;
        GalleryThumbnailsEnvironment environment;
        environment.ImageFactory = [this](const std::wstring& path, ComPtr<IShellItemImageFactory>& factory) {
            // Attach takes over the new object without adding a reference, so the receiver's
            // ComPtr ends up as the owner.
            factory.Attach(new TestImageFactory(Script, path));
            return S_OK;
        };
        environment.AuxIoIsolationMode = &TestAuxMode;
        environment.Ticks = &Clock;
        Thumbnails = std::make_unique<GalleryThumbnails>(environment);
        ASSERT_TRUE(Thumbnails->Start(Gallery));
        // The new image list holds two images before any picture is added. That is why the tests
        // read an index of 2 or more as a real picture and 0 as the blank one.
        Thumbnails->RebuildImageList(View);
    }
    void TearDown() override {
        // Comes first so that a worker still held in GetImage can go on before its owner is
        // destroyed. The window goes last, since the thumbnails were started on it.
        Script.Release();
        Thumbnails.reset();
        DestroyWindow(Gallery);
    }

    // `count` more items naming the next entries, of videos that do not exist (no cache file).
    void Fill(int count, const std::wstring& folder = L"C:\\no such folder") {
        // Redrawing is off during the inserts because some tests add thousands of items; it is
        // turned on again before the list is arranged.
        SendMessageW(List, WM_SETREDRAW, FALSE, 0);
        for (int n = 0; n < count; ++n) {
            // Numbering goes on from the current end: after Fill(8192), Fill(1) adds clip8192.mp4
            // as item 8192. Item and entry numbers are therefore equal, which lets tests use
            // either one as the other.
            const int i = static_cast<int>(Listing.size());
            GalleryEntry entry;
            entry.Name = L"clip" + std::to_wstring(i) + L".mp4";
            entry.FullPath = folder + L"\\" + entry.Name;
            Listing.push_back(entry);
            ItemByEntry.push_back(i);
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
            item.iItem = i;
            item.pszText = Listing.back().Name.data();
            item.iImage = 0;
            item.lParam = i;
            SendMessageW(List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        }
        SendMessageW(List, WM_SETREDRAW, TRUE, 0);
        // Gives the items their final places before a test measures them with Bounds or schedules
        // by position.
        SendMessageW(List, LVM_ARRANGE, LVA_DEFAULT, 0);
        UpdateWindow(List);
    }
    // `count` is the total since SetUp, not the number still to come: a test that has had two
    // results and expects two more passes 4. Extra results do not fail here, which is why the
    // tests compare CallCount as well.
    bool PumpResults(int count) {
        return ReceiverWindow::PumpUntil([&] { return Applied >= count; });
    }
    void SetItemImage(int item, int image) {
        LVITEMW change{};
        change.mask = LVIF_IMAGE;
        change.iItem = item;
        change.iImage = image;
        SendMessageW(List, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&change));
    }
    int ImageOf(int item) {
        LVITEMW read{};
        read.mask = LVIF_IMAGE;
        read.iItem = item;
        SendMessageW(List, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&read));
        return read.iImage;
    }
    RECT Bounds(int item) {
        // LVM_GETITEMRECT reads from the left field which rectangle is wanted, then overwrites the
        // whole structure with the answer in client coordinates.
        RECT bounds{LVIR_BOUNDS};
        SendMessageW(List, LVM_GETITEMRECT, item, reinterpret_cast<LPARAM>(&bounds));
        return bounds;
    }
    // Vertical distance only, so tiles of one row are equally far. In a client 600 high, a tile
    // from 100 to 220 has its middle at 160 and is 140 away from 300.
    int Distance(int item) {
        RECT client{};
        GetClientRect(List, &client);
        const RECT b = Bounds(item);
        return std::abs(static_cast<int>((b.top + b.bottom) / 2 - client.bottom / 2));
    }
    int ItemOfPath(const std::wstring& path) {
        for (std::size_t i = 0; i < Listing.size(); ++i) {
            if (Listing[i].FullPath == path) return static_cast<int>(i);
        }
        return -1;
    }

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Null for messages that arrive before the pointer is stored, and those go to the default
        // procedure.
        auto* self = reinterpret_cast<ThumbnailsTest*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_APP_GALLERY_THUMBNAIL_READY) {
            self->Thumbnails->ApplyThumbnailResult(self->View, static_cast<std::uint64_t>(lParam));
            // Counts every result handed over, including failed and dropped ones, so tests can
            // wait for those as well.
            ++self->Applied;
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // Declared before Thumbnails, as is Clock, so both would outlive it even if the members were
    // destroyed without TearDown.
    FactoryScript Script;
    testsupport::ManualClock Clock;
    HWND Gallery = nullptr;
    HWND List = nullptr;
    HWND Slider = nullptr;
    std::vector<GalleryEntry> Listing;
    std::vector<int> ItemByEntry;
    GalleryThumbnailView View;
    std::unique_ptr<GalleryThumbnails> Thumbnails;
    int Applied = 0;
};

TEST_F(ThumbnailsTest, TheBandIsRequestedNearestTheMiddleFirstAndPlaced) {
    Fill(2000);
    Thumbnails->ScheduleThumbnails(View);
    RECT client{};
    GetClientRect(List, &client);
    int inBand = 0;
    for (int item = 0; item < 2000; ++item) {
        const RECT b = Bounds(item);
        // The band reaches one client height above and one below the visible part. With a height
        // of 600, a tile whose top is at 1199 is in it and one at 1200 is not.
        if (b.bottom > -client.bottom && b.top < 2 * client.bottom) ++inBand;
    }
    // Both bounds keep the test meaningful: there must be tiles to put in order and tiles that are
    // left out.
    ASSERT_GT(inBand, 10);
    ASSERT_LT(inBand, 2000);
    ASSERT_TRUE(PumpResults(inBand));
    ASSERT_EQ(inBand, Script.CallCount());
    int previous = -1;
    for (const std::wstring& path : Script.Calls) {
        const int item = ItemOfPath(path);
        // Equal distances are allowed because a whole row shares one. Starting from -1 lets the
        // first tile be at distance 0.
        EXPECT_GE(Distance(item), previous) << "item " << item << " came out of order";
        previous = Distance(item);
        EXPECT_GE(ImageOf(item), 2);
    }
    EXPECT_EQ(0, ImageOf(1999));  // beyond the band
    EXPECT_EQ(2 + inBand, ImageList_GetImageCount(Thumbnails->ImageList()));

    // Tiles with pictures are not asked for again.
    Thumbnails->ScheduleThumbnails(View);
    ReceiverWindow::Drain();
    EXPECT_EQ(inBand, Script.CallCount());
}

TEST_F(ThumbnailsTest, TheTileInWorkIsNotQueuedTwice) {
    Fill(40);
    // Must be set before scheduling, or the worker could be past its first call already.
    Script.BlockFirst = true;
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(Script.WaitBlocked());
    EXPECT_TRUE(Thumbnails->IsThumbnailWorkerBusy());
    // The worker is waiting inside its first call, so the list holds just that one path.
    const std::wstring inWork = Script.Calls.front();
    // The tile in work still shows the blank picture, so by its image alone it would look like one
    // to request.
    Thumbnails->ScheduleThumbnails(View);  // as a scroll in view would
    Script.Release();
    ASSERT_TRUE(PumpResults(40));
    EXPECT_EQ(1, Script.CallsByPath[inWork]);
    EXPECT_EQ(40, Script.CallCount());
    EXPECT_FALSE(Thumbnails->IsThumbnailWorkerBusy());
}

// Only the manual clock moves the retry times, and only ScheduleThumbnails acts on them, so each
// step advances the clock and then schedules.
TEST_F(ThumbnailsTest, AFailedPictureIsTriedThreeTimesThenNoMore) {
    Fill(1);
    Script.Fail = true;
    struct Step {
        std::uint64_t AdvanceMs;
        int CallsAfter;
    };
    // Tried at once, 1.5 s after the first failure, 6 s after the second, then never.
    const Step steps[] = {{0, 1}, {1499, 1}, {1, 2}, {5999, 2}, {1, 3}, {600000, 3}};
    for (const Step& step : steps) {
        Clock.Advance(step.AdvanceMs);
        const int before = Script.CallCount();
        Thumbnails->ScheduleThumbnails(View);
        // Waits only when a further call is due. Failed results are counted in Applied too, so the
        // total of results equals the total of calls.
        if (step.CallsAfter > before) ASSERT_TRUE(PumpResults(step.CallsAfter));
        ReceiverWindow::Drain();
        EXPECT_EQ(step.CallsAfter, Script.CallCount()) << "after " << step.AdvanceMs << " ms";
    }
    EXPECT_EQ(0, ImageOf(0));
    // A new image list forgets the failures.
    Thumbnails->RebuildImageList(View);
    Thumbnails->ScheduleThumbnails(View);
    // The clock has not moved since the last step, and Fail is still set: this fourth result is
    // another failure, which shows that the tile was tried again.
    ASSERT_TRUE(PumpResults(4));
}

// Each case makes two requests: the first is held in GetImage while the state changes and must be
// dropped, the second must deliver. The clock stands still throughout, so a drop counted as a
// failure would hold the second one back.
TEST_F(ThumbnailsTest, AResultForAScanAFolderOrPastTheListingIsDroppedWithoutCountingAsAFailure) {
    struct Case {
        const char* What;
        std::function<void()> Change;  // what happens while the picture is made
        std::function<void()> Undo;
    };
    const Case cases[] = {
        {"during a folder scan", [&] { View.ScanPending = true; }, [&] { View.ScanPending = false; }},
        {"for a folder", [&] { Listing[0].IsFolder = true; }, [&] { Listing[0].IsFolder = false; }},
        {"past the listing", [&] { Listing.resize(0); }, [&] { Listing.resize(1); }},
    };
    Fill(1);
    // Needed because shrinking the listing to 0 and growing it to 1 leaves an empty entry without
    // name or path.
    const GalleryEntry kept = Listing[0];
    int applied = 0;
    for (const Case& c : cases) {
        Script.BlockFirst = true;
        Script.Blocked = false;
        Script.Released = false;
        // Makes the next call the first again, so it blocks. The second request of the case finds
        // one call recorded and runs straight through.
        Script.Calls.clear();
        Thumbnails->ResetForListing(View);
        // Takes away the picture delivered by the case before; otherwise the tile would not be
        // requested.
        SetItemImage(0, 0);
        Thumbnails->ScheduleThumbnails(View);
        ASSERT_TRUE(Script.WaitBlocked()) << c.What;
        c.Change();
        Script.Release();
        // A dropped result still arrives as a message and raises Applied, so the total grows by
        // two per case and reaches 6.
        ASSERT_TRUE(PumpResults(++applied)) << c.What;
        EXPECT_EQ(0, ImageOf(0)) << c.What;
        c.Undo();
        Listing[0] = kept;
        Thumbnails->ScheduleThumbnails(View);  // no retry delay stands in the way
        ASSERT_TRUE(PumpResults(++applied)) << c.What;
        EXPECT_GE(ImageOf(0), 2) << c.What;
    }
}

TEST_F(ThumbnailsTest, TheEndOfACacheClearRebuildsThePictures) {
    Fill(2);
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(PumpResults(2));
    std::function<void()> clear;
    // The runner handed in keeps the work instead of running it, so the test can look at the state
    // while the clear is pending and finish it at a moment of its choice.
    ASSERT_TRUE(StartThumbnailCacheClear(Thumbnails.get(), [&](std::function<void()> work) {
        clear = std::move(work);
        return true;
    }));
    ASSERT_TRUE(Thumbnails->IsCacheClearPending());
    Thumbnails->ApplyThumbnailCacheCleared(View);  // still running: waits for the next poll
    EXPECT_TRUE(Thumbnails->IsCacheClearPending());
    EXPECT_GE(ImageOf(0), 2);
    clear();
    Thumbnails->ApplyThumbnailCacheCleared(View);
    EXPECT_FALSE(Thumbnails->IsCacheClearPending());
    // Back to the two starting images: the two pictures delivered before are gone.
    EXPECT_EQ(2, ImageList_GetImageCount(Thumbnails->ImageList()));
    // The gallery's visible list rebuild resets the items; then the new pictures arrive.
    SetItemImage(0, 0);
    SetItemImage(1, 0);
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(PumpResults(4));
    EXPECT_EQ(4, Script.CallCount());
}

// A list that says it shows groups, as comctl32 6 does on Windows in a grouped section.
LRESULT CALLBACK GroupedList(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    // Only this question is answered differently; the items keep the places of a plain icon view,
    // so Bounds still measures them as usual.
    if (message == LVM_ISGROUPVIEWENABLED) return TRUE;
    return DefSubclassProc(window, message, wParam, lParam);
}

TEST_F(ThumbnailsTest, TheGroupedViewLooksAtEveryItemUpTo8192) {
    ASSERT_TRUE(SetWindowSubclass(List, &GroupedList, 1, 0));
    View.LibraryGrouped = true;
    Fill(8192);
    RECT client{};
    GetClientRect(List, &client);
    int inBand = 0;
    for (int item = 0; item < 8192; ++item) {
        const RECT b = Bounds(item);
        if (b.bottom > -client.bottom && b.top < 2 * client.bottom) ++inBand;
    }
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(PumpResults(inBand));
    EXPECT_EQ(inBand, Script.CallCount());

    Fill(1);  // 8193 items: too many to look at without a row order
    // Resetting and blanking every item makes sure that the missing requests come from the item
    // count and not from pictures already in place.
    Thumbnails->ResetForListing(View);
    for (int item = 0; item < 8193; ++item) SetItemImage(item, 0);
    Thumbnails->ScheduleThumbnails(View);
    ReceiverWindow::Drain();
    EXPECT_EQ(inBand, Script.CallCount());
    RemoveWindowSubclass(List, &GroupedList, 1);
}

TEST_F(ThumbnailsTest, APortraitPictureIsCentredInAPictureOfTheBox) {
    // Two tiles with identical pictures, to show that each gets an image of its own: 2 starting
    // images and 2 pictures make 4.
    Fill(2);
    Script.Width = 40;  // the shell keeps the aspect: narrower than the 156 x 93 box
    Script.Height = 93;
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(PumpResults(2));
    const int first = ImageOf(0);
    const int second = ImageOf(1);
    ASSERT_GE(first, 2);
    ASSERT_GE(second, 2);
    EXPECT_NE(first, second);
    ASSERT_EQ(4, ImageList_GetImageCount(Thumbnails->ImageList()));

    IMAGEINFO info{};
    // The image list keeps its pictures in shared bitmaps; rcImage tells where this one lies. The
    // bitmap still belongs to the list and is not deleted here.
    ASSERT_TRUE(ImageList_GetImageInfo(Thumbnails->ImageList(), first, &info));
    HDC screen = GetDC(nullptr);
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof(header.bmiHeader);
    BITMAP shape{};
    GetObjectW(info.hbmImage, sizeof shape, &shape);
    header.bmiHeader.biWidth = shape.bmWidth;
    // A negative height asks for the rows from the top down, so that row 0 of `pixels` is the top
    // row, as in rcImage.
    header.bmiHeader.biHeight = -shape.bmHeight;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(shape.bmWidth) * shape.bmHeight);
    GetDIBits(screen, info.hbmImage, 0, shape.bmHeight, pixels.data(), &header, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    const auto at = [&](int x, int y) {
        // Moves from the picture's own coordinates to the shared bitmap's and masks off the top
        // byte, leaving the colour to compare.
        return pixels[static_cast<std::size_t>(info.rcImage.top + y) * shape.bmWidth + info.rcImage.left + x] &
               0x00FFFFFF;
    };
    EXPECT_EQ(156, info.rcImage.right - info.rcImage.left);
    EXPECT_EQ(0x3366CCu, at(78, 46));  // the picture in the middle
    EXPECT_EQ(0x3366CCu, at(58, 0));   // its left column: (156 - 40) / 2
    EXPECT_NE(0x3366CCu, at(57, 46));  // transparent margins beside it
    // The picture fills columns 58 to 97, 40 in all, so 98 is the first one to its right.
    EXPECT_NE(0x3366CCu, at(98, 46));
}

TEST_F(ThumbnailsTest, TheFarthestPictureMakesRoomWhenTheSlotsAreUsedUp) {
    // The taller list is needed to have more tiles in the band than slots: at 100 x 80 per tile,
    // some 13 columns and 34 rows in 2700 pixels make over 440, against 384.
    MoveWindow(List, 0, 0, 1400, 900, TRUE);
    Thumbnails->SetThumbnailSize(View, 96);
    SendMessageW(List, LVM_SETICONSPACING, 0, MAKELPARAM(100, 80));  // as the gallery spaces its tiles
    ASSERT_EQ(384, Thumbnails->ImageListCapacity(View));
    Fill(3000);
    // Scrolled before measuring, since Bounds depends on the scroll position. At the very top the
    // part of the band above the window would be empty.
    SendMessageW(List, LVM_SCROLL, 0, 4000);  // a band of three whole screens
    RECT client{};
    GetClientRect(List, &client);
    int requested = 0;
    for (int item = 0; item < 3000; ++item) {
        const RECT b = Bounds(item);
        if (b.bottom > -client.bottom && b.top < 2 * client.bottom) ++requested;
    }
    ASSERT_GT(requested, 384);
    Thumbnails->ScheduleThumbnails(View);
    // Every requested picture is made and delivered, even though not all of them can be kept.
    ASSERT_TRUE(PumpResults(requested));
    ASSERT_EQ(requested, Script.CallCount());
    int withPicture = 0;
    std::vector<std::pair<int, int>> byDistance;  // distance, item
    for (const std::wstring& path : Script.Calls) {
        const int item = ItemOfPath(path);
        if (ImageOf(item) >= 2) ++withPicture;
        byDistance.push_back({Distance(item), item});
    }
    EXPECT_EQ(384, withPicture);  // every evicted tile is back to the blank picture
    EXPECT_EQ(384u, Thumbnails->SlotCount());
    // Evicted pictures have their places used again, so the image list does not grow past its
    // capacity.
    EXPECT_EQ(2 + 384, ImageList_GetImageCount(Thumbnails->ImageList()));
    // The nearest tiles keep their pictures.
    std::stable_sort(byDistance.begin(), byDistance.end());
    // Checks 300 and not all 384, because at the outer edge tiles of one row are equally far and
    // the test leaves open which of them keep their pictures.
    for (int i = 0; i < 300; ++i) EXPECT_GE(ImageOf(byDistance[i].second), 2) << "near item " << byDistance[i].second;
}

TEST_F(ThumbnailsTest, ADeliveredPictureRecordsTheVideoAsSeen) {
    z9test::TempFolder folder;
    // The file must exist under the name that Fill gives the first entry, since its identity is
    // read from the file itself.
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"clip0.mp4"), "seen video"));
    Fill(1, folder.Path());
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(Listing[0].FullPath, identity));
    PlaybackHistoryEntry entry;
    // The store must not know the video beforehand, or finding it later would prove nothing.
    ASSERT_NE(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(identity, entry));
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(PumpResults(1));
    // Polled, so the test does not depend on the record being written by the time the result has
    // been applied.
    ASSERT_TRUE(ReceiverWindow::PumpUntil(
        [&] { return PlaybackHistoryStore::Get(identity, entry) == PlaybackHistoryStore::GetResult::Found; }));
}

TEST_F(ThumbnailsTest, TheShellsOwnPictureIsTakenLikeAnyOther) {
    // The system's image factory: under Wine its GetImage answers a 1 x 1 picture.
    GalleryThumbnailsEnvironment system;
    system.AuxIoIsolationMode = &TestAuxMode;
    // Replaces the fixture's thumbnails with ones that have no image factory or clock handed in,
    // so they need their own start and image list.
    Thumbnails = std::make_unique<GalleryThumbnails>(system);
    ASSERT_TRUE(Thumbnails->Start(Gallery));
    Thumbnails->RebuildImageList(View);
    z9test::TempFolder folder;
    std::string bitmap = "BM";
    const unsigned char file[] = {70, 0, 0,  0, 0, 0, 0, 0, 54,  0, 0, 0,   40, 0, 0, 0, 2,   0, 0, 0,   2, 0, 0, 0,
                                  1,  0, 24, 0, 0, 0, 0, 0, 16,  0, 0, 0,   0,  0, 0, 0, 0,   0, 0, 0,   0, 0, 0, 0,
                                  0,  0, 0,  0, 0, 0, 0, 0, 255, 0, 0, 255, 0,  0, 0, 0, 255, 0, 0, 255, 0, 0};
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    bitmap.append(reinterpret_cast<const char*>(file), sizeof file);
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"clip0.bmp"), bitmap));
    GalleryEntry entry;
    entry.Name = L"clip0.bmp";
    entry.FullPath = folder.File(entry.Name);
    // Added by hand because Fill would name the entry clip0.mp4.
    Listing.push_back(entry);
    ItemByEntry.push_back(0);
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.pszText = Listing.back().Name.data();
    SendMessageW(List, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_GE(ImageOf(0), 2);
}

TEST_F(ThumbnailsTest, IsolationBitZeroHoldsEveryRequestBack) {
    Fill(3);
    // 1 and 3 both have bit zero set (binary 01 and 11); 2 (binary 10) does not, so the other bit
    // alone holds nothing back.
    gAuxMode = 1;
    Thumbnails->ScheduleThumbnails(View);
    gAuxMode = 3;
    Thumbnails->ScheduleThumbnails(View);
    ReceiverWindow::Drain();
    EXPECT_EQ(0, Script.CallCount());
    gAuxMode = 2;
    Thumbnails->ScheduleThumbnails(View);
    // The tiles passed over twice are still requested now: being held back uses up none of their
    // tries.
    ASSERT_TRUE(PumpResults(3));
}

TEST_F(ThumbnailsTest, StartingAgainLetsABlockedWorkerGoWithoutWaitingForIt) {
    Fill(1);
    Script.BlockFirst = true;
    Thumbnails->ScheduleThumbnails(View);
    ASSERT_TRUE(Script.WaitBlocked());
    std::atomic<bool> restarted{false};
    // Runs on a thread of its own so that a start that waits for the worker shows up as a failed
    // check instead of hanging the test.
    std::thread again([&] {
        Thumbnails->Start(Gallery);
        restarted = true;
    });
    const ULONGLONG deadline = GetTickCount64() + 5000;
    while (!restarted && GetTickCount64() < deadline) Sleep(1);
    // Read before Release, because afterwards even a start that had waited would return.
    const bool returned = restarted.load();
    Script.Release();
    // Joined before the check: a failed ASSERT leaves the function, and destroying a thread that
    // is still joinable ends the program.
    again.join();
    ASSERT_TRUE(returned) << "the second start waited for the worker in the shell call";
    ReceiverWindow::Drain();
    EXPECT_EQ(0, Applied);  // the old worker's result is never posted
}

TEST(ThumbnailSizes, PicturesAndSlotsFollowTheSizeAndTheWindowsDpi) {
    struct Case {
        std::int32_t Size;
        UINT Dpi;
        bool Window;
        std::int32_t Width, Height, Capacity;
    };
    // Heights are three fifths of the width, rounded down: 156 gives 93. At 192 dpi 156 becomes
    // 234, one and a half times and not twice. Without a window the dpi is ignored, so 260 stays
    // 260. At 390 x 234 and four bytes a pixel, 183 pictures come to just under 64 MiB and a 184th
    // would pass it.
    const Case cases[] = {
        {156, 96, true, 156, 93, 384},    {156, 192, true, 234, 140, 384}, {96, 96, true, 96, 57, 384},
        {260, 144, true, 390, 234, 183},  {95, 96, true, 96, 57, 384},     {261, 96, true, 260, 156, 384},
        {260, 144, false, 260, 156, 384},
    };
    for (const Case& c : cases) {
        // Never started: sizes and capacity are worked out without a worker or a list.
        GalleryThumbnails thumbnails;
        GalleryThumbnailView view;
        view.GalleryWindow = c.Window ? GetDesktopWindow() : nullptr;
        view.Dpi = c.Dpi;
        thumbnails.SetThumbnailSize(view, c.Size);
        EXPECT_EQ(c.Width, thumbnails.ThumbnailPixelWidth(view)) << c.Size << " at " << c.Dpi;
        EXPECT_EQ(c.Height, thumbnails.ThumbnailPixelHeight(view)) << c.Size << " at " << c.Dpi;
        EXPECT_EQ(c.Capacity, thumbnails.ImageListCapacity(view)) << c.Size << " at " << c.Dpi;
    }
}

TEST_F(ThumbnailsTest, TheWheelStepsTheSizeBy16PerNotch) {
    struct Case {
        std::vector<std::int32_t> Deltas;
        std::int32_t Size;
    };
    // From 156, a notch is 120 and parts of one add up: 60 alone changes nothing, 60 twice gives
    // 172, -240 gives 156 - 32 = 124. Seven notches would give 268 and stop at 260; the lowest
    // possible delta stops at 96. -119 and 119 cancel out.
    const Case cases[] = {
        {{60}, 156},
        {{60, 60}, 172},
        {{-240}, 124},
        {{INT32_MIN}, 96},
        {{120, 120, 120, 120, 120, 120, 120}, 260},
        {{-119, 119}, 156},
    };
    // Each case's own image lists go to a list of their own.
    GalleryThumbnailView scratch = View;
    scratch.List = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_CHILD | LVS_ICON | LVS_SHAREIMAGELISTS, 0, 0, 10, 10,
                                   Gallery, nullptr, GetModuleHandleW(nullptr), nullptr);
    for (const Case& c : cases) {
        // A new object for each case starts at 156 and carries over no part of a notch.
        GalleryThumbnails thumbnails;
        for (const std::int32_t delta : c.Deltas) thumbnails.ZoomThumbnailsByWheel(scratch, delta);
        EXPECT_EQ(c.Size, thumbnails.ThumbnailSize()) << c.Deltas.front();
        // The slider is shared by the cases and is not checked when the size stays at 156, as it
        // may still stand where an earlier case put it.
        if (c.Size != 156) EXPECT_EQ(c.Size, SendMessageW(Slider, TBM_GETPOS, 0, 0)) << c.Deltas.front();
    }
    Thumbnails->ZoomThumbnailsByWheel(View, 120);
    int width = 0, height = 0;
    ImageList_GetIconSize(Thumbnails->ImageList(), &width, &height);
    EXPECT_EQ(172, width);
    // Three fifths of 172 is 103.2, rounded down, so the image list was made anew for the new
    // size.
    EXPECT_EQ(103, height);
}

}  // namespace
