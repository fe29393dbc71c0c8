// The viewer chrome's repaints on a 1304 x 781 host, each against the bare calls they make
// in the same run: PaintBar per bar and InvalidateAndRepaint (the poll's repaint every
// 300 ms) against a memory DC and a DIB section, one GDI+ graphics over its
// bits, the same fills, strokes and strings (the bar painters on that graphics) and
// UpdateLayeredWindow (goal 1.2). Also an unchanged ApplyState: its time per call (goal
// under 1 ms) and no push. Under Wine the GDI+ calls alone take milliseconds per bar, so
// the absolute times are reported as figures; the few-ms ceiling is Windows'.
#include "chrome/BarPainting.h"
#include "chrome/ViewerChromeWindows.h"

#include "BenchClock.h"
#include "ChromeBenchHost.h"

#include <windows.h>
#include <gdiplus.h>

#include <string>

namespace {

// The system push, counted.
class CountingPush final : public LayeredPush {
public:
    mutable int Pushes = 0;
    bool Push(HWND window, HDC source, const void* pixels, int width, int height) const override {
        ++Pushes;
        return SystemLayeredPush::Instance().Push(window, source, pixels, width, height);
    }
};

// What PaintBar does for one bar, written out on the platform calls.
bool BarePaint(HWND window, const RECT& rect, float scale, const ViewerChromeState& state, int index) {
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const z9bench::BareDib dib(width, height);
    {
        Gdiplus::Bitmap surface(width, height, width * 4, PixelFormat32bppPARGB, dib.Bits());
        Gdiplus::Graphics graphics(&surface);
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        graphics.ScaleTransform(scale, scale, Gdiplus::MatrixOrderPrepend);
        PaintBarContents(graphics, state, index, width / scale, height / scale);
    }
    return dib.Push(window);
}

}  // namespace

int main() {
    const z9bench::GdiplusRun gdiplus;
    z9bench::Summary summary;
    HWND host = z9bench::CreateChromeHost(L"Z9ChromeBenchHost");
    CountingPush push;
    ViewerChromeWindows chrome(push);
    if (!host || !chrome.Create(host)) {
        summary.Invalid("viewer chrome", "the host or the chrome could not be made");
        return summary.Finish();
    }
    const ViewerChromeState state = z9bench::LoadedChromeState();
    chrome.ApplyState(state);
    chrome.Layout(1304, 781);
    const float scale = chrome.ChromeScale();

    const char* names[3] = {"PaintBar command bar", "PaintBar transport bar", "PaintBar timeline bar"};
    z9bench::Paired all;
    for (int index = 0; index < 3; ++index) {
        ChromeBar& bar = const_cast<ChromeBar&>(chrome.Bar(index));
        const z9bench::Paired result = z9bench::RunPairs(
            9, 5,
            [&] {
                chrome.PaintBar(bar);
                return true;
            },
            [&] { return BarePaint(bar.Window, bar.Rect, scale, chrome.State(), index); });
        summary.Ratio(std::string(names[index]) + " (1304 x 781) vs its bare calls", result, 1.2);
        summary.Figure(std::string(names[index]) + " time", z9bench::Ms(result.ProductNs));
    }
    const z9bench::Paired repaint = z9bench::RunPairs(
        9, 3,
        [&] {
            chrome.InvalidateAndRepaint();
            return true;
        },
        [&] {
            bool pushed = true;
            for (int index = 0; index < 3; ++index) {
                const ChromeBar& bar = chrome.Bar(index);
                pushed = BarePaint(bar.Window, bar.Rect, scale, chrome.State(), index) && pushed;
            }
            return pushed;
        });
    summary.Ratio("InvalidateAndRepaint vs the bare calls of three bars", repaint, 1.2);
    summary.Figure("InvalidateAndRepaint time", z9bench::Ms(repaint.ProductNs));
    summary.Figure("InvalidateAndRepaint own share", z9bench::Ms(repaint.ProductNs - repaint.BareNs));

    const int before = push.Pushes;
    double unchangedNs = 0;
    const bool timed = z9bench::TimeCalls(
        2000,
        [&] {
            chrome.ApplyState(state);
            return true;
        },
        unchangedNs);
    summary.Goal("unchanged ApplyState per call", z9bench::Ms(unchangedNs), "< 1 ms", timed && unchangedNs < 1e6);
    summary.Goal("pushes of 2000 unchanged ApplyState calls", std::to_string(push.Pushes - before), "0",
                 push.Pushes == before);
    chrome.Destroy();
    DestroyWindow(host);
    return summary.Finish();
}
