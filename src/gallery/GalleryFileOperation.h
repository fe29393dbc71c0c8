// The gallery's copy, move and recycle: the request the gallery hands to a worker thread of
// its own, the worker's checks and Shell calls (IFileOperation in its own single-threaded
// apartment, the Shell's dialogs owned by the main window), and the result it posts back to
// the gallery window with WM_APP_GALLERY_FILE_OP_DONE (wParam the generation, lParam the id
// of the result in the gallery's table, 0 when no result could be kept). The gallery's UI
// thread starts operations (StartFileOperationWorker) and claims results; the worker reads
// only its request and writes only its result until it posts it.
#pragma once

#include "common/PostedPayloadTable.h"
#include "common/WorkerThread.h"

#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::int32_t kFileOperationRecycle = 0;
inline constexpr std::int32_t kFileOperationCopy = 1;
inline constexpr std::int32_t kFileOperationMove = 2;

inline constexpr DWORD kFileOperationCopyMoveFlags = FOF_NOCONFIRMMKDIR | FOF_RENAMEONCOLLISION;  // 0x208
inline constexpr DWORD kFileOperationRecycleFlags = FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;          // 0x4040
// How long a worker waits before posting its completion again while the gallery window exists.
inline constexpr DWORD kFileOperationPostRetryMs = 100;

inline constexpr wchar_t kDestinationGoneText[] = L"The destination folder is no longer available.";
inline constexpr wchar_t kIntoItselfText[] =
    L"A folder cannot be copied or moved into itself or one of its subfolders.";
inline constexpr wchar_t kFileOperationCaption[] = L"Z9 Izeva Vuvida";
inline constexpr wchar_t kChooseDestinationText[] = L"Choose a destination folder first.";
inline constexpr wchar_t kAlreadyInFolderText[] = L"The selected items are already in this folder.";
inline constexpr wchar_t kNotStartedText[] = L"The file operation could not be started.";
inline constexpr wchar_t kNoFinalStateText[] =
    L"The file operation could not report its final state. The current folder was refreshed from disk.";

struct FileOperationRequest {
    HWND GalleryWindow = nullptr;  // where the completion is posted
    HWND OwnerWindow = nullptr;    // the main window; owner of the Shell's dialogs
    std::int32_t Operation = kFileOperationRecycle;
    std::vector<std::wstring> Paths;  // in the caller's order
    std::wstring Destination;         // empty for the Recycle Bin
    std::wstring StartFolder;         // the gallery's folder when the operation started
    std::uint64_t Generation = 0;
};

struct FileOperationResult {
    std::uint64_t Generation = 0;
    std::int32_t Operation = kFileOperationRecycle;
    std::wstring StartFolder;
    std::wstring Destination;
    std::vector<std::wstring> Paths;
    HRESULT Result = E_FAIL;  // until the operation has run
    std::wstring Message;     // a readable reason for a refused operation
    bool Completed = false;   // Result a success and nothing aborted
    bool Aborted = false;     // the Shell reports an aborted operation
};

// Results wait here between the worker's post and the gallery's claim; at most one
// operation runs per gallery, so a few places cover late ones of earlier lifetimes.
using FileOperationResultTable = PostedPayloadTable<FileOperationResult, 8>;

// The gallery's state when an operation is asked for.
struct FileOperationStartState {
    bool WindowsPresent = false;  // the gallery window and the main window
    bool HasPaths = false;
    bool Running = false;
    bool LibraryMode = false;
    bool ScanPending = false;
};
enum class FileOperationStartCheck {
    Start,
    Refused,           // silently
    NeedsDestination,  // a copy or move without one: kChooseDestinationText
    AlreadyInFolder,   // a move into the current folder: kAlreadyInFolderText
};
FileOperationStartCheck CheckFileOperationStart(const FileOperationStartState& state, std::int32_t operation,
                                                const std::wstring& destination, const std::wstring& currentFolder);

// What the gallery does with the completion of its current operation (`result` null when
// none could be kept): refresh the listing, or else rebuild the navigator; then the warning
// box's text, empty when the operation completed or the user aborted it.
struct FileOperationCompletion {
    bool Refresh = false;
    std::wstring Warning;
};
FileOperationCompletion DecideFileOperationCompletion(const FileOperationResult* result, bool libraryMode,
                                                      const std::wstring& currentFolder);

// What the worker asks of the system; tests hand in their own engine, items, post and wait.
struct FileOperationSystem {
    std::function<HRESULT(IFileOperation** operation)> CreateOperation = [](IFileOperation** operation) {
        return CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(operation));
    };
    std::function<HRESULT(const std::wstring& path, IShellItem** item)> CreateItem = [](const std::wstring& path,
                                                                                        IShellItem** item) {
        return SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(item));
    };
    std::function<bool(HWND window, UINT message, WPARAM wParam, LPARAM lParam)> Post =
        [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            return PostMessageW(window, message, wParam, lParam) != FALSE;
        };
    std::function<void(DWORD milliseconds)> Wait = [](DWORD milliseconds) { Sleep(milliseconds); };
    ThreadStarter Start = &StartSystemThread;
};

// Steps 2 to 8 of the worker on `result` (built from `request`, paths taken over): the
// destination and self checks, then the Shell's calls. Result, Message, Completed, Aborted.
void RunFileOperation(FileOperationResult& result, const FileOperationRequest& request,
                      const FileOperationSystem& system);

// Puts the result taken from `holder` in `table` and posts its id to the request's gallery
// window, again every 100 ms while that window exists; a result that cannot be kept is
// posted as none (lParam 0). False when nothing reached the window (the result is freed).
bool PostFileOperationResult(std::unique_ptr<FileOperationResult>& holder, const FileOperationRequest& request,
                             const FileOperationSystem& system, FileOperationResultTable& table);

// The thread function: builds the result, runs the operation and posts exactly one completion.
void FileOperationWorker(FileOperationRequest& request, const FileOperationSystem& system,
                         FileOperationResultTable& table);

// Starts FileOperationWorker on a detached thread that owns the request and shares the
// table; false when no thread was started (nothing runs, nothing is posted).
bool StartFileOperationWorker(FileOperationRequest request, const FileOperationSystem& system,
                              std::shared_ptr<FileOperationResultTable> table);
