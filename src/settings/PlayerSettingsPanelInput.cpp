// The panel's own input: hit bands, pointer, wheel, keys and focus, and the one place
// where a control acts.
#include "settings/PlayerSettingsPanel.h"

#include "common/AppMessageIds.h"
#include "settings/AboutLinks.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace {

// Decides which controls show hover and pressed feedback. Types 21 to 26 react on every page, the
// others just while their own page is open: type 14 reacts on Playback but not on Interface.
// OnPointer admits the Interface page's sliders for hover by a separate test.
bool Reactive(std::int32_t type, SettingsPage page) {
    if (type >= 21 && type <= 26) return true;
    switch (page) {
        case SettingsPage::Interface:
            return type == 1 || type == 2 || type == 10 || type == 12 || type == 13 || type == 30;
        case SettingsPage::Playback:
            return (type >= 14 && type <= 18) || (type >= 32 && type <= 34);
        case SettingsPage::About:
            return type == 28 || type == 29 || type == 31;
        default:
            return false;
    }
}

}  // namespace

LRESULT CALLBACK PlayerSettingsPanel::SettingsPanelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The panel pointer arrives as the creation parameter and is stored in the window here. A
    // message that comes before this point finds no pointer and gets default handling below.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* panel = reinterpret_cast<PlayerSettingsPanel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!panel) return DefWindowProcW(window, message, wParam, lParam);
    // This is the last message a window receives, so both links are cut: the window forgets the
    // panel, and the panel forgets the handle if it still refers to this window.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        if (panel->Window == window) panel->Window = nullptr;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return panel->Handle(window, message, wParam, lParam);
}

// Keeps just the card itself for the panel. Everywhere else the answer is HTTRANSPARENT, which
// hands the mouse to the window below on the same thread, so the owner's resize edges and top
// strip keep working under the panel.
LRESULT PlayerSettingsPanel::HitTest(HWND window, LPARAM lParam) const {
    POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &point);
    RECT client{};
    GetClientRect(window, &client);
    const UINT dpi = OwnerWindow ? GetDpiForWindow(OwnerWindow) : 96;
    // The edge band is measured in client pixels and grows with the owner's DPI: 8 pixels at 96
    // DPI, 12 at 144. It is tested before the card, so it wins where the two overlap.
    const int border = std::max(MulDiv(8, static_cast<int>(dpi ? dpi : 96), 96), 5);
    if (point.x < border || point.x >= client.right - border || point.y >= client.bottom - border ||
        (point.y >= 0 && point.y < TopInset)) {
        return HTTRANSPARENT;
    }
    // Card geometry is in layout units, so the pixel position is divided by Scale. The 0.01 floor
    // prevents a division by zero.
    const float scale = std::max(Scale, 0.01f);
    const float x = static_cast<float>(point.x) / scale, y = static_cast<float>(point.y) / scale;
    const bool inCard = x >= CardX && x < CardX + CardWidth && y >= CardY && y < CardY + CardHeight;
    return inCard ? HTCLIENT : HTTRANSPARENT;
}

