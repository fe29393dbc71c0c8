// A child run of the test program itself: the program's own start-up code finds the
// child's switch with ChildArguments and does the child's part before GoogleTest starts;
// or a run of another program of the build. ChildProcess owns the child and kills it when
// it dies, so that a failed assertion never leaves an endless child behind. One test
// thread uses each object.
#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>

#include <optional>
#include <string>

namespace z9test {

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { Kill(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts this program with `arguments` after its own quoted path, killing a child
    // still running first. False when the process cannot be created.
    bool Start(const std::wstring& arguments);
    // The same for the program at `programPath`.
    bool StartProgram(const std::wstring& programPath, const std::wstring& arguments);
    // Waits at most `timeoutMs` for the child to end; true, with its exit code, when it has.
    bool WaitForExit(DWORD timeoutMs, DWORD& exitCode);
    DWORD Id() const { return GetProcessId(Process.Get()); }
    // Kills the child and waits until it has gone; nothing when none runs.
    void Kill();

private:
    UniqueHandle Process;
};

// Runs this program with `arguments` as a child whose windows get `dpi` (Wine's
// HKCU\Control Panel\Desktop\LogPixels, removed again afterwards) and waits at most
// `timeoutMs` for it; true, with its exit code, when it ended in time.
bool RunChildAtDpi(const std::wstring& arguments, DWORD dpi, DWORD timeoutMs, DWORD& exitCode);

// The text after `childSwitch` and one space on this program's command line, when the
// program was started as a child with that switch.
std::optional<std::wstring> ChildArguments(const std::wstring& childSwitch);

}  // namespace z9test
