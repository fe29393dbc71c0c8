// The session on the real platform: its log file in the user's local application
// data folder, the lines of the switch, the early ring, Close, and many threads
// logging while the writer writes and while the session closes.
#include "diagnostics/DiagnosticsSession.h"

#include "LogFileText.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <atomic>
#include <cwctype>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using z9test::ReadLogLines;

// The folder is worked out here from the shell's local application data path instead of being
// asked of the session, so the comparison with the log's parent folder below is an independent
// check.
std::wstring DiagnosticsFolder() {
    wchar_t base[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
    return std::wstring(base) + L"\\Z9 Izeva Vuvida\\diagnostics";
}

// Counts the entries of the folder through the error_code forms of the iterator, so a folder that
// does not exist yet gives 0 instead of an exception.
size_t LogFileCount() {
    std::error_code error;
    size_t count = 0;
    for (std::filesystem::directory_iterator it(DiagnosticsFolder(), error), end; !error && it != end;
         it.increment(error)) {
        ++count;
    }
    return count;
}

bool IsDigits(const std::wstring& text, size_t from, size_t count) {
    // Tested first so that the loop stays inside the text; a text that is too short is a plain
    // false.
    if (text.size() < from + count) {
        return false;
    }
    for (size_t i = from; i < from + count; ++i) {
        if (!std::iswdigit(text[i])) {
            return false;
        }
    }
    return true;
}

// Checks the "[hh:mm:ss.mmm] " time stamp at the start of a line and returns the rest.
std::wstring WithoutStamp(const std::wstring& line) {
    // The stamp takes 15 characters: the bracket at 0, digits at 1-2, 4-5, 7-8 and 10-12,
    // separators at 3, 6 and 9, then "] " at 13-14. The length test comes first and protects the
    // index reads after it.
    const bool stamped = line.size() >= 15 && line[0] == L'[' && IsDigits(line, 1, 2) && line[3] == L':' &&
                         IsDigits(line, 4, 2) && line[6] == L':' && IsDigits(line, 7, 2) && line[9] == L'.' &&
                         IsDigits(line, 10, 3) && line.compare(13, 2, L"] ") == 0;
    EXPECT_TRUE(stamped) << "no time stamp: " << std::string(line.begin(), line.end());
    // Without a stamp the line comes back whole, because it may be shorter than 15 characters and
    // substr(15) would then throw.
    return stamped ? line.substr(15) : line;
}

// An empty text passes, which is why the caller checks the length of 64 separately.
bool IsLowerHex(const std::wstring& text) {
    for (wchar_t c : text) {
        if (!std::iswdigit(c) && (c < L'a' || c > L'f')) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST(DiagnosticsSession, SessionNeverSwitchedOnWritesNoFile) {
    const size_t before = LogFileCount();
    {
        DiagnosticsSession session;
        session.Log(L"ORDINARY");
        session.LogOrBuffer(L"EARLY_EVENT");
        EXPECT_EQ(session.GetLogPath(), L"");
        session.Close();
        EXPECT_EQ(session.GetLogPath(), L"");
    }
    // Taken after the inner scope, so a file made by the constructor, the buffered line, Close or
    // the destructor would raise the count. Comparing with a count from before allows for logs of
    // earlier runs.
    EXPECT_EQ(LogFileCount(), before);
}

TEST(DiagnosticsSession, SwitchWritesHeaderSessionLinesAndTheNewestEarlyLines) {
    DiagnosticsSession session;
    session.Log(L"DROPPED_WHILE_OFF");
    // 130 early lines go in and 128 are expected back, so n=0 and n=1 must have been pushed out by
    // the newer ones.
    for (int i = 0; i < 130; ++i) {
        session.LogOrBuffer(L"EARLY_EVENT | n=" + std::to_wstring(i));
    }
    session.ToggleFromHotkey();  // on, display shown
    const std::wstring path = session.GetLogPath();
    ASSERT_FALSE(path.empty());
    session.ToggleFromHotkey();  // hidden
    session.ToggleFromHotkey();  // shown again
    session.LogOrBuffer(L"AFTER_SWITCH");
    session.Close();

    const std::vector<std::wstring> closed = ReadLogLines(path);
    // 4 header lines, 3 from the switch, 128 replayed and 4 later ones make 139. It is an ASSERT
    // because the checks below index into the vector.
    ASSERT_GE(closed.size(), 4u + 3 + 128 + 4);

    // Header: the identity of the build, then the two fixed lines and an empty one.
    const std::wstring idPrefix = L"Z9 Izeva Vuvida 2.15.1 | source_sha256=";
    ASSERT_EQ(closed[0].substr(0, idPrefix.size()), idPrefix);
    const std::wstring sha = closed[0].substr(idPrefix.size(), 64);
    EXPECT_EQ(sha.size(), 64u);
    EXPECT_TRUE(IsLowerHex(sha));
    EXPECT_EQ(closed[0], idPrefix + sha + L" | Diagnostics");
    EXPECT_EQ(closed[1], L"Ctrl+Shift+I starts logging and toggles the HUD; hiding it does not stop collection.");
    EXPECT_EQ(closed[2], L"Reported NVIDIA effects are verified only when the renderer reports activation.");
    EXPECT_EQ(closed[3], L"");

    // The file name carries the same identity, the date and time, and the process id.
    const std::wstring name = std::filesystem::path(path).filename().wstring();
    EXPECT_EQ(std::filesystem::path(path).parent_path().wstring(), DiagnosticsFolder());
    const std::wstring namePrefix = L"Z9IzevaVuvida_2.15.1_" + sha.substr(0, 12) + L"_";
    ASSERT_EQ(name.substr(0, namePrefix.size()), namePrefix);
    // 8 digits, an underscore and 6 digits fill offsets 0 to 14 after the prefix, so the process
    // id part starts at 15.
    EXPECT_TRUE(IsDigits(name, namePrefix.size(), 8) && name[namePrefix.size() + 8] == L'_' &&
                IsDigits(name, namePrefix.size() + 9, 6));
    EXPECT_EQ(name.substr(namePrefix.size() + 15), L"_" + std::to_wstring(GetCurrentProcessId()) + L".log");

    // Walks the file one line at a time; together with the final comparison of this index and the
    // size, it leaves no room for an extra line such as DROPPED_WHILE_OFF.
    size_t at = 4;
    EXPECT_EQ(WithoutStamp(closed[at++]), L"BUILD_ID | " + idPrefix + sha);
    EXPECT_EQ(WithoutStamp(closed[at++]), L"DIAG_STATE | ON | Ctrl+Shift+I");
    EXPECT_EQ(WithoutStamp(closed[at++]), L"SESSION | log=" + path);
    for (int i = 2; i < 130; ++i, ++at) {
        // A replayed line carries two stamps: an outer one in front of "EARLY | " and, after those
        // 8 characters, the buffered line's own.
        const std::wstring replayed = WithoutStamp(closed[at]);
        ASSERT_EQ(replayed.substr(0, 8), L"EARLY | ");
        EXPECT_EQ(WithoutStamp(replayed.substr(8)), L"EARLY_EVENT | n=" + std::to_wstring(i));
    }
    EXPECT_EQ(WithoutStamp(closed[at++]), L"DIAG_HUD | state=HIDDEN");
    EXPECT_EQ(WithoutStamp(closed[at++]), L"DIAG_HUD | state=VISIBLE");
    EXPECT_EQ(WithoutStamp(closed[at++]), L"AFTER_SWITCH");
    EXPECT_EQ(WithoutStamp(closed[at++]), L"SESSION | shutdown");
    EXPECT_EQ(at, closed.size());

    // Closed: nothing more is written, the path is gone, a press does nothing.
    session.Log(L"AFTER_CLOSE");
    session.LogOrBuffer(L"AFTER_CLOSE");
    session.ToggleFromHotkey();
    session.Close();
    EXPECT_EQ(session.GetLogPath(), L"");
    EXPECT_EQ(ReadLogLines(path), closed);
}

TEST(DiagnosticsSession, ManyThreadsLogWhileTheWriterWritesAndWhileTheSessionCloses) {
    constexpr int kProducers = 8;
    auto session = std::make_unique<DiagnosticsSession>();
    std::atomic<bool> running{true};
    std::atomic<int> afterSwitch{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < kProducers; ++t) {
        producers.emplace_back([&, t] {
            for (int n = 0; running; ++n) {
                const std::wstring text = L"PRODUCER | t=" + std::to_wstring(t) + L" | n=" + std::to_wstring(n);
                if (n % 16 == 0) {
                    session->LogOrBuffer(text);
                } else {
                    session->Log(text);
                }
                if (n % 64 == 0) {
                    afterSwitch.fetch_add(1);
                    Sleep(1);
                }
            }
        });
    }
    Sleep(20);
    session->ToggleFromHotkey();
    const std::wstring path = session->GetLogPath();
    ASSERT_FALSE(path.empty());
    // Zeroed after the switch so that the wait measures calls made while the log is on. A producer
    // adds 1 per 64 calls, so 400 stands for roughly 25,000 calls.
    afterSwitch = 0;
    while (afterSwitch < 8 * 50) {
        Sleep(5);
    }
    session->Close();  // the producers keep logging through Stop and after it
    const std::string bytesAtClose = z9test::ReadFileBytes(path);
    Sleep(50);
    running = false;
    for (std::thread& producer : producers) {
        producer.join();
    }
    EXPECT_EQ(z9test::ReadFileBytes(path), bytesAtClose) << "lines reached the file after Close";
    // Destroyed after the joins, since the producers reach the session through this pointer.
    session.reset();

    const std::vector<std::wstring> lines = ReadLogLines(path);
    ASSERT_GT(lines.size(), 4u);
    std::map<int, int> lastLive;  // producer -> last n written directly
    int live = 0;
    for (size_t i = 4; i < lines.size(); ++i) {
        // The notice about dropped lines has no time stamp and would fail WithoutStamp, so it is
        // passed over first.
        if (lines[i].rfind(L"[LOGGER] LOG_QUEUE_DROPPED | count=", 0) == 0) {
            continue;
        }
        const std::wstring text = WithoutStamp(lines[i]);
        int t = 0;
        int n = 0;
        // Replayed lines begin with "EARLY | " and do not match, so what is counted here was
        // written live.
        if (swscanf(text.c_str(), L"PRODUCER | t=%d | n=%d", &t, &n) == 2) {
            ++live;
            auto last = lastLive.find(t);
            // The numbers of a producer must rise but may skip, because the queue can drop lines.
            EXPECT_TRUE(last == lastLive.end() || last->second < n) << "producer " << t << " out of order at " << n;
            lastLive[t] = n;
        }
    }
    EXPECT_GT(live, 8 * 50);
    EXPECT_EQ(lastLive.size(), static_cast<size_t>(kProducers));
    // No producer's line follows the shutdown line, however close to the close it came.
    std::wstring last;
    for (const std::wstring& line : lines) {
        if (line.rfind(L"[LOGGER] LOG_QUEUE_DROPPED | count=", 0) != 0) last = line;
    }
    EXPECT_EQ(WithoutStamp(last), L"SESSION | shutdown");
}
