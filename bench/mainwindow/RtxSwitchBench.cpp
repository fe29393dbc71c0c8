// The RTX, GPU and display switches of a real main window playing a stand-in clip on its
// own Direct3D 11 output, each against the engine transaction it runs, in the same run
// (goal 1.1 each): SetRtxModes turning RTX HDR on and off against
// ReconfigureWithPositionCapture with the same choice; SwitchGpu between automatic and
// high performance against ChangeGpu; OnHdrFailure's claim and SDR rebuild against the
// SDR rebuild alone (both sides first re-arm RTX HDR and have the runtime report the
// failure); ReconfigureForDisplayChange after the display moved between HDR and SDR
// against the forced rebuild it makes (both sides move the display first). Wine has no
// HDR display and no NVIDIA adapter: the output platform of the tests stands in for them.
#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "VideoTestPlatform.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <string>

namespace {

// A line the stand-in runtime logs through the player's log callback.
void RuntimeLog(libvlc_media_player_t* player, const char* text) {
    using Log = void (*)(libvlc_media_player_t*, int, const char*, const char*);
    const auto log = reinterpret_cast<Log>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), "standin_player_log")));
    if (log) log(player, 3, "direct3d11", text);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* rtxName = "SetRtxModes (RTX HDR on/off) vs ReconfigureWithPositionCapture";
    const char* gpuName = "SwitchGpu (0/1) vs ChangeGpu";
    const char* failureName = "OnHdrFailure vs its SDR ReconfigureWithPositionCapture";
    const char* displayName = "ReconfigureForDisplayChange vs its forced ReconfigureWithPositionCapture";
    auto invalid = [&](const char* why) {
        for (const char* name : {rtxName, gpuName, failureName, displayName}) summary.Invalid(name, why);
        return summary.Finish();
    };
    z9test::VideoTestPlatform platform;
    platform.RecordPixels = false;
    platform.AdapterDescription = L"NVIDIA GeForce GTX 470";
    z9test::ArrangeCarrier(platform, OutputCarrier::Pq);
    MainWindowEnvironment environment;
    environment.Engine.OutputPlatform = &platform;
    environment.Engine.Probes.TrueHdrPq10 = [] { return true; };
    z9bench::BenchMainWindow main(environment);
    PlayerHostWindow* host = main.Host();
    if (!host) return invalid("the main window was not made");
    VlcBackend& engine = Inside::Engine(*host);
    const std::wstring clip = z9bench::TempPath(L"z9-bench-rtx.mkv");
    if (!standin::WriteStandinMedia(clip, "duration=600000\n")) return invalid("could not write the clip");
    Inside::Settings(*host).VSRRequested = false;
    Inside::Settings(*host).RTXHDRRequested = false;
    Inside::Settings(*host).GPUChoice = GpuPreference::HighPerformance;
    if (!host->OpenMediaRequest(clip, false, false) || !z9bench::PumpUntilPlaying(*host, clip)) {
        return invalid("the clip did not play on the own output");
    }
    std::wstring error;

    bool hdr = false;
    const z9bench::Paired rtx = z9bench::RunPairs(
        9, 2,
        [&] {
            hdr = !hdr;
            host->SetRtxModes(false, hdr);
            return engine.GetPlayerStatus().HdrRequested == hdr;
        },
        [&] {
            hdr = !hdr;
            return engine.ReconfigureWithPositionCapture(false, hdr, error, false) &&
                   engine.GetPlayerStatus().HdrRequested == hdr;
        });
    summary.Ratio(rtxName, rtx, 1.1);

    std::int32_t gpu = 1;
    const z9bench::Paired switched = z9bench::RunPairs(
        9, 2,
        [&] {
            gpu = 1 - gpu;
            host->SwitchGpu(gpu);
            return Inside::Settings(*host).GPUChoice == static_cast<GpuPreference>(gpu);
        },
        [&] {
            gpu = 1 - gpu;
            return engine.ChangeGpu(gpu, error);
        });
    summary.Ratio(gpuName, switched, 1.1);
    host->SwitchGpu(1);
    if (Inside::Settings(*host).GPUChoice != GpuPreference::HighPerformance)
        return invalid("the GPU did not switch back");

    // RTX HDR requested: each round re-arms it and lets the runtime report its failure.
    host->SetRtxModes(false, true);
    const auto failed = [&] {
        if (!engine.ReconfigureWithPositionCapture(false, true, error, false)) return false;
        RuntimeLog(engine.MediaPlayer(), "TrueHDR processor unavailable; host will fall back to SDR output");
        return engine.GetPendingHdrFailure().SessionId == engine.GetPlayerStatus().SessionId;
    };
    const z9bench::Paired failure = z9bench::RunPairs(
        9, 2,
        [&] {
            if (!failed()) return false;
            Inside::Rtx(*host).HdrFailureHandled = false;  // as a new open leaves it
            host->OnHdrFailure(engine.GetPlayerStatus().SessionId, 1, false);
            return Inside::Rtx(*host).HdrFailureHandled && !engine.GetPlayerStatus().HdrRequested;
        },
        [&] { return failed() && engine.ReconfigureWithPositionCapture(false, false, error, false); });
    summary.Ratio(failureName, failure, 1.1);

    // The display moves between HDR and SDR; RTX HDR stays requested.
    bool hdrDisplay = !engine.GetOutputModeState().DisplayHdr;
    const auto moveDisplay = [&] {
        hdrDisplay = !hdrDisplay;
        z9test::ArrangeCarrier(platform, hdrDisplay ? OutputCarrier::Pq : OutputCarrier::Sdr);
        engine.ResizeVideoOutput(true);
    };
    const z9bench::Paired display = z9bench::RunPairs(
        9, 2,
        [&] {
            moveDisplay();
            host->ReconfigureForDisplayChange();
            return engine.GetPlayerStatus().HdrRequested == hdrDisplay;
        },
        [&] {
            moveDisplay();
            return engine.ReconfigureWithPositionCapture(false, hdrDisplay, error, true);
        });
    summary.Ratio(displayName, display, 1.1);
    z9test::ArrangeCarrier(platform, OutputCarrier::Sdr);
    return summary.Finish();
}
