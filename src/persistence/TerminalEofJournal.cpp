/*
 * Keeps pending end-of-file intents in the registry, one subkey per file, and treats anything it
 * cannot verify as failure. List, Add, Remove and ClearAll take the journal lock, stop when it is
 * not acquired, and hand over to a *Locked function that relies on it being held. Stored bytes
 * come back through ReadIntent and ParseIntent, which check the checksum and every field before
 * the caller's intent is assigned. A stored intent is not overwritten by a different one; it has
 * to be removed first. A change made to the registry counts as done only after RegFlushKey
 * succeeds.
 */
#include "persistence/TerminalEofJournal.h"

#include "persistence/RegistryRecord.h"
#include "persistence/TerminalEofLock.h"
#include "common/UniqueHkey.h"

#include <cstring>

namespace TerminalEofJournal {

namespace {

constexpr wchar_t kValueName[] = L"IntentV2";
constexpr wchar_t kSubkeyName[] = L"TerminalEOF";
constexpr DWORD kOperationWaitMs = 500;
// Large enough that the magic, the version and the trailing checksum can be read without further
// checks; BlobReader bounds the fields after them.
constexpr size_t kMinBlobBytes = 80;
constexpr REGSAM kWriteAccess = KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// Reads fields in order and refuses to step into the trailing checksum.
class BlobReader {
public:
    // Starts at byte 8, past the magic and version that ParseIntent checks itself. Position must
    // never pass End, because the unsigned End - Position would wrap and defeat the length checks.
    BlobReader(const std::vector<uint8_t>& blob, size_t end) : Blob(blob), End(end), Position(8) {}

