// Test read-back and holds of the stand-in: how many instances, players and media are
// alive, the order of the release calls, and gates that keep a call blocked until the
// test lets it go (a libVLC that hangs in a stop or a release). Reached by tests through
// GetProcAddress; not in the import library, so the program can never link them.
#include "StandinInternal.h"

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

}  // namespace standin

// 0 instances, 1 players, 2 media, 3 parsers, 4 parser tasks, 5 pictures.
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
// (the calls), "stopping" (a player's stop on its own thread, before Stopped),
// "thumbnail" (a parser's decode of a thumbnail, which no cancel ends), "picture" (a
// read of a picture's buffer, inside the thumbnail callback).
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
