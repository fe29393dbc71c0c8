/*
 * Polls for the main window by class name, then resolves, checks and sends the path before raising
 * that window. A path that is refused, or a send that fails, changes only the exit code: the
 * window comes forward either way.
 */
#include "mainwindow/SecondLaunch.h"

#include "mainwindow/LaunchPaths.h"
#include "mainwindow/WindowClassNames.h"

namespace {

// With the pause below, the search sleeps for at most 60 x 100 ms = 6 s.
constexpr int kWindowSearchAttempts = 60;
constexpr std::uint32_t kWindowSearchPauseMs = 100;
constexpr UINT kHandOffTimeoutMs = 2500;

int SendPath(HWND window, const std::wstring& argument) {
    std::wstring path;
    if (!MakeLaunchPathAbsolute(argument, path)) return kSecondLaunchRefused;
    if (path.size() > kHandOffPathLimit || !IsVideoPath(path)) return kSecondLaunchRefused;
    COPYDATASTRUCT record{};
    record.dwData = kHandOffRecordTag;
    // Counted in bytes with the terminating NUL: a path of 10 characters gives 22.
    record.cbData = static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t));
    record.lpData = path.data();
    DWORD_PTR answer = 0;
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kHandOffTimeoutMs, &answer);
    // A zero return means the send failed or timed out, and then the answer says nothing; only an
    // answer of 1 counts as taken.
    return sent != 0 && answer == 1 ? kSecondLaunchHandedOff : kSecondLaunchRefused;
}

}  // namespace

int HandOffToRunningInstance(const std::wstring& argument, const Clock& clock) {
    HWND window = nullptr;
    for (int attempt = 0; attempt < kWindowSearchAttempts && !window; ++attempt) {
        window = FindWindowW(kMainWindowClass, nullptr);
        if (!window) clock.SleepFor(kWindowSearchPauseMs);
    }
    if (!window) return kSecondLaunchNoWindow;

    const int outcome = argument.empty() ? kSecondLaunchHandedOff : SendPath(window, argument);
    // Posted, not sent: a receiver that stopped answering must not hold this launch.
    ShowWindowAsync(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
    SetForegroundWindow(window);
    return outcome;
}
