/*
 * Ties libVLC's player callbacks to the token of the media they concern. AwaitMedia records media
 * and token; the media-changed callback uses up the awaited pair, and a stop is looked up in the
 * playing pair. Matches are posted with the token in WPARAM and SessionId in LPARAM; a state
 * change carries the state in place of a token.
 */
#include "engine/PlayerEventContext.h"

#include "common/AppMessageIds.h"

void PlayerEventContext::AwaitMedia(libvlc_media_t* media, std::uint64_t token) {
    std::lock_guard<std::mutex> lock(Mutex);
    // Both pairs are set at once, so a stop that comes before the media-changed callback already
    // finds the new token.
    PlayingMedia = AwaitedMedia = media;
    PlayingToken = AwaitedToken = token;
}

bool PlayerEventContext::RenewPlayingToken(std::uint64_t token) {
    std::lock_guard<std::mutex> lock(Mutex);
    // With no playing media the token stays unchanged; the awaited pair is left alone either way.
    if (PlayingMedia == nullptr) return false;
    PlayingToken = token;
    return true;
}

bool PlayerEventContext::ClearMedia() {
    std::lock_guard<std::mutex> lock(Mutex);
    PlayingMedia = nullptr;
    PlayingToken = 0;
    AwaitedMedia = nullptr;
    AwaitedToken = 0;
    return true;
}

void OnPlayerMediaChanged(void* opaque, libvlc_media_t* newMedia) {
    auto* context = static_cast<PlayerEventContext*>(opaque);
    if (context == nullptr || context->VideoWindow == nullptr || newMedia == nullptr) return;
    std::uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(context->Mutex);
        // The awaited pair is used up below, so a repeated callback for the same media posts
        // nothing.
        if (newMedia != context->AwaitedMedia || context->AwaitedToken == 0) return;
        token = context->AwaitedToken;
        context->PlayingMedia = newMedia;
        context->PlayingToken = token;
        context->AwaitedMedia = nullptr;
        context->AwaitedToken = 0;
    }
    PostMessageW(context->VideoWindow, WM_APP_VLC_MEDIA_CHANGED, static_cast<WPARAM>(token),
                 static_cast<LPARAM>(context->SessionId));
}

void OnPlayerMediaStopped(void* opaque, libvlc_media_t* media, libvlc_stopping_reason_t reason) {
    auto* context = static_cast<PlayerEventContext*>(opaque);
    // The unsigned cast drops negative values too; a reason that passes and is not eos is posted
    // as an error.
    if (static_cast<unsigned>(reason) >= 2u || context == nullptr || context->VideoWindow == nullptr) return;
    std::uint64_t token = 0;
    {
        std::lock_guard<std::mutex> lock(context->Mutex);
        // Any media other than the playing one leaves the token 0, and its stop is dropped.
        if (media == context->PlayingMedia) token = context->PlayingToken;
    }
    if (token == 0) return;
    PostMessageW(context->VideoWindow,
                 reason == libvlc_stopping_reason_eos ? WM_APP_VLC_END_OF_STREAM : WM_APP_VLC_ERROR,
                 static_cast<WPARAM>(token), static_cast<LPARAM>(context->SessionId));
}

void OnPlayerStateChanged(void* opaque, libvlc_state_t newState) {
    auto* context = static_cast<PlayerEventContext*>(opaque);
    if (context == nullptr || context->VideoWindow == nullptr) return;
    PostMessageW(context->VideoWindow, WM_APP_VLC_STATE, static_cast<WPARAM>(newState),
                 static_cast<LPARAM>(context->SessionId));
}

const libvlc_media_player_cbs& PlayerCallbacks() {
    // Built once, on first use; the empty braces leave the callbacks not set here null.
    static const libvlc_media_player_cbs callbacks = [] {
        libvlc_media_player_cbs record{};
        record.version = 0;
        record.on_media_changed = &OnPlayerMediaChanged;
        record.on_media_stopping = &OnPlayerMediaStopped;
        record.on_state_changed = &OnPlayerStateChanged;
        return record;
    }();
    return callbacks;
}
