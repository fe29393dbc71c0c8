// The log writer on real files in a temporary base folder, with the platform calls
// whose faults or timing a test decides (base folder, local time, writes, stop wait)
// taken over by TestPlatform, and the batching pause by a RecordingClock.
#include "common/UniqueHandle.h"
#include "diagnostics/DiagnosticsLogger.h"
#include "diagnostics/DiagnosticsSession.h"

#include "ChildProcess.h"
#include "LogFileText.h"
#include "RecordingClock.h"
#include "TestFolders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using z9test::ReadLogLines;

// Goes into the log's file name in front of the time stamp; ExpectedPath builds on it.
constexpr wchar_t kPrefix[] = L"Z9IzevaVuvida_2.15.1_0123456789ab";
// Ends in an empty line, so reading the log back gives three header lines. HeaderLines repeats
// them by hand and must change together with this text.
constexpr wchar_t kHeader[] = L"Test header | Diagnostics\r\nsecond line\r\n\r\n";

// A switched-on session: the logger accepts lines only while its session is on.
DiagnosticsSession* OnSession() {
    // Created once on first use and not deleted, so it outlives the loggers that hold the pointer.
    // The state is shared by the tests calling OnSession: toggling it again in one of them would
    // switch it off for those that run later.
    static DiagnosticsSession* session = [] {
        auto* created = new DiagnosticsSession();
        created->ToggleFromHotkey();
        return created;
    }();
    return session;
}

// The size counts bytes, as WriteFile does, while the string counts wide characters: 14 bytes
// become the 7 characters of "STUCK\r\n".
std::wstring Units(const void* data, DWORD size) {
    return std::wstring(static_cast<const wchar_t*>(data), size / sizeof(wchar_t));
}

// Overrides pass through to the real platform until a test sets the matching field. Fields are
// read at the time of each call, so a test can change them between two starts of the same logger.
// Whatever Write captures must live as long as the logger that may still write.
class TestPlatform : public DiagnosticsLogPlatform {
public:
    std::optional<std::wstring> LocalAppData;  // unset: the call fails
    std::optional<std::wstring> Temp;          // unset: the system's
    // SYSTEMTIME has the day of the week in third place, so this is 2001-02-03 04:05:06.007 and
    // gives 20010203_040506 in the file name. As the time stands still, loggers of one process
    // compete for the same name.
    SYSTEMTIME Time{2001, 2, 0, 3, 4, 5, 6, 7};
    // Takes over every write when set.
    std::function<bool(HANDLE, const void*, DWORD, DWORD*)> Write;
    bool ExpectStopTimeout = false;
    // The limit passed to the latest wait, kept so that a test can check what Stop asked for.
    DWORD StopWaitMs = 0;

    HRESULT LocalAppDataFolder(wchar_t* buffer) override {
        if (!LocalAppData) {
            return E_FAIL;
        }
        wcsncpy(buffer, LocalAppData->c_str(), MAX_PATH - 1);
        return S_OK;
    }
    DWORD TempPath(DWORD size, wchar_t* buffer) override {
        if (!Temp) {
            return DiagnosticsLogPlatform::TempPath(size, buffer);
        }
        wcsncpy(buffer, Temp->c_str(), size - 1);
        // The length without the terminator, as GetTempPathW reports it. An empty Temp therefore
        // returns 0, which is that function's sign of failure.
        return static_cast<DWORD>(Temp->size());
    }
    SYSTEMTIME LocalTime() override { return Time; }
    bool WriteFile(HANDLE file, const void* data, DWORD size, DWORD* written) override {
        return Write ? Write(file, data, size, written) : DiagnosticsLogPlatform::WriteFile(file, data, size, written);
    }
    // The write of `record` (a line with its CR LF) runs `instead`; every other write goes to the file.
    void OnWriteOf(std::wstring record, std::function<bool()> instead) {
        // Compares the whole buffer of a write with the record, so a match depends on the logger
        // writing one record per call. If lines were joined into one buffer, `instead` would not
        // run and a test waiting for its event would time out.
        Write = [record = std::move(record), instead = std::move(instead)](HANDLE file, const void* data, DWORD size,
                                                                           DWORD* written) {
            if (Units(data, size) == record) {
                return instead();
            }
            return ::WriteFile(file, data, size, written, nullptr) != FALSE;
        };
    }

