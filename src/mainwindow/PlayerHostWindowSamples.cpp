// The UI poll's diagnostics samples: the GPU glass report, the five-second samples and
// the 800 ms playback sample with its frame-rate line. They run only while diagnostics
// are on; no line is built otherwise. UI thread only.
#include "diagnostics/DiagnosticNames.h"
#include "mainwindow/PlayerHostWindow.h"

#include <cwchar>
#include <string>

namespace {

// Names ending in Ms are compared with Now() ticks in milliseconds, while the one ending in Us is
// compared with media time in microseconds; the two must not be mixed.
constexpr std::uint64_t kGlassReportMs = 5000;
constexpr std::uint64_t kFiveSecondMs = 5000;
constexpr std::uint64_t kPlaybackSampleMs = 800;
constexpr std::uint64_t kRecentSeekMs = 2000;
constexpr std::int64_t kBackwardJumpUs = 500000;
constexpr std::int32_t kStatePlaying = 2;
constexpr std::int32_t kStatePaused = 3;

std::wstring Flag(bool value) { return value ? L"1" : L"0"; }
// Takes an unsigned value, so anything that can be negative has to go through Signed. Here -1
// would print as 18446744073709551615.
std::wstring Num(std::uint64_t value) { return std::to_wstring(value); }
std::wstring Signed(std::int64_t value) { return std::to_wstring(value); }

// Rounds to two decimals for the log, so 23.976 is written as 23.98.
std::wstring Fixed2(double value) {
    wchar_t text[64];
    std::swprintf(text, 64, L"%.2f", value);
    return text;
}

// Pads to eight digits, so zero is written as 0x00000000. Some result codes in these lines go
// through Num instead and appear in decimal, which matters when comparing two keys.
std::wstring Hex8(std::uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", value);
    return text;
}

// Stores `now` and answers true when nothing was taken yet or `interval` passed since `last`.
bool TakeWhenDue(std::uint64_t& last, std::uint64_t now, std::uint64_t interval) {
    // A stored tick of 0 means nothing was taken yet. The now >= last test keeps the unsigned
    // subtraction from wrapping, and a clock that reads earlier than the stored tick counts as
    // due. With last 10000 and an interval of 800, 10799 is refused and 10800 is taken.
    if (last != 0 && now >= last && now - last < interval) return false;
    last = now;
    return true;
}

std::wstring Size(std::uint32_t width, std::uint32_t height) { return Num(width) + L"x" + Num(height); }

// Turns a counter difference into a per-second figure: 19 in 800 ms gives 23.75. The interval must
// not be 0; the callers ensure this by asking for a rate only when the sample is steady.
std::wstring Rate(std::uint64_t delta, std::uint64_t intervalMs) {
    return Fixed2(static_cast<double>(delta) * 1000.0 / static_cast<double>(intervalMs));
}

// HDR wins over the 0x2 bit, so WCG means that the bit is set while the display is not in HDR.
// Without a valid probe the other fields are not consulted.
const wchar_t* DisplayModeName(const OutputModeState& mode) {
    if (!mode.ProbeValid) return L"UNKNOWN";
    if (mode.DisplayHdr) return L"HDR";
    return (mode.AdvancedColorState & 0x2) != 0 ? L"WCG" : L"SDR";
}

// " key=value" pairs separated by single spaces, as the playback sample writes them.
class SampleLine {
public:
    explicit SampleLine(std::wstring head) : Text(std::move(head)) {}
    // The separating space is written before the key, so the text so far must not end in one.
    // Returning the object lets the calls chain in output order.
    SampleLine& Add(const wchar_t* key, const std::wstring& value) {
        Text.append(L" ").append(key).append(L"=").append(value);
        return *this;
    }
    // Public so that a run of fixed text can be appended between keys and the finished line can be
    // logged.
    std::wstring Text;
};

}  // namespace

