// DiagnosticsSession::Log against the bare hand-off any logger of this shape must make
// (format the line, lock, push it, notify a consumer that pauses, swaps the queue, writes
// one line per call and flushes). Both writers are handed a full batch at once, and the
// producers alternate short sub-rounds between the two while both files are seen to grow,
// so that producers not waiting for the disk is measured. Goal for one producer; with 8
// the ratio is reported. Then the lines per second that 8 producers flooding the logger
// get into the file, beside the ceiling the writer's batching sets on this machine.
#include "BenchClock.h"

#include "common/UniqueHandle.h"
#include "diagnostics/DiagnosticsLogger.h"
#include "diagnostics/DiagnosticsSession.h"

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kPairs = 16;
constexpr int kWindowRetries = 8;
constexpr int kFillLines = 4000;         // a batch that keeps a writer writing while a window runs
constexpr std::size_t kStampUnits = 15;  // "[hh:mm:ss.mmm] "
constexpr DWORD kWaitLimitMs = 10'000;
const std::wstring kFillText = L"BENCH_FILL | stage=batch | value=12345";

// The session's own line: the local time stamp, then the text.
std::wstring Stamped(const std::wstring& text) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    wchar_t stamp[40];
    const int length =
        std::swprintf(stamp, 40, L"[%02u:%02u:%02u.%03u] ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    std::wstring line;
    line.reserve(length + text.size());
    line.append(stamp, length);
    line.append(text);
    return line;
}

std::uint64_t FileBytesOf(const std::wstring& text) { return (kStampUnits + text.size() + 2) * sizeof(wchar_t); }

bool WriteLine(HANDLE file, std::wstring& record, const std::wstring& line) {
    record.assign(line);
    record += L"\r\n";
    const DWORD bytes = static_cast<DWORD>(record.size() * sizeof(wchar_t));
    DWORD written = 0;
    return WriteFile(file, record.data(), bytes, &written, nullptr) && written == bytes;
}

// The least a queue-and-writer logger does: the producer formats, locks, pushes and
// notifies; the consumer waits, pauses for the batch, swaps, writes line by line, flushes.
class BareHandOff {
public:
    explicit BareHandOff(const std::wstring& path)
        : File(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)),
          Consumer(&BareHandOff::Drain, this) {}
    ~BareHandOff() {
        {
            std::lock_guard<std::mutex> lock(Lock);
            Stopping = true;
        }
        Signal.notify_all();
        Consumer.join();
    }

    bool Opened() const { return static_cast<bool>(File); }

    void Log(const std::wstring& text) {
        std::wstring line = Stamped(text);
        {
            std::lock_guard<std::mutex> lock(Lock);
            if (Queue.size() >= DiagnosticsLogger::kQueueLimit) return;
            Queue.push_back(std::move(line));
        }
        Signal.notify_one();
    }

private:
    void Drain() {
        std::deque<std::wstring> batch;
        std::wstring record;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(Lock);
                Signal.wait(lock, [this] { return Stopping || !Queue.empty(); });
                if (Stopping) return;
            }
            Sleep(DiagnosticsLogger::kBatchPauseMs);
            {
                std::lock_guard<std::mutex> lock(Lock);
                batch.swap(Queue);
            }
            for (const std::wstring& line : batch) {
                if (!WriteLine(File.Get(), record, line)) return;
            }
            batch.clear();
            if (!FlushFileBuffers(File.Get())) return;
        }
    }

    UniqueHandle File;
    std::mutex Lock;                 // guards Queue and Stopping
    std::condition_variable Signal;  // wakes the consumer
    std::deque<std::wstring> Queue;
    bool Stopping = false;
    std::thread Consumer;
};

std::uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

bool WaitUntil(const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + kWaitLimitMs;
    while (!done()) {
        if (GetTickCount64() > end) return false;
        Sleep(1);
    }
    return true;
}

// One logger under test: its line call and a reader of its file, which tells when the
// writer has begun a batch and when every line has arrived.
struct Side {
    std::function<void(const std::wstring&)> Log;
    UniqueHandle Reader;
    std::uint64_t ExpectedBytes = 0;  // what the file holds once every line given so far is written
    std::uint64_t BatchStart = 0;     // what it held before the current fill
    std::uint64_t BatchEnd = 0;       // what it holds once the current fill is written
};

// Yields until `counter` reaches `target`.
void SpinUntil(const std::atomic<int>& counter, int target) {
    while (counter < target) SwitchToThread();
}

