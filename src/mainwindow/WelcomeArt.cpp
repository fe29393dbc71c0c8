/*
 * Loads the welcome picture from the module's resources, scales it into a rectangle and draws it
 * with its captions, either to a given device context or into a layered window. The picture is
 * decoded once per process and shared by the paint functions that take no art argument. Painting
 * reports failure instead of drawing a substitute, and the caller then uses the plain fallback
 * fill. The layered path draws into a 32-bit bitmap, makes it opaque and hands it to Windows,
 * remembering the drawn size on the window so that an unchanged size costs nothing.
 */
#include "mainwindow/WelcomeArt.h"

#include "common/ScopedGdiSelection.h"
#include "common/TopDownDib.h"
#include "common/UniqueResource.h"
#include "chrome/GdiTextPainter.h"
#include "mainwindow/WindowProperties.h"

#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr Gdiplus::ARGB kArtBackground = 0xFF060B18;
constexpr Gdiplus::ARGB kCaptionColour = 0xFAF4F9FF;
constexpr Gdiplus::ARGB kVersionColour = 0xB4CDDAF5;
constexpr wchar_t kOpenCaption[] = L"Open a video  \u2022  Ctrl+O";

using UniqueDc = UniqueResource<HDC, &DeleteDC>;
using UniqueBitmap = UniqueResource<HBITMAP, &DeleteObject>;
using UniqueBrush = UniqueResource<HBRUSH, &DeleteObject>;

// The screen's device context, released to the screen when done.
class ScreenDc {
public:
    ScreenDc() : Dc(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (Dc) {
            ReleaseDC(nullptr, Dc);
        }
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Get() const { return Dc; }

private:
    HDC Dc;
};

}  // namespace

// The order is required: the bitmap reads from the stream, and GDI+ objects must be gone before
// GdiplusShutdown.
WelcomeArt::~WelcomeArt() {
    Bitmap.reset();
    Stream.Reset();
    if (GdiplusToken) {
        Gdiplus::GdiplusShutdown(GdiplusToken);
    }
}

// Each failure returns with no picture set, which PaintWelcomeArt reports as false. GDI+ stays
// started in that case and the destructor shuts it down.
void WelcomeArt::Load(HMODULE module) {
    const Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, own thread
    if (Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        // A token of 0 tells the destructor that there is nothing to shut down.
        GdiplusToken = 0;
        return;
    }
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(kWelcomeArtResourceId), RT_RCDATA);
    if (!found) {
        return;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, found);
    if (!bytes || size == 0) {
        return;
    }
    // GDI+ reads the picture lazily, so its bytes live in a stream kept with the bitmap.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) {
        return;
    }
    void* copy = GlobalLock(block);
    if (!copy) {
        GlobalFree(block);
        return;
    }
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block);
    // TRUE hands the block to the stream, which frees it on its last release. Only when the call
    // fails does the block still belong to this function.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, Stream.ReleaseAndGetAddressOf()))) {
        GlobalFree(block);
        return;
    }
    // GDI+ answers a failed allocation with null, not with an exception: no picture then.
    void* memory = Gdiplus::Bitmap::operator new(sizeof(Gdiplus::Bitmap));
    if (!memory) {
        return;
    }
    // The global placement form builds the object in the memory checked above. The unique_ptr
    // later deletes it through the class's own operator delete, which matches that allocation.
    std::unique_ptr<Gdiplus::Bitmap> decoded(::new (memory) Gdiplus::Bitmap(Stream.Get()));
    // The constructor reports a bad picture only through its status. The size test keeps a zero
    // out of the divisions in ComputeWelcomeArtLayout.
    if (decoded->GetLastStatus() == Gdiplus::Ok && decoded->GetWidth() != 0 && decoded->GetHeight() != 0) {
        Bitmap = std::move(decoded);
    }
}

// The local static loads the art on the first call, exactly once even with several threads, and
// keeps it until the process exits.
const WelcomeArt& ProgramWelcomeArt() {
    struct ProgramArt {
        WelcomeArt Art;
        ProgramArt() { Art.Load(GetModuleHandleW(nullptr)); }
    };
    static const ProgramArt program;
    return program.Art;
}

