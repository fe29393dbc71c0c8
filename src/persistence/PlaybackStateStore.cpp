/*
 * Resume positions and track choices are kept in the registry here, one record key per media file.
 * Load, TryLoad, Save and ResetAllPositions first take the process lock and the named mutex
 * through StoreMutationLock, then work through OpenRecordKey, ReadRecord and WriteRecord, which
 * take no lock and rely on their caller for it. A slot is read into a local record and handed on
 * only when each value has been accepted, so a failed read leaves the caller's record as it was.
 * The choice of slot and the order of writes come from RegistryRecord.
 */
#include "persistence/PlaybackStateStore.h"

#include "persistence/RegistryRecord.h"
#include "persistence/StoreMutationLock.h"

#include <mutex>

using namespace RegistryRecord;

namespace PlaybackStateStore {

namespace {

// ReadSlotValues accepts versions 1 to 2. Raising this number without widening that range would
// make each newly saved slot unreadable.
constexpr DWORD kWrittenVersion = 2;
constexpr DWORD kWaitMs = 500;
constexpr DWORD kQuickWaitMs = 25;

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the order of static initialisation does not matter.
std::mutex& ProcessLock() {
    static std::mutex lock;
    return lock;
}

// Applied on both reading and writing, so WriteRecord cannot store a position that ReadSlotValues
// would later refuse. A position of 90 in a duration of 90 passes, 91 of 90 fails, and so does 0
// of 0.
bool IsStorable(const std::wstring& path, int64_t positionUs, int64_t durationUs) {
    return !path.empty() && durationUs > 0 && positionUs >= 0 && positionUs <= durationUs;
}

// The registry holds the bits as unsigned and the writer casts the other way, so a negative number
// survives the round trip: -1 is stored as all ones and comes back as -1.
bool ReadQword(HKEY key, const wchar_t* name, int64_t& value) {
    uint64_t raw = 0;
    if (!ReadRegistryQword(key, name, raw)) {
        return false;
    }
    value = static_cast<int64_t>(raw);
    return true;
}

// Stops at the first value that is missing or malformed, which can leave tracks half filled. That
// is harmless only because ReadSlotValues then drops its whole local record.
bool ReadTracks(HKEY key, TrackSelection& tracks) {
    return ReadRegistryString(key, L"AudioTrackKey", tracks.AudioTrackKey) &&
           ReadRegistryString(key, L"SubtitleTrackKey", tracks.SubtitleTrackKey) &&
           ReadRegistryString(key, L"AudioTrackLabel", tracks.AudioTrackLabel) &&
           ReadRegistryString(key, L"SubtitleTrackLabel", tracks.SubtitleTrackLabel) &&
           ReadRegistryString(key, L"ExternalSubtitlePath", tracks.ExternalSubtitlePath) &&
           ReadQword(key, L"AudioTrackIndex", tracks.AudioTrackIndex) &&
           ReadQword(key, L"SubtitleTrackIndex", tracks.SubtitleTrackIndex) &&
           ReadRegistryFlag(key, L"SelectedAudio", tracks.SelectedAudio) &&
           ReadRegistryFlag(key, L"SelectedSubtitle", tracks.SelectedSubtitle) &&
           ReadRegistryFlag(key, L"SubtitlesDisabled", tracks.SubtitlesDisabled);
}

// The key may be a slot or the record key itself, since ReadNewestCopy falls back to values stored
// directly on the record key.
bool ReadSlotValues(HKEY key, PlaybackStateRecord& out) {
    DWORD version = 0;
    if (!BeginSlotRead(key, 1, 2, version)) {
        return false;
    }
    PlaybackStateRecord record;
    if (!ReadRegistryString(key, L"Path", record.Path) || !ReadQword(key, L"SizeBytes", record.SizeBytes) ||
        !ReadQword(key, L"LastWriteTicks", record.LastWriteTicks) ||
        !ReadQword(key, L"PositionUs", record.PositionUs) || !ReadQword(key, L"DurationUs", record.DurationUs) ||
        !ReadQword(key, L"UpdatedFileTime", record.UpdatedFileTime) ||
        !ReadRegistryFlag(key, L"Completed", record.Completed)) {
        return false;
    }
    // Track values are required from version 2 on. A version 1 record still loads, with the
    // default TrackSelection.
    if (version >= 2 && !ReadTracks(key, record.Tracks)) {
        return false;
    }
    // BeginSlotRead tested the write mark before the values were read. Testing it again afterwards
    // rejects a slot whose rewriting began in between and is still unfinished.
    if (!IsSlotWriteComplete(key) || !IsStorable(record.Path, record.PositionUs, record.DurationUs)) {
        return false;
    }
    out = std::move(record);
    return true;
}

// Names and value types must match what ReadSlotValues and ReadTracks expect. If one write fails
// the chain stops, and WriteNextSlot leaves the slot marked as unfinished.
bool WriteSlotValues(HKEY slot, const PlaybackStateRecord& record) {
    const TrackSelection& tracks = record.Tracks;
    return WriteRegistryString(slot, L"Path", record.Path) &&
           WriteRegistryQword(slot, L"SizeBytes", static_cast<uint64_t>(record.SizeBytes)) &&
           WriteRegistryQword(slot, L"LastWriteTicks", static_cast<uint64_t>(record.LastWriteTicks)) &&
           WriteRegistryQword(slot, L"PositionUs", static_cast<uint64_t>(record.PositionUs)) &&
           WriteRegistryQword(slot, L"DurationUs", static_cast<uint64_t>(record.DurationUs)) &&
           WriteRegistryQword(slot, L"UpdatedFileTime", static_cast<uint64_t>(record.UpdatedFileTime)) &&
           WriteRegistryDword(slot, L"Completed", record.Completed ? 1 : 0) &&
           WriteRegistryString(slot, L"AudioTrackKey", tracks.AudioTrackKey) &&
           WriteRegistryString(slot, L"SubtitleTrackKey", tracks.SubtitleTrackKey) &&
           WriteRegistryString(slot, L"AudioTrackLabel", tracks.AudioTrackLabel) &&
           WriteRegistryString(slot, L"SubtitleTrackLabel", tracks.SubtitleTrackLabel) &&
           WriteRegistryString(slot, L"ExternalSubtitlePath", tracks.ExternalSubtitlePath) &&
           WriteRegistryQword(slot, L"AudioTrackIndex", static_cast<uint64_t>(tracks.AudioTrackIndex)) &&
           WriteRegistryQword(slot, L"SubtitleTrackIndex", static_cast<uint64_t>(tracks.SubtitleTrackIndex)) &&
           WriteRegistryDword(slot, L"SelectedAudio", tracks.SelectedAudio ? 1 : 0) &&
           WriteRegistryDword(slot, L"SelectedSubtitle", tracks.SelectedSubtitle ? 1 : 0) &&
           WriteRegistryDword(slot, L"SubtitlesDisabled", tracks.SubtitlesDisabled ? 1 : 0);
}

// Reads the file's record for Load and TryLoad once the locks are held.
LoadResult LoadLocked(const MediaFileIdentity& identity, PlaybackStateRecord& out) {
    if (identity.IdentityPath.empty()) {
        return LoadResult::Unusable;
    }
    UniqueHkey key;
    DWORD disposition = 0;
    const LSTATUS status = OpenRecordKey(identity, false, key, disposition);
    // Only a missing store or record key means that the file has no record. Other failures, such
    // as denied access, end as Unusable below.
    if (IsNotFound(status)) {
        return LoadResult::NoRecord;
    }
    PlaybackStateRecord record;
    if (status != ERROR_SUCCESS || !ReadRecord(key.Get(), record) || !CheckOwnerPath(key.Get(), record.Path) ||
        !MatchesIdentity(identity, record.Path, record.SizeBytes, record.LastWriteTicks)) {
        return LoadResult::Unusable;
    }
    // The stored path may be spelled differently and still match, so the caller gets back the
    // spelling it asked with.
    record.Path = identity.IdentityPath;
    out = std::move(record);
    return LoadResult::Found;
}

int64_t NowFileTime() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. High 1 and low 5 give 4294967301.
    return static_cast<int64_t>((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace

LSTATUS OpenRecordKey(const MediaFileIdentity& identity, bool forWriting, UniqueHkey& key, DWORD& disposition) {
    // The qualifier is needed: the plain name would find the four-parameter function being defined
    // here.
    return RegistryRecord::OpenRecordKey(kStoreName, identity.IdentityPath, forWriting, key, disposition);
}

bool ReadRecord(HKEY recordKey, PlaybackStateRecord& record) {
    PlaybackStateRecord copy;
    // The reader can run up to three times, for the active slot, the other slot and the record
    // key. ReadSlotValues fills copy only on success, so a rejected attempt leaves no trace in the
    // result.
    if (!ReadNewestCopy(recordKey, [&](HKEY key) { return ReadSlotValues(key, copy); })) {
        return false;
    }
    record = std::move(copy);
    return true;
}

bool WriteRecord(HKEY recordKey, const PlaybackStateRecord& record) {
    if (!IsStorable(record.Path, record.PositionUs, record.DurationUs)) {
        return false;
    }
    PlaybackStateRecord scratch;
    // The probe only tells WriteNextSlot which copies are readable; what it puts in scratch is
    // discarded.
    return WriteNextSlot(
        recordKey, [&](HKEY key) { return ReadSlotValues(key, scratch); },
        [&](HKEY slot) { return WriteSlotValues(slot, record); }, kWrittenVersion);
}

LoadResult Load(const MediaFileIdentity& identity, PlaybackStateRecord& record) {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired()) {
        // A lock that could not be had is not reported as NoRecord, so a busy store is not
        // mistaken for a file without a saved position.
        return LoadResult::Unusable;
    }
    return LoadLocked(identity, record);
}

bool TryLoad(const MediaFileIdentity& identity, PlaybackStateRecord& record) {
    StoreMutationLock lock(ProcessLock(), kMutexName, kQuickWaitMs);
    return lock.Acquired() && LoadLocked(identity, record) == LoadResult::Found;
}

// Replaces the whole record. The stored one is read only to check whose key it is, so a file that
// changed size or write time at the same path simply overwrites its old state.
bool Save(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs, const TrackSelection& tracks) {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired() || !IsStorable(identity.IdentityPath, positionUs, durationUs)) {
        return false;
    }
    PlaybackStateRecord record;
    record.Path = identity.IdentityPath;
    record.SizeBytes = identity.SizeBytes;
    record.LastWriteTicks = identity.LastWriteTicks;
    record.Tracks = tracks;
    record.PositionUs = positionUs;
    record.DurationUs = durationUs;
    record.UpdatedFileTime = NowFileTime();
    record.Completed = IsWatchedToEnd(positionUs, durationUs);

    UniqueHkey key;
    DWORD disposition = 0;
    if (OpenRecordKey(identity, true, key, disposition) != ERROR_SUCCESS) {
        return false;
    }
    // A key created just now already carries this file's OwnerPath. An existing key must prove
    // that it belongs to this path: a readable record by its stored path, an unreadable one by
    // CanAdoptUnfinishedRecordKey. For example, a first save cut off before ActiveSlot was written
    // leaves no readable copy, and the next save of the same file takes that key over.
    if (disposition != REG_CREATED_NEW_KEY) {
        PlaybackStateRecord stored;
        const bool owned = ReadRecord(key.Get(), stored) && CheckOwnerPath(key.Get(), stored.Path);
        if (owned ? !SameIdentityPath(stored.Path, identity.IdentityPath)
                  : !CanAdoptUnfinishedRecordKey(key.Get(), identity.IdentityPath)) {
            return false;
        }
    }
    return WriteRecord(key.Get(), record);
}

bool ResetAllPositions() {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired()) {
        return false;
    }
    UniqueHkey store;
    const LSTATUS status = OpenStoreKey(kStoreName, true, store);
    if (IsNotFound(status)) {
        return true;
    }
    if (status != ERROR_SUCCESS) {
        return false;
    }
    bool result = true;
    // Rewriting a record changes only what lies beneath its own key. No direct subkey of the store
    // is added or removed by the loop, so the index stays valid.
    for (DWORD index = 0;; ++index) {
        wchar_t name[64];
        // Must be set again on each pass, because the call replaces it with the length of the name
        // it returned, without the terminator.
        DWORD nameLength = 64;
        const LSTATUS enumStatus =
            RegEnumKeyExW(store.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (enumStatus == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (enumStatus == ERROR_MORE_DATA) {
            // A foreign subkey with a long name: never a record; the records after it
            // are still reset.
            result = false;
            continue;
        }
        // An unknown error could repeat at each index, so going on might never reach the end of
        // the list.
        if (enumStatus != ERROR_SUCCESS) {
            result = false;
            break;
        }
        UniqueHkey key;
        if (RegOpenKeyExW(store.Get(), name, 0, kWriterAccess, key.Put()) != ERROR_SUCCESS) {
            result = false;
            continue;
        }
        PlaybackStateRecord record;
        // The subkey name must also be the one derived from the stored path. A record sitting
        // under another name is left untouched and turns the result false.
        if (!ReadRecord(key.Get(), record) || !CheckOwnerPath(key.Get(), record.Path) ||
            !SameIdentityPath(std::wstring(name, nameLength), RecordKeyName(record.Path))) {
            result = false;
            continue;
        }
        // UpdatedFileTime and the duration are kept. Position 0 always passes IsStorable here, as
        // the duration was checked on reading. A version 1 record is written back as version 2.
        record.PositionUs = 0;
        record.Completed = false;
        if (!WriteRecord(key.Get(), record)) {
            result = false;
        }
    }
    return result;
}

}  // namespace PlaybackStateStore
