/*
 * Turns player state that the caller has already gathered into text: the multi-line diagnostics
 * display, the stream description of the status line and the periodic resolution sample. Each
 * builder reads what it is passed by const reference, appends to a local string and keeps nothing
 * between calls. The small helpers at the top settle how flags, numbers and codes look in the
 * display and in the log. A resolution line reaches the display as part of its source record and
 * is shown only while its path is still the current media. The wording keeps requested, observed
 * and verified states apart.
 */
#include "mainwindow/DiagnosticsText.h"

#include "diagnostics/DiagnosticNames.h"
#include "engine/MediaInfoText.h"
#include "chrome/ChromeMetrics.h"
#include "chrome/StatusText.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace {

const wchar_t* YesNo(bool value) { return value ? L"YES" : L"NO"; }
const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }

// %f prints six decimals, so 1.5 becomes "1.500000". A value too long for the 64 characters makes
// swprintf return a negative count, and the result is then an empty string instead of a partly
// written buffer.
std::wstring SixDecimals(double value) {
    wchar_t text[64];
    const int length = std::swprintf(text, 64, L"%f", value);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

// The cast matches the l in %08lX. Ten characters and the terminator fit the buffer for every
// 32-bit value; 5 becomes 0x00000005.
std::wstring Hex8(std::uint32_t value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08lX", static_cast<unsigned long>(value));
    return text;
}

// Cuts after the last separator of either kind, so D:\a/b.mkv gives b.mkv. A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::wstring FileNamePart(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The output may be told to render HDR: PQ or HLG, or linear into an FP16 frame.
bool AcceptsHdrRequest(std::uint32_t outputTransfer, std::uint32_t frameFormat) {
    // Codes 2 and 3 pass with any frame format. Code 4 passes only together with format 3, so 4
    // with format 1 is refused.
    return outputTransfer == 2 || outputTransfer == 3 || (outputTransfer == 4 && frameFormat == 3);
}

const wchar_t* TransferName(std::uint32_t code) { return TransferFunctionName(static_cast<std::int32_t>(code)); }

}  // namespace

