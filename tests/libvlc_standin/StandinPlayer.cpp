// Media player of the stand-in libVLC engine: state machine, clock and callbacks.
#include "StandinPlayer.h"

#include <cstring>
#include <algorithm>

using standin::NowUs;

namespace {

// Event-thread state of a player (touched by no other thread).
struct EventThreadState {
    // The clock at the last periodic position report, used by Tick to space the reports.
    int64_t LastPositionClockUs = 0;
    // The pending flags are set in Open and cleared by Tick when their event fires, so each fires
    // once per opening; a seek can set StallPending again.
    bool StallPending = false;
    bool ErrorPending = false;
    bool SubtitleAutoselectPending = false;
};
// Each player has its own event thread and so its own copy. Code on a caller's thread would see a
// different one, so these fields may be used only in Tick and in posted commands.
thread_local EventThreadState Local;

void SelectId(libvlc_media_player_t* player, libvlc_track_type_t type, const std::string& id);

// Log takes a printf format, so a text like "50% done" is passed as "50%% done" and printed
// unchanged.
std::string EscapePercent(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// A template, so that it gives a const pointer for a const player. The pointer leads into the
// player and is to be used under StateLock. Types other than audio and text give null, as they
// have no stored selection.
template <typename Player>
auto SelectedOf(Player& player, libvlc_track_type_t type) -> decltype(&player.SelectedAudio) {
    if (type == libvlc_track_audio) return &player.SelectedAudio;
    if (type == libvlc_track_text) return &player.SelectedText;
    return nullptr;
}

}  // namespace

libvlc_media_player_t::libvlc_media_player_t(libvlc_instance_t* instance, const libvlc_media_player_cbs* cbs,
                                             void* opaque)
    : Instance(libvlc_retain(instance)), Callbacks(cbs), CallbackOpaque(opaque) {
    // Started in the body, once the members are initialised, because the loop uses them at once.
    EventThread = std::thread([this] { EventLoop(); });
}

// The event thread has either been joined or is the one running this, so no command can still be
// at work. The output is stopped before the media is let go.
libvlc_media_player_t::~libvlc_media_player_t() {
    VideoOutput.Stop();
    libvlc_media_release(Media);
    libvlc_release(Instance);
}

// The caller holds StateLock. While running, time is the base plus the scaled clock: a base of
// 10000000 and 2 s at rate 1.5 give 13000000. A known length caps the result, as Tick notices the
// end only at its next round.
int64_t libvlc_media_player_t::TimeLocked() const {
    if (!Media) return -1;
    // Paused, stalled, failed or stopped: the base is the frozen time.
    if (!Running) return BaseTimeUs;
    const int64_t advanced = BaseTimeUs + static_cast<int64_t>(static_cast<double>(NowUs() - BaseClockUs) * Rate);
    const int64_t length = LengthLocked();
    return length >= 0 && advanced > length ? length : advanced;
}

// Commands run in posting order on the event thread. It takes StateLock, so code that already
// holds the lock pushes to Commands directly. A command posted from the event thread itself runs
// in a later round.
void libvlc_media_player_t::Post(std::function<void()> command) {
    {
        std::lock_guard<std::mutex> guard(StateLock);
        Commands.push_back(std::move(command));
    }
    Wake.notify_one();
}

void libvlc_media_player_t::EventLoop() {
    Local = EventThreadState{};
    for (;;) {
        std::function<void()> command;
        {
            std::unique_lock<std::mutex> lock(StateLock);
            // Without commands the wait ends after 15 ms, which sets the pace of Tick.
            Wake.wait_for(lock, std::chrono::milliseconds(15), [this] { return Quit || !Commands.empty(); });
            // Commands come before Quit, so everything queued still runs, including the stop that
            // a release posts.
            if (!Commands.empty()) {
                command = std::move(Commands.front());
                Commands.pop_front();
            } else if (Quit) {
                break;
            }
        }
        // Runs without the lock, because commands take it themselves and their callbacks may call
        // back into the API. On a plain timer round command is empty.
        if (command) command();
        Tick();
    }
    bool selfDelete;
    {
        std::lock_guard<std::mutex> guard(StateLock);
        selfDelete = SelfDelete;
    }
    // Nothing may touch the object after this. The thread was detached beforehand, as destroying a
    // joinable std::thread ends the process.
    if (selfDelete) delete this;
}

// The new state is stored before the callback, and the lock is free by then, so a host asking for
// the state inside the callback gets the new value.
void libvlc_media_player_t::SetState(libvlc_state_t state) {
    {
        std::lock_guard<std::mutex> guard(StateLock);
        State = state;
    }
    Notify(&libvlc_media_player_cbs::on_state_changed, state);
}

// Runs on the event thread. A success reports Opening, length, capabilities, tracks and selections
// before Playing; a failure ends in Error.
void libvlc_media_player_t::Open() {
    libvlc_media_t* media;
    {
        std::lock_guard<std::mutex> guard(StateLock);
        // The pointer stays good without a reference of its own: only a command on this same
        // thread replaces Media.
        media = Media;
        // A play request that arrives while already playing or paused changes nothing.
        if (!media || State == libvlc_Playing || State == libvlc_Paused) return;
    }
    SetState(libvlc_Opening);
    Instance->Log(LIBVLC_DEBUG, "main", "creating demux: access='file' location='%s'", media->Mrl.c_str());
    const standin::MediaDescriptor& d = media->Descriptor;
    // Sleeps on the event thread, so a stop or a pause posted meanwhile waits until the opening is
    // over.
    if (media->Valid) standin::SleepMs(d.SlowStartMs);
    if (!media->Valid) {
        Instance->Log(LIBVLC_ERROR, "main", "Your input can't be opened");
        Instance->Log(LIBVLC_ERROR, "main", "VLC is unable to open the MRL '%s'. Check the log for details.",
                      media->Mrl.c_str());
        SetState(libvlc_Error);
        // The stopping event is sent here, which is why Stop leaves it out when it finds the Error
        // state.
        Notify(&libvlc_media_player_cbs::on_media_stopping, media, libvlc_stopping_reason_error);
        return;
    }
    // Set before the track events, because the track queries give nothing without it and a host
    // may ask from inside those callbacks.
    media->HasStats = true;
    media->StatsTimeUs = 0;
    // A negative time in the descriptor means that the event does not occur.
    Local.StallPending = d.StallAtMs >= 0;
    Local.ErrorPending = d.ErrorAtMs >= 0;
    // Tick takes the first subtitle unchecked, so the flag must stay false when there is none.
    Local.SubtitleAutoselectPending = d.SubtitleAutoselectAtMs >= 0 && !d.Subtitles.empty();

    const auto tracks = standin::TracksOf(*media);
    std::string audio, text;
    {
        std::lock_guard<std::mutex> guard(StateLock);
        auto valid = [&](const std::string& id) {
            for (const auto& t : tracks)
                if (t.Id == id) return true;
            return false;
        };
        // A selection made earlier is kept if this media has that id. Otherwise audio falls back
        // to the first track, for example from "audio/3" to "audio/1", and subtitles to none.
        if (!valid(SelectedAudio)) SelectedAudio = d.Audio.empty() ? "" : "audio/" + std::to_string(d.Audio[0].Id);
        if (!valid(SelectedText)) SelectedText.clear();
        // Copied so that the callbacks below can run without the lock.
        audio = SelectedAudio;
        text = SelectedText;
    }
    Notify(&libvlc_media_player_cbs::on_length_changed, static_cast<libvlc_time_t>(d.DurationMs * 1000));
    const int caps =
        libvlc_capability_pause | libvlc_capability_change_rate | (d.Seekable ? libvlc_capability_seek : 0);
    // The first value is the previous set of capabilities, empty at this point.
    Notify(&libvlc_media_player_cbs::on_capabilities_changed, libvlc_capability_t{},
           static_cast<libvlc_capability_t>(caps));
    Notify(&libvlc_media_player_cbs::on_buffering_changed, 0.0f);
    for (const auto& t : tracks)
        Notify(&libvlc_media_player_cbs::on_track_list_changed, libvlc_list_action_added, t.Type, t.Id.c_str());
    // A null old id means that nothing was selected before.
    Notify(&libvlc_media_player_cbs::on_track_selection_changed, libvlc_track_video, static_cast<const char*>(nullptr),
           "video/0");
    if (!audio.empty())
        Notify(&libvlc_media_player_cbs::on_track_selection_changed, libvlc_track_audio,
               static_cast<const char*>(nullptr), audio.c_str());
    if (!text.empty())
        Notify(&libvlc_media_player_cbs::on_track_selection_changed, libvlc_track_text,
               static_cast<const char*>(nullptr), text.c_str());

    std::string audioOutput;
    bool useCallbacks;
    StandinOutputCallbacks output;
    HWND hwnd;
    {
        // All output settings are copied in one locked step, so a set call from another thread
        // cannot leave half of an old setup and half of a new one.
        std::lock_guard<std::mutex> guard(StateLock);
        audioOutput = AudioOutput;
        useCallbacks = HasOutputCallbacks;
        output = Output;
        hwnd = Hwnd;
    }
    Instance->Log(LIBVLC_DEBUG, "main", "using %s module \"%s\"", "audio output", audioOutput.c_str());
    Notify(&libvlc_media_player_cbs::on_buffering_changed, 1.0f);
    {
        std::lock_guard<std::mutex> guard(StateLock);
        State = libvlc_Playing;
        Running = true;
        Stalled = false;
        // The clock starts only now, so the slow start and the callbacks before it do not count as
        // played time. State and clock change together, so no reader sees Playing with an old
        // clock.
        BaseClockUs = NowUs();
    }
    // SetState is not used, since the state was already stored together with the clock.
    Notify(&libvlc_media_player_cbs::on_state_changed, libvlc_Playing);
    Notify(&libvlc_media_player_cbs::on_vout_changed, 1u);
    VideoOutput.Start(useCallbacks ? &output : nullptr, hwnd);
    for (const auto& line : d.Logs) Instance->Log(line.Level, line.Module.c_str(), EscapePercent(line.Text).c_str());
}

// Runs on the event thread and returns only when the stop is complete. All callers here pass true
// for toStopped; false would leave the player in Stopping.
void libvlc_media_player_t::Stop(libvlc_stopping_reason_t reason, bool toStopped) {
    libvlc_state_t was;
    libvlc_media_t* media;
    {
        std::lock_guard<std::mutex> guard(StateLock);
        was = State;
        media = Media;
    }
    // Nothing was opened or it has stopped already, so no event is sent.
    if (was == libvlc_NothingSpecial || was == libvlc_Stopped) return;
    if (was != libvlc_Error) {
        SetState(libvlc_Stopping);
        Notify(&libvlc_media_player_cbs::on_media_stopping, media, reason);
    } else {
        // After an error the host has already been told that the media is stopping, so only the
        // state changes.
        SetState(libvlc_Stopping);
    }
    VideoOutput.Stop();
    {
        std::lock_guard<std::mutex> guard(StateLock);
        // The frozen time goes back to 0, so a later play starts at the beginning.
        Running = false;
        Stalled = false;
        BaseTimeUs = 0;
    }
    // The state is still Stopping during this sleep, and commands posted meanwhile have to wait.
    if (media && media->Valid) standin::SleepMs(media->Descriptor.HangStopMs);
    standin::WaitIfHeld("stopping");
    Notify(&libvlc_media_player_cbs::on_vout_changed, 0u);
    if (toStopped) SetState(libvlc_Stopped);
}

// Runs after every command and at least about every 15 ms while the queue is idle. The order of
// the checks matters: an error comes before a subtitle selection, then a stall, then the end, and
// only then an ordinary position report.
void libvlc_media_player_t::Tick() {
    libvlc_media_t* media;
    int64_t time, length;
    {
        std::lock_guard<std::mutex> guard(StateLock);
        // A paused or stalled player has Running false, so it gets no events and its counters
        // stand still.
        if (State != libvlc_Playing || !Running || !Media) return;
        media = Media;
        time = TimeLocked();
        length = LengthLocked();
        // Under the lock, so that a seek in between cannot count as time played.
        const int64_t since = media->StatsTimeUs.exchange(time);
        // If the last round ended at 1000000 and this one is at 1015000, 15000 us are added. A
        // backward step adds nothing.
        if (time > since) media->PlayedUs += static_cast<uint64_t>(time - since);
    }
    if (Instance->LiveVsrWindow) {
        const int live = standin::LiveVsrValue();
        // exchange returns the previous value, so a line is logged only when the value has
        // changed.
        if (Instance->LiveVsr.exchange(live) != live)
            Instance->Log(LIBVLC_DEBUG, "direct3d11", "Q9_VSR_WINDOW_LIVE_V1: live VSR=%d", live);
    }
    const standin::MediaDescriptor& d = media->Descriptor;
    const uint64_t played = media->PlayedUs;
    // Multiplied before dividing to keep precision: 2000000 us at 8000000 bits per second give
    // 2000000 bytes.
    media->ReadBytes = played * d.Bitrate / 8 / 1000000;
    // Two seconds at 25 frames per second count as 50 pictures.
    media->DecodedVideo = played * d.Fps / 1000000;
    // One unit for each full 21333 us played, so 2000000 us give 93.
    media->DecodedAudio = played / 21333;
    media->PlayedAudioBuffers = media->DecodedAudio.load();

    if (Local.ErrorPending && time >= d.ErrorAtMs * 1000) {
        Local.ErrorPending = false;
        {
            std::lock_guard<std::mutex> guard(StateLock);
            // Freezes the time where the error struck, so a host asking afterwards still gets that
            // position.
            BaseTimeUs = time;
            Running = false;
            State = libvlc_Error;
        }
        Instance->Log(LIBVLC_ERROR, "main", "ES_OUT_SET_(GROUP_)PCR  is called %d ms late", 2000);
        Notify(&libvlc_media_player_cbs::on_state_changed, libvlc_Error);
        // Sent after the state change, in the same order as a failed opening.
        Notify(&libvlc_media_player_cbs::on_media_stopping, media, libvlc_stopping_reason_error);
        VideoOutput.Stop();
        return;
    }
    if (Local.SubtitleAutoselectPending && time >= d.SubtitleAutoselectAtMs * 1000) {
        // Cleared first, so a host that selects another track later is not overruled again.
        Local.SubtitleAutoselectPending = false;
        SelectId(this, libvlc_track_text, "spu/" + std::to_string(d.Subtitles[0].Id));
    }
    if (Local.StallPending && time >= d.StallAtMs * 1000) {
        Local.StallPending = false;
        std::lock_guard<std::mutex> guard(StateLock);
        // Pinned to the exact stall time, since this round may have come a few milliseconds late.
        // State stays Playing, so the host sees a playing player whose time no longer moves.
        BaseTimeUs = d.StallAtMs * 1000;
        Running = false;
        Stalled = true;
        return;
    }
    if (time >= length) {
        {
            std::lock_guard<std::mutex> guard(StateLock);
            BaseTimeUs = length;
            Running = false;
        }
        // Reported before Stop, which puts the time back to 0, so the host sees the full length
        // and position 1.0 last.
        Notify(&libvlc_media_player_cbs::on_position_changed, static_cast<libvlc_time_t>(length), 1.0);
        Stop(libvlc_stopping_reason_eos, true);
        return;
    }
    const int64_t now = NowUs();
    // At most one report per 100000 us, although rounds come more often. The next one is measured
    // from this report, not from a fixed grid.
    if (now - Local.LastPositionClockUs >= 100000) {
        Local.LastPositionClockUs = now;
        Notify(&libvlc_media_player_cbs::on_position_changed, static_cast<libvlc_time_t>(time),
               static_cast<double>(time) / static_cast<double>(length));
    }
}

// ---- API -------------------------------------------------------------------------

libvlc_media_player_t* libvlc_media_player_new(libvlc_instance_t* instance, const libvlc_media_player_cbs* cbs,
                                               void* opaque) {
    // Returns the only reference, to be given back through libvlc_media_player_release.
    if (!instance || standin::EnvNumber("STANDIN_VLC_FAIL_PLAYER_NEW") == 1 || standin::FailNow("media_player_new"))
        return nullptr;
    return new libvlc_media_player_t(instance, cbs, opaque);
}

libvlc_media_player_t* libvlc_media_player_new_from_media(libvlc_instance_t* instance, libvlc_media_t* media,
                                                          const libvlc_media_player_cbs* cbs, void* opaque) {
    libvlc_media_player_t* player = libvlc_media_player_new(instance, cbs, opaque);
    // The media is set by a posted command, but a play right after this call works because the
    // request is recorded at once.
    if (player && media) libvlc_media_player_set_media(player, media);
    return player;
}

libvlc_media_player_t* libvlc_media_player_retain(libvlc_media_player_t* player) {
    player->References.fetch_add(1);
    return player;
}

// The call is recorded before the null test, so releasing null counts as well. Except inside a
// callback, the last release blocks until the player has stopped.
void libvlc_media_player_release(libvlc_media_player_t* player) {
    standin::RecordCall("player_release");
    standin::WaitIfHeld("player_release");
    if (!player || player->References.fetch_sub(1) != 1) return;
    int64_t hang = 0;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        // Read while the player still has its media; the sleep itself happens without the lock, on
        // the caller's thread.
        if (player->Media && player->Media->Valid) hang = player->Media->Descriptor.HangReleaseMs;
    }
    standin::SleepMs(hang);
    // Posted before Quit is set; the loop empties its queue before ending, so the stop and its
    // events still take place.
    player->Post([player] { player->Stop(libvlc_stopping_reason_user, true); });
    const bool fromCallback = player->EventThread.get_id() == std::this_thread::get_id();
    // A thread cannot join itself, so it is let go and deletes the player at the end of EventLoop.
    if (fromCallback) player->EventThread.detach();
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        player->Quit = true;
        // Released from inside one of its own callbacks: the event thread ends the
        // object once it has returned from that callback.
        player->SelfDelete = fromCallback;
    }
    player->Wake.notify_one();
    // The player may be deleted once the callback returns, so nothing more is done with it here.
    if (fromCallback) return;
    // After the join no callback of this player can run any more.
    player->EventThread.join();
    delete player;
}

