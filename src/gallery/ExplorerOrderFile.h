// The sort index service's two small stores: last_explorer_order.bin, the last File
// Explorer order read live for one folder, and the names of the date-taken cache's registry
// values. Only the sort index service's worker reads and writes them (no lock).
#pragma once

#include "gallery/SortIndexItem.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::uint32_t kExplorerOrderMagic = 0x314F4531;  // the bytes "1EO1"
inline constexpr std::uint32_t kExplorerOrderVersion = 1;
inline constexpr std::uint32_t kExplorerOrderMaxEntries = 32768;
inline constexpr std::uint32_t kExplorerOrderMaxText = 32767;           // units of a folder or a name
inline constexpr std::uint64_t kExplorerOrderMaxFileBytes = 0x2000000;  // 32 MiB

// %LOCALAPPDATA%\Z9 Izeva Vuvida\last_explorer_order.bin, computed once per process;
// empty for the rest of the process when the folder cannot be had.
std::wstring ExplorerOrderFilePath();

// Replaces the file with the order of folderPath's items (full paths in File Explorer's
// order). False, leaving the old file intact, for an empty or too long input, a path whose
// last component is no valid name, or any write failure.
bool SaveExplorerOrderFile(const std::wstring& folderPath, const std::vector<std::wstring>& orderedPaths);

// When the file holds an order for folderPath: the full paths of the items it names that
// still exist as folders or videos, in the file's order. False (order empty) otherwise.
bool LoadExplorerOrderFile(const std::wstring& folderPath, const std::vector<SortIndexItem>& items,
                           std::vector<std::wstring>& order);

// The cache value's name for a path: "%016llX" of a hash that ignores the case of 'A'..'Z'.
std::wstring DateTakenCacheValueName(const std::wstring& path);