LRESULT PlayerSettingsPanel::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NCHITTEST:
            return HitTest(window, lParam);
        case WM_MOUSEMOVE:
            // A leave request is good for one WM_MOUSELEAVE, so the flag avoids asking again on
            // each move and is cleared when the leave arrives. If the request fails the flag stays
            // false and the next move retries.
            if (!TrackingLeave) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
                TrackingLeave = TrackMouseEvent(&track) != FALSE;
            }
            OnPointer(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false);
            return 0;
        case WM_LBUTTONDOWN:
            FocusRingVisible = false;
            OnPointer(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), true);
            return 0;
        case WM_LBUTTONUP:
            if (DragControl != 0) {
                // One last move applies the slider value at the release point.
                OnPointer(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), false);
                // DragControl is cleared before the capture is released, because ReleaseCapture
                // sends WM_CAPTURECHANGED straight back into this handler.
                DragControl = 0;
                if (GetCapture() == window) ReleaseCapture();
            }
            if (PressedControl != 0) {
                PressedControl = 0;
                Render();
            }
            // Capture can still be held with no pressed control: pressing a tab takes capture,
            // then ActivateControl sets PressedControl to 0.
            if (GetCapture() == window) ReleaseCapture();
            return 0;
        case WM_MOUSEWHEEL: {
            POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Wheel messages carry screen coordinates, unlike the other mouse messages here, so
            // they need converting before the card test.
            ScreenToClient(window, &point);
            const float scale = std::max(Scale, 0.01f);
            const float x = static_cast<float>(point.x) / scale, y = static_cast<float>(point.y) / scale;
            if (x >= CardX && x < CardX + CardWidth && y >= CardY && y < CardY + CardHeight) {
                Scroll(GET_WHEEL_DELTA_WPARAM(wParam));
            }
            return 0;
        }
        case WM_CAPTURECHANGED: {
            // Remembered before the state is cleared, so that the redraw shows the control
            // released. This also ends a drag when another window takes the capture.
            const bool pressed = PressedControl != 0;
            DragControl = 0;
            PressedControl = 0;
            if (pressed) Render();
            return 0;
        }
        case WM_MOUSELEAVE:
            TrackingLeave = false;
            HoverControl = 0;
            Render();
            return 0;
        case WM_GETDLGCODE:
            // Asks a dialog-style message loop to leave Tab, Enter, Escape and the arrows to this
            // window, where OnKey handles them.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE || wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_SPACE ||
                wParam == VK_LEFT || wParam == VK_RIGHT || wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR ||
                wParam == VK_NEXT || wParam == VK_HOME || wParam == VK_END) {
                OnKey(wParam);
                return 0;
            }
            break;
        case WM_PAINT:
            // Drawing happens through Render, not here. The area still has to be marked valid, or
            // Windows would keep sending WM_PAINT.
            ValidateRect(window, nullptr);
            return 0;
        case WM_ERASEBKGND:
            return 1;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PlayerSettingsPanel::OnKey(WPARAM key) {
    switch (key) {
        case VK_ESCAPE:
            Show(false);
            return;
        case VK_TAB:
            MoveFocus(GetKeyState(VK_SHIFT) < 0);
            return;
        case VK_RETURN:
        case VK_SPACE:
            ActivateFocused(0);
            return;
        case VK_LEFT:
            ActivateFocused(-1);
            return;
        case VK_RIGHT:
            ActivateFocused(1);
            return;
        case VK_UP:
            // Arrows reuse the wheel path. Scroll halves the delta, so an arrow moves 60 layout
            // units and Page Up or Page Down 240.
            Scroll(120);
            return;
        case VK_DOWN:
            Scroll(-120);
            return;
        case VK_PRIOR:
            Scroll(480);
            return;
        case VK_NEXT:
            Scroll(-480);
            return;
        case VK_HOME:
        case VK_END:
            ScrollOffset = key == VK_HOME ? 0.0f : MaxScroll;
            Render();
            return;
        default:
            return;
    }
}

// The result points into Controls and is null if the table has no such type. Render rebuilds that
// table, so copy the entry before anything that can redraw.
const SettingsHitRegion* PlayerSettingsPanel::FindControl(std::int32_t type) const {
    const auto found =
        std::find_if(Controls.begin(), Controls.end(), [&](const SettingsHitRegion& c) { return c.Type == type; });
    return found == Controls.end() ? nullptr : &*found;
}

void PlayerSettingsPanel::Scroll(std::int32_t delta) {
    if (!Visible || MaxScroll <= 0.0f || delta == 0) return;
    // A positive delta moves towards the top. At offset 30, one wheel notch of 120 gives 30 - 60 =
    // -30, which is clamped to 0.
    ScrollOffset = std::clamp(ScrollOffset - static_cast<float>(delta) * 0.5f, 0.0f, MaxScroll);
    Render();
}

