// The bare registry and mutex calls a two-slot store has to make, written out without
// the store's checks and types: the baseline the persistence benchmarks compare with.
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
inline void BareReadSlot(HKEY record, const wchar_t* slotName, std::span<const BareValue> values) {
    HKEY slot;
    if (RegOpenKeyExW(record, slotName, 0, KEY_READ, &slot) != ERROR_SUCCESS) return;
    BYTE buffer[512];
    DWORD type, size = sizeof(buffer);
    RegQueryValueExW(slot, L"WriteInProgress", nullptr, &type, buffer, &size);
    size = sizeof(buffer);
    RegQueryValueExW(slot, L"Version", nullptr, &type, buffer, &size);
    for (const BareValue& value : values) {
        if (value.Type == REG_SZ) RegQueryValueExW(slot, value.Name, nullptr, &type, nullptr, &size);
        size = sizeof(buffer);
        RegQueryValueExW(slot, value.Name, nullptr, &type, buffer, &size);
    }
    size = sizeof(buffer);
    RegQueryValueExW(slot, L"WriteInProgress", nullptr, &type, buffer, &size);
    RegCloseKey(slot);
}

inline DWORD BareActiveSlot(HKEY record) {
    DWORD type, value = 0, size = sizeof(value);
    RegQueryValueExW(record, L"ActiveSlot", nullptr, &type, nullptr, nullptr);
    RegQueryValueExW(record, L"ActiveSlot", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    return value & 1;
}

// The newest copy and the owner check.
inline void BareReadRecord(HKEY record, std::span<const BareValue> values) {
    BareReadSlot(record, kBareSlots[BareActiveSlot(record)], values);
    RegQueryValueExW(record, L"OwnerPath", nullptr, nullptr, nullptr, nullptr);
}

// A save under the named mutex: open or create the keys, read the record for the
// ownership check and the slot choice, write the other slot and flip ActiveSlot.
inline void BareSave(const wchar_t* mutexName, const wchar_t* storePath, std::span<const BareValue> values,
                     const wchar_t* text, uint64_t number) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
    WaitForSingleObject(mutex, 500);
    HKEY store, record, slot;
    RegCreateKeyExW(HKEY_CURRENT_USER, storePath, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &store, nullptr);
    RegCreateKeyExW(store, L"0123456789ABCDEF", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &record, nullptr);
    BareReadRecord(record, values);
    const DWORD active = BareActiveSlot(record);
    BareReadSlot(record, kBareSlots[active], values);
    const DWORD target = 1 - active;
    RegCreateKeyExW(record, kBareSlots[target], 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &slot, nullptr);
    DWORD one = 1, zero = 0, version = 2;
    const DWORD textBytes = static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t));
    RegSetValueExW(slot, L"WriteInProgress", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    for (const BareValue& value : values) {
        if (value.Type == REG_SZ) {
            RegSetValueExW(slot, value.Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), textBytes);
        } else if (value.Type == REG_QWORD) {
            RegSetValueExW(slot, value.Name, 0, REG_QWORD, reinterpret_cast<BYTE*>(&number), 8);
        } else {
            RegSetValueExW(slot, value.Name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4);
        }
    }
    RegSetValueExW(slot, L"Version", 0, REG_DWORD, reinterpret_cast<BYTE*>(&version), 4);
    RegSetValueExW(slot, L"WriteInProgress", 0, REG_DWORD, reinterpret_cast<BYTE*>(&zero), 4);
    RegCloseKey(slot);
    RegSetValueExW(record, L"ActiveSlot", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&target), 4);
    RegCloseKey(record);
    RegCloseKey(store);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace z9bench