// Contain takes the smaller scale so the whole picture fits; cover takes the larger so no gap
// remains. A 1600x900 picture in an 800x600 rectangle at the origin is contained at 0.5 as 800x450
// with its top at 75, and covered at 0.667 as 1067x600 with its left at -133. The picture's width
// and height must not be zero.
WelcomeArtLayout ComputeWelcomeArtLayout(int pictureWidth, int pictureHeight, const RECT& rect, bool contain) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const double byHeight = static_cast<double>(height) / pictureHeight;
    const double byWidth = static_cast<double>(width) / pictureWidth;
    const double scale = contain ? std::min(byHeight, byWidth) : std::max(byHeight, byWidth);

    WelcomeArtLayout layout;
    // Adding 0.5 before the floor rounds to nearest; the minimum of 1 keeps a very thin picture
    // from vanishing.
    layout.DrawnWidth = std::max(1, static_cast<int>(std::floor(pictureWidth * scale + 0.5)));
    layout.DrawnHeight = std::max(1, static_cast<int>(std::floor(pictureHeight * scale + 0.5)));
    layout.DrawnLeft = rect.left + (width - layout.DrawnWidth) / 2;
    layout.DrawnTop = rect.top + (height - layout.DrawnHeight) / 2;
    // The caption follows the drawn picture, not the rectangle, within 15 to 36 pixels. At a drawn
    // height of 450 the result is 12.6, raised to 15, and the version text is then 11.25.
    layout.CaptionSize = std::clamp(0.028f * layout.DrawnHeight, 15.0f, 36.0f);
    layout.CaptionX = rect.left + 0.5f * width;
    layout.CaptionY = layout.DrawnTop + 0.829f * layout.DrawnHeight;
    layout.VersionSize = 0.75f * layout.CaptionSize;
    layout.VersionY = layout.DrawnTop + 0.933f * layout.DrawnHeight;
    return layout;
}

void FillWelcomeFallback(HDC dc, const RECT& rect) {
    UniqueBrush brush(CreateSolidBrush(kWelcomeFallbackFill));
    if (brush) {
        FillRect(dc, &rect, brush.Get());
    }
}

// False means the caller has to fill the rectangle itself. The background may already be drawn by
// then, as when DrawImage fails.
bool PaintWelcomeArt(HDC dc, const RECT& rect, bool contain, const WelcomeArt& art) {
    if (!dc || rect.left >= rect.right || rect.top >= rect.bottom) {
        return false;
    }
    Gdiplus::Bitmap* picture = art.Picture();
    if (!picture) {
        return false;
    }
    Gdiplus::Graphics graphics(dc);
    if (graphics.GetLastStatus() != Gdiplus::Ok) {
        return false;
    }
    const Gdiplus::Rect area(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // In cover mode the picture is larger than the rectangle on one axis, and the clip keeps it
    // from spilling over.
    graphics.SetClip(area);
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);

    Gdiplus::SolidBrush background{Gdiplus::Color(kArtBackground)};
    // In contain mode this colour shows in the bands beside or above and below the picture.
    graphics.FillRectangle(&background, area);

    const WelcomeArtLayout layout = ComputeWelcomeArtLayout(static_cast<int>(picture->GetWidth()),
                                                            static_cast<int>(picture->GetHeight()), rect, contain);
    const Gdiplus::Rect box(layout.DrawnLeft, layout.DrawnTop, layout.DrawnWidth, layout.DrawnHeight);
    if (graphics.DrawImage(picture, box) != Gdiplus::Ok) {
        return false;
    }
    if (contain) {
        const GdiTextPainter painter(graphics);
        painter.DrawCentered(kOpenCaption, layout.CaptionX, layout.CaptionY, layout.CaptionSize, kCaptionColour);
        painter.DrawCentered(BuildVersionLabel().c_str(), layout.CaptionX, layout.VersionY, layout.VersionSize,
                             kVersionColour);
    }
    return true;
}

bool PaintWelcomeArtContain(HDC dc, const RECT& rect) { return PaintWelcomeArt(dc, rect, true, ProgramWelcomeArt()); }

