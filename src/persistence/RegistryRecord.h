// The crash-safe record scheme the resume and history stores share: one registry key
// per file (named by RecordKeyName), an OwnerPath value against hash collisions, two
// alternating slots with a write-in-progress marker and an ActiveSlot pointer, and the
// strict value readers and writers. A store supplies how one copy of its values is read
// and written; everything here is stateless and runs under the caller's store locks.
#pragma once

#include "common/UniqueHkey.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

namespace RegistryRecord {

inline constexpr wchar_t kProductKeyPath[] = L"Software\\Q9\\Z9IzevaVuvida";
inline constexpr REGSAM kWriterAccess = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

bool ReadRegistryString(HKEY key, const wchar_t* name, std::wstring& value);
bool WriteRegistryString(HKEY key, const wchar_t* name, const std::wstring& value);
bool ReadRegistryDword(HKEY key, const wchar_t* name, DWORD& value);
bool ReadRegistryQword(HKEY key, const wchar_t* name, uint64_t& value);
bool WriteRegistryDword(HKEY key, const wchar_t* name, DWORD value);
bool WriteRegistryQword(HKEY key, const wchar_t* name, uint64_t value);
// A DWORD flag stored as 0 or 1; any other value does not read.
bool ReadRegistryFlag(HKEY key, const wchar_t* name, bool& value);

// True when WriteInProgress is absent or a 4-byte REG_DWORD 0.
bool IsSlotWriteComplete(HKEY slot);
// True when OwnerPath is absent, or names `path` (case ignored).
bool CheckOwnerPath(HKEY recordKey, const std::wstring& path);
// A key left by an interrupted first write: no ActiveSlot, no flat Version, and an
// OwnerPath naming `identityPath`.
bool CanAdoptUnfinishedRecordKey(HKEY recordKey, const std::wstring& identityPath);

// First steps of reading one copy: the copy is complete and its Version lies in range.
bool BeginSlotRead(HKEY key, DWORD minVersion, DWORD maxVersion, DWORD& version);

// Reads one copy's values (a slot, or the record key's flat values) into the caller's
// scratch; true only for a complete copy that passed its checks.
using SlotReader = std::function<bool(HKEY key)>;
// Writes the store's values of one copy, in the store's order.
using SlotWriter = std::function<bool(HKEY slot)>;

// Reads the newest readable copy: the active slot, else the other slot, else the flat
// values. True when `read` succeeded on one of them (the owner check is the caller's).
bool ReadNewestCopy(HKEY recordKey, const SlotReader& read);

// Writes a new copy into the slot that does not hold the newest good copy, framed by
// WriteInProgress 1 .. Version, 0, and then points ActiveSlot at it. `probe` reads a
// copy without keeping it. False leaves the previous complete copy readable.
bool WriteNextSlot(HKEY recordKey, const SlotReader& probe, const SlotWriter& writeValues, DWORD version);

// Opens `storeName` under the product key and the record key of `identityPath`. For
// writing both are created when missing and a new record key gets OwnerPath first
// (when that fails, the new key is removed again).
// Returns the registry status; `disposition` is REG_CREATED_NEW_KEY for a new key.
LSTATUS OpenRecordKey(const wchar_t* storeName, const std::wstring& identityPath, bool forWriting, UniqueHkey& key,
                      DWORD& disposition);

// Opens the store key itself, for reading or (without creating it) for writing.
LSTATUS OpenStoreKey(const wchar_t* storeName, bool forWriting, UniqueHkey& key);

bool IsNotFound(LSTATUS status);

}  // namespace RegistryRecord
