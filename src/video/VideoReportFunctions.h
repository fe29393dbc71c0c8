// The report functions libVLC's window callback hands over (surface size, mouse move,
// press and release, with their opaque value). libVLC allows them to be called from any
// thread but never two at once, and they stay valid until the next window callback: so
// the store, the clear and every report run under ReportLock, which is held only across
// that one call and never while another lock of the output is taken. Reports made while
// nothing is stored go nowhere. Any thread.
#pragma once

#include <vlc/vlc.h>

#include <mutex>

class VideoReportFunctions {
public:
    void Store(libvlc_video_output_resize_cb size, libvlc_video_output_mouse_move_cb move,
               libvlc_video_output_mouse_press_cb press, libvlc_video_output_mouse_release_cb release, void* opaque);
    void Clear();
    // False when no size function is stored.
    bool ReportSize(unsigned width, unsigned height);

private:
    struct Functions {
        libvlc_video_output_resize_cb Size = nullptr;
        libvlc_video_output_mouse_move_cb Move = nullptr;
        libvlc_video_output_mouse_press_cb Press = nullptr;
        libvlc_video_output_mouse_release_cb Release = nullptr;
        void* Opaque = nullptr;
    };

    std::mutex ReportLock;  // guards Stored and serialises every call into libVLC through it
    Functions Stored;
};