// The switch happens on the event thread. A null media is allowed and leaves the player without
// one.
void libvlc_media_player_set_media(libvlc_media_player_t* player, libvlc_media_t* media) {
    // Retained before returning, since the caller may release its own reference at once. This
    // reference passes to player->Media and is dropped when the media is replaced or the player
    // destroyed.
    if (media) libvlc_media_retain(media);
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        // Records what is on its way, so that a play or stop called before the command runs is
        // judged by the new media.
        player->MediaRequested = true;
        player->RequestedMedia = media;
    }
    player->Post([player, media] {
        // Stops first, so the stopping events still belong to the old media.
        player->Stop(libvlc_stopping_reason_user, true);
        libvlc_media_t* old;
        {
            std::lock_guard<std::mutex> guard(player->StateLock);
            old = player->Media;
            player->Media = media;
            // If A and then B were requested, the command for A finds B in RequestedMedia and
            // leaves the flag set for the command that follows.
            if (player->RequestedMedia == media) player->MediaRequested = false;
            player->State = libvlc_NothingSpecial;
            // Time and audio delay start afresh with each media; rate, volume and track selections
            // carry over.
            player->BaseTimeUs = 0;
            player->AudioDelayUs = 0;
        }
        libvlc_media_release(old);
        player->Notify(&libvlc_media_player_cbs::on_media_changed, media);
    });
}

