// The opaque record handed to libVLC's player callbacks and log callback: one per
// media player, owned by the engine's PlayerObjects, destroyed only after the player and
// the log callback are gone. The player callbacks run on libVLC's threads and only post
// messages to the video surface window (which relays them to the main window); the log
// callback reaches the engine's LogObservations through it. The engine's media switch
// sets the media fields on the user-interface thread under Mutex.
#pragma once

#include <vlc/vlc.h>

#include <windows.h>

#include <cstdint>
#include <mutex>

struct LogObservations;

struct PlayerEventContext {
    LogObservations* Observations = nullptr;  // not owned; what the log callback writes to
    HWND VideoWindow = nullptr;               // target of the player messages
    HWND HostWindow = nullptr;                // parent of VideoWindow; target of the log callback's reports
    std::uint64_t SessionId = 0;              // fixed after creation

    std::mutex Mutex;                        // guards the four media fields
    libvlc_media_t* PlayingMedia = nullptr;  // not owned; stop and end are matched against it
    std::uint64_t PlayingToken = 0;
    libvlc_media_t* AwaitedMedia = nullptr;  // not owned; its media-changed callback is awaited
    std::uint64_t AwaitedToken = 0;

    // User-interface thread. The media about to be handed to the player: its stop, end
    // and media-changed callbacks carry `token` from now on.
    void AwaitMedia(libvlc_media_t* media, std::uint64_t token);
    // A restart of the playing media under a new token; false when none is playing.
    bool RenewPlayingToken(std::uint64_t token);
    // Empties the four media fields; true.
    bool ClearMedia();
};

// The callbacks record of every media player the engine makes, trial players included.
const libvlc_media_player_cbs& PlayerCallbacks();

// libVLC's threads; each only posts, never waits.
void OnPlayerMediaChanged(void* context, libvlc_media_t* newMedia);
void OnPlayerMediaStopped(void* context, libvlc_media_t* media, libvlc_stopping_reason_t reason);
void OnPlayerStateChanged(void* context, libvlc_state_t newState);
