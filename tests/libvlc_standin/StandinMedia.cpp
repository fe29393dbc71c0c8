/*
 * Turns the text of a test media file into a MediaDescriptor, and writes such files.
 * ParseMediaDescriptor checks the marker line, resets the descriptor to its defaults and then
 * applies the lines in file order, so a later line overrides an earlier one for single values
 * while tracks, codec descriptions and log lines add up. Split and Number do the low-level reading
 * and are lenient: a list with the wrong number of parts is skipped, and text that is no number
 * counts as 0. Only the closing check on size, frame rate and duration rejects a file after its
 * marker was accepted.
 */
#include "StandinMedia.h"

#include <windows.h>

#include <cstdlib>
#include <sstream>

namespace standin {

namespace {

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    // getline reports no empty part after a final separator, so it is added here: "1|x|" gives
    // "1", "x" and "". Empty text gives no parts at all.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// Reads the leading digits and ignores the rest: "12ms" is 12, "ms" is 0.
int64_t Number(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

bool ParseTrack(const std::string& value, TrackDescription& track) {
    const auto parts = Split(value, '|');
    // The last three fields are optional and keep their defaults when left out, but one that is
    // present and empty reads as 0. "1|English|en|mp4a||6" has six parts: an empty description, 6
    // channels and the default rate of 48000.
    if (parts.size() < 4 || parts.size() > 7) return false;
    track.Id = static_cast<int>(Number(parts[0]));
    track.Name = parts[1];
    track.Language = parts[2];
    track.Codec = parts[3];
    if (parts.size() > 4) track.Description = parts[4];
    if (parts.size() > 5) track.Channels = static_cast<unsigned>(Number(parts[5]));
    if (parts.size() > 6) track.Rate = static_cast<unsigned>(Number(parts[6]));
    return true;
}

void ParseMastering(const std::string& value, Hdr10Mastering& mastering) {
    const auto parts = Split(value, ',');
    // All or nothing: with any other count the record keeps the values it had, so a list is never
    // half applied.
    if (parts.size() != 12) return;
    for (int i = 0; i < 8; ++i) mastering.Primaries[i] = static_cast<uint16_t>(Number(parts[i]));
    mastering.MaxLuminance = static_cast<uint32_t>(Number(parts[8]));
    mastering.MinLuminance = static_cast<uint32_t>(Number(parts[9]));
    mastering.MaxCll = static_cast<uint16_t>(Number(parts[10]));
    mastering.MaxFall = static_cast<uint16_t>(Number(parts[11]));
}

}  // namespace

int SourceTransfer(const MediaDescriptor& media) {
    // No transfer name maps to 0, so 0 can stand for "not given". The defaults below are the codes
    // of pq (6) and bt709 (5) in the parser's table.
    if (media.Transfer != 0) return media.Transfer;
    return media.Hdr10 ? 6 : 5;
}

bool ParseMediaDescriptor(const std::string& bytes, MediaDescriptor& media) {
    std::istringstream in(bytes);
    std::string line;
    if (!std::getline(in, line)) return false;
    // Accepts files with CRLF line ends, since getline strips only the line feed. The marker would
    // not match otherwise.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != MediaMagic) return false;

    media = MediaDescriptor{};
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Splits at the first equals sign, so a value may contain more of them. Keys and values
        // are not trimmed: "fps = 30" has the key "fps " and is ignored.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "duration") media.DurationMs = Number(value);
        else if (key == "width") media.Width = static_cast<unsigned>(Number(value));
        else if (key == "height") media.Height = static_cast<unsigned>(Number(value));
        else if (key == "sar") {
            const auto parts = Split(value, ':');
            if (parts.size() == 2) {
                media.SarNum = static_cast<unsigned>(Number(parts[0]));
                media.SarDen = static_cast<unsigned>(Number(parts[1]));
            }
        } else if (key == "fps") media.Fps = static_cast<unsigned>(Number(value));
        else if (key == "seekable") media.Seekable = Number(value) != 0;
        else if (key == "keyframe") media.KeyframeMs = Number(value);
        else if (key == "video") media.VideoCodec = value;
        else if (key == "bitrate") media.Bitrate = static_cast<uint32_t>(Number(value));
        else if (key == "hdr10") media.Hdr10 = Number(value) != 0;
        else if (key == "mastering") ParseMastering(value, media.Mastering);
        else if (key == "mastering_at") {
            const size_t bar = value.find('|');
            if (bar != std::string::npos) {
                media.MasteringChangeAtMs = Number(value.substr(0, bar));
                ParseMastering(value.substr(bar + 1), media.ChangedMastering);
            }
        } else if (key == "renderer_status") {
            const auto parts = Split(value, ',');
            if (parts.size() == 2) {
                media.HasRendererStatus = true;
                for (int i = 0; i < 2; ++i) media.RendererStatus[i] = static_cast<uint8_t>(Number(parts[i]));
            }
        } else if (key == "report_byte") {
            // A flag of its own, because 0 is a valid byte to report.
            media.HasReportByte = true;
            media.ReportByte = static_cast<uint8_t>(Number(value));
        } else if (key == "slow_start") media.SlowStartMs = Number(value);
        else if (key == "stall_at") media.StallAtMs = Number(value);
        else if (key == "error_at") media.ErrorAtMs = Number(value);
        else if (key == "subtitle_autoselect_at") media.SubtitleAutoselectAtMs = Number(value);
        else if (key == "hang_stop") media.HangStopMs = Number(value);
        else if (key == "hang_release") media.HangReleaseMs = Number(value);
        else if (key == "length_known_at") media.LengthKnownAtMs = Number(value);
        else if (key == "stats") media.HasStatistics = Number(value) != 0;
        else if (key == "audio_bitrate") media.AudioBitrate = static_cast<uint32_t>(Number(value));
        else if (key == "refuse_d3d11") media.RefuseD3d11 = Number(value) != 0;
        else if (key == "thumbnail_ms") media.ThumbnailMs = Number(value);
        else if (key == "thumbnail_alpha") media.ThumbnailAlpha = static_cast<unsigned>(Number(value)) & 0xFF;
        else if (key == "thumbnail_type") media.ThumbnailType = static_cast<int>(Number(value));
        else if (key == "thumbnail_short") media.ThumbnailShortBuffer = Number(value) != 0;
        else if (key == "transfer") {
            static const std::pair<const char*, int> kTransfers[] = {
                {"linear", 1}, {"srgb", 2}, {"bt709", 5}, {"pq", 6}, {"hlg", 8}};
            // An unknown name matches nothing and leaves the transfer as it was.
            for (const auto& [name, code] : kTransfers)
                if (value == name) media.Transfer = code;
        } else if (key == "frame_stall_at") {
            media.FrameStallAtMs = Number(value);
        } else if (key == "update_in_frame") {
            media.UpdateInFrameEvery = static_cast<unsigned>(Number(value));
        } else if (key == "resize_at") {
            const auto parts = Split(value, '|');
            if (parts.size() == 3) {
                media.ResizeAtMs = Number(parts[0]);
                media.ResizeWidth = static_cast<unsigned>(Number(parts[1]));
                media.ResizeHeight = static_cast<unsigned>(Number(parts[2]));
            }
        } else if (key == "dark_at") {
            const auto parts = Split(value, '|');
            if (parts.size() == 2) {
                media.DarkFromMs = Number(parts[0]);
                // Keeps the low byte, so 300 becomes 44.
                media.DarkLevel = static_cast<unsigned>(Number(parts[1])) & 0xFF;
            }
        } else if (key == "caption_box") {
            const auto parts = Split(value, ',');
            if (parts.size() == 4) {
                media.HasCaptionBox = true;
                for (int i = 0; i < 4; ++i) media.CaptionBox[i] = static_cast<unsigned>(Number(parts[i]));
            }
        } else if (key == "audio" || key == "subtitle") {
            TrackDescription track;
            if (ParseTrack(value, track)) (key == "audio" ? media.Audio : media.Subtitles).push_back(track);
        } else if (key == "codec_description") {
            // Cut at the first bar only, so the description itself may contain bars.
            const size_t bar = value.find('|');
            if (bar != std::string::npos)
                media.CodecDescriptions.emplace_back(value.substr(0, bar), value.substr(bar + 1));
        } else if (key == "log") {
            const auto parts = Split(value, '|');
            if (parts.size() >= 3) {
                // The text is taken from the raw value, not from parts[2], so that it may contain
                // bars. In "core|2|a|b" it starts at 4 + 1 + 2 = 7, past both fields and their
                // bars, and is "a|b".
                LogLine log{parts[0], static_cast<int>(Number(parts[1])),
                            value.substr(parts[0].size() + parts[1].size() + 2)};
                media.Logs.push_back(log);
            }
        }
    }
    // Also catches unreadable numbers: "fps=fast" reads as 0 and the file is refused. A missing
    // line passes, because its default is above 0.
    if (media.Width == 0 || media.Height == 0 || media.Fps == 0 || media.DurationMs <= 0) return false;
    // A keyframe interval of 0 or less is replaced by the default and does not reject the file.
    if (media.KeyframeMs <= 0) media.KeyframeMs = 1000;
    return true;
}

bool WriteStandinMedia(const std::wstring& path, const std::string& lines) {
    // With no lines the file holds just the marker, which parses to a descriptor of defaults.
    const std::string bytes = std::string(MediaMagic) + "\n" + lines + (lines.empty() ? "" : "\n");
    // Share mode 0 keeps others from opening the file until it is complete, and CREATE_ALWAYS
    // replaces an existing one.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as failure too. The handle is closed either way, and the partial file
    // stays on disk.
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(file);
    return ok;
}

uint32_t Fourcc(const std::string& text) {
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) {
        // Short text is padded with spaces and anything past four characters is ignored. "h264"
        // gives 0x34363268, "dts" gives 0x20737464. The unsigned char keeps a byte above 0x7F from
        // sign-extending over the others.
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
        code |= static_cast<uint32_t>(c) << (8 * i);
    }
    return code;
}

}  // namespace standin