libvlc_media_t* libvlc_media_player_get_media(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Retained for the caller, who must release it. Shortly after a set this can still be the old
    // media.
    return player->Media ? libvlc_media_retain(player->Media) : nullptr;
}

bool libvlc_media_player_is_playing(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->State == libvlc_Playing;
}

// Only queues the work: 0 means accepted, and whether the media opens is told by later events.
int libvlc_media_player_play(libvlc_media_player_t* player) {
    if (standin::FailNow("media_player_play")) return -1;
    std::lock_guard<std::mutex> guard(player->StateLock);
    if (!(player->MediaRequested ? player->RequestedMedia : player->Media)) return -1;
    // A paused player resumes, but not when another media is on its way, since that one has to be
    // opened.
    if (player->State == libvlc_Paused && !player->MediaRequested) {
        // Pushed directly because StateLock is already held and Post would take it again.
        player->Commands.push_back([player] { libvlc_media_player_set_pause(player, 0); });
    } else {
        player->Commands.push_back([player] { player->Open(); });
    }
    player->Wake.notify_one();
    return 0;
}

void libvlc_media_player_set_pause(libvlc_media_player_t* player, int doPause) {
    player->Post([player, doPause] {
        libvlc_state_t next;
        {
            std::lock_guard<std::mutex> guard(player->StateLock);
            // The state is judged when the command runs. Pausing counts only while playing and
            // resuming only while paused; anything else ends without a callback.
            if (doPause && player->State == libvlc_Playing) {
                // Must come before Running is cleared, because TimeLocked then returns the old
                // base and the time played since would be lost.
                player->BaseTimeUs = player->TimeLocked();
                player->Running = false;
                next = libvlc_Paused;
            } else if (!doPause && player->State == libvlc_Paused) {
                // Resuming does not cure a stall; that takes a seek or a new opening.
                player->Running = !player->Stalled;
                // Restarting the clock leaves out the pause: paused at 5 s for a minute, playback
                // goes on from 5 s.
                player->BaseClockUs = NowUs();
                next = libvlc_Playing;
            } else {
                return;
            }
            player->State = next;
        }
        player->Notify(&libvlc_media_player_cbs::on_state_changed, next);
    });
}

