// Test equipment: builds PSMF files of every shape the plug-in must handle, valid or
// hostile, and the program-stream records the scripted "ps" demuxer reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psmftest {

struct StreamEntry {
    uint8_t streamId = 0xE0;
    uint8_t privateId = 0;
    uint32_t epOffset = 0;  // raw fields; a map added with AddEntryPointMap fills them
    uint32_t epCount = 0;
    uint8_t channels = 0;
    uint8_t rateCode = 0;
};

struct EpEntry {
    uint32_t pts;
    uint32_t sector;
};

struct Mark {
    uint8_t type = 0x05;
    std::string name;
    uint64_t time = 0;                                 // 90 kHz, absolute
    std::optional<uint8_t> nameLength = std::nullopt;  // default: name.size()
};

class PsmfFileWriter {
public:
    std::string version = "0015";
    uint32_t psOffset = 2048;
    std::optional<uint32_t> psSize;  // default: programStream.size()
    uint64_t startTime = 90000;
    uint64_t endTime = 90000 + 60 * 90000;  // one minute
    std::vector<StreamEntry> streams;
    std::optional<uint16_t> streamCount;  // default: streams.size()
    std::vector<Mark> marks;
    std::optional<uint32_t> marksOffset;  // default: placed after the maps (0 without marks)
    std::optional<uint32_t> marksSize;
    std::optional<uint32_t> markBlockLength;
    std::optional<uint16_t> markCount;
    std::string programStream;

    // Places `entries` in the header area and points stream `streamIndex` at them.
    void AddEntryPointMap(size_t streamIndex, std::vector<EpEntry> entries);
    std::string Build() const;

private:
    struct Map {
        size_t streamIndex;
        std::vector<EpEntry> entries;
    };
    std::vector<Map> Maps;
};

// One record of the scripted program stream: 00 00 01 id, 16-bit payload length,
// flags (bit 0: discontinuity), 64-bit PTS (0: none), payload.
std::string PesRecord(uint8_t streamId, const std::string& payload, int64_t pts = 0, bool discontinuity = false);
constexpr size_t PesRecordHeaderSize = 15;

// Payload of private stream 1 for sub-stream `privateId`: the id, a padding byte, data.
std::string PrivatePayload(uint8_t privateId, const std::string& data);

// 8-byte ATRAC3plus frame header (sync, rate index, channel configuration, size field).
std::string AtracHeader(unsigned rateIndex, unsigned channelConfig, unsigned sizeField);

}  // namespace psmftest
