// The diagnostics texts as tables of source records: the display's text with the
// custom and the native output, without a file, and its last-line rules; the stream
// description, the video's aspects and the 1 % re-fit rule; the resolution sample's
// verdicts and its log line.
#include "mainwindow/DiagnosticsText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

// Splits only at the pair \r\n; a lone \n stays inside its line. A text that ends in \r\n gives
// one more, empty, element at the end, so the whole-list comparison below also notices a stray
// final line end. An empty text gives one empty line, not an empty list.
std::vector<std::wstring> TextLines(const std::wstring& text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    // The step of 2 skips both characters of the line end, so neither leaks into the next line.
    for (std::size_t end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));  // the last line has no line end
    return lines;
}

// A playing file on the custom output, every source set.
DiagnosticsTextSource Playing() {
    DiagnosticsTextSource source;
    // The path mixes both kinds of separator on purpose: the expected "File: trip.mkv" needs the
    // cut at the last of either kind.
    source.MediaPath = L"D:\\videos/clips\\trip.mkv";
    source.Playing = true;
    // Microseconds: 65 s is written 01:05, and 3725 s = 3600 + 2 * 60 + 5 is written 1:02:05.
    // Together they cover the form without hours and the form with them.
    source.TimeUs = 65'000'000;
    source.LengthUs = 3'725'000'000;
    source.FrameRateLine = L"FPS: source 23.98 | media presents/s 24.00 | VLC displayed/s 23.97";
    source.AudioRequest = AudioOutputChoice::Mmdevice;
    source.AudioPath = L"wasapi_stream";
    source.OutputLabel = L"NVIDIA GeForce GTX 470";
    source.MediaControlsRegistered = true;
    source.Display = {.DisplayHdr = true,
                      .PqActive = true,
                      .AdvancedColorState = 1,
                      .AdvancedColorKnown = true,
                      .ProbeValid = true,
                      .BitsPerColor = 10,
                      .ColorSpace = 12,
                      .PeakNits = 1000};
    source.ChromeComposited = true;
    // The two surfaces differ so that a mix-up of the flags shows: the UI line must name
    // DirectComposition while the settings line names the layered fallback with its failure text.
    source.SettingsComposited = false;
    source.SettingsFailure = L"E_NOTIMPL";
    // The failure code is expected in decimal here, 0x80004001 = 2147500033, whereas the HRESULT
    // of the present line is expected in hexadecimal.
    source.Glass = {true, false, 17, 0x80004001u};
    source.GalleryState = L"hidden";
    source.WelcomeExists = true;
    source.WelcomeShowing = false;
    source.WelcomeWidth = 640;
    source.WelcomeHeight = 360;
    source.WelcomeVisible = false;
    source.AdaptiveRequested = true;
    // 0.25 and 0.125 are exact in binary, so the six decimals in the expected line do not depend
    // on rounding.
    source.Luminance.Measured = true;
    source.Luminance.Top = 0.25f;
    source.Luminance.Bottom = 0.125f;
    source.Stats.SetupCalls = 1;
    source.Stats.UpdateOutputCalls = 2;
    source.Stats.UpdateFailures = 0;
    source.Stats.MakeCurrentCalls = 300;
    source.Stats.SelectPlaneCalls = 150;
    source.Stats.SwapCalls = 149;
    source.Stats.FaultStage = -1;
    source.Stats.PresentedFrames = 149;
    source.Stats.LastPresentResult = 0x887A0001u;
    // Codes the text turns into names: transfer 2 is written PQ_ST2084, transfer 4 linear and
    // frame format 3 FP16. Other rows cover further codes.
    source.Stats.ContentTransfer = 2;
    source.Stats.OutputTransfer = 4;
    source.Stats.FrameFormat = 3;
    source.Stats.KeyedMutex = true;
    source.Stats.SharedTextureWidth = 1920;
    source.Stats.SharedTextureHeight = 1080;
    source.Stats.SharedTextureReuses = 7;
    source.ResolutionLine = L"Resolution (5s): source=1920x1080";
    // The resolution line appears only while its path equals MediaPath; both must match here or
    // the line drops out of the expected list.
    source.ResolutionPath = source.MediaPath;
    source.VsrRequested = true;
    // Status 2 is what makes the VSR line say "verified YES"; HdrStatus 2 below likewise gives "VP
    // frame observed YES".
    source.VsrStatus = 2;
    source.HdrRequested = true;
    source.HdrColorSpaceApplied = true;
    source.HdrStatus = 2;
    source.HostHdrRequested = true;
    return source;
}

}  // namespace

