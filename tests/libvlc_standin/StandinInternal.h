// Objects behind the opaque handles of the stand-in libVLC engine, shared by its
// source files. Nothing outside the stand-in DLL sees these.
#pragma once

#include <vlc/vlc.h>

#include "StandinMedia.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// libVLC's log context; the caller only reads it back through libvlc_log_get_*.
struct vlc_log_t {
    const char* Module;
    const char* File;
    unsigned Line;
    const char* ObjectType;
    uintptr_t ObjectId;
};

namespace standin {

// A switch of the stand-in's own environment (STANDIN_VLC_*): its value as a number.
long EnvNumber(const char* name, long fallback = 0);
// Sleeps the delay STANDIN_VLC_CALLBACK_DELAY_MS asks for before each callback.
void DelayCallback();
// A heap copy the caller frees with libvlc_free.
char* HeapCopy(const std::string& text);
// Monotonic clock of the stand-in, microseconds (libvlccore's vlc_tick_now).
int64_t NowUs();
void SleepMs(int64_t ms);
// Whether `name` is one of the audio outputs libvlc_audio_output_list_get lists.
bool KnownAudioOutput(const char* name);

// Test read-back (StandinTestControl.cpp): live objects, the release calls, holds.
enum LiveKind { LiveInstance, LivePlayer, LiveMedia, LiveParser, LiveTask, LivePicture, LiveKindCount };
std::atomic<long>& LiveObjects(LiveKind kind);
template <LiveKind Kind>
struct LiveCounter {
    LiveCounter() { ++LiveObjects(Kind); }
    ~LiveCounter() { --LiveObjects(Kind); }
    LiveCounter(const LiveCounter&) = delete;
    LiveCounter& operator=(const LiveCounter&) = delete;
};
void RecordCall(const char* name);
// Blocks while the test holds `point`.
void WaitIfHeld(const char* point);
// Whether the test holds `point` now, for points that change what is made rather than block.
bool IsHeld(const char* point);
// True when the test asked this call (libvlc_new, media_player_new,
// video_set_output_callbacks, media_new_path, media_player_play) to fail now.
bool FailNow(const char* call);
// Records a libvlc_new with its options and the calling thread.
void RecordNew(int argc, const char* const* argv);
// Q9_RTX_VSR_LIVE as the runtime reads it: 1 when it is "1", else 0.
int LiveVsrValue();
// The runtime's Direct3D 11 plug-in carries the window-live VSR token.
bool HasLiveVsrWindow();
// A size the host reported through libVLC's report function; notes reports that overlap,
// which libVLC does not allow.
void RecordSizeReport(unsigned width, unsigned height);

}  // namespace standin

struct libvlc_instance_t {
    standin::LiveCounter<standin::LiveInstance> Live;
    std::atomic<int> References{1};
    std::vector<std::string> Arguments;
    // The live VSR state last announced: read at creation, logged when it changes while
    // a player of this instance renders (only with the window-live plug-in).
    const bool LiveVsrWindow = standin::HasLiveVsrWindow();
    std::atomic<int> LiveVsr{standin::LiveVsrValue()};

    // Guards the log target; held while a line is delivered, so that log_set and
    // log_unset wait for a callback that is running.
    std::mutex LogLock;
    libvlc_log_cb LogCallback = nullptr;
    void* LogData = nullptr;
    FILE* LogFile = nullptr;

    void Log(int level, const char* module, const char* format, ...);
};

struct libvlc_media_t {
    standin::LiveCounter<standin::LiveMedia> Live;
    std::atomic<int> References{1};
    std::string Path;
    std::string Mrl;
    bool Valid = false;
    standin::MediaDescriptor Descriptor;

    mutable std::mutex OptionsLock;  // guards Options and Slaves
    std::vector<std::pair<std::string, unsigned>> Options;
    std::vector<std::string> Slaves;

    std::atomic<bool> HasStats{false};
    // Counters grow with the media time played, never with a seek, as libVLC's do.
    std::atomic<int64_t> StatsTimeUs{0};  // media time the counters were last brought to
    std::atomic<uint64_t> PlayedUs{0};
    std::atomic<uint64_t> ReadBytes{0};
    std::atomic<uint64_t> DecodedVideo{0};
    std::atomic<uint64_t> DecodedAudio{0};
    std::atomic<uint64_t> DisplayedPictures{0};
    std::atomic<uint64_t> LostPictures{0};
    std::atomic<uint64_t> PlayedAudioBuffers{0};
};

// One track as handed out; `Public` comes first so the public pointer is the object.
struct StandinTrack {
    libvlc_media_track_t Public{};
    std::atomic<int> References{1};
    std::string Id, Name, Language, Description;
    libvlc_audio_track_t Audio{};
    libvlc_video_track_t Video{};
    libvlc_subtitle_track_t Subtitle{};
};

struct libvlc_media_tracklist_t {
    std::vector<StandinTrack*> Tracks;
};

namespace standin {

// Tracks of a media: video first, then audio, then subtitles; ids "video/0",
// "audio/N", "spu/N" with N the descriptor's id.
struct TrackEntry {
    libvlc_track_type_t Type;
    std::string Id;
    TrackDescription Description;
};
std::vector<TrackEntry> TracksOf(const libvlc_media_t& media);
// The subtitle track of an added slave: "spu/" 900 + its position among the media's slaves.
std::string SlaveTrackId(const libvlc_media_t& media, const std::string& uri);
StandinTrack* MakeTrack(const libvlc_media_t& media, const TrackEntry& entry, bool selected);

}  // namespace standin
