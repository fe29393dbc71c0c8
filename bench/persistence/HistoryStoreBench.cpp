// History list queries over 2,200 entries and one progress update, against the bare
// registry calls they have to make: the enumeration of the store with the read of each
// record's newest slot, and the locked save of one record.
#include "BareRegistryCalls.h"
#include "BenchClock.h"

#include "persistence/PlaybackHistoryStore.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace {

using z9bench::BareValue;

// Both stores lie under the key that main deletes before seeding and again at the end, so each run
// starts from its own records.
constexpr wchar_t kStorePath[] = L"Software\\Q9\\Z9IzevaVuvida\\PlaybackHistory";
constexpr wchar_t kBareStore[] = L"Software\\Q9\\Z9IzevaVuvida\\BenchBare";
constexpr wchar_t kBareMutex[] = L"Local\\Z9IzevaVuvida.Bench.Bare";
constexpr size_t kEntries = 2200;
// The names must match what the store writes into a slot, because a single missing value makes
// BareReadSlot fail. With 13 values, two of them strings that are sized first, one slot costs 18
// queries: two markers, the version and 15 for the values.
constexpr BareValue kSlotValues[] = {
    {L"Path", REG_SZ},
    {L"SizeBytes", REG_QWORD},
    {L"LastWriteTicks", REG_QWORD},
    {L"PositionUs", REG_QWORD},
    {L"DurationUs", REG_QWORD},
    {L"LastOpenedFileTime", REG_QWORD},
    {L"LastPlayedFileTime", REG_QWORD},
    {L"PlayCount", REG_QWORD},
    {L"Completed", REG_DWORD},
    {L"Favorite", REG_DWORD},
    {L"FirstSeenFileTime", REG_QWORD},
    {L"Unavailable", REG_DWORD},
    {L"LibraryVolumeId", REG_SZ},
};

// True when every record of the store was read.
bool BareEnumerate() {
    HKEY store;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kStorePath, 0, KEY_READ, &store) != ERROR_SUCCESS) return false;
    // A record costs 21 queries: two for ActiveSlot, 18 for the slot and one for OwnerPath, so a
    // pass over 2,200 records makes 46,200.
    const size_t read =
        z9bench::BareReadSubkeys(store, [](HKEY record) { return z9bench::BareReadRecord(record, kSlotValues); });
    RegCloseKey(store);
    // The enumeration ends at its first error and skips keys that will not open, so only the exact
    // count shows a complete pass.
    return read == kEntries;
}

}  // namespace

int main() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    for (size_t i = 0; i < kEntries; ++i) {
        PlaybackHistoryEntry e;
        e.Path = L"C:\\VIDEOS\\LIBRARY\\CLIP " + std::to_wstring(i) + L".MP4";
        e.SizeBytes = 1000 + i;
        e.LastWriteTicks = 2000 + i;
        e.FirstSeenFileTime = 133'000'000'000'000'000ULL + i;
        // Every fourth entry stays unopened with a play count of 0, and every third has no
        // duration or position, so the lists get mixed records.
        if (i % 4 != 0) e.LastOpenedFileTime = e.LastPlayedFileTime = e.FirstSeenFileTime + 10;
        e.DurationUs = i % 3 ? 600'000'000 : 0;
        e.PositionUs = e.DurationUs / 2;
        e.PlayCount = e.LastOpenedFileTime ? 1 : 0;
        e.Favorite = i % 50 == 0;
        e.LibraryVolumeId = L"\\\\?\\VOLUME{00000000-0000-0000-0000-000000000043}\\";
        UniqueHkey key;
        DWORD disposition;
        PlaybackHistoryStore::OpenRecordKey({e.Path, e.SizeBytes, e.LastWriteTicks}, true, key, disposition);
        PlaybackHistoryStore::WriteRecord(key.Get(), e);
    }
    // The identity of the entry seeded with i = 7 (1000 + 7, 2000 + 7), so progress goes to a
    // record that is already stored.
    const MediaFileIdentity playing{L"C:\\VIDEOS\\LIBRARY\\CLIP 7.MP4", 1007, 2007};
    const wchar_t* volume = L"\\\\?\\VOLUME{00000000-0000-0000-0000-000000000043}\\";
    int64_t position = 0;
    // The first save finds no ActiveSlot and writes Slot0, the second writes Slot1. Timed saves
    // then always have a complete record to read first.
    for (int i = 0; i < 2; ++i) {
        z9bench::BareSave(kBareMutex, kBareStore, kSlotValues, volume, ++position);
    }

    const auto list = z9bench::RunPairs(
        9, 1, [] { return PlaybackHistoryStore::ListAll(PlaybackHistoryStore::kNoLimit).size() == kEntries; },
        [] { return BareEnumerate(); });
    // The baseline is still one enumeration, so building several lists has to fit within the cost
    // of about one pass over the registry.
    const auto snapshot = z9bench::RunPairs(
        9, 1,
        [] {
            const PlaybackHistorySnapshot lists =
                PlaybackHistoryStore::LoadSnapshot(PlaybackHistoryStore::kNoLimit, false);
            return !lists.Incomplete && lists.All.size() == kEntries;
        },
        [] { return BareEnumerate(); });
    // Both sides advance the same counter, so no save repeats the previous value; the modulo keeps
    // the position below the duration.
    const auto progress = z9bench::RunPairs(
        11, 20, [&] { return PlaybackHistoryStore::RecordProgress(playing, ++position % 600'000'000, 600'000'000); },
        [&] { return z9bench::BareSave(kBareMutex, kBareStore, kSlotValues, volume, ++position); });

    z9bench::Summary summary;
    summary.Ratio("PlaybackHistoryStore::ListAll (2200 entries)", list, 1.5);
    summary.Ratio("PlaybackHistoryStore::LoadSnapshot (7 lists)", snapshot, 1.5);
    summary.Ratio("PlaybackHistoryStore::RecordProgress", progress, 1.5);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    return summary.Finish();
}
