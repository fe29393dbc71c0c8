/*
 * Turns sizes, DPI and flags into rectangles using rounding and clamping, and keeps no state
 * between calls. ComputeChromeMetrics is the centre: OverlayBottomLimit reads its bottom bars, and
 * ComputeWindowGlassRegions measures the windows, runs it and passes the result to
 * ComputeGlassRegions. The other functions stand alone and deal with window sizes, aspects, DPI
 * scaling and seeking. Limits are applied at nearly every step so that tiny, huge or odd inputs
 * still give usable numbers.
 */
#include "chrome/ChromeMetrics.h"

#include <algorithm>
#include <cmath>

double ComputeDisplayAspect(std::uint32_t width, std::uint32_t height, std::uint32_t sarNumerator,
                            std::uint32_t sarDenominator) {
    if (width == 0 || height == 0) return 0.0;
    // The sample aspect corrects for non-square pixels: 720 x 576 at 16:11 gives 1.25 * 1.4545,
    // about 1.818.
    const double sar = sarNumerator != 0 && sarDenominator != 0
                           ? static_cast<double>(sarNumerator) / static_cast<double>(sarDenominator)
                           : 1.0;
    const double aspect = static_cast<double>(width) / static_cast<double>(height) * sar;
    return std::isfinite(aspect) && aspect > 0.01 && aspect < 100.0 ? aspect : 0.0;
}

WindowSize ComputeDefaultWindowSize(int dpi, int workWidth, int workHeight, bool modern) {
    const int d = std::clamp(dpi, 96, 768);
    const int ww = std::max(workWidth, 1);
    const int hh = std::max(workHeight, 1);
    // A tenth more, rounded up: ceiling(v * 1.1) in integers.
    const auto grow = [](int v) { return (11 * std::max(v, 1) + 9) / 10; };
    // Adding 48, half of 96, rounds to nearest. Modern at 96 dpi in a 1920 x 1040 area takes
    // max(990, 960) = 990, grown to 1089; the height goes from 616 to 678. Only the width has the
    // half-area floor, so on wide screens the shape changes.
    const int w = std::max(((modern ? 990 : 1056) * d + 48) / 96, ww / 2);
    const int h = ((modern ? 616 : 704) * d + 48) / 96;
    return {std::min(grow(w), ww), std::min(grow(h), hh)};
}

WindowSize FitSixteenByNine(int width, int height, int minimumWidth, int minimumHeight, int maximumWidth,
                            int maximumHeight) {
    // Without a usable maximum the size passes through, neither shaped to 16:9 nor raised to the
    // minimum. This is the only use of `height`; otherwise the width decides.
    if (maximumWidth <= 0 || maximumHeight <= 0) return {std::max(width, 1), std::max(height, 1)};
    constexpr double k = 16.0 / 9.0;
    double tw = std::max({1, width, minimumWidth});
    double th = tw / k;
    if (minimumHeight > th) {
        th = minimumHeight;
        tw = th * k;
    }
    // The factor never exceeds 1, so this only shrinks, and the maximum wins over the minimum.
    const double s = std::min({1.0, maximumWidth / tw, maximumHeight / th});
    int w = std::clamp(static_cast<int>(std::lround(s * tw)), 1, maximumWidth);
    int h = std::clamp(static_cast<int>(std::lround(s * th)), 1, maximumHeight);
    // Rounding each side separately can spoil the ratio, so one side is derived again from the
    // other: the height if the maximum has room for it, else the width. Small sizes may still miss
    // the tolerance, as 100 x 56 does.
    if (h > 0 && std::fabs(static_cast<double>(w) / h - k) > 0.002) {
        if (maximumHeight >= w / k) {
            h = std::max(static_cast<int>(std::lround(w / k)), 1);
        } else {
            w = std::max(static_cast<int>(std::lround(h * k)), 1);
        }
    }
    return {w, h};
}

namespace {

// Halves away from zero.
std::int32_t Nearest(double v) { return static_cast<std::int32_t>(std::lround(v)); }

}  // namespace

