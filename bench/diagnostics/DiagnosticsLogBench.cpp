// The cost of DiagnosticsSession::Log on producer threads while the writer writes,
// against formatting the same line without the logger (the GetLocalTime and string
// work that Log does anyway), with 1 and 8 producers; and the lines per second that
// 8 producers logging flat out get into the file.
#include "diagnostics/DiagnosticsSession.h"

#include "BenchClock.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRounds = 40;
constexpr int kCallsPerRound = 256;  // 8 producers x 256 stay below the queue limit of one batch

// What Log does besides queueing: the time stamp and the line.
std::wstring FormatOnly(const std::wstring& text) {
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

// Median nanoseconds per call of `body` over every round of every producer; between
// rounds the producers wait for the writer to take what they queued.
template <typename Body>
double MedianPerCall(int producers, Body body) {
    std::vector<double> samples(static_cast<size_t>(producers) * kRounds);
    std::barrier roundEnd(producers, []() noexcept { Sleep(2 * 60 + 20); });
    std::vector<std::thread> threads;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            const std::wstring text = L"BENCH_LINE | producer=" + std::to_wstring(p) + L" | stage=steady | value=12345";
            for (int round = 0; round < kRounds; ++round) {
                LARGE_INTEGER start, end;
                QueryPerformanceCounter(&start);
                for (int call = 0; call < kCallsPerRound; ++call) {
                    body(text);
                }
                QueryPerformanceCounter(&end);
                samples[static_cast<size_t>(p) * kRounds + round] =
                    static_cast<double>(end.QuadPart - start.QuadPart) * 1e9 /
                    static_cast<double>(frequency.QuadPart) / kCallsPerRound;
                roundEnd.arrive_and_wait();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

size_t CountLines(const std::wstring& path, unsigned long long& dropped) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    std::wstring text;
    wchar_t chunk[32768];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) {
        text.append(chunk, read / sizeof(wchar_t));
    }
    CloseHandle(file);
    size_t lines = 0;
    dropped = 0;
    const std::wstring report = L"[LOGGER] LOG_QUEUE_DROPPED | count=";
    for (size_t start = 0, end; (end = text.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        if (text.find(L"BENCH_FLOOD", start) < end) {
            ++lines;
        } else if (text.compare(start, report.size(), report) == 0) {
            dropped += std::wcstoull(text.c_str() + start + report.size(), nullptr, 10);
        }
    }
    return lines;
}

void Flood(int producers, DWORD milliseconds) {
    DiagnosticsSession session;
    session.ToggleFromHotkey();
    const std::wstring path = session.GetLogPath();
    std::atomic<bool> running{true};
    std::atomic<unsigned long long> sent{0};
    std::vector<std::thread> threads;
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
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
    for (std::thread& thread : threads) {
        thread.join();
    }
    session.Close();  // drains the queue
    QueryPerformanceCounter(&end);
    const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    unsigned long long dropped = 0;
    const size_t written = CountLines(path, dropped);
    const double perSecond = written / seconds;
    std::printf("%-48s %12.0f lines/s  sent %llu  written %zu  dropped %llu  goal >= 100000  %s\n",
                "diagnostics log: 8 producers into the file", perSecond, sent.load(), written, dropped,
                perSecond >= 100000 ? "met" : "MISSED");
}

}  // namespace

int main() {
    for (int producers : {1, 8}) {
        const double baseline = MedianPerCall(producers, [](const std::wstring& text) {
            const std::wstring line = FormatOnly(text);
            (void)line;
        });
        DiagnosticsSession session;
        session.ToggleFromHotkey();
        const double measured = MedianPerCall(producers, [&](const std::wstring& text) { session.Log(text); });
        session.Close();
        const std::string name = "diagnostics log: Log, " + std::to_string(producers) + " producer" +
                                 (producers > 1 ? "s" : "") + " vs format";
        z9bench::Report(name.c_str(), measured, baseline, 4.0);
    }
    Flood(8, 2000);
    return 0;
}