// One window: both writers get a full batch at once; while both write it, the producers
// alternate sub-rounds of `calls` calls each into one side and then the other, all
// producers together. Appends `pairs` pairs of nanoseconds per call (averaged over
// the producers). False with `problem` set when a writer did not start, a sub-round ended
// after a writer's batch, or lines are missing from a file.
bool TimedWindow(Side& product, Side& bare, bool productFirst, int producers, int calls, int pairs,
                 std::vector<double>& productNs, std::vector<double>& bareNs, std::string& problem) {
    const int steps = 2 * pairs;
    std::vector<std::vector<double>> nanos(steps, std::vector<double>(producers));
    std::atomic<int> ready{0}, started{0}, finished{0};
    std::atomic<bool> outlasted{false};
    std::vector<std::wstring> texts;
    for (int p = 0; p < producers; ++p) {
        texts.push_back(L"BENCH_LINE | producer=" + std::to_wstring(p) + L" | stage=steady | value=12345");
    }
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            const std::wstring& text = texts[p];
            ++ready;
            for (int step = 0; step < steps; ++step) {
                // Every producer begins a step together, so each side sees the same contention.
                SpinUntil(started, step + 1);
                Side& side = (step % 2 == 0) == productFirst ? product : bare;
                const LONGLONG start = z9bench::Ticks();
                for (int call = 0; call < calls; ++call) side.Log(text);
                nanos[step][p] = z9bench::NanosOf(start, z9bench::Ticks()) / calls;
                if (step == steps - 1 &&
                    (SizeOf(product.Reader.Get()) >= product.BatchEnd || SizeOf(bare.Reader.Get()) >= bare.BatchEnd)) {
                    outlasted = true;
                }
                ++finished;
            }
        });
    }
    for (Side* side : {&product, &bare}) {
        side->BatchStart = side->ExpectedBytes;
        for (int line = 0; line < kFillLines; ++line) side->Log(kFillText);
        side->BatchEnd = side->ExpectedBytes = side->BatchStart + kFillLines * FileBytesOf(kFillText);
    }
    const bool began = WaitUntil([&] {
        return ready == producers && SizeOf(product.Reader.Get()) > product.BatchStart &&
               SizeOf(bare.Reader.Get()) > bare.BatchStart;
    });
    for (int step = 0; step < steps; ++step) {
        started = step + 1;
        SpinUntil(finished, (step + 1) * producers);
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::wstring& text : texts) {
        product.ExpectedBytes += pairs * calls * FileBytesOf(text);
        bare.ExpectedBytes += pairs * calls * FileBytesOf(text);
    }
    bool complete = true;
    for (Side* side : {&product, &bare}) {
        complete = complete && WaitUntil([&] { return SizeOf(side->Reader.Get()) >= side->ExpectedBytes; }) &&
                   SizeOf(side->Reader.Get()) == side->ExpectedBytes;
    }
    if (!began) {
        problem = "a writer did not begin its batch";
        return false;
    }
    if (!complete) {
        problem = "lines are missing from a file or were reported dropped";
        return false;
    }
    if (outlasted) return false;
    for (int step = 0; step < steps; step += 2) {
        double first = 0, second = 0;
        for (int p = 0; p < producers; ++p) {
            first += nanos[step][p] / producers;
            second += nanos[step + 1][p] / producers;
        }
        productNs.push_back(productFirst ? first : second);
        bareNs.push_back(productFirst ? second : first);
    }
    return true;
}

