/*
 * Builds the value the chrome draws from and decides how long a notice stays up. The previous
 * value is handed back in, so that its title and time text can be moved over instead of being made
 * again while the keys stored beside them still match. Nothing is remembered here between calls:
 * the caller keeps the last state for the builder, and the shown text and expiry for the notice
 * rule.
 */
#include "chrome/ViewerChromeState.h"

#include "chrome/StatusText.h"

#include <algorithm>
#include <utility>

namespace {

constexpr std::int32_t kConfirmed = 2;
constexpr std::uint64_t kNoticeMs = 8000;

// Native output wins over the choice. A choice outside 0..2 goes to the nearest end: 7 reads as
// iGPU, -1 as Auto.
const wchar_t* GpuLabel(bool nativeOutput, GpuPreference choice) {
    if (nativeOutput) return L"VLC Auto";
    switch (std::clamp(static_cast<std::int32_t>(choice), 0, 2)) {
        case 1:
            return L"GPU";
        case 2:
            return L"iGPU";
        default:
            return L"Auto";
    }
}

// The second a time text shows: -1 for "--:--".
std::int64_t ShownSecond(std::int64_t microseconds) { return microseconds < 0 ? -1 : microseconds / 1000000; }

// Divides in double, since a float no longer holds every microsecond count beyond about 16.8 s. 30
// s of 120 s gives 0.25, and a time past the end gives 1. An unknown time or length gives 0, which
// also keeps a zero length out of the division.
float ProgressOf(std::int64_t timeUs, std::int64_t lengthUs) {
    if (lengthUs <= 0 || timeUs < 0) return 0.0f;
    return std::clamp(static_cast<float>(static_cast<double>(timeUs) / static_cast<double>(lengthUs)), 0.0f, 1.0f);
}

}  // namespace

bool IsAdaptiveGlassWanted(const AppearanceSettings& settings, bool nativeOutput) {
    return settings.Modern && settings.AdaptiveInterface && settings.UiDarkModePercent == 0 && !settings.Explorer &&
           !nativeOutput;
}

// `source` is taken by value so that its strings can be moved out. Its Settings pointer is
// dereferenced unchecked and must not be null.
ViewerChromeState BuildViewerChromeState(ChromeStateSource source, ViewerChromeState previous) {
    const AppearanceSettings& settings = *source.Settings;
    const bool media = !source.MediaPath.empty();
    const bool shown = media && !source.Halted;
    ViewerChromeState state;
    // The title and the time text are rebuilt only when what they show changed.
    const bool sameTitle = !previous.Title.empty() && previous.TitleForEngineStart == source.EngineStarting &&
                           (source.EngineStarting || previous.MediaPath == source.MediaPath);
    if (sameTitle) state.Title = std::move(previous.Title);
    const std::int64_t second = ShownSecond(source.TimeUs);
    const std::int64_t lengthSecond = ShownSecond(source.LengthUs);
    // Compares whole seconds: going from 61.2 s to 61.9 s keeps the old text. The initial -2 never
    // matches, because ShownSecond returns -1 or more, so a first build formats.
    if (previous.TimeTextSecond == second && previous.TimeTextLengthSecond == lengthSecond) {
        state.TimeText = std::move(previous.TimeText);
    } else {
        state.TimeText = FormatTimeText(source.TimeUs, source.LengthUs);
    }
    state.TimeTextSecond = second;
    state.TimeTextLengthSecond = lengthSecond;
    state.TitleForEngineStart = source.EngineStarting;
    if (!sameTitle) state.Title = source.EngineStarting ? L"Opening video engine..." : MediaTitle(source.MediaPath);
    state.ModernTheme = settings.Modern;
    state.Fullscreen = source.Fullscreen;
    state.Playing = source.Playing;
    state.GpuGlassActive =
        !source.NativeOutput && source.GlassRequested && source.GlassShadersReady && source.GlassCompositeCount > 0;
    // A badge needs a confirmed state and running media; the request flags below stay on while
    // halted.
    state.VsrBadge = shown && source.VsrState == kConfirmed;
    state.RtxHdrBadge = shown && source.HdrState == kConfirmed;
    state.VsrRequested = settings.VSRRequested && media;
    state.RtxHdrRequested = settings.RTXHDRRequested && media;
    state.MediaLoaded = media;
    state.Halted = source.Halted;
    state.ViewMode = static_cast<std::int32_t>(settings.VideoViewMode);
    state.FitMode = state.ViewMode == 0;
    state.Progress = ProgressOf(source.TimeUs, source.LengthUs);
    state.Volume = source.Volume;
    state.PlaybackRate = source.PlaybackRate;
    state.Opacity = settings.UiOpacityPercent;
    state.Saturation = settings.UiSaturationPercent;
    state.ColorPosition = settings.UiColorPosition;
    state.Halo = settings.UiHaloPercent;
    state.MatteGlass = settings.UiMatteGlassPercent;
    state.DarkMode = settings.UiDarkModePercent;
    state.Scale = settings.UiScalePercent;
    state.AdaptiveGlass = IsAdaptiveGlassWanted(settings, source.NativeOutput);
    // A fresh probe decides alone, even when it reports no HDR; the applied color space counts
    // only without one.
    state.HdrPresentation = source.ProbeFresh ? source.DisplayHdr : !source.NativeOutput && source.HdrColorSpaceApplied;
    state.SdrOnHdrDisplay = !state.HdrPresentation && source.AdvancedColorEnabled;
    if (source.LuminanceMeasured) {
        state.LuminanceTop = source.LuminanceTop;
        state.LuminanceBottom = source.LuminanceBottom;
    }
    // Must run before MediaPath is moved out below. On a mismatch both texts stay empty, so one
    // file's stream line never appears under another.
    if (source.StreamInfoPath == source.MediaPath) {
        state.StreamLine = std::move(source.StreamInfoText);
        state.AudioDecode = std::move(source.DecodeLabel);
    }
    state.Notice = std::move(source.Notice);
    state.MediaPath = std::move(source.MediaPath);
    state.OutputLabel = std::move(source.OutputLabel);
    state.GpuLabel = GpuLabel(source.NativeOutput, settings.GPUChoice);
    return state;
}

// A new text at 1000 expires at 9000: it is returned at 8999 and no longer at 9000.
std::wstring TakeFreshNotice(const std::wstring& last, std::wstring& shown, std::uint64_t& expiry, std::uint64_t now) {
    if (last != shown) {
        shown = last;
        expiry = last.empty() ? 0 : now + kNoticeMs;
    }
    if (shown.empty() || now >= expiry) return {};
    return L"Notice: " + shown;
}
