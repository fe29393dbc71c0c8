// UI-thread cost of two renderer changes on the stand-in runtime, each against the bare
// calls it makes, in alternating rounds of the same run:
// - the switch to libVLC's own output on a prepared preflight: the release of the player
//   and the engine's output, the player on the prepared instance, set_hwnd, volume, rate,
//   the media and play; no libvlc_new may run while it is timed;
// - a VSR change rebuilt around the playing file: the release, a new output session, a
//   libvlc_new with the same options, the player with the output's callbacks, volume,
//   rate, the media and play.
// The output's session (devices, swap chain, shader builds) is the output's own
// Initialize on both sides; its cost against the bare Direct3D calls is the video
// output benchmark's.
#include "engine/RuntimeEnvironment.h"
#include "engine/VlcBackend.h"

#include "BenchClock.h"
#include "BenchEngine.h"
#include "StandinMedia.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

using z9bench::NanosOf;
using z9bench::PumpFor;
using z9bench::Ticks;

template <typename T>
T StandinExport(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}
int NewCalls() { return StandinExport<int (*)()>("standin_new_count")(); }

HWND MakeWindow() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = L"Z9BenchRenderer";
    RegisterClassW(&windowClass);
    // Hidden: under Wine the release of a native player whose window is visible hangs
    // in the stand-in's output thread.
    return CreateWindowW(L"Z9BenchRenderer", L"bench", WS_POPUP, 0, 0, 640, 360, nullptr, nullptr, nullptr, nullptr);
}

template <typename Done>
bool WaitFor(VlcBackend& engine, Done&& done, DWORD limitMs = 5000) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (GetTickCount64() < end) {
        engine.PumpPendingMediaSwitch();
        if (done()) return true;
        PumpFor(5);
    }
    return false;
}

bool Playing(VlcBackend& engine) { return engine.GetPlayerState() == libvlc_Playing && !engine.IsMediaSwitchPending(); }

// The bare side: one player of its own, on an output session of its own.
struct BarePlayback {
    D3D11VideoOutput Output;
    libvlc_instance_t* Instance = nullptr;
    libvlc_media_player_t* Player = nullptr;

    void Release() {
        if (Player != nullptr) {
            const libvlc_state_t state = libvlc_media_player_get_state(Player);
            if (state == libvlc_Opening || state == libvlc_Playing || state == libvlc_Paused)
                libvlc_media_player_stop_async(Player);
            libvlc_media_player_release(std::exchange(Player, nullptr));
        }
        if (Instance != nullptr) libvlc_release(std::exchange(Instance, nullptr));
    }
    bool Play(const std::string& path) {
        libvlc_audio_set_volume(Player, 40);
        libvlc_media_player_set_rate(Player, 1.0f);
        libvlc_media_t* media = libvlc_media_new_path(path.c_str());
        if (media == nullptr) return false;
        libvlc_media_add_option(media, ":file-caching=1500");
        libvlc_media_player_set_media(Player, media);
        libvlc_media_release(media);
        return libvlc_media_player_play(Player) == 0;
    }
    ~BarePlayback() {
        Release();
        Output.Shutdown();
    }
};

