#include "engine/ColdStart.h"

#include "common/AppMessageIds.h"
#include "common/Clock.h"
#include "engine/RuntimeEnvironment.h"

#include <exception>
#include <utility>

namespace {

std::atomic<int> g_UnfinishedColdStarts{0};
std::atomic<std::uint64_t> g_NextStartupTaskId{1};

// The budget slot is given back on every path out of the worker, an exception included.
struct ColdStartSlot {
    ~ColdStartSlot() { g_UnfinishedColdStarts.fetch_sub(1); }
};

bool ClaimColdStartSlot() {
    int count = g_UnfinishedColdStarts.load();
    while (count < ColdStart::kColdStartLimit) {
        if (g_UnfinishedColdStarts.compare_exchange_weak(count, count + 1)) return true;
    }
    return false;
}

// The worker: the worker makes no engine call and touches only its task. The durations
// are wall-clock measurements for the log, not rules, so they use the system clock.
void RunColdStartup(StartupTask& task, const std::vector<std::string>& options) {
    const Clock& time = SystemClock::Instance();
    LibVlcInstance instance;
    std::wstring errorText;
    const std::uint64_t t0 = time.Now();
    std::uint64_t t1 = t0, t2 = t0, t3 = t0;
    // The top of the worker: what is thrown here ends the start, never the process.
    try {
        EnsureVlcRuntimeEnvironment();
        t1 = time.Now();
        t2 = time.Now();
        instance = NewLibVlcInstance(options);
        t3 = time.Now();
        if (!instance) errorText = L"libVLC 4 failed during cold background initialization";
    } catch (const std::exception&) {
        errorText = L"Exception during libVLC cold initialization";
    } catch (...) {
        errorText = L"Unexpected exception during libVLC cold initialization";
    }
    {
        std::unique_lock<std::mutex> lock(task.Mutex);
        if (task.Abandoned) {
            lock.unlock();
            return;  // the instance is released here, by its owner
        }
        task.RuntimeSetupMs = t1 - t0;
        task.LibvlcNewMs = t3 - t2;
        task.WorkerTotalMs = t3 - t0;
        task.Instance = std::move(instance);
        task.ErrorText = std::move(errorText);
        task.Done = true;
    }
    if (!task.Abandoned) PostMessageW(task.ParentWindow, WM_APP_VLC_STARTUP_DONE, static_cast<WPARAM>(task.Id), 0);
}

}  // namespace

LibVlcInstance NewLibVlcInstance(const std::vector<std::string>& options) {
    std::vector<const char*> argv;
    argv.reserve(options.size());
    for (const std::string& option : options) argv.push_back(option.c_str());
    return LibVlcInstance(libvlc_new(static_cast<int>(argv.size()), argv.data()));
}

ColdStart::BeginResult ColdStart::Begin(const ThreadStarter& start, HWND parentWindow,
                                        std::vector<std::string> options) {
    if (!ClaimColdStartSlot()) return BeginResult::BudgetExhausted;
    std::shared_ptr<StartupTask> task = MakeSharedState<StartupTask>();
    if (task) {
        task->Id = g_NextStartupTaskId.fetch_add(1);
        task->ParentWindow = parentWindow;
    }
    const bool started = task && StartDetachedWorker(start, task, [options = std::move(options)](StartupTask& state) {
                             ColdStartSlot slot;
                             RunColdStartup(state, options);
                         });
    if (!started) {
        // A start that never began is a failed start: nothing is left half under way.
        g_UnfinishedColdStarts.fetch_sub(1);
        return BeginResult::NoThread;
    }
    Task = std::move(task);
    return BeginResult::Started;
}

std::optional<ColdStartResult> ColdStart::TakeFinished(std::uint64_t taskId) {
    std::shared_ptr<StartupTask> task = Task;
    if (!task || task->Id != taskId) return std::nullopt;
    ColdStartResult result;
    {
        std::lock_guard<std::mutex> lock(task->Mutex);
        if (!task->Done) return std::nullopt;
        result.ErrorText = task->ErrorText;
        result.Instance = std::move(task->Instance);
    }
    result.RuntimeSetupMs = task->RuntimeSetupMs;
    result.LibvlcNewMs = task->LibvlcNewMs;
    result.WorkerTotalMs = task->WorkerTotalMs;
    Task.reset();
    return result;
}

void ColdStart::Abandon(const ThreadStarter& start) {
    std::shared_ptr<StartupTask> task = std::move(Task);
    if (!task) return;
    task->Abandoned = true;
    bool holdsInstance;
    {
        std::lock_guard<std::mutex> lock(task->Mutex);
        holdsInstance = static_cast<bool>(task->Instance);
    }
    if (!holdsInstance) return;
    // The worker's reference is the last one: dropping it releases the instance there.
    // Without a thread the local reference is the last, and the instance goes here.
    StartDetachedWorker(start, std::move(task), [](StartupTask&) {});
}

std::shared_ptr<StartupTask> ColdStart::HandOver() {
    std::shared_ptr<StartupTask> task = std::move(Task);
    if (task) task->Abandoned = true;
    return task;
}
