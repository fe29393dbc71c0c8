/*
 * Forwards the logger's system calls to Windows one for one and keeps no state of its own; results
 * and error codes pass through, with BOOL turned into bool for file writes and flushes.
 */
#include "diagnostics/DiagnosticsLogPlatform.h"

#include <shlobj.h>

DiagnosticsLogPlatform& DiagnosticsLogPlatform::System() {
    static DiagnosticsLogPlatform system;
    return system;
}

HRESULT DiagnosticsLogPlatform::LocalAppDataFolder(wchar_t* buffer) {
    return SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, buffer);
}

// On success the result is the length without the terminator; a buffer too small gives the size
// needed instead, so callers must compare it with the size they passed.
DWORD DiagnosticsLogPlatform::TempPath(DWORD size, wchar_t* buffer) { return GetTempPathW(size, buffer); }

int DiagnosticsLogPlatform::CreateFolderTree(const std::wstring& path) {
    return SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
}

SYSTEMTIME DiagnosticsLogPlatform::LocalTime() {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    return time;
}

DWORD DiagnosticsLogPlatform::ProcessId() { return GetCurrentProcessId(); }

HANDLE DiagnosticsLogPlatform::OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool DiagnosticsLogPlatform::WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) {
    // The :: is needed: a plain WriteFile would name this method.
    return ::WriteFile(file, data, size, written, nullptr) != FALSE;
}

bool DiagnosticsLogPlatform::FlushFile(HANDLE file) { return FlushFileBuffers(file) != FALSE; }

DWORD DiagnosticsLogPlatform::WaitForThread(HANDLE thread, DWORD milliseconds) {
    return WaitForSingleObject(thread, milliseconds);
}

void DiagnosticsLogPlatform::DebugOutput(const std::wstring& text) { OutputDebugStringW(text.c_str()); }
