/*
 * Turns plain field values into the bytes of a PSMF file, and builds the records, payloads and
 * frame headers that go into its program stream. Build fills a zeroed header of psOffset bytes and
 * appends the stream. The maps are laid out before the stream table is written, because they
 * supply its offsets and counts, and before the marks, which by default start where the maps end.
 * An optional member that is set replaces the value Build would derive, so a header can contradict
 * its own contents.
 */
#include "PsmfFileWriter.h"

namespace psmftest {

namespace {

// Big-endian: 2048 in 4 bytes is stored as 00 00 08 00. Higher bytes that do not fit are dropped,
// and the string grows with zeros when the field ends past it.
void Put(std::string& out, size_t at, uint64_t value, int bytes) {
    if (out.size() < at + bytes) out.resize(at + bytes, '\0');
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * (bytes - 1 - i)));
}

void PutBytes(std::string& out, size_t at, const std::string& bytes) {
    if (out.size() < at + bytes.size()) out.resize(at + bytes.size(), '\0');
    out.replace(at, bytes.size(), bytes);
}

}  // namespace

void PsmfFileWriter::AddEntryPointMap(size_t streamIndex, std::vector<EpEntry> entries) {
    Maps.push_back({streamIndex, std::move(entries)});
}

std::string PsmfFileWriter::Build() const {
    std::string out(psOffset, '\0');
    PutBytes(out, 0, "PSMF");
    PutBytes(out, 4, version.substr(0, 4));
    Put(out, 8, psOffset, 4);
    Put(out, 12, psSize.value_or(static_cast<uint32_t>(programStream.size())), 4);
    Put(out, 84, startTime, 6);
    Put(out, 90, endTime, 6);
    Put(out, 128, streamCount.value_or(static_cast<uint16_t>(streams.size())), 2);

    std::vector<StreamEntry> table = streams;
    size_t next = 130 + 16 * table.size();
    // Rounds up to a multiple of 16: a table of one stream ends at 146, so the maps start at 160.
    next = (next + 15) & ~size_t{15};
    for (const Map& map : Maps) {
        // streamIndex must be below streams.size() when Build runs. Of two maps for one stream,
        // the later one is pointed at.
        table[map.streamIndex].epOffset = static_cast<uint32_t>(next);
        table[map.streamIndex].epCount = static_cast<uint32_t>(map.entries.size());
        for (size_t i = 0; i < map.entries.size(); ++i) {
            Put(out, next + 10 * i + 2, map.entries[i].pts, 4);
            Put(out, next + 10 * i + 6, map.entries[i].sector, 4);
        }
        next += 10 * map.entries.size();
    }
    for (size_t i = 0; i < table.size(); ++i) {
        const size_t at = 130 + 16 * i;
        Put(out, at, table[i].streamId, 1);
        Put(out, at + 1, table[i].privateId, 1);
        Put(out, at + 4, table[i].epOffset, 4);
        Put(out, at + 8, table[i].epCount, 4);
        Put(out, at + 14, table[i].channels, 1);
        Put(out, at + 15, table[i].rateCode, 1);
    }

    const uint32_t blockLength = markBlockLength.value_or(static_cast<uint32_t>(6 + 40 * marks.size()));
    const uint32_t offset = marksOffset.value_or(marks.empty() ? 0 : static_cast<uint32_t>(next));
    Put(out, 16, offset, 4);
    // The default follows blockLength, so setting markBlockLength changes both fields.
    Put(out, 20, marksSize.value_or(marks.empty() ? 0 : blockLength), 4);
    // A block placed beyond the header area (hostile offsets) is not written.
    if ((!marks.empty() || markBlockLength) && uint64_t{offset} + 6 + 40 * marks.size() <= psOffset) {
        Put(out, offset, blockLength, 4);
        Put(out, offset + 4, markCount.value_or(static_cast<uint16_t>(marks.size())), 2);
        for (size_t i = 0; i < marks.size(); ++i) {
            const size_t at = offset + 6 + 40 * i;
            Put(out, at, marks[i].type, 1);
            // The length is written as given, but at most 24 name bytes are stored, which ends the
            // 40-byte record.
            Put(out, at + 1, marks[i].nameLength.value_or(static_cast<uint8_t>(marks[i].name.size())), 1);
            Put(out, at + 4, marks[i].time, 6);
            PutBytes(out, at + 16, marks[i].name.substr(0, 24));
        }
    }

    // The program stream starts at the PS offset, over anything a hostile header put there.
    out.resize(psOffset);
    out += programStream;
    return out;
}

std::string PesRecord(uint8_t streamId, const std::string& payload, int64_t pts, bool discontinuity) {
    std::string out;
    Put(out, 0, 0x000001, 3);
    Put(out, 3, streamId, 1);
    Put(out, 4, payload.size(), 2);
    Put(out, 6, discontinuity ? 1 : 0, 1);
    Put(out, 7, static_cast<uint64_t>(pts), 8);
    return out + payload;
}

std::string PrivatePayload(uint8_t privateId, const std::string& data) {
    // The list form keeps the zero byte; a C string would end before it.
    return std::string{static_cast<char>(privateId), '\0'} + data;
}

std::string AtracHeader(unsigned rateIndex, unsigned channelConfig, unsigned sizeField) {
    std::string out(8, '\0');
    out[0] = 0x0F;
    out[1] = static_cast<char>(0xD0);
    // rateIndex 1, channelConfig 2 and sizeField 0x12E give 0x29 here and 0x2E in the next byte.
    out[2] = static_cast<char>((rateIndex << 5) | (channelConfig << 2) | ((sizeField >> 8) & 0x3));
    out[3] = static_cast<char>(sizeField & 0xFF);
    return out;
}

}  // namespace psmftest