bool PaintWelcomeArtCover(HDC dc, const RECT& rect) { return PaintWelcomeArt(dc, rect, false, ProgramWelcomeArt()); }

std::wstring ReadVersionLabel(const std::wstring& moduleFile) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(moduleFile.c_str(), &ignored);
    if (size == 0) {
        return {};
    }
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoW(moduleFile.c_str(), 0, size, block.data())) {
        return {};
    }
    void* value = nullptr;
    UINT length = 0;
    // The value points into `block`, so it is valid only as long as that buffer lives.
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) || !value || length < sizeof(VS_FIXEDFILEINFO)) {
        return {};
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    if (fixed->dwSignature != 0xFEEF04BD) {
        return {};
    }
    std::wstring label = L"v" + std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                         std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                         std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    if (LOWORD(fixed->dwFileVersionLS) != 0) {
        label += L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
    }
    return label;
}

// Reads the running program's own file once and keeps the label, even an empty one, for the life
// of the process.
const std::wstring& BuildVersionLabel() {
    static const std::wstring label = [] {
        std::vector<wchar_t> name(32768);
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        // GetModuleFileNameW returns the buffer size when it had to cut the path; a cut path would
        // name the wrong file.
        if (length == 0 || length >= name.size()) {
            return std::wstring();
        }
        return ReadVersionLabel(std::wstring(name.data(), length));
    }();
    return label;
}

// Draws the art at the window's client size and makes it the window's layered content. Returns
// true when the content is current, including when nothing had to be drawn, and false when the
// window is not a welcome window, is empty or a step failed.
bool RenderWelcomeLayered(HWND window, const WelcomeArt& art) {
    if (!window || !IsWindow(window) || !GetPropW(window, kPropFirstLaunchWelcome)) {
        return false;
    }
    RECT client{};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Both recorded sizes must match; then the layered content Windows keeps is still right and
    // the costly scaling is skipped.
    if (GetPropertyValue(window, kPropWelcomePixelWidth) == width &&
        GetPropertyValue(window, kPropWelcomePixelHeight) == height) {
        return true;
    }

    ScreenDc screen;
    if (!screen.Get()) {
        return false;
    }
    UniqueDc memory(CreateCompatibleDC(screen.Get()));
    if (!memory) {
        return false;
    }
    const BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    UniqueBitmap dib(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) {
        return false;
    }
    // Declared after the device context and the bitmap, so it is destroyed before either of them;
    // GDI does not delete a bitmap that is still selected.
    const ScopedGdiSelection selected(memory.Get(), dib.Get());

    const RECT full{0, 0, width, height};
    if (!PaintWelcomeArt(memory.Get(), full, true, art)) {
        FillWelcomeFallback(memory.Get(), full);
    }
    // GDI may batch its drawing calls. They must be finished before the loop touches the bitmap's
    // memory directly.
    GdiFlush();
    // GDI leaves the alpha bytes undefined; the overlay is opaque.
    auto* pixel = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0, count = static_cast<std::size_t>(width) * height; i < count; ++i) {
        // Sets alpha to 255 and leaves the colour alone, so 0x00060B18 becomes 0xFF060B18.
        // UpdateLayeredWindow expects colours premultiplied by alpha, and at 255 the premultiplied
        // value equals the plain one.
        pixel[i] |= 0xFF000000u;
    }
    SIZE size{width, height};
    POINT origin{0, 0};
    // The constant alpha of 255 adds no fading of its own, so the pixels' alpha alone decides.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    const bool updated =
        UpdateLayeredWindow(window, screen.Get(), nullptr, &size, memory.Get(), &origin, 0, &blend, ULW_ALPHA) != FALSE;
    // The size is recorded only after success, so a failed update is drawn again on the next call.
    if (updated) {
        SetPropertyValue(window, kPropWelcomePixelWidth, width);
        SetPropertyValue(window, kPropWelcomePixelHeight, height);
    }
    return updated;
}

bool RenderWelcomeLayered(HWND window) { return RenderWelcomeLayered(window, ProgramWelcomeArt()); }
