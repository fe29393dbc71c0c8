// The media player of the stand-in libVLC engine and its video output.
//
// Each player owns an event thread: every API call that changes playback queues a
// command, and the event thread carries it out and calls the host's callbacks, so a
// callback never runs inside the call that caused it and two callbacks never overlap.
// The video output runs on a thread of its own while a media plays.
#pragma once

#include "StandinInternal.h"

#include <windows.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

struct StandinOutputCallbacks {
    libvlc_video_output_setup_cb Setup = nullptr;
    libvlc_video_output_cleanup_cb Cleanup = nullptr;
    libvlc_video_output_set_window_cb Window = nullptr;
    libvlc_video_update_output_cb Update = nullptr;
    libvlc_video_swap_cb Swap = nullptr;
    libvlc_video_makeCurrent_cb MakeCurrent = nullptr;
    libvlc_video_frameMetadata_cb Metadata = nullptr;
    libvlc_video_output_select_plane_cb SelectPlane = nullptr;
    void* Opaque = nullptr;
};

// Drives the host's Direct3D 11 callbacks, or paints into a child window of the
// player's HWND, from its own thread while a media plays.
class StandinVideoOutput {
public:
    explicit StandinVideoOutput(libvlc_media_player_t& player) : Player(player) {}
    ~StandinVideoOutput() { Stop(); }

    void Start(const StandinOutputCallbacks* callbacks, HWND parent);
    void Stop();

private:
    void RunCallbacks(StandinOutputCallbacks callbacks);
    void RunWindow(HWND parent);
    // Waits for the next frame time; false once stopping.
    bool WaitFrame(int64_t& lastFrame, int64_t& frame, int64_t& timeUs);

    libvlc_media_player_t& Player;
    std::thread Thread;
    std::mutex StopLock;  // guards Stopping
    std::condition_variable StopSignal;
    bool Stopping = false;
};

struct libvlc_media_player_t {
    libvlc_media_player_t(libvlc_instance_t* instance, const libvlc_media_player_cbs* cbs, void* opaque);
    ~libvlc_media_player_t();

    standin::LiveCounter<standin::LivePlayer> Live;
    std::atomic<int> References{1};
    libvlc_instance_t* const Instance;
    const libvlc_media_player_cbs* const Callbacks;
    void* const CallbackOpaque;

    // Guards every field below it and the command queue.
    std::mutex StateLock;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Commands;
    bool Quit = false;
    bool SelfDelete = false;

    libvlc_media_t* Media = nullptr;
    // A set_media the event thread has not carried out yet: play and stop act on it.
    bool MediaRequested = false;
    libvlc_media_t* RequestedMedia = nullptr;
    libvlc_state_t State = libvlc_NothingSpecial;
    bool Running = false;  // media time advances
    bool Stalled = false;
    int64_t BaseTimeUs = 0;  // media time at BaseClockUs
    int64_t BaseClockUs = 0;
    float Rate = 1.0f;
    std::string SelectedAudio, SelectedText;
    bool HasOutputCallbacks = false;
    StandinOutputCallbacks Output;
    HWND Hwnd = nullptr;
    int FitMode = libvlc_video_fit_smaller;
    float Scale = 0.0f;
    float SpuTextScale = 1.0f;
    int Volume = 100;
    bool Muted = false;
    std::string AudioOutput = "mmdevice";
    int64_t AudioDelayUs = 0;
    std::vector<std::pair<std::string, bool>> Slaves;

    StandinVideoOutput VideoOutput{*this};
    std::thread EventThread;

    // Media time now; call with StateLock held.
    int64_t TimeLocked() const;
    int64_t LengthLocked() const { return Media && Media->Valid ? Media->Descriptor.DurationMs * 1000 : -1; }
    bool Active() const { return State == libvlc_Playing || State == libvlc_Paused; }

    void Post(std::function<void()> command);
    template <typename F, typename... A>
    void Notify(F member, A... args) {
        if (Callbacks && Callbacks->*member) {
            standin::DelayCallback();
            (Callbacks->*member)(CallbackOpaque, args...);
        }
    }

    // Event-thread work.
    void EventLoop();
    void SetState(libvlc_state_t state);
    void Open();
    void Stop(libvlc_stopping_reason_t reason, bool toStopped);
    void Tick();
};