    bool ReadU32(uint32_t& value) {
        if (End - Position < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(Blob[Position + i]) << (8 * i);
        Position += 4;
        return true;
    }
    bool ReadU64(uint64_t& value) {
        if (End - Position < 8) return false;
        value = 0;
        for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(Blob[Position + i]) << (8 * i);
        Position += 8;
        return true;
    }
    bool ReadString(std::wstring& text) {
        uint32_t count = 0;
        // Dividing the remaining bytes avoids overflow in count * 2 and bounds the allocation
        // below: with 7 bytes left, a count of 3 passes and 4 fails.
        if (!ReadU32(count) || count > (End - Position) / 2) return false;
        std::wstring result(count, L'\0');
        for (uint32_t i = 0; i < count; ++i) {
            const wchar_t unit = static_cast<wchar_t>(Blob[Position] | (Blob[Position + 1] << 8));
            // AppendString refuses embedded nulls, so one found here cannot come from the encoder.
            if (unit == L'\0') return false;
            result[i] = unit;
            Position += 2;
        }
        text = std::move(result);
        return true;
    }
    bool AtEnd() const { return Position == End; }

private:
    const std::vector<uint8_t>& Blob;
    const size_t End;
    size_t Position;
};

// Each byte is widened before the shift; shifting a promoted int left by 24 would reach the sign
// bit for bytes of 0x80 and above.
uint32_t ReadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Decides whether Remove may delete a record. Track choices are not compared, so a record
// differing only in those still matches; an empty path matches nothing.
bool SameStoredIntent(const TerminalIntent& a, const TerminalIntent& b) {
    return !a.Identity.IdentityPath.empty() && a.Identity.IdentityPath == b.Identity.IdentityPath &&
           a.Identity.SizeBytes == b.Identity.SizeBytes && a.Identity.LastWriteTicks == b.Identity.LastWriteTicks &&
           a.PositionUs == b.PositionUs && a.WatchSessionSerial == b.WatchSessionSerial &&
           a.UpdatedFileTime == b.UpdatedFileTime;
}

bool ListLocked(std::vector<TerminalIntent>& out) {
    UniqueHkey journal;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, journal.Put());
    // No journal key means nothing is pending, which is a successful empty listing.
    if (RegistryRecord::IsNotFound(status)) {
        out.clear();
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    std::vector<TerminalIntent> intents;
    for (DWORD index = 0;; ++index) {
        if (index >= kListLimit) {
            return false;
        }
        wchar_t name[64];
        // Reset on each pass because the call replaces it with the length of the name found. A
        // name that does not fit the buffer fails the whole listing.
        DWORD nameLength = 64;
        const LSTATUS enumStatus =
            RegEnumKeyExW(journal.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (enumStatus == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (enumStatus != ERROR_SUCCESS) {
            return false;
        }
        UniqueHkey record;
        if (RegOpenKeyExW(journal.Get(), name, 0, KEY_READ, record.Put()) != ERROR_SUCCESS) {
            return false;
        }
        const LSTATUS query = RegQueryValueExW(record.Get(), kValueName, nullptr, nullptr, nullptr, nullptr);
        // AddLocked creates the subkey before it writes the value, so an interrupted add can leave
        // a subkey without one. It holds no intent and is skipped.
        if (query == ERROR_FILE_NOT_FOUND) {
            continue;
        }
        TerminalIntent intent;
        if (query != ERROR_SUCCESS || !ReadIntent(record.Get(), intent) ||
            KeyName(intent) != std::wstring(name, nameLength)) {
            return false;
        }
        intents.push_back(std::move(intent));
    }
    // Assigned only after the full enumeration, so a failure part way leaves the caller's list as
    // it was.
    out = std::move(intents);
    return true;
}

// Creates or opens the journal and record keys, then writes only when the value is absent. An
// existing value is left alone and merely compared.
bool AddLocked(const std::vector<uint8_t>& blob, const std::wstring& keyName) {
    UniqueHkey journal;
    UniqueHkey record;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess, nullptr,
                        journal.Put(), nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExW(journal.Get(), keyName.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, kWriteAccess, nullptr,
                        record.Put(), nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS query = RegQueryValueExW(record.Get(), kValueName, nullptr, nullptr, nullptr, nullptr);
    if (query == ERROR_FILE_NOT_FOUND) {
        return RegSetValueExW(record.Get(), kValueName, 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size())) ==
                   ERROR_SUCCESS &&
               RegFlushKey(record.Get()) == ERROR_SUCCESS;
    }
    if (query != ERROR_SUCCESS) {
        return false;
    }
    TerminalIntent stored;
    std::vector<uint8_t> storedBlob;
    // Encoding the stored intent again and comparing bytes covers every field, track choices
    // included, which is stricter than SameStoredIntent.
    if (!ReadIntent(record.Get(), stored) || !EncodeTerminalIntent(stored, storedBlob) || storedBlob != blob) {
        return false;
    }
    // An earlier Add may have written this value and then failed to flush it, so a repeat flushes
    // again before reporting success.
    return RegFlushKey(record.Get()) == ERROR_SUCCESS;
}

bool RemoveLocked(const TerminalIntent& intent) {
    UniqueHkey journal;
    const LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, kWriteAccess, journal.Put());
    if (RegistryRecord::IsNotFound(status)) {
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring keyName = KeyName(intent);
    TerminalIntent stored;
    {
        UniqueHkey record;
        const LSTATUS open = RegOpenKeyExW(journal.Get(), keyName.c_str(), 0, KEY_READ, record.Put());
        if (RegistryRecord::IsNotFound(open)) {
            // The subkey may be gone through an earlier Remove whose flush failed, so the flush is
            // repeated here.
            return RegFlushKey(journal.Get()) == ERROR_SUCCESS;
        }
        if (open != ERROR_SUCCESS || !ReadIntent(record.Get(), stored) || !SameStoredIntent(stored, intent)) {
            return false;
        }
    }
    return RegDeleteTreeW(journal.Get(), keyName.c_str()) == ERROR_SUCCESS &&
           RegFlushKey(journal.Get()) == ERROR_SUCCESS;
}

// Deletes the whole subtree without reading the records, so it also clears ones that make List
// fail. The product key itself stays, and a missing key counts as already cleared.
bool ClearAllLocked() {
    UniqueHkey product;
    const LSTATUS status =
        RegOpenKeyExW(HKEY_CURRENT_USER, RegistryRecord::kProductKeyPath, 0, kWriteAccess, product.Put());
    if (RegistryRecord::IsNotFound(status)) {
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS deleted = RegDeleteTreeW(product.Get(), kSubkeyName);
    if (deleted != ERROR_SUCCESS && !RegistryRecord::IsNotFound(deleted)) {
        return false;
    }
    return RegFlushKey(product.Get()) == ERROR_SUCCESS;
}

}  // namespace

// Checks size and magic, then checksum and version, and only then decodes fields. The read order
// must mirror EncodeTerminalIntent. Results collect in a local, so a failure leaves `intent`
// unchanged.
bool ParseIntent(const std::vector<uint8_t>& blob, TerminalIntent& intent) {
    try {
        if (blob.size() < kMinBlobBytes || blob.size() > kMaxIntentBlobBytes ||
            std::memcmp(blob.data(), "Q9TJ", 4) != 0) {
            return false;
        }
        const size_t checksumAt = blob.size() - 4;
        if (ReadLe32(blob.data() + checksumAt) != Crc32(blob.data(), checksumAt) || ReadLe32(blob.data() + 4) != 2) {
            return false;
        }
        BlobReader reader(blob, checksumAt);
        TerminalIntent parsed;
        uint64_t size, time, position, audioIndex, subtitleIndex;
        uint32_t flags = 0;
        if (!reader.ReadU64(size) || !reader.ReadU64(time) || !reader.ReadU64(position) ||
            static_cast<int64_t>(position) <= 0 || !reader.ReadU64(parsed.WatchSessionSerial) ||
            parsed.WatchSessionSerial == 0 || !reader.ReadU64(parsed.UpdatedFileTime) || parsed.UpdatedFileTime == 0 ||
            !reader.ReadU64(audioIndex) || !reader.ReadU64(subtitleIndex) || !reader.ReadU32(flags) || flags >= 8) {
            return false;
        }
        parsed.Identity.SizeBytes = static_cast<int64_t>(size);
        parsed.Identity.LastWriteTicks = static_cast<int64_t>(time);
        parsed.PositionUs = static_cast<int64_t>(position);
        parsed.Tracks.AudioTrackIndex = static_cast<int64_t>(audioIndex);
        parsed.Tracks.SubtitleTrackIndex = static_cast<int64_t>(subtitleIndex);
        parsed.Tracks.SelectedAudio = (flags & 1) != 0;
        parsed.Tracks.SelectedSubtitle = (flags & 2) != 0;
        parsed.Tracks.SubtitlesDisabled = (flags & 4) != 0;
        if (!reader.ReadString(parsed.Identity.IdentityPath) || parsed.Identity.IdentityPath.empty() ||
            !reader.ReadString(parsed.Tracks.AudioTrackKey) || !reader.ReadString(parsed.Tracks.SubtitleTrackKey) ||
            !reader.ReadString(parsed.Tracks.AudioTrackLabel) || !reader.ReadString(parsed.Tracks.SubtitleTrackLabel) ||
            !reader.ReadString(parsed.Tracks.ExternalSubtitlePath) || !reader.AtEnd()) {
            return false;
        }
        intent = std::move(parsed);
        return true;
    } catch (...) {
        return false;
    }
}

bool ReadIntent(HKEY recordKey, TerminalIntent& intent) {
    try {
        DWORD type = 0;
        DWORD size = 0;
        // The first query gets type and size only, so the limits are applied before memory is
        // allocated.
        if (RegQueryValueExW(recordKey, kValueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_BINARY || size < kMinBlobBytes || size > kMaxIntentBlobBytes) {
            return false;
        }
        std::vector<uint8_t> blob(size);
        DWORD readSize = size;
        if (RegQueryValueExW(recordKey, kValueName, nullptr, &type, blob.data(), &readSize) != ERROR_SUCCESS ||
            type != REG_BINARY || readSize != size) {
            return false;
        }
        return ParseIntent(blob, intent);
    } catch (...) {
        return false;
    }
}

std::wstring KeyName(const TerminalIntent& intent) { return RecordKeyName(intent.Identity.IdentityPath); }

bool List(std::vector<TerminalIntent>& intents) {
    try {
        TerminalEofLock lock(kOperationWaitMs);
        return lock.Acquired() && ListLocked(intents);
    } catch (...) {
        return false;
    }
}

bool Add(const TerminalIntent& intent) {
    try {
        std::vector<uint8_t> blob;
        // Encoding comes before the lock, so an invalid intent fails without waiting for or
        // holding the mutex.
        if (!EncodeTerminalIntent(intent, blob)) {
            return false;
        }
        TerminalEofLock lock(kOperationWaitMs);
        return lock.Acquired() && AddLocked(blob, KeyName(intent));
    } catch (...) {
        return false;
    }
}

bool Remove(const TerminalIntent& intent) {
    try {
        // Neither value can occur in a stored intent, so no record could match; the call fails
        // before taking the lock.
        if (intent.Identity.IdentityPath.empty() || intent.UpdatedFileTime == 0) {
            return false;
        }
        TerminalEofLock lock(kOperationWaitMs);
        return lock.Acquired() && RemoveLocked(intent);
    } catch (...) {
        return false;
    }
}

bool ClearAll() {
    try {
        TerminalEofLock lock(kOperationWaitMs);
        return lock.Acquired() && ClearAllLocked();
    } catch (...) {
        return false;
    }
}

}  // namespace TerminalEofJournal