// The top bar and switcher share one row, the transport and timeline another. As a trace, Modern
// at 1280 x 720, scale 1 and 100 % gives s = 1, a top bar at x 334 that is 611 wide, a switcher at
// 952 that is 112 wide, and bottom bars at y 610.
ChromeMetrics ComputeChromeMetrics(std::int32_t clientWidth, std::int32_t clientHeight, float dpiScale,
                                   std::int32_t uiScalePercent, bool modern, bool fullscreen) {
    const std::int32_t w = std::max(clientWidth, 1);
    const std::int32_t h = std::max(clientHeight, 1);
    const float p = static_cast<float>(std::clamp(uiScalePercent, 70, 107));
    // A NaN scale falls to the smallest chrome rather than through the clamps.
    const float x = std::isnan(dpiScale) ? 0.0f : dpiScale;
    const float byW = static_cast<float>(w) / 850.0f;
    const float byH = static_cast<float>(h) / 620.0f;
    // The client size caps the scale: 1275 x 930 allows 1.5, so 107 % at a DPI scale of 2 is held
    // to 1.5 instead of 2.14.
    const float s = std::clamp(std::min({p * std::max(x, 0.5f) / 100.0f, byW, byH}), 0.65f, 3.0f);
    // The same without the user's percentage, for the parts that should follow only DPI and client
    // size.
    const float s2 = std::clamp(std::min({x, byW, byH}), 0.65f, 3.0f);
    const std::int32_t r = std::max(Nearest(96.0f * s2), 1);
    // Here r acts as a DPI value: with r = 144, dip(8) is (1152 + 48) / 96 = 12.
    const auto dip = [r](std::int32_t n) { return std::max((n * r + 48) / 96, 1); };
    const auto scaled = [s](float n) { return std::max(Nearest(n * s), 1); };

    const std::int32_t pad = std::min(scaled(16), std::max(w / 24, 0));
    const std::int32_t innerW = std::max(w - 2 * pad, 1);
    const std::int32_t barH = std::min(scaled(modern ? 58.0f : 39.0f), h);
    const std::int32_t gap0 = modern ? scaled(11) : fullscreen ? 0 : std::max(Nearest(3.0f * s2), 1);
    const std::int32_t topGap = std::min(gap0, std::max(h - barH, 0));

    std::int32_t available = w;
    if (!fullscreen) available = modern ? std::max(w - dip(8) - dip(49) - dip(96), 1) : std::max(w - dip(160), 1);
    // The top row has to stay between cap on the left and available on the right. At scale 1 and
    // 1280 wide, Modern gets 74 and 1127.
    const std::int32_t cap = std::min(available - 1, modern ? dip(74) : dip(270));

    // This is the width of the whole row; the switcher and the gap are taken out of it below, 730
    // - 112 - 7 = 611 in the trace.
    const std::int32_t barW =
        std::max(std::min({scaled(modern ? 730.0f : 650.0f), innerW, std::max(available - cap, 1)}), 1);
    const std::int32_t gap = std::min(scaled(7), std::max(barW / 36, 1));
    const std::int32_t switchW = std::min(std::max(barW / 4, 1), scaled(112));
    std::int32_t topW = std::max(barW - switchW - gap, 1);
    std::int32_t topX = 0;
    if (modern) {
        // In Modern the top bar alone is centred on the client, so its width is twice the shorter
        // free half. The left half ends at cap, the right must leave room for gap and switcher: 2
        // * min(566, 368) = 736.
        const std::int32_t limit = std::max(
            2 * std::min(std::max(w / 2 - std::max(cap, 0), 1), std::max(available - w / 2 - switchW - gap, 1)), 1);
        topW = std::min(topW, limit);
        topX = std::max((w - topW) / 2, 0);
    } else {
        // Otherwise the bar and switcher are centred as one block between cap and available.
        topX = std::max((available - barW - cap) / 2 + cap, 0);
    }

    const std::int32_t bottomH = std::min(scaled(modern ? 94.0f : 84.0f), h);
    const std::int32_t lift = modern ? std::min(scaled(16), h / 15) : 0;
    const std::int32_t bottomY = std::max(h - bottomH - lift, 0);
    const std::int32_t gap12 = std::min(scaled(12), std::max(w / 50, 1));
    // 43 % in 64 bits: a very wide client would overflow.
    const std::int64_t share = static_cast<std::int64_t>(innerW - gap12) * 43 / 100;
    const std::int64_t q = share > 1 ? share : 1;
    // The scaled limit is at most 744, so the cast back to 32 bits loses nothing.
    const auto transportW = static_cast<std::int32_t>(std::min<std::int64_t>(q, scaled(modern ? 248.0f : 194.0f)));
    const std::int32_t x0 = modern ? pad : 0;
    // Keeps the timeline's left edge inside the client. In Modern the gap separates it from the
    // transport; otherwise the two touch.
    const std::int32_t x1 = std::min(w - 1, x0 + (modern ? gap12 : 0) + transportW);

    ChromeMetrics m;
    m.TopBarX = topX;
    m.TopBarY = topGap;
    m.TopBarWidth = topW;
    m.TopBarHeight = barH;
    m.SwitcherX = std::min(w - 1, topX + topW + gap);
    m.SwitcherY = topGap;
    m.SwitcherWidth = switchW;
    m.SwitcherHeight = barH;
    m.TransportX = x0;
    m.TransportY = bottomY;
    m.TransportWidth = transportW;
    m.TransportHeight = bottomH;
    m.TimelineX = x1;
    m.TimelineY = bottomY;
    // Subtracting x0 leaves the same margin on the right as on the left: 1280 - 276 - 16 = 988.
    m.TimelineWidth = std::max(w - x1 - x0, 1);
    m.TimelineHeight = bottomH;
    m.Scale = s;
    return m;
}

