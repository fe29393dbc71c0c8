/*
 * Turns a TerminalIntent into the byte blob the journal stores and supplies the CRC-32 that
 * protects it. EncodeTerminalIntent checks the required fields, appends everything little-endian
 * through BlobWriter, and adds the checksum last. ParseIntent reads the same layout back, so field
 * order, flag bits and version must change on both sides together.
 */
#include "persistence/TerminalIntent.h"

#include <array>

namespace {

constexpr uint8_t kMagic[4] = {'Q', '9', 'T', 'J'};
constexpr uint32_t kBlobVersion = 2;

// Builds the table for the reflected CRC-32 polynomial at compile time; each entry is the effect
// of shifting one byte value through eight bits.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

// Standard CRC-32 with an all-ones start and a final inversion: the ASCII text 123456789 gives
// 0xCBF43926, and zero length gives 0.
uint32_t Crc32(const uint8_t* bytes, size_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i) {
        crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

void BlobWriter::AppendU32(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        Data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void BlobWriter::AppendU64(uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        Data.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

bool BlobWriter::AppendString(const std::wstring& text) {
    // All checks run before anything is appended, so a refused string adds no bytes. Embedded
    // nulls are refused because ReadString rejects them.
    if (text.size() > kMaxIntentStringUnits || text.find(L'\0') != std::wstring::npos ||
        Data.size() + 4 + text.size() * 2 > kMaxIntentBlobBytes) {
        return false;
    }
    // The prefix counts UTF-16 units, not bytes: "ab" becomes 02 00 00 00 61 00 62 00.
    AppendU32(static_cast<uint32_t>(text.size()));
    for (const wchar_t unit : text) {
        Data.push_back(static_cast<uint8_t>(unit & 0xFF));
        Data.push_back(static_cast<uint8_t>((unit >> 8) & 0xFF));
    }
    return true;
}

bool EncodeTerminalIntent(const TerminalIntent& intent, std::vector<uint8_t>& blob) {
    if (intent.Identity.IdentityPath.empty() || intent.PositionUs <= 0 || intent.WatchSessionSerial == 0 ||
        intent.UpdatedFileTime == 0) {
        return false;
    }
    try {
        BlobWriter writer;
        writer.Bytes().reserve(256);
        writer.Bytes().insert(writer.Bytes().end(), std::begin(kMagic), std::end(kMagic));
        writer.AppendU32(kBlobVersion);
        writer.AppendU64(static_cast<uint64_t>(intent.Identity.SizeBytes));
        writer.AppendU64(static_cast<uint64_t>(intent.Identity.LastWriteTicks));
        writer.AppendU64(static_cast<uint64_t>(intent.PositionUs));
        writer.AppendU64(intent.WatchSessionSerial);
        writer.AppendU64(intent.UpdatedFileTime);
        writer.AppendU64(static_cast<uint64_t>(intent.Tracks.AudioTrackIndex));
        writer.AppendU64(static_cast<uint64_t>(intent.Tracks.SubtitleTrackIndex));
        // Selected audio with subtitles disabled gives 1 | 4 = 5.
        writer.AppendU32((intent.Tracks.SelectedAudio ? 1u : 0u) | (intent.Tracks.SelectedSubtitle ? 2u : 0u) |
                         (intent.Tracks.SubtitlesDisabled ? 4u : 0u));
        for (const std::wstring* text :
             {&intent.Identity.IdentityPath, &intent.Tracks.AudioTrackKey, &intent.Tracks.SubtitleTrackKey,
              &intent.Tracks.AudioTrackLabel, &intent.Tracks.SubtitleTrackLabel, &intent.Tracks.ExternalSubtitlePath}) {
            if (!writer.AppendString(*text)) {
                return false;
            }
        }
        // AppendString's limit leaves out the checksum, so its 4 bytes are accounted for here.
        if (writer.Bytes().size() + 4 > kMaxIntentBlobBytes) {
            return false;
        }
        // Covers every byte before it, magic and version included.
        writer.AppendU32(Crc32(writer.Bytes().data(), writer.Bytes().size()));
        blob = std::move(writer.Bytes());
        return true;
    } catch (...) {
        return false;
    }
}
