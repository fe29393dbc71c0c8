/*
 * Shows the GPU choice as a layered child window and turns a press and release into a command for
 * the main window. Setters store state and repaint, and Paint rebuilds the whole picture from that
 * state and hands it to the push, so WM_PAINT draws nothing. Flash starts a light that runs
 * without an end, and Pulse restarts it with an end time that the timer handler checks. Create
 * starts GDI+ before the window exists, and Destroy removes the window before shutting GDI+ down.
 */
#include "chrome/PlayerGpuSwitcher.h"
#include "common/ChromeCommandIds.h"

#include "chrome/ChromeMetrics.h"
#include "chrome/ChromeTimerIds.h"
#include "chrome/GlassDrawing.h"
#include "common/WindowClassRegistration.h"

#include <windowsx.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr wchar_t kSwitcherClass[] = L"Q9PlayerGpuSwitcher";
constexpr float kDesignWidth = 112.0f;
constexpr std::uint64_t kPulseMs = 1250;
constexpr float kLapMs = 1100.0f;
constexpr int kLightSegments = 144;
// About one and a half steps of an 8-bit alpha, below which a change in dimming is hardly visible.
constexpr float kRepaintThreshold = 0.006f;
constexpr float kPi = 3.14159265358979f;

struct ModeLook {
    const wchar_t* Label;
    BYTE Red, Green, Blue;
};
constexpr ModeLook kModes[] = {{L"Auto", 0xBB, 0xD3, 0xEC}, {L"GPU", 0x61, 0xBF, 0xFF}, {L"iGPU", 0x59, 0xD9, 0x8E}};
// Lends its colour to the travelling light after a failed switch. The label is null because the
// text still comes from the current mode's entry.
constexpr ModeLook kFailed = {nullptr, 0xFF, 0x5C, 0x64};

// The finite test comes first because std::clamp would hand a NaN straight back, and AlphaByte
// would then round it.
float Clamp01(float value) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f; }
float Percent01(int percent) { return std::clamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f); }
// Repeats GlassMatteFactor's range, so a caller of ComputeGlassDimming may pass a factor from
// elsewhere. A non-finite factor becomes the neutral 1.
float FiniteFactor(float value) { return std::isfinite(value) ? std::clamp(value, 0.58f, 1.08f) : 1.0f; }
BYTE AlphaByte(float fraction) { return static_cast<BYTE>(std::lround(Clamp01(fraction) * 255.0f)); }

Gdiplus::Color WithAlpha(const ModeLook& look, BYTE alpha) {
    return Gdiplus::Color(alpha, look.Red, look.Green, look.Blue);
}

void FillBody(Gdiplus::Graphics& graphics, Gdiplus::GraphicsPath& body, Gdiplus::Color colour) {
    Gdiplus::SolidBrush brush(colour);
    graphics.FillPath(&brush, &body);
}

void StrokeBody(Gdiplus::Graphics& graphics, Gdiplus::GraphicsPath& body, Gdiplus::Color colour, float width) {
    Gdiplus::Pen pen(colour, width);
    graphics.DrawPath(&pen, &body);
}

void FillCircle(Gdiplus::Graphics& graphics, float cx, float cy, float diameter, Gdiplus::Color colour) {
    Gdiplus::SolidBrush brush(colour);
    graphics.FillEllipse(&brush, cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter);
}

}  // namespace

// With no matte glass Paint passes 0.158 x 0.55, which gives 0.55 and is raised to 0.58. With full
// matte glass it passes 0.158 and gets 1.
float GlassMatteFactor(float x) { return std::isfinite(x) ? std::clamp(x / 0.158f, 0.58f, 1.08f) : 1.0f; }

