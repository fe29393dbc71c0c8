/*
 * Takes playback captures from callers and writes them to the resume, history and intent stores on
 * one background thread. Enqueue validates a record, merges it with the newest queued one where it
 * can and wakes the worker, which writes one record at a time outside the mutex. Queue, Pending,
 * Busy and the counters live in a shared state guarded by its Mutex, so a worker left behind at
 * shutdown still has them. End-of-stream records go through a journaled intent and are retried,
 * and a replay pass applies intents left in the journal. Shutdown ends accepting and lets the
 * worker empty the queue within a time limit.
 */
#include "persistence/PlaybackProgressWriter.h"

#include "persistence/TerminalEofLock.h"

#include <new>
#include <vector>

namespace {

using State = PlaybackProgressWriter::SharedState;
using SteadyClock = std::chrono::steady_clock;

// A positive wait added to now, saturating instead of overflowing.
SteadyClock::time_point DeadlineAfter(int64_t ms) {
    const SteadyClock::time_point now = SteadyClock::now();
    // The comparison is made in milliseconds against the room left before the clock's maximum,
    // because adding first could already overflow. Callers handle zero and negative waits
    // themselves.
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::time_point::max() - now);
    if (ms >= room.count()) {
        return SteadyClock::time_point::max();
    }
    return now + std::chrono::milliseconds(ms);
}

// Waits in slices of at most a day, so a far deadline never overflows the library's
// conversion to its own clock.
template <typename Predicate>
bool WaitUntil(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, SteadyClock::time_point deadline,
               Predicate done) {
    constexpr auto kSlice = std::chrono::hours(24);
    while (!done()) {
        const SteadyClock::time_point now = SteadyClock::now();
        if (now >= deadline) {
            return done();
        }
        // The lock is released only during this wait. A wake-up proves nothing by itself, so the
        // loop tests the predicate again, and a slice that ends early just starts the next one.
        signal.wait_until(lock, deadline - now > kSlice ? now + kSlice : deadline);
    }
    return true;
}

bool IsValid(const ProgressRecord& record) {
    // A replay request comes only from RequestIntentReplay, which runs it once per writer.
    if (record.IsJournalReplay || record.Identity.IdentityPath.empty()) {
        return false;
    }
    // An open record carries no position, so its path is enough. For others the position may equal
    // the duration: 0 of 1 and 1 of 1 pass, while 0 of 0 and 2 of 1 are refused.
    return record.IsHistoryOnly ||
           (record.PositionUs >= 0 && record.DurationUs > 0 && record.PositionUs <= record.DurationUs);
}

// Size and last write time are compared along with the path, so a file replaced under the same
// name does not overwrite the queued capture of its predecessor. A new session on the same file
// stays separate too.
bool SameCaptureTarget(const ProgressRecord& a, const ProgressRecord& b) {
    return a.WatchSessionSerial == b.WatchSessionSerial && a.Identity.IdentityPath == b.Identity.IdentityPath &&
           a.Identity.SizeBytes == b.Identity.SizeBytes && a.Identity.LastWriteTicks == b.Identity.LastWriteTicks;
}

