/*
 * Keeps a record as a registry key with two slot subkeys and an ActiveSlot value that says which
 * slot is current. WriteNextSlot fills a slot chosen to spare a readable copy and sets ActiveSlot
 * last, so an interrupted write leaves the earlier copy in place, and ReadNewestCopy follows
 * ActiveSlot with fallbacks. The values inside a slot are the business of the SlotReader and
 * SlotWriter the caller passes. OwnerPath ties a record key to one file. No lock is taken here, so
 * callers must keep other writers out.
 */
#include "persistence/RegistryRecord.h"

#include "persistence/MediaFileIdentity.h"

#include <vector>

namespace RegistryRecord {

namespace {

// Both limits include the terminator and must change together. The longest string the writer
// accepts has 524,287 units; with its terminator that is 1,048,576 bytes, exactly what the reader
// still allows.
constexpr DWORD kMaxStringBytes = 1'048'576;
constexpr size_t kMaxStringUnits = 524'288;
constexpr wchar_t kActiveSlot[] = L"ActiveSlot";
constexpr wchar_t kWriteInProgress[] = L"WriteInProgress";
constexpr wchar_t kVersion[] = L"Version";
constexpr wchar_t kOwnerPath[] = L"OwnerPath";
constexpr const wchar_t* kSlotNames[2] = {L"Slot0", L"Slot1"};

std::wstring StoreKeyPath(const wchar_t* storeName) { return std::wstring(kProductKeyPath) + L"\\" + storeName; }

// ActiveSlot as the write path sees it: a valid slot number, absent, or present but bad.
enum class ActiveSlotState { Valid, Absent, Bad };

// Sets slot only for Valid. Data of the wrong type or size, a number above 1 and a failed query
// all count as Bad, so that only a value known to be missing is treated as Absent.
ActiveSlotState QueryActiveSlot(HKEY recordKey, DWORD& slot) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(recordKey, kActiveSlot, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return ActiveSlotState::Absent;
    }
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(value) || value > 1) {
        return ActiveSlotState::Bad;
    }
    slot = value;
    return ActiveSlotState::Valid;
}

// A slot that is missing or cannot be opened gives the same false as one whose contents the reader
// rejects.
bool ReadSlot(HKEY recordKey, DWORD slot, const SlotReader& read) {
    if (slot > 1) {
        return false;
    }
    UniqueHkey slotKey;
    if (RegOpenKeyExW(recordKey, kSlotNames[slot], 0, KEY_READ, slotKey.Put()) != ERROR_SUCCESS) {
        return false;
    }
    return read(slotKey.Get());
}

// Picks the slot that may be overwritten without losing the last readable copy, and returns false
// where no such choice can be made.
bool ChooseTargetSlot(HKEY recordKey, const SlotReader& probe, DWORD& target) {
    DWORD active = 0;
    switch (QueryActiveSlot(recordKey, active)) {
        case ActiveSlotState::Valid:
            // The usual case: with ActiveSlot 1 and a readable Slot1, the target is 0, and Slot1
            // stays intact until ActiveSlot is switched.
            if (ReadSlot(recordKey, active, probe)) {
                target = 1 - active;
            } else if (ReadSlot(recordKey, 1 - active, probe)) {
                target = active;  // rewrite the damaged active slot, keep the good copy
            } else if (probe(recordKey)) {
                // Neither slot is readable but the record key itself holds a good copy.
                // ReadNewestCopy can still fall back to it while slot 0 is rewritten.
                target = 0;
            } else {
                // ActiveSlot says there was a record, yet no copy can be read. The write is
                // refused rather than replacing data that cannot be identified.
                return false;
            }
            return true;
        case ActiveSlotState::Bad:
            return false;
        case ActiveSlotState::Absent:
            break;
    }
    // Without ActiveSlot the probe is not used. An existing Slot0 is left alone and slot 1 is
    // written; if there is no Slot0, writing starts there. Other errors refuse the write, because
    // it is then unknown whether Slot0 exists.
    UniqueHkey slot0;
    const LSTATUS status = RegOpenKeyExW(recordKey, kSlotNames[0], 0, KEY_READ, slot0.Put());
    if (status == ERROR_SUCCESS) {
        target = 1;
        return true;
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        target = 0;
        return true;
    }
    return false;
}

}  // namespace

