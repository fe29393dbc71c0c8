// Track lists with their identity keys, track selection and subtitle files.
#include "engine/VlcBackend.h"

#include "engine/FileMrl.h"
#include "engine/MediaInfoText.h"
#include "engine/RuntimeEnvironment.h"

#include <cstdio>
#include <cstring>

namespace {

libvlc_track_type_t TrackTypeOf(int kind) { return kind == 0 ? libvlc_track_audio : libvlc_track_text; }

// Owns a track list and the selected track of one type.
struct TrackListHold {
    libvlc_media_tracklist_t* List = nullptr;
    libvlc_media_track_t* Selected = nullptr;
    ~TrackListHold() {
        if (Selected != nullptr) libvlc_media_track_release(Selected);
        if (List != nullptr) libvlc_media_tracklist_delete(List);
    }
};

TrackListEntry MakeEntry(const libvlc_media_track_t& track, int kind, std::int64_t index, const char* selectedId) {
    const std::wstring name = WideFromUtf8(track.psz_name);
    const std::wstring description = WideFromUtf8(track.psz_description);
    const std::wstring language = WideFromUtf8(track.psz_language);

    TrackListEntry entry;
    entry.Index = index;
    entry.Name = !name.empty() ? name : !description.empty() ? description : !language.empty() ? language
                                                                  : (kind == 0 ? L"Audio track" : L"Subtitle track");
    if (!language.empty() && entry.Name.find(language) == std::wstring::npos) entry.Name += L" (" + language + L")";

    if (kind == 0 && track.u.audio != nullptr) {
        std::wstring detail = DescribeAudioCodec(track.i_codec);
        detail = JoinWithMiddleDot(detail, DescribeChannelLayout(track.u.audio->i_channels));
        entry.Detail = JoinWithMiddleDot(detail, DescribeSampleRate(track.u.audio->i_rate));
    }

    entry.Selected = track.selected ||
                     (selectedId != nullptr && *selectedId != '\0' && track.psz_id != nullptr &&
                      std::strcmp(track.psz_id, selectedId) == 0);

    if (language.empty() && name.empty() && description.empty() && track.i_id == 0) {
        entry.Identity = L"INDEX|" + std::to_wstring(index);
    } else {
        wchar_t codec[16];
        std::swprintf(codec, 16, L"%08X", track.i_codec);
        std::wstring identity = language + L"|" + codec + L"|" +
                                std::to_wstring(static_cast<std::uint32_t>(track.i_id)) + L"|" + name + L"|" +
                                description;
        if (!identity.empty()) CharUpperBuffW(identity.data(), static_cast<DWORD>(identity.size()));
        entry.Identity = std::move(identity);
    }
    return entry;
}

}  // namespace

std::vector<TrackListEntry> VlcBackend::ListTracks(int kind) const {
    std::vector<TrackListEntry> entries;
    if (Player == nullptr) return entries;
    const libvlc_track_type_t type = TrackTypeOf(kind);
    const int normalKind = kind == 0 ? 0 : 1;
    TrackListHold hold;
    hold.List = libvlc_media_player_get_tracklist(Player, type, false);
    if (hold.List == nullptr) return entries;
    hold.Selected = libvlc_media_player_get_selected_track(Player, type);
    const char* selectedId = hold.Selected != nullptr ? hold.Selected->psz_id : nullptr;
    const size_t count = libvlc_media_tracklist_count(hold.List);
    for (size_t i = 0; i < count; ++i) {
        const libvlc_media_track_t* track = libvlc_media_tracklist_at(hold.List, i);
        if (track == nullptr) continue;
        entries.push_back(MakeEntry(*track, normalKind, static_cast<std::int64_t>(i), selectedId));
    }
    return entries;
}

bool VlcBackend::SelectTrack(int kind, std::int64_t index) {
    if (Player == nullptr) return false;
    const libvlc_track_type_t type = TrackTypeOf(kind);
    TrackListHold hold;
    hold.List = libvlc_media_player_get_tracklist(Player, type, false);
    if (hold.List == nullptr) return false;
    if (index < 0 || static_cast<std::uint64_t>(index) >= libvlc_media_tracklist_count(hold.List)) return false;
    libvlc_media_track_t* track = libvlc_media_tracklist_at(hold.List, static_cast<size_t>(index));
    if (track == nullptr) return false;
    // A choice by the user ends a pending restore verification.
    if (!TrackRestoreApplying) TrackVerifyPending = false;

    bool alreadySelected = false;
    for (const TrackListEntry& entry : ListTracks(kind)) {
        if (entry.Index == index) alreadySelected = entry.Selected;
    }
    if (alreadySelected) {
        if (LogsOn()) Log(L"TRACK_SELECT_NOOP | already_selected=1 | kind=" + std::to_wstring(kind == 0 ? 0 : 1));
    } else {
        libvlc_media_player_select_track(Player, track);
    }
    for (const TrackListEntry& entry : ListTracks(kind)) {
        if (entry.Index != index) continue;
        if (kind == 0) {
            CurrentTracks.AudioTrackLabel = entry.Name;
            CurrentTracks.AudioTrackKey = entry.Identity;
            CurrentTracks.AudioTrackIndex = index;
            CurrentTracks.SelectedAudio = true;
        } else {
            CurrentTracks.SubtitleTrackLabel = entry.Name;
            CurrentTracks.SubtitleTrackKey = entry.Identity;
            CurrentTracks.SubtitleTrackIndex = index;
            CurrentTracks.SelectedSubtitle = true;
            CurrentTracks.SubtitlesDisabled = false;
        }
        break;
    }
    return true;
}

bool VlcBackend::DisableSubtitles() {
    if (Player == nullptr) return false;
    if (!TrackRestoreApplying) TrackVerifyPending = false;
    libvlc_media_player_unselect_track_type(Player, libvlc_track_text);
    CurrentTracks.SelectedSubtitle = false;
    CurrentTracks.SubtitlesDisabled = true;
    CurrentTracks.SubtitleTrackKey.clear();
    return true;
}

bool VlcBackend::AttachSubtitleSlave(const std::wstring& path) {
    if (Player == nullptr) return false;
    // Our own strictly encoded MRL of a checked file: no text of the path reaches
    // libVLC as MRL syntax or as an option.
    const std::string mrl = FileMrlFromPath(path);
    if (mrl.empty()) return false;
    return libvlc_media_player_add_slave(Player, libvlc_media_slave_type_subtitle, mrl.c_str(), true) == 0;
}

bool VlcBackend::AddSubtitleFile(const std::wstring& path) {
    if (!AttachSubtitleSlave(path)) return false;
    CurrentTracks.ExternalSubtitlePath = path;
    CurrentTracks.SubtitlesDisabled = false;
    ExternalSubtitleDone = true;
    ExternalSubtitleAttempts = 0;
    return true;
}