uint64_t SystemFileTimeNow() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// A capture that left a track choice open, while the engine listed no track of that
// kind, keeps the choice already stored for the file.
void FillInTracks(PlaybackStores& stores, ProgressRecord& record) {
    TrackSelection& tracks = record.Tracks;
    const bool audioKnown = tracks.SelectedAudio || !tracks.AudioTrackKey.empty();
    // Switching subtitles off is a choice in its own right and counts as known; otherwise the
    // stored track would turn them back on.
    const bool subtitleKnown = tracks.SelectedSubtitle || tracks.SubtitlesDisabled ||
                               !tracks.ExternalSubtitlePath.empty() || !tracks.SubtitleTrackKey.empty();
    const bool fillAudio = !audioKnown && !record.AudioTracksListed;
    const bool fillSubtitle = !subtitleKnown && !record.SubtitleTracksListed;
    if (!fillAudio && !fillSubtitle) {
        return;
    }
    PlaybackStateRecord stored;
    if (!stores.TryLoadResume(record.Identity, stored)) {
        return;
    }
    if (fillAudio) {
        // The fields of one kind are copied together, even when empty, so that key, label and
        // index keep describing the same track.
        tracks.AudioTrackKey = stored.Tracks.AudioTrackKey;
        tracks.AudioTrackLabel = stored.Tracks.AudioTrackLabel;
        tracks.AudioTrackIndex = stored.Tracks.AudioTrackIndex;
        tracks.SelectedAudio = stored.Tracks.SelectedAudio;
    }
    if (fillSubtitle) {
        tracks.SubtitleTrackKey = stored.Tracks.SubtitleTrackKey;
        tracks.SubtitleTrackLabel = stored.Tracks.SubtitleTrackLabel;
        tracks.SubtitleTrackIndex = stored.Tracks.SubtitleTrackIndex;
        tracks.SelectedSubtitle = stored.Tracks.SelectedSubtitle;
        tracks.SubtitlesDisabled = stored.Tracks.SubtitlesDisabled;
        tracks.ExternalSubtitlePath = stored.Tracks.ExternalSubtitlePath;
    }
}

// One attempt under the journal lock. `intent` is built on the first attempt of a
// terminal record that gets this far and reused, stamp included, by later ones.
bool AttemptWrite(State& state, ProgressRecord& record, std::optional<TerminalIntent>& intent) {
    // An exception from the lock or the stores becomes a failed attempt, which keeps it from
    // ending the worker thread and lets a terminal record be retried.
    try {
        TerminalEofLock lock(state.Env.JournalLockWaitMs);
        if (!lock.Acquired()) {
            return false;
        }
        PlaybackStores& stores = *state.Env.Stores;
        if (record.IsHistoryOnly) {
            return stores.RecordOpen(record.Identity);
        }
        FillInTracks(stores, record);
        if (record.IsTerminal) {
            if (!intent) {
                TerminalIntent built;
                built.Identity = record.Identity;
                built.Tracks = record.Tracks;
                // The end of the stream is stored as the full duration, whatever position was
                // captured: 5,990 of 6,000 is written as 6,000.
                built.PositionUs = record.DurationUs;
                built.WatchSessionSerial = record.WatchSessionSerial;
                built.UpdatedFileTime = SystemFileTimeNow();
                intent = std::move(built);
            }
            const TerminalUpdateResult result = stores.ApplyTerminalUpdate(*intent);
            // A partly applied update counts as failed. The next attempt then passes the same
            // intent again, with its original stamp.
            return result.Journaled && result.ResumeWritten && result.HistoryWritten && result.IntentRemoved;
        }
        // Both results are taken before they are combined, so a resume save that returns false
        // does not keep the history from being updated.
        const bool saved = stores.SaveResume(record.Identity, record.PositionUs, record.DurationUs, record.Tracks);
        const bool recorded = stores.RecordProgress(record.Identity, record.PositionUs, record.DurationUs);
        return saved && recorded;
    } catch (...) {
        return false;
    }
}

