// Media, tracks and codec descriptions of the stand-in libVLC engine.
#include "StandinInternal.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace {

// file:/// URI of a path, as libVLC makes it: separators become '/', every byte
// outside the unreserved set is percent-encoded.
std::string PathToMrl(const std::string& path) {
    std::string mrl = "file:///";
    // Bytes are taken as unsigned because std::isalnum is undefined for negative values, and a
    // signed byte over 0x7F would print as more than two hex digits.
    for (unsigned char c : path) {
        if (c == '\\') c = '/';
        if (std::isalnum(c) || std::strchr("-._~/:!$&'()*+,;=@", c)) {
            mrl += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            mrl += escaped;
        }
    }
    return mrl;
}

// Appends the file's content to bytes. False means that the path is not valid UTF-8 or that the
// file could not be opened; an empty file gives true with nothing appended.
bool ReadFileUtf8Path(const std::string& path, std::string& bytes) {
    // A length of -1 makes the call count the terminating null as well, so even an empty path
    // gives 1 and a result of 0 means a failed conversion.
    const int wideLength = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (wideLength <= 0) return false;
    std::wstring wide(static_cast<size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), wideLength);
    // All three sharing modes are granted, so another handle may write, rename or delete the file
    // while it is read here.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // The size is tested before each read, so 256 full chunks of 4096 bytes reach the 1 MiB limit
    // and end the loop. A larger file is cut there, not refused.
    char buffer[4096];
    DWORD read = 0;
    // Descriptors are small; a large file is not one.
    while (bytes.size() < (1u << 20) && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(file);
    return true;
}

// The parser runs only when the file could be read, so an unreadable path leaves descriptor
// untouched.
bool ReadDescriptor(const std::string& path, standin::MediaDescriptor& descriptor) {
    std::string bytes;
    return ReadFileUtf8Path(path, bytes) && standin::ParseMediaDescriptor(bytes, descriptor);
}

// Descriptors by path, under STANDIN_VLC_KEEP_DESCRIPTORS; a path that is not stand-in
// media is kept as such.
std::mutex KeptLock;  // guards Kept
std::map<std::string, std::pair<bool, standin::MediaDescriptor>> Kept;

bool KeptDescriptor(const std::string& path, standin::MediaDescriptor& descriptor) {
    // Held during the file read too, so two threads opening the same path read it once and the
    // second finds the entry.
    std::lock_guard<std::mutex> guard(KeptLock);
    auto kept = Kept.find(path);
    if (kept == Kept.end()) {
        standin::MediaDescriptor read;
        const bool valid = ReadDescriptor(path, read);
        // A failed read is stored as well, with false, so a path that was missing at first stays
        // invalid even if the file appears later.
        kept = Kept.emplace(path, std::make_pair(valid, std::move(read))).first;
    }
    descriptor = kept->second.second;
    return kept->second.first;
}

// Codec descriptions learnt from the media opened so far, then a few built in.
std::mutex DescriptionsLock;  // guards LearntDescriptions
// Filled by libvlc_media_new_path and searched from the front, so for a codec described twice the
// text learnt first wins. Opening the same media again appends its entries again.
std::vector<std::pair<uint32_t, std::string>> LearntDescriptions;

// An unknown codec gives an empty string, not null. The texts are literals, so the returned
// pointer stays valid.
const char* BuiltInDescription(uint32_t codec) {
    static const std::pair<const char*, const char*> known[] = {
        {"h264", "H264 - MPEG-4 AVC (part 10)"},
        {"hevc", "MPEG-H Part2/HEVC (H.265)"},
        {"mp4a", "MPEG AAC Audio"},
        {"a52 ", "A/52 Audio (aka AC3)"},
        {"subt", "Text subtitles with various tags"},
    };
    for (const auto& [fourcc, text] : known)
        if (standin::Fourcc(fourcc) == codec) return text;
    return "";
}

}  // namespace

