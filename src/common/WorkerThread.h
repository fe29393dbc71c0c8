// How components start their background threads. A worker shares a reference-counted state
// with its owner; the owner either waits for it (a member WorkerThread, joined or detached
// by the owner) or lets it finish on its own (StartDetachedWorker). ThreadStarter is the
// seam for detached workers: the system one starts a real thread, tests hand in one that
// refuses or holds the work to run it later. Any thread may start a worker.
#pragma once

#include "common/UniqueHandle.h"

#include <functional>
#include <memory>
#include <new>
#include <stop_token>
#include <utility>

// Runs `work` on a new detached thread; false when no thread was started (nothing runs).
using ThreadStarter = std::function<bool(std::function<void()> work)>;
bool StartSystemThread(std::function<void()> work);
// Runs `work` on a new thread and hands over its Win32 handle; null when no thread was
// started (nothing runs). The seam of a held WorkerThread: tests refuse or count starts.
using ThreadLauncher = std::function<HANDLE(std::function<void()> work)>;
HANDLE LaunchSystemThread(std::function<void()> work);

// Starts `body(state)` on a detached thread that holds its own reference to `state`, so
// the state outlives an owner that goes away first. False when no thread was started.
template <typename State, typename Body>
bool StartDetachedWorker(const ThreadStarter& start, std::shared_ptr<State> state, Body body) {
    std::function<void()> work;
    try {
        work = [state = std::move(state), body = std::move(body)]() mutable {
            body(*state);
            state.reset();  // the worker's reference ends before the thread does
        };
    } catch (const std::bad_alloc&) {
        return false;
    }
    return start(std::move(work));
}

// A state made for a worker; null when memory ran out.
template <typename State>
std::shared_ptr<State> MakeSharedState() noexcept {
    try {
        return std::make_shared<State>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// One detached job at a time whose result its owner takes once. `State` has an atomic
// `Done` that the worker sets last (release); the owner reads it first (acquire). Owner's
// thread only; the worker keeps its state alive when the owner goes away first.
template <typename State>
class DetachedJob {
public:
    bool Busy() const { return Current != nullptr; }
    // False while a job runs or its result waits, for a null state, or when no worker started.
    template <typename Body>
    bool Start(const ThreadStarter& start, std::shared_ptr<State> state, Body body) {
        if (Current || !state || !StartDetachedWorker(start, state, std::move(body))) {
            return false;
        }
        Current = std::move(state);
        return true;
    }
    // The finished job's state, once; null while none has finished. The owner is idle again.
    std::shared_ptr<State> TakeFinished() {
        if (!Current || !Current->Done.load(std::memory_order_acquire)) {
            return nullptr;
        }
        return std::exchange(Current, nullptr);
    }

private:
    std::shared_ptr<State> Current;  // empty while idle
};

// One thread its owner joins, waits for or detaches; the owner outlives or detaches it.
class WorkerThread {
public:
    WorkerThread() = default;
    ~WorkerThread() { Detach(); }
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when a thread is held already or none could be started.
    bool Start(std::function<void()> work) { return Start(std::move(work), &LaunchSystemThread); }
    bool Start(std::function<void()> work, const ThreadLauncher& launch);
    bool Joinable() const { return static_cast<bool>(Thread); }
    // Waits for the thread to end and lets it go; false when the wait itself failed.
    bool Join();
    // Lets the thread finish on its own; the owner keeps nothing of it.
    void Detach() { Thread.Reset(); }
    // The Win32 handle while held, for CancelSynchronousIo and timed waits.
    HANDLE NativeHandle() const { return Thread.Get(); }

private:
    UniqueHandle Thread;
};

// The end of an owner's Stop once the worker's state, under its lock, no longer runs: asks
// the worker to stop, wakes it on `wake`, cuts short a blocking file call it is in where
// `cancelIo`, and lets the thread finish on its own. The owner's thread.
template <typename Wake>
void LetWorkerGo(WorkerThread& thread, std::stop_source& stop, Wake& wake, bool cancelIo) {
    stop.request_stop();
    wake.notify_all();
    if (cancelIo && thread.Joinable()) CancelSynchronousIo(thread.NativeHandle());
    thread.Detach();
}
