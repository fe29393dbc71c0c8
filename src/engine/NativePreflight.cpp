#include "engine/NativePreflight.h"

#include "common/Clock.h"
#include "engine/ColdStart.h"
#include "engine/PlayerEventContext.h"
#include "engine/RuntimeEnvironment.h"

#include <exception>
#include <utility>

namespace {

// The slot is given back on every path out of the worker, an exception included.
struct PreflightSlot {
    ~PreflightSlot() { NativePreflightsInFlight().fetch_sub(1); }
};

bool ClaimPreflightSlot() {
    std::atomic<int>& inFlight = NativePreflightsInFlight();
    int count = inFlight.load();
    while (count < NativePreflight::kPreflightLimit) {
        if (inFlight.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
}

// The trial player's events go nowhere: a context without windows ignores them all.
PlayerEventContext& TrialPlayerContext() {
    static PlayerEventContext context;
    return context;
}

void NativePreflightThreadProc(NativePreflightTask& task) {
    PreflightSlot slot;
    RunNativePreflight(task);
}

}  // namespace

std::atomic<int>& NativePreflightsInFlight() {
    static std::atomic<int> count{0};
    return count;
}

void RunNativePreflight(NativePreflightTask& task) {
    // Wall-clock durations for the log, not rules: the system clock.
    const Clock& time = SystemClock::Instance();
    const std::uint64_t start = time.Now();
    LibVlcInstance instance;
    std::wstring error;
    std::uint64_t instanceMs = 0, playerMs = 0;
    // The top of the worker: what is thrown here fails the preflight, never the process.
    try {
        EnsureVlcRuntimeEnvironment();
        instance = NewLibVlcInstance(task.Arguments.Options);
        const std::uint64_t created = time.Now();
        instanceMs = created - start;
        if (instance) {
            MediaPlayerHandle trial(libvlc_media_player_new(instance.Get(), &PlayerCallbacks(), &TrialPlayerContext()));
            playerMs = time.Now() - created;
            if (!trial) error = L"Async native preflight could not create media player";
        } else {
            error = L"Async native preflight could not create libVLC instance";
        }
    } catch (...) {
        error = L"Exception during async native preflight";
    }
    if (!error.empty()) instance.Reset();  // a failed preflight never hands an instance over
    std::unique_lock<std::mutex> lock(task.Mutex);
    if (task.Abandoned) {
        lock.unlock();
        return;  // the instance is released here, by its owner
    }
    task.Instance = std::move(instance);
    task.Error = std::move(error);
    task.InstanceMs = instanceMs;
    task.PlayerMs = playerMs;
    task.Done = true;
}

NativePreflight::ScheduleResult NativePreflight::Schedule(const ThreadStarter& start, const NativePreflightKey& key,
                                                          const std::function<LibVlcArguments()>& build) {
    if (!ClaimPreflightSlot()) return ScheduleResult::BudgetExhausted;
    std::shared_ptr<NativePreflightTask> task;
    bool started = false;
    try {
        task = std::make_shared<NativePreflightTask>();
        task->Key = key;
        task->Arguments = build();
        Current = task;
        started = StartDetachedWorker(start, task, &NativePreflightThreadProc);
    } catch (...) {
        // No memory or a failing argument builder: the schedule fails, nothing runs.
    }
    if (started) return ScheduleResult::Started;
    NativePreflightsInFlight().fetch_sub(1);
    if (task) task->Abandoned = true;  // no worker shares it yet
    Current.reset();
    return ScheduleResult::Failed;
}

void NativePreflight::Cancel(const ThreadStarter& start) {
    std::shared_ptr<NativePreflightTask> task = std::move(Current);
    if (!task) return;
    bool holdsInstance;
    {
        std::lock_guard<std::mutex> lock(task->Mutex);
        task->Abandoned = true;
        holdsInstance = task->Done && task->Instance;
    }
    // A running worker keeps the task and releases its own instance.
    if (!holdsInstance) return;
    // The dispose thread's reference is the last one: the instance goes there. Without a
    // thread the local reference is the last, and the instance goes here.
    StartDetachedWorker(start, std::move(task), [](NativePreflightTask&) {});
}

std::shared_ptr<NativePreflightTask> NativePreflight::HandOver() {
    std::shared_ptr<NativePreflightTask> task = std::move(Current);
    if (task) {
        std::lock_guard<std::mutex> lock(task->Mutex);
        task->Abandoned = true;
    }
    return task;
}

bool NativePreflight::IsReady() const {
    std::shared_ptr<NativePreflightTask> task = Current;
    if (!task) return false;
    std::lock_guard<std::mutex> lock(task->Mutex);
    return task->Done;
}

bool NativePreflight::HasFailed() const {
    std::shared_ptr<NativePreflightTask> task = Current;
    if (!task) return false;
    std::lock_guard<std::mutex> lock(task->Mutex);
    return task->Done && !task->Instance;
}

bool NativePreflight::IsPrepared() const {
    std::shared_ptr<NativePreflightTask> task = Current;
    if (!task) return false;
    std::lock_guard<std::mutex> lock(task->Mutex);
    return task->Done && task->Instance && !task->Abandoned;
}
