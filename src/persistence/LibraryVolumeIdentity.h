// The volume a media file lives on, as "\\?\VOLUME{GUID}\" in upper case, and the probe
// that tells a file deleted from a mounted volume from one whose volume is absent. File
// system only (no registry, no locks, no state); any thread, before any store lock.
#pragma once

#include "persistence/MediaFileIdentity.h"
#include "common/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

struct VolumeProbeResult {
    std::wstring VolumeId;  // of the file, or of the nearest existing folder above a missing one
    bool IsFile = false;
    bool SizeAndTimeMatch = false;
    bool MissingOnMountedVolume = false;
};

// Sets the thread's error mode for its scope (no critical-error or open-file boxes) and
// restores the previous one when setting it succeeded.
class ThreadErrorModeGuard {
public:
    explicit ThreadErrorModeGuard(DWORD mode);
    ~ThreadErrorModeGuard();
    ThreadErrorModeGuard(const ThreadErrorModeGuard&) = delete;
    ThreadErrorModeGuard& operator=(const ThreadErrorModeGuard&) = delete;

private:
    DWORD Previous = 0;
    bool Changed = false;
};

std::wstring GetVolumeGuidOfHandle(HANDLE handle);
// Only drive-letter paths on removable or fixed drives are probed; anything else is the
// empty result.
VolumeProbeResult ProbeFileVolume(const std::wstring& path, int64_t sizeBytes, int64_t lastWriteTicks);
// The volume id of an existing, unchanged file; empty otherwise. Never throws.
std::wstring LibraryVolumeIdOf(const MediaFileIdentity& identity);

// What the history store asks of the file system; the system one is ProbeFileVolume.
// Tests hand in volume facts that Wine cannot produce (its volume GUIDs follow the drive
// letter, so a volume never changes under a letter there).
using FileVolumeProbe =
    std::function<VolumeProbeResult(const std::wstring& path, int64_t sizeBytes, int64_t lastWriteTicks)>;
