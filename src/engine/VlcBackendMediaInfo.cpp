// libVLC's statistics and the description of the playing streams.
#include "engine/VlcBackend.h"

#include "engine/MediaInfoText.h"
#include "engine/RuntimeEnvironment.h"

#include <cwchar>

// Figures are read from the libVLC player on demand and copied into plain structs, with media and
// track list handles held only while reading. Statistics are given only when the current media is
// also the applied one and no switch is running; otherwise the snapshot keeps its defaults. Stream
// details come from one pass per track kind, each filling its own fields of a shared
// MediaStreamInfo. A kind without a track list leaves its fields untouched.
MediaStatsSnapshot VlcBackend::GetMediaStats() const {
    MediaStatsSnapshot snapshot;
    // Unequal tokens, such as current 5 and applied 4, mean the player's counters may still belong
    // to the former media. Zero needs its own test because two zero tokens would compare equal.
    if (Player() == nullptr || CurrentPath.empty() || Switch.CurrentMediaToken == 0 ||
        Switch.CurrentMediaToken != Switch.AppliedMediaToken || IsSwitching())
        return snapshot;
    libvlc_media_stats_t stats{};
    {
        // libVLC returns a reference that the caller has to release, hence the handle. The
        // counters are copied into stats, which outlives this block.
        const MediaHandle media(libvlc_media_player_get_media(Player()));
        if (!media || !libvlc_media_get_stats(media.Get(), &stats)) return snapshot;
    }
    // Set only once libVLC has filled stats, so a zero counter beside it is a real reading and not
    // a missing one.
    snapshot.Valid = true;
    snapshot.DecodedVideoBlocks = stats.i_decoded_video;
    snapshot.DisplayedPictures = stats.i_displayed_pictures;
    snapshot.LatePictures = stats.i_late_pictures;
    snapshot.LostPictures = stats.i_lost_pictures;
    snapshot.DecodedAudioBlocks = stats.i_decoded_audio;
    snapshot.PlayedAudioBuffers = stats.i_played_abuffers;
    snapshot.LostAudioBuffers = stats.i_lost_abuffers;
    snapshot.DemuxDiscontinuities = stats.i_demux_discontinuity;
    snapshot.InputBytesRead = stats.i_read_bytes;
    snapshot.DemuxBytesRead = stats.i_demux_read_bytes;
    snapshot.InputBitrate = static_cast<double>(stats.f_input_bitrate);
    snapshot.DemuxBitrate = static_cast<double>(stats.f_demux_bitrate);
    return snapshot;
}

MediaStreamInfo VlcBackend::CollectMediaInfo() const {
    MediaStreamInfo info;
    if (Player() == nullptr) return info;
    CollectTrackInfo(libvlc_track_video, info);
    CollectTrackInfo(libvlc_track_audio, info);
    CollectTrackInfo(libvlc_track_text, info);
    return info;
}

// Counts the tracks of one kind, then describes a single one of them. Text tracks are only
// counted.
void VlcBackend::CollectTrackInfo(libvlc_track_type_t type, MediaStreamInfo& info) const {
    if (Player() == nullptr) return;
    // Passing false asks for the unselected tracks too, so the counts cover what the media offers
    // and not just what is playing. The chosen pointer below points into this list and must not
    // outlive it.
    const TrackListHandle list(libvlc_media_player_get_tracklist(Player(), type, false));
    if (!list) return;
    const size_t count = libvlc_media_tracklist_count(list.Get());
    const auto count32 = static_cast<std::uint32_t>(count);
    if (type == libvlc_track_video) info.VideoTrackCount = count32;
    else if (type == libvlc_track_audio) info.AudioTrackCount = count32;
    else info.TextTrackCount = count32;

    const libvlc_media_track_t* chosen = nullptr;
    // Stops at the first selected track. With three audio tracks and the second one selected,
    // index 1 is described; with none selected, the line after the loop falls back to index 0.
    for (size_t i = 0; i < count && chosen == nullptr; ++i) {
        const libvlc_media_track_t* track = libvlc_media_tracklist_at(list.Get(), i);
        if (track != nullptr && track->selected) chosen = track;
    }
    if (chosen == nullptr && count > 0) chosen = libvlc_media_tracklist_at(list.Get(), 0);
    if (chosen != nullptr && type != libvlc_track_text) {
        std::wstring codec = WideFromUtf8(libvlc_media_get_codec_description(type, chosen->i_codec));
        // Without a description from libVLC, the codec's four-character code is shown instead.
        if (codec.empty()) codec = FourccText(chosen->i_codec);
        if (type == libvlc_track_video) {
            info.VideoCodec = codec;
            info.VideoBitrate = chosen->i_bitrate;
            // The members of u share storage, so the track type must be known before one of them
            // is read.
            if (const libvlc_video_track_t* video = chosen->u.video) {
                if (video->i_width != 0 && video->i_height != 0) {
                    info.Width = video->i_width;
                    info.Height = video->i_height;
                    info.VideoSize = std::to_wstring(video->i_width) + L" x " + std::to_wstring(video->i_height);
                }
                if (video->i_frame_rate_num != 0 && video->i_frame_rate_den != 0) {
                    // The cast comes before the division so the fraction survives: 30000 over 1001
                    // gives 29.970, where integer division would give 29.
                    info.FrameRate = static_cast<double>(video->i_frame_rate_num) / video->i_frame_rate_den;
                    wchar_t text[64];
                    const int written = std::swprintf(text, 64, L"%.3f fps", info.FrameRate);
                    // swprintf returns a negative number on failure, and the text then stays as it
                    // was.
                    if (written > 0) info.FrameRateText.assign(text, static_cast<size_t>(written));
                }
                // The raw pair is stored even when a part is zero, but the text is written only
                // when both parts are nonzero.
                info.SampleAspectNum = video->i_sar_num;
                info.SampleAspectDen = video->i_sar_den;
                if (video->i_sar_num != 0 && video->i_sar_den != 0)
                    info.SampleAspect = std::to_wstring(video->i_sar_num) + L":" + std::to_wstring(video->i_sar_den);
            }
        } else {
            info.AudioCodec = codec;
            info.AudioBitrate = chosen->i_bitrate;
            if (const libvlc_audio_track_t* audio = chosen->u.audio) {
                info.SampleRate = audio->i_rate;
                info.Channels = audio->i_channels;
                info.AudioFormat =
                    JoinWithMiddleDot(FormatSampleRate(audio->i_rate), FormatChannels(audio->i_channels));
            }
        }
    }
}

// An empty label means that no passthrough fallback has been seen; it does not say how the audio
// is being played.
std::wstring VlcBackend::GetAudioDecodeLabel() const { return Observed.PassthroughFallbackSeen ? L"PCM decoded" : L""; }
