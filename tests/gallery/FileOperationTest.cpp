// The gallery's file operations on real temporary folders: the start's refusals and boxes,
// the worker's checks, the Shell calls through a scripted IFileOperation that does the
// queued work with CopyFileW, MoveFileExW and SHFileOperationW (the Trash of the test's
// HOME), Wine's own IFileOperation (E_NOTIMPL), the completion's generation rule, the
// folder picker over a real FileOpenDialog whose Show and GetResult are replaced, and
// starts and posts that fail.
#include "common/AppMessageIds.h"
#include "gallery/GalleryFileOperation.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/PlayerGalleryWindow.h"
#include "ReceiverWindow.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

// The UI thread's apartment, as the main window has it.
class ComApartment final : public testing::Environment {
public:
    // COM is initialised per thread, and this runs on the thread that runs the tests. Workers that
    // a test calls directly therefore share this apartment.
    void SetUp() override { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    void TearDown() override { CoUninitialize(); }
};
// The static initialiser registers the environment before the tests run. GoogleTest takes
// ownership of the object, so nothing here deletes it.
testing::Environment* const kApartment = testing::AddGlobalTestEnvironment(new ComApartment);

// A fresh folder under the temp folder, removed with all it holds at the end.
class TempTree {
public:
    // The process id keeps test programs running side by side apart, and the serial keeps several
    // trees in one process apart. GetTempPathW returns a path ending in a backslash, so the name
    // is appended directly.
    TempTree() {
        static std::atomic<int> serial{0};
        wchar_t base[MAX_PATH]{};
        GetTempPathW(MAX_PATH, base);
        Root =
            std::wstring(base) + L"z9fop_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(serial++);
        CreateDirectoryW(Root.c_str(), nullptr);
    }
    ~TempTree() { Remove(Root); }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Creates a single level, so a parent has to be made before its child, as with Films and then
    // Films\A. The result of CreateDirectoryW is ignored, and the path is returned even if the
    // folder already exists.
    std::wstring Folder(const std::wstring& name) const {
        const std::wstring path = Root + L"\\" + name;
        CreateDirectoryW(path.c_str(), nullptr);
        return path;
    }
    // Replaces an existing file of that name. The handle is closed before the path is returned;
    // with share mode 0, leaving it open would block the moves and copies that follow.
    std::wstring File(const std::wstring& name, const char* text = "x") const {
        const std::wstring path = Root + L"\\" + name;
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
        CloseHandle(file);
        return path;
    }
    std::wstring Path(const std::wstring& name) const { return Root + L"\\" + name; }
    static void Remove(const std::wstring& path) {
        // SHFileOperationW reads pFrom as a list of strings ended by an empty one. The null added
        // here ends the path, and the one c_str supplies ends the list.
        std::wstring from = path + L'\0';
        SHFILEOPSTRUCTW operation{};
        operation.wFunc = FO_DELETE;
        operation.pFrom = from.c_str();
        // Without FOF_ALLOWUNDO the tree is deleted outright rather than sent to the Trash, and
        // the other flags keep boxes from stopping the test run.
        operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
        SHFileOperationW(&operation);
    }
    std::wstring Root;
};

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Returns a question mark for a null item or one without a file system path, so the problem shows
// up in the recorded call text instead of as a crash. The string from GetDisplayName belongs to
// the caller, hence the copy and the free.
std::wstring ItemPath(IShellItem* item) {
    PWSTR path = nullptr;
    if (!item || FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) return L"?";
    std::wstring copy = path;
    CoTaskMemFree(path);
    return copy;
}

// Prints capitals without padding, so 520 becomes 0x208, the form the expected call texts use.
std::wstring Hex(DWORD value) {
    wchar_t text[16]{};
    swprintf(text, 16, L"0x%X", static_cast<unsigned>(value));
    return text;
}

// The Shell's engine as the worker sees it: records each call and, at PerformOperations,
// does the queued work itself (Wine's engine answers E_NOTIMPL). A collision is renamed
// only when the worker asked for it (FOF_RENAMEONCOLLISION).
class ScriptedFileOperation final : public IFileOperation {
public:
    // One line of text per call, in call order. Tests compare the whole list, so an extra, missing
    // or reordered call fails.
    std::vector<std::wstring> Calls;
    // The outcome is scripted apart from the work: PerformOperations still carries out what was
    // queued, then returns this value whatever became of the files.
    HRESULT PerformResult = S_OK;
    BOOL ReportAborted = FALSE;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == __uuidof(IFileOperation)) {
            *object = static_cast<IFileOperation*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    // Only counts and never deletes, because the engine is a local object of the test. The count
    // starts at 1 for the test itself and has to be back at 1 once the worker has released what it
    // was given.
    ULONG STDMETHODCALLTYPE Release() override { return --References; }  // owned by the test
    // Methods the worker is not expected to need answer E_NOTIMPL, here and below, and leave no
    // entry in Calls.
    HRESULT STDMETHODCALLTYPE Advise(IFileOperationProgressSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOperationFlags(DWORD flags) override {
        Flags = flags;
        Calls.push_back(L"SetOperationFlags " + Hex(flags));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressMessage(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProgressDialog(IOperationsProgressDialog*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetProperties(IPropertyChangeArray*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOwnerWindow(HWND owner) override {
        Owner = owner;
        Calls.push_back(L"SetOwnerWindow");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItem(IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ApplyPropertiesToItems(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RenameItem(IShellItem*, LPCWSTR, IFileOperationProgressSink*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RenameItems(IUnknown*, LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MoveItem(IShellItem* item, IShellItem* folder, LPCWSTR name,
                                       IFileOperationProgressSink* sink) override {
        // Folds the new name and the sink into one flag. If the worker passed either, the recorded
        // text would gain a suffix and no longer match the expected call.
        return Queue(L"MoveItem", item, folder, name || sink);
    }
    HRESULT STDMETHODCALLTYPE MoveItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyItem(IShellItem* item, IShellItem* folder, LPCWSTR name,
                                       IFileOperationProgressSink* sink) override {
        return Queue(L"CopyItem", item, folder, name || sink);
    }
    HRESULT STDMETHODCALLTYPE CopyItems(IUnknown*, IShellItem*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteItem(IShellItem* item, IFileOperationProgressSink* sink) override {
        return Queue(L"DeleteItem", item, nullptr, sink != nullptr);
    }
    HRESULT STDMETHODCALLTYPE DeleteItems(IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NewItem(IShellItem*, DWORD, LPCWSTR, LPCWSTR, IFileOperationProgressSink*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE PerformOperations() override {
        Calls.push_back(L"PerformOperations");
        // Goes on to the next item even if one fails, since Do reports nothing back. Queued is not
        // emptied, so a second call would repeat the work; each scenario uses its own engine.
        for (const Work& work : Queued) Do(work);
        return PerformResult;
    }
    HRESULT STDMETHODCALLTYPE GetAnyOperationsAborted(BOOL* aborted) override {
        Calls.push_back(L"GetAnyOperationsAborted");
        *aborted = ReportAborted;
        return S_OK;
    }

    HWND Owner = nullptr;
    ULONG References = 1;
    std::vector<int> RecycleCodes;  // SHFileOperationW's answers

private:
    struct Work {
        std::wstring Kind, From, Folder;
    };
    // Reads the paths out of the items at once and keeps only strings, so the worker may release
    // its items before PerformOperations. The folder is null for a delete, which leaves out the
    // arrow part of the recorded text.
    HRESULT Queue(const wchar_t* kind, IShellItem* item, IShellItem* folder, bool extras) {
        Work work{kind, ItemPath(item), folder ? ItemPath(folder) : L""};
        Calls.push_back(work.Kind + L" " + work.From + (folder ? L" -> " + work.Folder : L"") +
                        (extras ? L" (with name or sink)" : L""));
        Queued.push_back(work);
        return S_OK;
    }
    // Carries out one queued item with plain Windows calls. For a delete, Folder is empty and the
    // computed target goes unused.
    void Do(const Work& work) {
        const std::wstring name = work.From.substr(work.From.find_last_of(L'\\') + 1);
        std::wstring target = work.Folder + L"\\" + name;
        // For a.mp4 in a folder that already has one, the last dot splits the name and the target
        // becomes a - Copy.mp4. A name without a dot takes the suffix at its end. Only one
        // alternative is tried: if that exists as well, the copy or move below fails.
        if (work.Kind != L"DeleteItem" && Exists(target) && (Flags & FOF_RENAMEONCOLLISION)) {
            const std::size_t dot = name.find_last_of(L'.');
            target = work.Folder + L"\\" + name.substr(0, dot) + L" - Copy" +
                     (dot == std::wstring::npos ? L"" : name.substr(dot));
        }
        if (work.Kind == L"CopyItem") {
            // TRUE makes the copy fail when the target exists, so a collision for which the worker
            // asked no renaming leaves the existing file untouched.
            CopyFileW(work.From.c_str(), target.c_str(), TRUE);
        } else if (work.Kind == L"MoveItem") {
            // With no flags, MoveFileExW does not replace an existing target, and it can move a
            // whole folder within one volume by renaming it.
            MoveFileExW(work.From.c_str(), target.c_str(), 0);
        } else {
            std::wstring from = work.From + L'\0';
            SHFILEOPSTRUCTW operation{};
            operation.wFunc = FO_DELETE;
            operation.pFrom = from.c_str();
            // FOF_ALLOWUNDO is what makes this a recycle, in contrast to TempTree's removal. The
            // return code is kept for each item because PerformOperations does not pass it on.
            operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
            RecycleCodes.push_back(SHFileOperationW(&operation));
        }
    }
    DWORD Flags = 0;
    std::vector<Work> Queued;
};

// The worker's system with the scripted engine; posts go to the receiver as usual.
FileOperationSystem ScriptedSystem(ScriptedFileOperation& engine, int* created = nullptr) {
    FileOperationSystem system;
    // Holds the engine by reference, so the engine must outlive every copy of the system. The
    // counter is optional; tests pass it to learn whether the worker got as far as asking for an
    // engine.
    system.CreateOperation = [&engine, created](IFileOperation** operation) {
        if (created) ++*created;
        // Hands out a counted reference, as a COM creation function does. The worker's release
        // then balances it, and the count can be checked afterwards.
        engine.AddRef();
        *operation = &engine;
        return S_OK;
    };
    return system;
}

// Runs the worker on this thread and takes its one completion back from the receiver.
struct WorkerRun {
    // Keeps every completion rather than the last one, so a worker that posts twice is noticed:
    // RunWorker claims a result only when exactly one post arrived.
    std::vector<std::pair<WPARAM, LPARAM>> Posts;
    FileOperationResult Result;
    bool Claimed = false;
};

// Calls the worker directly, so its work and its post are finished when the call returns. The
// request is taken by value, since its gallery window is replaced by a receiver that lives only
// for this run.
WorkerRun RunWorker(FileOperationRequest request, const FileOperationSystem& system) {
    WorkerRun run;
    FileOperationResultTable table;
    ReceiverWindow receiver([&run](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP_GALLERY_FILE_OP_DONE) run.Posts.emplace_back(wParam, lParam);
    });
    request.GalleryWindow = receiver.Get();
    FileOperationWorker(request, system, table);
    // The completion is a posted message and sits in this thread's queue until it is dispatched
    // here. Without this step Posts would still be empty.
    ReceiverWindow::Drain();
    if (run.Posts.size() == 1) {
        // The message carries no pointer: lParam is an id under which the table holds the result,
        // and a claim takes it out. The check below confirms that nothing was left waiting.
        run.Claimed = table.Claim(static_cast<std::uint64_t>(run.Posts[0].second), run.Result);
    }
    EXPECT_EQ(table.Waiting(), 0u);
    return run;
}

FileOperationRequest Request(std::int32_t operation, std::vector<std::wstring> paths, std::wstring destination) {
    FileOperationRequest request;
    // The desktop window is a valid handle at any time, which spares the worker tests a window of
    // their own.
    request.OwnerWindow = GetDesktopWindow();
    request.Operation = operation;
    request.Paths = std::move(paths);
    request.Destination = std::move(destination);
    request.StartFolder = L"C:\\start";
    // A recognisable value other than zero, so that a test can tell it was carried through both
    // the message and the result.
    request.Generation = 41;
    return request;
}

TEST(FileOperationStart, RefusalsComeInTheirOrder) {
    // The state from which an operation may start. Each row changes at most one field of it, so a
    // refusal can be traced to that field.
    FileOperationStartState ready;
    ready.WindowsPresent = ready.HasPaths = true;
    struct Row {
        const char* Name;
        FileOperationStartState State;
        std::int32_t Operation;
        const wchar_t* Destination;
        FileOperationStartCheck Expected;
    };
    // Takes a pointer to the member to change and works on a copy, which leaves the shared ready
    // state unchanged for the other rows.
    auto with = [ready](bool FileOperationStartState::*field, bool value) {
        FileOperationStartState state = ready;
        state.*field = value;
        return state;
    };
    // The rows also fix the order of the checks. With a window missing, a copy without destination
    // is Refused and not NeedsDestination, so the state is judged first. The move into C:\Films\AB
    // must start although the current folder C:\Films\A is a prefix of it, which rules out
    // comparing by leading text.
    const std::vector<Row> rows = {
        {"recycle", ready, kFileOperationRecycle, L"", FileOperationStartCheck::Start},
        {"windows missing", with(&FileOperationStartState::WindowsPresent, false), kFileOperationCopy, L"",
         FileOperationStartCheck::Refused},
        {"no paths", with(&FileOperationStartState::HasPaths, false), kFileOperationRecycle, L"",
         FileOperationStartCheck::Refused},
        {"one running", with(&FileOperationStartState::Running, true), kFileOperationMove, L"D:\\x",
         FileOperationStartCheck::Refused},
        {"library mode", with(&FileOperationStartState::LibraryMode, true), kFileOperationRecycle, L"",
         FileOperationStartCheck::Refused},
        {"scan pending", with(&FileOperationStartState::ScanPending, true), kFileOperationCopy, L"",
         FileOperationStartCheck::Refused},
        {"copy without destination", ready, kFileOperationCopy, L"", FileOperationStartCheck::NeedsDestination},
        {"move without destination", ready, kFileOperationMove, L"", FileOperationStartCheck::NeedsDestination},
        {"move here, other spelling", ready, kFileOperationMove, L"c:/FILMS/./a",
         FileOperationStartCheck::AlreadyInFolder},
        {"copy here", ready, kFileOperationCopy, L"C:\\Films\\A", FileOperationStartCheck::Start},
        {"move elsewhere", ready, kFileOperationMove, L"C:\\Films\\AB", FileOperationStartCheck::Start},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(CheckFileOperationStart(row.State, row.Operation, row.Destination, L"C:\\Films\\A"), row.Expected);
    }
}

TEST(FileOperationCompletion, RefreshesWhatTheOperationTouchedAndWarnsOnlyOnFailure) {
    auto result = [](const wchar_t* start, const wchar_t* destination, HRESULT hr, bool aborted,
                     const wchar_t* message) {
        FileOperationResult r;
        r.StartFolder = start;
        r.Destination = destination;
        r.Result = hr;
        r.Aborted = aborted;
        // Completed follows from the other two values, so a row cannot claim success together with
        // a failure code or an abort.
        r.Completed = SUCCEEDED(hr) && !aborted;
        r.Message = message;
        return r;
    };
    // The number in the text is the HRESULT in hexadecimal: E_ACCESSDENIED is 0x80070005. The row
    // for a refusal by the worker shows that a message already in the result is used instead of
    // this sentence.
    const std::wstring shellFailed =
        L"The Shell file operation could not complete (0x80070005). The current folder was refreshed; any "
        L"operations already completed by Windows remain applied.";
    struct Row {
        const char* Name;
        FileOperationResult Result;
        bool Library;
        const wchar_t* Current;
        bool Refresh;
        std::wstring Warning;
    };
    // Refresh depends on whether the folder shown now is the start folder or the destination,
    // compared as paths: c:/x/../a counts as C:\A. An abort still refreshes, because some items
    // may already be done, but gives no warning even when the result is E_ABORT.
    const std::vector<Row> rows = {
        {"moved out of the current folder", result(L"C:\\A", L"C:\\B", S_OK, false, L""), false, L"c:/x/../a", true,
         L""},
        {"the user went to the destination", result(L"C:\\A", L"C:\\B", S_OK, false, L""), false, L"C:\\B", true, L""},
        {"elsewhere now", result(L"C:\\A", L"C:\\B", S_OK, false, L""), false, L"C:\\C", false, L""},
        {"recycle, elsewhere now", result(L"C:\\A", L"", S_OK, false, L""), false, L"C:\\C", false, L""},
        {"library mode", result(L"C:\\A", L"C:\\B", S_OK, false, L""), true, L"C:\\A", false, L""},
        {"aborted", result(L"C:\\A", L"", S_OK, true, L""), false, L"C:\\A", true, L""},
        {"aborted with a failure", result(L"C:\\A", L"", E_ABORT, true, L""), false, L"C:\\A", true, L""},
        {"failed", result(L"C:\\A", L"", E_ACCESSDENIED, false, L""), false, L"C:\\A", true, shellFailed},
        {"refused by the worker", result(L"C:\\A", L"C:\\A\\B", E_INVALIDARG, false, kIntoItselfText), false, L"C:\\A",
         true, kIntoItselfText},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const FileOperationCompletion completion = DecideFileOperationCompletion(&row.Result, row.Library, row.Current);
        EXPECT_EQ(completion.Refresh, row.Refresh);
        EXPECT_EQ(completion.Warning, row.Warning);
    }
    // A null result means that the record was lost. Outside library mode the folder is then
    // refreshed as a precaution, and the warning is given even in library mode.
    EXPECT_TRUE(DecideFileOperationCompletion(nullptr, false, L"C:\\A").Refresh);
    EXPECT_FALSE(DecideFileOperationCompletion(nullptr, true, L"C:\\A").Refresh);
    EXPECT_EQ(DecideFileOperationCompletion(nullptr, true, L"C:\\A").Warning, kNoFinalStateText);
}

TEST(FileOperationWorker, ChecksTheDestinationAndFoldersIntoThemselvesBeforeTheShell) {
    TempTree tree;
    const std::wstring films = tree.Folder(L"Films");
    const std::wstring inner = tree.Folder(L"Films\\A");
    const std::wstring deeper = tree.Folder(L"Films\\A\\B");
    const std::wstring file = tree.File(L"Films\\clip.mp4");
    const std::wstring gone = tree.Folder(L"gone");
    // Made and then removed, so the path is well formed and its parent exists, and only the folder
    // itself is missing.
    RemoveDirectoryW(gone.c_str());
    struct Row {
        const char* Name;
        std::int32_t Operation;
        std::vector<std::wstring> Paths;
        std::wstring Destination;
        HRESULT Result;  // S_OK: reached the Shell
        const wchar_t* Message;
    };
    // The error code tells how a destination failed: a missing folder gives file not found, while
    // a missing parent or a file in its place gives path not found. In the subfolder row only the
    // second path is at fault, and still nothing is started for the first. The last row moves
    // Films\A\B up into Films, which is allowed since the destination lies above the source and
    // not inside it.
    const std::vector<Row> rows = {
        {"destination removed",
         kFileOperationCopy,
         {file},
         gone,
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
         kDestinationGoneText},
        {"destination's parent removed",
         kFileOperationMove,
         {file},
         gone + L"\\sub",
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
         kDestinationGoneText},
        {"destination a file",
         kFileOperationCopy,
         {inner},
         file,
         HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
         kDestinationGoneText},
        {"folder into its subfolder", kFileOperationMove, {file, inner}, deeper, E_INVALIDARG, kIntoItselfText},
        {"folder into itself, other spelling",
         kFileOperationCopy,
         {inner},
         tree.Path(L"FILMS/a/"),
         E_INVALIDARG,
         kIntoItselfText},
        {"a file into its own folder", kFileOperationCopy, {file}, films, S_OK, L""},
        {"a vanished source folder", kFileOperationMove, {gone}, gone.substr(0, gone.rfind(L'\\')), S_OK, L""},
        {"a folder beside the destination", kFileOperationMove, {deeper}, films, S_OK, L""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ScriptedFileOperation engine;
        // Counts engine creations, which shows whether the worker turned the request down before
        // or after it reached the Shell.
        int created = 0;
        const WorkerRun run =
            RunWorker(Request(row.Operation, row.Paths, row.Destination), ScriptedSystem(engine, &created));
        ASSERT_TRUE(run.Claimed);
        EXPECT_EQ(run.Posts[0].first, 41u) << "the generation travels in wParam";
        EXPECT_EQ(run.Result.Generation, 41u);
        EXPECT_EQ(run.Result.Paths, row.Paths);
        EXPECT_EQ(run.Result.Message, row.Message);
        // For rows that get through the checks, only the creation of one engine and the empty
        // message matter. What became of the files is left to the next test.
        if (row.Result == S_OK) {
            EXPECT_EQ(created, 1);
        } else {
            EXPECT_EQ(run.Result.Result, row.Result);
            EXPECT_EQ(created, 0) << "refused before the Shell";
            EXPECT_FALSE(run.Result.Completed);
        }
    }
}

TEST(FileOperationWorker, QueuesEachItemInOrderWithTheFlagsAndDoesTheWork) {
    TempTree tree;
    const std::wstring source = tree.Folder(L"src");
    const std::wstring target = tree.Folder(L"dst");
    const std::wstring a = tree.File(L"src\\a.mp4", "first");
    const std::wstring b = tree.File(L"src\\b.mkv");
    // Takes the name of the first source file, so copying a.mp4 meets a collision. The original
    // has to survive under its own name while the copy goes beside it.
    tree.File(L"dst\\a.mp4", "already here");

    {
        SCOPED_TRACE("copy, a collision renamed");
        ScriptedFileOperation engine;
        const WorkerRun run = RunWorker(Request(kFileOperationCopy, {a, b}, target), ScriptedSystem(engine));
        ASSERT_TRUE(run.Claimed);
        // The owner and flags must be set before the first item is queued, and the abort state is
        // asked for after the work. The flags 0x208 are FOF_RENAMEONCOLLISION, 0x8, and
        // FOF_NOCONFIRMMKDIR, 0x200; the first one makes the scripted engine rename.
        EXPECT_EQ(engine.Calls,
                  (std::vector<std::wstring>{L"SetOwnerWindow", L"SetOperationFlags 0x208",
                                             L"CopyItem " + a + L" -> " + target, L"CopyItem " + b + L" -> " + target,
                                             L"PerformOperations", L"GetAnyOperationsAborted"}));
        EXPECT_EQ(engine.Owner, GetDesktopWindow());
        EXPECT_EQ(engine.References, 1u) << "every reference given back";
        EXPECT_TRUE(run.Result.Completed);
        EXPECT_EQ(run.Result.Result, S_OK);
        // The name comes from the engine's renaming in Do, so this file exists only if the
        // worker's flags reached the engine.
        EXPECT_TRUE(Exists(tree.Path(L"dst\\a - Copy.mp4")));
        EXPECT_TRUE(Exists(tree.Path(L"dst\\b.mkv")));
        EXPECT_TRUE(Exists(a));
    }
    {
        SCOPED_TRACE("move");
        ScriptedFileOperation engine;
        // An empty folder with no dot in its name. Its target does not exist yet, so the move
        // keeps the name although renaming on collision is allowed.
        const std::wstring moved = tree.Folder(L"src\\Folder");
        const WorkerRun run = RunWorker(Request(kFileOperationMove, {moved}, target), ScriptedSystem(engine));
        ASSERT_TRUE(run.Claimed);
        EXPECT_EQ(engine.Calls[1], L"SetOperationFlags 0x208");
        EXPECT_EQ(engine.Calls[2], L"MoveItem " + moved + L" -> " + target);
        EXPECT_TRUE(run.Result.Completed);
        EXPECT_FALSE(Exists(moved));
        EXPECT_TRUE(Exists(tree.Path(L"dst\\Folder")));
    }
    {
        SCOPED_TRACE("recycle: a file, a folder, a read-only file");
        ScriptedFileOperation engine;
        const std::wstring folder = tree.Folder(L"src\\old");
        const std::wstring locked = tree.File(L"src\\locked.mp4");
        SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
        const WorkerRun run =
            RunWorker(Request(kFileOperationRecycle, {b, folder, locked}, L""), ScriptedSystem(engine));
        ASSERT_TRUE(run.Claimed);
        // Deleting uses other flags: 0x4040 is FOF_ALLOWUNDO, 0x40, with FOF_WANTNUKEWARNING,
        // 0x4000, which asks for a warning when an item would be destroyed rather than recycled.
        // No destination is passed.
        EXPECT_EQ(engine.Calls,
                  (std::vector<std::wstring>{L"SetOwnerWindow", L"SetOperationFlags 0x4040", L"DeleteItem " + b,
                                             L"DeleteItem " + folder, L"DeleteItem " + locked, L"PerformOperations",
                                             L"GetAnyOperationsAborted"}));
        // The worker goes by what the engine reports. The scripted engine returns S_OK although
        // one of its three items is refused, so the result still counts as completed.
        EXPECT_TRUE(run.Result.Completed);
        // Wine's recycle (measured): a file and a folder go to the Trash of the test's HOME,
        // a read-only file is refused with ERROR_ACCESS_DENIED and stays.
        EXPECT_EQ(engine.RecycleCodes, (std::vector<int>{0, 0, ERROR_ACCESS_DENIED}));
        EXPECT_FALSE(Exists(b));
        EXPECT_FALSE(Exists(folder));
        EXPECT_TRUE(Exists(locked));
        // Makes the file writable again so that the tree's destructor can delete it; the read-only
        // attribute would make that removal fail as well.
        SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST(FileOperationWorker, AbortedAndFailedOperationsCarryTheirOutcome) {
    TempTree tree;
    const std::wstring target = tree.Folder(L"dst");
    const std::wstring a = tree.File(L"a.mp4");
    const std::wstring b = tree.File(L"b.mp4");
    {
        SCOPED_TRACE("the user cancelled the Shell's progress");
        ScriptedFileOperation engine;
        // Sets both signs of a cancel, the failure code and the abort flag. The abort has to win,
        // or the user would be warned about their own choice.
        engine.PerformResult = HRESULT_FROM_WIN32(ERROR_CANCELLED);
        engine.ReportAborted = TRUE;
        const WorkerRun run = RunWorker(Request(kFileOperationCopy, {a}, target), ScriptedSystem(engine));
        EXPECT_TRUE(run.Result.Aborted);
        EXPECT_FALSE(run.Result.Completed);
        // C:\start is the StartFolder that Request fills in, so this asks about the folder the
        // operation began in, where a failure that was not an abort would give a warning.
        EXPECT_TRUE(DecideFileOperationCompletion(&run.Result, false, L"C:\\start").Warning.empty());
    }
    {
        SCOPED_TRACE("an item that cannot be made stops the queuing");
        ScriptedFileOperation engine;
        FileOperationSystem system = ScriptedSystem(engine);
        // Keeps the default item creation, so that only path b is refused and the other items are
        // made as usual.
        const auto make = system.CreateItem;
        system.CreateItem = [make, b](const std::wstring& path, IShellItem** item) {
            return path == b ? HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) : make(path, item);
        };
        const WorkerRun run = RunWorker(Request(kFileOperationMove, {a, b, a}, target), system);
        // Of a, b, a only the first is queued: the failure at b ends the loop before the last
        // item. PerformOperations is not called, so the item already queued is dropped too, but
        // the abort state is still asked for.
        EXPECT_EQ(engine.Calls,
                  (std::vector<std::wstring>{L"SetOwnerWindow", L"SetOperationFlags 0x208",
                                             L"MoveItem " + a + L" -> " + target, L"GetAnyOperationsAborted"}));
        EXPECT_EQ(run.Result.Result, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        EXPECT_FALSE(run.Result.Completed);
        EXPECT_TRUE(Exists(a)) << "nothing performed";
    }
    {
        SCOPED_TRACE("the engine cannot be made");
        // Everything except the creation of the engine keeps its default, so the failure comes
        // from that single step.
        FileOperationSystem system;
        system.CreateOperation = [](IFileOperation**) { return REGDB_E_CLASSNOTREG; };
        const WorkerRun run = RunWorker(Request(kFileOperationRecycle, {a}, L""), system);
        EXPECT_EQ(run.Result.Result, REGDB_E_CLASSNOTREG);
        EXPECT_FALSE(run.Result.Aborted);
    }
    {
        SCOPED_TRACE("a seam that throws");
        FileOperationSystem system;
        // The return type is written out because a body that only throws would be deduced as void
        // and could not serve as this seam. The worker has to catch the exception, turn it into
        // E_FAIL and still post; otherwise the gallery would wait for a completion that never
        // comes.
        system.CreateOperation = [](IFileOperation**) -> HRESULT { throw std::bad_alloc(); };
        const WorkerRun run = RunWorker(Request(kFileOperationRecycle, {a}, L""), system);
        ASSERT_TRUE(run.Claimed) << "still posted";
        EXPECT_EQ(run.Result.Result, E_FAIL);
    }
}

TEST(FileOperationWorker, WinesOwnEngineAnswersNotImplementedAndTouchesNothing) {
    TempTree tree;
    const std::wstring a = tree.File(L"a.mp4");
    // A default FileOperationSystem uses the real Shell engine. The worker must pass on its
    // E_NOTIMPL as a failure and not report a recycle that did not happen.
    const WorkerRun run = RunWorker(Request(kFileOperationRecycle, {a}, L""), FileOperationSystem{});
    ASSERT_TRUE(run.Claimed);
    EXPECT_EQ(run.Result.Result, E_NOTIMPL);
    EXPECT_FALSE(run.Result.Completed);
    EXPECT_TRUE(Exists(a));
}

TEST(FileOperationPost, RetriesWhileTheWindowLivesAndFreesTheResultOnceItIsGone) {
    FileOperationResultTable table;
    std::vector<std::pair<WPARAM, LPARAM>> received;
    ReceiverWindow receiver([&received](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP_GALLERY_FILE_OP_DONE) received.emplace_back(wParam, lParam);
    });
    FileOperationRequest request = Request(kFileOperationRecycle, {}, L"");
    request.GalleryWindow = receiver.Get();
    int refusals = 3;
    std::vector<DWORD> waits;
    FileOperationSystem system;
    system.Post = [&refusals](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Refuses while the counter is above zero. Starting from 3, the first three attempts fail
        // without posting and the fourth, at 0, goes through to PostMessageW.
        return refusals-- <= 0 && PostMessageW(window, message, wParam, lParam);
    };
    // Records the wait instead of sleeping, so retries cost no time and their number and length
    // can be checked.
    system.Wait = [&waits](DWORD ms) { waits.push_back(ms); };

    auto holder = std::make_unique<FileOperationResult>();
    holder->Generation = 41;
    EXPECT_TRUE(PostFileOperationResult(holder, request, system, table));
    // Each refused attempt is followed by one wait of 100 ms, and the successful one by none.
    EXPECT_EQ(waits, (std::vector<DWORD>{100, 100, 100}));
    ReceiverWindow::Drain();
    ASSERT_EQ(received.size(), 1u);
    FileOperationResult claimed;
    // The result has to remain in the table through the failed attempts, since the id in the
    // message that finally arrives is only useful if it can still be claimed.
    EXPECT_TRUE(table.Claim(static_cast<std::uint64_t>(received[0].second), claimed));
    EXPECT_EQ(claimed.Generation, 41u);

    // No result record: the generation alone, lParam 0.
    refusals = 0;
    std::unique_ptr<FileOperationResult> none;
    EXPECT_TRUE(PostFileOperationResult(none, request, system, table));
    ReceiverWindow::Drain();
    ASSERT_EQ(received.size(), 2u);
    // Without a record the generation can only come from the request, which still holds 41. The
    // zero in lParam tells the receiver that there is nothing to claim.
    EXPECT_EQ(received[1], (std::pair<WPARAM, LPARAM>{41, 0}));

    // The gallery window is gone: no waiting for ever, and the result is not left behind.
    DestroyWindow(receiver.Get());
    waits.clear();
    // Large enough that no attempt could succeed, so only noticing the destroyed window can end
    // the retries. The list of waits must stay empty, which means the window is checked before the
    // first wait.
    refusals = 1000;
    holder = std::make_unique<FileOperationResult>();
    EXPECT_FALSE(PostFileOperationResult(holder, request, system, table));
    EXPECT_TRUE(waits.empty());
    // No receiver is left to claim the result, so the failed post has to take its entry out of the
    // table again.
    EXPECT_EQ(table.Waiting(), 0u);
}

// The main window's stand-in: records the folders the gallery asks it to scan again.
class OwnerWindow {
public:
    OwnerWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9FileOperationOwner";
        // The class is registered again for each OwnerWindow in the process. Later attempts fail
        // because the name is taken, which does no harm: the earlier registration has the same
        // procedure and is used by CreateWindowExW.
        RegisterClassW(&windowClass);
        Window = CreateWindowExW(0, windowClass.lpszClassName, L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
        // The pointer is stored only after CreateWindowExW returns. Messages sent during creation
        // find a null pointer, and the procedure passes them to DefWindowProcW.
        SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~OwnerWindow() { DestroyWindow(Window); }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;
    HWND Window = nullptr;
    // Set by the test once the gallery exists, and not owned. While it is null, rescan requests
    // are not recorded.
    PlayerGallery* Gallery = nullptr;
    std::vector<std::wstring> Rescans;

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<OwnerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && self->Gallery && message == WM_APP_GALLERY_RESCAN) {
            std::wstring path;
            // The message brings only an id, and the folder's path is claimed from the gallery. An
            // id it does not know adds nothing to Rescans.
            if (self->Gallery->ClaimPayload(static_cast<std::uint64_t>(lParam), path)) self->Rescans.push_back(path);
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

// One message box as the gallery asked for it. InModalLoop is read while the box would be open,
// since afterwards the gallery has already left that state.
struct Box {
    HWND Owner;
    std::wstring Text;
    std::wstring Caption;
    UINT Type;
    bool InModalLoop;
};

// A gallery on the scripted engine, showing `folder`, whose workers wait in `Held` until
// the test runs them, whose posts go through `Post` and whose boxes are recorded.
struct GalleryRig {
    GalleryRig(ScriptedFileOperation& engine, const std::wstring& folder) {
        // Written before the gallery is created, so that it finds the folder as its last
        // directory. The size is in bytes and includes the terminator: a path of 10 characters is
        // stored as 22 bytes.
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida\\Explorer", L"LastDirectory", REG_SZ,
                        folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
        PlayerGalleryEnvironment environment;
        environment.FileOperations = ScriptedSystem(engine);
        // Keeps the worker instead of starting a thread. A test can so look at the gallery while
        // an operation runs and choose when it ends. Returning false stands for a thread that
        // could not be started.
        environment.FileOperations.Start = [this](std::function<void()> work) {
            if (RefuseStart) return false;
            Held.push_back(std::move(work));
            return true;
        };
        // Goes through the rig's Post member at each call, so a test can replace Post after the
        // gallery has been built. Like the other seams it captures this, so the rig must stay
        // where it was constructed.
        environment.FileOperations.Post = [this](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
            return Post(window, message, wParam, lParam);
        };
        environment.FileOperations.Wait = [this](DWORD ms) { Waits.push_back(ms); };
        environment.ShowMessageBox = [this](HWND owner, const std::wstring& text, const wchar_t* caption, UINT type) {
            // Asks the gallery about its modal state at the moment the box is requested, then
            // answers IDOK at once so that no real box blocks the test.
            Boxes.push_back({owner, text, caption, type, Gallery->IsInModalLoop()});
            return IDOK;
        };
        Gallery = std::make_unique<PlayerGalleryWindow>(std::move(environment));
        EXPECT_TRUE(Gallery->Create(Owner.Window));
        Owner.Gallery = Gallery.get();
    }
    // Runs the oldest held worker here and hands its post to the gallery.
    void RunHeld() {
        // Adds a test failure and returns, because taking the front of an empty vector would be
        // undefined behaviour and could end the whole test program.
        if (Held.empty()) {
            ADD_FAILURE() << "no worker was started";
            return;
        }
        std::function<void()> work = std::move(Held.front());
        // The work is moved out and its slot erased before it runs, so a worker started in the
        // meantime is simply added at the end.
        Held.erase(Held.begin());
        work();
        // The completion was posted to the gallery's window on this thread. Dispatching it here
        // means that its handling, boxes included, is over when RunHeld returns.
        ReceiverWindow::Drain();
    }
    // Declared before Gallery and therefore destroyed after it, so the main window outlives the
    // gallery created on it.
    OwnerWindow Owner;
    std::unique_ptr<PlayerGalleryWindow> Gallery;
    std::vector<std::function<void()>> Held;
    std::vector<Box> Boxes;
    std::vector<DWORD> Waits;
    bool RefuseStart = false;
    std::function<bool(HWND, UINT, WPARAM, LPARAM)> Post = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return PostMessageW(window, message, wParam, lParam) != FALSE;
    };
};

TEST(GalleryFileOperations, StartRefusesWithItsTextsAndRunsOneOperationAtATime) {
    TempTree tree;
    const std::wstring a = tree.File(L"a.mp4");
    const std::wstring target = tree.Folder(L"dst");
    ScriptedFileOperation engine;
    GalleryRig rig(engine, tree.Root);
    PlayerGalleryWindow& gallery = *rig.Gallery;
    const HWND window = gallery.GalleryWindow();

    // Being called without paths is refused silently; the two starts after it each show a box,
    // which is why exactly two are expected.
    EXPECT_FALSE(gallery.StartFileOperation(kFileOperationRecycle, {}, L"")) << "no paths";
    EXPECT_FALSE(gallery.StartFileOperation(kFileOperationCopy, {a}, L""));
    EXPECT_FALSE(gallery.StartFileOperation(kFileOperationMove, {a}, gallery.CurrentGalleryFolder()));
    ASSERT_EQ(rig.Boxes.size(), 2u);
    EXPECT_EQ(rig.Boxes[0].Text, L"Choose a destination folder first.");
    EXPECT_EQ(rig.Boxes[1].Text, L"The selected items are already in this folder.");
    for (const Box& box : rig.Boxes) {
        EXPECT_EQ(box.Owner, window);
        EXPECT_EQ(box.Caption, L"Z9 Izeva Vuvida");
        EXPECT_EQ(box.Type, static_cast<UINT>(MB_ICONINFORMATION));
        // Checks the value recorded while the box was up. The line after the loop checks that the
        // state is left again once the box is answered.
        EXPECT_TRUE(box.InModalLoop) << "the gallery says a box runs";
    }
    EXPECT_FALSE(gallery.IsInModalLoop());
    EXPECT_TRUE(rig.Held.empty());

    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationCopy, {a}, target));
    EXPECT_TRUE(gallery.IsFileOperationRunning());
    // The first worker is still held, so the gallery counts as busy. The second request adds
    // neither a worker nor a box.
    EXPECT_FALSE(gallery.StartFileOperation(kFileOperationRecycle, {a}, L"")) << "one at a time, silently";
    EXPECT_EQ(rig.Held.size(), 1u);
    EXPECT_EQ(rig.Boxes.size(), 2u);

    rig.RunHeld();
    EXPECT_FALSE(gallery.IsFileOperationRunning());
    EXPECT_EQ(rig.Boxes.size(), 2u) << "a completed operation shows no box";
    // This owner differs from the one of the gallery's own boxes, which belong to the gallery
    // window as checked above.
    EXPECT_EQ(engine.Owner, rig.Owner.Window) << "the Shell's dialogs belong to the main window";
    EXPECT_TRUE(Exists(tree.Path(L"dst\\a.mp4")));

    // Marks a scan of the folder as pending. The start is then refused without a box, although no
    // operation is running any more.
    gallery.SetScanProgress(tree.Root);
    EXPECT_FALSE(gallery.StartFileOperation(kFileOperationRecycle, {a}, L"")) << "a scan is pending";
    EXPECT_TRUE(rig.Held.empty());
    EXPECT_EQ(rig.Boxes.size(), 2u);
}

TEST(GalleryFileOperations, AStartThatFailsLeavesNothingRunning) {
    TempTree tree;
    const std::wstring a = tree.File(L"a.mp4");
    ScriptedFileOperation engine;
    GalleryRig rig(engine, tree.Root);
    // The start passes all its checks and fails only when the worker is launched. The running
    // state has to be cleared on that path as well, or later operations would all be refused.
    rig.RefuseStart = true;
    EXPECT_FALSE(rig.Gallery->StartFileOperation(kFileOperationRecycle, {a}, L""));
    EXPECT_FALSE(rig.Gallery->IsFileOperationRunning());
    ASSERT_EQ(rig.Boxes.size(), 1u);
    EXPECT_EQ(rig.Boxes[0].Text, L"The file operation could not be started.");
    EXPECT_EQ(rig.Boxes[0].Type, static_cast<UINT>(MB_ICONWARNING));
    rig.RefuseStart = false;
    // Proves that the failed start left nothing behind: the same request is accepted as soon as
    // workers can be started again.
    EXPECT_TRUE(rig.Gallery->StartFileOperation(kFileOperationRecycle, {a}, L"")) << "the next start works";
    rig.RunHeld();
}

TEST(GalleryFileOperations, OnlyTheCurrentGenerationEndsTheOperation) {
    TempTree tree;
    const std::wstring a = tree.File(L"a.mp4");
    const std::wstring b = tree.File(L"b.mp4");
    // Only a path; the folder is never created. Both copies therefore end in a worker's refusal,
    // and a completion that is acted on shows itself by a box.
    const std::wstring gone = tree.Path(L"gone");
    ScriptedFileOperation engine;
    GalleryRig rig(engine, tree.Root);
    PlayerGalleryWindow& gallery = *rig.Gallery;

    // Every completion reaches the window of the moment, as a late one of an earlier
    // lifetime would if its window handle had been taken again.
    rig.Post = [&gallery](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
        return PostMessageW(gallery.GalleryWindow(), message, wParam, lParam) != FALSE;
    };
    // Started before a teardown: its late completion must not end the next lifetime's operation.
    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationCopy, {a}, gone));
    // Ends the first lifetime while its worker is still held. The running state goes with it, so
    // the gallery can be created again and start a new operation under another generation.
    gallery.Destroy();
    EXPECT_FALSE(gallery.IsFileOperationRunning());
    ASSERT_TRUE(gallery.Create(rig.Owner.Window));
    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationCopy, {b}, gone));
    const HWND window = gallery.GalleryWindow();
    // Takes the oldest held worker, the one from before the teardown. Its completion reaches the
    // new window but carries the old generation, so the new operation goes on and the refusal it
    // reports shows no box.
    rig.RunHeld();
    EXPECT_TRUE(gallery.IsFileOperationRunning());
    EXPECT_TRUE(rig.Boxes.empty());

    // Forged completions: an unknown id, and a bare generation of another lifetime.
    SendMessageW(window, WM_APP_GALLERY_FILE_OP_DONE, 0, 12345);
    // An lParam of 0 is the form used when there is no result record, so the generation in wParam
    // is all there is to check. It does not match the current one and must be ignored.
    SendMessageW(window, WM_APP_GALLERY_FILE_OP_DONE, 1, 0);
    EXPECT_TRUE(gallery.IsFileOperationRunning());
    EXPECT_TRUE(rig.Boxes.empty());

    // Now the second worker runs, whose generation is the current one. The same refusal that was
    // ignored before ends the operation and shows its warning.
    rig.RunHeld();
    EXPECT_FALSE(gallery.IsFileOperationRunning());
    ASSERT_EQ(rig.Boxes.size(), 1u) << "the worker's refusal is told";
    EXPECT_EQ(rig.Boxes[0].Text, kDestinationGoneText);
    EXPECT_EQ(rig.Boxes[0].Type, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(rig.Boxes[0].Owner, window);
}

TEST(GalleryFileOperations, ACompletionThatCannotBePostedDoesNotKeepTheOperationRunning) {
    TempTree tree;
    const std::wstring a = tree.File(L"a.mp4");
    ScriptedFileOperation engine;
    GalleryRig rig(engine, tree.Root);
    int refusals = 2;  // a full queue, twice
    rig.Post = [&refusals](HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return refusals-- <= 0 && PostMessageW(window, message, wParam, lParam);
    };
    ASSERT_TRUE(rig.Gallery->StartFileOperation(kFileOperationRecycle, {a}, L""));
    rig.RunHeld();
    // Two refusals mean two waits of 100 ms, and the third attempt is delivered. The operation
    // ends as usual, without a box about the delay.
    EXPECT_EQ(rig.Waits, (std::vector<DWORD>{100, 100}));
    EXPECT_FALSE(rig.Gallery->IsFileOperationRunning());
    EXPECT_TRUE(rig.Boxes.empty());
}

TEST(GalleryFileOperations, TheCompletionScansAgainTheFolderItTouchedElseOnlyTheNavigator) {
    TempTree tree;
    const std::wstring source = tree.Folder(L"src");
    const std::wstring target = tree.Folder(L"dst");
    const std::wstring other = tree.Folder(L"other");
    const std::wstring a = tree.File(L"src\\a.mp4");
    const std::wstring b = tree.File(L"src\\b.mp4");
    const std::wstring c = tree.File(L"src\\c.mp4");
    ScriptedFileOperation engine;
    GalleryRig rig(engine, source);
    PlayerGalleryWindow& gallery = *rig.Gallery;
    gallery.Show(true);

    gallery.ApplyListing(source, {}, -1);
    // Drops the requests recorded so far, so that what is compared afterwards was caused by the
    // operation's completion.
    rig.Owner.Rescans.clear();
    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationMove, {a}, target));
    rig.RunHeld();
    EXPECT_EQ(rig.Owner.Rescans, (std::vector<std::wstring>{source})) << "moved out of the folder shown";

    // Started while source is shown and finished while target is shown. The folder scanned again
    // is the one shown at completion, which qualifies here as the destination of the move.
    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationMove, {b}, target));
    gallery.ApplyListing(target, {}, -1);  // the user went to the destination meanwhile
    rig.Owner.Rescans.clear();
    rig.RunHeld();
    EXPECT_EQ(rig.Owner.Rescans, (std::vector<std::wstring>{target}));

    // The gallery shows target when this copy starts, although the file comes from source. Passing
    // through source before ending at the root must not count: only the folder shown at completion
    // is compared.
    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationCopy, {c}, other));
    gallery.ApplyListing(source, {}, -1);
    gallery.ApplyListing(tree.Root, {}, -1);  // neither end of the copy
    rig.Owner.Rescans.clear();
    rig.RunHeld();
    // The operation ends without a scan request to the main window, since the root is neither
    // where it started nor where it copied to.
    EXPECT_TRUE(rig.Owner.Rescans.empty());
    EXPECT_FALSE(gallery.IsFileOperationRunning());
    EXPECT_TRUE(rig.Boxes.empty());
}

TEST(GalleryFileOperations, WinesEngineEndsTheOperationWithTheShellsWarning) {
    TempTree tree;
    const std::wstring a = tree.File(L"a.mp4");
    std::vector<std::wstring> boxes;
    PlayerGalleryEnvironment environment;  // the real engine on a real thread
    environment.ShowMessageBox = [&boxes](HWND, const std::wstring& text, const wchar_t*, UINT) {
        boxes.push_back(text);
        return IDOK;
    };
    OwnerWindow owner;
    PlayerGalleryWindow gallery(std::move(environment));
    ASSERT_TRUE(gallery.Create(owner.Window));
    ASSERT_TRUE(gallery.StartFileOperation(kFileOperationRecycle, {a}, L""));
    // The completion is posted by another thread at a time the test does not control, so messages
    // are pumped until the gallery reports the end. A single drain could come too early.
    EXPECT_TRUE(ReceiverWindow::PumpUntil([&gallery] { return !gallery.IsFileOperationRunning(); }));
    ASSERT_EQ(boxes.size(), 1u);
    // 0x80004001 is E_NOTIMPL, the answer of Wine's engine, carried from the worker through the
    // completion into the text of the box.
    EXPECT_EQ(boxes[0],
              L"The Shell file operation could not complete (0x80004001). The current folder was refreshed; any "
              L"operations already completed by Windows remain applied.");
    EXPECT_TRUE(Exists(a));
}

// The real FileOpenDialog, with Show and GetResult answered by the test (both modal or
// empty under Wine); the rest goes to the real dialog, whose options are read back.
class PickerOverRealDialog final : public IFileDialog {
public:
    // Takes a function rather than the gallery itself, because the picker is built before the
    // gallery whose state it asks about.
    explicit PickerOverRealDialog(std::function<bool()> inModalLoop) : InModalLoop(std::move(inModalLoop)) {
        EXPECT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&Real)), S_OK);
    }
    // Show's answer, set for each row. A failure code such as the one for ERROR_CANCELLED plays
    // the user closing the dialog.
    HRESULT ShowResult = S_OK;
    std::wstring Chosen;  // GetResult's folder
    std::wstring Title;
    HWND ShownOver = nullptr;
    bool ModalDuringShow = false;
    ComPtr<IFileDialog> Real;

    // Offers IFileDialog and its bases but not IFileOpenDialog, so code that needs the derived
    // interface is told E_NOINTERFACE.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == __uuidof(IModalWindow) || riid == __uuidof(IFileDialog)) {
            *object = static_cast<IFileDialog*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++References; }
    // Never deletes, since the picker is a local object of the test. The count must return to 1
    // after each pick.
    ULONG STDMETHODCALLTYPE Release() override { return --References; }
    HRESULT STDMETHODCALLTYPE Show(HWND owner) override {
        ShownOver = owner;
        // Read while the dialog would be open, the only time at which the gallery has to report a
        // modal loop.
        ModalDuringShow = InModalLoop();
        return ShowResult;
    }
    // Forwarded unchanged, as are the other methods that are not answered here, so settings land
    // in the real dialog and can be read back from it.
    HRESULT STDMETHODCALLTYPE SetFileTypes(UINT n, const COMDLG_FILTERSPEC* s) override {
        return Real->SetFileTypes(n, s);
    }
    HRESULT STDMETHODCALLTYPE SetFileTypeIndex(UINT i) override { return Real->SetFileTypeIndex(i); }
    HRESULT STDMETHODCALLTYPE GetFileTypeIndex(UINT* i) override { return Real->GetFileTypeIndex(i); }
    HRESULT STDMETHODCALLTYPE Advise(IFileDialogEvents* e, DWORD* c) override { return Real->Advise(e, c); }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD c) override { return Real->Unadvise(c); }
    HRESULT STDMETHODCALLTYPE SetOptions(FILEOPENDIALOGOPTIONS o) override { return Real->SetOptions(o); }
    HRESULT STDMETHODCALLTYPE GetOptions(FILEOPENDIALOGOPTIONS* o) override { return Real->GetOptions(o); }
    HRESULT STDMETHODCALLTYPE SetDefaultFolder(IShellItem* f) override { return Real->SetDefaultFolder(f); }
    HRESULT STDMETHODCALLTYPE SetFolder(IShellItem* f) override { return Real->SetFolder(f); }
    HRESULT STDMETHODCALLTYPE GetFolder(IShellItem** f) override { return Real->GetFolder(f); }
    HRESULT STDMETHODCALLTYPE GetCurrentSelection(IShellItem** i) override { return Real->GetCurrentSelection(i); }
    HRESULT STDMETHODCALLTYPE SetFileName(LPCWSTR n) override { return Real->SetFileName(n); }
    HRESULT STDMETHODCALLTYPE GetFileName(LPWSTR* n) override { return Real->GetFileName(n); }
    HRESULT STDMETHODCALLTYPE SetTitle(LPCWSTR t) override {
        // Kept here as well because IFileDialog can set a title but has no method to read it back.
        Title = t;
        return Real->SetTitle(t);
    }
    HRESULT STDMETHODCALLTYPE SetOkButtonLabel(LPCWSTR t) override { return Real->SetOkButtonLabel(t); }
    HRESULT STDMETHODCALLTYPE SetFileNameLabel(LPCWSTR t) override { return Real->SetFileNameLabel(t); }
    HRESULT STDMETHODCALLTYPE GetResult(IShellItem** item) override {
        *item = nullptr;
        // An empty Chosen plays a dialog that was confirmed but has no item to give. The output is
        // already null by then, so the caller has nothing to release.
        if (Chosen.empty()) return E_UNEXPECTED;
        // Returns a real shell item with a reference for the caller, so the gallery has to get the
        // path out of it as it would after a real choice.
        return SHCreateItemFromParsingName(Chosen.c_str(), nullptr, IID_PPV_ARGS(item));
    }
    HRESULT STDMETHODCALLTYPE AddPlace(IShellItem* i, FDAP p) override { return Real->AddPlace(i, p); }
    HRESULT STDMETHODCALLTYPE SetDefaultExtension(LPCWSTR e) override { return Real->SetDefaultExtension(e); }
    HRESULT STDMETHODCALLTYPE Close(HRESULT hr) override { return Real->Close(hr); }
    HRESULT STDMETHODCALLTYPE SetClientGuid(REFGUID g) override { return Real->SetClientGuid(g); }
    HRESULT STDMETHODCALLTYPE ClearClientData() override { return Real->ClearClientData(); }
    HRESULT STDMETHODCALLTYPE SetFilter(IShellItemFilter* f) override { return Real->SetFilter(f); }

