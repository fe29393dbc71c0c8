/*
 * Keeps one registry record per media file, named by the hash of its path, and builds the
 * gallery's lists from them. Writers take the process mutex and a named mutex together, claim the
 * record key, change a copy of the entry and write it back whole; list readers take the process
 * mutex alone and read the entire store. Deletions compare the stored record with what was listed
 * or asked for before they act. Opens, newly seen files and removed favourite marks trigger
 * pruning while the writer still holds its locks.
 */
#include "persistence/PlaybackHistoryStore.h"

#include "persistence/RegistryRecord.h"
#include "persistence/StoreMutationLock.h"
#include "persistence/TerminalEofLock.h"

#include <algorithm>
#include <mutex>

using namespace RegistryRecord;

namespace PlaybackHistoryStore {

namespace {

// Reads accept versions 1 to 4 while writes produce 4, so an older record is upgraded the next
// time it is written.
constexpr DWORD kWrittenVersion = 4;
constexpr DWORD kWaitMs = 500;
constexpr uint32_t kMaxPlayCount = 0xFFFFFFFFu;
constexpr int kOpensBetweenPrunes = 16;
constexpr int kFreshSeenBetweenPrunes = 64;

// Not recursive: code that already holds it must not call ListQuery, LoadSnapshot or another
// function that locks it, or the thread would block on itself.
std::mutex& ProcessLock() {
    static std::mutex lock;
    return lock;
}

// Prune counters; touched only under ProcessLock.
struct PruneCounters {
    int Seen = 0;
    int Opens = 0;
    // False until the first successful RecordOpen of the process, which therefore prunes without
    // waiting for the counter.
    bool Primed = false;
};
PruneCounters& Counters() {
    static PruneCounters counters;
    return counters;
}

// How a read of the whole store fell short. A record that does not read (damaged, foreign,
// misnamed) stays unreadable, so it must not stop pruning; a failure to open or enumerate
// may pass and does.
struct ReadAllStatus {
    bool Incomplete = false;
    bool Transient = false;
};

// UTC in 100 ns ticks. In the entry's time fields 0 means "never", and the filters and orders
// below rely on that.
uint64_t Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// The registry holds unsigned 64-bit values; the cast brings back the sign that WriteSlotValues
// cast away.
bool ReadSigned(HKEY key, const wchar_t* name, int64_t& value) {
    uint64_t raw = 0;
    if (!ReadRegistryQword(key, name, raw)) return false;
    value = static_cast<int64_t>(raw);
    return true;
}

// A position and duration of 0 are allowed, since a file that was seen but not played has neither.
bool IsStorable(const PlaybackHistoryEntry& e) {
    return !e.Path.empty() && e.PositionUs >= 0 && e.DurationUs >= 0 && e.PositionUs <= e.DurationUs;
}

// Works on a local entry and moves it out at the very end, so a slot that fails halfway leaves
// `out` unchanged.
bool ReadSlotValues(HKEY key, PlaybackHistoryEntry& out) {
    DWORD version = 0;
    if (!BeginSlotRead(key, 1, 4, version)) return false;
    PlaybackHistoryEntry e;
    uint64_t playCount = 0;
    if (!ReadRegistryString(key, L"Path", e.Path) || !ReadSigned(key, L"SizeBytes", e.SizeBytes) ||
        !ReadSigned(key, L"LastWriteTicks", e.LastWriteTicks) || !ReadSigned(key, L"PositionUs", e.PositionUs) ||
        !ReadSigned(key, L"DurationUs", e.DurationUs) ||
        !ReadRegistryQword(key, L"LastOpenedFileTime", e.LastOpenedFileTime) ||
        !ReadRegistryQword(key, L"LastPlayedFileTime", e.LastPlayedFileTime) ||
        !ReadRegistryQword(key, L"PlayCount", playCount) || !ReadRegistryFlag(key, L"Completed", e.Completed)) {
        return false;
    }
    // A flag newer than the record's version keeps its default of false; at or above that version
    // a missing value makes the slot unreadable.
    if (version >= 2 && !ReadRegistryFlag(key, L"Favorite", e.Favorite)) return false;
    if (version >= 3) {
        if (!ReadRegistryQword(key, L"FirstSeenFileTime", e.FirstSeenFileTime)) return false;
    } else {
        // Older records have no first-seen time, so the last opening stands in for it, or the last
        // playing if there was no opening: opened 0 and played 900 give 900.
        e.FirstSeenFileTime = e.LastOpenedFileTime != 0 ? e.LastOpenedFileTime : e.LastPlayedFileTime;
    }
    if (version >= 4 && !ReadRegistryFlag(key, L"Unavailable", e.Unavailable)) return false;
    if (!ReadRegistryString(key, L"LibraryVolumeId", e.LibraryVolumeId)) {
        e.LibraryVolumeId.clear();  // optional at every version
    }
    // The count is checked before it is narrowed: 4294967297 would otherwise turn into 1.
    if (!IsSlotWriteComplete(key) || !IsStorable(e) || playCount > kMaxPlayCount) return false;
    e.PlayCount = static_cast<uint32_t>(playCount);
    out = std::move(e);
    return true;
}

// Stops at the first value that cannot be written. A value that ReadSlotValues requires at version
// 4 has to be written here, or the new slot would not read back.
bool WriteSlotValues(HKEY slot, const PlaybackHistoryEntry& e) {
    return WriteRegistryString(slot, L"Path", e.Path) &&
           WriteRegistryQword(slot, L"SizeBytes", static_cast<uint64_t>(e.SizeBytes)) &&
           WriteRegistryQword(slot, L"LastWriteTicks", static_cast<uint64_t>(e.LastWriteTicks)) &&
           WriteRegistryQword(slot, L"PositionUs", static_cast<uint64_t>(e.PositionUs)) &&
           WriteRegistryQword(slot, L"DurationUs", static_cast<uint64_t>(e.DurationUs)) &&
           WriteRegistryQword(slot, L"FirstSeenFileTime", e.FirstSeenFileTime) &&
           WriteRegistryQword(slot, L"LastOpenedFileTime", e.LastOpenedFileTime) &&
           WriteRegistryQword(slot, L"LastPlayedFileTime", e.LastPlayedFileTime) &&
           WriteRegistryQword(slot, L"PlayCount", e.PlayCount) &&
           WriteRegistryDword(slot, L"Completed", e.Completed ? 1 : 0) &&
           WriteRegistryDword(slot, L"Favorite", e.Favorite ? 1 : 0) &&
           WriteRegistryDword(slot, L"Unavailable", e.Unavailable ? 1 : 0) &&
           WriteRegistryString(slot, L"LibraryVolumeId", e.LibraryVolumeId);
}

// Everything but the volume id: what a compare-and-act step checks is still as listed.
bool SameEntryState(const PlaybackHistoryEntry& stored, const PlaybackHistoryEntry& listed) {
    // A field added to the entry belongs here too; otherwise a change to it goes unnoticed and a
    // record altered since the listing could be deleted.
    return !stored.Path.empty() && SameIdentityPath(stored.Path, listed.Path) && stored.SizeBytes == listed.SizeBytes &&
           stored.LastWriteTicks == listed.LastWriteTicks && stored.Favorite == listed.Favorite &&
           stored.FirstSeenFileTime == listed.FirstSeenFileTime &&
           stored.LastOpenedFileTime == listed.LastOpenedFileTime &&
           stored.LastPlayedFileTime == listed.LastPlayedFileTime && stored.PlayCount == listed.PlayCount &&
           stored.PositionUs == listed.PositionUs && stored.DurationUs == listed.DurationUs &&
           stored.Completed == listed.Completed && stored.Unavailable == listed.Unavailable;
}

// Size and time count as well, so a file replaced under the same path does not match its old
// entry.
bool MatchesFile(const PlaybackHistoryEntry& stored, const MediaFileIdentity& identity) {
    return MatchesIdentity(identity, stored.Path, stored.SizeBytes, stored.LastWriteTicks);
}

// The ownership check of a writer: the stored entry of this path, a key it may start
// afresh, or one it must leave alone.
enum class KeyClaim { Stored, Fresh, Refused };

// Key names are hashes, so two paths can share one. A readable record of another path is refused
// and not overwritten.
KeyClaim ClaimKey(HKEY key, DWORD disposition, const std::wstring& identityPath, PlaybackHistoryEntry& stored) {
    if (disposition == REG_CREATED_NEW_KEY) return KeyClaim::Fresh;
    if (ReadRecord(key, stored)) {
        return SameIdentityPath(stored.Path, identityPath) ? KeyClaim::Stored : KeyClaim::Refused;
    }
    // The key existed but holds no readable record; it is taken over only if it passes as an
    // unfinished record of this very path.
    return CanAdoptUnfinishedRecordKey(key, identityPath) ? KeyClaim::Fresh : KeyClaim::Refused;
}

// The stored entry when it is this version of the file, else a fresh one that keeps only
// the favourite flag of a stored entry of the same path.
PlaybackHistoryEntry StartingEntry(const MediaFileIdentity& identity, KeyClaim claim,
                                   const PlaybackHistoryEntry& stored, bool& wasStored) {
    // A replaced file thus loses its position, play count, times and volume id, while the user's
    // favourite mark stays with the path.
    wasStored = claim == KeyClaim::Stored && MatchesFile(stored, identity);
    if (wasStored) return stored;
    PlaybackHistoryEntry fresh;
    fresh.Path = identity.IdentityPath;
    fresh.SizeBytes = identity.SizeBytes;
    fresh.LastWriteTicks = identity.LastWriteTicks;
    fresh.Favorite = claim == KeyClaim::Stored && stored.Favorite;
    return fresh;
}

// One update of one file's entry: both store locks, taken at construction, then the
// claimed record key and the entry to write back. The updating thread's alone.
class EntryUpdate {
public:
    // The constructor cannot report a lock that was not had within the wait; Begin checks for it
    // before touching the registry.
    EntryUpdate() : Lock(ProcessLock(), kMutexName, kWaitMs) {}

