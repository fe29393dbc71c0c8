/*
 * Shows the cue for the current playback time in a layered child window that lets the mouse
 * through. Create must succeed before SetCues accepts anything; after that, Update drives
 * everything: it finds the text, computes the rectangle, renders when text or size changed, and
 * then places, shows and raises the window. The Rendered fields describe the bitmap last uploaded
 * and the Last fields the last placement, so an unchanged subtitle costs no new rendering. Clear
 * resets both groups, while Hide keeps them so that the same text can return without being drawn
 * again.
 */
#include "subtitles/PlayerSubtitleOverlay.h"

#include "common/ScopedGdiSelection.h"
#include "common/TopDownDib.h"
#include "common/UniqueGdiObject.h"
#include "common/WindowClassRegistration.h"
#include "subtitles/SubtitleOverlayRules.h"

#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// Changes the stacking order alone: position, size, activation and the owner's place stay as they
// are, so the zeros passed along with it are ignored.
constexpr UINT kRaiseFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

// GDI+ for the text renderer: started by the first rendering, shut down at process exit.
class TextRendererGdiplus {
public:
    TextRendererGdiplus() {
        const Gdiplus::GdiplusStartupInput input;  // version 1
        Started = Gdiplus::GdiplusStartup(&Token, &input, nullptr) == Gdiplus::Ok;
    }
    ~TextRendererGdiplus() {
        if (Started) Gdiplus::GdiplusShutdown(Token);
    }
    TextRendererGdiplus(const TextRendererGdiplus&) = delete;
    TextRendererGdiplus& operator=(const TextRendererGdiplus&) = delete;
    bool Started = false;

private:
    ULONG_PTR Token = 0;
};

// The local static runs startup once, and a failure is remembered: later renderings then fail
// without another attempt.
bool GdiplusReady() {
    static const TextRendererGdiplus gdiplus;
    return gdiplus.Started;
}

// The screen DC for one rendering.
class ScreenDc {
public:
    ScreenDc() : Dc(GetDC(nullptr)) {}
    ~ScreenDc() {
        if (Dc) ReleaseDC(nullptr, Dc);
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;
    HDC Dc;
};

// A DC from CreateCompatibleDC is deleted, unlike the one from GetDC above, which is released.
struct MemoryDcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
using UniqueMemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;

// Draws the outlined text into `bitmap` (premultiplied ARGB, transparent).
bool DrawOutlinedText(Gdiplus::Bitmap& bitmap, const std::wstring& text, std::int32_t width, std::int32_t height,
                      float scale) {
    Gdiplus::Graphics graphics(&bitmap);
    if (graphics.GetLastStatus() != Gdiplus::Ok) return false;
    graphics.Clear(Gdiplus::Color(0, 0, 0, 0));
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    const Gdiplus::FontFamily family(L"Segoe UI");
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    // Anchors the text to the bottom of the layout, so extra lines grow upwards.
    format.SetLineAlignment(Gdiplus::StringAlignmentFar);
    // Counts line breaks plus one: "a\nb" is 2 lines.
    const auto lines = static_cast<std::int32_t>(std::count(text.begin(), text.end(), L'\n')) + 1;
    const float size = SubtitleTextSize(height, lines, scale);
    // Leaves 14 pixels at each side, 4 above and 12 below, room for the half of the outline that
    // falls outside the letters.
    const Gdiplus::RectF layout(14.0f, 4.0f, static_cast<float>(width - 28), static_cast<float>(height - 16));
    Gdiplus::GraphicsPath path;
    // The text becomes a path because its contour has to be stroked as well as filled.
    path.AddString(text.c_str(), static_cast<INT>(text.size()), &family, Gdiplus::FontStyleBold, size, layout, &format);
    // An eighth of the text size within 3 to 7 pixels: size 40 gives 5, size 20 gives 2.5 raised
    // to 3, size 64 gives 8 cut to 7.
    Gdiplus::Pen outline(Gdiplus::Color{kSubtitleOutlineArgb}, std::clamp(size * 0.125f, 3.0f, 7.0f));
    outline.SetLineJoin(Gdiplus::LineJoinRound);
    const Gdiplus::SolidBrush fill{Gdiplus::Color(kSubtitleFillArgb)};
    // The pen is centred on the contour, so the fill must come second to cover its inner half; a 5
    // pixel pen leaves a border of about 2.5.
    graphics.DrawPath(&outline, &path);
    graphics.FillPath(&fill, &path);
    return graphics.GetLastStatus() == Gdiplus::Ok;
}

}  // namespace

LRESULT CALLBACK SubtitleOverlayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCHITTEST) return HTTRANSPARENT;  // the windows beneath take the mouse
    // Reports the background as erased, since the picture comes from the layered upload and not
    // from painting.
    if (message == WM_ERASEBKGND) return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

PlayerSubtitleOverlay::PlayerSubtitleOverlay(const Clock& clock, LayeredUpload upload) : Time(clock), Upload(upload) {}

PlayerSubtitleOverlay::~PlayerSubtitleOverlay() { Destroy(); }

bool PlayerSubtitleOverlay::Create(HWND mainWindow) {
    if (Window) return true;
    if (!mainWindow || !IsWindow(mainWindow)) return false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const WNDCLASSEXW windowClass = WindowClassRecord(kSubtitleOverlayClass, &SubtitleOverlayWndProc, instance);
    if (!RegisterWindowClass(windowClass, AlreadyRegistered::CountsAsSuccess)) return false;
    // Created without WS_VISIBLE and with a placeholder size; Update sizes and shows it once there
    // is text.
    Window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOPARENTNOTIFY,
                             kSubtitleOverlayClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 100, 100, mainWindow,
                             nullptr, instance, nullptr);
    return Window != nullptr;
}

