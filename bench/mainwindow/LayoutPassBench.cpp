// An unlogged layout pass of the main window (diagnostics off, nothing changed) against
// the bare calls it makes on the same windows with the same arguments: GetClientRect,
// MonitorFromWindow, GetDpiForWindow, the two MoveWindow calls of the video step, the
// hidden diagnostics display's one measurement of its title on the screen and its
// SetWindowPos, and the two SetWindowPos calls that keep the welcome overlay right above
// the surface (goal 1.2); each product pass is checked to have reached its glass step.
// The pass must read no clock: the window's clock counts its reads.
#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "HostTestAccess.h"

#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <string>

namespace {

class CountingClock final : public Clock {
public:
    std::uint64_t Now() const override {
        Reads.fetch_add(1);
        return GetTickCount64();
    }
    void SleepFor(std::uint32_t milliseconds) const override { Sleep(milliseconds); }
    mutable std::atomic<int> Reads{0};
};

}  // namespace

int main() {
    z9bench::Summary summary;
    CountingClock clock;
    MainWindowEnvironment environment;
    environment.Time = &clock;
    z9bench::BenchMainWindow main(environment);
    PlayerHostWindow* host = main.Host();
    if (!host || !host->IsWelcomeOverlayShowing() ||
        !FindWindowExW(main.Window, nullptr, L"Z9IzevaVuvidaViewerDiagnostics", nullptr)) {
        summary.Invalid("layout pass", "the main window, its welcome art or its display was not created");
        return summary.Finish();
    }
    z9bench::PumpFor(300);
    host->LayoutChildren();
    const int readsBefore = clock.Reads.load();

    const HWND window = main.Window;
    const HWND surface = Inside::VideoSurface(*host);
    const HWND overlay = Inside::WelcomeOverlay(*host);
    const HWND hud = FindWindowExW(window, nullptr, L"Z9IzevaVuvidaViewerDiagnostics", nullptr);
    RECT hudRect{};
    GetWindowRect(hud, &hudRect);
    const std::wstring title = L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS   Ctrl+Shift+I\n";
    const auto measureDisplay = [&](const RECT& client) {
        HDC screen = GetDC(nullptr);
        Gdiplus::Status status = Gdiplus::GenericError;
        {
            Gdiplus::Graphics graphics(screen);
            Gdiplus::FontFamily family(L"Consolas");
            Gdiplus::StringFormat format;
            Gdiplus::Font font(&family, 12.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
            Gdiplus::RectF box;
            status = graphics.MeasureString(title.c_str(), static_cast<INT>(title.size()), &font,
                                            Gdiplus::RectF(0, 0, client.right - 100.0f, 12000.0f), &format, &box);
        }
        ReleaseDC(nullptr, screen);
        return status == Gdiplus::Ok && SetWindowPos(hud, HWND_TOP, 12, 82, hudRect.right - hudRect.left,
                                                     hudRect.bottom - hudRect.top, SWP_NOOWNERZORDER | SWP_NOACTIVATE);
    };
    constexpr UINT kKeep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    const z9bench::Paired result = z9bench::RunPairs(
        41, 200,
        [&] {
            // A mark the pass's glass step, near its end, must overwrite.
            Inside::View(*host).GpuGlass.MatteStrength = -1;
            host->LayoutChildren();
            return Inside::View(*host).GpuGlass.MatteStrength == Inside::Settings(*host).UiMatteGlassPercent;
        },
        [&] {
            RECT client{};
            const bool read = GetClientRect(window, &client) != FALSE;
            const bool monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST) != nullptr;
            const bool dpi = GetDpiForWindow(window) != 0;
            return read && monitor && dpi && MoveWindow(surface, 0, 0, client.right, client.bottom, TRUE) &&
                   MoveWindow(overlay, 0, 0, client.right, client.bottom, TRUE) && measureDisplay(client) &&
                   SetWindowPos(overlay, HWND_BOTTOM, 0, 0, 0, 0, kKeep | SWP_SHOWWINDOW) &&
                   SetWindowPos(surface, overlay, 0, 0, 0, 0, kKeep);
        });
    summary.Ratio("unlogged layout pass vs its bare calls", result, 1.2);
    const int reads = clock.Reads.load() - readsBefore;
    summary.Goal("clock reads in unlogged layout passes", std::to_string(reads), "0", reads == 0);
    return summary.Finish();
}