void libvlc_media_player_pause(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // The direction is decided from the state at the time of the call, not when the command runs.
    const int doPause = player->State == libvlc_Playing ? 1 : 0;
    player->Commands.push_back([player, doPause] { libvlc_media_player_set_pause(player, doPause); });
    player->Wake.notify_one();
}

int libvlc_media_player_stop_async(libvlc_media_player_t* player) {
    standin::RecordCall("stop_async");
    standin::WaitIfHeld("stop_async");
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Waiting commands count as activity, as one of them may be an opening that this stop has to
    // follow.
    const bool idle =
        (player->State == libvlc_NothingSpecial || player->State == libvlc_Stopped) && player->Commands.empty();
    if (idle || !(player->MediaRequested ? player->RequestedMedia : player->Media)) return -1;
    player->Commands.push_back([player] { player->Stop(libvlc_stopping_reason_user, true); });
    player->Wake.notify_one();
    return 0;
}

libvlc_state_t libvlc_media_player_get_state(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->State;
}

bool libvlc_media_player_is_seekable(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Active() is asked first, because Media is used without a null test.
    return player->Active() && player->Media->Descriptor.Seekable;
}

bool libvlc_media_player_can_pause(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->Active();
}

libvlc_time_t libvlc_media_player_get_time(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->TimeLocked();
}