void PlayerHostWindow::PollGpuGlassReport() {
    // These tests come before TakeWhenDue so that a poll with native output or without a media
    // player does not use up the tick. The first report can then follow as soon as the conditions
    // hold.
    if (!Diagnostics.IsEnabled() || Engine.GetPlayerStatus().NativeOutput || !Engine.MediaPlayer()) return;
    if (!TakeWhenDue(Samples.LastGpuGlassReportTick, Now(), kGlassReportMs)) return;
    const HudGlassState glass = Engine.GetHudGlassState();
    Diagnostics.Log(L"GPU_HUD_GLASS | requested=" + Flag(glass.Requested) + L" | shader_ready=" +
                    Flag(glass.ShaderReady) + L" | same_frame_composites=" + Num(glass.SameFrameComposites) +
                    L" | hr=" + Num(glass.LastGlassHresult));
}

void PlayerHostWindow::PollFiveSecondDiagnostics() {
    if (!Diagnostics.IsEnabled()) return;
    // The tick is taken before the gallery and the settings panel are looked at, so one that opens
    // just afterwards waits for the next turn.
    if (!TakeWhenDue(Samples.LastFiveSecondTick, Now(), kFiveSecondMs)) return;
    SampleResolution();
    if (Gallery && Gallery->IsVisible()) Diagnostics.Log(L"GALLERY_GRID_STATE | " + Gallery->GridStateText());
    if (SettingsPanelVisible()) LogSettingsVideoUnderlay();
}

// What one playback sample reads once and its steps share: the engine's snapshots, the
// record the next sample compares with, and the values several lines carry.
struct PlayerHostWindow::PlaybackSampleContext {
    std::uint64_t Now = 0;
    std::int32_t State = 0;
    // A copy of the stored record, so the steps can still compare with it after the poll has
    // stored the new one.
    PlaybackSampleRecord Previous;
    PlaybackSampleRecord Current;
    PlayerStatus Player;
    TransportStatus Transport;
    RendererStatsSnapshot Renderer;
    MediaStatsSnapshot Stats;
    MediaStreamInfo Media;
    std::int64_t TimeUs = 0;
    // True when the output is not native. The presents-per-second rate is given only in this case.
    bool Own = false;
    // Milliseconds since the previous sample, or 0 when there is no usable previous tick. A zero
    // interval also rules out a steady sample.
    std::uint64_t Interval = 0;
    bool RecentSeek = false;
    // Says that both ends of the interval belong to the same undisturbed playback, so counter
    // differences may be read as rates.
    bool Steady = false;
    std::uint64_t Presents = 0;
    std::uint64_t Swaps = 0;
    // Set by the frame-rate line.
    std::wstring SourceFps;
    std::wstring PresentFps;
    std::wstring DisplayedFps;
    // Set by the backward clock check.
    std::int64_t MediaDeltaUs = -1;
    // Stays 0 when no seek was made, so 0 alone does not tell a seek made this instant from none
    // at all.
    std::uint64_t SeekAgeMs = 0;
    // Set by the PLAYBACK_SAMPLE line.
    GlassLuminanceSnapshot Glass;
    bool Adaptive = false;
};

