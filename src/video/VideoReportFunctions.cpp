/*
 * Keeps the report functions as one set that is replaced, cleared or copied whole under
 * ReportLock, so CopySizeReport returns a function and its opaque value from the same Store, or
 * two nulls after Clear.
 */
#include "video/VideoReportFunctions.h"

void VideoReportFunctions::Store(libvlc_video_output_resize_cb size, libvlc_video_output_mouse_move_cb move,
                                 libvlc_video_output_mouse_press_cb press, libvlc_video_output_mouse_release_cb release,
                                 void* opaque) {
    std::lock_guard<std::mutex> reportLock(ReportLock);
    Stored = Functions{size, move, press, release, opaque};
}

void VideoReportFunctions::Clear() {
    std::lock_guard<std::mutex> reportLock(ReportLock);
    Stored = Functions{};
}

VideoReportFunctions::SizeReport VideoReportFunctions::CopySizeReport() {
    std::lock_guard<std::mutex> reportLock(ReportLock);
    return {Stored.Size, Stored.Opaque};
}