std::vector<const char*> Arguments(const std::vector<std::string>& options) {
    std::vector<const char*> argv;
    for (const std::string& option : options) argv.push_back(option.c_str());
    return argv;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* switchName = "SwitchToNativeOutput on a prepared preflight";
    const char* changeName = "ReconfigureWithPositionCapture around a playing file";
    auto invalid = [&](const char* why) {
        for (const char* name : {switchName, changeName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    SetEnvironmentVariableW(L"STANDIN_VLC_KEEP_DESCRIPTORS", L"1");
    EnsureVlcRuntimeEnvironment();
    const HWND window = MakeWindow();
    const HWND bareWindow = MakeWindow();
    const std::wstring path = z9bench::TempPath(L"z9-bench-renderer.mkv");
    if (!standin::WriteStandinMedia(path, "duration=600000")) return invalid("could not write the media file");
    const std::string utf8 = WideToUtf8(path);

    VlcBackend engine;
    if (!z9bench::StartNativeEngine(engine, window, false)) return invalid("the engine did not start");
    engine.SetVolume(40);
    if (!engine.OpenMedia(path) || !WaitFor(engine, [&] { return Playing(engine); }))
        return invalid("the media did not play");

    BarePlayback bare;
    std::wstring error;
    const LibVlcArguments native = BuildLibVlcArguments({}, true, RuntimeProbes::Process());
    const LibVlcArguments custom = BuildLibVlcArguments({}, false, RuntimeProbes::Process());
    // The bare side starts where the product does: its own output, a playing player.
    const auto bareCustom = [&] {
        bare.Release();
        bare.Output.Shutdown();
        const std::vector<const char*> argv = Arguments(custom.Options);
        bare.Instance = libvlc_new(static_cast<int>(argv.size()), argv.data());
        return bare.Output.Initialize(bareWindow, error) && bare.Instance != nullptr &&
               (bare.Player = libvlc_media_player_new(bare.Instance, nullptr, nullptr)) != nullptr &&
               bare.Output.AttachToPlayer(bare.Player, error) && bare.Play(utf8);
    };

    // The switch: each pair starts on the engine's own output with a prepared preflight,
    // and the bare side with a prepared instance made the same way, both untimed.
    std::vector<double> switchNs, bareSwitchNs;
    std::string problem;
    for (int pair = 0; pair < 12 && problem.empty(); ++pair) {
        if (!engine.RestoreRenderer(0, error) || !WaitFor(engine, [&] { return Playing(engine); }) ||
            !engine.ScheduleNativePreflight(error) ||
            !WaitFor(engine, [&] { return engine.IsNativePreflightPrepared(); }))
            problem = "the engine could not be prepared";
        if (problem.empty()) {
            const int before = NewCalls();
            const LONGLONG start = Ticks();
            const bool switched = engine.SwitchToNativeOutput(error);
            switchNs.push_back(NanosOf(start, Ticks()));
            if (!switched) problem = "a switch failed";
            if (NewCalls() != before) problem = "libvlc_new ran during the switch";
        }
        if (problem.empty() && !bareCustom()) problem = "the bare side could not be prepared";
        if (problem.empty()) {
            const std::vector<const char*> argv = Arguments(native.Options);
            libvlc_instance_t* prepared = libvlc_new(static_cast<int>(argv.size()), argv.data());
            const LONGLONG start = Ticks();
            bare.Release();
            bare.Instance = prepared;
            bare.Output.Shutdown();
            bare.Player = libvlc_media_player_new(bare.Instance, nullptr, nullptr);
            const bool played =
                bare.Player != nullptr && (libvlc_media_player_set_hwnd(bare.Player, bareWindow), bare.Play(utf8));
            bareSwitchNs.push_back(NanosOf(start, Ticks()));
            if (!played) problem = "a bare switch failed";
        }
        WaitFor(engine, [&] { return Playing(engine); });
    }
    const z9bench::Paired switched = z9bench::PairsFrom(switchNs, bareSwitchNs, problem);

    // The VSR change, back and forth, on the engine's own output.
    if (!engine.RestoreRenderer(0, error) || !WaitFor(engine, [&] { return Playing(engine); }) || !bareCustom())
        return invalid("the engine's own output did not come back");
    bool vsr = false;
    const z9bench::Paired changed = z9bench::RunPairs(
        12, 1,
        [&] {
            vsr = !vsr;
            return engine.ReconfigureWithPositionCapture(vsr, false, error, false);
        },
        bareCustom);

    summary.Ratio(switchName, switched, 1.3);
    summary.Ratio(changeName, changed, 1.2);
    engine.Teardown();
    DestroyWindow(window);
    DestroyWindow(bareWindow);
    DeleteFileW(path.c_str());
    return summary.Finish();
}
