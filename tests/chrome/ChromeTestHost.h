// Test equipment of the viewer chrome: a host window that records the commands the chrome
// posts to it and the files dropped on it, and a push that keeps each bar's last picture.
#pragma once

#include "chrome/LayeredPush.h"
#include "chrome/ViewerChromeWindows.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace chrometest {

struct Posted {
    int Command = 0;
    LPARAM Value = 0;
    bool operator==(const Posted&) const = default;
};

// Keeps the last picture pushed to each window and counts the pushes.
class KeepingPush final : public LayeredPush {
public:
    struct Picture {
        int Width = 0;
        int Height = 0;
        std::vector<std::uint32_t> Pixels;  // premultiplied BGRA, first row on top
        std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
        int Alpha(int x, int y) const { return static_cast<int>(At(x, y) >> 24); }
    };
    mutable std::map<HWND, Picture> Pictures;
    mutable std::map<HWND, int> Pushes;
    mutable int Total = 0;
    bool Result = true;

    bool Push(HWND window, HDC, const void* pixels, int width, int height) const override {
        Picture& picture = Pictures[window];
        picture.Width = width;
        picture.Height = height;
        const auto* first = static_cast<const std::uint32_t*>(pixels);
        picture.Pixels.assign(first, first + static_cast<std::size_t>(width) * height);
        ++Pushes[window];
        ++Total;
        return Result;
    }
    int PushesOf(HWND window) const { return Pushes.count(window) ? Pushes.at(window) : 0; }
};

// A visible top-level window of the given client size at (0, 0). Commands reach its
// queue; dropped files its procedure.
class RecordingHost {
public:
    static inline std::vector<std::wstring> DroppedPaths;
    static inline int Wheels = 0;

    RecordingHost(int clientWidth, int clientHeight) {
        static const bool registered = [] {
            WNDCLASSEXW record{sizeof(record)};
            record.lpfnWndProc = &Procedure;
            record.hInstance = GetModuleHandleW(nullptr);
            record.lpszClassName = L"Z9ChromeTestHost";
            return RegisterClassExW(&record) != 0;
        }();
        (void)registered;
        RECT frame{0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&frame, WS_POPUP, FALSE, 0);
        Window = CreateWindowExW(0, L"Z9ChromeTestHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                 frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        DroppedPaths.clear();
        Wheels = 0;
    }
    ~RecordingHost() {
        if (IsWindow(Window)) DestroyWindow(Window);
    }
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // The commands posted since the last call. The leave notices Wine posts for a pointer
    // that rests elsewhere are dropped: the tests send their own WM_MOUSELEAVE.
    std::vector<Posted> Take() const {
        std::vector<Posted> taken;
        MSG message;
        while (PeekMessageW(&message, nullptr, WM_MOUSELEAVE, WM_MOUSELEAVE, PM_REMOVE)) {
        }
        while (PeekMessageW(&message, Window, WM_COMMAND, WM_COMMAND, PM_REMOVE)) {
            taken.push_back({static_cast<int>(LOWORD(message.wParam)), message.lParam});
        }
        return taken;
    }

    HWND Window = nullptr;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_DROPFILES) {
            auto drop = reinterpret_cast<HDROP>(wParam);
            wchar_t path[MAX_PATH] = {};
            if (DragQueryFileW(drop, 0, path, MAX_PATH)) DroppedPaths.emplace_back(path);
            DragFinish(drop);
            return 0;
        }
        if (message == WM_MOUSEWHEEL) ++Wheels;
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// A state whose texts and fields the painters read, Modern by default.
inline ViewerChromeState ModernState() {
    ViewerChromeState state = InitialChromeState();
    state.Title = L"clip.mkv";
    state.TimeText = L"00:10 / 01:00";
    return state;
}

}  // namespace chrometest
