// Input messages that reach the main window itself: keys the shortcuts left, the context
// menu request, double clicks, the wheel, dropped files, media keys, the hidden legacy
// track bars and the colours of child controls.
#include "mainwindow/PlayerHostWindow.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace {

// Turns keyboard, mouse, drop and control messages into player actions. HandleInputMessage is the
// entry: true means the message is dealt with and result is its return value, false leaves it to
// default handling. What a key or click does depends on whether the window is closing, the
// settings panel is open, the gallery is shown or fullscreen is on. The seek bar acts once it
// settles, whereas the volume bar acts during the drag and saves at its end.
constexpr UINT kDropNameUnits = 32768;

}  // namespace

// 0x8000 is the bit for a key held down; the low bit, which flips with each press, is ignored.
bool PlayerHostWindow::KeyDown(int key) const { return (Environment.KeyState(key) & 0x8000) != 0; }

namespace {

// Fullscreen on or off, then the layout.
}  // namespace

void PlayerHostWindow::ToggleFullscreenAndLayout() {
    ToggleFullscreen();
    LayoutChildren();
}

namespace {

// False leaves the key to DefWindowProcW.
}  // namespace

bool PlayerHostWindow::OnKeyDown(WPARAM key, LPARAM lParam) {
    // Bit 30 of lParam is set when the key was already down. Swallowing these repeats keeps a held
    // F11 from switching fullscreen back and forth.
    if (Lifetime.Closing || (lParam & (1 << 30)) != 0) return true;
    // Escape closes an open settings panel, and every other key is left to it.
    if (SettingsPanelVisible()) {
        if (key != VK_ESCAPE) return false;
        Panel->Show(false);
        return true;
    }
    const bool gallery = GalleryShown();
    if (key == VK_TAB) {
        // Tab switches the clean view just when pressed alone, in a window and without the
        // gallery; otherwise it is passed on.
        if (Frame.Fullscreen || gallery || KeyDown(VK_CONTROL) || KeyDown(VK_SHIFT) || KeyDown(VK_MENU)) {
            return false;
        }
        ToggleCleanView();
        return true;
    }
    if (!gallery && (key == VK_F11 || key == 'F')) {
        // Ctrl or Alt with F is left for other uses. Shift+F still switches, and F11 does so with
        // any modifier.
        if (key == 'F' && (KeyDown(VK_CONTROL) || KeyDown(VK_MENU))) return false;
        ToggleFullscreenAndLayout();
        return true;
    }
    if (key == VK_SPACE) {
        if (gallery) return false;
        TogglePlayPause();
        RefreshChromeCaptions();
        return true;
    }
    // This also works with the gallery shown, where F11 and F are not handled.
    if (key == VK_ESCAPE && Frame.Fullscreen) {
        ToggleFullscreenAndLayout();
        return true;
    }
    return false;
}

void PlayerHostWindow::OnDropFiles(HDROP drop) {
    if (!Lifetime.Closing) {
        std::vector<wchar_t> name(kDropNameUnits, L'\0');
        // Index 0 takes the first file of a drop and ignores the rest. The returned length
        // excludes the terminator, so at most 32767 characters are used.
        const UINT length = DragQueryFileW(drop, 0, name.data(), kDropNameUnits);
        if (length > 0) {
            OpenWithNotice(std::wstring(name.data(), std::min(length, kDropNameUnits - 1)),
                           L"MEDIA_OPEN_FAILED | Drag and drop");
        }
    }
    // Runs even while closing or when no name was read, because the drop handle's memory is
    // released here.
    DragFinish(drop);
}

namespace {

// The codes that settle a track bar: a step, a page, a thumb dropped at a position
// (TB_THUMBPOSITION) and the end of a drag. TB_THUMBTRACK, TB_TOP and TB_BOTTOM do not.
bool SettlesTrackBar(int code) { return (code >= TB_LINEUP && code <= TB_THUMBPOSITION) || code == TB_ENDTRACK; }

// Maps a media key to the action number given to DispatchTransportAction; 0 means that the command
// is not handled here.
int TransportActionOf(int command) {
    switch (command) {
        case APPCOMMAND_MEDIA_NEXTTRACK:
            return 6;
        case APPCOMMAND_MEDIA_PREVIOUSTRACK:
            return 5;
        case APPCOMMAND_MEDIA_STOP:
            return 4;
        case APPCOMMAND_MEDIA_PLAY_PAUSE:
            return 1;
        case APPCOMMAND_MEDIA_PLAY:
            return 2;
        case APPCOMMAND_MEDIA_PAUSE:
            return 3;
        case APPCOMMAND_MEDIA_FAST_FORWARD:
            return 8;
        case APPCOMMAND_MEDIA_REWIND:
            return 7;
        default:
            return 0;
    }
}

}  // namespace

