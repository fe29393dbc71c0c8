// PlayerHostWindow's diagnostics texts: each fills its source record from the engine and
// the state object and hands it to the pure builders of DiagnosticsText. UI thread only.
#include "mainwindow/DiagnosticsText.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/WindowProperties.h"

namespace {

// How long, in milliseconds, UpdateStreamInfoText may keep its text for the same file before it
// collects the media information again.
constexpr std::uint64_t kStreamInfoRebuildMs = 2500;

}  // namespace

// Collects one snapshot of engine, settings and component state and gives the finished text to the
// HUD. It only reads, apart from that last call.
void PlayerHostWindow::RefreshDiagnosticsText() {
    // Checked first, so none of the many engine queries below run while diagnostics are off or
    // RetireState is 1.
    if (!Diagnostics.IsEnabled() || Life.RetireState == 1) return;
    // Fields whose component is missing are skipped below and keep the record's defaults.
    DiagnosticsTextSource source;
    source.MediaPath = Engine.CurrentMediaPath();
    source.Playing = Engine.IsPlaying();
    source.TimeUs = Engine.GetTime();
    source.LengthUs = Engine.GetLength();
    source.FrameRateLine = Samples.FrameRateLine;
    // LastErrorText stays empty: nothing records a last error text yet.
    source.AudioRequest = Engine.GetPlaybackSettings().AudioOutputRequest;
    source.AudioPath = Engine.DescribeAudioPath();
    source.OutputLabel = Engine.OutputLabel();
    source.MediaControlsRegistered = MediaControls.IsBound();
    source.Display = Engine.GetOutputModeState();
    source.ChromeComposited = ChromeComposited();
    source.SettingsComposited = Panel && Panel->IsCompositionActive();
    if (Panel) source.SettingsFailure = Panel->LastCompositionFailure();
    if (Gallery) source.GalleryState = Gallery->GridStateText();
    source.Glass = Engine.GetHudGlassState();
    // The welcome window may be gone while its handle remains, so its properties are read only
    // after IsWindow confirms it.
    if (WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        source.WelcomeExists = true;
        source.WelcomeShowing = IsWelcomeOverlayShowing();
        // The pixel size is read back from properties stored on the window, not from its client
        // area.
        source.WelcomeWidth = static_cast<std::uint32_t>(GetPropertyValue(WelcomeOverlay, kPropWelcomePixelWidth));
        source.WelcomeHeight = static_cast<std::uint32_t>(GetPropertyValue(WelcomeOverlay, kPropWelcomePixelHeight));
        source.WelcomeVisible = IsWindowVisible(WelcomeOverlay) != FALSE;
    }
    // All of these conditions must hold; a dark setting of even 1 percent, or a visible gallery,
    // turns the request off.
    source.AdaptiveRequested =
        Settings.Modern && Settings.AdaptiveInterface && Settings.UiDarkModePercent == 0 && !GalleryShown();
    source.Luminance = Engine.GetGlassLuminanceSnapshot();
    source.NativeOutput = Engine.GetPlayerStatus().NativeOutput;
    source.Stats = Engine.GetRendererStatsSnapshot();
    // This line is not measured here but was left by the last SampleResolution. The path stored
    // with it says which file it belongs to, as the current one may have changed since.
    source.ResolutionLine = Samples.ResolutionLine;
    source.ResolutionPath = Samples.ResolutionPath;
    source.VsrRequested = Settings.VSRRequested;
    source.HdrRequested = Settings.RTXHDRRequested;
    source.VsrStatus = static_cast<std::int32_t>(RtxRequest.VsrState);
    source.HdrStatus = static_cast<std::int32_t>(RtxRequest.HdrState);
    source.HdrColorSpaceApplied = Engine.IsHdrColorSpaceActive();
    source.HostHdrRequested = Engine.IsHostHdrRequested();
    source.HdrFailureText = Rtx.HdrStatusText;
    Diagnostics.SetHudText(BuildDiagnosticsText(source));
}