// Compares the whole list, so the order, the number of lines and the lack of extra ones all count.
// No failure or error text is set, so the RTX HDR line comes last.
TEST(DiagnosticsText, EveryLineOfAPlayingFileOnTheCustomOutput) {
    EXPECT_EQ(TextLines(BuildDiagnosticsText(Playing())),
              (std::vector<std::wstring>{
                  L"File: trip.mkv",
                  L"Playback: PLAYING  |  01:05 / 1:02:05",
                  L"FPS: source 23.98 | media presents/s 24.00 | VLC displayed/s 23.97",
                  L"Audio: requested WASAPI | wasapi_stream | A/V offset unmeasured",
                  L"Adapter: NVIDIA GeForce GTX 470",
                  L"Media keys: Windows SMTC session registered",
                  L"HDR monitor: PQ active=YES, bits=10, DXGI color=12, peak=1000 nits",
                  L"UI compositor: Direct2D/DirectComposition",
                  L"Settings surface: Layered HWND fallback | failure=E_NOTIMPL",
                  L"Synchronous GPU HUD blur: requested, shaders=unavailable, frames=17, failure_hr=2147500033",
                  L"Gallery compositor: hidden",
                  L"Welcome splash: dismissed, layered bitmap=640x360, visible=0",
                  L"Adaptive glass: requested YES / measured YES / top=0.250000 bottom=0.125000",
                  L"D3D11 Present: 149 frames  |  HRESULT 0x887A0001",
                  L"VLC D3D callbacks S/U/F/B/P/W: 1/2/0/300/150/149  fault=-1",
                  L"VLC callback color: PQ_ST2084 -> linear | FP16 | accepted HDR request=YES (not frame verification)",
                  L"Reference SDR: keyed  texture=1920x1080  reused=7",
                  L"Resolution (5s): source=1920x1080",
                  L"RTX VSR: requested YES / verified YES",
                  L"RTX HDR: requested YES / FP16 scRGB output READY / VP frame observed YES / path=host VP / NVIDIA "
                  L"App status UNCHECKED / HDR image quality UNVERIFIED",
              }));
}