    DWORD WaitForThread(HANDLE thread, DWORD milliseconds) override {
        StopWaitMs = milliseconds;
        const DWORD result = DiagnosticsLogPlatform::WaitForThread(thread, milliseconds);
        if (result != WAIT_OBJECT_0 && !ExpectStopTimeout) {
            // Stop would end the process with exit code 0 and hide the failure.
            std::fprintf(stderr, "the writer did not end within the stop limit\n");
            std::fflush(stderr);
            // A code other than 0 makes the test run count as failed, even though the test gets no
            // chance to report.
            ExitProcess(9);
        }
        return result;
    }
};

// Loggers are locals of the test bodies, so they are destroyed, and their writers ended, before
// these members go. Base is declared first and thus destroyed last, when the platform and the
// clock are gone too.
class DiagnosticsLoggerTest : public testing::Test {
protected:
    DiagnosticsLoggerTest() { Platform.LocalAppData = Base.Path(); }

    std::wstring Folder() const { return Base.Path() + L"\\Z9 Izeva Vuvida\\diagnostics"; }
    // With the suffix L"_1" the name ends in _20010203_040506_<process id>_1.log; without one,
    // .log follows the process id directly.
    std::wstring ExpectedPath(const std::wstring& suffix = L"") const {
        return Folder() + L"\\" + kPrefix + L"_20010203_040506_" + std::to_wstring(GetCurrentProcessId()) + suffix +
               L".log";
    }
    static std::vector<std::wstring> HeaderLines() { return {L"Test header | Diagnostics", L"second line", L""}; }
    static std::vector<std::wstring> WithHeader(std::vector<std::wstring> lines) {
        std::vector<std::wstring> all = HeaderLines();
        all.insert(all.end(), lines.begin(), lines.end());
        return all;
    }

    z9test::TempFolder Base;
    TestPlatform Platform;
    testsupport::RecordingClock Pauses;  // the batching pause
};

TEST_F(DiagnosticsLoggerTest, FileHoldsMarkHeaderThenLinesWithCrLf) {
    std::wstring path;
    {
        DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, Platform, Pauses);
        logger.Enqueue(L"[01:02:03.004] FIRST | key=1");
        logger.Enqueue(L"SECOND");
        // Fetched inside the block because the logger is gone by the time the file is read.
        path = logger.GetLogPath();
    }  // the destructor lets the writer drain
    EXPECT_EQ(path, ExpectedPath());
    // Compared as raw bytes, so the UTF-16 little-endian mark, the CR LF pairs and the absence of
    // anything after the last line are all checked.
    const std::string expected = std::string("\xFF\xFE") + z9test::Utf16Bytes(kHeader) +
                                 z9test::Utf16Bytes(L"[01:02:03.004] FIRST | key=1\r\nSECOND\r\n");
    EXPECT_EQ(z9test::ReadFileBytes(path), expected);
    EXPECT_EQ(Pauses.SleepsSoFar().at(0), DiagnosticsLogger::kBatchPauseMs);
}

// The sources are tried in the order platform folder, LOCALAPPDATA, temporary folder. C:\nowhere
// stands in sources that come later than the expected one, so using it would show up as a wrong
// path. Trailing separators, however many and of either kind, must not reach the result.
TEST_F(DiagnosticsLoggerTest, BaseFolderComesFromTheFirstSourceThatGivesOne) {
    struct Case {
        const char* Name;
        std::optional<std::wstring> LocalAppData;
        std::optional<std::wstring> Environment;
        std::optional<std::wstring> Temp;
    };
    const std::wstring base = Base.Path();
    const Case cases[] = {
        {"local application data", base, L"C:\\nowhere", L"C:\\nowhere"},
        {"one trailing backslash", base + L"\\", std::nullopt, std::nullopt},
        {"mixed trailing separators", base + L"\\/\\//", std::nullopt, std::nullopt},
        {"environment variable", std::nullopt, base + L"/", L"C:\\nowhere"},
        {"temporary folder", std::nullopt, std::nullopt, base + L"\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this the file of the previous case would still hold the plain name, and the
        // logger would move on to the suffix _1.
        std::filesystem::remove_all(Folder());
        TestPlatform platform;
        platform.LocalAppData = c.LocalAppData;
        platform.Temp = c.Temp;
        // A null value removes the variable, so the real one of the machine cannot step in for a
        // case that leaves it out.
        SetEnvironmentVariableW(L"LOCALAPPDATA", c.Environment ? c.Environment->c_str() : nullptr);
        DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, platform, Pauses);
        // No line has been queued and Start has not been called: asking for the path is itself
        // enough to start the logger and create the file.
        EXPECT_EQ(logger.GetLogPath(), ExpectedPath());
        EXPECT_TRUE(z9test::FileExists(ExpectedPath()));
        logger.Stop();
    }
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
}

