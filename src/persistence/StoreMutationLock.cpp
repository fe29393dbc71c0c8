/*
 * Holds a store's in-process mutex and then its named mutex for one operation. A timed-out wait
 * still yields an object that holds the in-process mutex, so callers must check Acquired().
 */
#include "persistence/StoreMutationLock.h"

bool WaitForNamedMutex(HANDLE mutex, DWORD waitMs) {
    const DWORD result = WaitForSingleObject(mutex, waitMs);
    return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

StoreMutationLock::StoreMutationLock(std::mutex& processLock, const wchar_t* mutexName, DWORD waitMs)
    : ProcessLock(processLock), NamedMutex(CreateMutexW(nullptr, FALSE, mutexName)) {
    Owned = NamedMutex && WaitForNamedMutex(NamedMutex.Get(), waitMs);
}

StoreMutationLock::~StoreMutationLock() {
    if (Owned) {
        ReleaseMutex(NamedMutex.Get());
    }
    // Drops the handle while the process-wide mutex is still held.
    NamedMutex.Reset();
    // The process-wide mutex is released last, by ProcessLock's destructor.
}
