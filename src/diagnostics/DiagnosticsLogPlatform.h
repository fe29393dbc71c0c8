// The system calls the diagnostics logger stands on: where its folder lives, the
// clock of its file names, its file writes, its wait for the writer and its debugger
// output (the batching pause goes through the logger's Clock).
// The logger takes one by reference and calls it from the thread that starts it, its
// writer thread and the thread that stops it. System() calls Windows; a test derives
// from it and overrides the calls whose faults or timing it needs to decide.
#pragma once

#include <windows.h>

#include <string>

class DiagnosticsLogPlatform {
public:
    virtual ~DiagnosticsLogPlatform() = default;

    // The shared instance that calls Windows.
    static DiagnosticsLogPlatform& System();

    // SHGetFolderPathW(CSIDL_LOCAL_APPDATA | CSIDL_FLAG_CREATE) into a 260-character buffer.
    virtual HRESULT LocalAppDataFolder(wchar_t* buffer);
    // GetTempPathW into `buffer` of `size` characters.
    virtual DWORD TempPath(DWORD size, wchar_t* buffer);
    // SHCreateDirectoryExW: 0 or a Win32 error.
    virtual int CreateFolderTree(const std::wstring& path);
    virtual SYSTEMTIME LocalTime();
    virtual DWORD ProcessId();

    // CreateFileW with FILE_ATTRIBUTE_NORMAL; INVALID_HANDLE_VALUE and the thread's
    // last error on failure.
    virtual HANDLE OpenFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition);
    virtual bool WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written);
    virtual bool FlushFile(HANDLE file);

    // WaitForSingleObject on a thread handle: WAIT_OBJECT_0 when it has ended.
    virtual DWORD WaitForThread(HANDLE thread, DWORD milliseconds);
    // OutputDebugStringW.
    virtual void DebugOutput(const std::wstring& text);
};