namespace {

// The media statistics keys of the PLAYBACK_SAMPLE line, from vlc_stats_valid on.
void AddMediaStatsKeys(SampleLine& line, const MediaStatsSnapshot& stats) {
    // The counters are written as read, without subtracting the previous sample, and also when the
    // snapshot is not valid. A reader has to check vlc_stats_valid before using the rest.
    line.Add(L"vlc_stats_valid", Flag(stats.Valid))
        .Add(L"vlc_decoded_video", Num(stats.DecodedVideoBlocks))
        .Add(L"vlc_displayed_video", Num(stats.DisplayedPictures))
        .Add(L"vlc_late_video", Num(stats.LatePictures))
        .Add(L"vlc_lost_video", Num(stats.LostPictures))
        .Add(L"vlc_decoded_audio", Num(stats.DecodedAudioBlocks))
        .Add(L"vlc_played_abuffers", Num(stats.PlayedAudioBuffers))
        .Add(L"vlc_lost_abuffers", Num(stats.LostAudioBuffers))
        .Add(L"vlc_demux_discontinuity", Num(stats.DemuxDiscontinuities))
        .Add(L"vlc_read_bytes", Num(stats.InputBytesRead))
        .Add(L"vlc_demux_read_bytes", Num(stats.DemuxBytesRead))
        .Add(L"vlc_input_bitrate", Fixed2(stats.InputBitrate))
        .Add(L"vlc_demux_bitrate", Fixed2(stats.DemuxBitrate));
}

// The renderer keys of the PLAYBACK_SAMPLE line, presented to hdr_probe_fresh.
void AddRendererKeys(SampleLine& line, const RendererStatsSnapshot& renderer, bool native) {
    // presented and d3d_swap are the raw counters; their change since the last sample goes out
    // separately as present_delta and swap_delta. d3d_texhr is in hexadecimal, while
    // device_removed_reason and resize_hr are in decimal.
    line.Add(L"presented", Num(renderer.PresentedFrames))
        .Add(L"native", Flag(native))
        .Add(L"d3d_setup", Num(renderer.SetupCalls))
        .Add(L"d3d_update", Num(renderer.UpdateOutputCalls))
        .Add(L"d3d_update_fail", Num(renderer.UpdateFailures))
        .Add(L"d3d_render", Num(renderer.MakeCurrentCalls))
        .Add(L"d3d_plane", Num(renderer.SelectPlaneCalls))
        .Add(L"d3d_swap", Num(renderer.SwapCalls))
        .Add(L"d3d_fault", Signed(renderer.FaultStage))
        .Add(L"device_removed_reason", Num(renderer.DeviceRemovedReason))
        .Add(L"d3d_reuse", Num(renderer.SharedTextureReuses))
        .Add(L"d3d_size", Size(renderer.SharedTextureWidth, renderer.SharedTextureHeight))
        .Add(L"d3d_texhr", Hex8(renderer.SharedTextureError))
        .Add(L"keyed", Flag(renderer.KeyedMutex))
        .Add(L"present_wait_ms", Signed(renderer.Presents.LastWaitMs))
        .Add(L"present_gap_ms", Signed(renderer.Presents.LastGapMs))
        .Add(L"long_present_waits", Num(renderer.Presents.LongWaits))
        .Add(L"long_present_gaps", Num(renderer.Presents.LongGaps))
        .Add(L"swap_size", Size(renderer.SwapChainWidth, renderer.SwapChainHeight))
        .Add(L"resize_fail", Num(renderer.ResizeFailures))
        .Add(L"resize_consecutive", Signed(renderer.ConsecutiveResizeFailures))
        .Add(L"resize_hr", Num(renderer.ResizeResult))
        .Add(L"hdr_monitor_pq", Flag(renderer.DisplayHdr))
        .Add(L"hdr_probe_fresh", Flag(renderer.ProbeFresh));
}

}  // namespace

void PlayerHostWindow::PollPlaybackSample() {
    if (!Diagnostics.IsEnabled()) return;
    // Read once, so the tick stored by TakeWhenDue and the tick in the sample record are the same
    // and intervals do not drift apart.
    const std::uint64_t now = Now();
    if (!TakeWhenDue(Samples.LastPlaybackSampleTick, now, kPlaybackSampleMs)) return;
    const std::int32_t state = Engine.GetPlayerState();
    Engine.LogTransportAck(state);

    // Has to run before PreviousSample is overwritten below; otherwise the sample would be
    // compared with itself. The next two steps fill in the rate texts, the media delta and the
    // seek age that the PLAYBACK_SAMPLE line prints.
    PlaybackSampleContext sample = ReadPlaybackSample(now, state);
    WriteFrameRateLine(sample);
    CheckPlaybackClockBackward(sample);
    // Over a seek, a pause or a change of media the counter differences say nothing about pacing,
    // so such intervals are left out.
    if (sample.Steady) CheckFramePacing(sample);
    // Stored for unsteady samples too, so the next comparison spans one sampling step and not the
    // whole time since the last steady one.
    Samples.PreviousSample = sample.Current;
    WritePlaybackSampleLine(sample);
    // Must follow WritePlaybackSampleLine, which fills in the Glass and Adaptive values read here.
    WriteAdaptiveGlassSample(sample);
    // A hidden display is given its text when it is shown again.
    if (Diagnostics.IsHudVisible()) RefreshDiagnosticsText();
}