std::int32_t OverlayBottomLimit(std::int32_t width, std::int32_t height, float dpiScale, std::int32_t uiScalePercent,
                                bool modern, bool fullscreen) {
    const ChromeMetrics m = ComputeChromeMetrics(width, height, dpiScale, uiScalePercent, modern, fullscreen);
    return std::min(std::max(height, 0), std::max(std::min(m.TransportY, m.TimelineY), 0));
}

bool IsGlassEnabled(const GlassConditions& c) {
    // With the panel open even a stored 0 passes as 35, and hidden chrome no longer matters
    // either.
    const std::int32_t strength = c.SettingsPanelVisible ? std::max(c.MatteGlassPercent, 35) : c.MatteGlassPercent;
    return c.WindowsExist && c.EngineReady && c.HasMediaPath && c.MediaPresented && c.PresentedFrames != 0 &&
           c.Modern && (c.SettingsPanelVisible || !c.ChromeHidden) && !c.GalleryShown && !c.NativeOutput &&
           strength > 0;
}

GlassRegionSet ComputeGlassRegions(const ChromeMetrics& m, std::int32_t surfaceX, std::int32_t surfaceY) {
    const auto bar = [&](std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
        return GlassRegion{x - surfaceX, y - surfaceY, x - surfaceX + width, y - surfaceY + height, 0};
    };
    // The scale comes from the switcher's real width, since a narrow row may have cut it below the
    // chrome scale. A width of 168 gives 1.5, hence insets of 3 at the sides and 9 at top and
    // bottom.
    const float k = static_cast<float>(m.SwitcherWidth) / 112.0f;
    const std::int32_t i = Nearest(2.0f * k);
    const std::int32_t v = Nearest(6.0f * k);
    GlassRegion switcher = bar(m.SwitcherX, m.SwitcherY, m.SwitcherWidth, m.SwitcherHeight);
    switcher.Left += i;
    switcher.Right -= i;
    switcher.Top += v;
    switcher.Bottom -= v;
    return {bar(m.TopBarX, m.TopBarY, m.TopBarWidth, m.TopBarHeight), switcher,
            bar(m.TransportX, m.TransportY, m.TransportWidth, m.TransportHeight),
            bar(m.TimelineX, m.TimelineY, m.TimelineWidth, m.TimelineHeight)};
}

GlassRegionSet ComputeWindowGlassRegions(HWND mainWindow, HWND surface, std::int32_t uiScalePercent, bool fullscreen) {
    RECT client{};
    RECT video{};
    if (!IsWindow(mainWindow) || !IsWindow(surface) || !GetClientRect(mainWindow, &client) ||
        !GetWindowRect(surface, &video))
        return {};
    // Treats the rectangle as two points and moves them from screen to client coordinates, the
    // system the metrics use.
    MapWindowPoints(HWND_DESKTOP, mainWindow, reinterpret_cast<POINT*>(&video), 2);
    const float dpiScale = static_cast<float>(GetDpiForWindow(mainWindow)) / 96.0f;
    const ChromeMetrics m =
        ComputeChromeMetrics(client.right, client.bottom, dpiScale, uiScalePercent, true, fullscreen);
    return ComputeGlassRegions(m, video.left, video.top);
}

std::int32_t DpiScaledGap(HWND window) {
    // GetDpiForWindow returns 0 for an invalid window, in which case the floor gives 6; at 144 dpi
    // the result is 18.
    return std::max(MulDiv(12, static_cast<int>(GetDpiForWindow(window)), 96), 6);
}

std::int32_t ScaleForDpi(std::int32_t value, std::int32_t dpi) {
    // In 64 bits: a large value at 768 dpi would overflow.
    const std::int64_t scaled = (static_cast<std::int64_t>(value) * std::clamp(dpi, 96, 768) + 48) / 96;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, INT32_MIN, INT32_MAX));
}

