// UI-thread cost of the main window's player messages and of a claim by id. A state
// message of the playing player, posted and dispatched to the real main window (its
// identity checks, the live state, the transport line, the captions), against the same
// post and dispatch to a bare window whose procedure makes the platform calls the handler
// cannot avoid (libVLC's player state, the repaint of a window of the same size), as a
// figure, and the handler alone, sent to each (goal 1.5), since the post and the repaint
// weigh most in the round. A posted payload's put and claim by id against the least such a
// table does: a put into and a search of 16 slots by id, each under a lock. The slowest
// handler while a switch waits for a stop scripted to take 3 s.
#include "common/AppMessageIds.h"
#include "common/PostedPayloadTable.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/SettingsBackdropWindow.h"
#include "mainwindow/VideoSurfaceWindow.h"
#include "mainwindow/WindowClassNames.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

using z9bench::PumpFor;
using z9bench::TempPath;

libvlc_media_player_t* BarePlayer = nullptr;
int BareHandled = 0;

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_VLC_STATE) {
        if (libvlc_media_player_get_state(BarePlayer) >= 0) ++BareHandled;
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Posts one message and dispatches what the queue holds for `window`.
bool PostAndDispatch(HWND window, WPARAM wParam, LPARAM lParam) {
    if (!PostMessageW(window, WM_APP_VLC_STATE, wParam, lParam)) return false;
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    return true;
}

using z9bench::PumpUntilPlaying;

struct Payload {
    std::uint64_t Generation = 0;
    std::int64_t TimeUs = 0;
};

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* messageName = "player state message vs bare post, dispatch, state, repaint";
    const char* claimName = "payload put and claim by id vs locked put and id search of 16 slots";
    const char* handlerName = "player state handler alone vs the bare handler, both sent";

    // The claim first: it needs no window.
    PostedPayloadTable<Payload, 16> table;
    std::mutex bareLock;
    struct Slot {
        std::uint64_t Id = 0;
        Payload Held;
    };
    Slot slots[16];
    std::size_t nextSlot = 0;
    std::uint64_t bareId = 0;
    // Claims by a search of every slot, as a claim of an id held last must.
    const auto bareClaim = [&](std::uint64_t id, Payload& out) {
        std::lock_guard<std::mutex> guard(bareLock);
        for (Slot& slot : slots) {
            if (slot.Id != id) continue;
            out = slot.Held;
            slot.Id = 0;
            return true;
        }
        return false;
    };
    const z9bench::Paired claim = z9bench::RunPairs(
        31, 2000,
        [&] {
            const std::uint64_t id = table.Put(Payload{7, 8});
            Payload out;
            return id != 0 && table.Claim(id, out) && !table.Claim(id, out);
        },
        [&] {
            const std::uint64_t id = ++bareId;
            {
                std::lock_guard<std::mutex> guard(bareLock);
                slots[nextSlot] = Slot{id, Payload{7, 8}};
                nextSlot = (nextSlot + 1) % 16;
            }
            Payload out;
            return bareClaim(id, out) && out.Generation == 7 && !bareClaim(id, out);
        });
    summary.Ratio(claimName, claim, 1.5);

    SetEnvironmentVariableW(L"STANDIN_VLC_KEEP_DESCRIPTORS", L"1");
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW bareClass{};
    bareClass.lpfnWndProc = BareProc;
    bareClass.hInstance = instance;
    bareClass.lpszClassName = L"Z9BenchBarePlayerMessages";
    bareClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    if (!RegisterVideoSurfaceClass(instance) || !RegisterSettingsBackdropClass(instance) ||
        !RegisterMainWindowClass(instance) || !RegisterClassW(&bareClass)) {
        summary.Invalid(messageName, "the window classes did not register");
        return summary.Finish();
    }
    MainWindowEnvironment environment;
    HWND window = CreateWindowExW(0, kMainWindowClass, kMainWindowTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                  640, 400, nullptr, nullptr, instance, &environment);
    // The same size and style as the main window, shown, so that its repaint costs the same.
    HWND bare = CreateWindowExW(0, bareClass.lpszClassName, L"", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 400,
                                nullptr, nullptr, instance, nullptr);
    PlayerHostWindow* host = window ? HostOf(window) : nullptr;
    const std::wstring clip = TempPath(L"z9-bench-messages.mkv");
    const std::wstring next = TempPath(L"z9-bench-messages-next.mkv");
    if (!host || !bare || !standin::WriteStandinMedia(clip, "duration=600000\nhang_stop=3000") ||
        !standin::WriteStandinMedia(next, "duration=600000")) {
        summary.Invalid(messageName, "the windows or the clip were not made");
        return summary.Finish();
    }
    ShowWindow(window, SW_SHOW);
    ShowWindow(bare, SW_SHOWNOACTIVATE);
    if (!host->OpenMediaRequest(clip, false, false) || !PumpUntilPlaying(*host, clip)) {
        summary.Invalid(messageName, "the clip did not play");
        return summary.Finish();
    }
    BarePlayer = Inside::Engine(*host).MediaPlayer();
    const LPARAM session = static_cast<LPARAM>(Inside::Engine(*host).PlayerSessionId());
    // A handled message rebuilds the chrome state: the mark a skipped one would leave.
    const auto handled = [&](auto&& deliver) {
        Inside::View(*host).ChromeState.MediaLoaded = false;
        return deliver() && !Inside::Open(*host).PlaybackHalted && Inside::View(*host).ChromeState.MediaLoaded;
    };
    const z9bench::Paired message = z9bench::RunPairs(
        31, 200, [&] { return handled([&] { return PostAndDispatch(window, 3, session); }); },
        [&] { return PostAndDispatch(bare, 3, session); });
    summary.RatioFigure(messageName, message);
    const z9bench::Paired handler = z9bench::RunPairs(
        31, 200, [&] { return handled([&] { return SendMessageW(window, WM_APP_VLC_STATE, 3, session) == 0; }); },
        [&] { return SendMessageW(bare, WM_APP_VLC_STATE, 3, session) == 0; });
    summary.Ratio(handlerName, handler, 1.5);
    PumpFor(50);  // the repaints the handlers asked for
    summary.Goal("bare state queries answered", std::to_string(BareHandled), "2 x 31 x 200",
                 BareHandled == 2 * 31 * 200);

    // While the switch waits for the clip's slow stop, no handling takes 2 ms of the UI
    // thread: the handler alone, sent (the repaint it asks for is the next paint's).
    double slowest = 0;
    bool waited = host->OpenMediaRequest(next, false, false);
    for (int call = 0; call < 200 && waited; ++call) {
        const LONGLONG start = z9bench::Ticks();
        SendMessageW(window, WM_APP_VLC_STATE, 4, session);
        slowest = std::max(slowest, z9bench::NanosOf(start, z9bench::Ticks()));
        waited = Inside::Engine(*host).GetSwitchStatus().SwitchWaitingForStop;
        PumpFor(1);
    }
    if (waited) {
        summary.Goal("slowest state handler while a stop is scripted slow", z9bench::Ms(slowest), "< 2 ms",
                     slowest < 2e6);
    } else {
        summary.Invalid("slowest state handler while a stop is scripted slow", "the switch did not wait");
    }

    DestroyWindow(bare);
    PostMessageW(window, WM_CLOSE, 0, 0);
    MSG queued;
    while (GetMessageW(&queued, nullptr, 0, 0) > 0) DispatchMessageW(&queued);
    DeleteFileW(clip.c_str());
    DeleteFileW(next.c_str());
    return summary.Finish();
}
