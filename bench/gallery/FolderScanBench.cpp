// The folder walk and the scan service against the bare calls they make: ScanVideoFolder of
// a generated 50,000-entry tree (500 folders, recursive) against a bare FindFirstFileExW /
// FindNextFileW walk of the same tree, and RequestScan while a scan runs against a bare
// PostMessageW plus CancelSynchronousIo of a thread walking the tree.
#include "BenchClock.h"

#include "common/WorkerThread.h"
#include "gallery/VideoFolderScan.h"
#include "gallery/VideoFolderScanService.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

constexpr int kFolders = 500;
constexpr int kVideosPerFolder = 99;  // with the 500 folder entries: 50,000 entries
// A round is timed as a whole and divided by this count, which spreads the clock's step over 200
// calls.
constexpr int kRequestsPerRound = 200;
constexpr int kRequestPairs = 11;

// Folders that already exist are accepted and the files are made again empty, so a tree left by an
// earlier run serves once more. The root must hold nothing else, because CompareScan demands the
// exact count.
bool MakeTree(const std::wstring& root) {
    if (!CreateDirectoryW(root.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    for (int f = 0; f < kFolders; ++f) {
        const std::wstring folder = root + L"\\f" + std::to_wstring(f);
        if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
        for (int v = 0; v < kVideosPerFolder; ++v) {
            const std::wstring file = folder + L"\\v" + std::to_wstring(v) + L".mp4";
            const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (handle == INVALID_HANDLE_VALUE) return false;
            CloseHandle(handle);
        }
    }
    return true;
}

// The same walk without the product's checks, entries and limits: the count of names seen.
std::size_t BareWalk(const std::wstring& root, const std::atomic<bool>* stop = nullptr) {
    // A stack of paths takes the place of recursion, and the folder found last is walked first.
    std::vector<std::wstring> stack{root};
    std::size_t seen = 0;
    while (!stack.empty()) {
        // The flag is read once per folder, so a stop takes effect after the current folder's
        // listing and returns a partial count.
        if (stop && stop->load()) return seen;
        const std::wstring folder = std::move(stack.back());
        stack.pop_back();
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                               nullptr, FIND_FIRST_EX_LARGE_FETCH);
        // A folder that can't be opened is skipped after its own name was counted. Its 99 files
        // are then missing from the total, and the comparison in CompareScan fails instead of
        // timing a shorter walk.
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (data.cFileName[0] == L'.' &&
                (data.cFileName[1] == L'\0' || (data.cFileName[1] == L'.' && data.cFileName[2] == L'\0'))) {
                // In a do-while, continue jumps to the condition, so FindNextFileW still moves on.
                // Only "." and ".." end here; a name such as ".x" is counted.
                continue;
            }
            ++seen;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) stack.push_back(folder + L"\\" + data.cFileName);
        } while (FindNextFileW(search, &data));
        FindClose(search);
    }
    return seen;
}

// Leaves every message to the default handling, so the window adds no work of its own to the posts
// it receives.
LRESULT CALLBACK SinkProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Removes the window's messages without dispatching them. Running it after each timed half keeps
// one side's posts from piling up in the queue while the other is measured.
void Drain(HWND window) {
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
    }
}

void CompareScan(z9bench::Summary& summary, const std::wstring& root) {
    const ScanCheck never = [] { return false; };
    // 500 * (99 + 1) = 50,000: each folder counts itself and its 99 files.
    const std::size_t expected = static_cast<std::size_t>(kFolders) * (kVideosPerFolder + 1);
    summary.Ratio("ScanVideoFolder (50,000 entries, 500 folders) vs bare FindFirstFileExW walk",
                  z9bench::RunPairs(
                      9, 1,
                      [&] {
                          // A scan that failed, was cut short or missed entries doesn't count as a
                          // valid call, so both sides are compared on the full tree.
                          const FolderScanOutcome out = ScanVideoFolder(root, never, true, never);
                          return !out.Error && !out.Truncated && out.Entries.size() == expected;
                      },
                      [&] { return BareWalk(root) == expected; }),
                  1.2);
}

void CompareRequests(z9bench::Summary& summary, const std::wstring& root) {
    WNDCLASSW type{};
    type.lpfnWndProc = &SinkProcedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"Z9BenchScanSink";
    RegisterClassW(&type);
    // A message-only window: it is not shown and gets no broadcasts, but can be posted to.
    const HWND sink =
        CreateWindowExW(0, type.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, type.hInstance, nullptr);
    VideoFolderScanService service;
    // This first request is made before any timing, to have a scan under way when the measured
    // ones arrive. A return of 0 counts as a refusal.
    if (!sink || !service.Start(sink) || service.RequestScan(root, -1, true) == 0) {
        summary.Invalid("RequestScan during a scan", "the service did not start");
        return;
    }
    // The bare side's target: a thread walking the same tree over and over.
    std::atomic<bool> stop{false};
    WorkerThread walker;
    walker.Start([&] {
        while (!stop.load()) BareWalk(root, &stop);
    });
    const HANDLE walkerHandle = walker.NativeHandle();
    std::vector<double> product;
    std::vector<double> bare;
    bool ok = walkerHandle != nullptr;
    for (int pair = 0; pair < kRequestPairs && ok; ++pair) {
        LONGLONG start = z9bench::Ticks();
        // The request stands before "&& ok", so a failure doesn't skip the remaining calls: the
        // round still makes all 200, and the loop ends after this pair.
        for (int i = 0; i < kRequestsPerRound; ++i) ok = service.RequestScan(root, -1, true) != 0 && ok;
        product.push_back(z9bench::NanosOf(start, z9bench::Ticks()) / kRequestsPerRound);
        Drain(sink);
        start = z9bench::Ticks();
        for (int i = 0; i < kRequestsPerRound; ++i) {
            ok = PostMessageW(sink, WM_USER, 0, 0) != FALSE && ok;
            // The result is ignored because the call fails whenever the walker is not inside a
            // blocking call at that moment. A cancelled listing only costs the walker a folder,
            // and its count is not used.
            CancelSynchronousIo(walkerHandle);
        }
        bare.push_back(z9bench::NanosOf(start, z9bench::Ticks()) / kRequestsPerRound);
        Drain(sink);
    }
    // The walker must see the flag before Join can return. The service is shut down before its
    // target window is destroyed.
    stop = true;
    walker.Join();
    service.Shutdown();
    DestroyWindow(sink);
    summary.Ratio("RequestScan during a scan vs bare PostMessageW + CancelSynchronousIo",
                  z9bench::PairsFrom(product, bare, ok ? "" : "a request or a post failed"), 1.5);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring root = std::wstring(temp) + L"z9_bench_folder_scan";
    if (!MakeTree(root)) {
        summary.Invalid("ScanVideoFolder", "the tree could not be made");
        return summary.Finish();
    }
    // Runs first, while neither the service nor the walker thread exists to compete for the same
    // folders.
    CompareScan(summary, root);
    CompareRequests(summary, root);
    return summary.Finish();
}