bool IsNotFound(LSTATUS status) { return status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND; }

bool ReadRegistryString(HKEY key, const wchar_t* name, std::wstring& value) {
    DWORD type = 0;
    DWORD size = 0;
    // The smallest accepted size is 2 bytes, a lone terminator, which yields an empty string. The
    // upper bound keeps a damaged value from causing a huge allocation.
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size < 2 ||
        size > kMaxStringBytes || size % 2 != 0) {
        return false;
    }
    std::vector<wchar_t> buffer(size / 2, L'\0');
    DWORD readSize = size;
    // The value can change between the two queries, so type and size are checked again. If it
    // grew, the call fails; if it shrank, readSize gives the true length.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &readSize) !=
            ERROR_SUCCESS ||
        type != REG_SZ || readSize % 2 != 0 || readSize <= 1 || readSize > size) {
        return false;
    }
    const size_t units = readSize / 2;
    // The registry does not guarantee that a REG_SZ ends in a null. "ab" arrives as 6 bytes or 3
    // units: the third must be null, the first two must not be, and two are copied.
    if (buffer[units - 1] != L'\0') {
        return false;
    }
    for (size_t i = 0; i + 1 < units; ++i) {
        if (buffer[i] == L'\0') {
            return false;
        }
    }
    value.assign(buffer.data(), units - 1);
    return true;
}

bool WriteRegistryString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // A null inside the text would be stored, but ReadRegistryString would then refuse the value,
    // so it is turned away here.
    if (value.size() >= kMaxStringUnits || value.find(L'\0') != std::wstring::npos) {
        return false;
    }
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
}

bool ReadRegistryDword(HKEY key, const wchar_t* name, DWORD& value) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    // Longer data makes the query itself fail, and shorter data is caught by the size test. The
    // caller's variable is set only on success.
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data)) {
        return false;
    }
    value = data;
    return true;
}

bool ReadRegistryQword(HKEY key, const wchar_t* name, uint64_t& value) {
    DWORD type = 0;
    uint64_t data = 0;
    DWORD size = sizeof(data);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof(data)) {
        return false;
    }
    value = data;
    return true;
}

bool WriteRegistryDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool WriteRegistryQword(HKEY key, const wchar_t* name, uint64_t value) {
    return RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
           ERROR_SUCCESS;
}

bool ReadRegistryFlag(HKEY key, const wchar_t* name, bool& value) {
    DWORD data = 0;
    // A number such as 2 is treated as damage rather than as true, which makes the reading of the
    // whole slot fail.
    if (!ReadRegistryDword(key, name, data) || data > 1) {
        return false;
    }
    value = data == 1;
    return true;
}

