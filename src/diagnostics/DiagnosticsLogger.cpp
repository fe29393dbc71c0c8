/*
 * Lines pass through Push into a queue that DrainLoop, on the writer thread, empties into the file
 * in batches. The first line of an enabled session runs Start, which picks the folder, creates the
 * file, publishes LogPath and launches the writer. StopRequested and Sealed are tested under
 * QueueLock at the moment of queueing, so a line that loses the race with Stop or with the last
 * line is refused. Stop must not run on the writer thread, because it waits for that thread to
 * end.
 */
#include "diagnostics/DiagnosticsLogger.h"

#include "common/UniqueHandle.h"
#include "diagnostics/DiagnosticsSession.h"

#include <cwchar>
#include <utility>

namespace {

constexpr wchar_t kDropReport[] = L"[LOGGER] LOG_QUEUE_DROPPED | count=";

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

DiagnosticsLogger::DiagnosticsLogger(DiagnosticsSession* session, std::wstring filePrefix, std::wstring headerText,
                                     DiagnosticsLogPlatform& platform, const Clock& clock)
    : Session(session),
      FilePrefix(std::move(filePrefix)),
      HeaderText(std::move(headerText)),
      Platform(platform),
      Time(clock) {}

// Sets the flag under QueueLock so that the writer cannot miss it between testing its condition
// and going to sleep. Unlike Stop, this joins without a time limit.
DiagnosticsLogger::~DiagnosticsLogger() {
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        StopRequested = true;
    }
    QueueSignal.notify_all();
    // Joinable also when a start raced with Stop and won: that writer ends at once.
    if (Writer.Joinable()) {
        CancelSynchronousIo(Writer.NativeHandle());
        Writer.Join();
    }
}

bool DiagnosticsLogger::Start() {
    // Once started the logger stays started, so every later line skips StartLock;
    // only the lines that race with the first start wait for it.
    if (Started) {
        return true;
    }
    try {
        std::lock_guard<std::mutex> start(StartLock);
        if (Started) {
            return true;
        }
        // After Stop no file may appear, or a late line would be written after all.
        if (StopRequested) {
            return false;
        }
        return TryStart();
    } catch (...) {
        // Out of memory or a lock that failed: a failed start, which the next line retries.
        return false;
    }
}

// Runs with StartLock held. The base folder comes from the shell, else from LOCALAPPDATA, else
// from the temporary path. Started is set only at the very end, so a failure at an earlier step
// leaves the next call free to try again.
bool DiagnosticsLogger::TryStart() {
    wchar_t buffer[MAX_PATH] = {};
    std::wstring base;
    if (SUCCEEDED(Platform.LocalAppDataFolder(buffer)) && buffer[0] != L'\0') {
        buffer[MAX_PATH - 1] = L'\0';
        base = buffer;
    } else {
        DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, MAX_PATH);
        // Success gives the length without the terminator, at most 259; a value of 260 characters
        // gives the size it needs, 261, and is refused like a missing one (0).
        if (length >= 1 && length < MAX_PATH) {
            base.assign(buffer, length);
        } else {
            length = Platform.TempPath(MAX_PATH, buffer);
            if (length >= 1 && length < MAX_PATH) {
                base.assign(buffer, length);
            }
        }
    }
    if (base.empty()) {
        return false;
    }
    // GetTempPathW ends its path with a backslash; it is removed so that the join below adds the
    // only separator.
    while (!base.empty() && IsSeparator(base.back())) {
        base.pop_back();
    }

    const std::wstring folder = base + L"\\Z9 Izeva Vuvida\\diagnostics";
    const int created = Platform.CreateFolderTree(folder);
    if (created != ERROR_SUCCESS && created != ERROR_FILE_EXISTS && created != ERROR_ALREADY_EXISTS) {
        return false;
    }

    const SYSTEMTIME now = Platform.LocalTime();
    wchar_t timePart[64];
    std::swprintf(timePart, 64, L"_%04u%02u%02u_%02u%02u%02u_%lu", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, static_cast<unsigned long>(Platform.ProcessId()));

    std::wstring path;
    UniqueHandle file;
    // CREATE_NEW refuses an existing name, so an earlier log is not overwritten. The first name
    // has no suffix, later ones end in _1 to _63; an error other than a taken name ends the search
    // at once.
    for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
        path = folder + L"\\" + FilePrefix + timePart;
        if (attempt > 0) {
            path += L"_" + std::to_wstring(attempt);
        }
        path += L".log";
        file.Reset(Platform.OpenFile(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW));
        if (!file) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
                return false;
            }
        }
    }
    if (!file) {
        return false;
    }

    const wchar_t byteOrderMark = 0xFEFF;
    if (!WriteUnits(file.Get(), &byteOrderMark, 1) ||
        (!HeaderText.empty() && !WriteUnits(file.Get(), HeaderText.data(), HeaderText.size()))) {
        return false;
    }
    // Closed before the writer starts: this handle does not share write access, so the writer's
    // own open for appending would fail while it existed.
    file.Reset();

    {
        std::lock_guard<std::mutex> lock(QueueLock);
        // Published before the thread starts, because DrainLoop reads it first.
        LogPath = path;
    }
    if (!Writer.Start([this] { DrainLoop(); })) {
        std::lock_guard<std::mutex> lock(QueueLock);
        LogPath.clear();
        return false;
    }
    Started = true;
    return true;
}

void DiagnosticsLogger::Enqueue(std::wstring line) { Push(std::move(line), false); }

void DiagnosticsLogger::EnqueueLast(std::wstring line) { Push(std::move(line), true); }

