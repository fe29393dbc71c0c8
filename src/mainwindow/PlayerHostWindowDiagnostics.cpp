// PlayerHostWindow's diagnostics texts: each fills its source record from the engine and
// the state object and hands it to the pure builders of DiagnosticsText. UI thread only.
#include "mainwindow/DiagnosticsText.h"
#include "mainwindow/PlayerHostWindow.h"
#include "mainwindow/WindowProperties.h"

namespace {

constexpr std::uint64_t kStreamInfoRebuildMs = 2500;

}  // namespace

void PlayerHostWindow::RefreshDiagnosticsText() {
    if (!Diagnostics.IsEnabled() || EngineRetireState == 1) return;
    DiagnosticsTextSource source;
    source.MediaPath = Engine.CurrentMediaPath();
    source.Playing = Engine.IsPlaying();
    source.TimeUs = Engine.GetTime();
    source.LengthUs = Engine.GetLength();
    source.FrameRateLine = FrameRateLine;
    // LastErrorText stays empty: nothing records a last error text yet.
    source.AudioRequest = Engine.GetPlaybackSettings().AudioOutputRequest;
    source.AudioPath = Engine.DescribeAudioPath();
    source.OutputLabel = Engine.OutputLabel();
    source.MediaControlsRegistered = MediaControls.IsBound();
    source.Display = Engine.GetOutputModeState();
    // ChromeComposited, SettingsComposited, SettingsFailure, GalleryState: the viewer chrome,
    // the settings panel and PlayerGallery::GridStateText (next batch).
    source.Glass = Engine.GetHudGlassState();
    if (WelcomeOverlay && IsWindow(WelcomeOverlay)) {
        source.WelcomeExists = true;
        source.WelcomeShowing = IsWelcomeOverlayShowing();
        source.WelcomeWidth = static_cast<std::uint32_t>(GetPropertyValue(WelcomeOverlay, kPropWelcomePixelWidth));
        source.WelcomeHeight = static_cast<std::uint32_t>(GetPropertyValue(WelcomeOverlay, kPropWelcomePixelHeight));
        source.WelcomeVisible = IsWindowVisible(WelcomeOverlay) != FALSE;
    }
    source.AdaptiveRequested =
        Settings.Modern && Settings.AdaptiveInterface && Settings.UiDarkModePercent == 0 && !Settings.Explorer;
    source.Luminance = Engine.GetGlassLuminanceSnapshot();
    source.NativeOutput = Engine.GetPlayerStatus().NativeOutput;
    source.Stats = Engine.GetRendererStatsSnapshot();
    source.ResolutionLine = ResolutionLine;
    source.ResolutionPath = ResolutionPath;
    source.VsrRequested = Settings.VSRRequested;
    source.HdrRequested = Settings.RTXHDRRequested;
    source.VsrStatus = static_cast<std::int32_t>(RtxRequest.VsrState);
    source.HdrStatus = static_cast<std::int32_t>(RtxRequest.HdrState);
    source.HdrColorSpaceApplied = Engine.IsHdrColorSpaceActive();
    source.HostHdrRequested = Engine.IsHostHdrRequested();
    source.HdrFailureText = RtxHdrStatusText;
    Diagnostics.SetHudText(BuildDiagnosticsText(source));
}

void PlayerHostWindow::UpdateStreamInfoText(bool force) {
    const std::wstring path = Engine.CurrentMediaPath();
    const std::uint64_t now = Environment.Time->Now();
    if (path.empty()) {
        StreamInfoPath.clear();
        StreamInfoText.clear();
        DecodeLabel.clear();
        StreamInfoTick = now;
        return;
    }
    if (!force && StreamInfoPath == path && StreamInfoTick != 0 && now >= StreamInfoTick &&
        now - StreamInfoTick < kStreamInfoRebuildMs) {
        return;
    }
    StreamInfoTick = now;
    const MediaStreamInfo info = Engine.CollectMediaInfo();
    const StreamAspects aspects = ComputeStreamAspects(info);
    StorageAspect = aspects.Storage;
    DisplayAspect = aspects.Display;
    DecodeLabel = Engine.GetAudioDecodeLabel();
    StreamInfoText = BuildStreamInfoText(info, DecodeLabel);
    StreamInfoPath = path;
    // The video's aspect changed since the window was fitted to it: fit it again.
    if (!AspectEnvelopeArmed && AppliedAspectMediaPath == path && Settings.VideoViewMode == VideoScaling::Fit &&
        NeedsWindowRefit(AppliedAspect,
                         ComputeDisplayAspect(info.Width, info.Height, info.SampleAspectNum, info.SampleAspectDen))) {
        RequestViewModeApply(path, false);
    }
    if (Engine.GetPlayerStatus().NativeOutput && Settings.VideoViewMode != VideoScaling::Fit) Engine.ApplyViewMode();
}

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
    source.Pq10HdrPresented = Engine.IsPq10OutputActive() && Engine.IsHdrColorSpaceActive();
    source.MonitorPq = Engine.GetOutputModeState().PqActive;
    source.VsrRequested = Settings.VSRRequested;
    source.ViewMode = static_cast<VideoViewMode>(Settings.VideoViewMode);
    source.Fullscreen = Fullscreen;
    // The window fit never crops, so WindowAspectCrop stays false.
    source.WindowAspectHysteresis = MatteTolerated;
    source.WindowAspectPending = AspectEnvelopeArmed;
    const ResolutionSample sample = BuildResolutionSample(source);
    ResolutionLine = sample.DisplayLine;
    ResolutionPath = Engine.CurrentMediaPath();
    Diagnostics.Log(sample.LogLine);
}
