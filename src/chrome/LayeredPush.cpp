#include "chrome/LayeredPush.h"

bool SystemLayeredPush::Push(HWND window, HDC source, const void*, int width, int height) const {
    SIZE size{width, height};
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return UpdateLayeredWindow(window, nullptr, nullptr, &size, source, &origin, 0, &blend, ULW_ALPHA) != FALSE;
}

const LayeredPush& SystemLayeredPush::Instance() {
    static const SystemLayeredPush push;
    return push;
}