namespace standin {

// The order is fixed: video, audio, descriptor subtitles, then slaves. The ids built here are the
// ones that selection compares, so their form must not change in one place only. Takes OptionsLock
// itself, so the caller must not hold it.
std::vector<TrackEntry> TracksOf(const libvlc_media_t& media) {
    std::vector<TrackEntry> tracks;
    // Slaves added to a media without a valid descriptor are not listed either.
    if (!media.Valid) return tracks;
    TrackDescription video;
    video.Name = "Track 1";
    video.Codec = media.Descriptor.VideoCodec;
    tracks.push_back({libvlc_track_video, "video/0", video});
    for (const auto& audio : media.Descriptor.Audio)
        tracks.push_back({libvlc_track_audio, "audio/" + std::to_string(audio.Id), audio});
    for (const auto& subtitle : media.Descriptor.Subtitles)
        tracks.push_back({libvlc_track_text, "spu/" + std::to_string(subtitle.Id), subtitle});
    // Only the slaves need the lock: they may be added from another thread at any time, while the
    // descriptor is filled once when the media is made.
    std::lock_guard<std::mutex> guard(media.OptionsLock);
    // The first slave is named "Slave 1" and has the id "spu/900". Counting from 900 sets slaves
    // apart from descriptor subtitles with smaller ids.
    for (std::size_t i = 0; i < media.Slaves.size(); ++i) {
        TrackDescription slave;
        slave.Name = "Slave " + std::to_string(i + 1);
        slave.Codec = "subt";
        tracks.push_back({libvlc_track_text, "spu/" + std::to_string(900 + i), slave});
    }
    return tracks;
}

// Must number slaves exactly as TracksOf does. Searching from the end makes a URI that was added
// twice give its latest track; an unknown URI gives an empty id.
std::string SlaveTrackId(const libvlc_media_t& media, const std::string& uri) {
    std::lock_guard<std::mutex> guard(media.OptionsLock);
    // Testing before the decrement visits indexes 1 and 0 for two slaves and none for an empty
    // list, without the unsigned index wrapping.
    for (std::size_t i = media.Slaves.size(); i-- > 0;) {
        if (media.Slaves[i] == uri) return "spu/" + std::to_string(900 + i);
    }
    return {};
}

// Returns a new track that the caller must release through libvlc_media_track_release. It copies
// all its texts, so it does not depend on the media or the entry afterwards.
StandinTrack* MakeTrack(const libvlc_media_t& media, const TrackEntry& entry, bool selected) {
    auto* track = new StandinTrack;
    // The public struct will point into these strings, so they are filled before the pointers are
    // taken and must not be changed later.
    track->Id = entry.Id;
    track->Name = entry.Description.Name;
    track->Language = entry.Description.Language;
    track->Description = entry.Description.Description;
    libvlc_media_track_t& t = track->Public;
    t.i_codec = Fourcc(entry.Description.Codec);
    t.i_original_fourcc = t.i_codec;
    t.i_id = entry.Description.Id;
    t.i_type = entry.Type;
    t.i_profile = -1;
    t.i_level = -1;
    if (entry.Type == libvlc_track_video) {
        track->Video.i_width = media.Descriptor.Width;
        track->Video.i_height = media.Descriptor.Height;
        track->Video.i_sar_num = media.Descriptor.SarNum;
        track->Video.i_sar_den = media.Descriptor.SarDen;
        track->Video.i_frame_rate_num = media.Descriptor.Fps;
        // The descriptor's frame rate is used as a whole number over 1, so 25 is 25/1.
        track->Video.i_frame_rate_den = 1;
        // Points into the same StandinTrack, so a track must be handed on by pointer; a copied
        // struct would still refer to the original.
        t.u.video = &track->Video;
        t.i_bitrate = media.Descriptor.Bitrate;
    } else if (entry.Type == libvlc_track_audio) {
        track->Audio.i_channels = entry.Description.Channels;
        track->Audio.i_rate = entry.Description.Rate;
        t.u.audio = &track->Audio;
        t.i_bitrate = media.Descriptor.AudioBitrate;
    } else {
        t.u.subtitle = &track->Subtitle;
    }
    // An absent language or description is null for the host, not an empty string. The name and
    // the id are always non-null.
    t.psz_language = track->Language.empty() ? nullptr : track->Language.data();
    t.psz_description = track->Description.empty() ? nullptr : track->Description.data();
    t.psz_id = track->Id.c_str();
    t.id_stable = true;
    t.psz_name = track->Name.data();
    t.selected = selected;
    return track;
}

}  // namespace standin