void PlayerSettingsPanel::MoveFocus(bool backwards) {
    if (!Visible || Controls.empty()) return;
    const std::size_t n = Controls.size();
    // These starting values serve when nothing in the table has focus: forwards then lands on
    // entry 0 and backwards on entry n - 1.
    std::size_t current = backwards ? 0 : n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        if (Controls[i].Type == FocusControl) {
            current = i;
            break;
        }
    }
    // Adding n before subtracting keeps the unsigned index from wrapping below zero.
    const std::size_t next = backwards ? (current + n - 1) % n : (current + 1) % n;
    const SettingsHitRegion entry = Controls[next];
    FocusControl = entry.Type;
    FocusRingVisible = true;
    // Entries before FixedControlCount lie outside the scrolling page and need no scrolling. For
    // the rest, Y is the position on screen at the current scroll, so the overshoot can be added
    // to the offset directly. With a viewport at 100 and 300 high, the limits are 106 and 394; an
    // entry from 380 to 410 adds 16.
    if (next >= FixedControlCount) {
        const float top = ViewportTop + 6.0f;
        const float bottom = ViewportTop + std::max(ViewportHeight, 0.0f) - 6.0f;
        // A control taller than the viewport is aligned by its top, since its two ends cannot both
        // fit.
        if (entry.Y < top || entry.Height > std::max(bottom - top, 0.0f)) {
            ScrollOffset += entry.Y - top;
        } else if (entry.Y + entry.Height > bottom) {
            ScrollOffset += entry.Y + entry.Height - bottom;
        }
        ScrollOffset = std::clamp(ScrollOffset, 0.0f, std::max(MaxScroll, 0.0f));
    }
    Render();
}

std::int32_t PlayerSettingsPanel::SliderValue(std::int32_t type) const {
    switch (static_cast<SettingsControlType>(type)) {
        case SettingsControlType::Opacity:
            return Appearance.UiOpacityPercent;
        case SettingsControlType::Saturation:
            return Appearance.UiSaturationPercent;
        case SettingsControlType::Color:
            return Appearance.UiColorPosition;
        case SettingsControlType::Halo:
            return Appearance.UiHaloPercent;
        case SettingsControlType::MatteGlass:
            return Appearance.UiMatteGlassPercent;
        case SettingsControlType::DarkMode:
            return Appearance.UiDarkModePercent;
        case SettingsControlType::ToolbarScale:
            return Appearance.UiScalePercent;
        default:
            return 0;
    }
}

void PlayerSettingsPanel::ActivateFocused(std::int32_t direction) {
    if (!Visible) return;
    const SettingsHitRegion* found = FindControl(FocusControl);
    if (!found) return;
    FocusRingVisible = true;
    Render();  // rebuilds the table: work on a copy
    const SettingsHitRegion entry = *found;
    if (entry.IsSlider) {
        const std::int32_t range = entry.Maximum - entry.Minimum;
        // Clamping the fraction pulls a stored value outside the slider's range back to the
        // nearest end before stepping.
        const double fraction =
            std::clamp(static_cast<double>(SliderValue(entry.Type) - entry.Minimum) / std::max(range, 1), 0.0, 1.0);
        // A step is one hundredth of the range, but at least 1. For 20 to 100 the division gives
        // 0, so the step is 1 and 60 becomes 61; a range of 1000 would step by 10.
        const std::int32_t step = std::max(range / 100, 1) * (direction < 0 ? -1 : 1);
        const auto current = static_cast<std::int32_t>(std::lround(entry.Minimum + range * fraction));
        ActivateControl(entry.Type, std::clamp(current + step, entry.Minimum, entry.Maximum));
        return;
    }
    // Left and Right do nothing on a control that isn't a slider; Enter and Space activate it.
    if (direction == 0) ActivateControl(entry.Type, 1);
}

