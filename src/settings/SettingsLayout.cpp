/*
 * Fits the settings card into the client area and places its tabs by plain arithmetic.
 * ComputeSettingsLayout works in device pixels and divides by the scale at the end, so the card
 * fields it returns are layout units. The tab functions stay in those units, and
 * SettingsCardPixelRect multiplies by the scale to return to pixels. SettingsContentTop and
 * SettingsTabRect share the 41-unit row pitch and must change together.
 */
#include "settings/SettingsLayout.h"

#include "chrome/ChromeMetrics.h"

#include <algorithm>
#include <cmath>

SettingsLayout ComputeSettingsLayout(std::int32_t width, std::int32_t height, float dpiScale, bool windowed,
                                     bool modern, std::int32_t uiScalePercent) {
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    const float s = std::clamp(dpiScale, 0.75f, 3.0f);
    const std::int32_t p = std::clamp(uiScalePercent, 70, 107);
    float inset = 0.0f;
    if (windowed) {
        const ChromeMetrics metrics =
            ComputeChromeMetrics(std::max(width, 1), std::max(height, 1), s, p, modern, false);
        inset = static_cast<float>(metrics.TopBarY + metrics.TopBarHeight) + 12.0f * s;
        // Leaves at least 24 scaled pixels below the inset, or starts at 0 in a window too low for
        // that.
        inset = std::clamp(inset, 0.0f, std::max(h - 24.0f * s, 0.0f));
    }
    const float h2 = std::max(h - inset - 8.0f * s, 1.0f);
    // Shrinks the panel below 1440 x 760 scaled pixels: at scale 1 a width of 1080 gives at most
    // 0.75, and 720 gives 0.5, raised to 0.52.
    const float f = std::clamp(std::min(w / s / 1440.0f, h2 / s / 760.0f), 0.52f, 1.0f);
    const float available = std::max(w - 24.0f * s * f, 1.0f);
    // Both bounds are capped at `available`, so the lower cannot pass the upper, which std::clamp
    // requires. A full-screen 1920 x 1080 client at scale 1 asks for 1574.4 and gets 1500.
    const float cardWidth =
        std::clamp(0.82f * w, std::min(available, 720.0f * s * f), std::min(1500.0f * s * f, available));
    const float cardHeight = std::clamp(std::min(720.0f * s * f, 0.9f * h2), std::min(590.0f * s * f, h2), h2);
    SettingsLayout layout;
    layout.Scale = s * f;
    layout.TopInset = static_cast<std::int32_t>(std::lround(inset));
    const float d = std::max(layout.Scale, 0.1f);
    layout.CardX = (w - cardWidth) / 2.0f / d;
    layout.CardY = (inset + 8.0f * s * f) / d;
    layout.CardWidth = cardWidth / d;
    layout.CardHeight = cardHeight / d;
    return layout;
}

std::int32_t SettingsTabColumns(float cardWidth) {
    if (cardWidth < 350.0f) return 2;
    if (cardWidth < 600.0f) return 3;
    return 5;
}

float SettingsContentTop(float cardWidth) {
    const std::int32_t columns = SettingsTabColumns(cardWidth);
    // Rounds up: 2 columns give 6 / 2 = 3 rows, 3 give 7 / 3 = 2.
    const std::int32_t rows = (5 + columns - 1) / columns;
    return 116.0f + 41.0f * static_cast<float>(rows - 1);
}

SettingsRect SettingsTabRect(float cardX, float cardY, float cardWidth, std::int32_t index, std::int32_t columns) {
    columns = std::clamp(columns, 1, 5);
    const float w =
        std::max((cardWidth - 44.0f - static_cast<float>(columns - 1) * 8.0f) / static_cast<float>(columns), 1.0f);
    SettingsRect rect;
    rect.Left = cardX + 22.0f + (w + 8.0f) * static_cast<float>(index % columns);
    rect.Top = cardY + 55.0f + 41.0f * static_cast<float>(index / columns);
    rect.Right = rect.Left + w;
    rect.Bottom = rect.Top + 34.0f;
    return rect;
}

float SettingsFontSize(float base, float panelScale, float dpiScale) {
    // The floor follows the DPI alone, so a shrunken panel keeps legible text: base 12 at panel
    // scale 0.52 and DPI scale 1 gives 6.24, raised to 10.4.
    return std::max(10.4f * std::clamp(dpiScale, 0.75f, 3.0f), base * std::clamp(panelScale, 0.2f, 8.0f));
}

RECT SettingsCardPixelRect(float x, float y, float width, float height, float scale) {
    const auto px = [](float v) { return static_cast<LONG>(std::lround(v)); };
    // Rounds edges, not sizes, so rectangles sharing an edge meet without a gap.
    return RECT{px(x * scale), px(y * scale), px((x + width) * scale), px((y + height) * scale)};
}

float SettingsPageHeight(SettingsPage page, bool modern) {
    switch (page) {
        case SettingsPage::Interface:
            return modern ? 463.0f : 260.0f;
        case SettingsPage::Playback:
            return 557.0f;
        case SettingsPage::Shortcuts:
            return 390.0f;
        case SettingsPage::About:
            return 540.0f;
        case SettingsPage::FileInfo:
            return 482.0f;
    }
    return 0.0f;
}
