// Test equipment: counts what a loaded plug-in allocates from the C runtime. It
// redirects the plug-in's own imports of malloc, calloc, realloc, free and strdup to
// tracking versions (the C runtime itself is shared), so that a test can see every
// block the plug-in still holds and make the nth allocation fail.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

namespace psmftest {

class AllocationTracker {
public:
    // Patches `module`'s import table; false with `error` set when an import is missing.
    static bool Install(HMODULE module, std::string& error);

    static size_t Live();  // blocks the plug-in allocated and has not freed
    // The nth allocation from now on fails (0: none). Unless sparePointerBlocks is
    // false, growing an array (realloc, or a first block of one pointer) never fails
    // and is not counted: libVLC's array append aborts the process by design.
    static void FailAt(int n, bool sparePointerBlocks = true);
    static int Count();   // allocations since the last Reset
    static void Reset();  // forgets counts and failure injection, not live blocks
    // Frees a block the plug-in handed out, as libVLC would with its own free().
    static void Free(void* p);
};

}  // namespace psmftest
