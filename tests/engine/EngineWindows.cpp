/*
 * Both windows share one window procedure, which finds its object through a pointer kept in the
 * window's user data and appends private messages to the list of the receiving window. Posted
 * messages reach those lists only while the creating thread dispatches, so a test pumps first and
 * searches afterwards.
 */
#include "EngineWindows.h"

namespace enginetest {

namespace {
constexpr wchar_t kClass[] = L"Z9EngineTestWindow";
}

EngineWindows::EngineWindows() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &EngineWindows::WindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    // The class stays registered, so for a second object in the process this call fails and its
    // windows use the existing class.
    RegisterClassExW(&windowClass);
    MainWindow = CreateWindowExW(0, kClass, L"engine test", WS_OVERLAPPEDWINDOW, 0, 0, 640, 360, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), this);
    VideoWindow = CreateWindowExW(0, kClass, L"video", WS_CHILD | WS_VISIBLE, 0, 0, 640, 360, MainWindow, nullptr,
                                  GetModuleHandleW(nullptr), this);
}

EngineWindows::~EngineWindows() {
    // Destroying the parent destroys the video child too. The lists are still alive here, because
    // members go after the destructor body.
    if (MainWindow) DestroyWindow(MainWindow);
}

LRESULT CALLBACK EngineWindows::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages that come before this one find a null pointer and take the default path.
    if (message == WM_NCCREATE) {
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* self = reinterpret_cast<EngineWindows*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Covers 0x8000 to 0xBFFF; from 0xC000 on the numbers belong to registered window messages.
    if (self != nullptr && message >= WM_APP && message < 0xC000) {
        const PostedMessage received{message, wParam, lParam, GetCurrentThreadId()};
        (window == self->VideoWindow ? self->VideoReceived : self->MainReceived).push_back(received);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool EngineWindows::PumpUntil(const std::function<bool()>& done, DWORD limitMs) {
    const ULONGLONG end = GetTickCount64() + limitMs;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // The 10 ms limit lets a condition changed by another thread be noticed even when no
        // message arrives.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

// The pointer goes into the vector, so a later recorded message or Clear can invalidate it.
const PostedMessage* EngineWindows::Find(HWND window, UINT message) const {
    for (const PostedMessage& m : window == VideoWindow ? VideoReceived : MainReceived) {
        if (m.Message == message) return &m;
    }
    return nullptr;
}

}  // namespace enginetest
