// Test read-back and holds of the stand-in: how many instances, players and media are
// alive, the order of the release calls, and gates that keep a call blocked until the
// test lets it go (a libVLC that hangs in a stop or a release). Reached by tests through
// GetProcAddress; not in the import library, so the program can never link them.
#include "StandinInternal.h"

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <map>

namespace {

std::atomic<long> Live[standin::LiveKindCount];

std::mutex CallsLock;  // guards Calls
std::string Calls;

std::mutex HoldLock;  // guards Held and Waiting
std::condition_variable HoldChanged;
std::map<std::string, bool> Held;
std::map<std::string, int> Waiting;

std::atomic<int> ReportsInside{0};
std::atomic<long> ReportOverlaps{0};
std::atomic<long> ReportCount{0};
std::atomic<unsigned long long> LastReport{0};  // width in the high, height in the low 32 bits

}  // namespace

namespace standin {

std::atomic<long>& LiveObjects(LiveKind kind) { return Live[kind]; }

void RecordCall(const char* name) {
    std::lock_guard<std::mutex> guard(CallsLock);
    if (!Calls.empty()) Calls += ' ';
    Calls += name;
}

void WaitIfHeld(const char* point) {
    std::unique_lock<std::mutex> guard(HoldLock);
    if (!Held[point]) return;
    ++Waiting[point];
    HoldChanged.notify_all();
    HoldChanged.wait(guard, [point] { return !Held[point]; });
    --Waiting[point];
}

void RecordSizeReport(unsigned width, unsigned height) {
    if (ReportsInside.fetch_add(1) != 0) ++ReportOverlaps;
    // Long enough for a second caller to meet this one.
    Sleep(1);
    LastReport = static_cast<unsigned long long>(width) << 32 | height;
    ++ReportCount;
    ReportsInside.fetch_sub(1);
}

}  // namespace standin

// Size reports made through the report function: how many, how many overlapped another,
// and the last one (width in the high, height in the low 32 bits).
extern "C" __declspec(dllexport) long standin_size_reports(long* overlaps, unsigned long long* last) {
    if (overlaps) *overlaps = ReportOverlaps.load();
    if (last) *last = LastReport.load();
    return ReportCount.load();
}

// 0 instances, 1 players, 2 media.
extern "C" __declspec(dllexport) long standin_live_objects(int kind) {
    return kind >= 0 && kind < standin::LiveKindCount ? Live[kind].load() : -1;
}

// The calls since the last clear, separated by spaces: stop_async, media_release,
// player_release, log_unset, release. Returns the full length; copies what fits.
extern "C" __declspec(dllexport) size_t standin_calls(char* buffer, size_t size) {
    std::lock_guard<std::mutex> guard(CallsLock);
    if (buffer && size > 0) {
        const size_t n = Calls.size() < size - 1 ? Calls.size() : size - 1;
        std::memcpy(buffer, Calls.data(), n);
        buffer[n] = '\0';
    }
    return Calls.size();
}

extern "C" __declspec(dllexport) void standin_calls_clear(void) {
    std::lock_guard<std::mutex> guard(CallsLock);
    Calls.clear();
}

// Holds or lets go every call at `point`: "stop_async", "player_release" and "release"
// (the calls), "stopping" (a player's stop on its own thread, before Stopped).
extern "C" __declspec(dllexport) void standin_hold(const char* point, int held) {
    std::lock_guard<std::mutex> guard(HoldLock);
    Held[point] = held != 0;
    HoldChanged.notify_all();
}

// How many calls are blocked at `point` now.
extern "C" __declspec(dllexport) int standin_held_calls(const char* point) {
    std::lock_guard<std::mutex> guard(HoldLock);
    return Waiting[point];
}