// Each row edits its own copy of the playing record and names full lines that must or must not
// appear. The place of a line is not checked here; the full list above does that.
TEST(DiagnosticsText, VariantsOfTheSources) {
    using Edit = std::function<void(DiagnosticsTextSource&)>;
    // The first row swaps the whole record for a default one, and its empty entry asks for a blank
    // line in the text. Absent also compares whole lines: when the wording of a line changes,
    // change it here too, or the row passes without testing anything.
    const struct {
        const char* Name;
        Edit Change;
        std::vector<std::wstring> Present;
        std::vector<std::wstring> Absent;
    } rows[] = {
        {"no file, no player",
         [](DiagnosticsTextSource& s) { s = DiagnosticsTextSource{}; },
         {L"File: (no video opened)", L"Playback: PAUSED / IDLE  |  --:-- / --:--", L"",
          L"Audio: requested WaveOut |  | A/V offset unmeasured", L"Adapter: (unknown)",
          L"Media keys: WM_APPCOMMAND foreground fallback", L"UI compositor: Layered HWND fallback",
          L"Settings surface: Layered HWND fallback",
          L"Synchronous GPU HUD blur: off, shaders=unavailable, frames=0, "
          L"failure_hr=0",
          L"Gallery compositor: ", L"Adaptive glass: requested NO / measured NO",
          L"VLC callback color: unknown -> unknown | unknown | accepted HDR request=NO (not frame verification)",
          L"RTX HDR: requested NO / FP16 scRGB output NOT READY / VP frame observed NO / path=VLC VP / NVIDIA App "
          L"status UNCHECKED / HDR image quality UNVERIFIED"},
         {}},
        {"native output",
         [](DiagnosticsTextSource& s) { s.NativeOutput = true; },
         {L"VIDEO OUTPUT: native LibVLC Win32 selected (native frame presentation not measured)",
          L"Manual GPU/iGPU and custom RTX effect verification: unavailable in native mode"},
         {L"D3D11 Present: 149 frames  |  HRESULT 0x887A0001",
          L"VLC D3D callbacks S/U/F/B/P/W: 1/2/0/300/150/149  fault=-1",
          L"Reference SDR: keyed  texture=1920x1080  reused=7"}},
        {"a resolution line of another file, no welcome overlay",
         [](DiagnosticsTextSource& s) {
             // Only the path changes, not the line's text, which shows that a sample taken from
             // one file is not displayed for another.
             s.ResolutionPath = L"D:\\other.mkv";
             s.WelcomeExists = false;
         },
         {},
         {L"Resolution (5s): source=1920x1080", L"Welcome splash: dismissed, layered bitmap=640x360, visible=0"}},
        {"HDR transfers and a composited settings panel",
         [](DiagnosticsTextSource& s) {
             // HLG in a 10-bit frame still counts as an accepted HDR request, as linear in FP16
             // does in the base record. The last row keeps linear but takes the 8-bit format and
             // gets NO, so transfer and format decide together.
             s.Stats.OutputTransfer = 3;
             s.Stats.FrameFormat = 2;
             // SettingsFailure still holds E_NOTIMPL from the base record, yet the expected line
             // carries no failure: the text belongs to the fallback only.
             s.SettingsComposited = true;
             s.WelcomeShowing = true;
             s.WelcomeVisible = true;
             // Top and Bottom keep their values, but without a measurement the line must end at
             // "measured NO" and leave the numbers out.
             s.Luminance.Measured = false;
         },
         {L"VLC callback color: PQ_ST2084 -> HLG | RGB10A2 | accepted HDR request=YES (not frame verification)",
          L"Settings surface: Vivira V21 Direct2D/DirectComposition",
          L"Welcome splash: awaiting first frame, layered bitmap=640x360, visible=1",
          L"Adaptive glass: requested YES / measured NO"},
         {}},
        {"linear into an 8-bit frame is not an HDR request",
         [](DiagnosticsTextSource& s) { s.Stats.FrameFormat = 1; },
         {L"VLC callback color: PQ_ST2084 -> linear | RGBA8 | accepted HDR request=NO (not frame verification)"},
         {}},
    };
    for (const auto& row : rows) {
        DiagnosticsTextSource source = Playing();
        row.Change(source);
        const std::vector<std::wstring> lines = TextLines(BuildDiagnosticsText(source));
        for (const std::wstring& line : row.Present) {
            // The message narrows each wide character to char, which is fine for the ASCII lines
            // of this table.
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
                << row.Name << ": missing " << std::string(line.begin(), line.end());
        }
        for (const std::wstring& line : row.Absent) {
            EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end())
                << row.Name << ": present " << std::string(line.begin(), line.end());
        }
    }
}

// The spelling of a NaN depends on the runtime library, so only the text before and after the
// number is compared.
TEST(DiagnosticsText, ANotANumberLuminanceIsWrittenAsItComes) {
    DiagnosticsTextSource source = Playing();
    source.Luminance.Top = std::nanf("");
    const std::wstring text = BuildDiagnosticsText(source);
    const std::wstring head = L"\r\nAdaptive glass: requested YES / measured YES / top=";
    const std::size_t at = text.find(head);
    // Stops the test here, because the next search starts at this position.
    ASSERT_NE(at, std::wstring::npos);
    // Searching on from the head shows that the bottom value and the following line still come
    // after the NaN, so it does not cut the text short.
    EXPECT_NE(text.find(L" bottom=0.125000\r\nD3D11 Present: ", at), std::wstring::npos);
}