libvlc_time_t libvlc_media_player_get_length(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    if (!player->Media) return -1;
    // The length reads 0 until the media was opened or parsed and the time has reached
    // LengthKnownAtMs. Without a media it is -1.
    if (!player->Media->HasStats || player->TimeLocked() < player->Media->Descriptor.LengthKnownAtMs * 1000) return 0;
    return player->LengthLocked();
}

// The jump takes effect at once on the caller's thread, so a following get_time gives the new
// time; only the callback is left to the event thread.
int libvlc_media_player_set_time(libvlc_media_player_t* player, libvlc_time_t time, bool fast) {
    int64_t target;
    double position;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        if (!player->Active() || !player->Media->Descriptor.Seekable ||
            standin::EnvNumber("STANDIN_VLC_FAIL_SET_TIME") == 1)
            return -1;
        const int64_t length = player->LengthLocked();
        const int64_t keyframe = player->Media->Descriptor.KeyframeMs * 1000;
        // Clamped to the media: a negative time becomes 0 and one past the end becomes the length.
        target = time < 0 ? 0 : (time > length ? length : time);
        // Rounds down to a keyframe: with one every 2000 ms, 5300000 becomes 4000000.
        if (fast) target = target / keyframe * keyframe;
        player->BaseTimeUs = target;
        player->BaseClockUs = NowUs();
        // Moves the statistics mark along, so the skipped stretch is not counted as played.
        player->Media->StatsTimeUs = target;
        player->Stalled = false;
        // A seek ends a stall, but a paused player stays paused at the new time.
        player->Running = player->State == libvlc_Playing;
        position = static_cast<double>(target) / static_cast<double>(length);
        // Done on the event thread because Local belongs to it; the lock is held, so the command
        // is pushed directly.
        player->Commands.push_back([player, target, position] {
            const int64_t stall = player->Media ? player->Media->Descriptor.StallAtMs * 1000 : -1;
            // With a stall at 10 s, a seek to 4 s arms it again and a seek to 12 s disarms it.
            Local.StallPending = stall >= 0 && target < stall;
            player->Notify(&libvlc_media_player_cbs::on_position_changed, static_cast<libvlc_time_t>(target), position);
        });
    }
    player->Wake.notify_one();
    return 0;
}