void PlayerSubtitleOverlay::Destroy() {
    Clear();
    if (Window) DestroyWindow(Window);
    Window = nullptr;
}

void PlayerSubtitleOverlay::Clear() {
    Cues.clear();
    RenderedText.clear();
    RenderedWidth = RenderedHeight = 0;
    LastX = LastY = 0;
    LastActiveTick = 0;
    Visible = false;
    if (Window) ShowWindow(Window, SW_HIDE);
}

// An empty list or a missing window is refused before Clear runs, so the cues already loaded stay
// in place.
bool PlayerSubtitleOverlay::SetCues(std::vector<SubtitleCue>&& cues) {
    if (!Window || cues.empty()) return false;
    Clear();
    Cues = std::move(cues);
    return true;
}

void PlayerSubtitleOverlay::SetTextScale(float scale) {
    TextScale = std::clamp(scale, 0.65f, 1.15f);
    // Forgetting the text makes the next Update with an active cue render at the new scale, even
    // if the words are the same.
    RenderedText.clear();
}

void PlayerSubtitleOverlay::RaiseZOrder() {
    if (Visible && Window) SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, kRaiseFlags);
}

void PlayerSubtitleOverlay::Hide() {
    if (Visible && Window) ShowWindow(Window, SW_HIDE);
    Visible = false;
}

// Called with the playback time and the client size in pixels; any condition that rules out a
// subtitle hides the window but keeps the cues.
void PlayerSubtitleOverlay::Update(std::int64_t timeUs, std::int32_t clientWidth, std::int32_t clientHeight,
                                   bool allowed, std::int32_t bottomLimit, std::int32_t gap) {
    if (!Window || Cues.empty() || timeUs < 0 || !allowed || clientWidth < kSubtitleMinClientWidth ||
        clientHeight < kSubtitleMinClientHeight) {
        Hide();
        return;
    }
    const std::wstring text = FindActiveCueText(Cues, timeUs);
    if (text.empty()) {
        if (!Visible) return;
        // Between two cues the old text stays up for a short time, so closely spaced cues do not
        // make the window blink. A tick of 0 means that no cue has been active since Clear.
        if (LastActiveTick != 0 && Time.Now() - LastActiveTick < kSubtitleBridgeMs) return;
        Hide();
        return;
    }
    LastActiveTick = Time.Now();
    const SubtitleOverlayRect rect = ComputeSubtitleOverlayRect(clientWidth, clientHeight, bottomLimit, gap);
    if (rect.Height == 0) {
        Hide();
        return;
    }
    bool rendered = false;
    // Position is left out of this test: a subtitle that only moves keeps its bitmap and is just
    // placed again below.
    if (text != RenderedText || rect.Width != RenderedWidth || rect.Height != RenderedHeight) {
        if (!RenderText(text, rect.Width, rect.Height)) {
            Hide();
            return;
        }
        // Recorded only after success, so a failed rendering is tried again at the next Update.
        RenderedText = text;
        RenderedWidth = rect.Width;
        RenderedHeight = rect.Height;
        rendered = true;
    }
    if (rect.X != LastX || rect.Y != LastY || rendered || !Visible) {
        SetWindowPos(Window, HWND_TOP, rect.X, rect.Y, rect.Width, rect.Height,
                     SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    }
    LastX = rect.X;
    LastY = rect.Y;
    Visible = true;
    // Runs even when nothing changed, because a sibling window may have been raised above the
    // subtitle since the last call.
    SetWindowPos(Window, HWND_TOP, 0, 0, 0, 0, kRaiseFlags);
}

// Draws with GDI+ into a bitmap of its own, copies the pixels into a DIB section and uploads that.
// Every failure returns false, and the destructors release what was acquired.
bool PlayerSubtitleOverlay::RenderText(const std::wstring& text, std::int32_t width, std::int32_t height) {
    if (!Window || text.empty() || width <= 0 || height <= 0) return false;
    if (!GdiplusReady()) return false;
    const ScreenDc screen;
    if (!screen.Dc) return false;
    const UniqueMemoryDc memory(CreateCompatibleDC(screen.Dc));
    if (!memory) return false;
    const BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    const UniqueGdiObject<HBITMAP> dib(CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return false;
    // Declared after the DC and the bitmap, so the selection is undone first; GDI does not delete
    // a bitmap that is still selected into a DC.
    const ScopedGdiSelection selected(memory.get(), dib.Get());
    // At 4 bytes a pixel the DIB rows need no padding: a width of 800 gives 3200 bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    {
        Gdiplus::Bitmap bitmap(width, height, PixelFormat32bppPARGB);
        if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
        if (!DrawOutlinedText(bitmap, text, width, height, TextScale)) return false;
        const Gdiplus::Rect whole(0, 0, width, height);
        Gdiplus::BitmapData data{};
        if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
            return false;
        }
        // Copied row by row because the GDI+ stride may differ from the DIB's row length. The
        // pixels are already premultiplied, as AC_SRC_ALPHA below requires.
        for (std::int32_t row = 0; row < height; ++row) {
            std::memcpy(static_cast<std::uint8_t*>(bits) + rowBytes * static_cast<std::size_t>(row),
                        static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(data.Stride) * row,
                        rowBytes);
        }
        bitmap.UnlockBits(&data);
    }
    // No destination: the window stays where it is. A child's screen position given here
    // is taken as parent-client coordinates by some systems and moves the window away.
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return Upload(Window, screen.Dc, nullptr, &size, memory.get(), &origin, 0, &blend, ULW_ALPHA) != FALSE;
}