float ComputeGlassDimming(bool modern, bool adaptive, std::int32_t darkModePercent, bool strong, float luminance,
                          bool medium, float matteFactor) {
    // Dark mode already lays its own black over the body in Paint, so the two shades are not added
    // together.
    if (!modern || !adaptive || darkModePercent > 0) return 0.0f;
    if (!std::isfinite(luminance) || luminance < 0.0f) return 0.0f;
    // Strong wins when both flags are set. For example, strong with luminance 0.8 and factor 1
    // gives 0.15 x 0.8 = 0.12, while neither flag gives 0.066 x 0.8 = 0.053.
    const float base = strong ? 0.15f : medium ? 0.098f : 0.066f;
    return base * std::clamp(luminance, 0.0f, 1.0f) * FiniteFactor(matteFactor);
}

PlayerGpuSwitcher::PlayerGpuSwitcher(const Clock& clock, const LayeredPush& push) : Time(clock), Push(push) {}

PlayerGpuSwitcher::~PlayerGpuSwitcher() { Destroy(); }

bool PlayerGpuSwitcher::Create(HWND mainWindow) {
    // A repeated call keeps the existing window and does not start GDI+ a second time, so one
    // shutdown in Destroy stays enough.
    if (Button) return true;
    Owner = mainWindow;
    const Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&GdiplusToken, &input, nullptr) != Gdiplus::Ok) {
        GdiplusToken = 0;
        Owner = nullptr;
        return false;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass = WindowClassRecord(kSwitcherClass, &PlayerGpuSwitcher::WindowProc, instance);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_HAND);
    // The class is not unregistered in Destroy, so a later Create in the same process finds it
    // already there and must go on.
    if (RegisterWindowClass(windowClass, AlreadyRegistered::CountsAsSuccess)) {
        // The last argument reaches WindowProc in WM_NCCREATE and ties the window to this object.
        // The 112 x 50 size is a start value that Layout replaces.
        Button = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, kSwitcherClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0,
                                 0, 112, 50, mainWindow, nullptr, instance, this);
    }
    // Destroy also undoes the GDI+ start and clears Owner, so a failed Create leaves the object
    // ready for another try.
    if (!Button) {
        Destroy();
        return false;
    }
    return true;
}

void PlayerGpuSwitcher::Destroy() {
    // A parent window destroys its children, so the handle may already be dead when the destructor
    // comes here.
    if (Button && IsWindow(Button)) {
        KillTimer(Button, TIMER_GPU_SWITCHER_ANIMATION);
        DestroyWindow(Button);
    }
    Button = nullptr;
    Owner = nullptr;
    Pressed = false;
    Hovered = false;
    TrackingLeave = false;
    // The non-zero token marks a start that still needs its shutdown. Clearing it afterwards makes
    // a second Destroy harmless to GDI+'s start count.
    if (GdiplusToken != 0) Gdiplus::GdiplusShutdown(GdiplusToken);
    GdiplusToken = 0;
}

void PlayerGpuSwitcher::Layout(std::int32_t clientWidth, std::int32_t clientHeight, bool modern,
                               std::int32_t uiScalePercent, bool fullscreen) {
    // Stored even without a window. Paint takes the body's shape from this flag, not from
    // Appearance.Modern, so a theme change needs a Layout to reshape the button.
    Modern = modern;
    if (!Owner || !Button) return;
    const float dpiScale = static_cast<float>(GetDpiForWindow(Owner)) / 96.0f;
    const ChromeMetrics metrics =
        ComputeChromeMetrics(clientWidth, clientHeight, dpiScale, uiScalePercent, modern, fullscreen);
    // Cuts the button off at the client edge: with a client width of 200, SwitcherX 120 and
    // SwitcherWidth 112 the result is 80. The floor of 1 keeps the window size positive, and Paint
    // skips sizes below 2.
    const int width = std::max(std::min(clientWidth - metrics.SwitcherX, metrics.SwitcherWidth), 1);
    const int height = std::max(std::min(clientHeight - metrics.SwitcherY, metrics.SwitcherHeight), 1);
    // A null insert-after handle equals HWND_TOP, and the flags do not suppress reordering, so a
    // Layout also raises the button above its siblings.
    SetWindowPos(Button, nullptr, metrics.SwitcherX, metrics.SwitcherY, width, height, SWP_NOACTIVATE);
    // Applies a Show call that came before the window existed. SW_SHOWNA shows it without taking
    // the activation from the main window.
    ShowWindow(Button, Visible ? SW_SHOWNA : SW_HIDE);
    Paint();
}