PlayerHostWindow::PlaybackSampleContext PlayerHostWindow::ReadPlaybackSample(std::uint64_t now, std::int32_t state) {
    PlaybackSampleContext sample;
    sample.Now = now;
    sample.State = state;
    sample.Previous = Samples.PreviousSample;
    sample.Player = Engine.GetPlayerStatus();
    sample.Transport = Engine.GetTransportStatus();
    sample.Renderer = Engine.GetRendererStatsSnapshot();
    sample.Stats = Engine.GetMediaStats();
    sample.Media = Engine.CollectMediaInfo();
    sample.TimeUs = Engine.GetTime();
    sample.Own = !sample.Player.NativeOutput;
    const RendererStatsSnapshot& renderer = sample.Renderer;
    PlaybackSampleRecord& current = sample.Current;
    current.Tick = now;
    current.MediaTimeUs = sample.TimeUs;
    current.OpenSerial = Open.Serial;
    // Filled by position: media token, session, output epoch, seek serial, restore pending. A
    // change to the order of the members of SampleIdentity has to be repeated here.
    current.Identity = {Engine.GetSwitchStatus().CurrentMediaToken, sample.Player.SessionId, Engine.CustomOutputEpoch(),
                        sample.Transport.SeekSerial, RestoreOrSeekPending()};
    current.PlayerState = state;
    current.Stats = sample.Stats;
    current.MediaPresents = renderer.PresentedFrames;
    current.Swaps = renderer.SwapCalls;
    current.MoveSkips = renderer.Presents.SkippedWhileHeld;
    current.DxgiDrops = renderer.Presents.StillDrawing;
    current.LongGaps = renderer.Presents.LongGaps;
    current.ResizeCommits = Frame.ResizeCommitCount;

    const PlaybackSampleRecord& previous = sample.Previous;
    const std::uint64_t lastSeek = sample.Transport.LastSeekTick;
    // Gives 0 on the first sample and when the clock reads earlier than before. Ticks 10000 and
    // 10816 give 816, the real spacing, which the rates divide by instead of the nominal 800.
    sample.Interval = previous.Tick != 0 && now >= previous.Tick ? now - previous.Tick : 0;
    // The limit is exclusive: a seek 1999 ms old is recent, one 2000 ms old is not. A tick of 0
    // means no seek.
    sample.RecentSeek = lastSeek != 0 && now >= lastSeek && now - lastSeek < kRecentSeekMs;
    const SampleIdentity& id = current.Identity;
    const SampleIdentity& was = previous.Identity;
    // The serial comparison catches a seek within the interval, and RecentSeek keeps later samples
    // out while playback settles. After a seek at 0, samples at 300, 1100 and 1900 ms are unsteady
    // and the one at 2700 can be steady. Both ends must be playing, so the first sample after a
    // pause is not steady either.
    sample.Steady = sample.Interval != 0 && id.MediaToken == was.MediaToken && id.SessionId == was.SessionId &&
                    id.OutputEpoch == was.OutputEpoch && id.UserSeekSerial == was.UserSeekSerial &&
                    !sample.RecentSeek && !id.RestorePending && !was.RestorePending && state == kStatePlaying &&
                    previous.PlayerState == kStatePlaying;
    // Computed for unsteady samples as well, because the PLAYBACK_SAMPLE line prints both
    // differences next to its steady_sample flag.
    sample.Presents = CounterDelta(current.MediaPresents, previous.MediaPresents);
    sample.Swaps = CounterDelta(current.Swaps, previous.Swaps);
    return sample;
}

