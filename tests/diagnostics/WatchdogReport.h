// Reads the window-move watchdog's report file of a process back for the tests.
#pragma once

#include "LogFileText.h"

#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

namespace z9test {

inline std::wstring WatchdogReportPath(DWORD processId) {
    wchar_t base[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    return std::wstring(base) + L"\\Z9IzevaVuvida\\Diagnostics\\ui_move_watchdog_" + std::to_wstring(processId) +
           L".log";
}

// The watchdog's lines in the report file of `processId`, each with its CR LF.
inline std::vector<std::string> WatchdogReportLines(DWORD processId) {
    const std::string bytes = ReadFileBytes(WatchdogReportPath(processId));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find("\r\n", start);
        const std::size_t next = end == std::string::npos ? bytes.size() : end + 2;
        if (bytes.compare(start, 22, "UI_MODAL_PROBE_TIMEOUT") == 0) lines.push_back(bytes.substr(start, next - start));
        start = next;
    }
    return lines;
}

}  // namespace z9test
