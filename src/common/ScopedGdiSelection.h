// Keeps one GDI object selected into a device context for a scope and selects the
// context's previous object back on destruction, before either can be deleted. Declare it
// after the owners of the DC and of the object, so it ends first. Any painting code may use it.
#pragma once

#include <windows.h>

class ScopedGdiSelection {
public:
    ScopedGdiSelection(HDC dc, HGDIOBJ object) : Dc(dc), Previous(SelectObject(dc, object)) {}
    // A refused selection (null object or DC) left nothing to put back.
    ~ScopedGdiSelection() {
        if (Previous != nullptr) SelectObject(Dc, Previous);
    }
    ScopedGdiSelection(const ScopedGdiSelection&) = delete;
    ScopedGdiSelection& operator=(const ScopedGdiSelection&) = delete;

private:
    HDC Dc;
    HGDIOBJ Previous;  // null when the selection failed
};