void PlayerHostWindow::WriteFrameRateLine(PlaybackSampleContext& sample) {
    const MediaStatsSnapshot& stats = sample.Stats;
    // A frame rate of 0 or less is taken as not known.
    sample.SourceFps = sample.Media.FrameRate > 0.0 ? Fixed2(sample.Media.FrameRate) : std::wstring(L"unknown");
    sample.PresentFps = sample.Steady && sample.Own ? Rate(sample.Presents, sample.Interval) : std::wstring(L"n/a");
    // Both readings must be valid, since a difference against an invalid one would give a false
    // rate. Native output does not matter here, unlike for the presents.
    sample.DisplayedFps =
        sample.Steady && stats.Valid && sample.Previous.Stats.Valid
            ? Rate(CounterDelta(stats.DisplayedPictures, sample.Previous.Stats.DisplayedPictures), sample.Interval)
            : std::wstring(L"n/a");
    // A paused sample cannot be steady, so a 23.976 source gives "FPS: source 23.98 | media
    // presents/s n/a | VLC displayed/s n/a | paused".
    Samples.FrameRateLine = L"FPS: source " + sample.SourceFps + L" | media presents/s " + sample.PresentFps +
                            L" | VLC displayed/s " + sample.DisplayedFps +
                            (sample.State == kStatePaused ? L" | paused" : L"");
}

void PlayerHostWindow::CheckPlaybackClockBackward(PlaybackSampleContext& sample) {
    const PlaybackSampleRecord& previous = sample.Previous;
    const SampleIdentity& id = sample.Current.Identity;
    const TransportStatus& transport = sample.Transport;
    const std::int64_t timeUs = sample.TimeUs;
    // A negative time on either side means the position is not known, and then no jump is
    // reported.
    const bool timesKnown = timeUs >= 0 && previous.MediaTimeUs >= 0;
    // Positions in two different opens are not comparable, so the delta is -1 there. The jump test
    // below does not look at the open serial: opening another item can be logged as a jump, with
    // its cause worked out from the identities. Both values are set before the early return
    // because the PLAYBACK_SAMPLE line needs them.
    sample.MediaDeltaUs =
        timesKnown && sample.Current.OpenSerial == previous.OpenSerial ? timeUs - previous.MediaTimeUs : -1;
    sample.SeekAgeMs =
        transport.LastSeekTick != 0 && sample.Now >= transport.LastSeekTick ? sample.Now - transport.LastSeekTick : 0;
    // Half a second backwards is tolerated. After 10000000 us, a reading of 9500000 logs nothing
    // and 9499999 logs a jump of 500001.
    if (!timesKnown || timeUs >= previous.MediaTimeUs - kBackwardJumpUs) return;
    Diagnostics.Log(L"PLAYBACK_CLOCK_BACKWARD | previous_us=" + Signed(previous.MediaTimeUs) + L" | current_us=" +
                    Signed(timeUs) + L" | jump_us=" + Signed(previous.MediaTimeUs - timeUs) + L" | media_open_serial=" +
                    Num(Open.Serial) + L" | auto_restore_pending=" + Flag(id.RestorePending) + L" | cause=" +
                    BackwardJumpCause(previous.Identity, id, sample.RecentSeek) + L" | seek_age_ms=" +
                    Num(sample.SeekAgeMs) + L" | seek_target_us=" + Signed(transport.LastSeekTargetUs) +
                    L" | av_offset=unmeasured");
}

