// The engine's cold start: libvlc_new runs on a detached worker while the window stays
// responsive, and the worker posts WM_APP_VLC_STARTUP_DONE to the main window, whose
// handler lets the engine take the instance over. At most three starts are unfinished
// per process. A start the engine gives up is abandoned: its worker releases what it
// made, or a dispose thread releases an instance that was made but never taken.
// ColdStart is the engine's member (user-interface thread); the worker touches only the
// StartupTask it shares with it.
#pragma once

#include "common/WorkerThread.h"
#include "engine/LibVlcHandles.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One cold start, shared by the engine and its worker.
struct StartupTask {
    std::mutex Mutex;                    // guards everything below except Id and ParentWindow
    std::atomic<bool> Abandoned{false};  // the engine gave the task up (also read once unlocked)
    bool Done = false;
    std::uint64_t Id = 0;
    HWND ParentWindow = nullptr;  // receives WM_APP_VLC_STARTUP_DONE
    LibVlcInstance Instance;      // until the engine takes it; released with the task
    std::wstring ErrorText;
    std::uint64_t RuntimeSetupMs = 0;
    std::uint64_t LibvlcNewMs = 0;
    std::uint64_t WorkerTotalMs = 0;
};

// What a finished start handed over.
struct ColdStartResult {
    LibVlcInstance Instance;  // none when libvlc_new failed
    std::wstring ErrorText;
    std::uint64_t RuntimeSetupMs = 0;
    std::uint64_t LibvlcNewMs = 0;
    std::uint64_t WorkerTotalMs = 0;
};

// A libVLC instance made with `options`, in order; none when libvlc_new fails.
LibVlcInstance NewLibVlcInstance(const std::vector<std::string>& options);

class ColdStart {
public:
    static constexpr int kColdStartLimit = 3;

    enum class BeginResult { Started, BudgetExhausted, NoThread };
    // Claims a budget slot and starts the worker on `options`; the slot is given back
    // when no worker started.
    BeginResult Begin(const ThreadStarter& start, HWND parentWindow, std::vector<std::string> options);
    // The finished start of task `taskId`, once; nothing while it runs or for another id.
    std::optional<ColdStartResult> TakeFinished(std::uint64_t taskId);
    // Gives the start up; an instance it made but nobody took is released on a dispose
    // thread (here, when no thread starts).
    void Abandon(const ThreadStarter& start);
    // The task for the shutdown release, marked abandoned; the engine keeps none.
    std::shared_ptr<StartupTask> HandOver();

    std::uint64_t TaskId() const { return Task ? Task->Id : 0; }
    HWND ParentWindow() const { return Task ? Task->ParentWindow : nullptr; }

private:
    std::shared_ptr<StartupTask> Task;  // the start in flight
};