    bool Locked() const { return Lock.Acquired(); }
    // Under the locks, opens and claims the record key of `identity` and starts Entry
    // (see StartingEntry); false without the locks, for no identity or a refused key.
    bool Begin(const MediaFileIdentity& identity) {
        if (!Locked() || identity.IdentityPath.empty()) return false;
        DWORD disposition = 0;
        if (!OpenRecordKey(identity, true, Key, disposition)) return false;
        // Stays at its defaults for a fresh key, and StartingEntry reads it only when the claim is
        // Stored.
        PlaybackHistoryEntry stored;
        const KeyClaim claim = ClaimKey(Key.Get(), disposition, identity.IdentityPath, stored);
        if (claim == KeyClaim::Refused) return false;
        Entry = StartingEntry(identity, claim, stored, WasStored);
        return true;
    }
    bool Write() { return WriteRecord(Key.Get(), Entry); }
    // Closes the record key and keeps the locks, before a prune walks the store.
    void CloseKey() { Key.Reset(); }

    PlaybackHistoryEntry Entry;
    bool WasStored = false;  // Entry is the stored entry of this version of the file

private:
    // Declared before Key, so it is destroyed after it: the record key is closed while the locks
    // are still held.
    StoreMutationLock Lock;
    UniqueHkey Key;
};

// Collects what can be read and reports the shortfall in `status` without failing. Entries
// gathered before an error stay in the list, so a caller that deletes has to look at the status
// first.
void ReadAllEntries(std::vector<PlaybackHistoryEntry>& entries, ReadAllStatus& status) {
    entries.clear();
    try {
        UniqueHkey store;
        const LSTATUS open = OpenStoreKey(kStoreName, false, store);
        if (open != ERROR_SUCCESS) {
            // A store that was never created is simply empty, not an incomplete read.
            if (!IsNotFound(open)) status.Incomplete = status.Transient = true;
            return;
        }
        // Enumeration goes by index, so nothing may be deleted inside this loop: the later subkeys
        // would move up and one would be skipped.
        for (DWORD index = 0;; ++index) {
            wchar_t name[64];
            DWORD nameLength = 64;
            const LSTATUS enumStatus =
                RegEnumKeyExW(store.Get(), index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
            if (enumStatus == ERROR_NO_MORE_ITEMS) break;
            if (enumStatus == ERROR_MORE_DATA) {
                // A foreign subkey with a long name: never a record, so step over it
                // rather than lose every entry enumerated after it.
                status.Incomplete = true;
                continue;
            }
            // The loop ends on an unexpected error, since repeating the call with higher indexes
            // might never reach the end.
            if (enumStatus != ERROR_SUCCESS) {
                status.Incomplete = status.Transient = true;
                break;
            }
            UniqueHkey record;
            if (RegOpenKeyExW(store.Get(), name, 0, KEY_READ, record.Put()) != ERROR_SUCCESS) {
                status.Incomplete = status.Transient = true;
                continue;
            }
            PlaybackHistoryEntry entry;
            // The name has to be the hash of the path inside. Callers delete by the name derived
            // from Path, so a record under a wrong name would lead them to a different key.
            if (!ReadRecord(record.Get(), entry) ||
                !SameIdentityPath(std::wstring(name, nameLength), RecordKeyName(entry.Path))) {
                status.Incomplete = true;
                continue;
            }
            entries.push_back(std::move(entry));
        }
    } catch (...) {
        status.Incomplete = status.Transient = true;
    }
}

// Deletes the entries after the first `keep` of `sorted` whose stored records are still
// as listed and not favourites. Failures are ignored.
void DeleteEntriesBeyond(HKEY store, const std::vector<PlaybackHistoryEntry>& sorted, size_t keep) {
    for (size_t i = keep; i < sorted.size(); ++i) {
        const std::wstring name = RecordKeyName(sorted[i].Path);
        PlaybackHistoryEntry stored;
        {
            // The scope closes the record's handle before the key is deleted.
            UniqueHkey record;
            if (RegOpenKeyExW(store, name.c_str(), 0, KEY_READ, record.Put()) != ERROR_SUCCESS ||
                !ReadRecord(record.Get(), stored)) {
                continue;
            }
        }
        if (!stored.Favorite && SameEntryState(stored, sorted[i])) {
            RegDeleteTreeW(store, name.c_str());
        }
    }
}

// 0 if the file was neither opened nor played, which places it after each used entry.
uint64_t LatestUse(const PlaybackHistoryEntry& e) { return std::max(e.LastOpenedFileTime, e.LastPlayedFileTime); }

uint64_t LatestAny(const PlaybackHistoryEntry& e) { return std::max(LatestUse(e), e.FirstSeenFileTime); }

// Larger first on each key in turn, then Path ascending.
template <typename... Keys>
bool NewerFirst(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b, Keys... keys) {
    // The braces need all keys to be of one type. That is why callers put a unary plus before
    // their lambdas: it turns them into plain function pointers, which also match LatestUse and
    // LatestAny.
    for (const auto key : {keys...}) {
        const uint64_t x = key(a), y = key(b);
        if (x != y) return x > y;
    }
    // Path breaks ties, so entries with equal times keep the same order from one listing to the
    // next.
    return a.Path < b.Path;
}

using Filter = bool (*)(const PlaybackHistoryEntry&);
using Order = bool (*)(const PlaybackHistoryEntry&, const PlaybackHistoryEntry&);

// Sorts everything that passes the filter before cutting, so the limit keeps the first entries by
// rank and not by enumeration order. Entries are copied, which lets LoadSnapshot build several
// lists from one read.
std::vector<PlaybackHistoryEntry> BuildList(const std::vector<PlaybackHistoryEntry>& entries, Filter filter,
                                            Order order, uint64_t limit) {
    std::vector<PlaybackHistoryEntry> list;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(list), filter);
    std::sort(list.begin(), list.end(), order);
    if (list.size() > limit) list.resize(static_cast<size_t>(limit));
    return list;
}

// A duration of 0 means no progress was recorded, so such entries are left out.
bool InProgress(const PlaybackHistoryEntry& e) { return !e.Completed && e.DurationUs > 0; }

// The first 3 seconds do not count, and the bound is strict: a position of exactly 3,000,000 us is
// still left out.
constexpr Filter kContinueWatching = [](const PlaybackHistoryEntry& e) {
    return InProgress(e) && e.PositionUs > 3'000'000;
};
constexpr Filter kRecentlyOpened = [](const PlaybackHistoryEntry& e) { return e.LastOpenedFileTime != 0; };
constexpr Filter kFavorites = [](const PlaybackHistoryEntry& e) { return e.Favorite; };
constexpr Filter kRecentlyAdded = [](const PlaybackHistoryEntry& e) { return e.FirstSeenFileTime != 0; };
constexpr Filter kAll = [](const PlaybackHistoryEntry&) { return true; };
constexpr Filter kPlayed = [](const PlaybackHistoryEntry& e) { return e.PlayCount != 0 || e.LastPlayedFileTime != 0; };
// Has no 3-second threshold: a file left at 1 s appears here but not under continue watching.
constexpr Filter kStarted = [](const PlaybackHistoryEntry& e) { return InProgress(e) && e.PositionUs > 0; };

// Never fails: a list that cannot be built for lack of memory comes back empty.
std::vector<PlaybackHistoryEntry> ListQuery(Filter filter, Order order, uint64_t limit) {
    try {
        // Waits for writers of this process only; the named mutex is not taken for listing.
        std::lock_guard<std::mutex> lock(ProcessLock());
        std::vector<PlaybackHistoryEntry> entries;
        // No status is requested, so a partial read gives a shorter list without notice.
        // LoadSnapshot is the call that reports it.
        ReadAll(entries);
        return BuildList(entries, filter, order, limit);
    } catch (...) {
        return {};
    }
}

// Takes no lock itself; the writers in this file call it with both store locks held and their
// record key closed.
void PruneLocked() {
    std::vector<PlaybackHistoryEntry> entries;
    ReadAllStatus status;
    ReadAllEntries(entries, status);
    if (status.Transient) return;
    // Records that did not read are neither counted nor deleted: every entry deleted here
    // ranks past the limit among those read, so it would rank past it among all as well.
    std::vector<PlaybackHistoryEntry> activity, seenOnly;
    for (PlaybackHistoryEntry& e : entries) {
        // Favourites neither use up a place under the limits nor get deleted.
        if (e.Favorite) continue;
        (e.LastOpenedFileTime != 0 || e.LastPlayedFileTime != 0 ? activity : seenOnly).push_back(std::move(e));
    }
    // Used files and files merely seen have separate limits, so scanning a large folder cannot
    // push out viewing history. When both groups fit, the store is not opened for writing.
    if (activity.size() <= kKeptActivityEntries && seenOnly.size() <= kKeptSeenOnlyEntries) return;
    std::sort(activity.begin(), activity.end(), OrderByLatestUseThenFirstSeen);
    std::sort(seenOnly.begin(), seenOnly.end(), OrderByFirstSeen);
    UniqueHkey store;
    if (OpenStoreKey(kStoreName, true, store) != ERROR_SUCCESS) return;
    // The lists are sorted newest first, so with two entries over the limit the two least recently
    // used are the candidates. DeleteEntriesBeyond reads each again before deleting it.
    DeleteEntriesBeyond(store.Get(), activity, kKeptActivityEntries);
    DeleteEntriesBeyond(store.Get(), seenOnly, kKeptSeenOnlyEntries);
}

}  // namespace

// This and the following orders are strict, as std::sort requires: an entry never ranks before
// itself.
bool OrderByLatestAnyTime(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(a, b, LatestAny);
}
bool OrderByLastPlayedThenOpened(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(
        a, b, +[](const PlaybackHistoryEntry& e) { return e.LastPlayedFileTime; },
        +[](const PlaybackHistoryEntry& e) { return e.LastOpenedFileTime; });
}
bool OrderByLastPlayed(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(
        a, b, +[](const PlaybackHistoryEntry& e) { return e.LastPlayedFileTime; });
}
// Decides which used entries survive pruning; first-seen time matters only between entries with
// the same latest use.
bool OrderByLatestUseThenFirstSeen(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(
        a, b, LatestUse, +[](const PlaybackHistoryEntry& e) { return e.FirstSeenFileTime; });
}
bool OrderByLatestUse(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(a, b, LatestUse);
}
bool OrderByLastOpened(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(
        a, b, +[](const PlaybackHistoryEntry& e) { return e.LastOpenedFileTime; });
}
bool OrderByFirstSeen(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b) {
    return NewerFirst(
        a, b, +[](const PlaybackHistoryEntry& e) { return e.FirstSeenFileTime; });
}

// The qualified name is needed to reach the registry helper instead of this function itself. The
// status shrinks to a bool, so Get calls the helper directly to tell "not found" from other
// failures.
bool OpenRecordKey(const MediaFileIdentity& identity, bool forWriting, UniqueHkey& key, DWORD& disposition) {
    return RegistryRecord::OpenRecordKey(kStoreName, identity.IdentityPath, forWriting, key, disposition) ==
           ERROR_SUCCESS;
}

// The slot reader fills `copy` only when a slot reads in full, and `entry` is replaced only after
// the owner path was checked too. A failure leaves the caller's entry as it was.
bool ReadRecord(HKEY recordKey, PlaybackHistoryEntry& entry) {
    PlaybackHistoryEntry copy;
    if (!ReadNewestCopy(recordKey, [&](HKEY key) { return ReadSlotValues(key, copy); }) ||
        !CheckOwnerPath(recordKey, copy.Path)) {
        return false;
    }
    entry = std::move(copy);
    return true;
}

bool WriteRecord(HKEY recordKey, const PlaybackHistoryEntry& entry) {
    // Refuses an entry that ReadSlotValues would later reject, before the existing record is
    // touched.
    if (!IsStorable(entry)) return false;
    // Receives the values of the slots that are read along the way; its content is not used.
    PlaybackHistoryEntry scratch;
    return WriteNextSlot(
        recordKey, [&](HKEY key) { return ReadSlotValues(key, scratch); },
        [&](HKEY slot) { return WriteSlotValues(slot, entry); }, kWrittenVersion);
}

void ReadAll(std::vector<PlaybackHistoryEntry>& entries, bool* incomplete) {
    ReadAllStatus status;
    ReadAllEntries(entries, status);
    // Sets the flag but never clears it, so the caller has to start with false.
    if (incomplete != nullptr && status.Incomplete) *incomplete = true;
}

bool RecordOpen(const MediaFileIdentity& identity) {
    // Probing the file can be slow, so it is done before the locks are taken; otherwise other
    // writers might run out their wait.
    const std::wstring volumeId = LibraryVolumeIdOf(identity);
    EntryUpdate update;
    if (!update.Begin(identity)) return false;
    PlaybackHistoryEntry& e = update.Entry;
    const uint64_t now = Now();
    if (e.FirstSeenFileTime == 0) e.FirstSeenFileTime = now;
    e.LastOpenedFileTime = now;
    e.LastPlayedFileTime = now;
    // A file that has just been opened is evidently there, so an earlier unavailable mark is
    // lifted.
    e.Unavailable = false;
    // An id that could not be determined does not erase the one already stored.
    if (!volumeId.empty()) e.LibraryVolumeId = volumeId;
    // Stops at the maximum, since wrapping would make a much-played file look unplayed.
    if (e.PlayCount != kMaxPlayCount) ++e.PlayCount;
    if (!update.Write()) return false;
    update.CloseKey();
    PruneCounters& counters = Counters();
    // The first open prunes and sets the counter to 0; after that each sixteenth recorded open
    // does. Seen restarts as well, because the same prune covers both groups.
    if (++counters.Opens >= kOpensBetweenPrunes || !counters.Primed) {
        counters.Primed = true;
        counters.Opens = 0;
        counters.Seen = 0;
        PruneLocked();
    }
    return true;
}

bool RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs) {
    EntryUpdate update;
    // IsWatchedToEnd needs a position within a positive duration, and WriteRecord would refuse a
    // position past the end anyway.
    if (!update.Locked() || positionUs < 0 || durationUs <= 0 || positionUs > durationUs) return false;
    if (!update.Begin(identity)) return false;
    PlaybackHistoryEntry& e = update.Entry;
    const uint64_t now = Now();
    // No entry exists for this version of the file, yet it is playing, so the opening is made up
    // for here: opened now, played once. A stored entry keeps its count, as progress reports are
    // not new plays.
    if (!update.WasStored) {
        e.LastOpenedFileTime = now;
        e.PlayCount = 1;
    }
    if (e.FirstSeenFileTime == 0) e.FirstSeenFileTime = now;
    e.PositionUs = positionUs;
    e.DurationUs = durationUs;
    e.LastPlayedFileTime = now;
    e.Unavailable = false;
    // Worked out anew on each report, so going back clears it: of 100 s, position 95 s is
    // completed and 94 s is not.
    e.Completed = IsWatchedToEnd(positionUs, durationUs);
    return update.Write();
}