// True when the record is written or counts as written.
bool WriteRecord(State& state, ProgressRecord& record) {
    // Serial 0 is exempt from this check. With a highest terminal serial of 7, ordinary captures
    // of sessions 5 and 7 are dropped as done and one of session 8 is written. The field is used
    // without the mutex, so this must stay on the worker thread.
    const uint64_t serial = record.WatchSessionSerial;
    if (!record.IsHistoryOnly && !record.IsTerminal && serial != 0 && state.HighestTerminalSerial != 0 &&
        serial <= state.HighestTerminalSerial) {
        return true;  // a late capture must not undo the completed state of its end of stream
    }
    // Raised before the first attempt, so later captures of the session are held back even if all
    // the attempts fail.
    if (record.IsTerminal && serial > state.HighestTerminalSerial) {
        state.HighestTerminalSerial = serial;
    }
    const int attempts = record.IsTerminal ? 3 : 1;
    std::optional<TerminalIntent> intent;
    for (int attempt = 1;; ++attempt) {
        if (AttemptWrite(state, record, intent)) {
            return true;
        }
        if (attempt >= attempts) {
            return false;
        }
        // A terminal record waits 200 after the first failure and 400 after the second; the third
        // failure returns at once. Other records get a single attempt and never sleep.
        state.Env.RetryClock->SleepFor(200 * attempt);
    }
}

// Replays up to 16 intents in the order listed. An intent whose file is missing is
// deferred without counting as a replay: such intents may sort first and stay for good,
// and must not starve the ones behind them.
IntentReplayResult RunReplayPass(State& state) {
    IntentReplayResult result;
    result.Started = true;
    try {
        PlaybackStores& stores = *state.Env.Stores;
        std::vector<TerminalIntent> intents;
        if (!stores.ListIntents(intents)) {
            result.ReadFailed = true;
        } else {
            size_t seen = 0;
            // Two counters run here: seen walks the list, replays limits the work. With 20
            // intents, the first 3 of them missing their files, the loop inspects 19, replays 16
            // and leaves 1, so at least 4 end up deferred.
            for (int replays = 0; seen < intents.size() && replays < PlaybackProgressWriter::kMaxReplayedIntents;
                 ++seen) {
                const TerminalIntent& intent = intents[seen];
                ++result.Inspected;
                if (stores.IsIntentFileMissing(intent)) {
                    ++result.Deferred;
                    continue;
                }
                // Counted before the lock is tried, so an intent that cannot be locked or has
                // changed uses up one of the 16 places as well.
                ++replays;
                TerminalEofLock lock(state.Env.JournalLockWaitMs);
                // The list was read before this lock was taken, so the intent may have been
                // replaced or removed since. Checking under the lock prevents replaying an
                // outdated copy. The lock is taken anew for each intent, leaving gaps for other
                // holders.
                if (!lock.Acquired() || !stores.IsIntentStoredExactly(intent)) {
                    ++result.Deferred;
                    continue;
                }
                switch (stores.ReplayTerminalIntent(intent)) {
                    case ReplayOutcome::Rewritten:
                        ++result.Repaired;
                        break;
                    case ReplayOutcome::AlreadyApplied:
                        ++result.AlreadyApplied;
                        break;
                    case ReplayOutcome::Rejected:
                        ++result.Rejected;
                        break;
                    default:
                        ++result.Deferred;
                        break;
                }
            }
            result.Deferred += static_cast<uint32_t>(intents.size() - seen);
        }
    } catch (...) {
        // Counts gathered before the exception are kept, and the pass is still reported as
        // finished.
        result.ReadFailed = true;
    }
    result.Finished = true;
    return result;
}

