// ReadSmallTextFile on real files under Wine: its limit, what is not a disk file, and a file
// that grows while it is read.
#include "common/SmallTextFile.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(SmallTextFile, TakesWholeFilesUpToTheLimit) {
    z9test::TempFolder folder;
    const struct {
        size_t Size;
        size_t Limit;
        bool Read;
    } cases[] = {{0, 2048, false},    {1, 2048, true},      {2048, 2048, true},
                 {2049, 2048, false}, {70000, 70000, true}, {70001, 70000, false}};
    for (const auto& c : cases) {
        std::string bytes = "\xEF\xBB\xBF x\r\n";
        while (bytes.size() < c.Size) bytes += static_cast<char>('a' + bytes.size() % 26);
        bytes.resize(c.Size);
        ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"f.txt"), bytes));
        EXPECT_EQ(ReadSmallTextFile(folder.File(L"f.txt"), c.Limit), c.Read ? bytes : std::string()) << c.Size;
    }
    EXPECT_EQ(ReadSmallTextFile(folder.File(L"missing.txt"), 2048), "");
    EXPECT_EQ(ReadSmallTextFile(folder.Path(), 2048), "");
}

// A writer keeps growing the file past the limit and starting it again; whatever a read
// returns is a whole prefix within the limit, never more.
TEST(SmallTextFile, AFileGrowingWhileReadNeverPassesTheLimit) {
    z9test::TempFolder folder;
    const std::wstring path = folder.File(L"growing.txt");
    constexpr size_t kLimit = 64;
    std::string pattern;
    for (size_t i = 0; i < 4 * kLimit; ++i) pattern += static_cast<char>('a' + i % 26);
    ASSERT_TRUE(z9test::WriteFileBytes(path, pattern.substr(0, 1)));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        while (!done.load()) {
            SetFilePointer(file, 1, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
            for (size_t i = 1; i < pattern.size(); ++i) {
                DWORD written = 0;
                WriteFile(file, &pattern[i], 1, &written, nullptr);
            }
        }
        CloseHandle(file);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string bytes = ReadSmallTextFile(path, kLimit);
        if (bytes.empty()) continue;
        ASSERT_LE(bytes.size(), kLimit);
        ASSERT_EQ(bytes, pattern.substr(0, bytes.size()));
    }
    done = true;
    writer.join();
}

}  // namespace