bool EnsureSeen(const MediaFileIdentity& identity) {
    EntryUpdate update;
    if (!update.Begin(identity)) return false;
    PlaybackHistoryEntry& e = update.Entry;
    // A known file is written only if something changes: a missing first-seen time is filled in or
    // an unavailable mark is lifted. Rescanning an unchanged library therefore costs reads alone.
    if (update.WasStored) {
        if (e.FirstSeenFileTime == 0) {
            e.FirstSeenFileTime = Now();
        } else if (!e.Unavailable) {
            return true;
        }
        e.Unavailable = false;
        return update.Write();
    }
    // Reached for unknown files and for a new version under a known path, which thus counts as
    // newly added. Opened and played times stay 0 and mark the entry as seen only.
    e.FirstSeenFileTime = Now();
    if (!update.Write()) return false;
    update.CloseKey();
    PruneCounters& counters = Counters();
    // Only fresh entries are counted, so repeated scans of known files do not set off pruning.
    if (++counters.Seen >= kFreshSeenBetweenPrunes) {
        counters.Seen = 0;
        PruneLocked();
    }
    return true;
}

bool SetFavorite(const MediaFileIdentity& identity, bool favorite) {
    // Only a new mark needs the volume; removing one skips the file access altogether.
    const std::wstring volumeId = favorite ? LibraryVolumeIdOf(identity) : std::wstring();
    EntryUpdate update;
    if (!update.Begin(identity)) return false;
    PlaybackHistoryEntry& e = update.Entry;
    e.Favorite = favorite;
    if (!volumeId.empty()) e.LibraryVolumeId = volumeId;
    if (e.FirstSeenFileTime == 0) e.FirstSeenFileTime = Now();
    if (!update.Write()) return false;
    update.CloseKey();
    // An entry that loses its mark starts to count toward the limits and may exceed them at once.
    // Setting a mark can only shrink the counted groups.
    if (!favorite) PruneLocked();
    return true;
}

