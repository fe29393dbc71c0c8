// The control geometry of the viewer chrome's three bars, shared by their painters and
// their input: slots, tracks, the command a point or a drag gives, the speed text and
// which parts of a new state need a repaint. Plain computations in bar DIPs; any thread.
#pragma once

#include "chrome/ViewerChromeState.h"
#include "diagnostics/HudLayout.h"

#include <array>
#include <cstdint>
#include <string>

enum ChromeBarIndex : std::int32_t { kCommandBar = 0, kTransportBar = 1, kTimelineBar = 2, kChromeBarCount = 3 };

// A fraction for a coordinate: NaN and -inf give 0, +inf 1, else clamped to 0..1.
float ClampFraction(double value);

// w below 660 DIPs (Modern) or 520 (Classic).
bool IsCompactTimeline(float width, bool modern);

// The wide timeline layout, in this order.
struct TimelineBarSlots {
    float SeekStart = 0, SeekLength = 0, VolumeGlyph = 0, VolumeStart = 0, VolumeLength = 0, AudioStart = 0,
          AudioWidth = 0, SubtitleStart = 0, SubtitleWidth = 0, SpeedStart = 0, SpeedWidth = 0;
};
TimelineBarSlots ComputeTimelineBarSlots(float width, bool modern);

struct SeekTrack {
    float Start = 0;
    float Length = 0;
};
// The compact layout's seek track: from clamp(0.29 w, 72, 112), at least 1 long.
SeekTrack ComputeCompactSeekTrack(float width);

// The title row's last y of the wide layout: 49 Modern, 40 Classic.
float TimelineTitleRowBottom(bool modern);

// The command of a press on the command bar (slot of six) or the transport bar.
std::int32_t CommandBarSlotCommand(float x, float width);
std::int32_t TransportBarCommand(float x, float width, float height);

// What a press on the timeline bar holds: IDM_SEEK_TO, IDM_SET_VOLUME or 0.
std::int32_t TimelineDragControl(float x, float y, float width, bool modern);
// The command of a press on the timeline bar that is not a held track: IDM_FILE_INFO,
// the three menus or 0.
std::int32_t TimelineClickCommand(float x, float y, float width, bool modern);

// The command and lParam a held track posts for pointer x; command 0 posts nothing.
struct DragCommand {
    std::int32_t Command = 0;
    std::int32_t Value = 0;
};
DragCommand ComputeDragCommand(std::int32_t control, float x, float width, bool modern);
// The hover preview's 0..10000 for x, or -1 when x is not over a seek track longer than
// 1 DIP (y decides too).
std::int32_t TimelineHoverValue(float x, float y, float width, bool modern);

// The speed button's text: the rate with at most two decimals, trailing zeros dropped
// ("1.25x", "1x"), then " \x25BE" in Modern; "1x" for a rate that is not finite.
std::wstring FormatRateLabel(double rate, bool modern);

// Which bars a new state repaints and whether it moves them.
struct ChromeStateChange {
    std::array<bool, kChromeBarCount> Dirty{};
    bool Relayout = false;
    bool Any() const { return Relayout || Dirty[0] || Dirty[1] || Dirty[2]; }
};
ChromeStateChange CompareChromeStates(const ViewerChromeState& stored, const ViewerChromeState& next);

// The state the chrome draws before its first update.
ViewerChromeState InitialChromeState();
