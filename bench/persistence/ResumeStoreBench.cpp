// Save and load of one resume record against the bare registry and mutex calls the store
// has to make for them: the lock, the key opens, the reads of the ownership check and of
// the slot choice, the slot's values and the ActiveSlot flip.
#include "BareRegistryCalls.h"
#include "BenchClock.h"

#include "persistence/PlaybackStateStore.h"

#include <windows.h>

#include <cstdint>

namespace {

using z9bench::BareValue;

// Lies below the key that main deletes first and last, so the bare record is cleared together with
// that tree.
constexpr wchar_t kBareStore[] = L"Software\\Q9\\Z9IzevaVuvida\\BenchBare";
constexpr wchar_t kMutexName[] = L"Local\\Z9IzevaVuvida.Bench.Bare";
// BareSave and BareLoad both take this one list, so the bare load reads back the same values the
// bare save is given. A value added here changes the cost of both sides' baseline.
constexpr BareValue kSlotValues[] = {
    {L"Path", REG_SZ},
    {L"SizeBytes", REG_QWORD},
    {L"LastWriteTicks", REG_QWORD},
    {L"PositionUs", REG_QWORD},
    {L"DurationUs", REG_QWORD},
    {L"UpdatedFileTime", REG_QWORD},
    {L"Completed", REG_DWORD},
    {L"AudioTrackKey", REG_SZ},
    {L"SubtitleTrackKey", REG_SZ},
    {L"AudioTrackLabel", REG_SZ},
    {L"SubtitleTrackLabel", REG_SZ},
    {L"ExternalSubtitlePath", REG_SZ},
    {L"AudioTrackIndex", REG_QWORD},
    {L"SubtitleTrackIndex", REG_QWORD},
    {L"SelectedAudio", REG_DWORD},
    {L"SelectedSubtitle", REG_DWORD},
    {L"SubtitlesDisabled", REG_DWORD},
};
const wchar_t kPath[] = L"C:\\VIDEOS\\BENCH.MKV";

bool BareSave(uint64_t position) { return z9bench::BareSave(kMutexName, kBareStore, kSlotValues, kPath, position); }

// Takes the mutex, opens the store and then the record, and reads the slot values. True only when
// each of these steps succeeds.
bool BareLoad() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    if (mutex == nullptr) return false;
    // A wait that ends without ownership after 500 ms leaves ok false, which skips the registry
    // calls below.
    bool ok = WaitForSingleObject(mutex, 500) == WAIT_OBJECT_0;
    HKEY store, record;
    if (ok && RegOpenKeyExW(HKEY_CURRENT_USER, kBareStore, 0, KEY_READ, &store) == ERROR_SUCCESS) {
        if (RegOpenKeyExW(store, L"0123456789ABCDEF", 0, KEY_READ, &record) == ERROR_SUCCESS) {
            ok = z9bench::BareReadRecord(record, kSlotValues);
            RegCloseKey(record);
        } else {
            // ok is still true from the wait here, so a missing record has to clear it.
            ok = false;
        }
        RegCloseKey(store);
    } else {
        ok = false;
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return ok;
}

}  // namespace

int main() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    const MediaFileIdentity identity{kPath, 123456789, 987654321};
    TrackSelection tracks;
    // All five strings get the same path, so the product's save carries real text in each of them.
    tracks.AudioTrackKey = tracks.SubtitleTrackKey = tracks.AudioTrackLabel = tracks.SubtitleTrackLabel =
        tracks.ExternalSubtitlePath = kPath;
    constexpr int64_t kDuration = 7'200'000'000;
    // Shared by both sides and raised before each save, so successive saves carry different
    // positions: the warm-up uses 1 to 4 and the first timed save gets 5.
    int64_t position = 0;
    // Two writes each, so both slots exist before timing starts.
    for (int i = 0; i < 2; ++i) {
        PlaybackStateStore::Save(identity, ++position, kDuration, tracks);
        BareSave(++position);
    }

    // The remainder keeps the position below the duration however many saves run.
    const auto save = z9bench::RunPairs(
        15, 20, [&] { return PlaybackStateStore::Save(identity, ++position % kDuration, kDuration, tracks); },
        [&] { return BareSave(++position % kDuration); });
    PlaybackStateRecord record;
    // Has to follow the saves, which leave the record each side looks up. Any result but Found
    // makes the product's call return false.
    const auto load = z9bench::RunPairs(
        15, 20, [&] { return PlaybackStateStore::Load(identity, record) == PlaybackStateStore::LoadResult::Found; },
        [] { return BareLoad(); });

    z9bench::Summary summary;
    summary.Ratio("PlaybackStateStore::Save", save, 1.5);
    summary.Ratio("PlaybackStateStore::Load", load, 1.5);
    summary.Ratio("Save + Load", z9bench::Sum(save, load), 1.5);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    return summary.Finish();
}
