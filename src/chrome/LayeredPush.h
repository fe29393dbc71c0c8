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
};

class SystemLayeredPush final : public LayeredPush {
public:
    bool Push(HWND window, HDC source, const void* pixels, int width, int height) const override;
    static const LayeredPush& Instance();
};
