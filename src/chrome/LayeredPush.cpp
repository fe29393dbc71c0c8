/*
 * Carries a painted picture from memory to a layered window. A canvas clears a 32-bit DIB for the
 * painter to draw into through its DC, and PushTo hands that DC and its bits to the push object it
 * is given. The system push takes the window's new size from the picture and its transparency from
 * the pixels.
 */
#include "chrome/LayeredPush.h"

#include "common/TopDownDib.h"

#include <cstddef>
#include <cstring>

namespace {

// `screen` null keeps the window where it is.
bool UpdateLayered(HWND window, HDC source, int width, int height, POINT* screen) {
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return UpdateLayeredWindow(window, nullptr, screen, &size, source, &origin, 0, &blend, ULW_ALPHA) != FALSE;
}

}  // namespace

bool SystemLayeredPush::Push(HWND window, HDC source, const void*, int width, int height) const {
    return UpdateLayered(window, source, width, height, nullptr);
}

bool SystemLayeredPush::PushAt(HWND window, HDC source, const void*, int width, int height, POINT screen) const {
    return UpdateLayered(window, source, width, height, &screen);
}

const LayeredPush& SystemLayeredPush::Instance() {
    static const SystemLayeredPush push;
    return push;
}

LayeredCanvas::LayeredCanvas(int width, int height) : Width(width), Height(height) {
    if (width <= 0 || height <= 0) return;
    MemoryDc = CreateCompatibleDC(nullptr);
    if (!MemoryDc) return;
    const BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    Dib = CreateDIBSection(MemoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!Dib || !bits) return;
    // The displaced bitmap is kept because the destructor must select it back before the DIB can
    // be deleted.
    Previous = SelectObject(MemoryDc, Dib);
    std::memset(bits, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // Set last, so Ready() also means that the DIB is selected and cleared.
    Bits = bits;
}

LayeredCanvas::~LayeredCanvas() {
    if (MemoryDc && Previous) SelectObject(MemoryDc, Previous);
    if (Dib) DeleteObject(Dib);
    if (MemoryDc) DeleteDC(MemoryDc);
}

bool LayeredCanvas::PushTo(HWND window, const LayeredPush& push) const {
    if (!Ready()) return false;
    // GDI may still hold batched drawing, which must reach the DIB before a push reads the bits
    // directly.
    GdiFlush();
    return push.Push(window, MemoryDc, Bits, Width, Height);
}

bool LayeredCanvas::PushTo(HWND window, const LayeredPush& push, POINT screen) const {
    if (!Ready()) return false;
    GdiFlush();
    return push.PushAt(window, MemoryDc, Bits, Width, Height, screen);
}