bool SetUnavailable(const std::wstring& identityPath, bool unavailable) {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired() || identityPath.empty()) return false;
    // Size and time are mere filler, because the key is found by path alone. The file may be
    // absent, so its real values cannot be asked for.
    const MediaFileIdentity identity{identityPath, 0, 0};
    UniqueHkey key;
    DWORD disposition = 0;
    if (!OpenRecordKey(identity, true, key, disposition)) return false;
    PlaybackHistoryEntry e;
    // A stored entry is accepted whatever its size and time, but only for this path; a different
    // owner of the same hash is refused.
    if (disposition != REG_CREATED_NEW_KEY && ReadRecord(key.Get(), e)) {
        if (!SameIdentityPath(e.Path, identityPath)) return false;
    } else if (disposition == REG_CREATED_NEW_KEY) {
        // No record existed, so one is made just to carry the mark. With size and time 0 it does
        // not match an ordinary file, and a later RecordOpen starts a fresh entry.
        e = PlaybackHistoryEntry{};
        e.Path = identityPath;
        e.FirstSeenFileTime = Now();
    } else {
        // The key exists but does not read, so it is left as it is. Unlike ClaimKey, this does not
        // take over unfinished records.
        return false;
    }
    e.Unavailable = unavailable;
    return WriteRecord(key.Get(), e);
}