void PlayerGpuSwitcher::Show(bool visible) {
    Visible = visible;
    if (Button) ShowWindow(Button, visible ? SW_SHOWNA : SW_HIDE);
}

void PlayerGpuSwitcher::SetMode(std::int32_t mode) {
    // Mode indexes kModes directly in Paint, so it must stay within 0..2; a value of 7 is stored
    // as 2.
    Mode = std::clamp(mode, 0, 2);
    Paint();
}

void PlayerGpuSwitcher::SetAppearance(const AppearanceSettings& settings) {
    // A reference to the stored settings, not a copy, so the comparison has to finish before the
    // assignment below. A setting that Paint starts to use must be added to the comparison, or
    // changing it alone will not repaint.
    const AppearanceSettings& old = Appearance;
    const bool changed =
        old.Modern != settings.Modern || old.AdaptiveInterface != settings.AdaptiveInterface ||
        old.UiOpacityPercent != settings.UiOpacityPercent || old.UiSaturationPercent != settings.UiSaturationPercent ||
        old.UiColorPosition != settings.UiColorPosition || old.UiMatteGlassPercent != settings.UiMatteGlassPercent ||
        old.UiHaloPercent != settings.UiHaloPercent || old.UiDarkModePercent != settings.UiDarkModePercent;
    Appearance = settings;
    if (changed) Paint();
}

float PlayerGpuSwitcher::VisibleDimming() const {
    const float m = Percent01(Appearance.UiMatteGlassPercent);
    // The same matte expression as fillK in Paint. The two must change together, or the repaint
    // test would measure a different dimming from the one drawn.
    const float matte = GlassMatteFactor(0.158f * (0.45f * m + 0.55f));
    return ComputeGlassDimming(Appearance.Modern, Appearance.AdaptiveInterface, Appearance.UiDarkModePercent, Strong,
                               Luminance, Medium, matte) *
           Percent01(Appearance.UiOpacityPercent);
}

void PlayerGpuSwitcher::SetVideoBrightness(float luminance, bool strong, bool medium) {
    // Taken before the fields change, so the old and new values can be compared. In strong mode at
    // full opacity and factor 1, luminance going from 0.50 to 0.53 shifts the dimming by 0.0045
    // and is skipped, while 0.50 to 0.55 shifts it by 0.0075 and repaints.
    const float before = VisibleDimming();
    Luminance = luminance;
    Strong = strong;
    Medium = medium;
    if (std::fabs(VisibleDimming() - before) > kRepaintThreshold) Paint();
}

// The argument is a duration in milliseconds, not a moment, and 0 means no end. Pulse at clock
// time 5000 therefore sets the end to 6250. A call during a running animation restarts the light
// at the beginning of its lap, and SetTimer with the same id replaces the timer. Callers must have
// checked Button.
void PlayerGpuSwitcher::StartAnimation(std::uint64_t end) {
    Animating = true;
    AnimationStart = Time.Now();
    AnimationEnd = end == 0 ? 0 : AnimationStart + end;
    SetTimer(Button, TIMER_GPU_SWITCHER_ANIMATION, kGpuSwitcherAnimationMs, nullptr);
    Paint();
}

void PlayerGpuSwitcher::Flash() {
    if (!Button) return;
    // Clears a failure left by an earlier Pulse, so the light of a new switch has the mode's
    // colour again.
    Failed = false;
    StartAnimation(0);
}

void PlayerGpuSwitcher::Pulse(bool success) {
    if (!Button) return;
    Failed = !success;
    StartAnimation(kPulseMs);
}

LRESULT CALLBACK PlayerGpuSwitcher::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(window, message, wParam, lParam);
    }
    auto* self = reinterpret_cast<PlayerGpuSwitcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Button is still null while CreateWindowExW runs, so creation messages take the default path
    // and Handle can rely on Button being its own window.
    if (!self || self->Button != window) return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

