#include "diagnostics/DiagnosticsSession.h"

#include "BuildIdentity.h"

#include <cwchar>
#include <utility>

namespace {

constexpr wchar_t kBuildLine[] =
    L"BUILD_ID | Z9 Izeva Vuvida " Z9_BUILD_VERSION L" | source_sha256=" Z9_BUILD_SOURCE_SHA256;

std::wstring FilePrefix() {
    return std::wstring(L"Z9IzevaVuvida_" Z9_BUILD_VERSION L"_") + std::wstring(Z9_BUILD_SOURCE_SHA256).substr(0, 12);
}

std::wstring HeaderText() {
    return L"Z9 Izeva Vuvida " Z9_BUILD_VERSION L" | source_sha256=" Z9_BUILD_SOURCE_SHA256 L" | Diagnostics\r\n"
           L"Ctrl+Shift+I starts logging and toggles the HUD; hiding it does not stop collection.\r\n"
           L"Reported NVIDIA effects are verified only when the renderer reports activation.\r\n"
           L"\r\n";
}

// The local wall-clock time of the call, then the text.
std::wstring TimeStamped(const std::wstring& text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[40];
    const int length =
        std::swprintf(stamp, 40, L"[%02u:%02u:%02u.%03u] ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::wstring line;
    line.reserve((length > 0 ? length : 0) + text.size());
    line.append(stamp, length > 0 ? length : 0);
    line.append(text);
    return line;
}

}  // namespace

DiagnosticsSession::DiagnosticsSession(DiagnosticsHudPlatform& hudPlatform)
    : HudPlatform(hudPlatform), Logger(this, FilePrefix(), HeaderText()) {}

DiagnosticsSession::~DiagnosticsSession() { Close(); }

void DiagnosticsSession::Log(const std::wstring& text) {
    if (!Enabled || Closed) {
        return;
    }
    try {
        Logger.Enqueue(TimeStamped(text));
    } catch (...) {
        // Out of memory: the line is lost, the caller goes on.
    }
}

void DiagnosticsSession::LogOrBuffer(const std::wstring& text) {
    if (Closed) {
        return;
    }
    if (Enabled) {
        Log(text);
        return;
    }
    try {
        std::wstring line = TimeStamped(text);
        {
            std::lock_guard<std::mutex> lock(EarlyLock);
            // Checked again under the lock: once the switch has emptied the ring, a line
            // added to it would never be replayed.
            if (!Enabled) {
                if (EarlyLines.size() >= kEarlyLineLimit) {
                    EarlyLines.pop_front();
                }
                EarlyLines.push_back(std::move(line));
                return;
            }
        }
        Log(text);
    } catch (...) {
        // Out of memory: the line is lost, the caller goes on.
    }
}

void DiagnosticsSession::ToggleFromHotkey() {
    if (Closed) {
        return;
    }
    try {
        if (Enabled) {
            const bool wasVisible = HudVisible;
            HudVisible = !HudVisible;
            Log(std::wstring(L"DIAG_HUD | state=") + (wasVisible ? L"HIDDEN" : L"VISIBLE"));
        } else {
            Enabled = true;
            HudVisible = true;
            Log(kBuildLine);
            Log(L"DIAG_STATE | ON | Ctrl+Shift+I");
            Log(L"SESSION | log=" + GetLogPath());
            std::deque<std::wstring> early;
            {
                std::lock_guard<std::mutex> lock(EarlyLock);
                early.swap(EarlyLines);
            }
            for (const std::wstring& line : early) {
                Log(L"EARLY | " + line);
            }
        }
    } catch (...) {
        // Out of memory while logging the switch: its lines are lost, but the display
        // still follows the new state below.
    }
    if (HudWindow != nullptr) {
        ShowWindow(HudWindow, HudVisible ? SW_SHOWNA : SW_HIDE);
        if (HudVisible) {
            SetWindowPos(HudWindow, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            LayoutHud(ParentWidth, ParentHeight);
        }
    }
}

std::wstring DiagnosticsSession::GetLogPath() {
    if (!Enabled || Closed) {
        return {};
    }
    return Logger.GetLogPath();
}

void DiagnosticsSession::Close() {
    if (Closed) {
        return;
    }
    // Workers may still log while the window closes; the shutdown line stays the last one.
    if (Enabled) {
        try {
            Logger.EnqueueLast(TimeStamped(L"SESSION | shutdown"));
        } catch (...) {
            // Out of memory: the line is lost, the close goes on.
        }
    }
    Closed = true;
    if (HudWindow != nullptr) {
        DestroyWindow(HudWindow);
        HudWindow = nullptr;
    }
    if (GdiplusToken != 0) {
        HudPlatform.StopGdiplus(GdiplusToken);
        GdiplusToken = 0;
    }
    Logger.Stop();
}
