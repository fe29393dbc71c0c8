/*
 * Picks the launch argument out of a command line, resolves it to a full path and tests whether it
 * names a video, by name alone or also on disk.
 */
#include "mainwindow/LaunchPaths.h"

#include "common/VideoFileName.h"

#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <system_error>

std::wstring FirstCommandLineArgument(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (!arguments) return {};
    std::wstring first = count >= 2 ? arguments[1] : L"";
    LocalFree(arguments);
    return first;
}

bool MakeLaunchPathAbsolute(const std::wstring& path, std::wstring& absolute) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring buffer(needed, L'\0');
    const DWORD written = GetFullPathNameW(path.c_str(), needed, buffer.data(), nullptr);
    // The first call counts the terminator and the second does not: a 10-character path gives
    // needed 11 and written 10. A larger written means the result outgrew the buffer.
    if (written == 0 || written >= needed) return false;
    buffer.resize(written);
    absolute = std::move(buffer);
    return true;
}

bool IsVideoPath(const std::wstring& path) { return IsVideoFileName(path); }

bool IsRegularVideoFile(const std::wstring& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && !error && IsVideoPath(path);
}
