/*
 * Checks a path record sent by another process before queueing it, and pairs each queued path with
 * one posted message whose handler later takes it out.
 */
#include "mainwindow/HandOffQueue.h"

#include "common/AppMessageIds.h"
#include "mainwindow/LaunchPaths.h"
#include "mainwindow/SecondLaunch.h"

#include <algorithm>

namespace {

constexpr DWORD kSmallestRecordBytes = 4;
constexpr DWORD kLargestRecordBytes = 65536;

}  // namespace

LRESULT HandOffQueue::Accept(HWND mainWindow, const COPYDATASTRUCT* record) {
    if (!record || record->dwData != kHandOffRecordTag || !record->lpData) return 0;
    const DWORD bytes = record->cbData;
    if (bytes < kSmallestRecordBytes || bytes > kLargestRecordBytes || bytes % 2 != 0) return 0;
    const wchar_t* units = static_cast<const wchar_t*>(record->lpData);
    // The last unit must be the terminator: 10 bytes are 5 units, so length is 4, units[4] must be
    // zero and no earlier unit may be.
    const std::size_t length = bytes / 2 - 1;
    if (units[length] != L'\0' || std::find(units, units + length, L'\0') != units + length) return 0;
    if (Paths.size() >= kLimit) return 0;
    std::wstring path(units, length);
    if (!IsVideoPath(path)) return 0;
    Paths.push_back(std::move(path));
    // Without its message the path would wait unopened, so a failed post takes it off again.
    if (!PostMessageW(mainWindow, WM_APP_OPEN_QUEUED_PATH, 0, 0)) {
        Paths.pop_back();
        return 0;
    }
    return 1;
}

bool HandOffQueue::TakeOldest(std::wstring& path) {
    if (Paths.empty()) return false;
    path = std::move(Paths.front());
    Paths.pop_front();
    return true;
}