// Gathers what changed within one steady interval and leaves the verdict to FramePacingCause. The
// caller checks Steady first; this method does not.
void PlayerHostWindow::CheckFramePacing(const PlaybackSampleContext& sample) {
    const PlaybackSampleRecord& current = sample.Current;
    const PlaybackSampleRecord& previous = sample.Previous;
    PacingInputs pacing;
    pacing.MoveSkips = CounterDelta(current.MoveSkips, previous.MoveSkips);
    pacing.DxgiDrops = CounterDelta(current.DxgiDrops, previous.DxgiDrops);
    pacing.LongGaps = CounterDelta(current.LongGaps, previous.LongGaps);
    pacing.Presents = sample.Presents;
    pacing.IntervalMs = sample.Interval;
    pacing.OwnOutput = sample.Own;
    pacing.SourceFps = sample.Media.FrameRate;
    // This is the window's own Transport member, not the engine snapshot held in sample.Transport.
    pacing.PlaybackRate = Transport.Rate;
    // The poll does not run while a commit is pending, so the commit that settled a resize
    // shows as one that ran within the interval.
    pacing.SettingsVisible = SettingsPanelVisible();
    pacing.ResizePending = Frame.ResizeCommitPending || current.ResizeCommits != previous.ResizeCommits;
    const wchar_t* cause = FramePacingCause(pacing);
    // A null cause means there is nothing to report for this interval.
    if (cause == nullptr) return;
    Diagnostics.Log(std::wstring(L"FRAME_PACING_EVENT | cause_hint=") + cause + L" | interval_ms=" +
                    Num(sample.Interval) + L" | callback_swaps=" + Num(sample.Swaps) + L" | presented=" +
                    Num(sample.Presents) + L" | move_skips=" + Num(pacing.MoveSkips) + L" | dxgi_drops=" +
                    Num(pacing.DxgiDrops) + L" | long_gap_delta=" + Num(pacing.LongGaps) +
                    L" | unique_pts=unverified | gpu_vp_duration=unmeasured");
}

void PlayerHostWindow::WritePlaybackSampleLine(PlaybackSampleContext& sample) {
    // These values are read now, after the shared snapshots, so they can be slightly newer than
    // the counters on the same line.
    const LogEvidence evidence = Engine.GetLogEvidence();
    sample.Glass = Engine.GetGlassLuminanceSnapshot();
    sample.Adaptive = IsAdaptiveGlassWanted(Settings, sample.Player.NativeOutput);
    const VideoOutputStatus output = Engine.VideoOutput().Status();
    const GlassLuminanceSnapshot& glass = sample.Glass;
    const MediaStreamInfo& media = sample.Media;
    SampleLine line(L"PLAYBACK_SAMPLE | sample_interval_ms=" + Num(sample.Interval));
    line.Add(L"media_delta_us", Signed(sample.MediaDeltaUs))
        .Add(L"source_fps", sample.SourceFps)
        .Add(L"media_present_fps", sample.PresentFps)
        .Add(L"vlc_displayed_fps", sample.DisplayedFps)
        .Add(L"steady_sample", Flag(sample.Steady))
        .Add(L"user_seek_serial", Num(sample.Transport.SeekSerial))
        .Add(L"last_seek_age_ms", Num(sample.SeekAgeMs))
        .Add(L"host_hdr_requested", Flag(Engine.IsHostHdrRequested()))
        .Add(L"host_hdr_presented", Flag(Engine.IsHostHdrActive()))
        .Add(L"host_hdr_hr", Num(Engine.GetHostHdrFailure()))
        .Add(L"media_identity", Num(sample.Current.Identity.MediaToken))
        .Add(L"audio_requested", Settings.AudioOutputMode == AudioOutputKind::Wasapi ? L"mmdevice_wasapi" : L"waveout")
        .Add(L"audio_module_evidence", Engine.DescribeAudioPath())
        .Add(L"audio_pcm_fallback", Flag(evidence.PassthroughFallbackSeen))
        .Add(L"audio_source_codec", media.AudioCodec)
        .Add(L"audio_source_rate_hz", Num(media.SampleRate))
        .Add(L"audio_source_channels", Num(media.Channels))
        .Add(L"audio_delay_configured_us", Signed(Engine.GetAudioDelay()));
    // Fixed text for quantities that are not measured, appended directly. It starts with a space
    // and ends without one, because the next key brings its own.
    line.Text += L" av_offset=unmeasured audio_device_latency=unmeasured video_pts=unavailable";
    AddMediaStatsKeys(line, sample.Stats);
    // Requested and observed are kept apart for VSR: the first is the setting, the second needs a
    // known renderer status with VsrActive not 0.
    line.Add(L"media_switch_pending", Flag(Engine.IsMediaSwitchPending()))
        .Add(L"sw420_observed", Flag(evidence.Sw420BridgeSeen))
        .Add(L"rtx_vsr_requested", Flag(Settings.VSRRequested))
        .Add(L"rtx_vsr_frame_observed", Flag(output.Renderer.Known && output.Renderer.VsrActive != 0))
        .Add(L"present_delta", Num(sample.Presents))
        .Add(L"swap_delta", Num(sample.Swaps))
        .Add(L"player_state", Signed(sample.State))
        .Add(L"time_us", Signed(sample.TimeUs))
        .Add(L"length_us", Signed(Engine.GetLength()));
    AddRendererKeys(line, sample.Renderer, sample.Player.NativeOutput);
    // hdr_scrgb needs both the applied HDR color space and the ScRgb carrier. adaptive_top and
    // adaptive_bottom are written even without a measurement, so adaptive_sample has to be read
    // with them.
    line.Add(L"hdr_scrgb", Flag(output.HdrColorSpaceApplied && output.Carrier == OutputCarrier::ScRgb))
        .Add(L"hdr_pq_carrier", Flag(Engine.IsPq10OutputActive()))
        .Add(L"glass_awaiting_vout", Flag(glass.State == static_cast<std::int32_t>(LuminanceState::AwaitingOutput)))
        .Add(L"adaptive_request", Flag(sample.Adaptive))
        .Add(L"adaptive_sample", Flag(glass.Measured))
        .Add(L"adaptive_top", Fixed2(glass.Top))
        .Add(L"adaptive_bottom", Fixed2(glass.Bottom));
    Diagnostics.Log(line.Text);
}

