/*
 * Turns bar sizes and pointer positions into control slots, command ids and values, and compares
 * two chrome states to pick the bars to repaint. Each timeline function first chooses between a
 * compact and a wide layout, then takes its slots from the same two layout functions, so hit
 * tests, drag values and hover values agree. A press goes to TimelineDragControl, whose result
 * ComputeDragCommand takes for later pointer positions; TimelineClickCommand covers presses that
 * hold no track. Nothing here keeps state between calls.
 */
#include "chrome/ChromeBarGeometry.h"

#include "common/ChromeCommandIds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

float ClampFraction(double value) {
    // Tested first because std::clamp would hand a NaN straight back, and the callers round the
    // result to an integer.
    if (std::isnan(value)) return 0.0f;
    return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

bool IsCompactTimeline(float width, bool modern) { return width < (modern ? 660.0f : 520.0f); }

TimelineBarSlots ComputeTimelineBarSlots(float width, bool modern) {
    TimelineBarSlots slots;
    slots.SeekStart = modern ? 184.0f : 136.0f;
    // The seek track takes up all spare width. The 425 covers everything to its right: at 1000
    // DIPs Modern it runs 184 to 575, volume starts at 637, audio at 730, subtitles at 830 and
    // speed at 917 with 34 left.
    slots.SeekLength = std::max(width - slots.SeekStart - 425.0f, 50.0f);
    slots.VolumeGlyph = slots.SeekStart + slots.SeekLength + 17.0f;
    slots.VolumeStart = slots.VolumeGlyph + 45.0f;
    slots.VolumeLength = 72.0f;
    slots.AudioStart = slots.VolumeStart + 72.0f + 21.0f;
    slots.AudioWidth = 80.0f;
    slots.SubtitleStart = slots.AudioStart + 80.0f + 20.0f;
    slots.SubtitleWidth = 67.0f;
    slots.SpeedStart = slots.SubtitleStart + 67.0f + 20.0f;
    slots.SpeedWidth = std::max(width - slots.SpeedStart - 49.0f, 1.0f);
    return slots;
}

SeekTrack ComputeCompactSeekTrack(float width) {
    const float start = std::clamp(width * 0.29f, 72.0f, 112.0f);
    return {start, std::max(width - start - 16.0f, 1.0f)};
}

float TimelineTitleRowBottom(bool modern) { return modern ? 49.0f : 40.0f; }

std::int32_t CommandBarSlotCommand(float x, float width) {
    static constexpr std::int32_t kSlotCommands[6] = {IDM_OPEN_FILE,      IDM_TOGGLE_SETTINGS, IDM_TOGGLE_FULLSCREEN,
                                                      IDM_TOGGLE_GALLERY, IDM_VIEW_FIT,        IDM_VIEW_FILL};
    // Clamping before the cast keeps the index within the table: x equal to the width gives 6 and
    // becomes 5, and a negative x becomes 0. At width 300, x = 120 gives 2.4, so slot 2.
    const double slot = std::trunc(static_cast<double>(x) * 6.0 / std::max(width, 1.0f));
    return kSlotCommands[static_cast<int>(std::clamp(slot, 0.0, 5.0))];
}

std::int32_t TransportBarCommand(float x, float width, float height) {
    const float half = width / 2.0f;
    // The smaller of a height and a width limit, so a larger middle circle pushes both boundaries
    // outwards. For 300 x 100 the radius is 28.5 and the boundaries fall at 105.375 and 194.625,
    // symmetric about the centre.
    const float radius = std::min(height * 0.285f, (width / 3.0f) * 0.29f);
    const float first = ((half - radius) / 2.0f + half) / 2.0f;
    const float second = ((radius + half + width) / 2.0f + half) / 2.0f;
    if (x < first) return IDM_PREVIOUS_FILE;
    return x < second ? IDM_PLAY_PAUSE : IDM_NEXT_FILE;
}

std::int32_t TimelineDragControl(float x, float y, float width, bool modern) {
    if (IsCompactTimeline(width, modern)) {
        const SeekTrack track = ComputeCompactSeekTrack(width);
        return y >= 50.0f && x >= track.Start && x <= track.Start + track.Length ? IDM_SEEK_TO : 0;
    }
    if (y <= TimelineTitleRowBottom(modern)) return 0;
    const TimelineBarSlots slots = ComputeTimelineBarSlots(width, modern);
    if (x >= slots.SeekStart && x <= slots.SeekStart + slots.SeekLength) return IDM_SEEK_TO;
    if (x >= slots.VolumeStart && x <= slots.VolumeStart + slots.VolumeLength) return IDM_SET_VOLUME;
    return 0;
}

std::int32_t TimelineClickCommand(float x, float y, float width, bool modern) {
    // A compact bar answers file info even on its seek track, so TimelineDragControl must be asked
    // first.
    if (IsCompactTimeline(width, modern) || y <= TimelineTitleRowBottom(modern)) return IDM_FILE_INFO;
    const TimelineBarSlots slots = ComputeTimelineBarSlots(width, modern);
    // The buttons answer 5 DIPs beyond their drawn width.
    if (x >= slots.AudioStart && x < slots.AudioStart + slots.AudioWidth + 5.0f) return IDM_AUDIO_TRACK_MENU;
    if (x >= slots.SubtitleStart && x < slots.SubtitleStart + slots.SubtitleWidth + 5.0f) return IDM_SUBTITLE_MENU;
    if (x >= slots.SpeedStart && x < width - 12.0f) return IDM_SPEED_MENU;
    return 0;
}

// Takes no y and clamps x, so a held track keeps following a pointer that leaves it and stops at
// its ends. On a 1000 DIP Modern bar, volume x = 655 gives (655 - 637) / 72 = 0.25, hence 25.
DragCommand ComputeDragCommand(std::int32_t control, float x, float width, bool modern) {
    if (IsCompactTimeline(width, modern)) {
        // The compact layout has no volume track, so a volume drag posts nothing there.
        if (control != IDM_SEEK_TO) return {};
        const SeekTrack track = ComputeCompactSeekTrack(width);
        return {IDM_SEEK_TO, RoundHalfAway(ClampFraction((x - track.Start) / track.Length) * 10000.0)};
    }
    const TimelineBarSlots slots = ComputeTimelineBarSlots(width, modern);
    if (control == IDM_SEEK_TO) {
        return {IDM_SEEK_TO, RoundHalfAway(ClampFraction((x - slots.SeekStart) / slots.SeekLength) * 10000.0)};
    }
    if (control == IDM_SET_VOLUME) {
        return {IDM_SET_VOLUME, RoundHalfAway(ClampFraction((x - slots.VolumeStart) / slots.VolumeLength) * 100.0)};
    }
    return {};
}

std::int32_t TimelineHoverValue(float x, float y, float width, bool modern) {
    // Sharing the press hit test and the drag formula makes the previewed position the one a press
    // at that x would seek to.
    if (TimelineDragControl(x, y, width, modern) != IDM_SEEK_TO) return -1;
    SeekTrack track = ComputeCompactSeekTrack(width);
    if (!IsCompactTimeline(width, modern)) {
        const TimelineBarSlots slots = ComputeTimelineBarSlots(width, modern);
        track = {slots.SeekStart, slots.SeekLength};
    }
    if (track.Length <= 1.0f) return -1;
    return RoundHalfAway(ClampFraction((x - track.Start) / track.Length) * 10000.0);
}

std::wstring FormatRateLabel(double rate, bool modern) {
    wchar_t text[48] = L"1";
    if (std::isfinite(rate)) {
        std::swprintf(text, 48, L"%.2f", std::clamp(rate, -9999.0, 9999.0));
        std::wstring trimmed(text);
        // The two fixed decimals guarantee a point that stops the trimming, so 10.00 becomes "10."
        // and then "10", not "1".
        trimmed.erase(trimmed.find_last_not_of(L'0') + 1);
        if (!trimmed.empty() && trimmed.back() == L'.') trimmed.pop_back();
        // A tiny negative rate such as -0.001 prints as "-0.00" and would otherwise keep its sign.
        if (trimmed == L"-0") trimmed = L"0";
        return trimmed + (modern ? L"x \x25BE" : L"x");
    }
    return std::wstring(text) + (modern ? L"x \x25BE" : L"x");
}

namespace {

// A float moved by more than the tolerance; NaN against a number counts as moved.
bool Moved(float stored, float next, float tolerance) {
    // Equality comes first so that equal infinities, whose difference is NaN, count as unmoved;
    // two NaNs do too, which avoids a repaint on every comparison.
    if (stored == next || (std::isnan(stored) && std::isnan(next))) return false;
    if (std::isnan(stored) || std::isnan(next)) return true;
    return !(std::fabs(stored - next) <= tolerance);
}

}  // namespace

// Steps within a tolerance add up only while the first state remains the last one drawn: progress
// 0.5000 to 0.5004 marks nothing, 0.5006 marks the timeline. A drawn field left out of these
// comparisons would not trigger a repaint by itself.
ChromeStateChange CompareChromeStates(const ViewerChromeState& a, const ViewerChromeState& b) {
    ChromeStateChange change;
    const bool glass = a.GpuGlassActive != b.GpuGlassActive || a.ModernTheme != b.ModernTheme ||
                       a.Opacity != b.Opacity || a.Saturation != b.Saturation || a.ColorPosition != b.ColorPosition ||
                       a.Halo != b.Halo || a.MatteGlass != b.MatteGlass || a.DarkMode != b.DarkMode ||
                       a.AdaptiveGlass != b.AdaptiveGlass || a.HdrPresentation != b.HdrPresentation ||
                       a.SdrOnHdrDisplay != b.SdrOnHdrDisplay;
    if (glass) {
        change.Dirty = {true, true, true};
    } else {
        change.Dirty[kCommandBar] = a.FitMode != b.FitMode || a.ViewMode != b.ViewMode || a.GpuLabel != b.GpuLabel ||
                                    Moved(a.LuminanceTop, b.LuminanceTop, 0.009f);
        change.Dirty[kTransportBar] = a.Playing != b.Playing || Moved(a.LuminanceBottom, b.LuminanceBottom, 0.009f);
        change.Dirty[kTimelineBar] =
            a.Title != b.Title || a.StreamLine != b.StreamLine || a.AudioDecode != b.AudioDecode ||
            a.Notice != b.Notice || a.OutputLabel != b.OutputLabel || a.TimeText != b.TimeText ||
            a.GpuLabel != b.GpuLabel || a.VsrBadge != b.VsrBadge || a.RtxHdrBadge != b.RtxHdrBadge ||
            a.VsrRequested != b.VsrRequested || a.RtxHdrRequested != b.RtxHdrRequested ||
            a.MediaLoaded != b.MediaLoaded || a.Halted != b.Halted || a.Volume != b.Volume ||
            Moved(a.PlaybackRate, b.PlaybackRate, 0.005f) || Moved(a.Progress, b.Progress, 0.0005f) ||
            Moved(a.LuminanceBottom, b.LuminanceBottom, 0.009f);
    }
    // Independent of the dirty flags: a change of Fullscreen or Scale alone sets only this one, so
    // testing the bars alone would miss it.
    change.Relayout = a.ModernTheme != b.ModernTheme || a.Fullscreen != b.Fullscreen || a.Scale != b.Scale;
    return change;
}

ViewerChromeState InitialChromeState() {
    // Fields not assigned below keep the defaults of ViewerChromeState.
    ViewerChromeState state;
    state.ModernTheme = true;
    state.FitMode = true;
    state.Volume = 75;
    state.PlaybackRate = 1.0f;
    state.Opacity = 100;
    state.Saturation = 100;
    state.Halo = 100;
    state.MatteGlass = 100;
    state.Scale = 100;
    state.GpuLabel = L"GPU";
    return state;
}