// Status 3 turns the frame verdict to NO and adds the "unavailable (recovered SDR)" ending. A
// failure and an error each add a line only when their text is not empty, the failure first.
TEST(DiagnosticsText, TheRtxHdrLineIsLastUnlessAFailureOrAnErrorFollows) {
    const std::wstring rtx =
        L"RTX HDR: requested YES / FP16 scRGB output READY / VP frame observed NO / path=host VP / NVIDIA App status "
        L"UNCHECKED / HDR image quality UNVERIFIED / unavailable (recovered SDR)";
    const struct {
        const wchar_t* Failure;
        const wchar_t* Error;
        std::wstring Tail;
    } rows[] = {
        {L"", L"", rtx},
        {L"near-black output", L"", rtx + L"\r\nHDR failure: near-black output"},
        {L"", L"VLC_INIT_FAILED | x", rtx + L"\r\nLast error: VLC_INIT_FAILED | x"},
        {L"a", L"b", rtx + L"\r\nHDR failure: a\r\nLast error: b"},
    };
    for (const auto& row : rows) {
        DiagnosticsTextSource source = Playing();
        source.HdrStatus = 3;
        source.HdrFailureText = row.Failure;
        source.LastErrorText = row.Error;
        const std::wstring text = BuildDiagnosticsText(source);
        // Guards the subtraction below: sizes are unsigned, so a text shorter than the tail would
        // wrap round to a huge offset and substr would throw.
        ASSERT_GE(text.size(), row.Tail.size());
        EXPECT_EQ(text.substr(text.size() - row.Tail.size()), row.Tail);
        EXPECT_NE(text.substr(text.size() - 2), L"\r\n");
    }
}

// The same info record is filled step by step, so the order of the blocks matters: empty, then
// audio only, then video, audio and output together. The aspect table afterwards overwrites only
// the size and sample aspect fields.
TEST(StreamInfoText, PartsAspectsAndTheRefitRule) {
    MediaStreamInfo info;
    EXPECT_EQ(BuildStreamInfoText(info, L""), L"");
    info.AudioCodec = L"AAC";
    info.Channels = 2;
    info.SampleRate = 48000;
    const std::wstring audioOnly = BuildStreamInfoText(info, L"");
    // rfind with position 0 can match only at the very start, so this is a prefix test: without
    // video, no separator may come before the audio part.
    EXPECT_EQ(audioOnly.rfind(L"Audio: ", 0), 0u) << std::string(audioOnly.begin(), audioOnly.end());
    info.VideoCodec = L"H264";
    info.Width = 1920;
    info.Height = 1080;
    const std::wstring all = BuildStreamInfoText(info, L"WASAPI float");
    EXPECT_EQ(all.rfind(L"Video: ", 0), 0u);
    EXPECT_NE(all.find(L" \u00B7 Audio: "), std::wstring::npos);
    const std::wstring tail = L" \u00B7 Output: WASAPI float";
    EXPECT_EQ(all.substr(all.size() - tail.size()), tail);

    // Display is storage times the sample aspect: 720 / 576 = 1.25, and 1.25 * 16 / 15 = 1.3333. A
    // zero denominator falls back to the storage aspect, and a zero width or height makes both
    // aspects 0 instead of dividing by zero.
    const struct {
        std::uint32_t Width, Height, Num, Den;
        float Storage, Display;
    } aspects[] = {
        {1920, 1080, 0, 0, 1920.0f / 1080.0f, 1920.0f / 1080.0f},
        {720, 576, 16, 15, 720.0f / 576.0f, 16.0f * (720.0f / 576.0f) / 15.0f},
        {720, 576, 16, 0, 1.25f, 1.25f},
        {0, 576, 16, 15, 0.0f, 0.0f},
        {720, 0, 0, 0, 0.0f, 0.0f},
    };
    for (const auto& row : aspects) {
        info.Width = row.Width;
        info.Height = row.Height;
        info.SampleAspectNum = row.Num;
        info.SampleAspectDen = row.Den;
        const StreamAspects result = ComputeStreamAspects(info);
        EXPECT_FLOAT_EQ(result.Storage, row.Storage) << row.Width << "x" << row.Height;
        EXPECT_FLOAT_EQ(result.Display, row.Display) << row.Width << "x" << row.Height;
    }

    const double fitted = 16.0 / 9.0;
    // The values near the limit also fix what the 1 % refers to, namely the fitted aspect. For
    // fitted * 0.99001 the difference is 0.999 % of the fitted aspect but 1.009 % of the other
    // one, and the answer must be false.
    EXPECT_FALSE(NeedsWindowRefit(fitted, fitted * 1.00999));
    EXPECT_FALSE(NeedsWindowRefit(fitted, fitted * 0.99001));
    EXPECT_TRUE(NeedsWindowRefit(fitted, fitted * 1.0101));
    EXPECT_TRUE(NeedsWindowRefit(fitted, fitted * 0.9899));
    // A zero on either side means there is no aspect to compare, so no re-fit is asked for.
    EXPECT_FALSE(NeedsWindowRefit(0.0, 1.5));
    EXPECT_FALSE(NeedsWindowRefit(fitted, 0.0));
}