void RunWorker(const std::shared_ptr<State>& shared) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    State& state = *shared;
    std::unique_lock<std::mutex> lock(state.Mutex);
    for (;;) {
        state.WorkSignal.wait(lock, [&] { return state.StopRequested || !state.Queue.empty() || state.Pending; });
        // A stop request alone does not end the loop: records already accepted are written first.
        if (state.Queue.empty() && !state.Pending) {
            state.WorkerExited = true;
            lock.unlock();
            state.ExitSignal.notify_all();
            return;
        }
        ProgressRecord record;
        // The queue goes before Pending, which holds a record the queue had no memory for. That
        // record is newer than the captures queued, as Enqueue refuses more while the slot is
        // taken.
        if (!state.Queue.empty()) {
            record = std::move(state.Queue.front());
            state.Queue.pop_front();
        } else {
            record = std::move(*state.Pending);
            state.Pending.reset();
        }
        // Set under the same lock that removed the record, so a waiter never finds the queue empty
        // and the worker idle while a record is still in hand.
        state.Busy = true;
        lock.unlock();

        std::optional<IntentReplayResult> replay;
        // Stays true for a replay pass, whose problems are reported in its result and not in the
        // failure counters.
        bool written = true;
        if (record.IsJournalReplay) {
            replay = RunReplayPass(state);
        } else {
            written = WriteRecord(state, record);
        }

        lock.lock();
        if (replay) {
            // Stored before Busy is cleared, so a caller woken from WaitIdle can read the result
            // of the finished pass.
            state.ReplayResult = *replay;
        }
        if (!written) {
            ++state.FailureCount;
            if (record.IsTerminal) {
                ++state.TerminalFailureCount;
                state.LastFailedTerminalSerial = record.WatchSessionSerial;
            }
        }
        state.Busy = false;
        lock.unlock();
        state.IdleSignal.notify_all();
        lock.lock();
    }
}

}  // namespace

PlaybackProgressWriter::PlaybackProgressWriter() : PlaybackProgressWriter(Environment{}) {}

PlaybackProgressWriter::PlaybackProgressWriter(Environment environment)
    : State(std::make_shared<SharedState>(std::move(environment))) {}

PlaybackProgressWriter::~PlaybackProgressWriter() { Shutdown(); }

// The caller holds State->Mutex. The thread starts with the first accepted work, and its closure
// owns a reference to the state, which therefore outlives the writer if the thread is detached.
bool PlaybackProgressWriter::StartWorkerLocked() {
    if (Worker.Joinable()) {
        return true;
    }
    return Worker.Start([shared = State]() mutable {
        RunWorker(shared);
        shared.reset();
    });
}

bool PlaybackProgressWriter::Enqueue(ProgressRecord record) {
    if (!IsValid(record)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(State->Mutex);
        if (!State->Accepting || State->StopRequested || State->Pending) {
            return false;
        }
        // Done before queueing, so a record is not accepted when no thread exists to write it.
        if (!StartWorkerLocked()) {
            return false;
        }
        std::deque<ProgressRecord>& queue = State->Queue;
        // Only the newest queued record can be replaced, which preserves the order. Captures at 10
        // s and 15 s of one session become the one at 15 s. Open records are not merged, since
        // each stands for a separate open.
        if (!record.IsHistoryOnly && !queue.empty() && !queue.back().IsHistoryOnly &&
            SameCaptureTarget(queue.back(), record)) {
            // An ordinary capture arriving behind its own end of stream is dropped, yet the call
            // returns true.
            if (!queue.back().IsTerminal || record.IsTerminal) {
                queue.back() = std::move(record);
            }
        } else {
            try {
                queue.push_back(std::move(record));
            } catch (const std::bad_alloc&) {
                State->Pending = std::move(record);
            }
        }
    }
    State->WorkSignal.notify_one();
    return true;
}

bool PlaybackProgressWriter::EnqueueOpenRecord(const MediaFileIdentity& identity, uint64_t watchSessionSerial) {
    ProgressRecord record;
    try {
        record.Identity = identity;
    } catch (const std::bad_alloc&) {
        return false;
    }
    record.WatchSessionSerial = watchSessionSerial;
    record.IsHistoryOnly = true;
    return Enqueue(std::move(record));
}

bool PlaybackProgressWriter::RequestIntentReplay() {
    {
        std::lock_guard<std::mutex> lock(State->Mutex);
        // Accepting is not tested, so a replay can be requested while the writer is suspended.
        if (State->StopRequested || State->ReplayRequested || State->Busy || !State->Queue.empty()) {
            return false;
        }
        if (!StartWorkerLocked()) {
            return false;
        }
        ProgressRecord request;
        request.IsJournalReplay = true;
        try {
            State->Queue.push_front(std::move(request));
        } catch (const std::bad_alloc&) {
            return false;
        }
        // Set only once the request is queued, so a refusal above does not use up the single pass.
        State->ReplayRequested = true;
    }
    State->WorkSignal.notify_one();
    return true;
}