UniqueHandle OpenReader(const std::wstring& path) {
    return UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// `calls` per producer and sub-round and `pairs` per window keep a window inside the
// writers' batch, contention included. A window that outlasts a batch is run again, a few
// times at most.
z9bench::Paired CompareHandOff(int producers, int calls, int pairs) {
    DiagnosticsSession session;
    session.ToggleFromHotkey();
    const std::wstring barePath = z9bench::TempPath(L"z9-bench-bare-handoff.log");
    BareHandOff bare(barePath);
    Side product{[&](const std::wstring& text) { session.Log(text); }, OpenReader(session.GetLogPath())};
    Side baseline{[&](const std::wstring& text) { bare.Log(text); }, OpenReader(barePath)};
    if (!product.Reader || !baseline.Reader || !bare.Opened()) {
        return z9bench::PairsFrom({}, {}, "a log file could not be opened");
    }
    // The session's own first lines settle before the first window.
    Sleep(3 * DiagnosticsLogger::kBatchPauseMs);
    product.ExpectedBytes = SizeOf(product.Reader.Get());
    std::vector<double> productNs, bareNs;
    std::string problem;
    int windows = 0, outlasted = 0;
    while (static_cast<int>(productNs.size()) < kPairs && problem.empty()) {
        if (!TimedWindow(product, baseline, windows % 2 == 0, producers, calls, pairs, productNs, bareNs, problem) &&
            problem.empty() && ++outlasted > kWindowRetries) {
            problem = "windows outlasted the writers' batch " + std::to_string(outlasted) + " times";
        }
        ++windows;
    }
    return z9bench::PairsFrom(productNs, bareNs, problem);
}

// Writing one full batch and flushing it, as the writer does: with the 60 ms pause this
// bounds what one writer can put into the file.
double BatchWriteNs() {
    const std::wstring path = z9bench::TempPath(L"z9-bench-batch.log");
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::wstring line = Stamped(L"BENCH_FLOOD | producer=0 | value=12345");
    std::wstring record;
    std::vector<double> rounds;
    for (int round = 0; round < z9bench::kMinPairs && file; ++round) {
        const LONGLONG start = z9bench::Ticks();
        for (std::size_t n = 0; n < DiagnosticsLogger::kQueueLimit; ++n) {
            if (!WriteLine(file.Get(), record, line)) return 0;
        }
        if (!FlushFileBuffers(file.Get())) return 0;
        rounds.push_back(z9bench::NanosOf(start, z9bench::Ticks()));
    }
    file.Reset();
    DeleteFileW(path.c_str());
    return z9bench::Median(rounds);
}

std::size_t CountFloodLines(const std::wstring& path, unsigned long long& dropped) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 0;
    std::wstring text;
    wchar_t chunk[32768];
    DWORD read = 0;
    while (ReadFile(file.Get(), chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        text.append(chunk, read / sizeof(wchar_t));
    }
    std::size_t lines = 0;
    dropped = 0;
    const std::wstring report = L"[LOGGER] LOG_QUEUE_DROPPED | count=";
    for (std::size_t start = 0, end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        if (text.find(L"BENCH_FLOOD", start) < end) {
            ++lines;
        } else if (text.compare(start, report.size(), report) == 0) {
            dropped += std::wcstoull(text.c_str() + start + report.size(), nullptr, 10);
        }
    }
    return lines;
}

void Flood(z9bench::Summary& summary, int producers, DWORD milliseconds) {
    const double batchNs = BatchWriteNs();
    if (batchNs <= 0) {
        summary.Invalid("writer lines/s", "the batch write failed");
        return;
    }
    const double ceiling = DiagnosticsLogger::kQueueLimit / ((DiagnosticsLogger::kBatchPauseMs * 1e6 + batchNs) / 1e9);
    DiagnosticsSession session;
    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    std::atomic<bool> running{true};
    std::atomic<unsigned long long> sent{0};
    std::vector<std::thread> threads;
    const LONGLONG start = z9bench::Ticks();
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            const std::wstring text = L"BENCH_FLOOD | producer=" + std::to_wstring(p) + L" | value=12345";
            unsigned long long count = 0;
            while (running) {
                session.Log(text);
                ++count;
            }
            sent += count;
        });
    }
    Sleep(milliseconds);
    running = false;
    for (std::thread& thread : threads) thread.join();
    session.Close();  // drains the queue
    const double seconds = z9bench::NanosOf(start, z9bench::Ticks()) / 1e9;
    unsigned long long dropped = 0;
    const std::size_t written = CountFloodLines(path, dropped);
    char figure[160];
    std::snprintf(figure, sizeof figure,
                  "%.0f lines/s, ceiling %.0f lines/s (%.0f%%; a batch writes in %.1f ms)  sent %llu  dropped %llu",
                  written / seconds, ceiling, 100.0 * written / seconds / ceiling, batchNs / 1e6, sent.load(), dropped);
    summary.Figure("writer lines/s, " + std::to_string(producers) + " producers flooding", figure);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    summary.Ratio("Log, 1 producer vs bare hand-off", CompareHandOff(1, 256, 4), 1.2);
    // Under Wine a contended lock waits in the wineserver, and each pair swings several
    // times either way, so with 8 producers the ratio is a figure only.
    summary.RatioFigure("Log, 8 producers vs bare hand-off", CompareHandOff(8, 32, 1));
    Flood(summary, 8, 2000);
    return summary.Finish();
}
