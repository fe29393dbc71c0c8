// Per-file resume state (position, duration, completed flag, track choice) in
// HKCU\Software\Q9\Z9IzevaVuvida\PlaybackState, one two-slot record per file, under the
// store's process-wide mutex and the named mutex
// "Local\Z9IzevaVuvida.PlaybackState.Mutations.v1". Any thread may call; callers that
// also need the end-of-file journal lock take it first.
#pragma once

#include "persistence/MediaFileIdentity.h"
#include "persistence/TrackSelection.h"
#include "common/UniqueHkey.h"

#include <windows.h>

#include <cstdint>
#include <string>

struct PlaybackStateRecord {
    std::wstring Path;
    int64_t SizeBytes = 0;
    int64_t LastWriteTicks = 0;
    TrackSelection Tracks;
    int64_t PositionUs = 0;  // 0 <= PositionUs <= DurationUs
    int64_t DurationUs = 0;  // above 0
    int64_t UpdatedFileTime = 0;
    bool Completed = false;
};

namespace PlaybackStateStore {

inline constexpr wchar_t kStoreName[] = L"PlaybackState";
inline constexpr wchar_t kMutexName[] = L"Local\\Z9IzevaVuvida.PlaybackState.Mutations.v1";

enum class LoadResult : int32_t {
    NoRecord = 0,
    Found = 1,
    Unusable = 2,  // lock, registry error, unreadable or another file's record
};

LoadResult Load(const MediaFileIdentity& identity, PlaybackStateRecord& record);
// The UI thread's quick lookup: waits only 25 ms for the named mutex; true exactly
// where Load would give Found.
bool TryLoad(const MediaFileIdentity& identity, PlaybackStateRecord& record);
bool Save(const MediaFileIdentity& identity, int64_t positionUs, int64_t durationUs, const TrackSelection& tracks);
// Position 0 and not completed for every record that can be reset (track choices stay);
// true when every subkey was a record and was reset, or the store does not exist.
bool ResetAllPositions();

// Record access under the caller's locks.
LSTATUS OpenRecordKey(const MediaFileIdentity& identity, bool forWriting, UniqueHkey& key, DWORD& disposition);
bool ReadRecord(HKEY recordKey, PlaybackStateRecord& record);
bool WriteRecord(HKEY recordKey, const PlaybackStateRecord& record);

}  // namespace PlaybackStateStore
