/*
 * Takes the journal's named mutex on construction and releases it on destruction only if the wait
 * succeeded.
 */
#include "persistence/TerminalEofLock.h"

#include "persistence/StoreMutationLock.h"

TerminalEofLock::TerminalEofLock(DWORD waitMs) : Mutex(CreateMutexW(nullptr, FALSE, kMutexName)) {
    Owned = Mutex && WaitForNamedMutex(Mutex.Get(), waitMs);
}

TerminalEofLock::~TerminalEofLock() {
    if (Owned) {
        ReleaseMutex(Mutex.Get());
    }
}