LRESULT PlayerGpuSwitcher::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The pair validates the update region; without it Windows would go on sending
            // WM_PAINT. The visible picture is the one last pushed.
            BeginPaint(Button, &paint);
            EndPaint(Button, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_TIMER:
            if (wParam != TIMER_GPU_SWITCHER_ANIMATION) break;
            // The state is cleared before the Paint below, so the final tick already draws the
            // still outline. An end of 0 lets the timer run on until a Pulse sets one or Destroy
            // kills it.
            if (AnimationEnd != 0 && Time.Now() >= AnimationEnd) {
                Animating = false;
                AnimationEnd = 0;
                KillTimer(Button, TIMER_GPU_SWITCHER_ANIMATION);
            }
            Paint();
            return 0;
        case WM_MOUSEMOVE:
            if (!Hovered) {
                Hovered = true;
                Paint();
            }
            if (!TrackingLeave) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Button, 0};
                // A leave request is used up by one WM_MOUSELEAVE, so it is made anew after each
                // leave. If the request fails the flag stays false and the next move tries again.
                TrackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            return 0;
        case WM_MOUSELEAVE:
            Hovered = false;
            TrackingLeave = false;
            Paint();
            return 0;
        case WM_LBUTTONDOWN:
            Pressed = true;
            // With the capture the release arrives here even when the pointer has left the button.
            SetCapture(Button);
            return 0;
        case WM_LBUTTONUP: {
            // Only a release that ends a press on the button switches: a drag that merely
            // ends over it must not rebuild the renderer.
            const bool wasPressed = Pressed;
            Pressed = false;
            // ReleaseCapture sends WM_CAPTURECHANGED before it returns, and that handler clears
            // Pressed, which is why the press was copied first.
            if (GetCapture() == Button) ReleaseCapture();
            // Posted, so this handler has returned before the main window acts on the command.
            if (wasPressed && Owner) PostMessageW(Owner, WM_COMMAND, MAKEWPARAM(IDM_GPU_SWITCH, 0), 0);
            return 0;
        }
        case WM_CAPTURECHANGED:
            // Only a capture another window takes ends the press: Wine may report the release
            // of an earlier press after the next one has taken the capture again.
            if (reinterpret_cast<HWND>(lParam) != Button) Pressed = false;
            return 0;
        default:
            break;
    }
    return DefWindowProcW(Button, message, wParam, lParam);
}