double libvlc_media_player_get_position(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    const int64_t length = player->LengthLocked();
    // Tests the length before it is used as a divisor, so an inactive player or an empty media
    // gives -1.0.
    if (!player->Active() || length <= 0) return -1.0;
    return static_cast<double>(player->TimeLocked()) / static_cast<double>(length);
}

int libvlc_media_player_set_position(libvlc_media_player_t* player, double position, bool fast) {
    int64_t length;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        // The lock is dropped again before libvlc_media_player_set_time, which takes it itself and
        // also does the clamping.
        length = player->LengthLocked();
    }
    if (length <= 0) return -1;
    return libvlc_media_player_set_time(player, static_cast<libvlc_time_t>(position * static_cast<double>(length)),
                                        fast);
}

float libvlc_media_player_get_rate(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->Rate;
}

int libvlc_media_player_set_rate(libvlc_media_player_t* player, float rate) {
    // Written as a negated comparison so that NaN is refused too. Accepted rates lie above 0 and
    // up to 32.
    if (!(rate > 0.0f) || rate > 32.0f) return -1;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        // The time played so far is fixed at the old rate first. Otherwise 10 s played at rate 1
        // would turn into 20 s on a change to rate 2.
        player->BaseTimeUs = player->Media ? player->TimeLocked() : 0;
        player->BaseClockUs = NowUs();
        player->Rate = rate;
    }
    player->Post([player, rate] { player->Notify(&libvlc_media_player_cbs::on_rate_changed, rate); });
    return 0;
}

void libvlc_media_player_set_hwnd(libvlc_media_player_t* player, void* drawable) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Only stored here; Open reads it when playback starts.
    player->Hwnd = static_cast<HWND>(drawable);
}

void* libvlc_media_player_get_hwnd(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->Hwnd;
}

// Subtitles can be selected by the same call. Without a media the slave is only recorded in the
// player, and the call still returns 0.
int libvlc_media_player_add_slave(libvlc_media_player_t* player, libvlc_media_slave_type_t type, const char* uri,
                                  bool select) {
    if (!uri || !std::strstr(uri, "://") || standin::EnvNumber("STANDIN_VLC_FAIL_ADD_SLAVE") == 1) return -1;
    libvlc_media_t* media;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        // Recorded with or without a media, in the order that standin_player_text reads back.
        player->Slaves.emplace_back(uri, select);
        media = player->Media;
    }
    if (!media) return 0;
    libvlc_media_slaves_add(media, type, 4, uri);
    if (select && type == libvlc_media_slave_type_subtitle) {
        // As libVLC does, the slave's track appears and is selected a moment later.
        const std::string id = standin::SlaveTrackId(*media, uri);
        // Selection needs the id that the media gave the slave, so it comes after the add.
        // SlaveTrackId looks from the end and so finds the newest entry for this URI.
        player->Post([player, id] { SelectId(player, libvlc_track_text, id); });
    }
    return 0;
}

// ---- Tracks ----------------------------------------------------------------------

namespace {

// Video counts as selected at all times; the other types are compared with the stored id.
bool IsSelected(const libvlc_media_player_t& player, const standin::TrackEntry& entry) {
    if (entry.Type == libvlc_track_video) return true;
    const std::string* selected = SelectedOf(player, entry.Type);
    return selected && *selected == entry.Id;
}

// Every change of selection after opening comes through here, from any thread. An empty id clears
// the selection, and so does an id that the opened media does not have for this type.
void SelectId(libvlc_media_player_t* player, libvlc_track_type_t type, const std::string& id) {
    std::string old, now;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        std::string* selected = SelectedOf(*player, type);
        if (!selected) return;
        bool valid = false;
        if (player->Media && player->Media->HasStats) {
            // Type and id must both match, so "audio/1" cannot become a text selection.
            for (const auto& entry : standin::TracksOf(*player->Media))
                valid = valid || (entry.Type == type && entry.Id == id);
        } else {
            valid = !id.empty();  // before play: kept as the preference for the media
        }
        old = *selected;
        *selected = valid ? id : "";
        now = *selected;
        // No event without a real change. Before the media is opened none is sent either, as Open
        // reports the selection itself.
        if (old == now || !player->Media || !player->Media->HasStats) return;
    }
    // The ids are captured as copies, so a later selection cannot alter what this event reports.
    // Null stands for no track.
    player->Post([player, type, old, now] {
        player->Notify(&libvlc_media_player_cbs::on_track_selection_changed, type,
                       old.empty() ? static_cast<const char*>(nullptr) : old.c_str(),
                       now.empty() ? static_cast<const char*>(nullptr) : now.c_str());
    });
}

}  // namespace

