// The gallery's copy, move and recycle: the start with its refusals, the destination picker
// and the completion. The worker and its records are GalleryFileOperation's.
#include "gallery/PlayerGalleryWindow.h"

#include "gallery/GalleryFileOperation.h"
#include "gallery/GalleryMessageIds.h"

#include <wrl/client.h>

#include <new>
#include <utility>

namespace {

// Counts a modal loop of the gallery for as long as it runs.
class ModalLoopScope {
public:
    explicit ModalLoopScope(int& loops) : Loops(loops) { ++Loops; }
    ~ModalLoopScope() { --Loops; }
    ModalLoopScope(const ModalLoopScope&) = delete;
    ModalLoopScope& operator=(const ModalLoopScope&) = delete;

private:
    int& Loops;
};

}  // namespace

int PlayerGalleryWindow::ShowGalleryMessageBox(const std::wstring& text, UINT icon) {
    ModalLoopScope modal(ModalLoops);
    return Environment.ShowMessageBox(Controls.Window, text, kFileOperationCaption, icon);
}

bool PlayerGalleryWindow::StartFileOperation(std::int32_t operation, std::vector<std::wstring> paths,
                                             const std::wstring& destination) {
    FileOperationStartState state;
    state.WindowsPresent = Controls.Window && IsWindow(Controls.Window) && ParentWindow && IsWindow(ParentWindow);
    state.HasPaths = !paths.empty();
    state.Running = FileOperations.Running;
    state.LibraryMode = Library.State().LibraryMode;
    state.ScanPending = Scan.ScanPending;
    switch (CheckFileOperationStart(state, operation, destination, CurrentFolder())) {
        case FileOperationStartCheck::Refused:
            return false;
        case FileOperationStartCheck::NeedsDestination:
            ShowGalleryMessageBox(kChooseDestinationText, MB_ICONINFORMATION);
            return false;
        case FileOperationStartCheck::AlreadyInFolder:
            ShowGalleryMessageBox(kAlreadyInFolderText, MB_ICONINFORMATION);
            return false;
        case FileOperationStartCheck::Start:
            break;
    }
    bool started = false;
    try {
        FileOperationRequest request;
        request.GalleryWindow = Controls.Window;
        request.OwnerWindow = ParentWindow;
        request.Operation = operation;
        request.Paths = std::move(paths);
        request.Destination = destination;
        request.StartFolder = CurrentFolder();
        request.Generation = FileOperations.Generation;
        // Set before the thread runs: its completion may arrive before the start returns.
        FileOperations.Running = true;
        started = StartFileOperationWorker(std::move(request), Environment.FileOperations, FileOperationResults);
    } catch (const std::bad_alloc&) {
        started = false;
    }
    if (!started) {
        // Left set it would keep the main window from closing for good.
        FileOperations.Running = false;
        ShowGalleryMessageBox(kNotStartedText, MB_ICONWARNING);
    }
    return started;
}

bool PlayerGalleryWindow::PickDestinationFolder(std::wstring& destination, bool forMove) {
    using Microsoft::WRL::ComPtr;
    destination.clear();
    ComPtr<IFileDialog> dialog;
    if (FAILED(Environment.CreateFolderPicker(dialog.GetAddressOf())) || !dialog) return false;
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) return false;
    constexpr FILEOPENDIALOGOPTIONS kFolderOptions =
        FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_NOCHANGEDIR;  // 0x868
    if (FAILED(dialog->SetOptions(options | kFolderOptions))) return false;
    if (FAILED(dialog->SetTitle(forMove ? L"Move selected items to" : L"Copy selected items to"))) return false;
    HRESULT shown = E_FAIL;
    {
        ModalLoopScope modal(ModalLoops);
        shown = dialog->Show(Controls.Window);
    }
    if (FAILED(shown)) return false;
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.GetAddressOf())) || !item) return false;
    PWSTR path = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) || !path) return false;
    try {
        destination = path;
    } catch (const std::bad_alloc&) {
        destination.clear();
    }
    CoTaskMemFree(path);
    return !destination.empty();
}

void PlayerGalleryWindow::OnFileOperationDone(WPARAM wParam, LPARAM lParam) {
    FileOperationResult result;
    const auto id = static_cast<std::uint64_t>(lParam);
    // A forged or repeated id claims nothing; lParam 0 is a worker that kept no result.
    if (id != 0 && !FileOperationResults->Claim(id, result)) return;
    const std::uint64_t generation = id != 0 ? result.Generation : static_cast<std::uint64_t>(wParam);
    if (generation != FileOperations.Generation || !FileOperations.Running) return;
    FileOperations.Running = false;
    const FileOperationCompletion completion =
        DecideFileOperationCompletion(id != 0 ? &result : nullptr, Library.State().LibraryMode, CurrentFolder());
    // The view shows what the Shell did before any warning is read.
    if (completion.Refresh) {
        Refresh();
    } else {
        RebuildNavigator();
    }
    if (!completion.Warning.empty()) ShowGalleryMessageBox(completion.Warning, MB_ICONWARNING);
}
