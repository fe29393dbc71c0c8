// Starts the real Z9IzevaVuvida.exe, finds its window and closes it; and reads the
// resources the program carries (manifest, version block, icon, welcome art).
#include "ChildProcess.h"
#include "TestFolders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

std::wstring ProgramPath() { return z9test::ProgramFolder() + L"\\Z9IzevaVuvida.exe"; }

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
    HMODULE Module =
        LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ~ProgramImage() {
        if (Module) FreeLibrary(Module);
    }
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
    DWORD exitCode = 1234;
    ASSERT_TRUE(program.WaitForExit(30000, exitCode)) << "the program did not exit";
    EXPECT_EQ(exitCode, 0u);
}

TEST(ProgramResources, ManifestAsksForPerMonitorV2LongPathsCommonControls6AndAsInvoker) {
    ProgramImage image;
    ASSERT_NE(image.Module, nullptr);
    const std::string manifest = image.Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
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
    std::string block(size, '\0');
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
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
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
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
    const unsigned count = static_cast<unsigned char>(group[4]) | (static_cast<unsigned char>(group[5]) << 8);
    EXPECT_EQ(count, 9u);
    HICON large = static_cast<HICON>(LoadImageW(image.Module, MAKEINTRESOURCEW(101), IMAGE_ICON, 256, 256, 0));
    EXPECT_NE(large, nullptr);
    if (large) DestroyIcon(large);
}
