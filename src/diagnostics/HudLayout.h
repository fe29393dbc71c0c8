// The geometry, colours and text of the diagnostics display as plain functions of their
// inputs: the scale, the size and place of the panel inside the parent's client area
// (with the font size chosen by a measuring function the caller hands in), the panel's
// alpha and the text shown in full and compact mode. DiagnosticsSession draws with them;
// any thread may call them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// GetDpiForWindow / 96, within 0.75..2.5.
float HudScale(UINT dpi);
// v to the nearest integer, halves away from zero.
std::int32_t RoundHalfAway(double value);

struct HudPlacement {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    float FontSize = 12.0f;  // at 96 DPI
};

struct HudLayoutInput {
    std::int32_t ParentWidth = 0;
    std::int32_t ParentHeight = 0;
    float Scale = 1.0f;
    POINT DragOffset{};          // the user's displacement, not limited
    std::int32_t LineCount = 0;  // of the shown text, for the estimate without a measurement
};

// The margins, the panel's width, the text width and the height available below the top
// margin, before any measurement.
struct HudFrame {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    float TextWidth = 1.0f;
    std::int32_t Available = 1;
};
HudFrame ComputeHudFrame(const HudLayoutInput& input);

// The height of the shown text at `pixels` font size in a layout `width` wide; 0 or less
// when it could not be measured.
using HudTextMeasure = std::function<float(float pixels, float width)>;

// Sizes and places the panel; `measure` null means no screen to measure on (the height
// is then estimated from the line count).
HudPlacement ComputeHudPlacement(const HudLayoutInput& input, const HudTextMeasure* measure);
// The text rectangle's width for a panel `width` wide: at least 1.
float HudTextWidth(std::int32_t width, float scale);

// The start of `text` that can show in a text area `width` x `height` at the smallest
// font size (8 x scale pixels): one line more than that height holds, wrapped at the
// width or (no wrap) each line cut where the width ends. The rest could never show, and
// measuring or drawing it would hold the UI thread for as long as the text is long.
std::wstring HudVisibleText(const std::wstring& text, float width, float height, float scale, bool wrap);

// Panel opacity kept within 20..100.
std::int32_t ClampHudOpacity(std::int32_t percent);
// The panel fill's alpha: modern from the opacity (42..240), else 212.
std::uint8_t HudPanelAlpha(bool modern, std::int32_t opacityPercent);

// Pieces of `text` between line feeds, one trailing carriage return removed, empty ones left out.
std::vector<std::wstring> SplitLines(const std::wstring& text);
// The title line and the text: all of it, or in compact mode the first seven key lines.
std::wstring BuildHudText(const std::wstring& hudText, bool compact);