void DiagnosticsLogger::Push(std::wstring line, bool last) {
    try {
        if (Session == nullptr || !Session->Enabled) {
            return;
        }
        // Must run before QueueLock is taken: TryStart locks it too, and std::mutex is not
        // recursive.
        if (!Start()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(QueueLock);
            if (StopRequested || Sealed) {
                return;
            }
            // Cannot undo an earlier seal: the test above has already returned if one was set.
            Sealed = last;
            // The last line is kept over a full queue: it says the session ended.
            if (!last && Queue.size() >= kQueueLimit) {
                DroppedCount.fetch_add(1);
                return;
            }
            Queue.push_back(std::move(line));
        }
        QueueSignal.notify_one();
    } catch (...) {
        // Out of memory: the line is lost, the caller goes on.
    }
}

std::wstring DiagnosticsLogger::GetLogPath() {
    try {
        Start();
        std::lock_guard<std::mutex> lock(QueueLock);
        return LogPath;
    } catch (...) {
        return {};
    }
}

std::uint64_t DiagnosticsLogger::GetQueueLength() {
    std::lock_guard<std::mutex> lock(QueueLock);
    return Queue.size();
}

void DiagnosticsLogger::Stop() {
    {
        std::lock_guard<std::mutex> lock(QueueLock);
        // Set even when never started, so that no later line starts the logger.
        StopRequested = true;
        if (!Started) {
            return;
        }
    }
    QueueSignal.notify_all();
    if (!Writer.Joinable()) {
        return;
    }
    // Asks Windows to cancel a file call the writer is blocked in; that call then fails and the
    // writer ends as Failed, without draining what is left.
    CancelSynchronousIo(Writer.NativeHandle());
    if (Platform.WaitForThread(Writer.NativeHandle(), kStopLimitMs) != WAIT_OBJECT_0) {
        Platform.DebugOutput(L"[Q9] LOGGER_STOP_TIMEOUT | worker_stage=" +
                             std::to_wstring(static_cast<std::uint32_t>(WorkerStage.load())) + L" | worker_tid=" +
                             std::to_wstring(WorkerThreadId.load()) + L" | queue=" + std::to_wstring(GetQueueLength()) +
                             L"\r\n");
        // Returning instead would only move the wait to the destructor, whose join has no limit.
        ExitProcess(0);
    }
    if (!Writer.Join()) {
        Platform.DebugOutput(L"[Q9] Diagnostics logger join failed after thread exit.\r\n");
        ExitProcess(0);
    }
}

// Succeeds only when the whole block is written: 5 units make 10 bytes, and a written count of 8
// is a failure. The product is computed in 64 bits, so a size beyond a DWORD is refused, not cut
// off.
bool DiagnosticsLogger::WriteUnits(HANDLE file, const wchar_t* units, std::size_t count) {
    const unsigned long long bytes = static_cast<unsigned long long>(count) * sizeof(wchar_t);
    if (bytes > MAXDWORD) {
        return false;
    }
    DWORD written = 0;
    return Platform.WriteFile(file, units, static_cast<DWORD>(bytes), &written) && written == bytes;
}

void DiagnosticsLogger::DrainLoop() {
    WorkerThreadId = GetCurrentThreadId();
    WorkerStage = WriterStage::Opening;
    try {
        std::wstring path;
        {
            std::lock_guard<std::mutex> lock(QueueLock);
            path = LogPath;
        }
        // Append access alone places writes at the end of the file, after the header;
        // OPEN_EXISTING keeps a deleted log from being created anew without it.
        UniqueHandle file(Platform.OpenFile(path, FILE_APPEND_DATA,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
        if (!file) {
            WorkerStage = WriterStage::Failed;
        }
        std::deque<std::wstring> batch;
        std::wstring record;
        const auto writeLine = [&](const std::wstring& line) {
            record.assign(line);
            record += L"\r\n";
            return WriteUnits(file.Get(), record.data(), record.size());
        };
        while (WorkerStage != WriterStage::Failed) {
            {
                std::unique_lock<std::mutex> lock(QueueLock);
                WorkerStage = WriterStage::Waiting;
                QueueSignal.wait(lock, [this] { return StopRequested || !Queue.empty(); });
            }
            WorkerStage = WriterStage::Gathering;
            // Sleeps without the lock, so lines arriving meanwhile join the same batch and share
            // one flush.
            Time.SleepFor(kBatchPauseMs);
            {
                std::lock_guard<std::mutex> lock(QueueLock);
                batch.swap(Queue);
            }
            // Only the writer takes lines out, so an empty batch after a wake-up means that a stop
            // was requested.
            if (batch.empty()) {
                break;
            }
            WorkerStage = WriterStage::Writing;
            bool written = true;
            // Reading and zeroing in one step loses no drop counted meanwhile; it goes into the
            // next report.
            if (const std::uint64_t dropped = DroppedCount.exchange(0); dropped != 0) {
                written = writeLine(kDropReport + std::to_wstring(dropped));
            }
            for (const std::wstring& line : batch) {
                if (!written) {
                    break;
                }
                written = writeLine(line);
            }
            batch.clear();
            if (!written) {
                WorkerStage = WriterStage::Failed;
                break;
            }
            WorkerStage = WriterStage::Flushing;
            if (!Platform.FlushFile(file.Get())) {
                WorkerStage = WriterStage::Failed;
                break;
            }
            std::lock_guard<std::mutex> lock(QueueLock);
            // Push refuses lines once StopRequested is set, under this same lock, so a queue found
            // empty here stays empty.
            if (StopRequested && Queue.empty()) {
                break;
            }
        }
    } catch (...) {
        WorkerStage = WriterStage::Failed;
    }
    if (WorkerStage != WriterStage::Failed) {
        WorkerStage = WriterStage::Ended;
    }
    WorkerThreadId = 0;
}