libvlc_media_t* libvlc_media_new_path(const char* path) {
    if (!path || standin::FailNow("media_new_path")) return nullptr;
    auto* media = new libvlc_media_t;
    media->Path = path;
    media->Mrl = PathToMrl(path);
    // The variable is read at the first call only; changing it later in the process has no effect.
    static const bool keep = standin::EnvNumber("STANDIN_VLC_KEEP_DESCRIPTORS") == 1;
    media->Valid = keep ? KeptDescriptor(path, media->Descriptor) : ReadDescriptor(path, media->Descriptor);
    if (media->Valid) {
        std::lock_guard<std::mutex> guard(DescriptionsLock);
        for (const auto& [fourcc, text] : media->Descriptor.CodecDescriptions)
            LearntDescriptions.emplace_back(standin::Fourcc(fourcc), text);
    }
    return media;
}

// Reads no descriptor: Path and Descriptor keep their defaults and only the MRL is known.
libvlc_media_t* libvlc_media_new_location(const char* mrl) {
    if (!mrl) return nullptr;
    auto* media = new libvlc_media_t;
    media->Mrl = mrl;
    return media;
}

// Without the unique flag, so adding the same option name twice keeps both entries.
void libvlc_media_add_option(libvlc_media_t* media, const char* option) {
    libvlc_media_add_option_flag(media, option, libvlc_media_option_trusted);
}

void libvlc_media_add_option_flag(libvlc_media_t* media, const char* option, unsigned flags) {
    if (!option) return;
    std::lock_guard<std::mutex> guard(media->OptionsLock);
    // A unique option first removes every entry of the same name, whatever its flags, and is then
    // appended at the end. The name is the text before '=', so "rate=2" replaces "rate=1" and also
    // a bare "rate".
    if (flags & libvlc_media_option_unique) {
        const std::string text(option);
        const std::string name = text.substr(0, text.find('='));
        std::erase_if(media->Options, [&](const auto& o) { return o.first.substr(0, o.first.find('=')) == name; });
    }
    media->Options.emplace_back(option, flags);
}

libvlc_media_t* libvlc_media_retain(libvlc_media_t* media) {
    media->References.fetch_add(1);
    return media;
}

// Null is accepted and not recorded; every other release is recorded, not only the last. fetch_sub
// gives the count before the decrement, so 1 marks the last reference.
void libvlc_media_release(libvlc_media_t* media) {
    if (media) standin::RecordCall("media_release");
    if (media && media->References.fetch_sub(1) == 1) delete media;
}

char* libvlc_media_get_mrl(libvlc_media_t* media) { return standin::HeapCopy(media->Mrl); }

// Milliseconds become microseconds, so 5000 is reported as 5000000. Until a player opened the
// media or a parser task parsed it, HasStats is false and the answer is -1.
libvlc_time_t libvlc_media_get_duration(libvlc_media_t* media) {
    return media->Valid && media->HasStats ? media->Descriptor.DurationMs * 1000 : -1;
}

