// The lock sequence of every store operation: the store's process-wide mutex (no time
// limit), then its named mutex shared by every process of the logon session. An
// abandoned named mutex counts as acquired. One object per operation, on the stack of
// the thread that runs it; the end-of-file journal lock, when needed, is taken before.
#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>

#include <mutex>

class StoreMutationLock {
public:
    StoreMutationLock(std::mutex& processLock, const wchar_t* mutexName, DWORD waitMs);
    ~StoreMutationLock();
    StoreMutationLock(const StoreMutationLock&) = delete;
    StoreMutationLock& operator=(const StoreMutationLock&) = delete;

    bool Acquired() const { return Owned; }

private:
    std::unique_lock<std::mutex> ProcessLock;
    UniqueHandle NamedMutex;
    bool Owned = false;
};

// Wait for a named mutex: true for WAIT_OBJECT_0 and WAIT_ABANDONED.
bool WaitForNamedMutex(HANDLE mutex, DWORD waitMs);
