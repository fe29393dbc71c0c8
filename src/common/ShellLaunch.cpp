#include "common/ShellLaunch.h"

bool ShowInExplorer(HWND owner, const std::wstring& path, bool select, ShellExecuteCall execute) {
    // A quote or a NUL would end the quoted argument early and let the rest pass as switches.
    if (path.empty() || path.find_first_of(std::wstring(L"\"\0", 2)) != std::wstring::npos) return false;
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    // The absolute program, never one found along the search path.
    const std::wstring program = std::wstring(windows, length) + L"\\explorer.exe";
    const DWORD attributes = GetFileAttributesW(program.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const std::wstring parameters = (select ? L"/select,\"" : L"\"") + path + L"\"";
    const HINSTANCE started = execute(owner, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(started) > 32;
}