// A missing mark counts as complete, so data stored without one can still be read. A mark that is
// nonzero, of the wrong type or unreadable counts as unfinished.
bool IsSlotWriteComplete(HKEY slot) {
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status =
        RegQueryValueExW(slot, kWriteInProgress, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof(value) && value == 0;
}

// A key without OwnerPath is accepted. One that has it must hold a readable path matching the
// record's; a failed query is a refusal, not a missing value.
bool CheckOwnerPath(HKEY recordKey, const std::wstring& path) {
    const LSTATUS status = RegQueryValueExW(recordKey, kOwnerPath, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_FILE_NOT_FOUND) {
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    std::wstring owner;
    return ReadRegistryString(recordKey, kOwnerPath, owner) && SameIdentityPath(owner, path);
}

// Recognises a key that was created and given its owner but never completed a first write. Slot
// subkeys are not examined, so a half-written Slot0 does not prevent adoption.
bool CanAdoptUnfinishedRecordKey(HKEY recordKey, const std::wstring& identityPath) {
    if (identityPath.empty()) {
        return false;
    }
    for (const wchar_t* name : {kActiveSlot, kVersion}) {
        // Anything but a definite "not found" refuses, including a query error, since the key
        // might then hold a finished record.
        if (RegQueryValueExW(recordKey, name, nullptr, nullptr, nullptr, nullptr) != ERROR_FILE_NOT_FOUND) {
            return false;
        }
    }
    std::wstring owner;
    return ReadRegistryString(recordKey, kOwnerPath, owner) && SameIdentityPath(owner, identityPath);
}

// May set version even when it returns false for being out of range, so callers should use it only
// after true.
bool BeginSlotRead(HKEY key, DWORD minVersion, DWORD maxVersion, DWORD& version) {
    return IsSlotWriteComplete(key) && ReadRegistryDword(key, kVersion, version) && version >= minVersion &&
           version <= maxVersion;
}

bool ReadNewestCopy(HKEY recordKey, const SlotReader& read) {
    const LSTATUS status = RegQueryValueExW(recordKey, kActiveSlot, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_SUCCESS) {
        DWORD active = 0;
        // A damaged ActiveSlot fails the read without trying the slots, just as ChooseTargetSlot
        // refuses to write in that state.
        if (!ReadRegistryDword(recordKey, kActiveSlot, active) || active > 1) {
            return false;
        }
        // The other slot may hold an older copy, which is preferred to none. After both fail, the
        // record key itself is tried below.
        if (ReadSlot(recordKey, active, read) || ReadSlot(recordKey, 1 - active, read)) {
            return true;
        }
    } else if (status != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    return read(recordKey);
}

bool WriteNextSlot(HKEY recordKey, const SlotReader& probe, const SlotWriter& writeValues, DWORD version) {
    DWORD target = 0;
    if (!ChooseTargetSlot(recordKey, probe, target)) {
        return false;
    }
    {
        UniqueHkey slot;
        if (RegCreateKeyExW(recordKey, kSlotNames[target], 0, nullptr, REG_OPTION_NON_VOLATILE, kWriterAccess, nullptr,
                            slot.Put(), nullptr) != ERROR_SUCCESS) {
            return false;
        }
        // The order matters. The mark is set before the first value changes and cleared after the
        // last, so a write that stops midway leaves a slot IsSlotWriteComplete rejects.
        if (!WriteRegistryDword(slot.Get(), kWriteInProgress, 1) || !writeValues(slot.Get()) ||
            !WriteRegistryDword(slot.Get(), kVersion, version) ||
            !WriteRegistryDword(slot.Get(), kWriteInProgress, 0)) {
            return false;
        }
    }
    // This single write makes the new copy current. If it fails, ActiveSlot still names the
    // earlier slot, and as long as that one is readable a further attempt picks the same target
    // again.
    return WriteRegistryDword(recordKey, kActiveSlot, target);
}

LSTATUS OpenStoreKey(const wchar_t* storeName, bool forWriting, UniqueHkey& key) {
    // Opens without creating, so a store that was never written reports "not found".
    return RegOpenKeyExW(HKEY_CURRENT_USER, StoreKeyPath(storeName).c_str(), 0, forWriting ? kWriterAccess : KEY_READ,
                         key.Put());
}

LSTATUS OpenRecordKey(const wchar_t* storeName, const std::wstring& identityPath, bool forWriting, UniqueHkey& key,
                      DWORD& disposition) {
    // Cleared first so that a failed call cannot leave the caller with a handle from an earlier
    // one.
    disposition = 0;
    key.Reset();
    if (identityPath.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::wstring keyName = RecordKeyName(identityPath);
    UniqueHkey store;
    // Reading creates nothing and leaves disposition at 0. A missing store and a missing record
    // key both give a status that IsNotFound recognises.
    if (!forWriting) {
        LSTATUS status = OpenStoreKey(storeName, false, store);
        if (status == ERROR_SUCCESS) {
            status = RegOpenKeyExW(store.Get(), keyName.c_str(), 0, KEY_READ, key.Put());
        }
        return status;
    }
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, StoreKeyPath(storeName).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, kWriterAccess, nullptr, store.Put(), nullptr);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // Held locally until the owner is written, so key is never set to a record without one. After
    // a failure disposition may still say "created"; callers must look at the status first.
    UniqueHkey record;
    status = RegCreateKeyExW(store.Get(), keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kWriterAccess, nullptr,
                             record.Put(), &disposition);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (disposition == REG_CREATED_NEW_KEY && !WriteRegistryString(record.Get(), kOwnerPath, identityPath)) {
        // Left behind, a key without OwnerPath would never read nor be adopted, and would
        // refuse every later write of its file.
        record.Reset();
        RegDeleteKeyW(store.Get(), keyName.c_str());
        return ERROR_WRITE_FAULT;
    }
    key = std::move(record);
    return ERROR_SUCCESS;
}

}  // namespace RegistryRecord
