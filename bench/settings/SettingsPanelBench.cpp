// The open settings panel at 1280 x 720 and 1920 x 1080: a settings change until its repaint
// returns (WM_APP_SETTINGS_COMMAND type 3 answered by SetAppearance, as the main window
// does) and one drag step (WM_MOUSEMOVE with the button held over Interface opacity),
// against the bare calls of that repaint in the same run: zeroing the DIB, one GDI+ pass of
// the same primitives (per control its pills with their outline and corner highlights and
// its labels, the card, fonts made once) and one UpdateLayeredWindow of that size (goal 1.3). Also: no
// new DIB during a drag, and the share one AppearanceSettings::Save would add per step.
#include "PanelTestAccess.h"

#include "chrome/GlassDrawing.h"
#include "common/AppMessageIds.h"

#include "BenchClock.h"
#include "BenchWindows.h"
#include "SettingsBenchOwner.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// The repaint's calls without the panel: the DIB is made once, as the panel keeps its own.
class BareRepaint {
public:
    BareRepaint(HWND window, int width, int height, const PlayerSettingsPanel& panel)
        : Window(window),
          Width(width),
          Height(height),
          Panel(panel),
          Family(L"Segoe UI"),
          Regular(&Family, 13.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel),
          Bold(&Family, 13.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel),
          Picture(width, height) {}
    bool Run() {
        Picture.Clear();
        {
            Gdiplus::Graphics g(Picture.Dc());
            g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
            g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
            Gdiplus::SolidBrush scrim(Gdiplus::Color(9, 6, 11, 19));
            g.FillRectangle(&scrim, 0, 0, Width, Height);
            const float s = Inside::Scale(Panel);
            g.ScaleTransform(s, s);
            Gdiplus::SolidBrush fill(Gdiplus::Color(230, 11, 16, 25));
            Gdiplus::Pen pen(Gdiplus::Color(54, 255, 255, 255), 1 / s);
            Gdiplus::SolidBrush text(Gdiplus::Color(242, 239, 245, 252));
            Gdiplus::StringFormat format;
            format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
            std::unique_ptr<Gdiplus::GraphicsPath> card(AddRoundedRectPathAnyRadius(
                Inside::CardX(Panel), Inside::CardY(Panel), Inside::CardWidth(Panel), Inside::CardHeight(Panel), 16));
            g.FillPath(&fill, card.get());
            g.DrawPath(&pen, card.get());
            const auto pill = [&](float x, float y, float w, float h, float radius) {
                std::unique_ptr<Gdiplus::GraphicsPath> path(AddRoundedRectPathAnyRadius(x, y, w, h, radius));
                g.FillPath(&fill, path.get());
                g.DrawPath(&pen, path.get());
                const GlassCornerHighlights lights = ComputeGlassCornerHighlights(x, y, w, h, radius, 1 / s);
                if (lights.Valid) {
                    StrokeGlassCornerHighlight(lights.TopLeft, 1 / s, g);
                    StrokeGlassCornerHighlight(lights.BottomRight, 1 / s, g);
                }
            };
            const auto label = [&](const wchar_t* words, const Gdiplus::Font& font, float x, float y, float w,
                                   float h) {
                g.DrawString(words, -1, &font, Gdiplus::RectF(x, y, w, h), &format, &text);
            };
            // Per control what the painters draw: sliders a label, a value, a track, a fill
            // and a thumb; the rest a pill and a label (options also their box).
            for (const SettingsHitRegion& c : Inside::Controls(Panel)) {
                if (c.IsSlider) {
                    label(L"Interface opacity", Bold, c.X, c.Y - 16, c.Width * 0.73f, 18);
                    label(L"100", Bold, c.X + c.Width * 0.75f, c.Y - 16, c.Width * 0.25f, 18);
                    pill(c.X, c.Y + 8, c.Width, 10, 5);
                    std::unique_ptr<Gdiplus::GraphicsPath> bar(
                        AddRoundedRectPathAnyRadius(c.X + 2, c.Y + 10, c.Width / 2, 6, 3));
                    g.FillPath(&fill, bar.get());
                    pill(c.X + c.Width / 2 - 7, c.Y + 6, 14, 14, 7);
                } else {
                    pill(c.X, c.Y, c.Width, c.Height, std::min(c.Height * 0.45f, 11.0f));
                    if (c.Height == 21) pill(c.X + 5, c.Y + 3, 15, 15, 4);
                    label(L"Interface", Regular, c.X + 4, c.Y, c.Width - 8, c.Height);
                }
            }
        }
        return Picture.Push(Window);
    }

private:
    HWND Window;
    int Width, Height;
    const PlayerSettingsPanel& Panel;
    Gdiplus::FontFamily Family;
    Gdiplus::Font Regular, Bold;
    z9bench::BareDib Picture;  // made once, as the panel keeps its own
};

}  // namespace