bool libvlc_media_get_stats(libvlc_media_t* media, libvlc_media_stats_t* stats) {
    if (!media->HasStats || !media->Descriptor.HasStatistics || !stats) return false;
    *stats = {};
    // The byte and decode counters are written by the player's Tick, so they stand still while it
    // is paused or stalled.
    stats->i_read_bytes = media->ReadBytes;
    stats->i_demux_read_bytes = media->ReadBytes;
    // Bytes per microsecond, the unit of libVLC's statistics (players show it times 8000 as kb/s).
    stats->f_input_bitrate = static_cast<float>(media->Descriptor.Bitrate) / 8000000.0f;
    // A descriptor bitrate of 4000000 bits per second gives 0.5 for both rates, which a player
    // shows as 4000 kb/s.
    stats->f_demux_bitrate = stats->f_input_bitrate;
    stats->i_decoded_video = media->DecodedVideo;
    stats->i_decoded_audio = media->DecodedAudio;
    stats->i_displayed_pictures = media->DisplayedPictures;
    stats->i_lost_pictures = media->LostPictures;
    stats->i_played_abuffers = media->PlayedAudioBuffers;
    return true;
}

// Never returns null: unknown tracks give an empty list, which the caller still has to delete. A
// media has no selection of its own, so its tracks are marked unselected.
libvlc_media_tracklist_t* libvlc_media_get_tracklist(libvlc_media_t* media, libvlc_track_type_t type) {
    auto* list = new libvlc_media_tracklist_t;
    if (!media->HasStats) return list;  // known once the media was played
    for (const auto& entry : standin::TracksOf(*media))
        if (entry.Type == type) list->Tracks.push_back(standin::MakeTrack(*media, entry, false));
    return list;
}

const char* libvlc_media_get_codec_description(libvlc_track_type_t, uint32_t codec) {
    {
        // Learnt texts are searched before the built-in table, so a descriptor can replace a
        // built-in text.
        std::lock_guard<std::mutex> guard(DescriptionsLock);
        for (const auto& [fourcc, text] : LearntDescriptions)
            if (fourcc == codec) return text.c_str();
    }
    return BuiltInDescription(codec);
}

int libvlc_media_slaves_add(libvlc_media_t* media, libvlc_media_slave_type_t, unsigned, const char* uri) {
    if (!uri || !std::strstr(uri, "://")) return -1;
    std::lock_guard<std::mutex> guard(media->OptionsLock);
    media->Slaves.emplace_back(uri);
    return 0;
}

size_t libvlc_media_tracklist_count(const libvlc_media_tracklist_t* list) { return list->Tracks.size(); }

// The index is not checked and must be below the count. The track still belongs to the list, so a
// caller that outlives the list has to retain it.
libvlc_media_track_t* libvlc_media_tracklist_at(libvlc_media_tracklist_t* list, size_t index) {
    return &list->Tracks[index]->Public;
}

void libvlc_media_tracklist_delete(libvlc_media_tracklist_t* list) {
    if (!list) return;
    // Drops only the list's own reference, so a track the host retained survives.
    for (StandinTrack* track : list->Tracks) libvlc_media_track_release(&track->Public);
    delete list;
}

libvlc_media_track_t* libvlc_media_track_retain(libvlc_media_track_t* track) {
    // The cast holds only while Public lies at the very start of StandinTrack, and only for tracks
    // made by MakeTrack.
    reinterpret_cast<StandinTrack*>(track)->References.fetch_add(1);
    return track;
}

void libvlc_media_track_release(libvlc_media_track_t* track) {
    auto* own = reinterpret_cast<StandinTrack*>(track);
    if (own && own->References.fetch_sub(1) == 1) delete own;
}

// Read-back of the recorded options, for tests (GetProcAddress on libvlc.dll).
extern "C" __declspec(dllexport) const
    char* standin_media_option(libvlc_media_t* media, size_t index, unsigned* flags) {
    // A test can walk the options by counting index up from 0 until null comes back. The text
    // belongs to the media, so it must be copied before options are added or the media goes.
    std::lock_guard<std::mutex> guard(media->OptionsLock);
    if (index >= media->Options.size()) return nullptr;
    if (flags) *flags = media->Options[index].second;
    return media->Options[index].first.c_str();
}