// Zero or a negative wait just polls. The worker signals after every record, so the predicate is
// tested repeatedly until nothing is left.
bool PlaybackProgressWriter::WaitIdle(int64_t ms) {
    std::unique_lock<std::mutex> lock(State->Mutex);
    const auto idle = [&] { return State->Queue.empty() && !State->Pending && !State->Busy; };
    if (ms <= 0) {
        return idle();
    }
    return WaitUntil(State->IdleSignal, lock, DeadlineAfter(ms), idle);
}

// Takes the waiting records away so that only the one in hand has to finish. On success they are
// discarded and the writer stays suspended until Resume; on timeout they are put back and the call
// returns false.
bool PlaybackProgressWriter::SuspendAndDrain(int64_t ms) {
    std::unique_lock<std::mutex> lock(State->Mutex);
    const bool wasAccepting = State->Accepting;
    State->Accepting = false;
    std::deque<ProgressRecord> waiting = std::move(State->Queue);
    State->Queue.clear();
    std::optional<ProgressRecord> pending = std::move(State->Pending);
    // Moving from an optional leaves it engaged, so without the reset the worker would take an
    // emptied record as work.
    State->Pending.reset();

    const auto idle = [&] { return !State->Busy; };
    const bool drained = ms <= 0 ? idle() : WaitUntil(State->IdleSignal, lock, DeadlineAfter(ms), idle);
    if (drained) {
        return true;
    }
    // Anything queued meanwhile (only a replay request can be) goes after the records put back.
    for (ProgressRecord& record : State->Queue) {
        waiting.push_back(std::move(record));
    }
    State->Queue = std::move(waiting);
    if (pending) {
        State->Pending = std::move(pending);
    }
    // Shutdown may have run while the wait had the mutex released, and accepting must then stay
    // off. Otherwise the earlier setting returns, so a writer that was already suspended remains
    // so.
    if (!State->StopRequested) {
        State->Accepting = wasAccepting;
    }
    lock.unlock();
    State->WorkSignal.notify_one();
    return false;
}

void PlaybackProgressWriter::Resume() {
    std::lock_guard<std::mutex> lock(State->Mutex);
    if (!State->StopRequested) {
        State->Accepting = true;
    }
}

uint64_t PlaybackProgressWriter::GetFailureCount() {
    std::lock_guard<std::mutex> lock(State->Mutex);
    return State->FailureCount;
}

// Both values are read under one lock, so the serial belongs to the last failure counted.
std::pair<uint64_t, uint64_t> PlaybackProgressWriter::GetFailureCounters() {
    std::lock_guard<std::mutex> lock(State->Mutex);
    return {State->TerminalFailureCount, State->LastFailedTerminalSerial};
}

IntentReplayResult PlaybackProgressWriter::GetReplayResult() {
    std::lock_guard<std::mutex> lock(State->Mutex);
    return State->ReplayResult;
}

void PlaybackProgressWriter::Shutdown() {
    {
        std::lock_guard<std::mutex> lock(State->Mutex);
        State->Accepting = false;
        State->StopRequested = true;
    }
    State->WorkSignal.notify_one();
    if (!Worker.Joinable()) {
        return;
    }
    bool exited = false;
    {
        std::unique_lock<std::mutex> lock(State->Mutex);
        exited = WaitUntil(State->ExitSignal, lock, SteadyClock::now() + State->Env.ShutdownWait,
                           [&] { return State->WorkerExited; });
    }
    // WorkerExited is set as the worker's last step under the mutex, so Join has little left to
    // wait for. After a timeout the detached thread goes on working through its own reference to
    // the state.
    if (exited) {
        Worker.Join();
    } else {
        Worker.Detach();
    }
}