// Sections are appended in display order, and each closes its own line up to the RTX HDR line,
// which stays open for the optional parts behind it. The std::wstring around a first literal is
// needed where a conditional text follows, because two wide-character pointers cannot be added.
std::wstring BuildDiagnosticsText(const DiagnosticsTextSource& source) {
    std::wstring text;
    text +=
        L"File: " + (source.MediaPath.empty() ? std::wstring(L"(no video opened)") : FileNamePart(source.MediaPath));
    text += L"\r\nPlayback: ";
    text += source.Playing ? L"PLAYING" : L"PAUSED / IDLE";
    text += L"  |  " + FormatMediaTime(source.TimeUs) + L" / " + FormatMediaTime(source.LengthUs) + L"\r\n";
    // An empty frame rate line still adds its line break and shows as a blank line, unlike the
    // resolution line below, which is left out completely.
    text += source.FrameRateLine + L"\r\n";
    text += std::wstring(L"Audio: requested ") +
            (source.AudioRequest == AudioOutputChoice::Mmdevice ? L"WASAPI" : L"WaveOut") + L" | " + source.AudioPath +
            L" | A/V offset unmeasured\r\n";
    text += L"Adapter: " + (source.OutputLabel.empty() ? std::wstring(L"(unknown)") : source.OutputLabel) + L"\r\n";
    text +=
        std::wstring(L"Media keys: ") +
        (source.MediaControlsRegistered ? L"Windows SMTC session registered" : L"WM_APPCOMMAND foreground fallback") +
        L"\r\n";
    const OutputModeState& display = source.Display;
    text += std::wstring(L"HDR monitor: PQ active=") + YesNo(display.PqActive) + L", bits=" +
            std::to_wstring(display.BitsPerColor) + L", DXGI color=" + std::to_wstring(display.ColorSpace) +
            L", peak=" + std::to_wstring(display.PeakNits) + L" nits\r\n";
    text += std::wstring(L"UI compositor: ") +
            (source.ChromeComposited ? L"Direct2D/DirectComposition" : L"Layered HWND fallback") + L"\r\n";
    text += std::wstring(L"Settings surface: ") +
            (source.SettingsComposited ? L"Vivira V21 Direct2D/DirectComposition" : L"Layered HWND fallback");
    // The reason belongs to the fallback only: a text still held in SettingsFailure is not shown
    // while the surface is composited.
    if (!source.SettingsComposited && !source.SettingsFailure.empty()) text += L" | failure=" + source.SettingsFailure;
    text += L"\r\n";
    const HudGlassState& glass = source.Glass;
    text += std::wstring(L"Synchronous GPU HUD blur: ") + (glass.Requested ? L"requested" : L"off") + L", shaders=" +
            (glass.ShaderReady ? L"ready" : L"unavailable") + L", frames=" +
            std::to_wstring(glass.SameFrameComposites) + L", failure_hr=" + std::to_wstring(glass.LastGlassHresult) +
            L"\r\n";
    text += L"Gallery compositor: " + source.GalleryState + L"\r\n";
    // Without a welcome window the whole line is left out, so the default 0x0 size does not appear
    // as a real bitmap size.
    if (source.WelcomeExists) {
        text += std::wstring(L"Welcome splash: ") + (source.WelcomeShowing ? L"awaiting first frame" : L"dismissed") +
                L", layered bitmap=" + std::to_wstring(source.WelcomeWidth) + L"x" +
                std::to_wstring(source.WelcomeHeight) + L", visible=" + Flag(source.WelcomeVisible) + L"\r\n";
    }
    text += std::wstring(L"Adaptive glass: requested ") + YesNo(source.AdaptiveRequested) + L" / measured " +
            YesNo(source.Luminance.Measured);
    // The two luminance values mean something only after a measurement. Without one the line ends
    // at "measured NO", and the stored numbers are not passed off as readings.
    if (source.Luminance.Measured) {
        text += L" / top=" + SixDecimals(source.Luminance.Top) + L" bottom=" + SixDecimals(source.Luminance.Bottom);
    }
    text += L"\r\n";
    const RendererStatsSnapshot& stats = source.Stats;
    // The counters in the other branch describe the custom D3D11 path, so native output gets fixed
    // lines that say what is not measured.
    if (source.NativeOutput) {
        text +=
            L"VIDEO OUTPUT: native LibVLC Win32 selected (native frame presentation not measured)\r\n"
            L"Manual GPU/iGPU and custom RTX effect verification: unavailable in native mode\r\n";
    } else {
        text += L"D3D11 Present: " + std::to_wstring(stats.PresentedFrames) + L" frames  |  HRESULT " +
                Hex8(stats.LastPresentResult) + L"\r\n";
        text += L"VLC D3D callbacks S/U/F/B/P/W: " + std::to_wstring(stats.SetupCalls) + L"/" +
                std::to_wstring(stats.UpdateOutputCalls) + L"/" + std::to_wstring(stats.UpdateFailures) + L"/" +
                std::to_wstring(stats.MakeCurrentCalls) + L"/" + std::to_wstring(stats.SelectPlaneCalls) + L"/" +
                std::to_wstring(stats.SwapCalls) + L"  fault=" + std::to_wstring(stats.FaultStage) + L"\r\n";
        // The HDR answer is derived from the output transfer and the frame format alone. No
        // presented pixel is looked at, which is why the line ends with its own disclaimer.
        text += std::wstring(L"VLC callback color: ") + TransferName(stats.ContentTransfer) + L" -> " +
                TransferName(stats.OutputTransfer) + L" | " +
                FrameFormatName(static_cast<std::int32_t>(stats.FrameFormat)) + L" | accepted HDR request=" +
                YesNo(AcceptsHdrRequest(stats.OutputTransfer, stats.FrameFormat)) + L" (not frame verification)\r\n";
        text += std::wstring(L"Reference SDR: ") + (stats.KeyedMutex ? L"keyed" : L"shared") + L"  texture=" +
                std::to_wstring(stats.SharedTextureWidth) + L"x" + std::to_wstring(stats.SharedTextureHeight) +
                L"  reused=" + std::to_wstring(stats.SharedTextureReuses) + L"\r\n";
    }
    // The sample is taken on a slower clock than the display and may still belong to the previous
    // file. Comparing the paths keeps an old size from appearing under a new file name.
    if (!source.ResolutionLine.empty() && source.ResolutionPath == source.MediaPath) {
        text += source.ResolutionLine + L"\r\n";
    }
    // Only state 2 counts as verified. With the request on, states 0, 1 and 3 all read "requested
    // YES / verified NO".
    text += std::wstring(L"RTX VSR: requested ") + YesNo(source.VsrRequested) + L" / verified " +
            YesNo(source.VsrStatus == 2) + L"\r\n";
    // No line break ends this line, because the note for state 3 continues it. The failure and
    // error texts bring their own break in front, so without them the text stops here with no
    // empty last line.
    text += std::wstring(L"RTX HDR: requested ") + YesNo(source.HdrRequested) + L" / FP16 scRGB output " +
            (source.HdrColorSpaceApplied ? L"READY" : L"NOT READY") + L" / VP frame observed " +
            YesNo(source.HdrStatus == 2) + L" / path=" + (source.HostHdrRequested ? L"host VP" : L"VLC VP") +
            L" / NVIDIA App status UNCHECKED / HDR image quality UNVERIFIED";
    if (source.HdrStatus == 3) text += L" / unavailable (recovered SDR)";
    if (!source.HdrFailureText.empty()) text += L"\r\nHDR failure: " + source.HdrFailureText;
    if (!source.LastErrorText.empty()) text += L"\r\nLast error: " + source.LastErrorText;
    return text;
}

