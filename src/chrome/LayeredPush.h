// The one call that puts a chrome window's picture on screen: a premultiplied top-down
// 32-bit DIB selected into a memory DC, pushed with per-pixel alpha. The product's push
// is UpdateLayeredWindow; tests hand in their own to keep each picture and count pushes.
// UI thread (the painters call it from their Paint).
#pragma once

#include <windows.h>

class LayeredPush {
public:
    virtual ~LayeredPush() = default;
    // `pixels` are the DIB's bits (width x height, premultiplied BGRA, first row on top),
    // selected into `source`; no position change. True when the push succeeded.
    virtual bool Push(HWND window, HDC source, const void* pixels, int width, int height) const = 0;
    // The same push placing a top-level window's top-left at `screen`. A push that keeps
    // pictures may leave the place to the SetWindowPos that follows it.
    virtual bool PushAt(HWND window, HDC source, const void* pixels, int width, int height, POINT screen) const {
        static_cast<void>(screen);
        return Push(window, source, pixels, width, height);
    }
};

class SystemLayeredPush final : public LayeredPush {
public:
    bool Push(HWND window, HDC source, const void* pixels, int width, int height) const override;
    bool PushAt(HWND window, HDC source, const void* pixels, int width, int height, POINT screen) const override;
    static const LayeredPush& Instance();
};

// One picture being painted: a transparent top-down DIB of width x height selected into a
// screen-compatible memory DC. Ready() is false when the DC or the DIB could not be made
// (an empty or oversized window): the painter then skips that repaint.
class LayeredCanvas {
public:
    LayeredCanvas(int width, int height);
    ~LayeredCanvas();
    LayeredCanvas(const LayeredCanvas&) = delete;
    LayeredCanvas& operator=(const LayeredCanvas&) = delete;

    bool Ready() const { return Bits != nullptr; }
    HDC Dc() const { return MemoryDc; }
    bool PushTo(HWND window, const LayeredPush& push) const;
    bool PushTo(HWND window, const LayeredPush& push, POINT screen) const;
    void* Pixels() const { return Bits; }  // the DIB's rows, width x 4 bytes apart

private:
    int Width = 0;
    int Height = 0;
    HDC MemoryDc = nullptr;
    HBITMAP Dib = nullptr;
    HGDIOBJ Previous = nullptr;  // the DC's bitmap before the DIB
    void* Bits = nullptr;
};