bool Remove(const std::wstring& identityPath) {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired() || identityPath.empty()) return false;
    UniqueHkey store;
    if (OpenStoreKey(kStoreName, true, store) != ERROR_SUCCESS) return false;
    const std::wstring name = RecordKeyName(identityPath);
    PlaybackHistoryEntry stored;
    {
        // Confirms that the key belongs to this path and not to another with the same hash, then
        // closes the handle before the deletion. Favourites get no exception here, and a missing
        // entry gives false.
        UniqueHkey record;
        if (RegOpenKeyExW(store.Get(), name.c_str(), 0, KEY_READ, record.Put()) != ERROR_SUCCESS ||
            !ReadRecord(record.Get(), stored) || !SameIdentityPath(stored.Path, identityPath)) {
            return false;
        }
    }
    return RegDeleteTreeW(store.Get(), name.c_str()) == ERROR_SUCCESS;
}

bool ClearAll() {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired()) return false;
    std::vector<PlaybackHistoryEntry> entries;
    bool incomplete = false;
    ReadAll(entries, &incomplete);
    UniqueHkey store;
    const LSTATUS open = OpenStoreKey(kStoreName, true, store);
    // With no store there is nothing to clear, which counts as success unless the read before it
    // found entries or fell short.
    if (open == ERROR_FILE_NOT_FOUND) return entries.empty() && !incomplete;
    if (open != ERROR_SUCCESS) return false;
    // Unreadable records are not deleted, so their presence alone makes the result false while the
    // readable ones are still cleared.
    bool result = !incomplete;
    for (const PlaybackHistoryEntry& listed : entries) {
        const std::wstring name = RecordKeyName(listed.Path);
        UniqueHkey record;
        PlaybackHistoryEntry stored;
        // Opened for writing because a favourite is rewritten through this same handle.
        if (RegOpenKeyExW(store.Get(), name.c_str(), 0, kWriterAccess, record.Put()) != ERROR_SUCCESS) {
            result = false;
            continue;
        }
        // A record that changed since the listing is kept and reported as a failure.
        if (!ReadRecord(record.Get(), stored) || !SameEntryState(stored, listed)) {
            result = false;
            continue;
        }
        // A favourite keeps its path, size, time, first-seen time, mark and volume id; only the
        // traces of playback go. It then leaves the played and recently opened lists but stays
        // among the favourites.
        if (stored.Favorite) {
            stored.PositionUs = stored.DurationUs = 0;
            stored.LastOpenedFileTime = stored.LastPlayedFileTime = 0;
            stored.PlayCount = 0;
            stored.Completed = stored.Unavailable = false;
            if (!WriteRecord(record.Get(), stored)) result = false;
        } else {
            // The handle is closed first, then the key is deleted with its slots.
            record.Reset();
            if (RegDeleteTreeW(store.Get(), name.c_str()) != ERROR_SUCCESS) result = false;
        }
    }
    return result;
}

