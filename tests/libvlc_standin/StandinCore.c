/* libvlccore.dll of the stand-in libVLC runtime: the clock the engine runs on.
 * STANDIN_VLC_CLOCK_SCALE (percent, default 100) makes media time run faster or slower
 * than the wall clock, so tests of long media need no long waits. */
#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

__declspec(dllexport) int64_t vlc_tick_now(void)
{
    static LARGE_INTEGER frequency;
    static LONG scale = -1;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    if (scale < 0) {
        char value[16];
        DWORD length = GetEnvironmentVariableA("STANDIN_VLC_CLOCK_SCALE", value, sizeof value);
        LONG parsed = (length > 0 && length < sizeof value) ? strtol(value, NULL, 10) : 100;
        InterlockedExchange(&scale, parsed > 0 ? parsed : 100);
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const int64_t us = (int64_t)(now.QuadPart / frequency.QuadPart) * 1000000 +
                       (int64_t)(now.QuadPart % frequency.QuadPart) * 1000000 / frequency.QuadPart;
    return us / 100 * scale;
}
