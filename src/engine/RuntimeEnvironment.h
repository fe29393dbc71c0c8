// Process-level services under the media engine's libVLC start-up and its runtime
// probes: the runtime environment set once before the first libvlc_new, the program's
// folder, the file scan and the SHA-256 digests of the probes, and the
// UTF-8 / UTF-16 conversions of every text the engine hands to libVLC or takes from it.
// Free functions without state (except the once-flag of EnsureVlcRuntimeEnvironment),
// callable from any thread; none logs, and failures yield an empty result or false.
#pragma once

#include <windows.h>

#include <string>

// Runs PrepareVlcRuntimeEnvironment the first time it is called in the process; later
// and concurrent callers wait for that first run to finish. Call before every libvlc_new.
void EnsureVlcRuntimeEnvironment();
// Adds the program's folder (and its "plugins" folder) to the DLL search and points
// libVLC at the "plugins" and "data" folders beside the program.
void PrepareVlcRuntimeEnvironment();
// The same for a program in `programFolder`; an empty folder does nothing.
void PrepareVlcRuntimeEnvironmentIn(const std::wstring& programFolder);

std::wstring GetExecutableDirectory();
// The folder of a loaded module (null: the program); empty when it cannot be read.
std::wstring GetModuleDirectory(HMODULE module);
// The folder part of a module path: the last element and the separators before it
// removed; a root keeps its separator.
std::wstring ParentFolderOf(const std::wstring& path);

// True when the file's bytes contain `token` (bytewise); false for an empty token.
bool FileContainsText(const std::wstring& path, const std::string& token);

// SHA-256 as 64 lowercase hexadecimal characters; empty on any failure.
std::string Sha256FileHex(const std::wstring& path);
std::string Sha256TextHex(const std::string& bytes);
// The first 16 characters of a hexadecimal digest; empty when it is shorter.
std::wstring DigestPrefix16(const std::string& digest);

// Strict conversions: invalid input yields the empty string, never half a text.
std::wstring WideFromUtf8(const char* text);
std::string WideToUtf8(const std::wstring& text);
