// The playback history: one two-slot record per file the user opened, played, marked or
// saw in the gallery, in HKCU\Software\Q9\Z9IzevaVuvida\PlaybackHistory, under the store's
// process-wide mutex and the named mutex "Local\Z9IzevaVuvida.PlaybackHistory.Mutations.v1".
// Updates take both locks; the lists, the snapshot and IsFavorite take only the
// process-wide one. Callers that combine history and journal steps hold TerminalEofLock
// first. Volume probes run before any lock. Any thread may call.
#pragma once

#include "persistence/LibraryVolumeIdentity.h"
#include "persistence/MediaFileIdentity.h"
#include "common/UniqueHkey.h"

#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

struct PlaybackHistoryEntry {
    std::wstring Path;
    int64_t SizeBytes = 0;
    int64_t LastWriteTicks = 0;
    int64_t PositionUs = 0;  // 0 <= PositionUs <= DurationUs
    int64_t DurationUs = 0;  // 0 when never played
    uint64_t FirstSeenFileTime = 0;
    uint64_t LastOpenedFileTime = 0;  // 0 never
    uint64_t LastPlayedFileTime = 0;  // last open or saved position; 0 never
    uint32_t PlayCount = 0;           // opens, stopping at its maximum
    bool Completed = false;
    bool Favorite = false;
    bool Unavailable = false;
    std::wstring LibraryVolumeId;  // empty when none was found
};

struct PlaybackHistorySnapshot {
    std::vector<PlaybackHistoryEntry> ContinueWatching;
    std::vector<PlaybackHistoryEntry> RecentlyOpened;
    std::vector<PlaybackHistoryEntry> Favorites;
    std::vector<PlaybackHistoryEntry> RecentlyAdded;
    std::vector<PlaybackHistoryEntry> All;
    std::vector<PlaybackHistoryEntry> Played;
    std::vector<PlaybackHistoryEntry> Started;
    bool Incomplete = false;  // some record did not read, or building stopped part-way
};

namespace PlaybackHistoryStore {

inline constexpr wchar_t kStoreName[] = L"PlaybackHistory";
inline constexpr wchar_t kMutexName[] = L"Local\\Z9IzevaVuvida.PlaybackHistory.Mutations.v1";
inline constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
inline constexpr size_t kKeptActivityEntries = 200;
inline constexpr size_t kKeptSeenOnlyEntries = 2000;

enum class GetResult : int32_t {
    NoEntry = 0,
    Found = 1,
    Unusable = 2,  // lock, registry error, unreadable or another file's record
};

// Updates.
bool RecordOpen(const MediaFileIdentity& identity);
bool RecordProgress(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs);
bool EnsureSeen(const MediaFileIdentity& identity);
bool SetFavorite(const MediaFileIdentity& identity, bool favorite);
bool SetUnavailable(const std::wstring& identityPath, bool unavailable);
bool Remove(const std::wstring& identityPath);
// Favourites survive with their playback data reset; every other entry goes.
bool ClearAll();
// Keeps every favourite, the 200 most recently used and the 2000 most recently seen
// never-used entries. Runs inside the locks of the update that triggers it.
void Prune();

// Records the volume of a present, unchanged file whose entry has none (false, and the
// caller's entry shows it), or deletes the entry of a file gone from the volume it was
// recorded on (true). Takes the journal lock and the store locks itself, after probing.
bool ReconcileWithFileSystem(PlaybackHistoryEntry& entry, const FileVolumeProbe& probe = ProbeFileVolume);

// Queries.
std::vector<PlaybackHistoryEntry> ListContinueWatching(uint64_t limit);
std::vector<PlaybackHistoryEntry> ListRecentlyOpened(uint64_t limit);
std::vector<PlaybackHistoryEntry> ListFavorites(uint64_t limit);
std::vector<PlaybackHistoryEntry> ListRecentlyAdded(uint64_t limit);
std::vector<PlaybackHistoryEntry> ListAll(uint64_t limit);
std::vector<PlaybackHistoryEntry> ListPlayed(uint64_t limit);
std::vector<PlaybackHistoryEntry> ListStarted(uint64_t limit);
PlaybackHistorySnapshot LoadSnapshot(uint64_t limit, bool recentAndFavoritesOnly);
GetResult Get(const MediaFileIdentity& identity, PlaybackHistoryEntry& entry);
bool IsFavorite(const MediaFileIdentity& identity);
bool IsAccessible();

// The orders of the lists: strict, ending with Path ascending by code unit.
bool OrderByLatestAnyTime(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);
bool OrderByLastPlayedThenOpened(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);
bool OrderByLastPlayed(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);
bool OrderByLatestUseThenFirstSeen(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);
bool OrderByLatestUse(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);
bool OrderByLastOpened(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);
bool OrderByFirstSeen(const PlaybackHistoryEntry& a, const PlaybackHistoryEntry& b);

// Record access; the caller holds at least the process-wide mutex.
void ReadAll(std::vector<PlaybackHistoryEntry>& entries, bool* incomplete = nullptr);
bool OpenRecordKey(const MediaFileIdentity& identity, bool forWriting, UniqueHkey& key, DWORD& disposition);
bool ReadRecord(HKEY recordKey, PlaybackHistoryEntry& entry);  // ends with the owner check
bool WriteRecord(HKEY recordKey, const PlaybackHistoryEntry& entry);

}  // namespace PlaybackHistoryStore