// Only the sign of the direction counts. From 100 s in a clip of 110 s, a forward step lands on
// 110 s; from 10 s, a backward one lands on 0.
std::int64_t ClampSeekWindow(std::int64_t positionUs, std::int64_t lengthUs, std::int32_t direction) {
    constexpr std::int64_t step = 30'000'000;
    if (positionUs < 0 || direction == 0) return -1;
    if (direction < 0) return std::max<std::int64_t>(positionUs - step, 0);
    // Compares before adding, because signed overflow is undefined. A length of 0 or less sets no
    // upper limit.
    std::int64_t target = positionUs > INT64_MAX - step ? INT64_MAX : positionUs + step;
    if (lengthUs > 0) target = std::min(target, lengthUs);
    return target;
}

// Works on the picture height and derives the window from it. A 1000 x 700 window at (100, 100),
// aspect 16:9, no chrome or margin and ample room gives a height of 562.5, so 1000 x 563 at (100,
// 169).
AspectFitWindowResult ComputeAspectFitWindow(const RECT& current, const RECT& workArea, double aspect,
                                             std::int32_t chromeHeight, std::int32_t minimumWidth,
                                             std::int32_t minimumHeight, std::int32_t margin) {
    AspectFitWindowResult result;
    // Sizes and centres in 64 bits: rectangles may sit at the INT32 extremes.
    const std::int64_t cw = static_cast<std::int64_t>(current.right) - current.left;
    const std::int64_t ch = static_cast<std::int64_t>(current.bottom) - current.top;
    const std::int64_t rw = static_cast<std::int64_t>(workArea.right) - workArea.left;
    const std::int64_t rh = static_cast<std::int64_t>(workArea.bottom) - workArea.top;
    if (cw <= 0 || ch <= 0 || rw <= 0 || rh <= 0 || !std::isfinite(aspect) || aspect <= 0.0) return result;

    // The margin is held below a quarter of the work height, so over half of it remains for the
    // window.
    const std::int64_t m = std::min<std::int64_t>(std::max<std::int64_t>((rh - 1) / 4, 0), std::max(margin, 0));
    const std::int64_t bandTop = workArea.top + m;
    const std::int64_t bandBottom = workArea.bottom - m;
    const std::int64_t bandH = std::max<std::int64_t>(bandBottom - bandTop, 1);
    const std::int64_t workW = std::max<std::int64_t>(rw, 1);
    // The chrome may take all but one row of the band.
    const double c =
        static_cast<double>(std::min<std::int64_t>(std::max<std::int64_t>(bandH - 1, 0), std::max(chromeHeight, 0)));

    const double maxH = std::min(std::max(static_cast<double>(bandH) - c, 1.0), static_cast<double>(workW) / aspect);
    // Reached when the aspect is so wide that the full work width gives less than one pixel of
    // height.
    if (maxH < 1.0) return result;
    double h0 =
        std::min({maxH, static_cast<double>(std::min(cw, workW)) / aspect, std::max(static_cast<double>(ch) - c, 1.0)});
    const double minH = std::max({static_cast<double>(std::max(minimumHeight, 1)) - c, 1.0,
                                  static_cast<double>(std::max(minimumWidth, 1)) / aspect});
    // The minimum is applied only if it fits; otherwise the fitted height stands and MeetsMinimum
    // tells the caller.
    if (maxH >= minH) h0 = std::max(minH, h0);
    const double hv = h0 > maxH ? maxH : std::max(h0, 1.0);
    const std::int64_t wd = std::clamp<std::int64_t>(std::llround(aspect * hv), 1, workW);
    const std::int64_t hd = std::clamp<std::int64_t>(std::llround(hv + c), 1, bandH);

    const std::int64_t x0 = current.left + cw / 2 - wd / 2;
    // The size never exceeds the work area or band, so pushing the window back from one edge
    // cannot move it past the opposite one.
    const std::int64_t x = x0 > workArea.right - wd ? workArea.right - wd : std::max<std::int64_t>(x0, workArea.left);
    const std::int64_t y0 = current.top + ch / 2 - hd / 2;
    const std::int64_t y = y0 > bandBottom - hd ? bandBottom - hd : std::max(y0, bandTop);
    result.Rect = {static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + wd), static_cast<LONG>(y + hd)};
    result.Valid = true;
    result.MeetsMinimum = wd >= minimumWidth && hd >= minimumHeight;
    return result;
}
