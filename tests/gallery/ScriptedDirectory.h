// A directory listing scripted folder by folder, handed to the folder walk in place of the
// system listing: folders that refuse large fetches, fail to open or mid-read, or block inside
// a call until the thread's I/O is cancelled (a real ReadFile on a pipe nobody writes, so
// CancelSynchronousIo ends it the way it ends a slow share's enumeration), or, where the
// script says so, until Release alone.
#pragma once

#include "gallery/DirectoryListing.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace z9test {

struct ScriptedFolder {
    std::vector<std::pair<std::wstring, DWORD>> Entries;    // name, attributes ("." and ".." added)
    DWORD OpenError = 0;                                    // Open fails with it
    bool RefuseLargeFetch = false;                          // Open with a large fetch: ERROR_INVALID_PARAMETER
    DWORD EndError = ERROR_NO_MORE_FILES;                   // Next's failure after the last entry
    bool BlockAtOpen = false;                               // Open blocks until cancelled
    std::size_t BlockAfter = static_cast<std::size_t>(-1);  // Next blocks after this many entries
    bool BlockIgnoresCancel = false;                        // only Release ends the block
};

class ScriptedDirectory final : public DirectoryListing {
public:
    ScriptedDirectory() {
        CreatePipe(&BlockRead, &BlockWrite, nullptr, 0);
        Entered = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        Left = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~ScriptedDirectory() override {
        for (HANDLE handle : {BlockRead, BlockWrite, Entered, Left}) CloseHandle(handle);
    }
    ScriptedDirectory(const ScriptedDirectory&) = delete;
    ScriptedDirectory& operator=(const ScriptedDirectory&) = delete;

    // Folders by the path the walk joins "*" to; set up before any walk reads them.
    std::map<std::wstring, ScriptedFolder> Folders;
    std::atomic<int> LargeFetchOpens{0};
    std::atomic<int> PlainOpens{0};
    std::atomic<int> LargeFetchRefusals{0};
    // Blocked calls that the thread's cancel ended.
    std::atomic<int> CancelledBlocks{0};
    HANDLE Entered = nullptr;  // set when a call starts to block
    HANDLE Left = nullptr;     // set when a blocked call returns

    std::unique_ptr<DirectoryEnumeration> Open(const std::wstring& pattern, bool largeFetch, DWORD& error) override {
        ++(largeFetch ? LargeFetchOpens : PlainOpens);
        const std::wstring folder = pattern.size() >= 2 ? pattern.substr(0, pattern.size() - 2) : std::wstring();
        const auto found = Folders.find(folder);
        if (found == Folders.end()) return Fail(ERROR_PATH_NOT_FOUND, error);
        const ScriptedFolder& script = found->second;
        if (script.BlockAtOpen && !Block(script.BlockIgnoresCancel)) return Fail(ERROR_OPERATION_ABORTED, error);
        if (script.OpenError != 0) return Fail(script.OpenError, error);
        if (largeFetch && script.RefuseLargeFetch) {
            ++LargeFetchRefusals;
            return Fail(ERROR_INVALID_PARAMETER, error);
        }
        return std::make_unique<Enumeration>(script, *this);
    }

    // Lets one blocked call go on as if nothing had happened.
    void Release() const {
        DWORD written = 0;
        WriteFile(BlockWrite, "x", 1, &written, nullptr);
    }

    // Repeats `action` until the blocked call has returned: a cancel that came in the instant
    // before the call began to wait is lost, so the test asks again, as a user's clicks
    // would. After 2 s the call is let go, as a slow real call would end; false if even that
    // did not end it within 10 s.
    template <typename Action>
    bool RepeatUntilLeft(Action action) const {
        for (int attempt = 0; attempt < 40; ++attempt) {
            action();
            if (WaitForSingleObject(Left, 50) == WAIT_OBJECT_0) return true;
        }
        Release();
        return WaitForSingleObject(Left, 10000) == WAIT_OBJECT_0;
    }

private:
    class Enumeration final : public DirectoryEnumeration {
    public:
        Enumeration(const ScriptedFolder& script, ScriptedDirectory& owner) : Script(script), Owner(owner) {}
        DWORD Next(WIN32_FIND_DATAW& data) override {
            const std::size_t listed = Index >= 2 ? Index - 2 : 0;
            if (Index >= 2 && listed == Script.BlockAfter && !Blocked) {
                Blocked = true;
                if (!Owner.Block(Script.BlockIgnoresCancel)) return ERROR_OPERATION_ABORTED;
            }
            if (Index >= Script.Entries.size() + 2) return Script.EndError;
            data = {};
            const std::size_t index = Index++;
            const std::wstring name = index == 0 ? L"." : index == 1 ? L".." : Script.Entries[index - 2].first;
            data.dwFileAttributes = index < 2 ? FILE_ATTRIBUTE_DIRECTORY : Script.Entries[index - 2].second;
            data.nFileSizeLow = static_cast<DWORD>(index);
            data.ftLastWriteTime.dwLowDateTime = static_cast<DWORD>(1000 + index);
            name.copy(data.cFileName, MAX_PATH - 1);
            return 0;
        }

    private:
        const ScriptedFolder& Script;
        ScriptedDirectory& Owner;
        std::size_t Index = 0;  // 0 ".", 1 "..", then the entries
        bool Blocked = false;
    };
    static std::unique_ptr<DirectoryEnumeration> Fail(DWORD code, DWORD& error) {
        error = code;
        return nullptr;
    }
    // True when released, false when the thread's I/O was cancelled; one that ignores
    // cancels reads again, so that the thread stays inside the call until Release.
    bool Block(bool ignoreCancel) {
        SetEvent(Entered);
        char byte = 0;
        DWORD read = 0;
        BOOL released = FALSE;
        do {
            released = ReadFile(BlockRead, &byte, 1, &read, nullptr);
        } while (!released && ignoreCancel);
        if (!released) ++CancelledBlocks;
        SetEvent(Left);
        return released != FALSE;
    }

    HANDLE BlockRead = nullptr;
    HANDLE BlockWrite = nullptr;
};

}  // namespace z9test
