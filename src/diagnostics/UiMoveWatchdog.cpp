/*
 * Detects a silent modal loop by comparing ticks: the UI thread stamps LastActivityTick, and
 * WatchLoop, on its own thread, wakes every 200 ms and measures how old that stamp is. A stale
 * stamp leads to a probe of the window, and only a probe that times out with the stamp still
 * unchanged leads to WriteReport. The report line is then appended to a file under the folder
 * ReportBase picks. Start must come before any watching, and Stop joins the thread before the
 * window handle is cleared.
 */
#include "diagnostics/UiMoveWatchdog.h"

#include "common/UniqueHandle.h"
#include "diagnostics/DiagnosticsLogPlatform.h"

#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr DWORD kVariableCapacity = 32768;

// Accepts a drive path such as C:\x or one starting with two separators; "C:x" fails at the third
// character. The tests short-circuit, so a short string is never read past its terminator.
bool IsAbsolutePath(const wchar_t* path) {
    const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && separator(path[2]);
    return drive || (separator(path[0]) && separator(path[1]));
}

std::wstring ReportBase() {
    wchar_t shell[MAX_PATH] = {};
    const bool shellFound = SUCCEEDED(DiagnosticsLogPlatform::System().LocalAppDataFolder(shell));
    std::unique_ptr<wchar_t[]> variable(new (std::nothrow) wchar_t[kVariableCapacity]);
    const wchar_t* value = nullptr;
    if (variable) {
        const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", variable.get(), kVariableCapacity);
        // GetEnvironmentVariableW returns 0 on failure and the needed size when the buffer is too
        // small, so only a length inside this range means the buffer holds the value.
        if (length >= 1 && length < kVariableCapacity) value = variable.get();
    }
    return ChooseWatchdogBase(shellFound ? shell : nullptr, value);
}

}  // namespace

const UiMoveWatchdogPlatform& UiMoveWatchdogPlatform::System() {
    static const UiMoveWatchdogPlatform platform;
    return platform;
}

std::uint64_t UiMoveWatchdogPlatform::Now() const { return GetTickCount64(); }

void UiMoveWatchdogPlatform::Sleep(std::uint32_t milliseconds) const { ::Sleep(milliseconds); }

bool UiMoveWatchdogPlatform::IsWindow(HWND window) const { return ::IsWindow(window) != FALSE; }

bool UiMoveWatchdogPlatform::Probe(HWND window, DWORD& error) const {
    SetLastError(0);
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK | SMTO_ABORTIFHUNG, UiMoveWatchdog::kProbeTimeoutMs,
                            &result) != 0) {
        return true;
    }
    error = GetLastError();
    return false;
}

void UiMoveWatchdogPlatform::AppendReport(const std::string& line) const {
    std::wstring folder = ReportBase();
    if (folder.empty()) return;
    folder += L"\\Z9IzevaVuvida";
    // CreateDirectoryW makes one level at a time, so the parent comes first. Its result is ignored
    // because the folder usually exists already; a real failure shows up when the file cannot be
    // opened.
    CreateDirectoryW(folder.c_str(), nullptr);
    folder += L"\\Diagnostics";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring path = folder + L"\\ui_move_watchdog_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

std::string FormatWatchdogReport(std::uint64_t noMessageMs, std::uint32_t lastMessage, DWORD processId) {
    return "UI_MODAL_PROBE_TIMEOUT | no_message_ms=" + std::to_string(noMessageMs) +
           " | last_message=" + std::to_string(lastMessage) + " | pid=" + std::to_string(processId) +
           " | probe=WM_NULL | timeout_ms=250 | note=unresponsive_not_proven_gpu_deadlock\r\n";
}

std::wstring ChooseWatchdogBase(const wchar_t* shellFolder, const wchar_t* variable) {
    if (shellFolder && shellFolder[0] != L'\0') return shellFolder;
    if (!variable) return {};
    const std::size_t length = wcsnlen(variable, kVariableCapacity);
    if (length == 0 || length >= kVariableCapacity || !IsAbsolutePath(variable)) return {};
    return std::wstring(variable, length);
}

void UiMoveWatchdog::Start(HWND window) {
    // The exchange lets one caller through; a second Start while running changes nothing.
    if (Running.exchange(true)) return;
    Window = window;
    LastActivityTick = Platform.Now();
    if (!Thread.Start([this] { WatchLoop(); })) {
        Window = nullptr;
        Running = false;
    }
}

void UiMoveWatchdog::SetModalLoop(bool inLoop) {
    // The fresh tick and cleared Reported are stored before the flag, so a watcher that sees the
    // new loop cannot measure silence from an old stamp.
    LastActivityTick = Platform.Now();
    Reported = false;
    InModalLoop = inLoop;
}

void UiMoveWatchdog::NoteMessage(UINT message) {
    if (!InModalLoop.load(std::memory_order_relaxed)) return;
    if (message != WM_NULL) LastMessage.store(message, std::memory_order_relaxed);
    LastActivityTick.store(Platform.Now(), std::memory_order_release);
}

void UiMoveWatchdog::Stop() {
    Running = false;
    if (Thread.Joinable()) Thread.Join();
    Window = nullptr;
}

void UiMoveWatchdog::WatchLoop() {
    while (Running) {
        Platform.Sleep(kSleepMs);
        if (!Running || !InModalLoop || Reported) continue;
        const std::uint64_t now = Platform.Now();
        const std::uint64_t last = LastActivityTick.load(std::memory_order_acquire);
        // A message may be stamped after now was read, making last the larger; the unsigned
        // difference would then wrap to a huge silence. With last at 10000, 12499 still waits and
        // 12500 probes.
        if (now < last || now - last < kSilenceMs) continue;
        if (!Window || !Platform.IsWindow(Window)) continue;
        DWORD error = 0;
        if (Platform.Probe(Window, error)) continue;
        // An error of 0 counts as a timeout too; any other code, such as one for a destroyed
        // window, says nothing about a hang.
        if (error != 0 && error != WAIT_TIMEOUT && error != ERROR_TIMEOUT) continue;
        // The probe takes time, so the state is checked again: a changed tick means a message
        // arrived meanwhile.
        if (Running && InModalLoop && LastActivityTick.load(std::memory_order_acquire) == last &&
            !Reported.exchange(true)) {
            WriteReport(Platform.Now() - last);
        }
    }
}

void UiMoveWatchdog::WriteReport(std::uint64_t noMessageMs) {
    try {
        // Reported is already set here, so a line that fails is not retried in the same loop.
        Platform.AppendReport(FormatWatchdogReport(noMessageMs, LastMessage.load(), GetCurrentProcessId()));
    } catch (...) {
        // Out of memory while composing: this report is lost, the watch goes on.
    }
}
