// Path comparison, File Explorer's start and the GPU cycle, as tables of their rules.
#include "common/GpuPreference.h"
#include "common/PathCompare.h"
#include "common/ShellLaunch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows differ in case, slash direction, dot segments or doubled separators, and still name the
// same path. An empty path equals nothing, not even another empty one.
TEST(PathCompare, CaseSeparatorsAndDotSegments) {
    const struct {
        const wchar_t* A;
        const wchar_t* B;
        bool Same;
    } cases[] = {
        {L"C:\\Videos", L"c:\\videos", true},
        {L"C:\\Videos\\Sub", L"C:/Videos/Sub", true},
        {L"C:\\Videos\\.\\Sub", L"C:\\Videos\\Sub", true},
        {L"C:\\Videos\\x\\..\\Sub", L"C:\\Videos\\Sub", true},
        {L"C:\\\\Videos\\\\Sub", L"C:\\Videos\\Sub", true},
        {L"C:\\Videos", L"C:\\Videos\\", false},  // a trailing separator is kept
        {L"C:\\Videos", L"D:\\Videos", false},
        {L"", L"", false},
        {L"C:\\Videos", L"", false},
        {L"Videos", L"videos", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SamePathNormalized(c.A, c.B), c.Same) << c.A << L" | " << c.B;
        // This is not the plain opposite of the check above: with an empty second path both
        // functions answer false.
        EXPECT_EQ(DifferentPathNormalized(c.A, c.B), c.B[0] != L'\0' && !c.Same) << c.A << L" | " << c.B;
    }
    EXPECT_TRUE(EqualsIgnoreCase(L"", L""));
    EXPECT_TRUE(EqualsIgnoreCase(L"AbC", L"aBc"));
    EXPECT_FALSE(EqualsIgnoreCase(L"abc", L"abcd"));
}

TEST(NextCycleMode, CyclesThroughTheThreeChoices) {
    // 2 wraps round to 0. Values outside the range behave as if limited to 0..2 first: 7 acts as 2
    // and gives 0, -3 acts as 0 and gives 1.
    const int cases[][2] = {{0, 1}, {1, 2}, {2, 0}, {7, 0}, {-3, 1}};
    for (const auto& c : cases) EXPECT_EQ(NextCycleMode(c[0]), c[1]) << c[0];
}

// Stands in for the shell call. Its state is static because a plain function pointer carries no
// object, so each row must clear the calls and set the answer.
struct ShellRecorder {
    static inline std::vector<std::wstring> Calls;
    static inline INT_PTR Answer = 42;
    static HINSTANCE WINAPI Run(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
        Calls.push_back(std::wstring(verb) + L"|" + file + L"|" + parameters + L"|" + (directory ? L"dir" : L"") +
                        L"|" + std::to_wstring(show));
        // ShellExecute reports success with a value above 32, so 42 means started and 32 is the
        // highest failure.
        return reinterpret_cast<HINSTANCE>(Answer);
    }
};

TEST(ShowInExplorer, RunsTheWindowsExplorerOrRefuses) {
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    // The expected program is the full path in the Windows directory, so a bare explorer.exe,
    // which would be searched for, fails the comparison.
    const std::wstring explorer = std::wstring(windows) + L"\\explorer.exe";
    const struct {
        // Refused paths are the empty one, one with a quote, which would end the quoted argument
        // early, and one with a null character inside: the length 6 keeps the null and the x after
        // it.
        std::wstring Path;
        bool Select;
        INT_PTR Answer;
        bool Started;
        std::wstring Call;  // empty: nothing started
    } cases[] = {
        {L"C:\\v\\a.mp4", true, 42, true, L"open|" + explorer + L"|/select,\"C:\\v\\a.mp4\"||1"},
        {L"C:\\v", false, 42, true, L"open|" + explorer + L"|\"C:\\v\"||1"},
        {L"C:\\v", false, 32, false, L"open|" + explorer + L"|\"C:\\v\"||1"},  // the shell's failure
        {L"", true, 42, false, L""},
        {L"C:\\v\\a\".mp4", true, 42, false, L""},
        {std::wstring(L"C:\\v\0x", 6), true, 42, false, L""},
    };
    for (const auto& c : cases) {
        ShellRecorder::Calls.clear();
        ShellRecorder::Answer = c.Answer;
        EXPECT_EQ(ShowInExplorer(nullptr, c.Path, c.Select, &ShellRecorder::Run), c.Started) << c.Path;
        // Comparing the whole list also shows that a refused path made no call and an accepted one
        // made exactly one.
        EXPECT_EQ(ShellRecorder::Calls, c.Call.empty() ? std::vector<std::wstring>{} : std::vector{c.Call}) << c.Path;
    }
}

}  // namespace
