// Save and load of one resume record against the bare registry and mutex calls the store
// has to make for them: the lock, the key opens, the reads of the ownership check and of
// the slot choice, the slot's values and the ActiveSlot flip.
#include "BareRegistryCalls.h"
#include "BenchClock.h"
#include "InterleavedTiming.h"

#include "persistence/PlaybackStateStore.h"

#include <windows.h>

#include <cstdint>

namespace {

using z9bench::BareValue;

constexpr wchar_t kBareStore[] = L"Software\\Q9\\Z9IzevaVuvida\\BenchBare";
constexpr wchar_t kMutexName[] = L"Local\\Z9IzevaVuvida.Bench.Bare";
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

void BareSave(uint64_t position) { z9bench::BareSave(kMutexName, kBareStore, kSlotValues, kPath, position); }

void BareLoad() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    WaitForSingleObject(mutex, 500);
    HKEY store, record;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kBareStore, 0, KEY_READ, &store) == ERROR_SUCCESS) {
        if (RegOpenKeyExW(store, L"0123456789ABCDEF", 0, KEY_READ, &record) == ERROR_SUCCESS) {
            z9bench::BareReadRecord(record, kSlotValues);
            RegCloseKey(record);
        }
        RegCloseKey(store);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
}

}  // namespace

int main() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    const MediaFileIdentity identity{kPath, 123456789, 987654321};
    TrackSelection tracks;
    tracks.AudioTrackKey = tracks.SubtitleTrackKey = tracks.AudioTrackLabel = tracks.SubtitleTrackLabel =
        tracks.ExternalSubtitlePath = kPath;
    constexpr int64_t kDuration = 7'200'000'000;
    int64_t position = 0;
    // Two writes each, so both slots exist before timing starts.
    for (int i = 0; i < 2; ++i) {
        PlaybackStateStore::Save(identity, ++position, kDuration, tracks);
        BareSave(++position);
    }

    const auto save = z9bench::InterleavedMedians(
        15, 20, [&] { PlaybackStateStore::Save(identity, ++position % kDuration, kDuration, tracks); },
        [&] { BareSave(++position % kDuration); });
    PlaybackStateRecord record;
    const auto load = z9bench::InterleavedMedians(
        15, 20, [&] { PlaybackStateStore::Load(identity, record); }, [] { BareLoad(); });

    z9bench::Report("PlaybackStateStore::Save", save.MeasuredNs, save.BaselineNs, 1.5);
    z9bench::Report("PlaybackStateStore::Load", load.MeasuredNs, load.BaselineNs, 1.5);
    z9bench::Report("Save + Load", save.MeasuredNs + load.MeasuredNs, save.BaselineNs + load.BaselineNs, 1.5);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    return 0;
}
