// The welcome art: the program's PNG resource 201, decoded once per process, painted
// fitted inside a rectangle with the two captions under it (the welcome overlay) or
// filling it without captions (the settings backdrop), and rendered into the layered
// welcome overlay. UI thread only; the one-time loads are thread-safe statics.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <wrl/client.h>

#include <memory>
#include <string>

namespace Gdiplus {
class Bitmap;
}

inline constexpr int kWelcomeArtResourceId = 201;
inline constexpr COLORREF kWelcomeFallbackFill = 0x271810;  // red 16, green 24, blue 39

// One decoded copy of the picture with the GDI+ session and the stream it lives on.
class WelcomeArt {
public:
    WelcomeArt() = default;
    ~WelcomeArt();  // deletes the bitmap, releases the stream, then shuts GDI+ down
    WelcomeArt(const WelcomeArt&) = delete;
    WelcomeArt& operator=(const WelcomeArt&) = delete;

    // Starts GDI+ and decodes resource 201 (RT_RCDATA) of `module`; never fails
    // outwards: a missing or undecodable resource leaves Picture() null. Call once.
    void Load(HMODULE module);
    Gdiplus::Bitmap* Picture() const { return Bitmap.get(); }

private:
    ULONG_PTR GdiplusToken = 0;               // 0 when GDI+ did not start
    Microsoft::WRL::ComPtr<IStream> Stream;   // owns the global block holding the PNG bytes
    std::unique_ptr<Gdiplus::Bitmap> Bitmap;  // null when loading failed
};

// The program's own art, loaded from its module on first use and kept until exit.
const WelcomeArt& ProgramWelcomeArt();

// Where the picture and its captions land in a rectangle: computed, not drawn.
struct WelcomeArtLayout {
    int DrawnLeft = 0;
    int DrawnTop = 0;
    int DrawnWidth = 0;
    int DrawnHeight = 0;
    float CaptionX = 0;     // both captions are centred on this x
    float CaptionY = 0;     // "Open a video  •  Ctrl+O"
    float CaptionSize = 0;  // pixels
    float VersionY = 0;     // the version label
    float VersionSize = 0;  // pixels
};
// The picture's box is fitted inside the rectangle (contain) or covers it (cover); a
// cover box may start above or left of the rectangle. The rectangle must not be empty.
WelcomeArtLayout ComputeWelcomeArtLayout(int pictureWidth, int pictureHeight, const RECT& rect, bool contain);

// Fills `rect` with kWelcomeFallbackFill: what shows wherever the art cannot be drawn.
void FillWelcomeFallback(HDC dc, const RECT& rect);

// Paints `art` into `rect` on `dc`, with the captions when `contain`; true when the
// picture itself was drawn (false leaves at most the background fill).
bool PaintWelcomeArt(HDC dc, const RECT& rect, bool contain, const WelcomeArt& art);
// The program's art fitted inside, with captions (the welcome overlay).
bool PaintWelcomeArtContain(HDC dc, const RECT& rect);
// The program's art covering the rectangle, no captions (the settings backdrop).
bool PaintWelcomeArtCover(HDC dc, const RECT& rect);

// "v" and the file version of `moduleFile` (major.minor.build, plus .revision when not
// 0); empty when the file has no usable version block.
std::wstring ReadVersionLabel(const std::wstring& moduleFile);
// The program's own label, built on first use and kept for the rest of the process.
const std::wstring& BuildVersionLabel();

// Renders the art (or the plain fallback fill) into the layered `window` at its client
// size, while its Z9ER_FirstLaunchWelcome is set; a size already rendered is not
// rendered again. True when the window shows it at its current size; callers that get
// false invalidate the window instead.
bool RenderWelcomeLayered(HWND window, const WelcomeArt& art);
bool RenderWelcomeLayered(HWND window);  // with the program's art
