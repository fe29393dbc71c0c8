/*
 * Carries a copy, move or recycle from the gallery's request to a posted completion.
 * CheckFileOperationStart decides whether one may begin, and StartFileOperationWorker then hands
 * request, system functions and table to a detached thread. There the request becomes a result,
 * RunFileOperation fills it in, and PostFileOperationResult stores it and posts its id.
 * DecideFileOperationCompletion turns the claimed result into a refresh and a warning text.
 */
#include "gallery/GalleryFileOperation.h"

#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPaths.h"
#include "gallery/PathKey.h"

#include <wrl/client.h>

#include <cwchar>
#include <new>
#include <utility>

namespace {

using Microsoft::WRL::ComPtr;

bool IsDirectory(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// False with Result and Message set when the destination is not a folder now or a source
// folder would land inside itself; files and vanished sources are left to the Shell.
bool CheckDestination(FileOperationResult& result, const std::wstring& destination,
                      const std::vector<std::wstring>& paths) {
    // Cleared so that an error left by an earlier call cannot be taken for this one's. A
    // destination that exists but is a file has no error of its own and is reported as
    // ERROR_PATH_NOT_FOUND.
    SetLastError(0);
    const DWORD attributes = GetFileAttributesW(destination.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
        if (error == 0) error = ERROR_PATH_NOT_FOUND;
        result.Result = HRESULT_FROM_WIN32(error);
        result.Message = kDestinationGoneText;
        return false;
    }
    const std::wstring destinationKey = MakePathKey(destination);
    for (const std::wstring& path : paths) {
        if (!IsDirectory(path)) continue;
        const std::wstring key = MakePathKey(path);
        if (key == destinationKey || IsAncestorKey(key, destinationKey)) {
            result.Result = E_INVALIDARG;
            result.Message = kIntoItselfText;
            return false;
        }
    }
    return true;
}

// The Shell's part: the last HRESULT, Aborted whenever the engine exists.
HRESULT RunShellOperation(FileOperationResult& result, const FileOperationRequest& request,
                          const FileOperationSystem& system) {
    ComPtr<IFileOperation> operation;
    HRESULT hr = system.CreateOperation(operation.GetAddressOf());
    if (SUCCEEDED(hr) && !operation) hr = E_POINTER;
    if (FAILED(hr)) return hr;
    const bool recycle = request.Operation == kFileOperationRecycle;
    hr = operation->SetOwnerWindow(request.OwnerWindow);
    if (SUCCEEDED(hr)) {
        hr = operation->SetOperationFlags(recycle ? kFileOperationRecycleFlags : kFileOperationCopyMoveFlags);
    }
    ComPtr<IShellItem> destination;
    if (SUCCEEDED(hr) && !recycle) {
        hr = system.CreateItem(request.Destination, destination.GetAddressOf());
        if (SUCCEEDED(hr) && !destination) hr = E_POINTER;
    }
    // These calls only queue work; the disk is untouched until PerformOperations. An item that
    // cannot be created or queued therefore abandons the whole batch, not just itself.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < result.Paths.size(); ++i) {
        ComPtr<IShellItem> item;
        hr = system.CreateItem(result.Paths[i], item.GetAddressOf());
        if (SUCCEEDED(hr) && !item) hr = E_POINTER;
        if (FAILED(hr)) break;
        if (request.Operation == kFileOperationCopy) {
            hr = operation->CopyItem(item.Get(), destination.Get(), nullptr, nullptr);
        } else if (request.Operation == kFileOperationMove) {
            hr = operation->MoveItem(item.Get(), destination.Get(), nullptr, nullptr);
        } else {
            hr = operation->DeleteItem(item.Get(), nullptr);
        }
    }
    if (SUCCEEDED(hr)) hr = operation->PerformOperations();
    // Asked even after a failure, because a cancelled operation may also return an error, and
    // Aborted is what keeps the completion from showing a warning.
    BOOL aborted = FALSE;
    if (SUCCEEDED(operation->GetAnyOperationsAborted(&aborted))) result.Aborted = aborted != FALSE;
    return hr;
}

}  // namespace

FileOperationStartCheck CheckFileOperationStart(const FileOperationStartState& state, std::int32_t operation,
                                                const std::wstring& destination, const std::wstring& currentFolder) {
    if (!state.WindowsPresent || !state.HasPaths || state.Running || state.LibraryMode || state.ScanPending) {
        return FileOperationStartCheck::Refused;
    }
    if (operation != kFileOperationRecycle && destination.empty()) return FileOperationStartCheck::NeedsDestination;
    // A copy into the current folder is fine: the Shell names each copy anew.
    if (operation == kFileOperationMove && MakePathKey(destination) == MakePathKey(currentFolder)) {
        return FileOperationStartCheck::AlreadyInFolder;
    }
    return FileOperationStartCheck::Start;
}

