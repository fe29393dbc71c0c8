/*
 * Serves a file on disk as a stream_t through the pf_* callbacks. Opening stores the file handle
 * and a pointer to the caller's options in p_sys; each callback works from there, and deleting the
 * stream closes the handle. The options are read at each call, so a test can change the behaviour
 * of an open stream, and pause requests are written back to them.
 */
#include "SourceStream.h"

#include <windows.h>

namespace psmftest {

namespace {

struct Source {
    HANDLE file;
    SourceOptions* options;
};

ssize_t Read(stream_t* s, void* buf, size_t len) {
    auto* src = static_cast<Source*>(s->p_sys);
    DWORD got = 0;
    // ReadFile takes a 32-bit count, so a larger request is cut to 1 GiB and becomes a short read.
    // The result is 0 at end of file and -1 on error.
    DWORD want = len > 0x40000000 ? 0x40000000 : static_cast<DWORD>(len);
    if (!ReadFile(src->file, buf, want, &got, nullptr)) return -1;
    return static_cast<ssize_t>(got);
}

int Seek(stream_t* s, uint64_t offset) {
    auto* src = static_cast<Source*>(s->p_sys);
    if (src->options->failSeeks) return VLC_EGENERIC;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(src->file, to, nullptr, FILE_BEGIN) ? VLC_SUCCESS : VLC_EGENERIC;
}

int Control(stream_t* s, int query, va_list args) {
    auto* src = static_cast<Source*>(s->p_sys);
    SourceOptions& options = *src->options;
    if (!options.answersQueries) return VLC_EGENERIC;
    switch (query) {
        case STREAM_CAN_SEEK:
        case STREAM_CAN_FASTSEEK:
        case STREAM_CAN_PAUSE:
        case STREAM_CAN_CONTROL_PACE:
            *va_arg(args, bool*) = true;
            return VLC_SUCCESS;
        case STREAM_GET_PTS_DELAY:
            *va_arg(args, vlc_tick_t*) = options.ptsDelay;
            return VLC_SUCCESS;
        case STREAM_GET_SIZE: {
            LARGE_INTEGER size;
            if (!GetFileSizeEx(src->file, &size)) return VLC_EGENERIC;
            *va_arg(args, uint64_t*) = static_cast<uint64_t>(size.QuadPart);
            return VLC_SUCCESS;
        }
        case STREAM_SET_PAUSE_STATE:
            options.pauseCalls++;
            // A bool passed through variable arguments arrives as int.
            options.lastPause = va_arg(args, int) != 0;
            return VLC_SUCCESS;
        default:
            return VLC_EGENERIC;
    }
}

void Destroy(stream_t* s) {
    auto* src = static_cast<Source*>(s->p_sys);
    CloseHandle(src->file);
    delete src;
}

}  // namespace

stream_t* OpenSourceStream(const std::wstring& path, SourceOptions* options) {
    // The sharing mode does not allow deletion, so the stream must be deleted before the file can
    // be removed.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    stream_t* s = vlc_stream_CommonNew(nullptr, Destroy);
    if (s == nullptr) {
        // No stream exists to run Destroy, so the handle is closed here.
        CloseHandle(file);
        return nullptr;
    }
    s->p_sys = new Source{file, options};
    s->pf_read = Read;
    s->pf_seek = Seek;
    s->pf_control = Control;
    return s;
}

}  // namespace psmftest
