// The welcome art: its layout, its painting in memory, the layered overlay and the
// settings backdrop on screen, and the fallbacks for a missing or broken picture and a
// missing version block. This program carries the player's resources, so the program's
// own art is the real resource 201.
#include "common/TopDownDib.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/WelcomeArt.h"
#include "mainwindow/WindowProperties.h"

#include "TestFolders.h"
#include "WindowCapture.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace {

constexpr std::uint32_t kLetterbox = 0xFF060B18;  // the art's background, 0xAARRGGBB
constexpr std::uint32_t kFallback = 0xFF101827;   // COLORREF 0x271810 read as 0xAARRGGBB

std::wstring FixturePath(const wchar_t* name) { return z9test::ProgramFolder() + L"\\" + name; }

std::wstring ThisProgramPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

// A fixture module mapped for its resources only.
class ResourceModule {
public:
    explicit ResourceModule(const wchar_t* name)
        : Module(LoadLibraryExW(FixturePath(name).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ResourceModule() {
        // The handle is null when the load failed, and then there is nothing to free.
        if (Module) {
            FreeLibrary(Module);
        }
    }
    HMODULE Module;
};

// A top-down 32-bit memory bitmap that a test paints into and reads back.
class MemoryDib {
public:
    MemoryDib(int width, int height, std::uint32_t fill) : Width(width), Height(height) {
        // Top-down with 32 bits per pixel: row 0 comes first in memory and rows have no padding,
        // so a pixel's index is y * Width + x.
        const BITMAPINFO info = TopDownDibInfo(width, height);
        Dc = CreateCompatibleDC(nullptr);
        Bitmap = CreateDIBSection(Dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        // The DC's first bitmap is kept because a bitmap must be deselected before it is deleted;
        // the destructor therefore selects it back, deletes the bitmap and only then the DC.
        Previous = SelectObject(Dc, Bitmap);
        std::fill(Bits, Bits + static_cast<size_t>(width) * height, fill);
    }
    ~MemoryDib() {
        SelectObject(Dc, Previous);
        DeleteObject(Bitmap);
        DeleteDC(Dc);
    }
    std::uint32_t At(int x, int y) const {
        // GDI may batch its drawing, so pending calls must finish before the memory is read
        // directly.
        GdiFlush();
        // GDI drawing does not keep a meaningful alpha byte, so it is forced to 0xFF to let pixels
        // compare equal to the opaque constants.
        return Bits[static_cast<size_t>(y) * Width + x] | 0xFF000000u;
    }
    int Width;
    int Height;
    HDC Dc = nullptr;

private:
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Previous = nullptr;
    std::uint32_t* Bits = nullptr;
};

// Text pixels; the art's caption band is its dark background.
bool IsBright(std::uint32_t pixel) {
    return ((pixel >> 16) & 0xFF) > 0x70 && ((pixel >> 8) & 0xFF) > 0x70 && (pixel & 0xFF) > 0x70;
}

// Counts the bright pixels in rows [top, bottom) of an image read through `at`.
int CountBright(const std::function<std::uint32_t(int, int)>& at, int width, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < width; ++x) {
            count += IsBright(at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

struct LayoutCase {
    const char* Name;
    RECT Area;
    bool Contain;
    int Left, Top, Width, Height;
    float CaptionX, CaptionY, CaptionSize, VersionY, VersionSize;
};

TEST(WelcomeArtLayout, FitsTheArtAndPlacesBothCaptions) {
    // Example, 1000x1000 contain: the height is 1000 * 1152 / 2048 = 562.5, so 563, and the top is
    // (1000 - 563) / 2, so 218. The caption lies at 218 + 0.829 * 563 = 684.727 with size 0.028 *
    // 563 = 15.764. Cover instead takes the full height, so the width is 1778 and the left -389.
    const LayoutCase cases[] = {
        {"1920x1080 contain", {0, 0, 1920, 1080}, true, 0, 0, 1920, 1080, 960, 895.32f, 30.24f, 1007.64f, 22.68f},
        {"1920x1080 cover", {0, 0, 1920, 1080}, false, 0, 0, 1920, 1080, 960, 895.32f, 30.24f, 1007.64f, 22.68f},
        {"640x360 smallest captions", {0, 0, 640, 360}, true, 0, 0, 640, 360, 320, 298.44f, 15, 335.88f, 11.25f},
        {"3840x2160 largest captions", {0, 0, 3840, 2160}, true, 0, 0, 3840, 2160, 1920, 1790.64f, 36, 2015.28f, 27},
        {"1000x1000 contain", {0, 0, 1000, 1000}, true, 0, 218, 1000, 563, 500, 684.727f, 15.764f, 743.279f, 11.823f},
        {"1000x1000 cover", {0, 0, 1000, 1000}, false, -389, 0, 1778, 1000, 500, 829, 28, 933, 21},
        {"offset area", {100, 50, 1100, 1050}, true, 100, 268, 1000, 563, 600, 734.727f, 15.764f, 793.279f, 11.823f},
        {"1x1 area keeps one pixel", {0, 0, 1, 1}, true, 0, 0, 1, 1, 0.5f, 0.829f, 15, 0.933f, 11.25f},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const WelcomeArtLayout layout = ComputeWelcomeArtLayout(2048, 1152, c.Area, c.Contain);
        EXPECT_EQ(layout.DrawnLeft, c.Left);
        EXPECT_EQ(layout.DrawnTop, c.Top);
        EXPECT_EQ(layout.DrawnWidth, c.Width);
        EXPECT_EQ(layout.DrawnHeight, c.Height);
        EXPECT_NEAR(layout.CaptionX, c.CaptionX, 0.01);
        EXPECT_NEAR(layout.CaptionY, c.CaptionY, 0.01);
        // The caption size stays between 15 and 36: a height of 360 would give 10.08 and becomes
        // 15, while 2160 would give 60.48 and becomes 36. The version's size is three quarters of
        // the result, here 11.25 and 27.
        EXPECT_NEAR(layout.CaptionSize, c.CaptionSize, 0.01);
        EXPECT_NEAR(layout.VersionY, c.VersionY, 0.01);
        EXPECT_NEAR(layout.VersionSize, c.VersionSize, 0.01);
    }
}

TEST(WelcomeArt, ProgramArtIsTheFullSizePicture) {
    // The size expected here is the one the layout cases above compute with.
    Gdiplus::Bitmap* picture = ProgramWelcomeArt().Picture();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->GetWidth(), 2048u);
    EXPECT_EQ(picture->GetHeight(), 1152u);
}

TEST(WelcomeArt, ContainLetterboxesAndDrawsBothCaptionsInTheirBands) {
    // Magenta marks what was not painted, so a bar left alone would fail the letterbox checks
    // below.
    MemoryDib dib(1000, 1000, 0xFFFF00FF);
    ASSERT_TRUE(PaintWelcomeArtContain(dib.Dc, RECT{0, 0, 1000, 1000}));
    // Picture rows 218..780; the rest is the background colour.
    for (int x : {0, 500, 999}) {
        EXPECT_EQ(dib.At(x, 0), kLetterbox);
        // Rows 215 and 784 lie a few pixels outside the picture, so blending at its edge cannot
        // decide the result.
        EXPECT_EQ(dib.At(x, 215), kLetterbox);
        EXPECT_EQ(dib.At(x, 784), kLetterbox);
        EXPECT_EQ(dib.At(x, 999), kLetterbox);
    }
    EXPECT_NE(dib.At(500, 222), kLetterbox) << "the picture's top rows are lighter than its background";
    const auto at = [&](int x, int y) { return dib.At(x, y); };
    // Caption 684.7 (size 15.8), version 743.3 (size 11.8); the art itself is dark there.
    EXPECT_GT(CountBright(at, 1000, 676, 694), 40);
    // The version line reaches about 5.9 pixels either side of 743.3, which is rows 737 to 749.
    EXPECT_GT(CountBright(at, 1000, 737, 750), 20);
    // The first line ends near 684.7 + 7.9 = 692.6 and the second starts near 737.4, so rows 700
    // to 731 lie clear of both.
    EXPECT_EQ(CountBright(at, 1000, 700, 732), 0) << "nothing bright between the two lines";
    EXPECT_EQ(CountBright(at, 1000, 640, 670), 0) << "nothing bright above the first line";
}

TEST(WelcomeArt, CoverFillsTheAreaWithoutCaptions) {
    MemoryDib dib(1000, 1000, 0xFFFF00FF);
    ASSERT_TRUE(PaintWelcomeArtCover(dib.Dc, RECT{0, 0, 1000, 1000}));
    // The picture's top rows reach every edge column; no caption below.
    EXPECT_NE(dib.At(0, 2), kLetterbox);
    EXPECT_NE(dib.At(999, 2), kLetterbox);
    // The fill differs from the letterbox colour too, so the checks above would also pass on an
    // unpainted bitmap; this one rules that out.
    EXPECT_NE(dib.At(0, 2), 0xFFFF00FFu);
    const auto at = [&](int x, int y) { return dib.At(x, y); };
    // The cover layout for this area would put the captions at rows 829 and 933, both inside the
    // counted range.
    EXPECT_EQ(CountBright(at, 1000, 780, 1000), 0);
}

TEST(WelcomeArt, PaintsOnlyInsideTheRectangle) {
    MemoryDib dib(400, 300, 0xFFFF00FF);
    ASSERT_TRUE(PaintWelcomeArtContain(dib.Dc, RECT{100, 50, 300, 250}));
    // The four probes lie one pixel outside the rectangle. Its right and bottom edges are
    // exclusive, so column 300 and row 250 are already outside.
    EXPECT_EQ(dib.At(99, 150), 0xFFFF00FFu);
    EXPECT_EQ(dib.At(300, 150), 0xFFFF00FFu);
    EXPECT_EQ(dib.At(200, 49), 0xFFFF00FFu);
    EXPECT_EQ(dib.At(200, 250), 0xFFFF00FFu);
    // The picture is only about 113 rows high in this 200x200 area, so the first pixel inside
    // belongs to the upper bar.
    EXPECT_EQ(dib.At(100, 50), kLetterbox);
}

TEST(WelcomeArt, RefusesNoDeviceContextAndEmptyRectangles) {
    MemoryDib dib(100, 100, 0xFFFF00FF);
    EXPECT_FALSE(PaintWelcomeArtContain(nullptr, RECT{0, 0, 100, 100}));
    // The left and right edges are equal, so the width is zero; the next rectangle has its bottom
    // above its top.
    EXPECT_FALSE(PaintWelcomeArtContain(dib.Dc, RECT{50, 0, 50, 100}));
    EXPECT_FALSE(PaintWelcomeArtCover(dib.Dc, RECT{0, 60, 100, 20}));
    EXPECT_EQ(dib.At(50, 50), 0xFFFF00FFu);
}

TEST(WelcomeArt, MissingOrBrokenPictureLoadsNothingAndPaintsNothing) {
    for (const wchar_t* name : {L"welcome_damaged.dll", L"welcome_bare.dll"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        ResourceModule module(name);
        // Checked before use, because Win32 resource functions take a null module to mean the
        // running program, which has a picture of its own.
        ASSERT_NE(module.Module, nullptr);
        WelcomeArt art;
        art.Load(module.Module);
        EXPECT_EQ(art.Picture(), nullptr);
        // The bitmap and the rectangle are usable, so the refusal can come only from the missing
        // picture.
        MemoryDib dib(64, 36, 0xFFFF00FF);
        EXPECT_FALSE(PaintWelcomeArt(dib.Dc, RECT{0, 0, 64, 36}, true, art));
    }
}

// The test's allocator for GDI+: while it lives, this program's import of
// gdiplus!GdipAlloc answers null, as GDI+ does when it has no memory left.
class FailingGdipAlloc {
public:
    // Objects such as Gdiplus::Bitmap get their memory through GdipAlloc in their own operator
    // new, so the patched import makes creating one yield null. Only calls through this program's
    // import table are affected.
    FailingGdipAlloc() : Slot(FindImport("gdiplus.dll", "GdipAlloc")) {
        if (Slot) Original = Swap(reinterpret_cast<ULONG_PTR>(&Fail));
    }
    ~FailingGdipAlloc() {
        if (Slot) Swap(Original);
    }
    // False when the import was not found. The test asserts it, as it would otherwise run with a
    // working allocator.
    bool Armed() const { return Slot != nullptr; }

private:
    // Must keep the signature and calling convention of GdipAlloc, since callers reach it through
    // the import slot.
    static void* WINGDIPAPI Fail(size_t) { return nullptr; }
    // Walks the import directory of the loaded program: one descriptor per DLL, ended by one whose
    // Name is zero. The offsets stored there are relative to the module's base, hence the
    // additions.
    static ULONG_PTR* FindImport(const char* dll, const char* function) {
        auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
             ++entry) {
            // DLL names are compared without regard to case, function names below exactly.
            if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
            // Two tables run in parallel: this one still holds the names, while the loader has
            // overwritten the other with function addresses. They are stepped together so that a
            // matching name gives its slot.
            auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
            for (; names->u1.AddressOfData; ++names, ++slots) {
                // An import by ordinal has no name, and its value must not be followed as an
                // offset to one.
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                    // Returns the slot's address rather than its content, so that Swap can write
                    // to it.
                    return reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
                }
            }
        }
        return nullptr;
    }
    ULONG_PTR Swap(ULONG_PTR value) {
        DWORD protection = 0;
        // The page holding the import table may be read-only, so it is made writable for the
        // exchange and then given its old protection back.
        VirtualProtect(Slot, sizeof(*Slot), PAGE_READWRITE, &protection);
        const ULONG_PTR previous = *Slot;
        *Slot = value;
        // VirtualProtect fails without a place for the old protection, so the variable is passed
        // again although its value is no longer needed.
        VirtualProtect(Slot, sizeof(*Slot), protection, &protection);
        return previous;
    }
    ULONG_PTR* Slot;
    ULONG_PTR Original = 0;
};

TEST(WelcomeArt, APictureGdiPlusHasNoMemoryForLoadsNothing) {
    WelcomeArt art;
    {
        // Lives only for the load: the inner block ends before the checks, so the painting below
        // runs with GdipAlloc restored.
        FailingGdipAlloc failing;
        ASSERT_TRUE(failing.Armed());
        art.Load(GetModuleHandleW(nullptr));
    }
    EXPECT_EQ(art.Picture(), nullptr);
    MemoryDib dib(64, 36, 0xFFFF00FF);
    EXPECT_FALSE(PaintWelcomeArt(dib.Dc, RECT{0, 0, 64, 36}, true, art));
}

TEST(WelcomeArt, VersionLabelFromTheVersionBlock) {
    EXPECT_EQ(BuildVersionLabel(), L"v2.15.1");
    EXPECT_EQ(ReadVersionLabel(ThisProgramPath()), L"v2.15.1");
    // This module's label shows a fourth part, while the program's own has three.
    EXPECT_EQ(ReadVersionLabel(FixturePath(L"welcome_damaged.dll")), L"v2.15.1.7");
    EXPECT_EQ(ReadVersionLabel(FixturePath(L"welcome_bare.dll")), L"");
    // A file that does not exist gives the same empty label as a module without a version block.
    EXPECT_EQ(ReadVersionLabel(FixturePath(L"no_such_module.dll")), L"");
}

// A top-level layered window of the test, at the screen's top left, with the welcome
// flag set as the main window sets it on its overlay.
class LayeredWindow {
public:
    LayeredWindow(int width, int height) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9TestWelcomeLayered";
        // The result is not checked: from the second window of the process on, the class already
        // exists and the call fails, but the first registration still serves.
        RegisterClassExW(&windowClass);
        Window =
            CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0,
                            0, width, height, nullptr, nullptr, windowClass.hInstance, nullptr);
        SetPropertyValue(Window, kPropFirstLaunchWelcome, 1);
    }
    ~LayeredWindow() { DestroyWindow(Window); }

    z9test::CapturedImage Screen() const {
        // A capture shows what the desktop has composed, so the window gets a second of message
        // handling to appear first.
        z9test::PumpMessagesFor(1000);
        RECT area{};
        GetWindowRect(Window, &area);
        z9test::CapturedImage image;
        EXPECT_TRUE(z9test::CaptureScreenArea(area, image));
        return image;
    }
    int Property(const wchar_t* name) const { return GetPropertyValue(Window, name); }
    // Puts a solid colour on the window behind the renderer's back.
    void ShowSolid(int width, int height, std::uint32_t colour) const {
        MemoryDib dib(width, height, colour);
        SIZE size{width, height};
        POINT origin{0, 0};
        // AC_SRC_ALPHA expects colours already multiplied by their alpha. With an alpha of 0xFF
        // that changes nothing, so an opaque colour can be passed as it is.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        HDC screen = GetDC(nullptr);
        EXPECT_TRUE(UpdateLayeredWindow(Window, screen, nullptr, &size, dib.Dc, &origin, 0, &blend, ULW_ALPHA));
        ReleaseDC(nullptr, screen);
    }

    HWND Window = nullptr;
};

TEST(WelcomeOverlay, ShowsTheLetterboxedArtWithBothCaptions) {
    LayeredWindow overlay(960, 700);
    ASSERT_NE(overlay.Window, nullptr);
    ASSERT_TRUE(RenderWelcomeLayered(overlay.Window));
    EXPECT_EQ(overlay.Property(kPropWelcomePixelWidth), 960);
    EXPECT_EQ(overlay.Property(kPropWelcomePixelHeight), 700);

    const z9test::CapturedImage screen = overlay.Screen();
    ASSERT_EQ(screen.Width, 960);
    // The picture is 960 x 540 from row 80: letterbox above and below it.
    for (int x : {0, 480, 959}) {
        EXPECT_EQ(screen.At(x, 0), kLetterbox);
        EXPECT_EQ(screen.At(x, 77), kLetterbox);
        // The picture covers rows 80 to 619, so row 623 lies just below it.
        EXPECT_EQ(screen.At(x, 623), kLetterbox);
        EXPECT_EQ(screen.At(x, 699), kLetterbox);
    }
    const auto at = [&](int x, int y) { return screen.At(x, y); };
    // Caption centred at row 527.7 (size 15.1), version at 583.8 (size 11.3).
    EXPECT_GT(CountBright(at, 960, 519, 537), 40);
    EXPECT_GT(CountBright(at, 960, 577, 591), 20);
    // The lines end near row 535 and start again near 578, so rows 545 to 571 lie between them.
    EXPECT_EQ(CountBright(at, 960, 545, 572), 0);
}

TEST(WelcomeOverlay, RendersAgainOnlyWhenTheSizeChanged) {
    LayeredWindow overlay(640, 360);
    ASSERT_TRUE(RenderWelcomeLayered(overlay.Window));
    // Green replaces the art without touching the recorded size. If the next call rendered again,
    // the green would be gone.
    overlay.ShowSolid(640, 360, 0xFF00FF00);
    // Skipping the work still counts as success.
    EXPECT_TRUE(RenderWelcomeLayered(overlay.Window));
    EXPECT_EQ(overlay.Screen().At(320, 5), 0xFF00FF00u) << "the same size was rendered a second time";

    // At 640x360 the art fills the window. At 480 rows it leaves bars of (480 - 360) / 2 = 60
    // rows, so row 5 turns from picture into letterbox.
    SetWindowPos(overlay.Window, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(RenderWelcomeLayered(overlay.Window));
    EXPECT_EQ(overlay.Property(kPropWelcomePixelHeight), 480);
    EXPECT_EQ(overlay.Screen().At(320, 5), kLetterbox);
}

TEST(WelcomeOverlay, BrokenPictureShowsThePlainFill) {
    ResourceModule module(L"welcome_damaged.dll");
    WelcomeArt art;
    art.Load(module.Module);
    LayeredWindow overlay(320, 180);
    // The overlay succeeds with its plain fill, whereas PaintWelcomeArt returns false for the same
    // kind of art.
    ASSERT_TRUE(RenderWelcomeLayered(overlay.Window, art));
    const z9test::CapturedImage screen = overlay.Screen();
    EXPECT_EQ(screen.At(0, 0), kFallback);
    // Row 150 is where the first caption would be centred, 0.829 * 180 = 149.2.
    EXPECT_EQ(screen.At(160, 150), kFallback);
    EXPECT_EQ(overlay.Property(kPropWelcomePixelWidth), 320);
}

TEST(WelcomeOverlay, RefusesWindowsThatShowNoWelcome) {
    EXPECT_FALSE(RenderWelcomeLayered(nullptr));
    LayeredWindow overlay(320, 180);
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Leaves a handle that is not null but no longer names a window.
    DestroyWindow(gone);
    EXPECT_FALSE(RenderWelcomeLayered(gone));

    RemovePropW(overlay.Window, kPropFirstLaunchWelcome);
    EXPECT_FALSE(RenderWelcomeLayered(overlay.Window));
    // A missing property reads as 0, so the refused call recorded no size.
    EXPECT_EQ(overlay.Property(kPropWelcomePixelWidth), 0);

    // The flag is put back so that only the empty size set next can cause the refusal.
    SetPropertyValue(overlay.Window, kPropFirstLaunchWelcome, 1);
    SetWindowPos(overlay.Window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(RenderWelcomeLayered(overlay.Window));
}

TEST(SettingsBackdrop, PaintsTheArtAndStaysOutOfTheWay) {
    ASSERT_TRUE(RegisterSettingsBackdropClass(GetModuleHandleW(nullptr)));
    // The class name is taken by now, so a second registration reports false. The first one needs
    // a process in which nothing has registered it yet.
    EXPECT_FALSE(RegisterSettingsBackdropClass(GetModuleHandleW(nullptr)));
    HWND backdrop =
        CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kSettingsBackdropClass, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                        640, 360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(backdrop, nullptr);
    // Sends WM_PAINT at once, so the mark can be checked before any message is pumped.
    UpdateWindow(backdrop);
    EXPECT_NE(GetPropW(backdrop, kPropSettingsArtworkReady), nullptr);
    z9test::PumpMessagesFor(1000);
    z9test::CapturedImage screen;
    ASSERT_TRUE(z9test::CaptureWindow(backdrop, screen));
    EXPECT_EQ(screen.At(320, 350), kLetterbox) << "the picture's calm bottom rows";
    EXPECT_NE(screen.At(320, 5), kLetterbox);

    // A nonzero answer tells Windows the background is done, so it is not erased before the art is
    // painted.
    EXPECT_EQ(SendMessageW(backdrop, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(SendMessageW(backdrop, WM_NCHITTEST, 0, MAKELPARAM(320, 180)), HTTRANSPARENT);
    DestroyWindow(backdrop);
}

TEST(SettingsBackdrop, LeavingRemovesItsMarks) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    SetPropertyValue(window, kPropSettingsArtworkReady, 1);
    SetPropertyValue(window, kPropSettingsStaticBackdrop, 1);
    // The procedure is called directly on a plain window that stays alive, because after a real
    // WM_NCDESTROY there would be no window left to ask for its properties.
    SettingsBackdropWndProc(window, WM_NCDESTROY, 0, 0);
    EXPECT_EQ(GetPropW(window, kPropSettingsArtworkReady), nullptr);
    EXPECT_EQ(GetPropW(window, kPropSettingsStaticBackdrop), nullptr);
    DestroyWindow(window);
}

}  // namespace
