// One playback on the stand-in libVLC runtime for the video output's tests: an instance,
// a player bound to a D3D11VideoOutput through AttachToPlayer, and a stand-in media made
// of key=value lines (StandinMedia.h). libVLC's output thread then drives the output's
// callbacks with real frames. Test thread only; the output must outlive the playback.
#pragma once

#include "video/D3D11VideoOutput.h"

#include <vlc/vlc.h>

#include "TestFolders.h"

#include <windows.h>

#include <functional>
#include <string>

namespace z9test {

class StandinPlayback {
public:
    StandinPlayback();
    ~StandinPlayback();
    StandinPlayback(const StandinPlayback&) = delete;
    StandinPlayback& operator=(const StandinPlayback&) = delete;

    bool Attach(D3D11VideoOutput& output, std::wstring& message);
    // Plays a new media made of lines; the one before stops first.
    bool Play(const std::string& lines);
    void Stop();
    libvlc_media_player_t* Player() const { return PlayerHandle; }

private:
    TempFolder Folder;
    int MediaCount = 0;
    libvlc_instance_t* Instance = nullptr;
    libvlc_media_player_t* PlayerHandle = nullptr;
    libvlc_media_t* Media = nullptr;
};

// The output callbacks AttachToPlayer gave the stand-in, for a test or benchmark that
// drives them itself on its own thread, in libVLC's order.
struct OutputCallbacks {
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
bool AttachedCallbacks(libvlc_media_player_t* player, OutputCallbacks& callbacks);

// Pumps this thread's messages until done holds or limitMs passed.
bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000);

// The size reports the stand-in received through libVLC's report function: how many, how
// many overlapped another one, and the last size.
struct SizeReports {
    long Count = 0;
    long Overlaps = 0;
    unsigned Width = 0;
    unsigned Height = 0;
};
SizeReports StandinSizeReports();

// The stand-in's media clock, taken over by a test: frozen, libVLC's output thread makes
// a frame only when the test advances it.
void FreezeStandinClock();
void AdvanceStandinClock(std::int64_t us);
void ThawStandinClock();

}  // namespace z9test