// Each part is added only when it has text, in the order video, audio, output. Without a video
// summary the next part is joined to an empty string, so JoinWithMiddleDot must accept an empty
// left side. With no part at all the result is empty.
std::wstring BuildStreamInfoText(const MediaStreamInfo& info, const std::wstring& decodeLabel) {
    std::wstring text;
    const std::wstring video = FormatVideoSummary(info.VideoCodec, info.Width, info.Height, info.VideoBitrate);
    if (!video.empty()) text = L"Video: " + video;
    const std::wstring audio = FormatAudioSummary(info.AudioCodec, info.Channels, info.SampleRate, info.AudioBitrate);
    if (!audio.empty()) text = JoinWithMiddleDot(text, L"Audio: " + audio);
    if (!decodeLabel.empty()) text = JoinWithMiddleDot(text, L"Output: " + decodeLabel);
    return text;
}

// A missing width or height leaves both aspects at 0, which NeedsWindowRefit treats as no reason
// to fit the window again; the early return also avoids dividing by zero.
StreamAspects ComputeStreamAspects(const MediaStreamInfo& info) {
    StreamAspects aspects;
    if (info.Width == 0 || info.Height == 0) return aspects;
    aspects.Storage = static_cast<float>(info.Width) / static_cast<float>(info.Height);
    // Storage is scaled by the sample aspect: 720x576 gives 1.25, and samples of 16:15 make that
    // 1.333. If either sample number is 0 the samples count as square, and Display equals Storage.
    aspects.Display =
        aspects.Storage > 0.0f && info.SampleAspectNum != 0 && info.SampleAspectDen != 0
            ? static_cast<float>(info.SampleAspectNum) * aspects.Storage / static_cast<float>(info.SampleAspectDen)
            : aspects.Storage;
    return aspects;
}

// The positive checks come first, so the division never sees 0 and an unknown aspect never asks
// for a refit. From 1.778 to 1.85 the ratio is about 1.04 and the window is refitted; to 1.785 it
// is about 1.004 and the window stays.
bool NeedsWindowRefit(double fittedAspect, double displayAspect) {
    return fittedAspect > 0.0 && displayAspect > 0.0 && std::fabs(displayAspect / fittedAspect - 1.0) > 0.01;
}