void PlayerHostWindow::OnSeekSlider(int code) {
    if (code == TB_THUMBTRACK) {
        // Dragging sets the flag without seeking; the seek follows when the bar settles.
        Transport.SeekSliderDragging = true;
        return;
    }
    if (!SettlesTrackBar(code)) return;
    const auto position = static_cast<std::int64_t>(SendMessageW(SeekSlider, TBM_GETPOS, 0, 0));
    // The user's choice replaces a resume position still waiting to be applied, so that one is
    // cancelled before the seek.
    CancelPendingResume();
    Engine.SeekToFraction(static_cast<double>(position) / 1000.0);
    Transport.SeekSliderDragging = false;
    if (const std::int64_t length = Engine.GetLength(); length > 0) {
        // The bar runs from 0 to 1000: position 250 seeks to 0.25, and with a length of 7200000
        // the expected time is 1800000. Multiplying first keeps the integer division from losing
        // the fraction. An unknown length skips the check.
        ArmSeekSettleCheck(std::clamp<std::int64_t>(position, 0, 1000) * length / 1000);
    }
}

void PlayerHostWindow::OnVolumeSlider(int code) {
    const auto value =
        static_cast<std::int32_t>(std::clamp<LRESULT>(SendMessageW(VolumeSlider, TBM_GETPOS, 0, 0), 0, 100));
    if (value == Transport.Volume) {
        // A drag from 40 to 60 applies 60 while tracking, without saving. The final TB_ENDTRACK
        // then finds the value unchanged, and this is where it gets saved.
        if (code == TB_ENDTRACK) Settings.Save();
        return;
    }
    Transport.Volume = value;
    Engine.SetVolume(value);
    Settings.Volume = value;
    if (SettlesTrackBar(code)) Settings.Save();
    UpdateStatusText();
}

bool PlayerHostWindow::HandleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    result = 0;
    switch (message) {
        case WM_KEYDOWN:
            return OnKeyDown(wParam, lParam);
        case WM_CONTEXTMENU: {
            if (SettingsPanelVisible()) return true;  // swallowed while the panel is open
            // Screen coordinates are signed: on a monitor left of the primary one, 0xFF38 must
            // read as -200. The pair -1, -1 marks a request from the keyboard, which puts the menu
            // at the cursor.
            POINT position{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (position.x == -1 && position.y == -1) Environment.CursorPos(&position);
            ShowContextMenu(position);
            return true;
        }
        case WM_LBUTTONDBLCLK:
            if (GalleryShown()) return false;
            ToggleFullscreenAndLayout();
            return true;
        case WM_MOUSEWHEEL:
            return SettingsPanelVisible();  // swallowed while the settings panel is open
        case WM_DROPFILES:
            OnDropFiles(reinterpret_cast<HDROP>(wParam));
            return true;
        case WM_APPCOMMAND: {
            if (Lifetime.Closing) return true;
            const int action = TransportActionOf(GET_APPCOMMAND_LPARAM(lParam));
            // Returning false lets default handling pass the media key on when there is nothing
            // here to control.
            if (action == 0 || !Engine.HasCurrentMedia()) return false;
            DispatchTransportAction(action, kTransportSourceAppCommand);
            result = TRUE;
            return true;
        }
        case WM_HSCROLL: {
            const auto from = reinterpret_cast<HWND>(lParam);
            // Both sides could be null, for a standard scroll bar and a slider not yet created;
            // the null test keeps them from matching.
            if (from && from == SeekSlider) OnSeekSlider(LOWORD(wParam));
            if (from && from == VolumeSlider) OnVolumeSlider(LOWORD(wParam));
            return true;
        }
        case WM_CTLCOLORLISTBOX: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            // COLORREF stores blue in the high byte: 0x31211A is red 0x1A, green 0x21, blue 0x31.
            SetBkColor(dc, 0x31211A);
            SetTextColor(dc, 0xFAF2EE);
            result = reinterpret_cast<LRESULT>(ThemeBrush.Get());
            return true;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            if (reinterpret_cast<HWND>(lParam) == Diagnostics.HudWindowHandle()) {
                SetBkColor(dc, 0x2A1C11);
                SetTextColor(dc, 0xFCF2EA);
                SetBkMode(dc, TRANSPARENT);
                return true;
            }
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, 0xFFF4EF);
            // The null brush leaves the background unpainted, and a stock object needs no
            // deletion.
            result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
            return true;
        }
        default:
            return false;
    }
}
