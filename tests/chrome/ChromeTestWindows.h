// Test equipment for the chrome's layered windows: a push that keeps every picture it is
// handed (and counts them) in place of UpdateLayeredWindow, and a top-level owner window
// of a chosen client size that records the WM_COMMAND, WM_SYSCOMMAND and
// WM_NCLBUTTONDOWN it gets instead of acting on them. UI thread of the test.
#pragma once

#include "chrome/LayeredPush.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace chrometest {

struct Picture {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;  // premultiplied 0xAARRGGBB, first row on top
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
    std::uint8_t Alpha(int x, int y) const { return static_cast<std::uint8_t>(At(x, y) >> 24); }
    bool operator==(const Picture&) const = default;
};

class KeepingPush final : public LayeredPush {
public:
    bool Push(HWND window, HDC, const void* pixels, int width, int height) const override {
        Picture& picture = Last[window];
        picture.Width = width;
        picture.Height = height;
        picture.Pixels.resize(static_cast<std::size_t>(width) * height);
        std::memcpy(picture.Pixels.data(), pixels, picture.Pixels.size() * 4);
        ++Count[window];
        return true;
    }
    mutable std::map<HWND, Picture> Last;
    mutable std::map<HWND, int> Count;
};

struct OwnerMessage {
    UINT Message = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    bool operator==(const OwnerMessage&) const = default;
};

class RecordingOwner {
public:
    RecordingOwner(int clientWidth, int clientHeight) {
        static const bool registered = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof(wc);
            wc.lpfnWndProc = &RecordingOwner::Proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"Z9ChromeTestOwner";
            return RegisterClassExW(&wc) != 0;
        }();
        EXPECT_TRUE(registered);
        Window = CreateWindowExW(0, L"Z9ChromeTestOwner", L"owner", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 30,
                                 clientWidth, clientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    }
    ~RecordingOwner() {
        if (Window) DestroyWindow(Window);
    }
    RecordingOwner(const RecordingOwner&) = delete;
    RecordingOwner& operator=(const RecordingOwner&) = delete;

    // Everything posted so far, delivered; the list of recorded messages is moved out.
    std::vector<OwnerMessage> Take() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        return std::exchange(Messages, {});
    }
    HWND Window = nullptr;
    std::vector<OwnerMessage> Messages;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
        }
        auto* self = reinterpret_cast<RecordingOwner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && (message == WM_COMMAND || message == WM_SYSCOMMAND || message == WM_NCLBUTTONDOWN)) {
            self->Messages.push_back({message, wParam, lParam});
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// A window's rectangle in its parent's client coordinates.
inline RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace chrometest
