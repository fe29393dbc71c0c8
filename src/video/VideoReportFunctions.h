// The report functions libVLC's window callback hands over (surface size, mouse move,
// press and release, with their opaque value), valid until the next window callback or
// until the player is released. The store, the clear and the copy run under ReportLock;
// a report is made from a copy with no lock held, because libVLC's size function may wait
// for locks libVLC holds while its thread is inside the output's callbacks. Any thread.
#pragma once

#include <vlc/vlc.h>

#include <mutex>

class VideoReportFunctions {
public:
    void Store(libvlc_video_output_resize_cb size, libvlc_video_output_mouse_move_cb move,
               libvlc_video_output_mouse_press_cb press, libvlc_video_output_mouse_release_cb release, void* opaque);
    void Clear();
    struct SizeReport {
        libvlc_video_output_resize_cb Function = nullptr;  // null when none is stored
        void* Opaque = nullptr;
    };
    SizeReport CopySizeReport();

private:
    struct Functions {
        libvlc_video_output_resize_cb Size = nullptr;
        libvlc_video_output_mouse_move_cb Move = nullptr;
        libvlc_video_output_mouse_press_cb Press = nullptr;
        libvlc_video_output_mouse_release_cb Release = nullptr;
        void* Opaque = nullptr;
    };

    std::mutex ReportLock;  // guards Stored
    Functions Stored;
};