// Rebuilds the stream text at a limited rate, and uses the fresh media data to notice when the
// window or the view mode has to be applied again. Passing force skips the rate limit but not the
// empty-path case.
void PlayerHostWindow::UpdateStreamInfoText(bool force) {
    const std::wstring path = Engine.CurrentMediaPath();
    const std::uint64_t now = Environment.Time->Now();
    // With nothing open the texts are cleared, so the last file's details do not linger.
    if (path.empty()) {
        Status.StreamInfoPath.clear();
        Status.StreamInfoText.clear();
        Status.DecodeLabel.clear();
        Status.StreamInfoTick = now;
        return;
    }
    // The text is reused only for the same path and within the interval: built at 10000, it is
    // kept at 12400 and rebuilt at 12500. A tick of 0 counts as not built, and the test that now
    // is not behind the tick keeps the unsigned subtraction from wrapping.
    if (!force && Status.StreamInfoPath == path && Status.StreamInfoTick != 0 && now >= Status.StreamInfoTick &&
        now - Status.StreamInfoTick < kStreamInfoRebuildMs) {
        return;
    }
    Status.StreamInfoTick = now;
    const MediaStreamInfo info = Engine.CollectMediaInfo();
    const StreamAspects aspects = ComputeStreamAspects(info);
    Status.StorageAspect = aspects.Storage;
    Status.DisplayAspect = aspects.Display;
    // Must be fetched before the text is built, because the builder takes the label as input.
    Status.DecodeLabel = Engine.GetAudioDecodeLabel();
    Status.StreamInfoText = BuildStreamInfoText(info, Status.DecodeLabel);
    Status.StreamInfoPath = path;
    // The video's aspect changed since the window was fitted to it: fit it again.
    if (!Aspect.Armed && Aspect.AppliedMediaPath == path && Settings.VideoViewMode == VideoScaling::Fit &&
        NeedsWindowRefit(Aspect.Applied,
                         ComputeDisplayAspect(info.Width, info.Height, info.SampleAspectNum, info.SampleAspectDen))) {
        // Reached only when no fit is pending and the last one was for this same file, so a
        // waiting request is not repeated and a new file's first fit is not started from here.
        RequestViewModeApply(path, false);
    }
    // For fill and original on native output the mode is applied again on each rebuild, not just
    // when the aspect changes.
    if (Engine.GetPlayerStatus().NativeOutput && Settings.VideoViewMode != VideoScaling::Fit) Engine.ApplyViewMode();
}

// Takes one measurement and splits it in two: a display line kept for RefreshDiagnosticsText and a
// separate line written to the log. The HUD itself is not updated here.
void PlayerHostWindow::SampleResolution() {
    if (!Diagnostics.IsEnabled()) return;
    ResolutionSampleSource source;
    source.Media = Engine.CollectMediaInfo();
    source.Evidence = Engine.GetLogEvidence();
    source.Stats = Engine.GetRendererStatsSnapshot();
    source.NativeOutput = Engine.GetPlayerStatus().NativeOutput;
    source.Processing = Engine.ReadHdrStateLocked();
    source.HostHdrRequested = Engine.IsHostHdrRequested();
    source.HostHdrPresented = Engine.IsHostHdrActive();
    source.UnsupportedChroma = Engine.GetUnsupportedUpscaleChroma();
    // Both must be true: PQ10 output without the active HDR color space does not count as
    // presented.
    source.Pq10HdrPresented = Engine.IsPq10OutputActive() && Engine.IsHdrColorSpaceActive();
    source.MonitorPq = Engine.GetOutputModeState().PqActive;
    source.VsrRequested = Settings.VSRRequested;
    // A plain cast between two enums, so VideoScaling and VideoViewMode must keep matching numeric
    // values.
    source.ViewMode = static_cast<VideoViewMode>(Settings.VideoViewMode);
    source.Fullscreen = Frame.Fullscreen;
    // The window fit never crops, so WindowAspectCrop stays false.
    source.WindowAspectHysteresis = Aspect.MatteTolerated;
    source.WindowAspectPending = Aspect.Armed;
    const ResolutionSample sample = BuildResolutionSample(source);
    Samples.ResolutionLine = sample.DisplayLine;
    // Stored together with the line, so a reader can tell when the sample is from another file.
    Samples.ResolutionPath = Engine.CurrentMediaPath();
    Diagnostics.Log(sample.LogLine);
}
