// A pending end-of-file update and its checksummed little-endian blob, the form in which
// the end-of-file journal stores it. Plain values and stateless helpers: any thread.
#pragma once

#include "persistence/MediaFileIdentity.h"
#include "persistence/TrackSelection.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct TerminalIntent {
    MediaFileIdentity Identity;       // IdentityPath must not be empty
    TrackSelection Tracks;            // kept in the completed resume record
    int64_t PositionUs = 0;           // the completed position: the media duration, above 0
    uint64_t WatchSessionSerial = 0;  // of the end-of-stream record; not 0
    uint64_t UpdatedFileTime = 0;     // FILETIME stamp of the intent; not 0
};

inline constexpr size_t kMaxIntentBlobBytes = 1'048'576;
inline constexpr size_t kMaxIntentStringUnits = 0x80000;

// Reflected CRC-32 (polynomial 0xEDB88320), preset 0xFFFFFFFF, result inverted.
uint32_t Crc32(const uint8_t* bytes, size_t length);

// Appends little-endian fields to a blob of at most kMaxIntentBlobBytes.
class BlobWriter {
public:
    void AppendU32(uint32_t value);
    void AppendU64(uint64_t value);
    // A count and the UTF-16LE units; false for a string that is too long, holds a 0 unit
    // or would grow the blob past its limit.
    bool AppendString(const std::wstring& text);
    std::vector<uint8_t>& Bytes() { return Data; }

private:
    std::vector<uint8_t> Data;
};

// The IntentV2 blob of `intent`; false (and `blob` untouched) for an intent that must not
// be stored or does not fit.
bool EncodeTerminalIntent(const TerminalIntent& intent, std::vector<uint8_t>& blob);