void Prune() { PruneLocked(); }

// Returns true only when the entry was deleted. Learning the volume of a file that is present also
// writes to the store, but returns false because the entry stays.
bool ReconcileWithFileSystem(PlaybackHistoryEntry& entry, const FileVolumeProbe& probe) {
    try {
        const VolumeProbeResult first = probe(entry.Path, entry.SizeBytes, entry.LastWriteTicks);
        if (first.VolumeId.empty()) return false;
        bool recordVolume = false;
        if (first.IsFile) {
            // The id is learned once, and only from a file that still has the recorded size and
            // time; an id already stored is not replaced here.
            if (!entry.LibraryVolumeId.empty() || !first.SizeAndTimeMatch) return false;
            recordVolume = true;
        } else {
            // The volume now under the path has to be the one on which the file was recorded.
            // Another disk with the same drive letter says nothing about the file, and without a
            // recorded id there is nothing to compare.
            if (!first.MissingOnMountedVolume || entry.LibraryVolumeId.empty() ||
                entry.LibraryVolumeId != first.VolumeId) {
                return false;
            }
            // Deletion cannot be undone, so a second probe has to agree that the file is missing
            // and the volume is the same.
            const VolumeProbeResult second = probe(entry.Path, entry.SizeBytes, entry.LastWriteTicks);
            if (second.VolumeId.empty() || second.IsFile || !second.MissingOnMountedVolume ||
                second.VolumeId != entry.LibraryVolumeId) {
                return false;
            }
        }
        // Taken after the probes, so no lock is held during file access, and before the store
        // locks. Taking the two in opposite orders on different threads could leave each waiting
        // for the other.
        TerminalEofLock journalLock;
        if (!journalLock.Acquired()) return false;
        StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
        if (!lock.Acquired()) return false;
        UniqueHkey store;
        if (OpenStoreKey(kStoreName, true, store) != ERROR_SUCCESS) return false;
        const std::wstring name = RecordKeyName(entry.Path);
        UniqueHkey record;
        PlaybackHistoryEntry stored;
        // The caller's entry may be old by now, so it is compared with the stored one under the
        // locks. The volume id needs its own test because SameEntryState leaves it out.
        if (RegOpenKeyExW(store.Get(), name.c_str(), 0, kWriterAccess, record.Put()) != ERROR_SUCCESS ||
            !ReadRecord(record.Get(), stored) || !SameEntryState(stored, entry) ||
            stored.LibraryVolumeId != entry.LibraryVolumeId) {
            return false;
        }
        if (recordVolume) {
            stored.LibraryVolumeId = first.VolumeId;
            // The caller's copy follows only a successful write, so it stays equal to the record
            // and can be used for a later call.
            if (WriteRecord(record.Get(), stored)) entry.LibraryVolumeId = first.VolumeId;
            return false;
        }
        record.Reset();
        return RegDeleteTreeW(store.Get(), name.c_str()) == ERROR_SUCCESS;
    } catch (...) {
        return false;  // lack of memory, in the probe or here
    }
}

