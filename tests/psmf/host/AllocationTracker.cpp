/*
 * Redirects a loaded module's heap imports to wrappers that note live blocks in one set and can
 * make a chosen allocation return null. Install rewrites the import slots; from then on the
 * module's calls pass through the wrappers, which share the set and the failure counter with the
 * public methods. Install must run before the module allocates anything a test wants counted, as
 * earlier blocks are not in the set. Nothing is locked, so callers must keep to one thread at a
 * time.
 */
#include "AllocationTracker.h"

#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace psmftest {

namespace {

// Built on first use, so it is ready whatever the order of static initialisation.
std::unordered_set<void*>& Blocks() {
    static std::unordered_set<void*> blocks;
    return blocks;
}
int allocations = 0;
int failAt = 0;
bool spare = true;

bool NextFails(size_t size) {
    // Size is the only clue here: in a 64-bit build an 8-byte request is let through uncounted.
    // With failAt 2, the second counted request fails and the third succeeds again.
    if (spare && size == sizeof(void*)) return false;
    ++allocations;
    return failAt != 0 && allocations == failAt;
}

void* Remember(void* p) {
    if (p != nullptr) Blocks().insert(p);
    return p;
}

void* TrackedMalloc(size_t n) { return NextFails(n) ? nullptr : Remember(std::malloc(n)); }
// The product is used just for the size test; calloc still gets both factors.
void* TrackedCalloc(size_t n, size_t size) { return NextFails(n * size) ? nullptr : Remember(std::calloc(n, size)); }
void TrackedFree(void* p) { AllocationTracker::Free(p); }
char* TrackedStrdup(const char* s) {
    return NextFails(std::strlen(s) + 1) ? nullptr : static_cast<char*>(Remember(_strdup(s)));
}
void* TrackedRealloc(void* p, size_t n) {
    void* q = std::realloc(p, n);
    // When growth fails the old block is still valid and owned by the module, so its entry must
    // stay.
    if (q != nullptr) {
        if (p != nullptr) Blocks().erase(p);
        Blocks().insert(q);
    }
    return q;
}

// Points the import `name` of `dll` in `module` at `replacement`; false when absent.
bool Patch(HMODULE module, const char* dll, const char* name, void* replacement) {
    auto* base = reinterpret_cast<BYTE*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (_stricmp(reinterpret_cast<char*>(base + imp->Name), dll) != 0) continue;
        // The loader overwrites FirstThunk with addresses, while OriginalFirstThunk keeps the
        // names. The two arrays run in parallel, so both pointers advance together.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name record, so its value must not be followed as an
            // offset.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) != 0) continue;
            DWORD old;
            // The slot may lie in a read-only page, so it is made writable for the store and then
            // given its former protection back.
            VirtualProtect(&slots->u1.Function, sizeof(void*), PAGE_READWRITE, &old);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof(void*), old, &old);
            return true;
        }
    }
    return false;
}

}  // namespace

bool AllocationTracker::Install(HMODULE module, std::string& error) {
    const struct {
        const char* name;
        void* replacement;
        bool required;
    } imports[] = {
        {"malloc", reinterpret_cast<void*>(TrackedMalloc), true},
        {"calloc", reinterpret_cast<void*>(TrackedCalloc), true},
        {"realloc", reinterpret_cast<void*>(TrackedRealloc), true},
        {"free", reinterpret_cast<void*>(TrackedFree), true},
        {"_strdup", reinterpret_cast<void*>(TrackedStrdup), false},
        {"strdup", reinterpret_cast<void*>(TrackedStrdup), false},
    };
    for (const auto& import : imports) {
        // Either spelling of strdup may be absent. On failure, imports patched earlier in the loop
        // stay patched.
        if (!Patch(module, "msvcrt.dll", import.name, import.replacement) && import.required) {
            error = std::string("the plug-in does not import ") + import.name + " from msvcrt.dll";
            return false;
        }
    }
    return true;
}

size_t AllocationTracker::Live() { return Blocks().size(); }
// Zeroing the counter makes n relative to this call.
void AllocationTracker::FailAt(int n, bool sparePointerBlocks) {
    failAt = n;
    spare = sparePointerBlocks;
    allocations = 0;
}
int AllocationTracker::Count() { return allocations; }
void AllocationTracker::Reset() { FailAt(0); }

void AllocationTracker::Free(void* p) {
    if (p != nullptr) Blocks().erase(p);
    std::free(p);
}

}  // namespace psmftest
