// Save and load of one resume record against the bare registry and mutex calls the store
// has to make for them: the lock, the key opens, the reads of the ownership check and of
// the slot choice, the slot's values and the ActiveSlot flip.
#include "BenchClock.h"

#include "persistence/PlaybackStateStore.h"

#include <windows.h>

#include <cstdint>

namespace {

constexpr wchar_t kBareStore[] = L"Software\\Q9\\Z9IzevaVuvida\\BenchBare";
constexpr wchar_t kMutexName[] = L"Local\\Z9IzevaVuvida.Bench.Bare";

struct Value {
    const wchar_t* Name;
    DWORD Type;
};
constexpr Value kSlotValues[] = {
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

// Reads one slot the way the store must: marker, version, every value (strings sized
// first), marker again.
void BareReadSlot(HKEY record, const wchar_t* slotName) {
    HKEY slot;
    if (RegOpenKeyExW(record, slotName, 0, KEY_READ, &slot) != ERROR_SUCCESS) return;
    BYTE buffer[512];
    DWORD type, size = sizeof(buffer);
    RegQueryValueExW(slot, L"WriteInProgress", nullptr, &type, buffer, &size);
    size = sizeof(buffer);
    RegQueryValueExW(slot, L"Version", nullptr, &type, buffer, &size);
    for (const Value& value : kSlotValues) {
        if (value.Type == REG_SZ) {
            RegQueryValueExW(slot, value.Name, nullptr, &type, nullptr, &size);
        }
        size = sizeof(buffer);
        RegQueryValueExW(slot, value.Name, nullptr, &type, buffer, &size);
    }
    size = sizeof(buffer);
    RegQueryValueExW(slot, L"WriteInProgress", nullptr, &type, buffer, &size);
    RegCloseKey(slot);
}

DWORD BareActiveSlot(HKEY record) {
    DWORD type, value = 0, size = sizeof(value);
    RegQueryValueExW(record, L"ActiveSlot", nullptr, &type, nullptr, nullptr);
    RegQueryValueExW(record, L"ActiveSlot", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    return value & 1;
}

void BareSave(uint64_t position) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    WaitForSingleObject(mutex, 500);
    HKEY store, record, slot;
    RegCreateKeyExW(HKEY_CURRENT_USER, kBareStore, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &store, nullptr);
    RegCreateKeyExW(store, L"0123456789ABCDEF", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &record, nullptr);
    const wchar_t* slots[2] = {L"Slot0", L"Slot1"};
    BareReadSlot(record, slots[BareActiveSlot(record)]);  // ownership check
    const DWORD active = BareActiveSlot(record);           // slot choice
    BareReadSlot(record, slots[active]);
    const DWORD target = 1 - active;
    RegCreateKeyExW(record, slots[target], 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &slot, nullptr);
    DWORD one = 1, zero = 0, version = 2;
    RegSetValueExW(slot, L"WriteInProgress", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4);
    for (const Value& value : kSlotValues) {
        if (value.Type == REG_SZ) {
            RegSetValueExW(slot, value.Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(kPath), sizeof(kPath));
        } else if (value.Type == REG_QWORD) {
            RegSetValueExW(slot, value.Name, 0, REG_QWORD, reinterpret_cast<BYTE*>(&position), 8);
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

void BareLoad() {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, kMutexName);
    WaitForSingleObject(mutex, 500);
    HKEY store, record;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kBareStore, 0, KEY_READ, &store) == ERROR_SUCCESS) {
        if (RegOpenKeyExW(store, L"0123456789ABCDEF", 0, KEY_READ, &record) == ERROR_SUCCESS) {
            const wchar_t* slots[2] = {L"Slot0", L"Slot1"};
            BareReadSlot(record, slots[BareActiveSlot(record)]);
            RegQueryValueExW(record, L"OwnerPath", nullptr, nullptr, nullptr, nullptr);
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

    const double bareSave = z9bench::MedianNanosPerCall(11, 20, [&] { BareSave(++position % kDuration); });
    const double storeSave = z9bench::MedianNanosPerCall(
        15, 40, [&] { PlaybackStateStore::Save(identity, ++position % kDuration, kDuration, tracks); });
    const double bareLoad = z9bench::MedianNanosPerCall(11, 20, [] { BareLoad(); });
    PlaybackStateRecord record;
    const double storeLoad =
        z9bench::MedianNanosPerCall(11, 20, [&] { PlaybackStateStore::Load(identity, record); });

    z9bench::Report("PlaybackStateStore::Save", storeSave, bareSave, 1.5);
    z9bench::Report("PlaybackStateStore::Load", storeLoad, bareLoad, 1.5);
    z9bench::Report("Save + Load", storeSave + storeLoad, bareSave + bareLoad, 1.5);
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida");
    return 0;
}