std::vector<PlaybackHistoryEntry> ListContinueWatching(uint64_t limit) {
    return ListQuery(kContinueWatching, OrderByLastPlayed, limit);
}
std::vector<PlaybackHistoryEntry> ListRecentlyOpened(uint64_t limit) {
    return ListQuery(kRecentlyOpened, OrderByLastOpened, limit);
}
// Favourites that were never used have a latest use of 0 and come last, in path order.
std::vector<PlaybackHistoryEntry> ListFavorites(uint64_t limit) {
    return ListQuery(kFavorites, OrderByLatestUse, limit);
}
std::vector<PlaybackHistoryEntry> ListRecentlyAdded(uint64_t limit) {
    return ListQuery(kRecentlyAdded, OrderByFirstSeen, limit);
}
std::vector<PlaybackHistoryEntry> ListAll(uint64_t limit) { return ListQuery(kAll, OrderByLatestAnyTime, limit); }
std::vector<PlaybackHistoryEntry> ListPlayed(uint64_t limit) {
    return ListQuery(kPlayed, OrderByLastPlayedThenOpened, limit);
}
std::vector<PlaybackHistoryEntry> ListStarted(uint64_t limit) { return ListQuery(kStarted, OrderByLastPlayed, limit); }

// Builds all lists from a single read, so they agree with each other, which separate List calls
// would not guarantee. With `recentAndFavoritesOnly` the other five lists stay empty, and
// Incomplete does not report that.
PlaybackHistorySnapshot LoadSnapshot(uint64_t limit, bool recentAndFavoritesOnly) {
    PlaybackHistorySnapshot snapshot;
    std::lock_guard<std::mutex> lock(ProcessLock());
    std::vector<PlaybackHistoryEntry> entries;
    ReadAll(entries, &snapshot.Incomplete);
    try {
        if (!recentAndFavoritesOnly) {
            snapshot.ContinueWatching = BuildList(entries, kContinueWatching, OrderByLastPlayed, limit);
        }
        snapshot.RecentlyOpened = BuildList(entries, kRecentlyOpened, OrderByLastOpened, limit);
        snapshot.Favorites = BuildList(entries, kFavorites, OrderByLatestUse, limit);
        if (!recentAndFavoritesOnly) {
            snapshot.RecentlyAdded = BuildList(entries, kRecentlyAdded, OrderByFirstSeen, limit);
            snapshot.All = BuildList(entries, kAll, OrderByLatestAnyTime, limit);
            snapshot.Played = BuildList(entries, kPlayed, OrderByLastPlayedThenOpened, limit);
            snapshot.Started = BuildList(entries, kStarted, OrderByLastPlayed, limit);
        }
    } catch (...) {
        // Lists finished before memory ran out are kept; the flag tells the caller that the rest
        // may be missing.
        snapshot.Incomplete = true;
    }
    return snapshot;
}

