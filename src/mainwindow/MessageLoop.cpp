/*
 * Decides, for one message at a time, whether a keyboard or wheel message is a shortcut, and
 * reports true when the caller should treat it as consumed. ApplyShortcutRules filters by message
 * kind, wraps the message in a KeyContext and tries the rules in a fixed order: diagnostics keys,
 * the open settings panel, gallery Alt keys, Ctrl keys, gallery keys, then arrows and single keys.
 * Many rules only post a WM_COMMAND to the main window, while others call the host or its gallery
 * directly. Held arrow keys carry state from message to message in Transport, which the matching
 * key release clears.
 */
#include "mainwindow/MessageLoop.h"

#include "chrome/ChromeMetrics.h"
#include "common/PathCompare.h"
#include "gallery/PlayerGallery.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/PlayerHostWindow.h"

#include <cstdint>
#include <filesystem>

namespace {

// Minimum gaps between accepted steps of a held arrow key. With auto-repeats 33 ms apart, a held
// Left seeks again on the fifth repeat (165 ms), and a held Up changes the volume on the second
// (66 ms).
constexpr std::uint64_t kSeekRepeatMs = 145;
constexpr std::uint64_t kVolumeRepeatMs = 55;

// Ctrl+Shift+F9's choice of the libVLC output's sampler: -1 until the first press reads it.
int samplerMode = -1;

// Compares the whole class name, ignoring case and independent of locale: "EDIT" matches,
// "EditBox" does not. An empty name, which is what a missing focus yields, matches nothing.
bool IsEditFocusClass(const std::wstring& name) {
    for (const wchar_t* edit : {L"Edit", L"RichEdit20W", L"RICHEDIT50W", L"ComboBox"}) {
        if (CompareStringOrdinal(name.c_str(), -1, edit, -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
}

// The key press of one message. The modifiers and the focus are read when a rule first
// asks, once per message: a key that concerns no rule costs no read.
struct KeyContext {
    // The message and the inputs are held by reference, so a context must not outlive the
    // ApplyShortcutRules call that builds it.
    HWND MainWindow;
    const MSG& Message;
    bool Press;   // WM_KEYDOWN
    bool Repeat;  // bit 30 of lParam
    // IsChild covers descendants at any depth, but not a separate top-level window, so keys typed
    // there fail the rules that ask for this.
    bool Ours;    // the main window or one of its descendants
    const ShortcutInputs& Inputs;

    bool Ctrl() const { return ReadModifiers().Ctrl; }
    bool Shift() const { return ReadModifiers().Shift; }
    bool Alt() const { return ReadModifiers().Alt; }
    bool Plain() const { return Ours && !Ctrl() && !Alt(); }  // ours, with Ctrl and Alt up
    bool EditFocus() const {
        if (EditFocusOn < 0) EditFocusOn = IsEditFocusClass(Inputs.FocusClassName()) ? 1 : 0;
        return EditFocusOn == 1;
    }

    // The readings, taken when a rule first asks; only the accessors above touch them.
    const ModifierKeys& ReadModifiers() const {
        if (!ModifiersRead) {
            Modifiers = Inputs.Modifiers();
            ModifiersRead = true;
        }
        return Modifiers;
    }
    // Mutable because the rules receive a const context and the first question fills the cache.
    // Later rules then see the same reading, even if an earlier one moved the focus.
    mutable ModifierKeys Modifiers;
    mutable bool ModifiersRead = false;
    mutable std::int8_t EditFocusOn = -1;  // -1 until read
};

// Posting lets the key's handling finish before the command runs from the queue. The zero high
// word and lParam give the message the form of a menu selection.
void PostCommand(HWND mainWindow, WORD identifier) { PostMessageW(mainWindow, WM_COMMAND, identifier, 0); }

// The cheap tests on the message come first, so the modifiers are read only for a fresh press of
// I.
bool IsDiagnosticsToggle(const KeyContext& key) {
    return key.Press && !key.Repeat && key.Message.wParam == 'I' && key.Ctrl() && key.Shift() && key.Ours;
}

bool IsSamplerToggle(const KeyContext& key) {
    return key.Press && !key.Repeat && key.Message.wParam == VK_F9 && key.Ctrl() && key.Shift() && !key.Alt() &&
           key.Ours;
}

// While the settings panel is open the wheel and the keys are its own: true when consumed.
bool CaptureForSettingsPanel(const KeyContext& key, HWND panel) {
    const MSG& message = key.Message;
    // The panel can count as open while its handle is null or already destroyed; input is then
    // still consumed, just not forwarded.
    const bool panelWindow = panel && IsWindow(panel);
    switch (message.message) {
        case WM_MOUSEWHEEL:
            // Forwarded whichever of the main window's children the wheel message was addressed
            // to, so content behind the panel does not scroll.
            if (panelWindow) SendMessageW(panel, WM_MOUSEWHEEL, message.wParam, message.lParam);
            return true;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // Ctrl and Alt combinations are swallowed without reaching the panel, which also keeps
            // the later shortcut rules from acting behind it.
            if (!panelWindow || key.Ctrl() || key.Alt()) return true;
            if (message.hwnd == panel) {
                DispatchMessageW(&message);  // untranslated: the panel's keys make no characters
            } else {
                // The focus is on another window, so the key is redirected, and always as
                // WM_KEYDOWN: a WM_SYSKEYDOWN such as F10 reaches the panel as an ordinary key.
                SendMessageW(panel, WM_KEYDOWN, message.wParam, message.lParam);
            }
            return true;
        case WM_MOUSEHWHEEL:
        case WM_CONTEXTMENU:
        case WM_KEYUP:
        case WM_SYSKEYUP:
        case WM_CHAR:
        case WM_DEADCHAR:
        case WM_SYSCHAR:
        case WM_SYSDEADCHAR:
            return true;
        default:
            return false;
    }
}

}  // namespace

void PlayerHostWindow::ToggleSampler() {
    if (samplerMode < 0) {
        wchar_t value[16]{};
        const DWORD length = GetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", value, 16);
        // A result of 16 or more means the value did not fit and the buffer cannot be used; zero
        // means unset or empty. Both count as not "point".
        samplerMode = length > 0 && length < 16 && CompareStringOrdinal(value, -1, L"point", -1, TRUE) == CSTR_EQUAL;
    }
    // Flips between 0 (auto) and 1 (point). If the variable was unset, the first press gives 1 - 0
    // = 1 and selects "point"; if it already said "point", the first press selects "auto".
    samplerMode = 1 - samplerMode;
    const wchar_t* value = samplerMode == 1 ? L"point" : L"auto";
    if (SetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", value)) {
        Diagnostics.LogOrBuffer(std::wstring(L"S0_SAMPLER_DIAGNOSTIC | mode=") + value + L" | effective=" +
                                (samplerMode == 1 ? L"point" : L"linear") +
                                L" | target=main_video_s0 | s1=point | media_reopen=0 | vp_vsr_hdr_reconfigure=0");
        RefreshDiagnosticsText();
    } else if (Diagnostics.IsEnabled()) {
        Diagnostics.LogOrBuffer(L"S0_SAMPLER_DIAGNOSTIC | update_failed");
    }
}

void PlayerHostWindow::OnArrowKey(WPARAM code, bool repeat, std::uint64_t now) {
    const bool seek = code == VK_LEFT || code == VK_RIGHT;
    // A repeat counts as a continuation only for the key that stepped last; a fresh press or a
    // change of arrow is never throttled.
    const bool repeatOfLast = repeat && Transport.LastArrowKey == code;
    // A dropped repeat leaves LastArrowTick alone, so the gap is measured from the last accepted
    // step. Updating it here would let fast repeats postpone the next step forever.
    if (repeatOfLast && now - Transport.LastArrowTick < (seek ? kSeekRepeatMs : kVolumeRepeatMs)) return;
    if (!seek) {
        // A volume step ends any seek chain, so a later seek starts from the engine's time.
        Transport.PendingSeekTargetUs = -1;
        StepVolume(code == VK_UP ? 1 : -1);
    } else if (const std::wstring path = Engine.CurrentMediaPath(); !path.empty()) {
        // Held seeks build on the previous target instead of the playback time, so steps add up
        // even when the engine has not reached that target yet. The path check stops a target from
        // carrying over to another file when the media changes under a held key.
        const std::int64_t base = repeatOfLast && Transport.SeekAnchorPath == path && Transport.PendingSeekTargetUs >= 0
                                      ? Transport.PendingSeekTargetUs
                                      : Engine.GetTime();
        const std::int64_t target = ClampSeekWindow(base, Engine.GetLength(), code == VK_LEFT ? -1 : 1);
        // A negative result means no seek, and the previous target and path then stay as they
        // were.
        if (target >= 0) {
            Transport.PendingSeekTargetUs = target;
            Transport.SeekAnchorPath = path;
            SeekFromUser(target);
        }
    }
    Transport.LastArrowTick = now;
    Transport.LastArrowKey = code;
}

namespace {

// Ctrl shortcuts; true when consumed.
bool ApplyCtrlKey(const KeyContext& key, PlayerHostWindow* host) {
    const WPARAM code = key.Message.wParam;
    if (code != 'O' && code != 'E' && code != '0' && code != 'I' && code != 'L' && code != 'F') return false;
    if (!key.Press || key.Repeat || !key.Ours || !key.Ctrl() || key.Alt()) return false;
    if (code == 'L' || code == 'F') {
        PlayerGallery* gallery = host ? host->ShownGallery() : nullptr;
        // Without a shown gallery, Ctrl+L and Ctrl+F are not consumed and the message passes on.
        if (!gallery) return false;
        if (code == 'L') {
            gallery->FocusPathEdit();
        } else {
            gallery->FocusSearch();
        }
        return true;
    }
    if (code == 'O') {
        PostCommand(key.MainWindow, key.Shift() ? IDM_OPEN_FOLDER : IDM_OPEN_FILE);
        return true;
    }
    if (code == 'E' || code == '0') {
        // Text fields keep their own Ctrl+E and Ctrl+0, and a shown gallery turns both commands
        // off.
        if (key.EditFocus() || !host || host->GalleryShown()) return false;
        PostCommand(key.MainWindow, code == 'E' ? IDM_SHOW_IN_EXPLORER : IDM_VIEW_ORIGINAL);
        return true;
    }
    if (code == 'I' && !key.Shift()) {
        PostCommand(key.MainWindow, IDM_FILE_INFO);
        return true;
    }
    return false;
}

bool IsArrow(WPARAM code) { return code == VK_LEFT || code == VK_UP || code == VK_RIGHT || code == VK_DOWN; }

// The keys of ApplySingleKey.
bool IsSingleKey(WPARAM code) {
    switch (code) {
        case 'V':
        case 'H':
        case 'F':
        case VK_TAB:
        case VK_ESCAPE:
        case VK_SPACE:
        case VK_NEXT:
        case VK_PRIOR:
        case VK_F11:
            return true;
        default:
            return false;
    }
}

// Single keys; true when consumed.
bool ApplySingleKey(const KeyContext& key, PlayerHostWindow& host) {
    const WPARAM code = key.Message.wParam;
    if (!IsSingleKey(code) || !key.Plain() || key.EditFocus()) return false;
    const bool gallery = host.GalleryShown();
    // With the gallery shown, Escape is the one key handled here, and only if the gallery does not
    // claim it. Space, Page Up and the others pass through to the gallery's controls.
    if (gallery && (code != VK_ESCAPE || host.GalleryHoldsEscape())) return false;
    if (key.Shift() && (code == 'V' || code == 'H')) {
        PostCommand(key.MainWindow, code == 'V' ? IDC_VSR_BUTTON : IDC_HDR_BUTTON);
        return true;
    }
    // In fullscreen Tab skips this branch and falls to the switch's default, so it is not
    // consumed.
    if (code == VK_TAB && !host.IsFullscreen()) {
        if (key.Shift()) return false;
        host.ToggleCleanView();
        return true;
    }
    switch (code) {
        case VK_ESCAPE:
            if (!host.IsFullscreen() && !gallery) return false;
            // Fullscreen takes precedence: with both active, the first Escape leaves fullscreen
            // and a later one can close the gallery.
            PostCommand(key.MainWindow, host.IsFullscreen() ? IDM_TOGGLE_FULLSCREEN : IDM_TOGGLE_GALLERY);
            return true;
        case VK_SPACE:
            PostCommand(key.MainWindow, IDM_PLAY_PAUSE);
            return true;
        case VK_NEXT:
            PostCommand(key.MainWindow, IDM_NEXT_FILE);
            return true;
        case VK_PRIOR:
            PostCommand(key.MainWindow, IDM_PREVIOUS_FILE);
            return true;
        case VK_F11:
        case 'F':
            PostCommand(key.MainWindow, IDM_TOGGLE_FULLSCREEN);
            return true;
        default:
            return false;
    }
}

// Alt+Left, Alt+Right and Alt+Up in the shown gallery (WM_SYSKEYDOWN as well); true when consumed.
bool ApplyGalleryAltKey(const KeyContext& key, PlayerHostWindow* host) {
    const WPARAM code = key.Message.wParam;
    if (code != VK_LEFT && code != VK_RIGHT && code != VK_UP) return false;
    if (key.Repeat || !key.Ours || !key.Alt() || key.Ctrl() || key.EditFocus() || !host) return false;
    PlayerGallery* gallery = host->ShownGallery();
    if (!gallery) return false;
    if (code != VK_UP) {
        gallery->NavigateHistory(code == VK_LEFT ? -1 : 1);
        return true;
    }
    const std::wstring folder = gallery->CurrentGalleryFolder();
    const std::wstring parent = folder.empty() ? std::wstring() : std::filesystem::path(folder).parent_path().native();
    // For "C:\Videos\Trip" the parent is "C:\Videos" and a scan is requested. A drive root is its
    // own parent and an empty folder has an empty one, so there is nothing to scan, yet the key is
    // still consumed.
    if (DifferentPathNormalized(folder, parent)) host->RequestFolderScan(parent, -1, false, false);
    return true;
}

// Tab, Backspace, F3 and F5 in the shown gallery (Ctrl and Alt up); true when consumed.
bool ApplyGalleryKey(const KeyContext& key, PlayerHostWindow* host) {
    const WPARAM code = key.Message.wParam;
    if (code != VK_TAB && code != VK_BACK && code != VK_F3 && code != VK_F5) return false;
    if (!key.Plain() || !host) return false;
    PlayerGallery* gallery = host->ShownGallery();
    if (!gallery) return false;
    if (code == VK_TAB) return gallery->CycleFocus(key.Shift());  // auto-repeats too
    // Tested after Tab, so Tab can leave an edit field, while Backspace in one still deletes text.
    if (key.Repeat || key.Shift() || key.EditFocus()) return false;
    if (code == VK_BACK) {
        gallery->NavigateHistory(-1);
    } else if (code == VK_F3) {
        gallery->FocusSearch();
    } else {
        gallery->Refresh();
    }
    return true;
}

}  // namespace

ModifierKeys SystemShortcutInputs::Modifiers() const {
    BYTE keys[256]{};
    // This state follows the key messages the thread has taken from its queue, so it fits the
    // message being handled rather than the keys' physical state now. If the read fails, all
    // modifiers count as up.
    if (!GetKeyboardState(keys)) return {};
    return {(keys[VK_CONTROL] & 0x80) != 0, (keys[VK_SHIFT] & 0x80) != 0, (keys[VK_MENU] & 0x80) != 0};
}

std::wstring SystemShortcutInputs::FocusClassName() const {
    wchar_t name[64]{};
    // Null when no window of this thread has the focus; the result is then an empty name.
    const HWND focus = GetFocus();
    const int length = focus ? GetClassNameW(focus, name, 64) : 0;
    return std::wstring(name, length > 0 ? length : 0);
}

std::uint64_t SystemShortcutInputs::NowMs() const { return Time.Now(); }

bool ApplyShortcutRules(HWND mainWindow, const MSG& message, const ShortcutInputs& inputs) {
    const UINT kind = message.message;
    if ((kind < WM_KEYFIRST || kind > WM_KEYLAST) && kind != WM_MOUSEWHEEL && kind != WM_MOUSEHWHEEL &&
        kind != WM_CONTEXTMENU) {
        return false;
    }
    const bool press = kind == WM_KEYDOWN;
    PlayerHostWindow* host = HostOf(mainWindow);
    HWND panel = nullptr;
    const bool panelOpen = host && host->SettingsPanelOpen(panel);
    // Without an open panel, only presses, releases and system key presses matter. The wheel,
    // context menu and character messages go further only so that the panel can capture them.
    if (!press && kind != WM_KEYUP && kind != WM_SYSKEYDOWN && !panelOpen) return false;
    const KeyContext key{mainWindow,
                         message,
                         press,
                         (message.lParam & (1 << 30)) != 0,
                         message.hwnd == mainWindow || IsChild(mainWindow, message.hwnd),
                         inputs};
    // Both diagnostics toggles come before the panel capture, which would otherwise swallow their
    // Ctrl combinations.
    if (IsDiagnosticsToggle(key)) {
        if (host) host->ToggleDiagnostics();
        return true;
    }
    if (IsSamplerToggle(key)) {
        if (host) host->ToggleSampler();
        return true;
    }
    if (panelOpen && key.Ours && CaptureForSettingsPanel(key, panel)) return true;
    // Runs before the exit for other kinds because Alt combinations normally arrive as
    // WM_SYSKEYDOWN, not WM_KEYDOWN.
    if ((press || kind == WM_SYSKEYDOWN) && ApplyGalleryAltKey(key, host)) return true;
    if (!press) {
        // A release is only observed and still returns false, so the focused window receives it
        // too.
        if (message.message == WM_KEYUP && host && IsArrow(message.wParam)) host->OnArrowKeyUp(message.wParam);
        return false;
    }
    if (ApplyCtrlKey(key, host)) return true;
    if (ApplyGalleryKey(key, host)) return true;
    const WPARAM code = message.wParam;
    if (code == 'G' && !key.Repeat) {
        if (key.EditFocus()) return false;
        if (key.Plain() && !key.Shift() && host) {
            PostCommand(mainWindow, IDM_TOGGLE_GALLERY);
            return true;
        }
    }
    // Repeats are let through here, unlike for the single keys below, because OnArrowKey does its
    // own throttling.
    if (IsArrow(code) && !key.EditFocus() && key.Plain() && !key.Shift() && host && !host->GalleryShown()) {
        host->OnArrowKey(code, key.Repeat, inputs.NowMs());
        return true;
    }
    return !key.Repeat && host && ApplySingleKey(key, *host);
}

void PlayerHostWindow::OnArrowKeyUp(WPARAM code) {
    // If Left is held, Right is pressed and then Left is released, the last key is Right, so its
    // seek chain survives.
    if (Transport.LastArrowKey != code) return;
    Transport.LastArrowKey = 0;
    Transport.PendingSeekTargetUs = -1;
    Transport.SeekAnchorPath.clear();
}

void PlayerHostWindow::ToggleDiagnostics() {
    Diagnostics.ToggleFromHotkey();
    RefreshDiagnosticsText();
    RECT client{};
    GetClientRect(MainWindow, &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height.
    Diagnostics.LayoutHud(client.right, client.bottom);
}
