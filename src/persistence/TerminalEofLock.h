// The end-of-file journal lock: the named mutex "Local\Z9IzevaVuvida.TerminalEOF.v2",
// shared by every process of the logon session and owned by the thread that took it,
// which then passes the journal operations' own waits at once. Always taken before a
// store's locks. Scoped: one object per combined journal-and-store operation.
#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>

class TerminalEofLock {
public:
    static constexpr wchar_t kMutexName[] = L"Local\\Z9IzevaVuvida.TerminalEOF.v2";
    static constexpr DWORD kDefaultWaitMs = 3000;

    explicit TerminalEofLock(DWORD waitMs = kDefaultWaitMs);
    ~TerminalEofLock();
    TerminalEofLock(const TerminalEofLock&) = delete;
    TerminalEofLock& operator=(const TerminalEofLock&) = delete;

    bool Acquired() const { return Owned; }

private:
    UniqueHandle Mutex;
    bool Owned = false;
};
