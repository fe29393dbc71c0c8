// Reads and parses external subtitle files away from the UI thread: automatic requests look
// for a file named like the media beside it, explicit ones parse the file the user chose.
// One detached worker serves the newest request; its result waits in the service's slot
// and WM_APP_SUBTITLE_READY (wParam the request id) tells the requesting window to take it.
// PlayerHostWindow owns one by value and numbers its requests (never 0). Every operation
// but Worker is called on the UI thread.
#pragma once

#include "subtitles/SubtitleCue.h"

#include "common/WorkerThread.h"

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct SubtitleLoadResult {
    std::uint64_t RequestId = 0;
    bool Explicit = false;
    bool Ok = false;            // at least one cue was parsed
    std::wstring SubtitlePath;  // explicit: the chosen file; automatic: the file found
    SubtitleFormat Format = SubtitleFormat::Srt;
    std::vector<SubtitleCue> Cues;  // sorted; empty unless Ok
};

// What the worker parses a file with (LoadSubtitleFile); tests hand in one that holds,
// fails or throws.
using SubtitleFileLoader =
    std::function<bool(const std::wstring& path, SubtitleFormat format, std::vector<SubtitleCue>& cues)>;

class ExternalSubtitleSidecarService {
public:
    // Shared by the service and its worker; freed when both have let go.
    struct State {
        std::mutex Mutex;  // guards every field below
        std::condition_variable Wake;
        HWND NotifyWindow = nullptr;  // set by each request, cleared by shutdown
        bool Stop = false;
        bool Pending = false;          // a request waits for the worker
        bool WorkerStarted = false;    // a worker runs for this State
        std::uint64_t Generation = 0;  // a result is published only while its id equals it
        std::uint64_t RequestId = 0;
        std::wstring RequestPath;  // the media path (automatic) or the subtitle path (explicit)
        bool Explicit = false;
        std::unique_ptr<SubtitleLoadResult> Result;  // published, waiting to be taken
    };

    ExternalSubtitleSidecarService();  // real threads, LoadSubtitleFile
    ExternalSubtitleSidecarService(ThreadStarter start, SubtitleFileLoader load);
    ~ExternalSubtitleSidecarService();
    ExternalSubtitleSidecarService(const ExternalSubtitleSidecarService&) = delete;
    ExternalSubtitleSidecarService& operator=(const ExternalSubtitleSidecarService&) = delete;

    // Replaces a request the worker has not taken yet. False for a missing window, id 0, an
    // empty path, a stopping service, or a worker that could not be started (the next
    // request tries again).
    bool Request(HWND window, std::uint64_t requestId, const std::wstring& path, bool isExplicit);
    bool RequestAuto(HWND window, std::uint64_t requestId, const std::wstring& mediaPath);
    bool RequestExplicit(HWND window, std::uint64_t requestId, const std::wstring& subtitlePath);
    // Abandons the current request and a waiting result; a parse in progress is dropped.
    void Cancel();
    // Lets the worker go without waiting for it; a later request starts afresh.
    void Shutdown();
    // The waiting result when it answers `requestId`; otherwise none, and the slot stays.
    std::unique_ptr<SubtitleLoadResult> TakeResult(std::uint64_t requestId);

    // The worker thread's body.
    static void Worker(State& state, const SubtitleFileLoader& load);

private:
    std::shared_ptr<State> SharedState();

    ThreadStarter Start;
    std::shared_ptr<const SubtitleFileLoader> Load;  // shared with the workers, so handing it over never allocates
    std::mutex ServiceLock;                          // guards Shared only; never held with State::Mutex
    std::shared_ptr<State> Shared;                   // none until the first request
};