    ULONG References = 1;

private:
    std::function<bool()> InModalLoop;
};

TEST(GalleryFileOperations, PickDestinationFolderAsksForAFileSystemFolderAndReturnsItsPath) {
    TempTree tree;
    const std::wstring target = tree.Folder(L"dst");
    OwnerWindow owner;
    // Filled in once the gallery exists. The lambda captures the pointer variable by reference, so
    // it sees the later value, provided that Show is not called before then.
    PlayerGalleryWindow* self = nullptr;
    PickerOverRealDialog picker([&self] { return self->IsInModalLoop(); });
    PlayerGalleryEnvironment environment;
    environment.CreateFolderPicker = [&picker](IFileDialog** dialog) {
        picker.AddRef();
        *dialog = &picker;
        return S_OK;
    };
    PlayerGalleryWindow gallery(std::move(environment));
    self = &gallery;
    ASSERT_TRUE(gallery.Create(owner.Window));
    FILEOPENDIALOGOPTIONS before = 0;
    // Read before the first pick changes the dialog, as the baseline for the check that options
    // already set are kept.
    ASSERT_EQ(picker.Real->GetOptions(&before), S_OK);

    struct Row {
        const char* Name;
        bool ForMove;
        HRESULT Shown;
        std::wstring Chosen;
        bool Picked;
        const wchar_t* Title;
    };
    // In the cancelled row a folder is available, but it must not be returned because Show failed.
    // In the last row Show succeeds and only GetResult fails.
    const std::vector<Row> rows = {
        {"move", true, S_OK, target, true, L"Move selected items to"},
        {"copy", false, S_OK, target, true, L"Copy selected items to"},
        {"cancelled", false, HRESULT_FROM_WIN32(ERROR_CANCELLED), target, false, L"Copy selected items to"},
        {"no result", true, S_OK, L"", false, L"Move selected items to"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        picker.ShowResult = row.Shown;
        picker.Chosen = row.Chosen;
        // A leftover value that each pick must overwrite: with the chosen path on success, and
        // with an empty string when nothing was picked.
        std::wstring destination = L"stale";
        EXPECT_EQ(gallery.PickDestinationFolder(destination, row.ForMove), row.Picked);
        EXPECT_EQ(destination, row.Picked ? target : L"");
        EXPECT_EQ(picker.Title, row.Title);
        EXPECT_EQ(picker.ShownOver, gallery.GalleryWindow());
        EXPECT_TRUE(picker.ModalDuringShow);
        FILEOPENDIALOGOPTIONS options = 0;
        ASSERT_EQ(picker.Real->GetOptions(&options), S_OK);
        // 0x868 combines FOS_NOCHANGEDIR, 0x8, FOS_PICKFOLDERS, 0x20, FOS_FORCEFILESYSTEM, 0x40,
        // and FOS_PATHMUSTEXIST, 0x800. Masking with the same value allows the dialog to have
        // further options set.
        EXPECT_EQ(options & 0x868u, 0x868u);
        EXPECT_EQ(options & before, before) << "the current options are kept";
        // Checked in every row, so a reference leaked on the cancelled or empty path is found as
        // well as one leaked on success.
        EXPECT_EQ(picker.References, 1u);
    }
    EXPECT_FALSE(gallery.IsInModalLoop());
}

}  // namespace
