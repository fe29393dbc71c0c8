// The bare registry and mutex calls a two-slot store has to make, written out without
// the store's checks and types: the baseline the persistence benchmarks compare with.
// Each returns false when one of its calls failed, so that a failure cannot pass for speed.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>

namespace z9bench {

struct BareValue {
    const wchar_t* Name;
    DWORD Type;
};

inline constexpr const wchar_t* kBareSlots[2] = {L"Slot0", L"Slot1"};

// Marker, version, every value (strings sized first), marker again.
inline bool BareReadSlot(HKEY record, const wchar_t* slotName, std::span<const BareValue> values) {
    HKEY slot;
    if (RegOpenKeyExW(record, slotName, 0, KEY_READ, &slot) != ERROR_SUCCESS) return false;
    BYTE buffer[512];
    DWORD type, size = sizeof(buffer);
    bool ok = RegQueryValueExW(slot, L"WriteInProgress", nullptr, &type, buffer, &size) == ERROR_SUCCESS;
    size = sizeof(buffer);
    ok &= RegQueryValueExW(slot, L"Version", nullptr, &type, buffer, &size) == ERROR_SUCCESS;
    for (const BareValue& value : values) {
        if (value.Type == REG_SZ)
            ok &= RegQueryValueExW(slot, value.Name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
        size = sizeof(buffer);
        ok &= RegQueryValueExW(slot, value.Name, nullptr, &type, buffer, &size) == ERROR_SUCCESS;
    }
    size = sizeof(buffer);
    ok &= RegQueryValueExW(slot, L"WriteInProgress", nullptr, &type, buffer, &size) == ERROR_SUCCESS;
    RegCloseKey(slot);
    return ok;
}

// The slot ActiveSlot names, or -1 when it cannot be read.
inline int BareActiveSlot(HKEY record) {
    DWORD type, value = 0, size = sizeof(value);
    if (RegQueryValueExW(record, L"ActiveSlot", nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS ||
        RegQueryValueExW(record, L"ActiveSlot", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<int>(value & 1);
}

// The newest copy and the owner check (an absent OwnerPath is an answer too).
inline bool BareReadRecord(HKEY record, std::span<const BareValue> values) {
    const int active = BareActiveSlot(record);
    if (active < 0 || !BareReadSlot(record, kBareSlots[active], values)) return false;
    const LSTATUS owner = RegQueryValueExW(record, L"OwnerPath", nullptr, nullptr, nullptr, nullptr);
    return owner == ERROR_SUCCESS || owner == ERROR_FILE_NOT_FOUND;
}

// Opens every subkey of `parent` for reading in enumeration order and counts those for
// which `read` returns true.
template <typename Read>
size_t BareReadSubkeys(HKEY parent, Read&& read) {
    size_t count = 0;
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        DWORD length = 64;
        if (RegEnumKeyExW(parent, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        HKEY key;
        if (RegOpenKeyExW(parent, name, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        count += read(key);
        RegCloseKey(key);
    }
    return count;
}

// A save under the named mutex: open or create the keys, read the record for the
// ownership check and the slot choice, write the other slot and flip ActiveSlot.
inline bool BareSave(const wchar_t* mutexName, const wchar_t* storePath, std::span<const BareValue> values,
                     const wchar_t* text, uint64_t number) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    if (mutex == nullptr) return false;
    bool ok = WaitForSingleObject(mutex, 500) == WAIT_OBJECT_0;
    HKEY store = nullptr, record = nullptr, slot = nullptr;
    ok = ok && RegCreateKeyExW(HKEY_CURRENT_USER, storePath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &store,
                               nullptr) == ERROR_SUCCESS;
    ok = ok && RegCreateKeyExW(store, L"0123456789ABCDEF", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &record,
                               nullptr) == ERROR_SUCCESS;
    const int active = ok ? BareActiveSlot(record) : -1;  // -1 also for a record not yet written
    if (active >= 0) ok = BareReadRecord(record, values) && BareReadSlot(record, kBareSlots[active], values);
    const DWORD target = active == 0 ? 1 : 0;
    ok = ok && RegCreateKeyExW(record, kBareSlots[target], 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &slot,
                               nullptr) == ERROR_SUCCESS;
    if (ok) {
        DWORD one = 1, zero = 0, version = 2;
        const DWORD textBytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
        ok = RegSetValueExW(slot, L"WriteInProgress", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4) == ERROR_SUCCESS;
        for (const BareValue& value : values) {
            LSTATUS status;
            if (value.Type == REG_SZ) {
                status = RegSetValueExW(slot, value.Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), textBytes);
            } else if (value.Type == REG_QWORD) {
                status = RegSetValueExW(slot, value.Name, 0, REG_QWORD, reinterpret_cast<BYTE*>(&number), 8);
            } else {
                status = RegSetValueExW(slot, value.Name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4);
            }
            ok = ok && status == ERROR_SUCCESS;
        }
        ok =
            ok && RegSetValueExW(slot, L"Version", 0, REG_DWORD, reinterpret_cast<BYTE*>(&version), 4) == ERROR_SUCCESS;
        ok = ok &&
             RegSetValueExW(slot, L"WriteInProgress", 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4) == ERROR_SUCCESS;
        ok = ok && RegSetValueExW(record, L"ActiveSlot", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&target), 4) ==
                       ERROR_SUCCESS;
    }
    for (HKEY key : {slot, record, store}) {
        if (key != nullptr) RegCloseKey(key);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return ok;
}

}  // namespace z9bench
