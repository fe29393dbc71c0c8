/* Time in libVLC 4: microsecond ticks. */
#ifndef VLC_TICK_H
#define VLC_TICK_H 1

#include <stdint.h>

/* Counts time in signed 64-bit microseconds; 0 is reserved for "no time", so timestamps that start
   from zero use VLC_TICK_0, which is 1. */
typedef int64_t vlc_tick_t;

#define CLOCK_FREQ INT64_C(1000000)
#define VLC_TICK_INVALID INT64_C(0)
#define VLC_TICK_0 INT64_C(1)
#define VLC_TICK_MIN INT64_MIN
#define VLC_TICK_MAX INT64_MAX
#define VLC_TICK_FROM_SEC(s) (CLOCK_FREQ * (s))
#define VLC_TICK_FROM_MS(ms) ((CLOCK_FREQ / INT64_C(1000)) * (ms))
#define MS_FROM_VLC_TICK(vtk) ((vtk) / (CLOCK_FREQ / INT64_C(1000)))

#endif