TEST_F(DiagnosticsLoggerTest, StartFailuresLeaveNoFileAndAreRetried) {
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    TestPlatform platform;
    // Together with the removed variable and the unset LocalAppData this leaves no source for a
    // base folder.
    platform.Temp = L"";
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, platform, Pauses);
    logger.Enqueue(L"LOST");
    EXPECT_EQ(logger.GetLogPath(), L"");

    // A base below a file: the diagnostics folder cannot be created.
    const std::wstring blocker = Base.File(L"blocker");
    ASSERT_TRUE(z9test::WriteFileBytes(blocker, "x"));
    platform.LocalAppData = blocker;
    EXPECT_FALSE(logger.Start());
    EXPECT_EQ(logger.GetLogPath(), L"");
    EXPECT_FALSE(z9test::FileExists(Folder()));

    platform.LocalAppData = Base.Path();
    logger.Enqueue(L"KEPT");
    logger.Stop();
    // LOST is missing: a line queued while the start fails is dropped, not held back for the next
    // successful start.
    EXPECT_EQ(ReadLogLines(ExpectedPath()), WithHeader({L"KEPT"}));
}

TEST_F(DiagnosticsLoggerTest, NamesOfOneSecondTakeSuffixesUpToSixtyThree) {
    DiagnosticsLogger first(OnSession(), kPrefix, kHeader, Platform, Pauses);
    DiagnosticsLogger second(OnSession(), kPrefix, kHeader, Platform, Pauses);
    // Construction takes no name yet; the order of these two calls decides who gets the plain one.
    EXPECT_EQ(first.GetLogPath(), ExpectedPath());
    EXPECT_EQ(second.GetLogPath(), ExpectedPath(L"_1"));
    // Fills 61 names. With the plain name and _1 already in use, 63 of the 64 are taken and _63 is
    // the last one free.
    for (int taken = 2; taken <= 62; ++taken) {
        ASSERT_TRUE(z9test::WriteFileBytes(ExpectedPath(L"_" + std::to_wstring(taken)), "taken"));
    }
    DiagnosticsLogger last(OnSession(), kPrefix, kHeader, Platform, Pauses);
    EXPECT_EQ(last.GetLogPath(), ExpectedPath(L"_63"));

    DiagnosticsLogger refused(OnSession(), kPrefix, kHeader, Platform, Pauses);
    refused.Enqueue(L"NOWHERE");
    EXPECT_EQ(refused.GetLogPath(), L"");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(Folder())) {
        ++files;
    }
    // 2 logs, 61 placeholders and the _63 log make 64, so the refused logger has added no file of
    // its own.
    EXPECT_EQ(files, DiagnosticsLogger::kNameAttempts);
    EXPECT_FALSE(z9test::FileExists(ExpectedPath(L"_64")));
}

TEST_F(DiagnosticsLoggerTest, ShortHeaderWriteFailsTheStartAndKeepsThePartialFile) {
    int writes = 0;
    // The shortened write still returns true, so the logger can notice the fault only by comparing
    // the written count with the size it asked for.
    Platform.Write = [&](HANDLE file, const void* data, DWORD size, DWORD* written) {
        // The byte-order mark goes through, the header only by half.
        return ::WriteFile(file, data, ++writes == 2 ? size / 2 : size, written, nullptr) != FALSE;
    };
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, Platform, Pauses);
    EXPECT_FALSE(logger.Start());
    const std::wstring header(kHeader);
    // The header has 42 characters, 84 bytes; half of that is 42 bytes or 21 characters. An odd
    // number of characters would cut one in two and break this comparison.
    EXPECT_EQ(z9test::ReadFileBytes(ExpectedPath()),
              "\xFF\xFE" + z9test::Utf16Bytes(header.substr(0, header.size() / 2)));

    // The next line tries again under the next free name.
    Platform.Write = nullptr;
    logger.Enqueue(L"AFTER");
    EXPECT_EQ(logger.GetLogPath(), ExpectedPath(L"_1"));
    logger.Stop();
    EXPECT_EQ(ReadLogLines(ExpectedPath(L"_1")), WithHeader({L"AFTER"}));
}