// The caller owns the list even when it is empty. With selected set, only the selected tracks of
// the type are included.
libvlc_media_tracklist_t* libvlc_media_player_get_tracklist(libvlc_media_player_t* player, libvlc_track_type_t type,
                                                            bool selected) {
    auto* list = new libvlc_media_tracklist_t;
    std::lock_guard<std::mutex> guard(player->StateLock);
    if (!player->Media || !player->Media->HasStats) return list;
    for (const auto& entry : standin::TracksOf(*player->Media)) {
        const bool isSelected = IsSelected(*player, entry);
        if (entry.Type == type && (!selected || isSelected))
            list->Tracks.push_back(standin::MakeTrack(*player->Media, entry, isSelected));
    }
    return list;
}

// The result is a new track with its own reference, which the caller must release.
libvlc_media_track_t* libvlc_media_player_get_selected_track(libvlc_media_player_t* player, libvlc_track_type_t type) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    if (!player->Media || !player->Media->HasStats) return nullptr;
    for (const auto& entry : standin::TracksOf(*player->Media))
        if (entry.Type == type && IsSelected(*player, entry))
            return &standin::MakeTrack(*player->Media, entry, true)->Public;
    return nullptr;
}

// Searches all types, as ids carry their type in the prefix. The caller releases the result.
libvlc_media_track_t* libvlc_media_player_get_track_from_id(libvlc_media_player_t* player, const char* id) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    if (!id || !player->Media || !player->Media->HasStats) return nullptr;
    for (const auto& entry : standin::TracksOf(*player->Media))
        if (entry.Id == id) return &standin::MakeTrack(*player->Media, entry, IsSelected(*player, entry))->Public;
    return nullptr;
}

void libvlc_media_player_select_track(libvlc_media_player_t* player, const libvlc_media_track_t* track) {
    // A null track is ignored; clearing a type is done through
    // libvlc_media_player_unselect_track_type.
    if (track && track->psz_id) SelectId(player, track->i_type, track->psz_id);
}

void libvlc_media_player_unselect_track_type(libvlc_media_player_t* player, libvlc_track_type_t type) {
    SelectId(player, type, "");
}

void libvlc_media_player_select_tracks(libvlc_media_player_t* player, libvlc_track_type_t type,
                                       const libvlc_media_track_t** tracks, size_t count) {
    // One track per type is supported, so the first of the array is taken; an empty array clears
    // the selection.
    SelectId(player, type, count > 0 && tracks && tracks[0]->psz_id ? tracks[0]->psz_id : "");
}

void libvlc_media_player_select_tracks_by_ids(libvlc_media_player_t* player, libvlc_track_type_t type,
                                              const char* ids) {
    if (!ids) return;
    const std::string text(ids);
    // Takes the first id of the comma-separated list: "spu/1,spu/2" selects "spu/1". An empty text
    // clears the selection, while null changes nothing.
    SelectId(player, type, text.substr(0, text.find(',')));
}

// ---- Audio and video settings ------------------------------------------------------

int libvlc_audio_output_set(libvlc_media_player_t* player, const char* name) {
    // A refused name leaves the previous output in place. An accepted one is read by Open at the
    // next start.
    if (!standin::KnownAudioOutput(name) || standin::EnvNumber("STANDIN_VLC_FAIL_AUDIO_OUTPUT") == 1) return -1;
    std::lock_guard<std::mutex> guard(player->StateLock);
    player->AudioOutput = name;
    return 0;
}

int libvlc_audio_get_volume(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->Volume;
}

int libvlc_audio_set_volume(libvlc_media_player_t* player, int volume) {
    // Volume is in percent, from 0 to 200; the callback gets it as a factor, so 150 is reported as
    // 1.5.
    if (volume < 0 || volume > 200) return -1;
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        player->Volume = volume;
    }
    player->Post([player, volume] {
        player->Notify(&libvlc_media_player_cbs::on_audio_volume_changed, static_cast<float>(volume) / 100.0f);
    });
    return 0;
}

libvlc_time_t libvlc_audio_get_delay(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->AudioDelayUs;
}

int libvlc_audio_set_delay(libvlc_media_player_t* player, libvlc_time_t delay) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Sends no callback, and goes back to 0 when another media is set.
    player->AudioDelayUs = delay;
    return 0;
}

void libvlc_audio_set_mute(libvlc_media_player_t* player, int status) {
    {
        std::lock_guard<std::mutex> guard(player->StateLock);
        player->Muted = status != 0;
    }
    // The callback comes even when the mute state did not change.
    player->Post([player, status] { player->Notify(&libvlc_media_player_cbs::on_audio_mute_changed, status != 0); });
}

