// UI-thread cost of the media open road on the stand-in runtime: an open that switches
// away from a playing file whose stop is scripted to take a second, and one seek, each
// against the bare libVLC calls it makes, in alternating rounds of the same run. The
// stand-in keeps each file's descriptor once read, so that making a media reads no file,
// as with libVLC, and the ratio shows the engine's own work. The switch must never wait
// for the stop: its slowest call is reported too.
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"

#include "BenchClock.h"
#include "BenchEngine.h"
#include "StandinMedia.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace {

using z9bench::NanosOf;
using z9bench::PumpFor;
using z9bench::TempPath;
using z9bench::Ticks;

bool WaitForState(VlcBackend& engine, int state, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (GetTickCount64() < end) {
        engine.PumpPendingMediaSwitch();
        if (engine.GetPlayerState() == state && !engine.GetSwitchStatus().MediaPending) return true;
        PumpFor(10);
    }
    return false;
}

// The previous media has not stopped yet: its stop is queued or under way.
bool StillStopping(int state) {
    return state == libvlc_Opening || state == libvlc_Playing || state == libvlc_Paused || state == libvlc_Stopping;
}

// Runs `call` and keeps the longest time it took in `slowest`.
template <typename Call>
bool Timed(double& slowest, Call&& call) {
    const LONGLONG start = Ticks();
    const bool ok = call();
    slowest = std::max(slowest, NanosOf(start, Ticks()));
    return ok;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* openName = "OpenMedia switching from a playing file";
    const char* seekName = "Seek on a playing file";
    const char* slowestName = "slowest OpenMedia during a 1 s stop";
    auto invalid = [&](const char* why) {
        for (const char* name : {openName, seekName, slowestName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    SetEnvironmentVariableW(L"STANDIN_VLC_KEEP_DESCRIPTORS", L"1");

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"Z9BenchVideo";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"Z9BenchVideo", L"bench", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 320, 180,
                                nullptr, nullptr, nullptr, nullptr);

    const std::wstring slow = TempPath(L"z9-bench-slow-stop.mkv");
    const std::wstring next = TempPath(L"z9-bench-next.mkv");
    if (!standin::WriteStandinMedia(slow, "duration=600000\nhang_stop=1000") ||
        !standin::WriteStandinMedia(next, "duration=600000"))
        return invalid("could not write the media files");
    const std::string nextUtf8 = WideToUtf8(next);

    VlcBackend engine;
    if (!z9bench::StartNativeEngine(engine, window)) return invalid("the engine did not start");
    auto waitingForStop = [&engine] { return engine.GetSwitchStatus().SwitchWaitingForStop; };
    if (!engine.OpenMedia(slow) || !WaitForState(engine, libvlc_Playing, 5000))
        return invalid("the first media did not play");

    // The first open sends the stop; every further one replaces the pending media while
    // the stop takes its second, which is what the rounds time. `previous` is the bare
    // side's pending media; making it reads and keeps the descriptor of `next`.
    double slowest = 0, bareSlowest = 0;
    libvlc_media_t* previous = libvlc_media_new_path(nextUtf8.c_str());
    if (previous == nullptr || !Timed(slowest, [&] { return engine.OpenMedia(next) && waitingForStop(); }))
        return invalid("the switch did not wait for the stop");
    const z9bench::Paired open = z9bench::RunPairs(
        25, 40, [&] { return Timed(slowest, [&] { return engine.OpenMedia(next) && waitingForStop(); }); },
        [&] {
            return Timed(bareSlowest, [&] {
                libvlc_media_t* media = libvlc_media_new_path(nextUtf8.c_str());
                if (media == nullptr) return false;
                libvlc_media_add_option(media, ":file-caching=1500");
                const int state = libvlc_media_player_get_state(engine.MediaPlayer());
                libvlc_media_release(std::exchange(previous, media));
                return StillStopping(state);
            });
        });
    libvlc_media_release(previous);
    const bool stillStopping = waitingForStop();

    if (!WaitForState(engine, libvlc_Playing, 5000)) return invalid("the switch did not complete");
    std::int64_t target = 1000000;
    const z9bench::Paired seek = z9bench::RunPairs(
        25, 40,
        [&] {
            engine.Seek(target);
            const TransportStatus transport = engine.GetTransportStatus();
            const bool sent = transport.LastSeekTargetUs == target && transport.LastSeekMediaToken != 0;
            target += 1000;
            return sent;
        },
        [&] {
            libvlc_media_player_t* player = engine.MediaPlayer();
            libvlc_media_player_get_state(player);
            libvlc_media_player_get_time(player);
            const bool sent = libvlc_media_player_set_time(player, target, false) == 0;
            target += 1000;
            return sent;
        });

    summary.Ratio(openName, open, 1.5);
    summary.Ratio(seekName, seek, 1.5);
    summary.Figure("slowest bare switch calls", z9bench::Ms(bareSlowest));
    summary.Goal(slowestName, z9bench::Ms(slowest) + (stillStopping ? ", stop still running" : ", stop had ended"),
                 "<= 5 ms while the stop runs", slowest <= 5e6 && stillStopping);

    engine.Teardown();
    DestroyWindow(window);
    DeleteFileW(slow.c_str());
    DeleteFileW(next.c_str());
    return summary.Finish();
}