TEST_F(DiagnosticsLoggerTest, FloodInOneBatchKeepsTheQueueLimitAndReportsTheRestFirst) {
    // With the pause held, the writer takes nothing from the queue, which makes the number of
    // dropped lines exact.
    Pauses.Hold();
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, Platform, Pauses);
    for (int i = 0; i < 5000; ++i) {
        logger.Enqueue(L"LINE | n=" + std::to_wstring(i));
    }
    EXPECT_EQ(logger.GetQueueLength(), DiagnosticsLogger::kQueueLimit);
    Pauses.Release();
    logger.Stop();

    // 5000 lines minus the limit of 4096 leaves 904. The newest lines are the ones dropped, yet
    // their count is written ahead of the lines that were kept.
    std::vector<std::wstring> expected = {L"[LOGGER] LOG_QUEUE_DROPPED | count=904"};
    for (int i = 0; i < 4096; ++i) {
        expected.push_back(L"LINE | n=" + std::to_wstring(i));
    }
    EXPECT_EQ(ReadLogLines(ExpectedPath()), WithHeader(expected));

    // After Stop nothing is queued, counted or written.
    for (int i = 0; i < 10; ++i) {
        logger.Enqueue(L"LATE");
    }
    EXPECT_EQ(logger.GetQueueLength(), 0u);
    EXPECT_EQ(ReadLogLines(ExpectedPath()), WithHeader(expected));
}

TEST_F(DiagnosticsLoggerTest, StopOnALoggerThatNeverStartedLeavesNoFile) {
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, Platform, Pauses);
    logger.Stop();
    logger.Enqueue(L"LATE");
    // Stop is final even when nothing had started: a later Start is refused.
    EXPECT_FALSE(logger.Start());
    EXPECT_FALSE(z9test::FileExists(Folder()));
    EXPECT_TRUE(Pauses.SleepsSoFar().empty());
}

TEST_F(DiagnosticsLoggerTest, LinesAreRefusedWithoutASwitchedOnSession) {
    DiagnosticsSession off;
    DiagnosticsLogger withOffSession(&off, kPrefix, kHeader, Platform, Pauses);
    DiagnosticsLogger withoutSession(nullptr, kPrefix, kHeader, Platform, Pauses);
    withOffSession.Enqueue(L"OFF");
    withoutSession.Enqueue(L"NONE");
    EXPECT_FALSE(z9test::FileExists(Folder()));
}

TEST_F(DiagnosticsLoggerTest, FailedWriteEndsTheWriterAndKeepsWhatIsWritten) {
    const UniqueHandle failed(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Platform.OnWriteOf(L"SECOND\r\n", [&] {
        SetEvent(failed.Get());
        // Set after SetEvent, since that call may change the last error itself.
        SetLastError(ERROR_DISK_FULL);
        return false;
    });
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, Platform, Pauses);
    logger.Enqueue(L"FIRST");
    logger.Enqueue(L"SECOND");
    logger.Enqueue(L"THIRD");
    ASSERT_EQ(WaitForSingleObject(failed.Get(), 10000), WAIT_OBJECT_0);

    // The writer is gone: the queue fills to its limit and nothing more reaches the file.
    for (int i = 0; i < 5000; ++i) {
        // 5000 exceeds the limit, so the queue ends up full whether or not THIRD was still in it
        // when the writer ended.
        logger.Enqueue(L"UNWRITTEN");
    }
    EXPECT_EQ(logger.GetQueueLength(), DiagnosticsLogger::kQueueLimit);
    logger.Stop();
    EXPECT_EQ(ReadLogLines(ExpectedPath()), WithHeader({L"FIRST"}));
}

TEST_F(DiagnosticsLoggerTest, StopCancelsAWriteThatIsBlocked) {
    UniqueHandle pipeRead;
    UniqueHandle pipeWrite;
    // The write end stays open and unused for the whole test. Closing it would end the read with a
    // broken pipe instead of leaving it blocked.
    ASSERT_TRUE(CreatePipe(pipeRead.Put(), pipeWrite.Put(), nullptr, 0));
    const UniqueHandle blocked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Platform.OnWriteOf(L"STUCK\r\n", [&] {
        // A synchronous read that no data will ever end stands for a stalled disk.
        SetEvent(blocked.Get());
        char byte;
        DWORD read = 0;
        return ReadFile(pipeRead.Get(), &byte, 1, &read, nullptr) != FALSE;
    });
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, Platform, Pauses);
    logger.Enqueue(L"WRITTEN");
    logger.Enqueue(L"STUCK");
    logger.Enqueue(L"NEVER");
    ASSERT_EQ(WaitForSingleObject(blocked.Get(), 10000), WAIT_OBJECT_0);
    // The event is set just before the read starts, so it alone does not prove that there is I/O
    // to cancel.
    Sleep(200);  // lets the writer enter the read before Stop cancels it

    logger.Stop();
    EXPECT_EQ(Platform.StopWaitMs, DiagnosticsLogger::kStopLimitMs);
    // The cancelled read returns false, which counts as a failed write: STUCK is not in the file,
    // and the writer does not go on to NEVER.
    EXPECT_EQ(ReadLogLines(ExpectedPath()), WithHeader({L"WRITTEN"}));
}

