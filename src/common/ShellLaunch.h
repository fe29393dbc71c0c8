// Starting File Explorer on a path, for the main window's "Show in Explorer" and the
// gallery's folder and file commands. UI thread (ShellExecuteW may show UI).
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

// ShellExecuteW's shape: the seam tests replace, the only call they replace.
using ShellExecuteCall = HINSTANCE(WINAPI*)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                            LPCWSTR directory, INT show);

// Runs the Windows directory's explorer.exe on `path` (with "/select," when `select`); true
// when it started. Refuses an empty path, one with a double quote or a NUL, and a missing
// Windows directory or explorer.exe, starting nothing then.
bool ShowInExplorer(HWND owner, const std::wstring& path, bool select, ShellExecuteCall execute = &ShellExecuteW);
