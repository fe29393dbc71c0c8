/*
 * Runs child processes for tests through one owned process handle. Start finds the running
 * program's own path and hands it to StartProgram, which first ends any earlier child; WaitForExit
 * and Kill then work on the stored handle. In the child, ChildArguments recovers what the parent
 * passed, and RunChildAtDpi wraps a whole run in a temporary registry value.
 */
#include "ChildProcess.h"

#include <windows.h>

#include <vector>

namespace z9test {

bool ChildProcess::Start(const std::wstring& arguments) {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A result equal to the buffer size means the path was cut off, so it counts as failure too.
    if (length == 0 || length >= path.size()) {
        return false;
    }
    return StartProgram(std::wstring(path.data(), length), arguments);
}

bool ChildProcess::StartProgram(const std::wstring& programPath, const std::wstring& arguments) {
    Kill();
    // CreateProcessW may write into its command line, so it needs this modifiable string; the
    // quotes keep a path with spaces in one piece.
    std::wstring line = L"\"" + programPath + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child)) {
        return false;
    }
    CloseHandle(child.hThread);
    Process.Reset(child.hProcess);
    return true;
}

// After a timeout the child keeps running and the handle stays, so a caller can wait again or call
// Kill.
bool ChildProcess::WaitForExit(DWORD timeoutMs, DWORD& exitCode) {
    return Process && WaitForSingleObject(Process.Get(), timeoutMs) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(Process.Get(), &exitCode);
}

void ChildProcess::Kill() {
    if (!Process) {
        return;
    }
    TerminateProcess(Process.Get(), 9);
    // TerminateProcess only requests the end; this wait ensures the process has gone before the
    // handle closes.
    WaitForSingleObject(Process.Get(), INFINITE);
    Process.Reset();
}

std::optional<std::wstring> ChildArguments(const std::wstring& childSwitch) {
    const std::wstring line = GetCommandLineW();
    const size_t at = line.find(childSwitch);
    if (at == std::wstring::npos) {
        return std::nullopt;
    }
    const size_t start = at + childSwitch.size();
    // For the switch "--child" and the line "a.exe --child 5 6" this gives "5 6"; a switch that
    // ends the line gives an empty string, not nullopt.
    return start < line.size() ? line.substr(start + 1) : std::wstring();
}

bool RunChildAtDpi(const std::wstring& arguments, DWORD dpi, DWORD timeoutMs, DWORD& exitCode) {
    HKEY desktop = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &desktop,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ended = RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                                sizeof(dpi)) == ERROR_SUCCESS;
    ChildProcess child;
    ended = ended && child.Start(arguments) && child.WaitForExit(timeoutMs, exitCode);
    // Removed only after the wait, because the child reads the value as it starts, and removed
    // even when the start or the wait failed.
    RegDeleteValueW(desktop, L"LogPixels");
    RegCloseKey(desktop);
    return ended;
}

}  // namespace z9test