// Without a result there are no folders to compare, so any folder view refreshes. Otherwise only a
// view of the start folder or the destination does, and library mode never does.
FileOperationCompletion DecideFileOperationCompletion(const FileOperationResult* result, bool libraryMode,
                                                      const std::wstring& currentFolder) {
    FileOperationCompletion completion;
    if (!result) {
        completion.Refresh = !libraryMode;
        completion.Warning = kNoFinalStateText;
        return completion;
    }
    const std::wstring current = MakePathKey(currentFolder);
    completion.Refresh =
        !libraryMode && (current == MakePathKey(result->StartFolder) ||
                         (!result->Destination.empty() && MakePathKey(result->Destination) == current));
    // Tested before Message and Result, so an abort stays silent even when Result holds a failure.
    if (result->Completed || result->Aborted) return completion;
    if (!result->Message.empty()) {
        completion.Warning = result->Message;
        return completion;
    }
    wchar_t code[16]{};
    // Eight hex digits with the prefix and terminator need 11 of the 16 units; E_FAIL prints as
    // 0x80004005.
    swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(result->Result));
    completion.Warning = std::wstring(L"The Shell file operation could not complete (") + code +
                         L"). The current folder was refreshed; any operations already completed by Windows remain "
                         L"applied.";
    return completion;
}

// A refused destination returns before COM is set up, leaving Completed false and the reason in
// Message.
void RunFileOperation(FileOperationResult& result, const FileOperationRequest& request,
                      const FileOperationSystem& system) {
    if (request.Operation != kFileOperationRecycle && !CheckDestination(result, request.Destination, result.Paths)) {
        return;
    }
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(initialized)) {
        result.Result = initialized;
    } else {
        // Exceptions stop here so that CoUninitialize still balances the successful
        // CoInitializeEx. The Shell pointers are locals of RunShellOperation, so they are released
        // before the apartment closes.
        try {
            result.Result = RunShellOperation(result, request, system);
        } catch (...) {
            result.Result = E_FAIL;
        }
        CoUninitialize();
    }
    // PerformOperations can succeed although the user cancelled part of the work, so success alone
    // is not enough.
    result.Completed = SUCCEEDED(result.Result) && !result.Aborted;
}

bool PostFileOperationResult(std::unique_ptr<FileOperationResult>& holder, const FileOperationRequest& request,
                             const FileOperationSystem& system, FileOperationResultTable& table) {
    // The result moves into the table and only its id travels in the message, so a message that is
    // never handled leaves no raw pointer behind. An empty holder posts id 0.
    const std::uint64_t id = holder ? table.Put(std::move(*holder)) : 0;
    holder.reset();
    for (;;) {
        if (system.Post(request.GalleryWindow, WM_APP_GALLERY_FILE_OP_DONE, static_cast<WPARAM>(request.Generation),
                        static_cast<LPARAM>(id))) {
            return true;
        }
        // A full queue empties while the window lives; a gone window never takes the result.
        if (!IsWindow(request.GalleryWindow)) break;
        system.Wait(kFileOperationPostRetryMs);
    }
    FileOperationResult dropped;
    // Takes the undeliverable result back out, freeing its place in the table.
    if (id) table.Claim(id, dropped);
    return false;
}

void FileOperationWorker(FileOperationRequest& request, const FileOperationSystem& system,
                         FileOperationResultTable& table) {
    std::unique_ptr<FileOperationResult> result;
    try {
        result = std::make_unique<FileOperationResult>();
        result->Generation = request.Generation;
        result->Operation = request.Operation;
        result->StartFolder = request.StartFolder;
        result->Destination = request.Destination;
        // The paths are moved, not copied, so from here on they are read from the result;
        // request.Paths must not be used again. The request's other fields stay intact for the run
        // and the post.
        result->Paths = std::move(request.Paths);
    } catch (const std::bad_alloc&) {
        result.reset();  // posted as no result: the gallery refreshes from disk
    }
    // Without a result the operation is skipped and no file is touched, but the completion is
    // still posted so the gallery learns that the worker ended.
    if (result) RunFileOperation(*result, request, system);
    PostFileOperationResult(result, request, system, table);
}

bool StartFileOperationWorker(FileOperationRequest request, const FileOperationSystem& system,
                              std::shared_ptr<FileOperationResultTable> table) {
    // Holds all the thread uses, since the caller's system reference may be gone before the worker
    // ends. Sharing the table keeps it alive even if the gallery lets go of it first.
    struct Job {
        FileOperationRequest Request;
        FileOperationSystem System;
        std::shared_ptr<FileOperationResultTable> Results;
    };
    auto job = MakeSharedState<Job>();
    if (!job || !table) return false;
    try {
        job->Request = std::move(request);
        job->System = system;
    } catch (const std::bad_alloc&) {
        return false;
    }
    job->Results = std::move(table);
    return StartDetachedWorker(system.Start, job,
                               [](Job& state) { FileOperationWorker(state.Request, state.System, *state.Results); });
}
