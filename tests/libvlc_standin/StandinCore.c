/* libvlccore.dll of the stand-in libVLC runtime: the clock the engine runs on.
 *
 * Tests may take the clock over: standin_clock_freeze stops it where it is,
 * standin_clock_advance moves a frozen clock on, standin_clock_thaw lets it run again
 * from there. STANDIN_VLC_CLOCK_SCALE (percent, default 100) makes a running clock go
 * faster or slower than the wall clock. */
#include <windows.h>

#include <stdint.h>
#include <stdlib.h>

static SRWLOCK ClockLock = SRWLOCK_INIT; /* guards the three fields below */
static int Frozen;
static int64_t FrozenAt;
static int64_t Offset; /* added to the scaled wall clock, so a thaw never goes back */

static int64_t WallUs(void) {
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

__declspec(dllexport) int64_t vlc_tick_now(void) {
    AcquireSRWLockShared(&ClockLock);
    const int64_t now = Frozen ? FrozenAt : WallUs() + Offset;
    ReleaseSRWLockShared(&ClockLock);
    return now;
}

__declspec(dllexport) void standin_clock_freeze(void) {
    AcquireSRWLockExclusive(&ClockLock);
    if (!Frozen) {
        FrozenAt = WallUs() + Offset;
        Frozen = 1;
    }
    ReleaseSRWLockExclusive(&ClockLock);
}

__declspec(dllexport) void standin_clock_advance(int64_t us) {
    AcquireSRWLockExclusive(&ClockLock);
    if (Frozen && us > 0) FrozenAt += us;
    ReleaseSRWLockExclusive(&ClockLock);
}

__declspec(dllexport) void standin_clock_thaw(void) {
    AcquireSRWLockExclusive(&ClockLock);
    if (Frozen) {
        Offset = FrozenAt - WallUs();
        Frozen = 0;
    }
    ReleaseSRWLockExclusive(&ClockLock);
}
