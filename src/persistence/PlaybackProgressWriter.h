// Takes every registry write of playback progress off the UI thread: the main window
// queues ProgressRecords (position captures, end-of-stream records, opens) and one
// background worker writes them in order, through the end-of-file journal for an end of
// stream, and replays the journal an earlier run left once at start-up. Captures of the
// same file and watch session coalesce at the tail of the queue. Owned by the main
// window; every operation takes the state's mutex only briefly and may be called from any
// thread. The worker shares the state, so a worker still writing when Shutdown gives up
// waiting finishes the queue on its own.
#pragma once

#include "common/Clock.h"
#include "common/WorkerThread.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackStores.h"
#include "persistence/TrackSelection.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

struct ProgressRecord {
    MediaFileIdentity Identity;  // IdentityPath must not be empty
    TrackSelection Tracks;       // the choice at capture time
    int64_t PositionUs = 0;
    int64_t DurationUs = 0;
    uint64_t WatchSessionSerial = 0;  // 0: none
    bool IsTerminal = false;          // the file played to its end of stream
    bool AudioTracksListed = false;   // the engine listed an audio track at capture time
    bool SubtitleTracksListed = false;
    bool IsHistoryOnly = false;    // an open: only Identity and WatchSessionSerial are set
    bool IsJournalReplay = false;  // the start-up replay request, made only by RequestIntentReplay
};

struct IntentReplayResult {
    bool Started = false;
    bool Finished = false;
    bool ReadFailed = false;
    uint32_t Inspected = 0;  // looked at: replayed, or deferred for a missing file
    uint32_t Repaired = 0;
    uint32_t AlreadyApplied = 0;
    uint32_t Rejected = 0;
    uint32_t Deferred = 0;  // left in the journal for a later run
};

class PlaybackProgressWriter {
public:
    static constexpr int kMaxReplayedIntents = 16;

    // What the worker calls and how long it waits. The product uses the defaults; tests
    // hand in wrapped stores, shorter waits and a clock whose sleep only records its argument.
    struct Environment {
        std::shared_ptr<PlaybackStores> Stores = MakeRegistryPlaybackStores();
        DWORD JournalLockWaitMs = 3000;
        std::chrono::milliseconds ShutdownWait{1500};
        const Clock* RetryClock = &SystemClock::Instance();  // the pause before a terminal record's next attempt
    };

    struct SharedState {
        explicit SharedState(Environment environment) : Env(std::move(environment)) {}

        const Environment Env;
        std::mutex Mutex;  // guards every field below except HighestTerminalSerial
        std::condition_variable WorkSignal;
        std::condition_variable IdleSignal;
        std::condition_variable ExitSignal;
        std::deque<ProgressRecord> Queue;       // oldest first
        std::optional<ProgressRecord> Pending;  // filled only when the queue could not grow
        uint64_t FailureCount = 0;
        uint64_t TerminalFailureCount = 0;
        uint64_t LastFailedTerminalSerial = 0;
        uint64_t HighestTerminalSerial = 0;  // the worker's alone
        bool Accepting = true;
        bool StopRequested = false;
        bool Busy = false;
        bool WorkerExited = false;
        bool ReplayRequested = false;
        IntentReplayResult ReplayResult;
    };

    PlaybackProgressWriter();
    explicit PlaybackProgressWriter(Environment environment);
    ~PlaybackProgressWriter();
    PlaybackProgressWriter(const PlaybackProgressWriter&) = delete;
    PlaybackProgressWriter& operator=(const PlaybackProgressWriter&) = delete;

    bool Enqueue(ProgressRecord record);
    bool EnqueueOpenRecord(const MediaFileIdentity& identity, uint64_t watchSessionSerial);
    bool RequestIntentReplay();
    bool WaitIdle(int64_t ms);
    bool SuspendAndDrain(int64_t ms);
    void Resume();
    uint64_t GetFailureCount();
    std::pair<uint64_t, uint64_t> GetFailureCounters();  // TerminalFailureCount, LastFailedTerminalSerial
    IntentReplayResult GetReplayResult();
    void Shutdown();

private:
    // Called with the state's mutex held.
    bool StartWorkerLocked();

    std::shared_ptr<SharedState> State;
    WorkerThread Worker;  // none until the first record or replay request
};
