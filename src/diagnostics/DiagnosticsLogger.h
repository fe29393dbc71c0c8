// Writes the diagnostics log: one new UTF-16 file per run, created at the first line
// after logging is switched on, and filled by one writer thread from a bounded queue.
// Any thread may call Enqueue; only DiagnosticsSession owns the logger, asks for its
// path and stops it. Producers never wait for the disk once the file exists.
#pragma once

#include "common/Clock.h"
#include "common/WorkerThread.h"
#include "diagnostics/DiagnosticsLogPlatform.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

class DiagnosticsSession;

class DiagnosticsLogger {
public:
    static constexpr std::size_t kQueueLimit = 4096;
    static constexpr DWORD kBatchPauseMs = 60;
    static constexpr DWORD kStopLimitMs = 1500;
    static constexpr int kNameAttempts = 64;

    // Opens no file and starts no thread. `platform` and `clock` (the writer's batching
    // pause) must outlive the logger.
    DiagnosticsLogger(DiagnosticsSession* session, std::wstring filePrefix, std::wstring headerText,
                      DiagnosticsLogPlatform& platform = DiagnosticsLogPlatform::System(),
                      const Clock& clock = SystemClock::Instance());
    ~DiagnosticsLogger();
    DiagnosticsLogger(const DiagnosticsLogger&) = delete;
    DiagnosticsLogger& operator=(const DiagnosticsLogger&) = delete;

    // Creates folder, file (byte-order mark and header) and writer on the first
    // success; true when started, now or earlier. A failure is retried by the next call.
    bool Start();
    // Queues one line (without its CR LF) when the session is on; starts the logger
    // first when needed. A line refused (not started, stopping, queue full) is lost.
    void Enqueue(std::wstring line);
    // Queues the session's last line, also over a full queue: lines other threads enqueue
    // afterwards are refused, so nothing a late worker logs follows it in the file.
    void EnqueueLast(std::wstring line);
    // Full path of the log file; empty when the logger cannot start.
    std::wstring GetLogPath();
    std::uint64_t GetQueueLength();
    // Lets the writer drain and end; ends the process (exit code 0) when it has not
    // ended within 1500 ms. No line is accepted afterwards.
    void Stop();

private:
    void Push(std::wstring line, bool last);

    // What the writer is doing; Stop reports the number when the writer outlasts its limit.
    enum class WriterStage : std::uint32_t {
        NotStarted = 0,
        Opening = 1,    // opening the log file
        Waiting = 2,    // waiting for lines
        Gathering = 3,  // the batching pause
        Writing = 4,
        Flushing = 5,
        Ended = 6,
        Failed = 7,  // ended after an error
    };

    bool TryStart();
    void DrainLoop();
    bool WriteUnits(HANDLE file, const wchar_t* units, std::size_t count);

    DiagnosticsSession* Session;
    std::wstring FilePrefix;
    std::wstring HeaderText;
    DiagnosticsLogPlatform& Platform;
    const Clock& Time;
    // Lock order: StartLock, then QueueLock (a start publishes LogPath); never the other way.
    std::mutex StartLock;                 // serialises Start until it has succeeded once
    std::mutex QueueLock;                 // guards Queue, Sealed and StopRequested; Started and LogPath outside Start
    std::condition_variable QueueSignal;  // wakes the writer
    std::deque<std::wstring> Queue;       // pending lines, oldest first, at most kQueueLimit and the last
    bool Sealed = false;                  // the last line is queued; guarded by QueueLock
    WorkerThread Writer;
    std::wstring LogPath;                        // empty until a start succeeds
    std::atomic<std::uint64_t> DroppedCount{0};  // refused for a full queue since the last report
    std::atomic<WriterStage> WorkerStage{WriterStage::NotStarted};
    std::atomic<std::uint32_t> WorkerThreadId{0};  // the writer's id while it runs
    // Set once, after the file and the writer exist; from then on Start returns without StartLock.
    std::atomic<bool> Started{false};
    // Written under QueueLock; Start reads it under StartLock alone, before it may take QueueLock.
    std::atomic<bool> StopRequested{false};
};