void PlayerGpuSwitcher::Paint() {
    if (!Button) return;
    RECT client{};
    GetClientRect(Button, &client);
    const int pixelWidth = client.right - client.left, pixelHeight = client.bottom - client.top;
    if (pixelWidth < 2 || pixelHeight < 2) return;
    LayeredCanvas canvas(pixelWidth, pixelHeight);
    if (!canvas.Ready()) return;
    {
        Gdiplus::Graphics graphics(canvas.Dc());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        // Width alone sets the scale, and the height follows in design units. A window of 168 x 75
        // pixels gives a scale of 1.5 and a space of 112 x 50; the modern body then starts at y 6,
        // is 38 high and has a radius of 19.
        const float s = static_cast<float>(pixelWidth) / kDesignWidth;
        graphics.ScaleTransform(s, s);
        const float W = kDesignWidth, H = static_cast<float>(pixelHeight) / s;
        const AppearanceSettings& a = Appearance;
        const bool modern = Modern;
        const float m = Percent01(a.UiMatteGlassPercent);
        const float opacity = Percent01(a.UiOpacityPercent);
        // The glass settings weaken these strengths without reaching zero: at 50 percent fillK is
        // 0.158 x 0.775 = 0.122 and lineK is 0.21 x 0.875 = 0.184.
        const float fillK = 0.158f * (0.45f * m + 0.55f);
        const float lineK = 0.21f * (0.25f * m + 0.75f);
        const float gateK = 0.06f * (0.25f * m + 0.75f);
        const ModeLook& look = kModes[Mode];

        const float y = modern ? 6.0f : 2.0f;
        const float h = modern ? H - 12.0f : H - 4.0f;
        const float radius = modern ? h / 2.0f : 6.0f;
        std::unique_ptr<Gdiplus::GraphicsPath> body(AddRoundedRectPathAnyRadius(2.0f, y, W - 4.0f, h, radius));

        if (modern) {
            const InterfaceColor tint =
                ComputeInterfaceColor(a.UiColorPosition, a.UiSaturationPercent, a.UiDarkModePercent);
            const BYTE alpha = static_cast<BYTE>(std::clamp<long>(std::lround(fillK * 255.0f * opacity), 0, 180));
            FillBody(graphics, *body,
                     Gdiplus::Color(alpha, static_cast<BYTE>(tint.Red), static_cast<BYTE>(tint.Green),
                                    static_cast<BYTE>(tint.Blue)));
            if (a.UiDarkModePercent > 0) {
                const float d = Percent01(a.UiDarkModePercent);
                // An S-shaped curve that rises gently at both ends. Dark mode 50 gives 0.5 x 0.66
                // = 0.33, or alpha 84 at full opacity, and 100 gives 0.66, or alpha 168.
                const float shade = (3.0f - 2.0f * d) * d * d * 0.66f * opacity;
                if (shade > 0.001f) FillBody(graphics, *body, Gdiplus::Color(AlphaByte(shade), 0, 0, 0));
            }
        } else {
            FillBody(graphics, *body, Gdiplus::Color(0xFF373B43));
        }
        const float dimming = ComputeGlassDimming(modern, a.AdaptiveInterface, a.UiDarkModePercent, Strong, Luminance,
                                                  Medium, GlassMatteFactor(fillK)) *
                              opacity;
        if (dimming > 0.001f) FillBody(graphics, *body, Gdiplus::Color(AlphaByte(dimming), 0, 0, 0));

        if (modern) {
            const float halo = Percent01(a.UiHaloPercent);
            if (halo > 0.0f) {
                for (const SoftShadowLayer& layer : SoftShadowLayers) {
                    // A stroke is centred on its path, so half its width plus 0.5 keeps it inside
                    // the body. A layer 4 wide gets an inset of 2.5 and covers 0.5 to 4.5 units
                    // from the edge. The ring's radius shrinks by the same inset to stay parallel
                    // to the body.
                    const float inset = layer.Width * 0.5f + 0.5f;
                    const float iw = W - 4.0f - 2.0f * inset, ih = h - 2.0f * inset;
                    // In a low button a wide layer may have no room left; it is dropped while
                    // narrower ones can still be drawn.
                    if (iw <= 1.0f || ih <= 1.0f) continue;
                    const BYTE a8 = AlphaByte(halo * layer.Alpha);
                    if (a8 == 0) continue;
                    std::unique_ptr<Gdiplus::GraphicsPath> ring(
                        AddRoundedRectPathAnyRadius(2.0f + inset, y + inset, iw, ih, std::max(h / 2.0f - inset, 1.0f)));
                    StrokeBody(graphics, *ring, Gdiplus::Color(a8, 0xCD, 0xE6, 0xFA), layer.Width);
                }
            }
            // One device pixel in design units: at scale 1.5 this is 0.667, which the transform
            // turns back into 1.
            const float unit = 1.0f / std::max(s, 0.01f);
            StrokeBody(graphics, *body, Gdiplus::Color(AlphaByte(lineK), 255, 255, 255), unit);
            if (gateK > 0.0f) {
                const GlassCornerHighlights lights = ComputeGlassCornerHighlights(2.0f, y, W - 4.0f, h, h / 2.0f, unit);
                if (lights.Valid) {
                    StrokeGlassCornerHighlight(lights.TopLeft, unit, graphics);
                    StrokeGlassCornerHighlight(lights.BottomRight, unit, graphics);
                }
            }
        } else {
            StrokeBody(graphics, *body, Gdiplus::Color(0xD5A7B4C1), 1.0f);
        }

        if (Animating) {
            const float ix = 3.1f, iy = y + 1.1f, iw = W - 6.2f, ih = h - 2.2f;
            const float r = modern ? ih / 2.0f : 5.0f;
            // The length of two straight pairs and a full circle of corners. For the 112 x 50
            // space in the modern shape it is 140 + 0 + 112.5 = 252.5, so one of the 144 segments
            // is about 1.75 long.
            const float outline = 2.0f * (iw - 2.0f * r) + 2.0f * (ih - 2.0f * r) + 2.0f * kPi * r;
            const float elapsed = static_cast<float>(Time.Now() - AnimationStart);
            // The lap fraction of the light's head: 1375 ms is 1.25 laps, so the head is at 0.25.
            const float phase = std::fmod(elapsed / kLapMs, 1.0f);
            const ModeLook& light = Failed ? kFailed : look;
            for (int k = 0; k < kLightSegments; ++k) {
                const float u0 = static_cast<float>(k) / kLightSegments,
                            u1 = static_cast<float>(k + 1) / kLightSegments;
                // How far this segment lies behind the head, with 1 added so that the tail wraps
                // past the starting point. With the head at 0.05, a segment at 0.95 is 0.1 behind;
                // one just ahead of the head comes out near 1 and is skipped.
                const float d = std::fmod(phase - u0 + 1.0f, 1.0f);
                if (d >= 0.32f) continue;
                // Fades the tail over 0.32 of a lap. The head has t = 1, alpha 247 and width 3.3;
                // a segment 0.25 behind has t of about 0.076, alpha 48 and width 1.9.
                const float t = std::pow(1.0f - d / 0.32f, 1.7f);
                if (t < 0.015f) continue;
                Gdiplus::Pen pen(WithAlpha(light, static_cast<BYTE>(std::clamp(t * 215.0f + 32.0f, 0.0f, 255.0f))),
                                 t * 1.5f + 1.8f);
                // Round caps overlap at the joints and hide gaps between the short segments on the
                // curves.
                pen.SetStartCap(Gdiplus::LineCapRound);
                pen.SetEndCap(Gdiplus::LineCapRound);
                graphics.DrawLine(&pen, PointOnRoundedRectPerimeter(u0 * outline, ix, iy, iw, ih, r),
                                  PointOnRoundedRectPerimeter(u1 * outline, ix, iy, iw, ih, r));
            }
        } else {
            // A faint wide stroke under a stronger narrow one gives the still outline a soft edge.
            StrokeBody(graphics, *body, WithAlpha(look, 0x26), 3.0f);
            StrokeBody(graphics, *body, WithAlpha(look, 0xB2), 1.35f);
        }

        const float cy = y + h / 2.0f;
        Gdiplus::FontFamily family(L"Segoe UI");
        Gdiplus::Font font(&family, 15.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
        Gdiplus::StringFormat format;
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        Gdiplus::SolidBrush text(Gdiplus::Color(0xF8EDF7FF));
        // The text box spans 8 to 78 units, ending just before the indicator, whose largest circle
        // starts at 79.
        graphics.DrawString(look.Label, -1, &font, Gdiplus::RectF(8.0f, cy - 16.0f, W - 42.0f, 32.0f), &format, &text);

        const float kx = W - 25.0f;
        // Concentric circles from large to small, so each later one leaves a rim of the one before
        // it visible.
        FillCircle(graphics, kx, cy, 16.0f, WithAlpha(look, 0x2D));
        FillCircle(graphics, kx, cy, 11.2f, Gdiplus::Color(0xEBA5B1C1));
        FillCircle(graphics, kx, cy, 9.8f, Gdiplus::Color(0xFF505257));
        FillCircle(graphics, kx, cy, 7.2f, WithAlpha(look, 0xFF));
        Gdiplus::SolidBrush shine(Gdiplus::Color(0xCCFFFFFF));
        graphics.FillEllipse(&shine, W - 27.0f, cy - 3.3f, 2.2f, 1.7f);

        if (Hovered && !Animating) StrokeBody(graphics, *body, Gdiplus::Color(0x89CEE3FF), 1.6f);
    }
    canvas.PushTo(Button, Push);
}
