// Test read-back and holds of the stand-in: how many instances, players and media are
// alive, the order of the release calls, and gates that keep a call blocked until the
// test lets it go (a libVLC that hangs in a stop or a release). Reached by tests through
// GetProcAddress; not in the import library, so the program can never link them.
#include "StandinInternal.h"

#include <windows.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <vector>

namespace {

std::atomic<long> Live[standin::LiveKindCount];

std::mutex CallsLock;  // guards Calls
std::string Calls;

std::mutex FailLock;                  // guards Failures
std::map<std::string, int> Failures;  // calls still to fail, by name

// One libvlc_new as it was called.
struct NewCall {
    std::string Options;  // one per line
    DWORD Thread = 0;
};
std::mutex NewCallsLock;  // guards NewCalls
std::vector<NewCall> NewCalls;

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

bool IsHeld(const char* point) {
    std::lock_guard<std::mutex> guard(HoldLock);
    const auto found = Held.find(point);
    return found != Held.end() && found->second;
}

bool FailNow(const char* call) {
    std::lock_guard<std::mutex> guard(FailLock);
    auto found = Failures.find(call);
    if (found == Failures.end() || found->second <= 0) return false;
    --found->second;
    return true;
}

void RecordNew(int argc, const char* const* argv) {
    NewCall call;
    call.Thread = GetCurrentThreadId();
    for (int i = 0; argv && i < argc; ++i) {
        if (!argv[i]) continue;
        call.Options += argv[i];
        call.Options += '\n';
    }
    std::lock_guard<std::mutex> guard(NewCallsLock);
    NewCalls.push_back(std::move(call));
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

// Holds or lets go every call at `point`: "libvlc_new", "stop_async", "player_release"
// (the calls), "release" (the call that lets go of an instance's last reference), "stopping" (a player's stop on its
// own thread, before Stopped), "thumbnail" (a parser's decode of a thumbnail, which no cancel ends), "picture" (a read
// of a picture's buffer, inside the thumbnail callback); and "bright", which blocks nothing: while it is held, a
// dark run (dark_at) waits and the frames stay as before it.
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

// Fails the next `count` calls of `call`: "libvlc_new", "media_player_new",
// "video_set_output_callbacks", "media_new_path" or "media_player_play"; 0 clears.
extern "C" __declspec(dllexport) void standin_fail_next(const char* call, int count) {
    std::lock_guard<std::mutex> guard(FailLock);
    Failures[call] = count;
}

// The libvlc_new calls since the last clear: how many, the thread of call `index`, and
// its options, one per line (returns the full length; copies what fits).
extern "C" __declspec(dllexport) int standin_new_count(void) {
    std::lock_guard<std::mutex> guard(NewCallsLock);
    return static_cast<int>(NewCalls.size());
}

extern "C" __declspec(dllexport) DWORD standin_new_thread(int index) {
    std::lock_guard<std::mutex> guard(NewCallsLock);
    return index >= 0 && index < static_cast<int>(NewCalls.size()) ? NewCalls[index].Thread : 0;
}

extern "C" __declspec(dllexport) size_t standin_new_options(int index, char* buffer, size_t size) {
    std::lock_guard<std::mutex> guard(NewCallsLock);
    if (index < 0 || index >= static_cast<int>(NewCalls.size())) return 0;
    const std::string& text = NewCalls[index].Options;
    if (buffer && size > 0) {
        const size_t n = text.size() < size - 1 ? text.size() : size - 1;
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    return text.size();
}

extern "C" __declspec(dllexport) void standin_new_clear(void) {
    std::lock_guard<std::mutex> guard(NewCallsLock);
    NewCalls.clear();
}
