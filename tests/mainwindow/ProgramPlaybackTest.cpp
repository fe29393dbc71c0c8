// The real Z9IzevaVuvida.exe started with a stand-in clip, as scripts/run.sh does: under
// Wine the player's own output is refused, the poll falls back to libVLC's native output
// prepared on a worker, the window shows changing pictures, and the close leaves the
// clip's resume record.
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackStateStore.h"

#include "ChildProcess.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

std::wstring ProgramPath() { return z9test::ProgramFolder() + L"\\Z9IzevaVuvida.exe"; }

HWND WaitForShownWindow(DWORD processId, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (GetTickCount64() < end) {
        HWND window = FindWindowW(L"Z9IzevaVuvidaHost", nullptr);
        DWORD owner = 0;
        if (window && GetWindowThreadProcessId(window, &owner) && owner == processId && IsWindowVisible(window)) {
            return window;
        }
        Sleep(50);
    }
    return nullptr;
}

// The window's client area as the screen shows it, 0x00RRGGBB per pixel.
std::vector<std::uint32_t> CaptureClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const int width = client.right, height = client.bottom;
    if (width <= 0 || height <= 0) return {};
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
        GdiFlush();
        const auto* data = static_cast<const std::uint32_t*>(bits);
        pixels.assign(data, data + static_cast<size_t>(width) * height);
        for (std::uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The centre pixel: where the video is, away from any chrome.
std::uint32_t Centre(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const std::vector<std::uint32_t> pixels = CaptureClient(window);
    if (pixels.empty()) return 0xFFFFFFFF;
    return pixels[static_cast<size_t>(client.bottom / 2) * client.right + client.right / 2];
}

}  // namespace

TEST(ProgramPlayback, AClipPlaysWithChangingPicturesAndLeavesItsResumeRecordOnClose) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\nwidth=640\nheight=360\n"));
    MediaFileIdentity identity;
    ASSERT_TRUE(ProbeMediaFileIdentity(clip, identity));

    z9test::ChildProcess program;
    ASSERT_TRUE(program.StartProgram(ProgramPath(), L"\"" + clip + L"\""));
    HWND window = WaitForShownWindow(program.Id(), 30000);
    ASSERT_NE(window, nullptr);

    // Within a few seconds the centre shows frames of the clip, changing from one look to the next.
    std::vector<std::uint32_t> seen;
    const ULONGLONG end = GetTickCount64() + 20000;
    while (GetTickCount64() < end) {
        const std::uint32_t pixel = Centre(window);
        if (seen.empty() || seen.back() != pixel) seen.push_back(pixel);
        if (seen.size() >= 4) break;
        Sleep(250);
    }
    EXPECT_GE(seen.size(), 4u) << "the picture did not change";
    Sleep(3000);  // past the 3 s resume floor of the record

    ASSERT_TRUE(PostMessageW(window, WM_CLOSE, 0, 0));
    DWORD exitCode = 1234;
    ASSERT_TRUE(program.WaitForExit(30000, exitCode));
    EXPECT_EQ(exitCode, 0u);

    PlaybackStateRecord record;
    ASSERT_TRUE(PlaybackStateStore::TryLoad(identity, record)) << "no resume record after the close";
    EXPECT_GT(record.PositionUs, 0);
    EXPECT_EQ(record.DurationUs, 600000 * 1000LL);
    EXPECT_FALSE(record.Completed);
}