int main() {
    const z9bench::GdiplusRun gdiplus;
    z9bench::Summary summary;
    for (const SIZE size : {SIZE{1280, 720}, SIZE{1920, 1080}}) {
        const std::string at = std::to_string(size.cx) + " x " + std::to_string(size.cy);
        z9bench::SettingsBenchOwner host(L"Z9BenchSettingsOwner", size.cx, size.cy);
        const HWND owner = host.Window;
        auto panel = std::make_unique<PlayerSettingsPanel>();
        if (!owner || !panel->Create(owner)) {
            summary.Invalid("settings panel at " + at, "the panel was not made");
            continue;
        }
        host.Attach(*panel);
        panel->Resize(size.cx, size.cy, false);
        panel->Show(true);
        const HWND window = panel->PanelWindow();
        BareRepaint bare(window, size.cx, size.cy, *panel);

        int value = 20;
        const z9bench::Paired change = z9bench::RunPairs(
            9, 3,
            [&] {
                value = value == 100 ? 20 : value + 1;
                return SendMessageW(owner, WM_APP_SETTINGS_COMMAND, 3, value) == 0;
            },
            [&] { return bare.Run(); });
        summary.Ratio("settings change to repaint at " + at + " vs zeroing, GDI+ pass, UpdateLayeredWindow", change,
                      1.3);

        // Hold the button on the opacity slider, then time single moves along it.
        SettingsHitRegion opacity{};
        for (const SettingsHitRegion& c : Inside::Controls(*panel)) {
            if (c.Type == 3) opacity = c;
        }
        const float s = Inside::Scale(*panel);
        const auto point = [&](float fraction) {
            return MAKELPARAM(static_cast<int>(std::lround((opacity.X + opacity.Width * fraction) * s)),
                              static_cast<int>(std::lround((opacity.Y + 12) * s)));
        };
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point(0.5f));
        const HBITMAP dib = Inside::LayerBitmap(*panel);
        float fraction = 0.0f;
        const z9bench::Paired drag = z9bench::RunPairs(
            9, 3,
            [&] {
                fraction = fraction >= 1.0f ? 0.0f : fraction + 0.05f;
                SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, point(fraction));
                return Inside::Drag(*panel) == 3;
            },
            [&] { return bare.Run(); });
        SendMessageW(window, WM_LBUTTONUP, 0, point(fraction));
        summary.Ratio("drag step at " + at + " vs zeroing, GDI+ pass, UpdateLayeredWindow", drag, 1.3);
        summary.Figure("drag step at " + at + ", absolute",
                       z9bench::Ms(drag.ProductNs) + " vs bare " + z9bench::Ms(drag.BareNs));
        summary.Goal("new DIBs during the drag at " + at, Inside::LayerBitmap(*panel) == dib ? "0" : "1", "0",
                     Inside::LayerBitmap(*panel) == dib);

        // The main window saves every step; its registry calls as a share of one step.
        const LONGLONG start = z9bench::Ticks();
        for (int i = 0; i < 5; ++i) host.Settings().Save();
        const double saveNs = z9bench::NanosOf(start, z9bench::Ticks()) / 5;
        summary.Figure("one Save's share of a saved drag step at " + at,
                       z9bench::Ms(saveNs) + " of " + z9bench::Ms(saveNs + drag.ProductNs) + " (" +
                           std::to_string(static_cast<int>(std::lround(100 * saveNs / (saveNs + drag.ProductNs)))) +
                           " %)");

        host.Detach();
        panel.reset();
    }
    return summary.Finish();
}