namespace {

// With the native output, the VSR size of the evidence is what the sample shows as vout_target;
// zeros there become "unknown".
ResolutionSampleSource NativeSample(std::uint32_t width, std::uint32_t height, std::int32_t vsrWidth,
                                    std::int32_t vsrHeight) {
    ResolutionSampleSource source;
    source.NativeOutput = true;
    source.Media.Width = width;
    source.Media.Height = height;
    source.Evidence.VsrUpscaleWidth = vsrWidth;
    source.Evidence.VsrUpscaleHeight = vsrHeight;
    return source;
}

}  // namespace

// The upscale verdict compares the source with vout_target. One larger side is enough: 1280x720
// into 1300x720 is upscale_possible, while an equal or smaller target gives downscale_or_1to1. A
// missing size gives unknown.
TEST(ResolutionSample, VerdictsOfTheUpscaleAndOfVsr) {
    using Edit = std::function<void(ResolutionSampleSource&)>;
    const struct {
        const char* Name;
        ResolutionSampleSource Source;
        Edit Change;
        std::wstring DisplayLine;
    } rows[] = {
        {"no file",
         ResolutionSampleSource{},
         {},
         L"Resolution (5s): source=unknown / vout_target=unknown / custom_texture=unknown / custom_swap=unknown | "
         L"VSR=off (unknown)"},
        {"native 720p into 1080p",
         NativeSample(1280, 720, 1920, 1080),
         {},
         L"Resolution (5s): source=1280x720 / vout_target=1920x1080 / custom_texture=unknown / custom_swap=unknown | "
         L"VSR=off (upscale_possible)"},
        {"native 2160p into 1080p",
         NativeSample(3840, 2160, 1920, 1080),
         {},
         L"Resolution (5s): source=3840x2160 / vout_target=1920x1080 / custom_texture=unknown / custom_swap=unknown | "
         L"VSR=off (downscale_or_1to1)"},
        {"native without a VSR size", NativeSample(1280, 720, 0, 0),
         [](ResolutionSampleSource& s) { s.Evidence.LiveVsrReported = true; },
         L"Resolution (5s): source=1280x720 / vout_target=unknown / custom_texture=unknown / custom_swap=unknown | "
         L"VSR=VLC_vout_ON_not_frame_verified (unknown)"},
        {"wider but not taller", NativeSample(1280, 720, 1300, 720),
         [](ResolutionSampleSource& s) { s.VsrRequested = true; },
         L"Resolution (5s): source=1280x720 / vout_target=1300x720 / custom_texture=unknown / custom_swap=unknown | "
         L"VSR=requested_not_observed (upscale_possible)"},
        {"custom output, VSR verified", ResolutionSampleSource{},
         [](ResolutionSampleSource& s) {
             // On the custom output the target is the swap chain's size. Source and swap chain are
             // both 1280x720, so the verdict is downscale_or_1to1 although the shared texture is
             // 2560x1440.
             s.Media.Width = 1280;
             s.Media.Height = 720;
             s.Stats.SwapChainWidth = 1280;
             s.Stats.SwapChainHeight = 720;
             s.Stats.SharedTextureWidth = 2560;
             s.Stats.SharedTextureHeight = 1440;
             s.Processing = {true, true, false};
             s.Evidence.VsrUpscaleWidth = 3840;  // the native output's size does not count
             s.Evidence.VsrUpscaleHeight = 2160;
         },
         L"Resolution (5s): source=1280x720 / vout_target=1280x720 / custom_texture=2560x1440 / custom_swap=1280x720 "
         L"| VSR=custom_frame_verified (downscale_or_1to1)"},
        {"native output never counts as verified", NativeSample(1280, 720, 1920, 1080),
         [](ResolutionSampleSource& s) {
             // The same Processing value that gives custom_frame_verified in the row above must
             // leave VSR at "off" here, as it counts for the custom output only.
             s.Processing = {true, true, false};
         },
         L"Resolution (5s): source=1280x720 / vout_target=1920x1080 / custom_texture=unknown / custom_swap=unknown | "
         L"VSR=off (upscale_possible)"},
    };
    for (const auto& row : rows) {
        ResolutionSampleSource source = row.Source;
        // Rows with {} hold an empty std::function, and calling one throws std::bad_function_call.
        if (row.Change) row.Change(source);
        EXPECT_EQ(BuildResolutionSample(source).DisplayLine, row.DisplayLine) << row.Name;
    }
}

