// Starts the real Z9IzevaVuvida.exe, finds its window and closes it; and reads the
// resources the program carries (manifest, version block, icon, welcome art).
#include "ChildProcess.h"
#include "LogFileText.h"
#include "TestFolders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

// Checks the built program from outside, as a separate process or as a file on disk. The launch
// tests start it with a command line, poll until the new process shows its window, drive it with
// messages or keys, then post WM_CLOSE and judge the exit code and the log. The resource tests run
// no program code: they load the executable as data or read its version block. The launch tests
// share the user's session, log folder and single-instance name, so an instance left running by
// one would disturb the next.
std::wstring ProgramPath() { return z9test::ProgramFolder() + L"\\Z9IzevaVuvida.exe"; }

// FindWindowW yields only one window of the class, so the owner check keeps another process's
// window from being taken for this one. The result is null once the timeout has passed.
HWND WaitForShownWindow(const wchar_t* windowClass, DWORD processId, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        HWND window = FindWindowW(windowClass, nullptr);
        DWORD owner = 0;
        // The window exists a moment before it is shown: wait for both.
        if (window && GetWindowThreadProcessId(window, &owner) && owner == processId && IsWindowVisible(window)) {
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

struct ProgramImage {
    // Loading as a data file runs no entry point and resolves no imports. The handle is null on
    // failure, so each test asserts it before reading resources.
    HMODULE Module =
        LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~ProgramImage() {
        if (Module) FreeLibrary(Module);
    }
    // Copies the bytes, so the result stays valid after the module is released. A missing resource
    // gives an empty string.
    std::string Resource(LPCWSTR type, LPCWSTR name) const {
        HRSRC found = FindResourceW(Module, name, type);
        if (!found) return {};
        HGLOBAL loaded = LoadResource(Module, found);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        return bytes ? std::string(bytes, SizeofResource(Module, found)) : std::string();
    }
};

}  // namespace

TEST(ProgramSmoke, ShowsMainWindowAndExitsZeroOnClose) {
    z9test::ChildProcess program;
    ASSERT_TRUE(program.StartProgram(ProgramPath(), L"")) << "CreateProcessW failed: " << GetLastError();

    HWND window = WaitForShownWindow(L"Z9IzevaVuvidaHost", program.Id(), 30000);
    ASSERT_NE(window, nullptr) << "no window of class Z9IzevaVuvidaHost was shown";
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(title, L"Z9 Izeva Vuvida");

    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    // A start value other than 0 keeps an exit code that was never filled in from passing as
    // success.
    DWORD exitCode = 1234;
    ASSERT_TRUE(program.WaitForExit(30000, exitCode)) << "the program did not exit";
    EXPECT_EQ(exitCode, 0u);
}

TEST(ProgramResources, ManifestAsksForPerMonitorV2LongPathsCommonControls6AndAsInvoker) {
    ProgramImage image;
    ASSERT_NE(image.Module, nullptr);
    const std::string manifest = image.Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    // The longPathAware element is matched in two pieces, so attributes such as a namespace may
    // stand between its name and its value.
    for (const char* needle : {"PerMonitorV2", "<longPathAware", ">true</longPathAware>",
                               "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "level=\"asInvoker\""}) {
        EXPECT_NE(manifest.find(needle), std::string::npos) << needle;
    }
}

TEST(ProgramResources, VersionBlockNamesProductAndVersion) {
    const std::wstring path = ProgramPath();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0u);
    // VerQueryValueW hands out pointers into this buffer, so it has to outlive both `fixed` and
    // `text`.
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Each half packs two 16-bit numbers: 2 and 15 give 0x0002000F here, 1 and 0 give 0x00010000
    // below, together 2.15.1.0.
    EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 15u);
    EXPECT_EQ(fixed->dwProductVersionLS, 1u << 16);

    wchar_t* text = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"Z9 Izeva Vuvida");
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void**>(&text), &length));
    EXPECT_STREQ(text, L"2.15.1");
}

TEST(ProgramResources, WelcomeArt201IsASmall2048x1152Png) {
    ProgramImage image;
    ASSERT_NE(image.Module, nullptr);
    const std::string png = image.Resource(RT_RCDATA, MAKEINTRESOURCEW(201));
    // 24 bytes cover the 8-byte signature, the chunk's length and type, and the width and height,
    // so the fixed offsets below stay in range.
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    // PNG stores its numbers with the high byte first: 00 00 08 00 reads as 8 << 8 = 2048. The
    // unsigned casts keep bytes from 0x80 up, such as the last one of 1152 (00 00 04 80), from
    // being sign-extended.
    const auto bigEndian = [&](size_t at) {
        return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
               (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
    };
    EXPECT_EQ(bigEndian(16), 2048u);
    EXPECT_EQ(bigEndian(20), 1152u);
    EXPECT_LT(png.size(), 512u * 1024u);
}

TEST(ProgramResources, IconGroup101HasNineSizes) {
    ProgramImage image;
    ASSERT_NE(image.Module, nullptr);
    const std::string group = image.Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(101));
    ASSERT_GE(group.size(), 6u);
    // The group header is three little-endian 16-bit words, the last being the image count, so
    // nine images appear as bytes 09 00.
    const unsigned count = static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
    EXPECT_EQ(count, 9u);
    HICON large = static_cast<HICON>(LoadImageW(image.Module, MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, 0));
    EXPECT_NE(large, nullptr);
    // The icon was loaded without LR_SHARED, so the test owns it and must destroy it.
    if (large) DestroyIcon(large);
}

