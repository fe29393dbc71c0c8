/*
 * Test equipment: the control interface of the stand-in libvlccore.dll, which the
 * PSMF plug-in's tests load it with. Beside libVLC 4's own functions (exactly those
 * the plug-in imports), the stand-in exports these for the test host only: module
 * registration for demux_New, log capture, peek limits, counters and failure
 * injection. Single-threaded, like libVLC's input thread.
 */
#ifndef PSMFHOST_H
#define PSMFHOST_H 1

#include <vlc_common.h>

#if defined(_WIN32) && defined(PSMFHOST_BUILDING)
#define PSMFHOST_API VLC_EXTERN __declspec(dllexport)
#elif defined(_WIN32)
#define PSMFHOST_API VLC_EXTERN __declspec(dllimport)
#else
#define PSMFHOST_API VLC_EXTERN
#endif

typedef void (*psmfhost_log_cb)(void* opaque, int type, const char* module, const char* text);

/* Every vlc_object_Log line goes to cb (none: dropped). */
PSMFHOST_API void psmfhost_SetLogSink(psmfhost_log_cb cb, void* opaque);

/* demux_New(parent, name, ...) runs the open callback registered under name. */
PSMFHOST_API int psmfhost_RegisterDemux(const char* name, int (*open)(vlc_object_t*), void (*close)(vlc_object_t*));

/* Peeks of s return at most limit bytes (SIZE_MAX: no limit; 0 refuses every peek). */
PSMFHOST_API void psmfhost_SetPeekLimit(stream_t* s, size_t limit);
PSMFHOST_API unsigned psmfhost_PeekCount(const stream_t* s);
/* Calls of vlc_stream_ReadPartial on s. */
PSMFHOST_API unsigned psmfhost_ReadCount(const stream_t* s);

/* Frames and stream/demux objects alive now. */
PSMFHOST_API long psmfhost_LiveFrames(void);
PSMFHOST_API long psmfhost_LiveObjects(void);

/* The nth vlc_frame_Alloc from now on fails (0: none fails). */
PSMFHOST_API void psmfhost_FailFrameAlloc(unsigned nth);

#endif