void PlayerHostWindow::WriteAdaptiveGlassSample(const PlaybackSampleContext& sample) {
    const GlassLuminanceSnapshot& glass = sample.Glass;
    // Silent only when the effect is not wanted and its state is already Disabled. After it is
    // switched off, lines continue until the state follows, and a wanted effect that is still
    // Disabled is logged too.
    if (!sample.Adaptive && glass.State == static_cast<std::int32_t>(LuminanceState::Disabled)) return;
    const OutputModeState mode = Engine.GetOutputModeState();
    // known tells whether top and bottom come from a measurement. advanced_color_enabled shows the
    // 0x2 bit by itself, so it can be 1 while display_mode says UNKNOWN or HDR.
    Diagnostics.Log(L"ADAPTIVE_GLASS_SAMPLE | requested=" + Flag(sample.Adaptive) + L" | known=" +
                    Flag(glass.Measured) + L" | state=" + StagingReadbackStateName(glass.State) + L" | sample_format=" +
                    OutputPixelFormatName(glass.DecodeMode) + L" | source_dxgi=" + Num(glass.SourceFormat) +
                    L" | staging_dxgi=" + Num(glass.StagingFormat) + L" | source_size=" +
                    Size(glass.SourceWidth, glass.SourceHeight) + L" | pq_carrier=" + Flag(glass.PqOutput) +
                    L" | input_transfer=" + TransferFunctionName(glass.InputTransfer) + L" | callback_transfer=" +
                    TransferFunctionName(glass.OutputTransfer) + L" | last_hr=" + Hex8(glass.LastResult) + L" | top=" +
                    Fixed2(glass.Top) + L" | bottom=" + Fixed2(glass.Bottom) + L" | samples=" + Num(glass.Samples) +
                    L" | map_busy=" + Num(glass.Busy) + L" | failures=" + Num(glass.Failures) + L" | display_mode=" +
                    DisplayModeName(mode) + L" | advanced_color_enabled=" + Flag((mode.AdvancedColorState & 0x2) != 0) +
                    L" | advanced_color_probe_fresh=" + Flag(mode.AdvancedColorKnown));
}
