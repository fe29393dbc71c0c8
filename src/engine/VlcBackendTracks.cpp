// Track lists with their identity keys, track selection and subtitle files.
#include "engine/VlcBackend.h"

#include "engine/FileMrl.h"
#include "engine/MediaInfoText.h"
#include "engine/RuntimeEnvironment.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsAudio(TrackKind kind) { return kind == TrackKind::Audio; }

// Every kind other than audio is treated as text, so a new kind added to TrackKind would be listed
// as subtitles until this is extended.
libvlc_track_type_t TrackTypeOf(TrackKind kind) { return IsAudio(kind) ? libvlc_track_audio : libvlc_track_text; }

TrackListEntry MakeEntry(const libvlc_media_track_t& track, bool audio, std::int64_t index, const char* selectedId) {
    const std::wstring name = WideFromUtf8(track.psz_name);
    const std::wstring description = WideFromUtf8(track.psz_description);
    const std::wstring language = WideFromUtf8(track.psz_language);

    TrackListEntry entry;
    entry.Index = index;
    // The first text that is not empty wins: name, then description, then language, then a fixed
    // label.
    entry.Name = !name.empty()          ? name
                 : !description.empty() ? description
                 : !language.empty()    ? language
                                        : (audio ? L"Audio track" : L"Subtitle track");
    // The language is added only if the label lacks it: "Commentary" with "eng" becomes
    // "Commentary (eng)", while a label that fell back to "eng" stays single. The search is
    // case-sensitive.
    if (!language.empty() && entry.Name.find(language) == std::wstring::npos) entry.Name += L" (" + language + L")";

    // The audio pointer sits in a union with the data of other track kinds, so the kind must be
    // checked before the pointer is read.
    if (audio && track.u.audio != nullptr) {
        std::wstring detail = DescribeAudioCodec(track.i_codec);
        detail = JoinWithMiddleDot(detail, DescribeChannelLayout(track.u.audio->i_channels));
        entry.Detail = JoinWithMiddleDot(detail, DescribeSampleRate(track.u.audio->i_rate));
    }

    // A track counts as selected by its own flag or by a matching id. Null and empty ids are
    // excluded, so tracks without an id do not all match each other.
    entry.Selected = track.selected || (selectedId != nullptr && *selectedId != '\0' && track.psz_id != nullptr &&
                                        std::strcmp(track.psz_id, selectedId) == 0);

    // With nothing to tell the track apart, its position becomes the key, such as INDEX|2. Such a
    // key holds only while the list keeps its order.
    if (language.empty() && name.empty() && description.empty() && track.i_id == 0) {
        entry.Identity = L"INDEX|" + std::to_wstring(index);
    } else {
        // Eight hexadecimal digits and the terminator fit the buffer. Language eng, codec
        // 0x1234ABCD, id 1 and name Main with no description give ENG|1234ABCD|1|MAIN| after the
        // upper-casing below.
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

// Index is the position in libVLC's list, not in the returned vector: null entries are skipped, so
// the two can differ. SelectTrack expects this Index. No player or no list gives an empty result.
std::vector<TrackListEntry> VlcBackend::ListTracks(TrackKind kind) const {
    std::vector<TrackListEntry> entries;
    if (Player() == nullptr) return entries;
    const libvlc_track_type_t type = TrackTypeOf(kind);
    const TrackListHandle list(libvlc_media_player_get_tracklist(Player(), type, false));
    if (!list) return entries;
    // The handle has to live as long as selectedId, which points into the track it holds.
    const TrackHandle selected(libvlc_media_player_get_selected_track(Player(), type));
    const char* selectedId = selected ? selected.Get()->psz_id : nullptr;
    const size_t count = libvlc_media_tracklist_count(list.Get());
    for (size_t i = 0; i < count; ++i) {
        const libvlc_media_track_t* track = libvlc_media_tracklist_at(list.Get(), i);
        if (track == nullptr) continue;
        entries.push_back(MakeEntry(*track, IsAudio(kind), static_cast<std::int64_t>(i), selectedId));
    }
    return entries;
}

// Works on a freshly fetched list, so the index must come from a listing that still matches. A
// missing player or an index outside the list gives false; a track that is already selected gives
// true.
bool VlcBackend::SelectTrack(TrackKind kind, std::int64_t index) {
    if (Player() == nullptr) return false;
    const libvlc_track_type_t type = TrackTypeOf(kind);
    const TrackListHandle list(libvlc_media_player_get_tracklist(Player(), type, false));
    if (!list) return false;
    if (index < 0 || static_cast<std::uint64_t>(index) >= libvlc_media_tracklist_count(list.Get())) return false;
    libvlc_media_track_t* track = libvlc_media_tracklist_at(list.Get(), static_cast<size_t>(index));
    if (track == nullptr) return false;
    // A choice by the user ends a pending restore verification.
    if (!Restore.Tracks.TrackRestoreApplying) Restore.Tracks.TrackVerifyPending = false;

    // The state is taken from ListTracks because it also compares ids, which the bare flag of the
    // track would miss.
    bool alreadySelected = false;
    for (const TrackListEntry& entry : ListTracks(kind)) {
        if (entry.Index == index) alreadySelected = entry.Selected;
    }
    if (alreadySelected) {
        if (LogsOn()) Log(L"TRACK_SELECT_NOOP | already_selected=1 | kind=" + std::to_wstring(IsAudio(kind) ? 0 : 1));
    } else {
        // The track belongs to the list fetched above, which stays alive until the method ends.
        libvlc_media_player_select_track(Player(), track);
    }
    // The choice is recorded even if libVLC needed no command, so label, key and index describe
    // the chosen track in both cases.
    TrackSelection& current = Restore.CurrentTracks;
    for (const TrackListEntry& entry : ListTracks(kind)) {
        if (entry.Index != index) continue;
        if (IsAudio(kind)) {
            current.AudioTrackLabel = entry.Name;
            current.AudioTrackKey = entry.Identity;
            current.AudioTrackIndex = index;
            current.SelectedAudio = true;
        } else {
            current.SubtitleTrackLabel = entry.Name;
            current.SubtitleTrackKey = entry.Identity;
            current.SubtitleTrackIndex = index;
            current.SelectedSubtitle = true;
            current.SubtitlesDisabled = false;
        }
        break;
    }
    return true;
}

// Only the key is cleared; label and index keep their old values, so SelectedSubtitle has to be
// checked before they are used.
bool VlcBackend::DisableSubtitles() {
    if (Player() == nullptr) return false;
    if (!Restore.Tracks.TrackRestoreApplying) Restore.Tracks.TrackVerifyPending = false;
    libvlc_media_player_unselect_track_type(Player(), libvlc_track_text);
    Restore.CurrentTracks.SelectedSubtitle = false;
    Restore.CurrentTracks.SubtitlesDisabled = true;
    Restore.CurrentTracks.SubtitleTrackKey.clear();
    return true;
}

// Attaches and selects the file but records nothing, which is left to AddSubtitleFile. An empty
// MRL means the path was refused, and libVLC reports success as 0.
bool VlcBackend::AttachSubtitleSlave(const std::wstring& path) {
    if (Player() == nullptr) return false;
    // Our own strictly encoded MRL of a checked file: no text of the path reaches
    // libVLC as MRL syntax or as an option.
    const std::string mrl = FileMrlFromPath(path);
    if (mrl.empty()) return false;
    return libvlc_media_player_add_slave(Player(), libvlc_media_slave_type_subtitle, mrl.c_str(), true) == 0;
}

// The record changes only after a successful attach, so a refused file leaves the earlier subtitle
// path and flags in place.
bool VlcBackend::AddSubtitleFile(const std::wstring& path) {
    if (!AttachSubtitleSlave(path)) return false;
    Restore.CurrentTracks.ExternalSubtitlePath = path;
    Restore.CurrentTracks.SubtitlesDisabled = false;
    Restore.Tracks.ExternalSubtitleDone = true;
    Restore.Tracks.ExternalSubtitleAttempts = 0;
    return true;
}