// The sizes and the upscale and VSR verdicts are worked out once and then used in both lines, so
// the display and the log cannot disagree about the same sample.
ResolutionSample BuildResolutionSample(const ResolutionSampleSource& source) {
    const MediaStreamInfo& media = source.Media;
    const RendererStatsSnapshot& stats = source.Stats;
    // Native output has no swap chain of ours to measure, so its target comes from the log
    // evidence. Clamping to 0 before the cast matters: -1 would otherwise turn into 4294967295 and
    // count as a huge target instead of an unknown one.
    const std::uint32_t targetWidth = source.NativeOutput
                                          ? static_cast<std::uint32_t>(std::max(source.Evidence.VsrUpscaleWidth, 0))
                                          : stats.SwapChainWidth;
    const std::uint32_t targetHeight = source.NativeOutput
                                           ? static_cast<std::uint32_t>(std::max(source.Evidence.VsrUpscaleHeight, 0))
                                           : stats.SwapChainHeight;
    const std::wstring sourceSize = FormatResolution(media.Width, media.Height);
    const std::wstring target = FormatResolution(targetWidth, targetHeight);
    const std::wstring texture = FormatResolution(stats.SharedTextureWidth, stats.SharedTextureHeight);
    const std::wstring swap = FormatResolution(stats.SwapChainWidth, stats.SwapChainHeight);
    // One larger side is enough: 1920x1080 into 1920x1200 reads "upscale_possible". The zero test
    // has to come first, or a source of unknown size would make every real target look like an
    // upscale.
    const wchar_t* upscale = media.Width == 0 || media.Height == 0 || targetWidth == 0 || targetHeight == 0 ? L"unknown"
                             : targetWidth > media.Width || targetHeight > media.Height ? L"upscale_possible"
                                                                                        : L"downscale_or_1to1";
    // Proof exists only for custom output, and only when the processing status is known; an
    // unknown status counts as not verified.
    const bool verified = !source.NativeOutput && source.Processing.Known && source.Processing.VsrActive;
    // The strongest evidence wins: a verified frame, then a report by VLC, then the bare request.
    // A report by VLC is therefore shown even when VsrRequested is false.
    const wchar_t* vsr = verified                          ? L"custom_frame_verified"
                         : source.Evidence.LiveVsrReported ? L"VLC_vout_ON_not_frame_verified"
                         : source.VsrRequested             ? L"requested_not_observed"
                                                           : L"off";
    ResolutionSample sample;
    sample.DisplayLine = L"Resolution (5s): source=" + sourceSize + L" / vout_target=" + target +
                         L" / custom_texture=" + texture + L" / custom_swap=" + swap + L" | VSR=" + vsr + L" (" +
                         upscale + L")";
    // Only codes 1 to 3 are passed on to be named; 0 or a larger code is logged as unknown.
    const wchar_t* callbackFormat = stats.FrameFormat >= 1 && stats.FrameFormat <= 3
                                        ? FrameFormatName(static_cast<std::int32_t>(stats.FrameFormat))
                                        : L"unknown";
    const wchar_t* viewMode = source.ViewMode == VideoViewMode::Fit    ? L"FIT_CONTAIN"
                              : source.ViewMode == VideoViewMode::Fill ? L"FILL_COVER_CENTER_CROP"
                                                                       : L"ORIGINAL_100";
    const LogEvidence& evidence = source.Evidence;
    // This is a reference into the sample, so every append below goes straight into the record
    // that is returned. Each later field starts with a space and has the form key=value.
    std::wstring& line = sample.LogLine;
    line = L"RESOLUTION_SAMPLE | source=" + sourceSize;
    line += L" source_codec=" + (media.VideoCodec.empty() ? std::wstring(L"unknown") : media.VideoCodec);
    line += L" vout_target=" + target + L" custom_texture=" + texture + L" custom_swap=" + swap;
    // The same callback value is logged again as callback_input_transfer. The transfer_scope field
    // between them marks it as what VLC handed over, not what the file declares.
    line += std::wstring(L" source_transfer=") + TransferName(stats.ContentTransfer);
    line += L" transfer_scope=vlc_callback_not_original_stream";
    line += std::wstring(L" callback_input_transfer=") + TransferName(stats.ContentTransfer);
    // The request applies to the custom path only, so native output logs 0 here even while the
    // flag is set.
    line += std::wstring(L" host_hdr_requested=") + Flag(!source.NativeOutput && source.HostHdrRequested);
    line += std::wstring(L" host_hdr_presented=") + Flag(source.HostHdrPresented);
    line += std::wstring(L" requested_transfer=") + TransferName(stats.OutputTransfer);
    line += std::wstring(L" callback_format=") + callbackFormat;
    line += std::wstring(L" hdr_callback_contract=") + Flag(AcceptsHdrRequest(stats.OutputTransfer, stats.FrameFormat));
    line += std::wstring(L" native=") + Flag(source.NativeOutput);
    line += std::wstring(L" upscale=") + upscale;
    line += std::wstring(L" vsr_requested=") + Flag(source.VsrRequested);
    line += std::wstring(L" vlc_vsr_on=") + Flag(evidence.LiveVsrReported);
    // The chroma text is used only when the evidence holds a nonzero code; otherwise the field
    // says none, whatever the text contains.
    line += L" vsr_unsupported_chroma=" +
            (evidence.VsrUnsupportedChroma != 0 ? source.UnsupportedChroma : std::wstring(L"none"));
    line += std::wstring(L" vsr_custom_verified=") + Flag(verified);
    line += std::wstring(L" vout_initialized=") + Flag(evidence.D3d11OpenSeen);
    // Either source is enough: the evidence for HDR10, or a PQ swap chain of the custom output.
    // The second is ignored in native mode, where that swap chain is not the output.
    line += std::wstring(L" vout_hdr10_pq_selected=") +
            Flag(evidence.Hdr10ColorspaceSeen || (!source.NativeOutput && source.Pq10HdrPresented));
    line += std::wstring(L" monitor_hdr=") + Flag(source.MonitorPq);
    line += L" custom_presented=" + std::to_wstring(stats.PresentedFrames);
    line += L" video_display_aspect=" +
            SixDecimals(ComputeDisplayAspect(media.Width, media.Height, media.SampleAspectNum, media.SampleAspectDen));
    line += std::wstring(L" view_mode=") + viewMode;
    line += std::wstring(L" fullscreen=") + Flag(source.Fullscreen);
    line += std::wstring(L" window_aspect_crop=") + Flag(source.WindowAspectCrop);
    line += std::wstring(L" window_aspect_hysteresis=") + Flag(source.WindowAspectHysteresis);
    line += std::wstring(L" window_aspect_pending=") + Flag(source.WindowAspectPending);
    return sample;
}