// Run in a child process by the test below: Stop ends the process.
TEST_F(DiagnosticsLoggerTest, DISABLED_ChildStopsAWriterThatCannotBeCancelled) {
    wchar_t report[MAX_PATH] = {};
    // The variable is set by the parent test; run on its own, the test stops here.
    ASSERT_GT(GetEnvironmentVariableW(L"Z9_TEST_STOP_REPORT", report, MAX_PATH), 0u);
    struct ReportingPlatform : TestPlatform {
        std::wstring ReportPath;
        void Append(const std::wstring& text) {
            std::string bytes = z9test::ReadFileBytes(ReportPath) + z9test::Utf16Bytes(text);
            z9test::WriteFileBytes(ReportPath, bytes);
        }
        // Answers at once without waiting, so the timeout path runs without the real delay. It
        // also bypasses the base class's exit with code 9.
        DWORD WaitForThread(HANDLE, DWORD milliseconds) override {
            Append(L"wait=" + std::to_wstring(milliseconds) + L"\n");
            return WAIT_TIMEOUT;  // the limit has passed
        }
        void DebugOutput(const std::wstring& text) override { Append(text); }
    } platform;
    platform.ReportPath = report;
    platform.LocalAppData = Base.Path();
    const UniqueHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const UniqueHandle blocked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    platform.OnWriteOf(L"STUCK\r\n", [&] {
        SetEvent(blocked.Get());
        WaitForSingleObject(never.Get(), INFINITE);  // no I/O to cancel
        return false;
    });
    DiagnosticsLogger logger(OnSession(), kPrefix, kHeader, platform, Pauses);
    logger.Enqueue(L"STUCK");
    ASSERT_EQ(WaitForSingleObject(blocked.Get(), 10000), WAIT_OBJECT_0);
    // Queued only after the writer is stuck, so both lines are still waiting when Stop reports the
    // queue length.
    logger.Enqueue(L"PENDING 1");
    logger.Enqueue(L"PENDING 2");
    logger.Stop();
    ADD_FAILURE() << "Stop returned although the writer is still running";
}

TEST(DiagnosticsLoggerStop, EndsTheProcessWhenTheWriterOutlastsTheLimit) {
    z9test::TempFolder folder;
    const std::wstring report = folder.File(L"stop-report.txt");
    // Set before the start because the child inherits a copy of the environment made at that
    // moment.
    SetEnvironmentVariableW(L"Z9_TEST_STOP_REPORT", report.c_str());
    z9test::ChildProcess child;
    ASSERT_TRUE(
        child.Start(L"--gtest_also_run_disabled_tests "
                    L"--gtest_filter=DiagnosticsLoggerTest.DISABLED_ChildStopsAWriterThatCannotBeCancelled"));
    DWORD exitCode = 1;
    ASSERT_TRUE(child.WaitForExit(60000, exitCode));
    SetEnvironmentVariableW(L"Z9_TEST_STOP_REPORT", nullptr);

    // Not proof on its own: a filter that matches no test also exits with 0. The report checked
    // below shows that the child really reached Stop.
    EXPECT_EQ(exitCode, 0u);
    const std::string bytes = z9test::ReadFileBytes(report);
    std::wstring text(bytes.size() / 2, L'\0');
    memcpy(text.data(), bytes.data(), text.size() * sizeof(wchar_t));
    // The first line comes from WaitForThread, the second from DebugOutput. The text is compared
    // in pieces because the thread id differs from run to run.
    const std::wstring prefix = L"wait=1500\n[Q9] LOGGER_STOP_TIMEOUT | worker_stage=4 | worker_tid=";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix) << std::string(bytes);
    const std::wstring rest = text.substr(prefix.size());
    const size_t bar = rest.find(L" | queue=");
    ASSERT_NE(bar, std::wstring::npos);
    EXPECT_GT(std::stoul(rest.substr(0, bar)), 0ul) << "worker_tid";
    // Counts PENDING 1 and PENDING 2; STUCK has already left the queue. Comparing to the end of
    // the text also shows that nothing was reported afterwards.
    EXPECT_EQ(rest.substr(bar), L" | queue=2\r\n");
}

}  // namespace
