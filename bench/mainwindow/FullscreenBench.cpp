// Fullscreen and the window aspect fit of a real main window, each against the bare
// platform calls it cannot avoid, in the same run: a smooth transition's tick (half way
// through the animation) against its CreateRectRgn and SetWindowRgn (goal 1.2), with the
// heap allocations of the ticks counted (goal 0 with diagnostics off); a fast toggle with
// the welcome art dismissed, as while a video plays, against one SetWindowLongPtrW and
// SetWindowPos each way on a bare window of the same size (goal 1.2; with the art showing
// each toggle renders it again for the new size, reported as a figure); an armed envelope
// pass on a window already fitted to a stand-in clip against every platform and engine
// call it makes, the monitor's look-up included (goal 1.5).
#include "common/MainWindowTimerIds.h"
#include "mainwindow/FullscreenTransition.h"

#include "BenchAllocations.h"
#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

namespace {

using z9bench::Allocations;

// A clock the benchmark sets: the ticks all land at the same point of the animation.
class HeldClock final : public Clock {
public:
    std::uint64_t Now() const override { return Value.load(); }
    void SleepFor(std::uint32_t milliseconds) const override { Sleep(milliseconds); }
    mutable std::atomic<std::uint64_t> Value{GetTickCount64()};
};

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* tickName = "smooth transition tick vs CreateRectRgn + SetWindowRgn";
    const char* allocName = "heap allocations in 1000 ticks, diagnostics off";
    const char* toggleName = "fast ToggleFullscreen vs SetWindowLongPtrW + SetWindowPos";
    const char* envelopeName = "armed envelope pass vs all the calls it makes (engine's SetViewMode included)";
    auto invalid = [&](const char* why) {
        for (const char* name : {tickName, allocName, toggleName, envelopeName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    HeldClock clock;
    MainWindowEnvironment environment;
    environment.Time = &clock;
    z9bench::BenchMainWindow main(environment);
    PlayerHostWindow* host = main.Host();
    if (!host) return invalid("the main window was not made");
    Inside::Settings(*host).Modern = true;
    z9bench::PumpFor(200);

    // The tick: an entry held at 120 ms, so every tick makes and sets one region.
    Inside::Settings(*host).SmoothFullscreenTransitions = true;
    host->ToggleFullscreen();
    if (!Inside::FullscreenTransition(*host).Active) return invalid("the smooth entry did not start");
    KillTimer(main.Window, TIMER_FULLSCREEN_TRANSITION);  // only the benchmark ticks
    clock.Value.store(Inside::FullscreenTransition(*host).StartTick + 120);
    const RECT half{20, 20, 1440, 840};
    const z9bench::Paired tick = z9bench::RunPairs(
        21, 200,
        [&] {
            host->OnFullscreenTransitionTick();
            return Inside::FullscreenTransition(*host).Active;
        },
        [&] {
            HRGN region = CreateRectRgn(half.left, half.top, half.right, half.bottom);
            if (!region) return false;
            if (!SetWindowRgn(main.Window, region, FALSE)) {
                DeleteObject(region);
                return false;
            }
            return true;
        });
    summary.Ratio(tickName, tick, 1.2);
    const long long before = Allocations.load();
    for (int i = 0; i < 1000; ++i) host->OnFullscreenTransitionTick();
    const long long allocated = Allocations.load() - before;
    summary.Goal(allocName, std::to_string(allocated), "0",
                 allocated == 0 && Inside::FullscreenTransition(*host).Active);
    clock.Value.store(Inside::FullscreenTransition(*host).StartTick + 1000);
    host->OnFullscreenTransitionTick();
    if (Inside::FullscreenTransition(*host).Active || !Inside::Frame(*host).Fullscreen)
        return invalid("the entry did not finish");

    // The fast toggle, alternating exit and entry; the bare side restyles a plain window.
    Inside::Settings(*host).SmoothFullscreenTransitions = false;
    host->ToggleFullscreen();
    RECT windowed{};
    GetWindowRect(main.Window, &windowed);
    HWND bare = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, windowed.left, windowed.top,
                                windowed.right - windowed.left, windowed.bottom - windowed.top, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    const LONG_PTR bareWindowed = GetWindowLongPtrW(bare, GWL_STYLE);
    const LONG_PTR barePopup = (bareWindowed & ~WS_OVERLAPPEDWINDOW) | WS_POPUP | WS_CLIPCHILDREN;
    bool bareFullscreen = false;
    const auto toggleProduct = [&] {
        const bool was = Inside::Frame(*host).Fullscreen;
        host->ToggleFullscreen();
        return Inside::Frame(*host).Fullscreen != was;
    };
    const auto toggleBare = [&] {
        bareFullscreen = !bareFullscreen;
        SetWindowLongPtrW(bare, GWL_STYLE, bareFullscreen ? barePopup : bareWindowed);
        const RECT& r = bareFullscreen ? RECT{0, 0, 1920, 1080} : windowed;
        return SetWindowPos(bare, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                            SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED) != FALSE;
    };
    const bool artShown = host->IsWelcomeOverlayShowing();
    const z9bench::Paired toggleWithArt = z9bench::RunPairs(21, 20, toggleProduct, toggleBare);
    summary.RatioFigure("fast ToggleFullscreen with the welcome art showing", toggleWithArt);
    HideWelcomeArt(Inside::VideoSurface(*host));
    if (!artShown || host->IsWelcomeOverlayShowing()) return invalid("the welcome art was not shown, then dismissed");
    const z9bench::Paired toggle = z9bench::RunPairs(21, 20, toggleProduct, toggleBare);
    summary.Ratio(toggleName, toggle, 1.2);
    DestroyWindow(bare);
    if (Inside::Frame(*host).Fullscreen) host->ToggleFullscreen();

    // The envelope on a window already fitted to the clip: each pass decides again.
    const std::wstring clip = z9bench::TempPath(L"z9-bench-fullscreen-wide.mkv");
    if (!standin::WriteStandinMedia(clip, "duration=600000\nsar=4:3")) return invalid("could not write the clip");
    if (!host->OpenMediaRequest(clip, false, false) || !z9bench::PumpUntilPlaying(*host, clip)) {
        return invalid("the clip did not play");
    }
    Inside::View(*host).TitlebarActive = true;
    host->ApplyWindowAspectEnvelope();
    if (Inside::Aspect(*host).Armed) return invalid("the first envelope pass did not decide");
    RECT fitted{};
    GetWindowRect(main.Window, &fitted);
    const auto envelopePass = [&] {
        host->RequestViewModeApply(clip, false);
        host->ApplyWindowAspectEnvelope();
        RECT now{};
        GetWindowRect(main.Window, &now);
        return !Inside::Aspect(*host).Armed && EqualRect(&now, &fitted);
    };
    // The three reads alone leave out the monitor look-up the pass must make: a figure.
    const z9bench::Paired envelope = z9bench::RunPairs(21, 50, envelopePass, [&] {
        RECT window{};
        RECT client{};
        const bool read = GetWindowRect(main.Window, &window) && GetClientRect(Inside::VideoSurface(*host), &client);
        return read && Inside::Engine(*host).CollectMediaInfo().Width != 0;
    });
    summary.RatioFigure("armed envelope pass vs GetWindowRect + GetClientRect + CollectMediaInfo", envelope);
    const z9bench::Paired envelopeCalls = z9bench::RunPairs(21, 50, envelopePass, [&] {
        RECT window{};
        RECT client{};
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        const bool read = GetWindowRect(main.Window, &window) && GetClientRect(Inside::VideoSurface(*host), &client) &&
                          IsWindow(main.Window) && !IsIconic(main.Window) && !IsZoomed(main.Window) &&
                          GetMonitorInfoW(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), &monitor) &&
                          GetDpiForWindow(main.Window) != 0 && GetWindowRect(main.Window, &window) &&
                          GetClientRect(Inside::VideoSurface(*host), &client);
        const bool media =
            Inside::Engine(*host).CollectMediaInfo().Width != 0 && !Inside::Engine(*host).CurrentMediaPath().empty();
        Inside::Engine(*host).SetViewMode(0);
        return read && media;
    });
    summary.Ratio(envelopeName, envelopeCalls, 1.5);
    return summary.Finish();
}
