// The chrome state, the file information and the theme colour of the main window.
#include "mainwindow/FileInfo.h"
#include "mainwindow/PlayerHostWindow.h"
#include "chrome/ThemeColors.h"

#include <utility>

// Gathers one snapshot from the engine, the video output, the settings and the window's own state,
// has BuildViewerChromeState turn it into the chrome state, stores that and then announces the
// change. Once RetireState is 1 it returns before touching the engine.
void PlayerHostWindow::UpdateStatusText() {
    if (Life.RetireState == 1) return;
    const PlayerStatus player = Engine.GetPlayerStatus();
    const bool native = player.NativeOutput;
    const bool adaptive = IsAdaptiveGlassWanted(Settings, native);
    // Sampling is switched to match the wanted glass before the output's status is read, so the
    // luminance fields copied below come from a status taken after the switch.
    Engine.VideoOutput().SetLuminanceSampling(adaptive);
    const VideoOutputStatus output = Engine.VideoOutput().Status();
    ChromeStateSource source;
    // The source keeps a pointer to the live record, not a copy, so it must not outlive this
    // window's settings.
    source.Settings = &Settings;
    source.Fullscreen = Frame.Fullscreen;
    source.Playing = Engine.IsPlaying();
    source.NativeOutput = native;
    source.GlassRequested = output.Glass.Requested;
    source.GlassShadersReady = output.Glass.ShadersReady;
    source.GlassCompositeCount = output.Glass.CompositeCount;
    source.VsrState = static_cast<std::int32_t>(RtxRequest.VsrState);
    source.HdrState = static_cast<std::int32_t>(RtxRequest.HdrState);
    source.MediaPath = Engine.CurrentMediaPath();
    source.Halted = Open.PlaybackHalted;
    source.EngineStarting = Life.Starting;
    source.TimeUs = Engine.GetTime();
    source.LengthUs = Engine.GetLength();
    source.Volume = Transport.Volume;
    source.PlaybackRate = Transport.Rate;
    // The output's status carries the chrome-luminance measurement (the glass luminance snapshot).
    source.LuminanceMeasured = output.Luminance.Measured;
    source.LuminanceTop = output.Luminance.Top;
    source.LuminanceBottom = output.Luminance.Bottom;
    source.ProbeFresh = output.Display.ProbeFresh;
    source.DisplayHdr = output.Display.DisplayHdr;
    source.AdvancedColorEnabled = output.Display.AdvancedColorEnabled;
    source.HdrColorSpaceApplied = output.HdrColorSpaceApplied;
    source.StreamInfoPath = Status.StreamInfoPath;
    source.StreamInfoText = Status.StreamInfoText;
    source.DecodeLabel = Status.DecodeLabel;
    // Notices that other methods leave in Status.LastNotice, such as a failed compositor switch or
    // subtitle load, get into the chrome state here.
    source.Notice = TakeFreshNotice(Status.LastNotice, Status.NoticeShown, Status.NoticeExpiryTick, Now());
    source.OutputLabel = Engine.OutputLabel();
    // The previous state is handed to the builder and its result is assigned back, so nothing
    // should read View.ChromeState between the two.
    View.ChromeState = BuildViewerChromeState(std::move(source), std::move(View.ChromeState));
    OnStatusStateChanged();
}

// Collects the facts for the file information texts without changing the window. Skipped metadata
// is not an error: the time, length, renderer and media fields are still filled in and the texts
// are built from them.
FileInfoTexts PlayerHostWindow::CollectFileInfo() {
    FileInfoSource source;
    source.Path = Engine.CurrentMediaPath();
    source.TimeUs = Engine.GetTime();
    source.LengthUs = Engine.GetLength();
    source.Metadata = ReadFileMetadataTexts(source.Path, Environment.DriveType);
    if (source.Metadata.Skipped && Diagnostics.IsEnabled()) {
        Diagnostics.Log(L"FILE_INFO_METADATA_SKIPPED | reason=non_fixed_or_remote_path");
    }
    const VideoOutputStatus output = Engine.VideoOutput().Status();
    source.OutputLabel = Engine.OutputLabel();
    source.Renderer.NativeOutput = Engine.GetPlayerStatus().NativeOutput;
    source.Renderer.HdrColorSpaceApplied = output.HdrColorSpaceApplied;
    source.Renderer.Carrier = output.Carrier;
    source.Renderer.VsrState = static_cast<std::int32_t>(RtxRequest.VsrState);
    source.Renderer.HdrState = static_cast<std::int32_t>(RtxRequest.HdrState);
    source.Renderer.RtxHdrRequested = Settings.RTXHDRRequested;
    source.Media = Engine.CollectMediaInfo();
    source.AudioDecode = Engine.GetAudioDecodeLabel();
    return BuildFileInfoTexts(source);
}

// The facts are collected before the view changes, so they describe the state in which the user
// asked. The return to the video view happens even when there is no panel to show the texts.
void PlayerHostWindow::ShowFileInfo() {
    const FileInfoTexts texts = CollectFileInfo();
    ReturnToVideoView();
    if (Panel) Panel->ShowFileInfo(texts);
}

COLORREF PlayerHostWindow::ComputeBackgroundColor() const { return BackgroundColorForSettings(Settings); }
