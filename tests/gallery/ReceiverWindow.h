// A message-only window for the gallery services' tests: it hands every message it gets to
// a handler on the test's thread, and PumpUntil runs the test's message loop until a
// condition holds (bounded, so a lost post fails instead of hanging).
#pragma once

#include <windows.h>

#include <functional>

class ReceiverWindow {
public:
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit ReceiverWindow(Handler handler) : OnMessage(std::move(handler)) {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9GalleryServiceReceiver";
        RegisterClassW(&windowClass);
        Window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 windowClass.hInstance, nullptr);
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~ReceiverWindow() { DestroyWindow(Window); }
    ReceiverWindow(const ReceiverWindow&) = delete;
    ReceiverWindow& operator=(const ReceiverWindow&) = delete;

    HWND Get() const { return Window; }

    // Dispatches messages until `done` holds or 10 s passed; the value of `done` at the end.
    static bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
        const ULONGLONG deadline = GetTickCount64() + limitMs;
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
            if (done()) return true;
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        }
    }

    // Dispatches what is queued now, and what the posts already made still bring.
    static void Drain() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ReceiverWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message >= WM_APP) {
            self->OnMessage(message, wParam, lParam);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    Handler OnMessage;
    HWND Window = nullptr;
};

// A read that blocks until CancelSynchronousIo reaches its thread: a pipe that nobody
// writes to. A cancel that comes in the instant between `entered` and the read would be
// lost, as it would for a real blocking call; the watchdog then ends the read after 2 s, as
// a slow real call would end, and the service's own check between entries decides.
class BlockingRead {
public:
    BlockingRead() {
        CreatePipe(&Read, &Write, nullptr, 0);
        Returned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~BlockingRead() {
        CloseHandle(Read);
        CloseHandle(Write);
        CloseHandle(Returned);
    }
    BlockingRead(const BlockingRead&) = delete;
    BlockingRead& operator=(const BlockingRead&) = delete;

    // Signals `entered` and reads; true when the read was cancelled.
    bool Wait(HANDLE entered) {
        HANDLE watchdog = CreateThread(nullptr, 0, &Watchdog, this, 0, nullptr);
        SetEvent(entered);
        char byte = 0;
        DWORD read = 0;
        const BOOL ok = ReadFile(Read, &byte, 1, &read, nullptr);
        const DWORD error = ok ? 0 : GetLastError();
        SetEvent(Returned);
        WaitForSingleObject(watchdog, INFINITE);
        CloseHandle(watchdog);
        return error == ERROR_OPERATION_ABORTED;
    }

private:
    static DWORD WINAPI Watchdog(void* argument) {
        auto* self = static_cast<BlockingRead*>(argument);
        if (WaitForSingleObject(self->Returned, 2000) == WAIT_TIMEOUT) {
            DWORD written = 0;
            WriteFile(self->Write, "x", 1, &written, nullptr);
        }
        return 0;
    }

    HANDLE Read = nullptr;
    HANDLE Write = nullptr;
    HANDLE Returned = nullptr;
};
