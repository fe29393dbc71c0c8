// The diagnostics display and the watchdog's prelude against the bare calls they stand
// on, paired in one run:
// - LayoutHud (which draws) of a full diagnostics text against the GDI+ and GDI calls
//   any layout and drawing of that panel must make: one measurement at the size that
//   fits, the window placed, a 32-bpp DIB, the panel, buttons, glyphs and text drawn,
//   UpdateLayeredWindow;
// - SetHudText with the text it already shows against a bare comparison of the strings;
// - a message through the main window's procedure inside a modal move loop (the
//   watchdog's prelude stamps it) against DispatchMessageW of it to a window that only
//   calls DefWindowProcW.
#include "BenchClock.h"

#include "common/TopDownDib.h"
#include "diagnostics/DiagnosticsSession.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"
#include "HostTestAccess.h"

#include <gdiplus.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr int kPairs = 15;
constexpr UINT kProbeMessage = WM_APP + 0x3F0;  // handled by nobody: DefWindowProcW answers

std::wstring FullText() {
    std::wstring text;
    for (int line = 0; line < 23; ++line) {
        text += L"Line " + std::to_wstring(line) + L": PQ active=NO, bits=8, DXGI color=0, peak=0 nits, frames=123\r\n";
    }
    return text;
}

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The calls a layout and drawing of the panel must make, with the same sizes and text.
class BarePanel {
public:
    BarePanel(HWND window, const std::wstring& text) : Window(window), Text(text) {}

    bool Draw(int width, int height) {
        using namespace Gdiplus;
        HDC screen = GetDC(nullptr);
        bool ok = screen != nullptr;
        const std::wstring shown = L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS   Ctrl+Shift+I\n" + Text;
        {
            Graphics measuring(screen);
            FontFamily family(L"Consolas");
            Font font(&family, 12.0f, FontStyleRegular, UnitPixel);
            StringFormat format;
            RectF box;
            ok = ok && measuring.MeasureString(shown.c_str(), static_cast<INT>(shown.size()), &font,
                                               RectF(0, 0, width - 76.0f, 12000.0f), &format, &box) == Ok;
        }
        ok = ok && SetWindowPos(Window, HWND_TOP, 12, 82, width, height, SWP_NOOWNERZORDER | SWP_NOACTIVATE);
        HDC memory = CreateCompatibleDC(screen);
        const BITMAPINFO info = TopDownDibInfo(width, height);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ok = ok && memory && bitmap;
        if (ok) {
            HGDIOBJ previous = SelectObject(memory, bitmap);
            std::memset(bits, 0, static_cast<std::size_t>(width) * height * 4);
            {
                Graphics graphics(memory);
                graphics.SetSmoothingMode(SmoothingModeAntiAlias);
                graphics.SetTextRenderingHint(TextRenderingHintAntiAliasGridFit);
                GraphicsPath panel;
                panel.AddArc(0.5f, 0.5f, 14.0f, 14.0f, 180, 90);
                panel.AddArc(width - 15.5f, 0.5f, 14.0f, 14.0f, 270, 90);
                panel.AddArc(width - 15.5f, height - 15.5f, 14.0f, 14.0f, 0, 90);
                panel.AddArc(0.5f, height - 15.5f, 14.0f, 14.0f, 90, 90);
                panel.CloseFigure();
                SolidBrush fill(Color(103, 0x23, 0x27, 0x2C));
                Pen border(Color(0x5E, 0xDF, 0xEA, 0xF6), 1.1f);
                graphics.FillPath(&fill, &panel);
                graphics.DrawPath(&border, &panel);
                SolidBrush face(Color(0x18, 0xF0, 0xF2, 0xFC));
                for (const float left : {width - 46.0f, width - 24.0f}) {
                    GraphicsPath button;
                    button.AddArc(left, 6.0f, 8.0f, 8.0f, 180, 90);
                    button.AddArc(left + 10.0f, 6.0f, 8.0f, 8.0f, 270, 90);
                    button.AddArc(left + 10.0f, 16.0f, 8.0f, 8.0f, 0, 90);
                    button.AddArc(left, 16.0f, 8.0f, 8.0f, 90, 90);
                    button.CloseFigure();
                    graphics.FillPath(&face, &button);
                }
                Pen glyph(Color(0xC8, 0xFF, 0xFF, 0xFF), 1.3f);
                graphics.DrawLine(&glyph, width - 41.0f, 15.0f, width - 33.0f, 15.0f);
                graphics.DrawLine(&glyph, width - 19.0f, 11.0f, width - 11.0f, 19.0f);
                graphics.DrawLine(&glyph, width - 11.0f, 11.0f, width - 19.0f, 19.0f);
                FontFamily family(L"Consolas");
                Font font(&family, 12.0f, FontStyleRegular, UnitPixel);
                StringFormat format;
                format.SetTrimming(StringTrimmingEllipsisCharacter);
                SolidBrush ink(Color(0xF5, 0xEF, 0xF7, 0xFC));
                ok = graphics.DrawString(shown.c_str(), static_cast<INT>(shown.size()), &font,
                                         RectF(10, 8, width - 76.0f, height - 16.0f), &format, &ink) == Ok;
            }
            GdiFlush();
            POINT origin{0, 0};
            SIZE size{width, height};
            BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            ok = ok && UpdateLayeredWindow(Window, screen, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA);
            SelectObject(memory, previous);
        }
        if (bitmap) DeleteObject(bitmap);
        if (memory) DeleteDC(memory);
        if (screen) ReleaseDC(nullptr, screen);
        return ok;
    }

private:
    HWND Window;
    std::wstring Text;
};

