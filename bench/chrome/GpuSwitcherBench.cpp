// The GPU switcher's 40 ms tick while its light runs (timer 49: one repaint), against the
// bare calls that repaint makes, replayed in the same run on the same window: a memory DC
// and a DIB, one GDI+ graphics on it, the body fill, the twelve halo strokes, the hairline,
// the four highlight passes, the light's segments, the label, the knob's five ellipses and
// UpdateLayeredWindow (goal 1.2; our own share under 1 ms of UI-thread time per tick).
// Also: an unchanged brightness update pushes nothing.
#include "chrome/ChromeTimerIds.h"
#include "chrome/PlayerGpuSwitcher.h"

#include "BenchClock.h"
#include "BenchWindows.h"

#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The system push, counted.
class CountingPush final : public LayeredPush {
public:
    // Counts before forwarding, so a push that fails is counted too. The method is const in the
    // interface, which is why the counter is mutable.
    bool Push(HWND window, HDC source, const void* pixels, int width, int height) const override {
        ++Count;
        return SystemLayeredPush::Instance().Push(window, source, pixels, width, height);
    }
    mutable std::atomic<int> Count{0};
};

// Time moves only when it is read: the first read gives 100000, the next 100040, then 100080. The
// animation thus advances by the same steps however slow the machine is, and code that reads twice
// in one tick sees 80 ms pass. Sleeping returns at once and does not move the clock.
class StepClock final : public Clock {
public:
    std::uint64_t Now() const override { return Value.fetch_add(40); }  // one tick per read
    void SleepFor(std::uint32_t) const override {}

private:
    mutable std::atomic<std::uint64_t> Value{100000};
};

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The caller owns the path. The arcs run clockwise from the left end, GDI+ joins them with
// straight lines, and CloseFigure adds the last edge. With x 2, width 108 and height 28 the
// diameter is 28, so the right-hand arcs start at x 82.
Gdiplus::GraphicsPath* Pill(float x, float y, float w, float h) {
    auto* path = new Gdiplus::GraphicsPath();
    const float d = std::min(h, w);
    path->AddArc(x, y, d, d, 180, 90);
    path->AddArc(x + w - d, y, d, d, 270, 90);
    path->AddArc(x + w - d, y + h - d, d, d, 0, 90);
    path->AddArc(x, y + h - d, d, d, 90, 90);
    path->CloseFigure();
    return path;
}

// The switcher's Modern animated repaint as plain GDI+ calls.
bool BareRepaint(HWND window, int width, int height) {
    const z9bench::BareDib dib(width, height);
    {
        // The inner block destroys the graphics object before Push, so no GDI+ drawing is still
        // pending when the DIB goes to the window.
        Gdiplus::Graphics g(dib.Dc());
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        // Everything is laid out 112 units wide and scaled to the window. At 168 x 60 pixels s is
        // 1.5, H is 40, and h is 28 after a margin of 6 above and below.
        const float s = width / 112.0f, W = 112.0f, H = height / s, y = 6, h = H - 12;
        g.ScaleTransform(s, s);
        std::unique_ptr<Gdiplus::GraphicsPath> body(Pill(2, y, W - 4, h));
        Gdiplus::SolidBrush fill(Gdiplus::Color(40, 25, 39, 57));
        g.FillPath(&fill, body.get());
        for (int row = 0; row < 12; ++row) {
            // Pen widths run from 2 to 35 in steps of 3. Half the width plus 0.5 keeps each
            // stroke's outer edge half a unit inside the body, so the faint strokes pile up at the
            // rim and thin out inwards.
            const float w = 2.0f + row * 3.0f, inset = w * 0.5f + 0.5f;
            // Skips rings that would collapse. With h at 28, row 7 has inset 12 and leaves a
            // height of 4, while row 8 has inset 13.5 and leaves 1, so rows 8 to 11 are not drawn.
            if (W - 4 - 2 * inset <= 1 || h - 2 * inset <= 1) continue;
            std::unique_ptr<Gdiplus::GraphicsPath> ring(Pill(2 + inset, y + inset, W - 4 - 2 * inset, h - 2 * inset));
            Gdiplus::Pen pen(Gdiplus::Color(3, 0xCD, 0xE6, 0xFA), w);
            g.DrawPath(&pen, ring.get());
        }
        // Dividing by s cancels the transform, which gives a line one pixel wide at any window
        // size.
        Gdiplus::Pen hairline(Gdiplus::Color(54, 255, 255, 255), 1 / s);
        g.DrawPath(&hairline, body.get());
        for (int pass = 0; pass < 4; ++pass) {
            Gdiplus::GraphicsPath stroke;
            stroke.AddLine(30.0f, y + 1, 20.0f, y + 1);
            stroke.AddBezier(20.0f, y + 1, 14.0f, y + 1, 4.0f, y + 8, 4.0f, y + 14);
            Gdiplus::LinearGradientBrush brush(Gdiplus::PointF(30, y), Gdiplus::PointF(4, y + 14),
                                               Gdiplus::Color(0, 250, 253, 255), Gdiplus::Color(0, 250, 253, 255));
            const Gdiplus::Color colours[6] = {Gdiplus::Color(0, 250, 253, 255),   Gdiplus::Color(13, 250, 253, 255),
                                               Gdiplus::Color(131, 250, 253, 255), Gdiplus::Color(115, 250, 253, 255),
                                               Gdiplus::Color(13, 250, 253, 255),  Gdiplus::Color(0, 250, 253, 255)};
            const float stops[6] = {0, 0.24f, 0.43f, 0.56f, 0.77f, 1};
            // Replaces the two colours given to the constructor. GDI+ requires the stops to begin
            // at 0 and end at 1, with one colour for each; alpha 0 at both ends lets the stroke
            // fade out.
            brush.SetInterpolationColors(colours, stops, 6);
            Gdiplus::Pen pen(&brush, 2.2f / s);
            g.DrawPath(&pen, &stroke);
        }
        for (int k = 0; k < 46; ++k) {  // the segments within the light's 32 % tail
            // A full turn is about 144 steps of 0.0436 radians, so 46 steps cover 32 % of it. The
            // points lie on an ellipse of radii 50 and 10 around the middle, and the round caps
            // close the gaps between the straight pieces.
            const float a0 = k * 0.0436f, a1 = a0 + 0.0436f;
            Gdiplus::Pen pen(Gdiplus::Color(200, 0x61, 0xBF, 0xFF), 2.5f);
            pen.SetStartCap(Gdiplus::LineCapRound);
            pen.SetEndCap(Gdiplus::LineCapRound);
            g.DrawLine(&pen, 56 + 50 * std::cos(a0), y + h / 2 + 10 * std::sin(a0), 56 + 50 * std::cos(a1),
                       y + h / 2 + 10 * std::sin(a1));
        }
        Gdiplus::FontFamily family(L"Segoe UI");
        Gdiplus::Font font(&family, 15.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::SolidBrush text(Gdiplus::Color(0xF8EDF7FF));
        // The label's box runs from x 8 to 78. The knob is centred at x 87 with a largest radius
        // of 8, so it begins at 79 and the two do not overlap.
        g.DrawString(L"GPU", -1, &font, Gdiplus::RectF(8, y + h / 2 - 16, W - 42, 32), &format, &text);
        // Largest first, so the smaller discs add to it; the colour is translucent, and the centre
        // ends up the most opaque.
        for (float d : {16.0f, 11.2f, 9.8f, 7.2f, 2.0f}) {
            Gdiplus::SolidBrush knob(Gdiplus::Color(0xEBA5B1C1));
            g.FillEllipse(&knob, W - 25 - d / 2, y + h / 2 - d / 2, d, d);
        }
    }
    return dib.Push(window);
}

}  // namespace

