#include "VideoTestPlatform.h"

namespace z9test {

namespace {

const wchar_t* RegisterTestClass() {
    static const wchar_t* name = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9VideoTestWindow";
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        RegisterClassW(&windowClass);
        return L"Z9VideoTestWindow";
    }();
    return name;
}

}  // namespace

SurfaceWindow::SurfaceWindow(int width, int height) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    host = CreateWindowExW(0, RegisterTestClass(), L"video test", WS_POPUP | WS_VISIBLE, 0, 0,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    surface = CreateWindowExW(0, RegisterTestClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
}

SurfaceWindow::~SurfaceWindow() {
    if (host != nullptr) DestroyWindow(host);
}

}  // namespace z9test
