// The gallery window's WM_PAINT through its GDI road (the path bar of a five-level folder,
// the status band and its line) on a real shown gallery, against the same window's WM_PAINT
// answered by a subclass with bare FillRect, RoundRect and DrawTextW calls of the same
// texts and font (same window, children and clipping). Both are painted by InvalidateRect
// and UpdateWindow; the subclass passes the product's rounds on.
#include "BenchClock.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the bare paint draws: the gallery's own bar, segments, font and status line.
struct BareScene {
    // main fills the scene after the listing is applied and before the first measured round;
    // BandHeight alone keeps its initial value.
    RECT Bar{};
    std::vector<BreadcrumbSegment> Segments;
    std::wstring Status;
    // Borrowed from the Sort control or the stock objects, so the bench must not delete it.
    HFONT Font = nullptr;
    int BandHeight = 28;
} Scene;

// The stock DC_BRUSH takes its colour from the device context, so no brush is created or deleted
// for a fill.
void FillColour(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Chooses who answers the next WM_PAINT. Each round sets it before Repaint, and UpdateWindow
// delivers the message before it returns, so the flag can't change between the request and the
// paint.
bool BareRound = false;

LRESULT CALLBACK BareProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (!BareRound || message != WM_PAINT) return DefSubclassProc(window, message, wParam, lParam);
    PAINTSTRUCT paint{};
    // BeginPaint also validates the update region. Without it the window would stay invalid and
    // WM_PAINT would keep coming.
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    // The whole client is filled first; the bar and the band are then painted over it, so this
    // order matters.
    FillColour(dc, client, RGB(46, 49, 54));
    const HGDIOBJ oldFont = SelectObject(dc, Scene.Font);
    FillColour(dc, Scene.Bar, RGB(0x29, 0x2D, 0x36));
    const HGDIOBJ oldPen = SelectObject(dc, GetStockObject(DC_PEN));
    // With the null brush RoundRect draws only its outline and leaves the bar's fill as it is.
    const HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    SetDCPenColor(dc, RGB(0x4F, 0x69, 0x85));
    RoundRect(dc, Scene.Bar.left + 1, Scene.Bar.top + 1, Scene.Bar.right - 1, Scene.Bar.bottom - 1, 12, 12);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    // Otherwise DrawTextW would fill the background behind the letters with the context's
    // background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0xE0, 0xED, 0xFA));
    for (std::size_t i = 0; i < Scene.Segments.size(); ++i) {
        const auto& segment = Scene.Segments[i];
        // The right edge is converted from the sum, not from the width alone, so a segment
        // starting where this one ends gets the same pixel. With X 10.4 and width 20.3, both edges
        // come from 30.7.
        RECT rect{NearestInt(segment.X), Scene.Bar.top + 2, NearestInt(segment.X + segment.Width),
                  Scene.Bar.bottom - 2};
        DrawTextW(dc, segment.Label.c_str(), static_cast<int>(segment.Label.size()), &rect,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        // A chevron goes only between segments, in the 14 pixels after the label: five segments
        // get four.
        if (i + 1 < Scene.Segments.size()) {
            RECT chevron{rect.right, rect.top, rect.right + 14, rect.bottom};
            DrawTextW(dc, L"\u203A", 1, &chevron, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        }
    }
    RECT band = client;
    // In a client 800 pixels high the band starts at 772. The left indent comes after the fill, so
    // it moves the text but not the background.
    band.top = client.bottom - Scene.BandHeight;
    FillColour(dc, band, RGB(0x26, 0x2A, 0x31));
    band.left += 14;
    SetTextColor(dc, RGB(0x9F, 0xB4, 0xCA));
    DrawTextW(dc, Scene.Status.c_str(), static_cast<int>(Scene.Status.size()), &band,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The font is deselected before EndPaint gives the context back, as the handle belongs to
    // others.
    SelectObject(dc, oldFont);
    EndPaint(window, &paint);
    return 0;
}

// UpdateWindow sends WM_PAINT directly, past the queue, and returns once it is handled, so the
// timed call holds the whole paint. It sends nothing when the update region is empty, hence the
// invalidation each time.
bool Repaint(HWND window) { return InvalidateRect(window, nullptr, FALSE) && UpdateWindow(window); }

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* name = "gallery WM_PAINT (GDI road) vs bare FillRect, RoundRect, DrawTextW";
    // WS_VISIBLE matters here: a child of a hidden parent gets no WM_PAINT from UpdateWindow.
    const HWND main = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 1200, 800,
                                      nullptr, nullptr, nullptr, nullptr);
    // Without the Direct2D painter, so that the GDI road is what paints.
    PlayerGalleryEnvironment environment;
    // The factories must be replaced before the environment is moved into the gallery.
    environment.Painter.CreateGraphicsFactory = [](ID2D1Factory**) { return E_FAIL; };
    environment.Painter.CreateTextFactory = [](IDWriteFactory**) { return E_FAIL; };
    PlayerGalleryWindow gallery(std::move(environment));
    if (!main || !gallery.Create(main)) {
        summary.Invalid(name, "no gallery window");
        return summary.Finish();
    }
    gallery.RefreshTheme(false);
    SetWindowPos(gallery.GalleryWindow(), nullptr, 0, 0, 1200, 800, SWP_NOZORDER);
    gallery.Layout(1200, 800);
    gallery.Show(true);
    std::vector<GalleryEntry> entries(3);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].Name = L"clip" + std::to_wstring(i) + L".mp4";
        entries[i].FullPath = L"C:\\Videos\\Holidays\\2024\\Summer\\Beach\\" + entries[i].Name;
    }
    gallery.ApplyListing(L"C:\\Videos\\Holidays\\2024\\Summer\\Beach", entries, -1);

    const HWND window = gallery.GalleryWindow();
    // The procedure and the id 1 together identify the subclass, so the removal at the end has to
    // name the same pair.
    const bool subclassed = SetWindowSubclass(window, &BareProcedure, 1, 0) != FALSE;
    Scene.Bar = gallery.BreadcrumbBar();
    Scene.Segments = gallery.BreadcrumbState().Segments;
    Scene.Status = gallery.BuildStatusText();
    Scene.Font = reinterpret_cast<HFONT>(SendMessageW(gallery.ControlHandles().Sort, WM_GETFONT, 0, 0));
    // WM_GETFONT returns null for a control that uses the system font, so a stock font stands in.
    if (!Scene.Font) Scene.Font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    std::printf("%zu segments, status of %zu characters\n", Scene.Segments.size(), Scene.Status.size());
    // Without segments the bare side would draw no labels and the ratio would compare different
    // work, so the result is marked invalid.
    if (!subclassed || Scene.Segments.empty()) {
        summary.Invalid(name, "no subclass or no path bar");
        return summary.Finish();
    }
    summary.Ratio(name,
                  z9bench::RunPairs(
                      11, 40,
                      [&] {
                          BareRound = false;
                          return Repaint(window);
                      },
                      [&] {
                          BareRound = true;
                          return Repaint(window);
                      }),
                  1.2);
    // Removed while the window still exists, before Destroy.
    RemoveWindowSubclass(window, &BareProcedure, 1);
    gallery.Destroy();
    DestroyWindow(main);
    return summary.Finish();
}