GetResult Get(const MediaFileIdentity& identity, PlaybackHistoryEntry& entry) {
    StoreMutationLock lock(ProcessLock(), kMutexName, kWaitMs);
    if (!lock.Acquired() || identity.IdentityPath.empty()) return GetResult::Unusable;
    UniqueHkey key;
    DWORD disposition = 0;
    const LSTATUS status = RegistryRecord::OpenRecordKey(kStoreName, identity.IdentityPath, false, key, disposition);
    // Only a key that does not exist means "no entry". A failed lock, an unreadable record and an
    // entry for another version of the file all give Unusable, and `entry` is then left unchanged.
    if (IsNotFound(status)) return GetResult::NoEntry;
    PlaybackHistoryEntry stored;
    if (status != ERROR_SUCCESS || !ReadRecord(key.Get(), stored) || stored.Path.empty() ||
        !MatchesFile(stored, identity)) {
        return GetResult::Unusable;
    }
    entry = std::move(stored);
    return GetResult::Found;
}

// Compares the path but not size or time, in line with StartingEntry, which carries the mark over
// to a replaced file. A failed read counts as not a favourite.
bool IsFavorite(const MediaFileIdentity& identity) {
    std::lock_guard<std::mutex> lock(ProcessLock());
    UniqueHkey key;
    DWORD disposition = 0;
    PlaybackHistoryEntry stored;
    return OpenRecordKey(identity, false, key, disposition) && ReadRecord(key.Get(), stored) &&
           SameIdentityPath(stored.Path, identity.IdentityPath) && stored.Favorite;
}

bool IsAccessible() {
    UniqueHkey store;
    const LSTATUS status = OpenStoreKey(kStoreName, false, store);
    // A store that does not exist yet is accessible, since the first write can create it.
    return status == ERROR_SUCCESS || IsNotFound(status);
}

}  // namespace PlaybackHistoryStore
