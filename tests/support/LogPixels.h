// Runs a child of the test program at another system DPI: Wine reads
// HKCU\Control Panel\Desktop\LogPixels when a process starts, and each test has a
// prefix of its own. The child's part is found with ChildArguments.
#pragma once

#include "ChildProcess.h"

#include <windows.h>

#include <string>

namespace z9test {

// Sets LogPixels to `dpi`, runs this program with `childSwitch` and waits up to
// `timeoutMs`; true, with the child's exit code, when it ended.
inline bool RunChildAtDpi(DWORD dpi, const std::wstring& childSwitch, DWORD timeoutMs, DWORD& exitCode) {
    HKEY desktop = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &desktop,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const bool set = RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                                    sizeof(dpi)) == ERROR_SUCCESS;
    RegCloseKey(desktop);
    ChildProcess child;
    return set && child.Start(childSwitch) && child.WaitForExit(timeoutMs, exitCode);
}

}  // namespace z9test