HWND MakeWindow(const wchar_t* className, DWORD exStyle, DWORD style, HWND parent, int width, int height) {
    return CreateWindowExW(exStyle, className, L"", style, 0, 0, width, height, parent, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW bareClass{};
    bareClass.lpfnWndProc = BareProc;
    bareClass.hInstance = instance;
    bareClass.lpszClassName = L"BenchBare";
    RegisterClassW(&bareClass);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);

    const std::wstring text = FullText();
    HWND parent = MakeWindow(L"BenchBare", 0, WS_POPUP | WS_VISIBLE, nullptr, 1280, 720);
    DiagnosticsSession session;
    session.CreateHudWindow(parent);
    session.ToggleFromHotkey();
    session.LayoutHud(1280, 720);
    session.SetHudText(text);
    HWND hud = FindWindowExW(parent, nullptr, L"Z9IzevaVuvidaViewerDiagnostics", nullptr);
    RECT placed{};
    GetWindowRect(hud, &placed);
    HWND bareLayered = MakeWindow(L"BenchBare", WS_EX_LAYERED | WS_EX_TOOLWINDOW,
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE, parent, 500, 80);
    BarePanel bare(bareLayered, text);
    const int width = placed.right - placed.left;
    const int height = placed.bottom - placed.top;
    if (!hud || width != 1000 || height < 300) {
        summary.Invalid("LayoutHud + RenderHud of a full text", "the display did not take the full text");
    } else {
        const z9bench::Paired drawn = z9bench::RunPairs(
            kPairs, 4,
            [&] {
                session.LayoutHud(1280, 720);
                return IsWindowVisible(hud) != FALSE;
            },
            [&] { return bare.Draw(width, height); });
        summary.Ratio("LayoutHud + RenderHud vs bare GDI+ / GDI calls", drawn, 1.2);
    }

    const std::wstring shown = text;
    const z9bench::Paired unchanged = z9bench::RunPairs(
        kPairs, 20000,
        [&] {
            session.SetHudText(text);
            return true;
        },
        [&] {
            volatile bool same = shown == text;
            return same;
        });
    summary.Ratio("SetHudText, text unchanged vs string compare", unchanged, 1.2);
    session.Close();

    // The player's main window (engine deferred, so no libVLC is loaded), inside a move loop.
    const bool registered = RegisterVideoSurfaceClass(instance) && RegisterSettingsBackdropClass(instance) &&
                            RegisterMainWindowClass(instance);
    HWND main = registered ? CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW, 100, 80, 800,
                                             500, nullptr, nullptr, instance, nullptr)
                           : nullptr;
    PlayerHostWindow* host = main ? HostOf(main) : nullptr;
    HWND plain = MakeWindow(L"BenchBare", 0, WS_POPUP, nullptr, 10, 10);
    if (!host) {
        summary.Invalid("message through the prelude in a move loop", "no main window");
    } else {
        MSG toMain{main, kProbeMessage, 1, 2, 0, {}};
        MSG toPlain{plain, kProbeMessage, 1, 2, 0, {}};
        // Pairs of rounds on the same window: in the loop (the prelude stamps every
        // message) and outside it (the prelude reads one flag); the watchdog's flag
        // changes between the rounds, as WM_ENTERSIZEMOVE and WM_EXITSIZEMOVE set it.
        bool inLoop = false;
        const z9bench::Paired prelude = z9bench::RunPairs(
            kPairs * 2, 20000,
            [&] {
                if (!inLoop) Inside::MoveWatchdog(*host).SetModalLoop(inLoop = true);
                DispatchMessageW(&toMain);
                return true;
            },
            [&] {
                if (inLoop) Inside::MoveWatchdog(*host).SetModalLoop(inLoop = false);
                DispatchMessageW(&toMain);
                return true;
            });
        summary.Ratio("message in a move loop vs DispatchMessageW of it outside", prelude, 1.05);
        // The main window's whole procedure against one that only calls DefWindowProcW.
        const z9bench::Paired whole = z9bench::RunPairs(
            kPairs, 20000,
            [&] {
                if (!inLoop) Inside::MoveWatchdog(*host).SetModalLoop(inLoop = true);
                DispatchMessageW(&toMain);
                return true;
            },
            [&] {
                DispatchMessageW(&toPlain);
                return true;
            });
        summary.RatioFigure("main window procedure in a move loop vs DefWindowProcW alone", whole);
        Inside::MoveWatchdog(*host).SetModalLoop(false);
        DestroyWindow(main);
    }
    DestroyWindow(plain);
    DestroyWindow(parent);
    Gdiplus::GdiplusShutdown(token);
    return summary.Finish();
}