void PlayerSettingsPanel::OnPointer(std::int32_t px, std::int32_t py, bool press) {
    if (!Visible) return;
    const float scale = std::max(Scale, 0.01f);
    const float x = static_cast<float>(px) / scale, y = static_cast<float>(py) / scale;
    // Maps the horizontal position to a value and holds it at the ends. A slider at 100, 400 wide,
    // with range 20 to 100 gives 0.25 at x = 200, hence 40.
    const auto sliderValue = [x](const SettingsHitRegion& entry) {
        const float fraction = std::clamp((x - entry.X) / std::max(entry.Width, 1.0f), 0.0f, 1.0f);
        return entry.Minimum +
               static_cast<std::int32_t>(std::lround(static_cast<double>(entry.Maximum - entry.Minimum) * fraction));
    };
    // A drag comes before hit testing, so the slider keeps following the pointer after it has left
    // the row.
    if (DragControl != 0) {
        if (const SettingsHitRegion* dragged = FindControl(DragControl)) {
            const SettingsHitRegion entry = *dragged;
            ActivateControl(entry.Type, sliderValue(entry));
            return;
        }
    }
    const bool inViewport = y >= ViewportTop && y <= ViewportTop + ViewportHeight;
    const auto hits = [&](std::size_t i) {
        const SettingsHitRegion& c = Controls[i];
        // Page controls scrolled out of the viewport keep their table entries, so they must not
        // answer to the pointer there.
        if (i >= FixedControlCount && !inViewport) return false;
        return x >= c.X && x <= c.X + c.Width && y >= c.Y && y <= c.Y + c.Height;
    };
    if (!press) {
        // Hover feedback is drawn only by the composition path.
        std::int32_t hovered = 0;
        if (CompositionActive) {
            // Walks from the last entry to the first, so where regions overlap or share an edge
            // the later one wins. The press loop uses the same order.
            for (std::size_t i = Controls.size(); i-- > 0;) {
                if (hits(i) &&
                    (Reactive(Controls[i].Type, Page) || (Page == SettingsPage::Interface && Controls[i].IsSlider))) {
                    hovered = Controls[i].Type;
                    break;
                }
            }
        }
        if (hovered != HoverControl) {
            HoverControl = hovered;
            Render();
        }
        return;
    }
    for (std::size_t i = Controls.size(); i-- > 0;) {
        if (!hits(i)) continue;
        const SettingsHitRegion entry = Controls[i];
        FocusControl = entry.Type;
        if (CompositionActive && Reactive(entry.Type, Page)) {
            // Pressed feedback is drawn before the action runs. The entry was copied above because
            // this redraw rebuilds the table.
            HoverControl = PressedControl = entry.Type;
            SetCapture(Window);
            Render();
        }
        std::int32_t value = 1;
        if (entry.IsSlider) {
            DragControl = entry.Type;
            SetCapture(Window);
            value = sliderValue(entry);
        }
        ActivateControl(entry.Type, value);
        return;
    }
}

void PlayerSettingsPanel::ActivateControl(std::int32_t type, std::int32_t value) {
    if (type >= 22 && type <= 26) {
        // Tab types map to pages by subtracting 22, so type 24 opens page 2. The new page starts
        // at the top, with focus on its tab.
        Page = static_cast<SettingsPage>(type - 22);
        ScrollOffset = 0.0f;
        HoverControl = PressedControl = 0;
        FocusControl = type;
        Render();
        // Posted: the file information arrives after the tab has drawn.
        if (type == 26 && OwnerWindow) PostMessageW(OwnerWindow, WM_APP_SETTINGS_COMMAND, 26, 0);
        return;
    }
    if (type == static_cast<std::int32_t>(SettingsControlType::Close)) {
        Show(false);
        return;
    }
    if (const wchar_t* address = AboutLinkAddress(type)) {
        const HINSTANCE result = Environment.OpenLink(Window, L"open", address, nullptr, nullptr, SW_SHOWNORMAL);
        // A result of 32 or less is the shell's way of reporting failure.
        if (reinterpret_cast<INT_PTR>(result) <= 32) Environment.Beep(MB_ICONWARNING);
        return;
    }
    if (OwnerWindow) {
        // Sent rather than posted, so the owner has handled the command before this returns. The
        // value is widened with its sign, so a negative one survives.
        SendMessageW(OwnerWindow, WM_APP_SETTINGS_COMMAND, static_cast<WPARAM>(type),
                     static_cast<LPARAM>(static_cast<std::int64_t>(value)));
    }
}