namespace {

// The newest diagnostics log of this prefix's user.
std::vector<std::wstring> NewestLogLines() {
    wchar_t base[MAX_PATH] = {};
    GetEnvironmentVariableW(L"LOCALAPPDATA", base, MAX_PATH);
    const std::wstring folder = std::wstring(base) + L"\\Z9 Izeva Vuvida\\diagnostics\\";
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"*.log").c_str(), &found);
    std::wstring newest;
    FILETIME newestTime{};
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // The start time is zero, so the first file found is accepted; on equal times the
            // later one listed wins.
            if (CompareFileTime(&found.ftLastWriteTime, &newestTime) >= 0) {
                newestTime = found.ftLastWriteTime;
                newest = folder + found.cFileName;
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return newest.empty() ? std::vector<std::wstring>{} : z9test::ReadLogLines(newest);
}

void PressCtrlShiftI() {
    INPUT keys[6] = {};
    const WORD codes[3] = {VK_CONTROL, VK_SHIFT, 'I'};
    for (int i = 0; i < 3; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[5 - i].type = INPUT_KEYBOARD;
        keys[5 - i].ki.wVk = codes[i];
        keys[5 - i].ki.dwFlags = KEYEVENTF_KEYUP;
    }
    SendInput(6, keys, sizeof(INPUT));
}

// Returns the exit code, -1 when the process did not start, or -2 when it did not end within 30 s;
// neither negative value matches an expected code.
int RunSecondLaunch(const std::wstring& arguments) {
    z9test::ChildProcess second;
    if (!second.StartProgram(ProgramPath(), arguments)) return -1;
    DWORD code = 1234;
    return second.WaitForExit(30000, code) ? static_cast<int>(code) : -2;
}

}  // namespace

TEST(ProgramSmoke, TheClipPassedOnReachesTheLogAfterCtrlShiftI) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"my clip.mkv");
    ASSERT_TRUE(z9test::WriteFileBytes(clip, "x"));
    z9test::ChildProcess program;
    ASSERT_TRUE(program.StartProgram(ProgramPath(), L"\"" + clip + L"\""));
    HWND window = WaitForShownWindow(L"Z9IzevaVuvidaHost", program.Id(), 30000);
    ASSERT_NE(window, nullptr);

    // The activation may come late: poll, pressing the keys once the window has the focus.
    const ULONGLONG end = GetTickCount64() + 10000;
    // SendInput reaches whichever window has the focus, so the keys wait until this one is in
    // front. Windows may refuse a foreground request, hence the repeats.
    while (GetForegroundWindow() != window && GetTickCount64() < end) {
        SetForegroundWindow(window);
        Sleep(500);
    }
    ASSERT_EQ(GetForegroundWindow(), window);
    PressCtrlShiftI();
    // Looks up the newest log afresh on each call, since the file may not exist yet. The marker
    // and the clip's path must be on the same line.
    const auto opened = [&] {
        for (const std::wstring& line : NewestLogLines()) {
            if (line.find(L"MEDIA_OPEN_BEGIN | uptime_ms=") != std::wstring::npos &&
                line.find(L" | " + clip) != std::wstring::npos)
                return true;
        }
        return false;
    };
    // The keys, the log's start and its writer all take their time on a loaded machine:
    // close only once the line is in the file.
    const ULONGLONG logEnd = GetTickCount64() + 30000;
    while (!opened() && GetTickCount64() < logEnd) Sleep(50);
    EXPECT_TRUE(opened()) << NewestLogLines().size() << " lines";
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1234;
    ASSERT_TRUE(program.WaitForExit(30000, exitCode));
    EXPECT_EQ(exitCode, 0u);

    // Read again only after the process has ended, when no more lines can follow the shutdown
    // entry.
    const std::vector<std::wstring> lines = NewestLogLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(L"SESSION | shutdown"), std::wstring::npos)
        << lines[lines.size() > 1 ? lines.size() - 2 : 0] << L"\n"
        << lines.back();
}

TEST(ProgramSmoke, SecondLaunchExitCodesAgainstARunningInstance) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"a.mp4");
    ASSERT_TRUE(z9test::WriteFileBytes(clip, "x"));
    z9test::ChildProcess first;
    ASSERT_TRUE(first.StartProgram(ProgramPath(), L""));
    HWND window = WaitForShownWindow(L"Z9IzevaVuvidaHost", first.Id(), 30000);
    ASSERT_NE(window, nullptr);
    const struct {
        const wchar_t* Name;
        std::wstring Arguments;
        int Exit;
    } cases[] = {
        {L"no argument", L"", 0},
        {L"a clip", L"\"" + clip + L"\"", 0},
        {L"not a video name", L"\"" + folder.File(L"notes.txt") + L"\"", 4},
    };
    for (const auto& c : cases) {
        // The hand-off gives a receiver 2.5 s to answer: start it once the running instance
        // answers messages again, past its own start-up work.
        DWORD_PTR answer = 0;
        // WM_NULL has no effect of its own; a nonzero result only shows that the window's thread
        // is handling messages.
        ASSERT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 30000, &answer), 0) << c.Name;
        EXPECT_EQ(RunSecondLaunch(c.Arguments), c.Exit) << c.Name;
    }
    EXPECT_TRUE(IsWindow(window));
    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1234;
    ASSERT_TRUE(first.WaitForExit(30000, exitCode));
    EXPECT_EQ(exitCode, 0u);
}

TEST(ProgramSmoke, ASingleInstanceNameHeldByAnEventEndsWithThree) {
    // Named kernel objects of different kinds share one name space, so this event blocks the name
    // for any other kind. The handle stays open until the launch has ended, because the name
    // vanishes with its last handle.
    HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, L"Local\\Z9IzevaVuvida.SingleInstance.v1");
    ASSERT_NE(squatter, nullptr);
    EXPECT_EQ(RunSecondLaunch(L""), 3);
    CloseHandle(squatter);
}