// The line is compared as one string, so renaming, moving or adding a key fails the test, as does
// a double space.
TEST(ResolutionSample, TheLogLineHasEveryKeyInOrderWithSingleSpaces) {
    ResolutionSampleSource source = NativeSample(720, 576, 1920, 1080);
    source.Media.VideoCodec = L"MPGV";
    // Gives video_display_aspect=1.333333, from 720 / 576 * 16 / 15.
    source.Media.SampleAspectNum = 16;
    source.Media.SampleAspectDen = 15;
    source.Evidence.LiveVsrReported = true;
    source.Evidence.D3d11OpenSeen = true;
    source.Evidence.VsrUnsupportedChroma = 0x30323449;
    source.UnsupportedChroma = L"I420";
    // One code fills two keys, source_transfer and callback_input_transfer, both expected as sRGB.
    source.Stats.ContentTransfer = 1;
    source.Stats.OutputTransfer = 2;
    source.Stats.FrameFormat = 2;
    source.Stats.PresentedFrames = 12;
    // The request is logged as 0 with the native output, whereas HostHdrPresented below is logged
    // as it is set.
    source.HostHdrRequested = true;  // not with the native output
    source.HostHdrPresented = true;
    source.Pq10HdrPresented = true;  // not with the native output
    source.MonitorPq = true;
    source.VsrRequested = true;
    source.ViewMode = VideoViewMode::Fill;
    source.Fullscreen = true;
    source.WindowAspectHysteresis = true;
    EXPECT_EQ(BuildResolutionSample(source).LogLine,
              L"RESOLUTION_SAMPLE | source=720x576 source_codec=MPGV vout_target=1920x1080 custom_texture=unknown "
              L"custom_swap=unknown source_transfer=sRGB transfer_scope=vlc_callback_not_original_stream "
              L"callback_input_transfer=sRGB host_hdr_requested=0 host_hdr_presented=1 requested_transfer=PQ_ST2084 "
              L"callback_format=RGB10A2 hdr_callback_contract=1 native=1 upscale=upscale_possible vsr_requested=1 "
              L"vlc_vsr_on=1 vsr_unsupported_chroma=I420 vsr_custom_verified=0 vout_initialized=1 "
              L"vout_hdr10_pq_selected=0 monitor_hdr=1 custom_presented=12 video_display_aspect=1.333333 "
              L"view_mode=FILL_COVER_CENTER_CROP fullscreen=1 window_aspect_crop=0 window_aspect_hysteresis=1 "
              L"window_aspect_pending=0");
    ResolutionSampleSource empty;
    // A format code without a name must come out as "unknown".
    empty.Stats.FrameFormat = 7;
    empty.ViewMode = VideoViewMode::Original;
    // Set as in the native sample above, but without NativeOutput it is now expected as
    // vout_hdr10_pq_selected=1.
    empty.Pq10HdrPresented = true;
    const std::wstring line = BuildResolutionSample(empty).LogLine;
    // The space on both sides makes each part match a whole key and value, so " upscale=unknown "
    // cannot match inside a longer key or value.
    for (const wchar_t* part :
         {L" source_codec=unknown ", L" callback_format=unknown ", L" vsr_unsupported_chroma=none ",
          L" vout_hdr10_pq_selected=1 ", L" video_display_aspect=0.000000 ", L" view_mode=ORIGINAL_100 ",
          L" upscale=unknown "}) {
        EXPECT_NE(line.find(part), std::wstring::npos) << std::string(part, part + wcslen(part));
    }
}
