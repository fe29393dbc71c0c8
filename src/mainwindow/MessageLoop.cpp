#include "mainwindow/MessageLoop.h"

#include "mainwindow/ChromeMetrics.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/MainWindowProc.h"
#include "mainwindow/PlayerHostWindow.h"

#include <cstdint>

namespace {

constexpr std::uint64_t kSeekRepeatMs = 145;
constexpr std::uint64_t kVolumeRepeatMs = 55;

// Ctrl+Shift+F9's choice of the libVLC output's sampler: -1 until the first press reads it.
int samplerMode = -1;

// The key press of one message, with the modifiers and focus read once for all rules.
struct KeyContext {
    HWND MainWindow;
    const MSG& Message;
    bool Press;   // WM_KEYDOWN
    bool Repeat;  // bit 30 of lParam
    bool Ours;    // the main window or one of its descendants
    bool Ctrl;
    bool Shift;
    bool Alt;
    bool EditFocus;
};

bool IsEditFocusClass(const std::wstring& name) {
    for (const wchar_t* edit : {L"Edit", L"RichEdit20W", L"RICHEDIT50W", L"ComboBox"}) {
        if (CompareStringOrdinal(name.c_str(), -1, edit, -1, TRUE) == CSTR_EQUAL) return true;
    }
    return false;
}

void PostCommand(HWND mainWindow, WORD identifier) { PostMessageW(mainWindow, WM_COMMAND, identifier, 0); }

bool IsDiagnosticsToggle(const KeyContext& key) {
    return key.Press && !key.Repeat && key.Message.wParam == 'I' && key.Ctrl && key.Shift && key.Ours;
}

bool IsSamplerToggle(const KeyContext& key) {
    return key.Press && !key.Repeat && key.Message.wParam == VK_F9 && key.Ctrl && key.Shift && !key.Alt && key.Ours;
}

void ToggleSampler(PlayerHostWindow& host) {
    if (samplerMode < 0) {
        wchar_t value[16]{};
        const DWORD length = GetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", value, 16);
        samplerMode = length > 0 && length < 16 && CompareStringOrdinal(value, -1, L"point", -1, TRUE) == CSTR_EQUAL;
    }
    samplerMode = 1 - samplerMode;
    const wchar_t* value = samplerMode == 1 ? L"point" : L"auto";
    if (SetEnvironmentVariableW(L"Q9_D3D11_S0_SAMPLER", value)) {
        host.Diagnostics.LogOrBuffer(std::wstring(L"S0_SAMPLER_DIAGNOSTIC | mode=") + value + L" | effective=" +
                                     (samplerMode == 1 ? L"point" : L"linear") +
                                     L" | target=main_video_s0 | s1=point | media_reopen=0 | vp_vsr_hdr_reconfigure=0");
        host.RefreshDiagnosticsText();
    } else if (host.Diagnostics.IsEnabled()) {
        host.Diagnostics.LogOrBuffer(L"S0_SAMPLER_DIAGNOSTIC | update_failed");
    }
}

// Ctrl shortcuts; true when consumed.
bool ApplyCtrlKey(const KeyContext& key, PlayerHostWindow* host) {
    if (!key.Press || key.Repeat || !key.Ours || !key.Ctrl || key.Alt) return false;
    const WPARAM code = key.Message.wParam;
    if (code == 'O') {
        PostCommand(key.MainWindow, key.Shift ? IDM_OPEN_FOLDER : IDM_OPEN_FILE);
        return true;
    }
    if (code == 'E' || code == '0') {
        if (key.EditFocus || !host || host->Settings.Explorer) return false;
        PostCommand(key.MainWindow, code == 'E' ? IDM_SHOW_IN_EXPLORER : IDM_VIEW_ORIGINAL);
        return true;
    }
    if (code == 'I' && !key.Shift) {
        PostCommand(key.MainWindow, IDM_FILE_INFO);
        return true;
    }
    return false;
}

bool IsArrow(WPARAM code) { return code == VK_LEFT || code == VK_UP || code == VK_RIGHT || code == VK_DOWN; }

void ApplyArrowKey(const KeyContext& key, PlayerHostWindow& host, std::uint64_t now) {
    const WPARAM code = key.Message.wParam;
    const bool seek = code == VK_LEFT || code == VK_RIGHT;
    const bool repeatOfLast = key.Repeat && host.LastArrowKey == code;
    if (repeatOfLast && now - host.LastArrowTick < (seek ? kSeekRepeatMs : kVolumeRepeatMs)) return;
    if (!seek) {
        host.PendingSeekTargetUs = -1;
    } else if (const std::wstring path = host.Engine.CurrentMediaPath(); !path.empty()) {
        const std::int64_t base = repeatOfLast && host.SeekAnchorPath == path && host.PendingSeekTargetUs >= 0
                                      ? host.PendingSeekTargetUs
                                      : host.Engine.GetTime();
        const std::int64_t target = ClampSeekWindow(base, host.Engine.GetLength(), code == VK_LEFT ? -1 : 1);
        if (target >= 0) {
            host.PendingSeekTargetUs = target;
            host.SeekAnchorPath = path;
            host.DeferredResumePending = false;
            host.DeferredResumePath.clear();
            host.DeferredResumeTargetUs = -1;
            host.Engine.Seek(target);
        }
    }
    host.LastArrowTick = now;
    host.LastArrowKey = code;
}

// Single keys; true when consumed.
bool ApplySingleKey(const KeyContext& key, const PlayerHostWindow& host) {
    const bool gallery = host.Settings.Explorer;
    if (key.EditFocus) return false;
    const WPARAM code = key.Message.wParam;
    if (gallery && code != VK_ESCAPE) return false;
    if (key.Shift && (code == 'V' || code == 'H')) {
        PostCommand(key.MainWindow, code == 'V' ? IDC_VSR_BUTTON : IDC_HDR_BUTTON);
        return true;
    }
    if (code == VK_TAB && !host.Fullscreen) return !key.Shift;
    switch (code) {
        case VK_ESCAPE:
            if (!host.Fullscreen && !gallery) return false;
            PostCommand(key.MainWindow, host.Fullscreen ? IDM_TOGGLE_FULLSCREEN : IDM_TOGGLE_GALLERY);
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

}  // namespace

bool SystemShortcutInputs::IsKeyDown(int virtualKey) const { return GetKeyState(virtualKey) < 0; }

std::wstring SystemShortcutInputs::FocusClassName() const {
    wchar_t name[64]{};
    const HWND focus = GetFocus();
    const int length = focus ? GetClassNameW(focus, name, 64) : 0;
    return std::wstring(name, length > 0 ? length : 0);
}

std::uint64_t SystemShortcutInputs::NowMs() const { return Time.Now(); }

bool ApplyShortcutRules(HWND mainWindow, const MSG& message, const ShortcutInputs& inputs) {
    const bool press = message.message == WM_KEYDOWN;
    if (!press && message.message != WM_KEYUP) return false;
    PlayerHostWindow* host = HostOf(mainWindow);
    if (!press) {
        if (host && IsArrow(message.wParam) && host->LastArrowKey == message.wParam) {
            host->LastArrowKey = 0;
            host->PendingSeekTargetUs = -1;
            host->SeekAnchorPath.clear();
        }
        return false;
    }
    const KeyContext key{mainWindow,
                         message,
                         press,
                         (message.lParam & (1 << 30)) != 0,
                         message.hwnd == mainWindow || IsChild(mainWindow, message.hwnd),
                         inputs.IsKeyDown(VK_CONTROL),
                         inputs.IsKeyDown(VK_SHIFT),
                         inputs.IsKeyDown(VK_MENU),
                         IsEditFocusClass(inputs.FocusClassName())};
    if (IsDiagnosticsToggle(key)) {
        if (host) {
            host->Diagnostics.ToggleFromHotkey();
            host->RefreshDiagnosticsText();
            RECT client{};
            GetClientRect(mainWindow, &client);
            host->Diagnostics.LayoutHud(client.right, client.bottom);
        }
        return true;
    }
    if (IsSamplerToggle(key)) {
        if (host) ToggleSampler(*host);
        return true;
    }
    if (ApplyCtrlKey(key, host)) return true;
    const WPARAM code = message.wParam;
    const bool plain = key.Ours && !key.Ctrl && !key.Alt;
    if (code == 'G' && !key.Repeat) {
        if (key.EditFocus) return false;
        if (plain && !key.Shift && host) {
            PostCommand(mainWindow, IDM_TOGGLE_GALLERY);
            return true;
        }
    }
    if (IsArrow(code) && !key.EditFocus && plain && !key.Shift && host && !host->Settings.Explorer) {
        ApplyArrowKey(key, *host, inputs.NowMs());
        return true;
    }
    return !key.Repeat && plain && host && ApplySingleKey(key, *host);
}
