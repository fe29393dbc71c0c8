#include "common/WorkerThread.h"

#include <process.h>

namespace {

unsigned __stdcall RunWork(void* argument) {
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(argument));
    // A thread's top: an exception has nowhere else to go, and ending the process for a
    // worker's failure would lose what the other threads are writing.
    try {
        (*work)();
    } catch (...) {
    }
    return 0;
}

// _beginthreadex rather than CreateThread, so the C runtime is set up for the thread.
HANDLE BeginThread(std::function<void()> work) {
    std::unique_ptr<std::function<void()>> heap;
    try {
        heap = std::make_unique<std::function<void()>>(std::move(work));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const auto handle = _beginthreadex(nullptr, 0, &RunWork, heap.get(), 0, nullptr);
    if (handle == 0) {
        return nullptr;
    }
    heap.release();  // the thread owns it now
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

bool StartSystemThread(std::function<void()> work) {
    UniqueHandle thread(BeginThread(std::move(work)));
    return static_cast<bool>(thread);
}

HANDLE LaunchSystemThread(std::function<void()> work) { return BeginThread(std::move(work)); }

bool WorkerThread::Start(std::function<void()> work, const ThreadLauncher& launch) {
    if (Thread) {
        return false;
    }
    Thread.Reset(launch(std::move(work)));
    return static_cast<bool>(Thread);
}

bool WorkerThread::Join() {
    if (!Thread) {
        return true;
    }
    const bool ended = WaitForSingleObject(Thread.Get(), INFINITE) == WAIT_OBJECT_0;
    Thread.Reset();
    return ended;
}