int libvlc_audio_get_mute(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->Muted ? 1 : 0;
}

bool libvlc_video_set_output_callbacks(libvlc_media_player_t* player, libvlc_video_engine_t engine,
                                       libvlc_video_output_setup_cb setup, libvlc_video_output_cleanup_cb cleanup,
                                       libvlc_video_output_set_window_cb window, libvlc_video_update_output_cb update,
                                       libvlc_video_swap_cb swap, libvlc_video_makeCurrent_cb makeCurrent,
                                       libvlc_video_getProcAddress_cb, libvlc_video_frameMetadata_cb metadata,
                                       libvlc_video_output_select_plane_cb selectPlane, void* opaque) {
    // The stand-in renders with Direct3D 11 only.
    if (engine != libvlc_video_engine_d3d11 || !update || !swap || !makeCurrent ||
        standin::FailNow("video_set_output_callbacks"))
        return false;
    // Stored as one set under the lock; Open copies it in the same way, so playback gets callbacks
    // and opaque from a single call.
    std::lock_guard<std::mutex> guard(player->StateLock);
    player->Output = {setup, cleanup, window, update, swap, makeCurrent, metadata, selectPlane, opaque};
    player->HasOutputCallbacks = true;
    return true;
}

// Test control: the output callbacks a host set, in libVLC's order (setup, cleanup, window,
// update, swap, makeCurrent, metadata, select_plane) and their opaque value last, so that
// a test or a benchmark can drive them itself. False when none were set.
extern "C" __declspec(dllexport) bool standin_output_callbacks(libvlc_media_player_t* player, void* out[9]) {
    // out must have room for nine pointers; it is left untouched when the answer is false.
    std::lock_guard<std::mutex> guard(player->StateLock);
    if (!player->HasOutputCallbacks) return false;
    const StandinOutputCallbacks& c = player->Output;
    void* const callbacks[9] = {reinterpret_cast<void*>(c.Setup),
                                reinterpret_cast<void*>(c.Cleanup),
                                reinterpret_cast<void*>(c.Window),
                                reinterpret_cast<void*>(c.Update),
                                reinterpret_cast<void*>(c.Swap),
                                reinterpret_cast<void*>(c.MakeCurrent),
                                reinterpret_cast<void*>(c.Metadata),
                                reinterpret_cast<void*>(c.SelectPlane),
                                c.Opaque};
    std::copy(callbacks, callbacks + 9, out);
    return true;
}

void libvlc_video_set_display_fit(libvlc_media_player_t* player, libvlc_video_fit_mode_t fit) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Fit and scale are stored and read back without a range check or a callback.
    player->FitMode = fit;
}

libvlc_video_fit_mode_t libvlc_video_get_display_fit(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return static_cast<libvlc_video_fit_mode_t>(player->FitMode);
}

void libvlc_video_set_scale(libvlc_media_player_t* player, float factor) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    player->Scale = factor;
}

float libvlc_video_get_scale(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->Scale;
}

void libvlc_video_set_spu_text_scale(libvlc_media_player_t* player, float scale) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    // Out-of-range values are clamped to 0.1 and 5.0 rather than refused, so the getter can return
    // another value than was set.
    player->SpuTextScale = scale < 0.1f ? 0.1f : (scale > 5.0f ? 5.0f : scale);
}

float libvlc_video_get_spu_text_scale(libvlc_media_player_t* player) {
    std::lock_guard<std::mutex> guard(player->StateLock);
    return player->SpuTextScale;
}

// Read-back of recorded player values, for tests (GetProcAddress on libvlc.dll):
// "audio_output" and the slave URIs ("slave0", "slave1", ...).
extern "C" __declspec(dllexport) const char* standin_player_text(libvlc_media_player_t* player, const char* name) {
    // A copy for each thread, so the text outlives the lock and the player; it holds until the
    // next successful call on the same thread.
    static thread_local std::string answer;
    std::lock_guard<std::mutex> guard(player->StateLock);
    // The digits after "slave" get a leading 0, so "slave12" reads as 12 and a bare "slave" as 0
    // instead of making std::stoul throw. An index past the last slave gives null.
    const std::string key(name);
    if (key == "audio_output") answer = player->AudioOutput;
    else if (key.rfind("slave", 0) == 0 && std::stoul("0" + key.substr(5)) < player->Slaves.size())
        answer = player->Slaves[std::stoul("0" + key.substr(5))].first;
    else return nullptr;
    return answer.c_str();
}

// A line the runtime logs now, through the player's instance and its log callback, on
// the calling thread, as a media's "log=" line does when playback runs (for tests).
extern "C" __declspec(dllexport) void standin_player_log(libvlc_media_player_t* player, int level, const char* module,
                                                         const char* text) {
    // The text is data, not a format, so its percent signs are doubled before logging.
    player->Instance->Log(level, module, EscapePercent(text).c_str());
}