int main() {
    const z9bench::GdiplusRun gdiplus;
    z9bench::Summary summary;
    const char* tickName = "GPU switcher 40 ms tick vs its DC, DIB, GDI+ calls and UpdateLayeredWindow";
    z9bench::RegisterBenchClass(L"Z9BenchSwitcherOwner", &OwnerProc);
    HWND owner = z9bench::CreateBenchWindow(L"Z9BenchSwitcherOwner", L"owner", 0, 1304, 781);
    // Clock and push come before the switcher, so they are destroyed after it.
    StepClock clock;
    CountingPush push;
    PlayerGpuSwitcher switcher(clock, push);
    if (!owner || !switcher.Create(owner)) {
        summary.Invalid(tickName, "the switcher was not made");
        return summary.Finish();
    }
    AppearanceSettings settings;
    settings.AdaptiveInterface = true;
    switcher.SetAppearance(settings);
    switcher.Layout(1304, 781, true, 100, false);
    switcher.Flash();
    HWND button = switcher.ButtonWindow();
    RECT client{};
    // Read after Layout, so that the bare side paints at the size the button really has.
    GetClientRect(button, &client);

    const z9bench::Paired tick = z9bench::RunPairs(
        9, 3,
        [&] {
            const int before = push.Count;
            // SendMessageW runs the handler before it returns, so the push can be counted right
            // away. Main retrieves no messages, so no real timer tick gets in between.
            SendMessageW(button, WM_TIMER, TIMER_GPU_SWITCHER_ANIMATION, 0);
            // Exactly one push: a tick that paints nothing, or paints twice, counts as a failed
            // call and makes the ratio invalid.
            return push.Count == before + 1;
        },
        [&] { return BareRepaint(button, client.right, client.bottom); });
    summary.Ratio(tickName, tick, 1.2);
    summary.Figure("GPU switcher tick, absolute (Windows' ceiling is a few ms; Wine's GDI+ is slow)",
                   z9bench::Ms(tick.ProductNs) + " vs bare " + z9bench::Ms(tick.BareNs));
    // The difference of the two medians, in nanoseconds per tick, so 1e6 is 1 ms. It can be
    // negative when the bare side was slower, which meets the goal.
    const double own = tick.ProductNs - tick.BareNs;
    summary.Goal("GPU switcher tick, our own share of UI-thread time", z9bench::Ms(own), "< 1 ms", own < 1e6);

    // The first update may still change something and push, so the count is taken only after it;
    // the 100 repeats then carry the same values and have to add nothing.
    switcher.SetVideoBrightness(0.5f, false, false);
    const int before = push.Count;
    for (int i = 0; i < 100; ++i) switcher.SetVideoBrightness(0.5f, false, false);
    summary.Goal("unchanged brightness update, pushes", std::to_string(push.Count - before), "0", push.Count == before);

    // The switcher goes while its owner window still exists.
    switcher.Destroy();
    DestroyWindow(owner);
    return summary.Finish();
}
