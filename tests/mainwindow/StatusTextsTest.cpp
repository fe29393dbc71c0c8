// The file information as tables, then a real main window on the stand-in runtime.
#include "chrome/ViewerChromeState.h"
#include "mainwindow/FileInfo.h"

#include "LogFileText.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using z9test::MainWindow;

constexpr wchar_t kNotQueried[] = L"Not queried (network/removable path)";

// Drive letters of a machine with every kind of drive: F removable, D optical, N remote,
// R a RAM disk, X no root; every other one fixed.
UINT WINAPI FakeDriveType(LPCWSTR root) {
    // Only the first character decides. Case is not folded here, so f needs its own label for the
    // lower-case row of the path table below.
    switch (root[0]) {
        case L'F':
        case L'f':
            return DRIVE_REMOVABLE;
        case L'D':
            return DRIVE_CDROM;
        case L'N':
            return DRIVE_REMOTE;
        case L'R':
            return DRIVE_RAMDISK;
        case L'X':
            return DRIVE_NO_ROOT_DIR;
        default:
            return DRIVE_FIXED;
    }
}

TEST(FileInfo, NetworkOrRemovablePathsByTheirForm) {
    struct Case {
        const wchar_t* Path;
        bool Expected;
    } cases[] = {
        {L"", false},
        {L"C:\\v\\a.mkv", false},
        {L"C:/v/a.mkv", false},
        {L"f:\\a.mkv", true},
        {L"D:\\a.mkv", true},
        {L"N:\\a.mkv", true},
        {L"R:\\a.mkv", false},
        {L"X:\\a.mkv", false},
        {L"\\\\server\\share\\a.mkv", true},
        {L"\\\\.\\PhysicalDrive0", true},
        {L"\\\\?\\UNC\\server\\share\\a.mkv", true},
        {L"\\\\?\\Volume{12345678-0000-0000-0000-000000000000}\\a.mkv", true},
        {L"\\\\?\\C:\\v\\a.mkv", false},
        {L"\\\\?\\F:\\a.mkv", true},
        {L"\\\\?\\", true},
        {L"relative\\a.mkv", false},
        {L"C:", false},
        {L"C:a.mkv", false},
        {L"1:\\a.mkv", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsNetworkOrRemovablePath(c.Path, &FakeDriveType), c.Expected) << c.Path;
}

// The unit is chosen from the byte count before rounding. So 1048575 bytes stay in KiB and show as
// 1024.00, since 1048575 / 1024 is 1023.999, and one byte more becomes 1.00 MiB. GiB is the
// largest unit in the table: 5000000000000 / 1073741824 gives 4656.61.
TEST(FileInfo, SizesAtTheUnitBoundaries) {
    struct Case {
        std::uint64_t Bytes;
        const wchar_t* Text;
    } cases[] = {
        {0, L"0.00 KiB (0 bytes)"},
        {500, L"0.49 KiB (500 bytes)"},
        {1048575, L"1024.00 KiB (1048575 bytes)"},
        {1048576, L"1.00 MiB (1048576 bytes)"},
        {1073741823, L"1024.00 MiB (1073741823 bytes)"},
        {1073741824, L"1.00 GiB (1073741824 bytes)"},
        {5000000000000ull, L"4656.61 GiB (5000000000000 bytes)"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatFileSize(c.Bytes), c.Text);
}

TEST(FileInfo, MetadataIsReadOnlyForFilesOnFixedDrives) {
    z9test::TempFolder folder;
    const std::wstring file = folder.File(L"clip.mkv");
    {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        // 1500 / 1024 is 1.4648, which gives the 1.46 KiB expected below.
        const std::string bytes(1500, 'x');
        DWORD written = 0;
        WriteFile(h, bytes.data(), 1500, &written, nullptr);
        FILETIME when{};
        // The third field is the day of the week, which the conversion ignores, so 0 is fine; the
        // 29 after it is the day.
        SYSTEMTIME local = {2024, 2, 0, 29, 13, 5, 0, 0};
        FILETIME localFile{};
        // The expected text is in local time but SetFileTime takes UTC, so the wall-clock time is
        // converted before it is stored.
        SystemTimeToFileTime(&local, &localFile);
        LocalFileTimeToFileTime(&localFile, &when);
        // Set after the write, because writing would renew the modified time.
        SetFileTime(h, nullptr, nullptr, &when);
        CloseHandle(h);
    }
    // The temp folder must lie on a letter that FakeDriveType reports as fixed, otherwise the
    // metadata would be skipped.
    const FileMetadataTexts read = ReadFileMetadataTexts(file, &FakeDriveType);
    EXPECT_EQ(read.Size, L"1.46 KiB (1500 bytes)");
    EXPECT_EQ(read.Modified, L"2024-02-29  13:05");
    EXPECT_FALSE(read.Skipped);
    EXPECT_EQ(ReadFileMetadataTexts(L"\\\\?\\" + file, &FakeDriveType).Size, L"1.46 KiB (1500 bytes)");

    // A file that was looked for and not found leaves both texts empty, which keeps it apart from
    // one that was not queried.
    const FileMetadataTexts gone = ReadFileMetadataTexts(folder.File(L"vanished.mkv"), &FakeDriveType);
    EXPECT_TRUE(gone.Size.empty());
    EXPECT_TRUE(gone.Modified.empty());
    for (const wchar_t* skipped : {L"\\\\server\\share\\a.mkv", L"F:\\a.mkv"}) {
        const FileMetadataTexts texts = ReadFileMetadataTexts(skipped, &FakeDriveType);
        EXPECT_TRUE(texts.Skipped);
        EXPECT_EQ(texts.Size, kNotQueried);
        EXPECT_EQ(texts.Modified, kNotQueried);
    }
    // An empty path has nothing to query, so it does not count as skipped.
    EXPECT_FALSE(ReadFileMetadataTexts(L"", &FakeDriveType).Skipped);
}

// For both features 1 reads as requested, 2 as active and 3 as unavailable; other values, such as
// 9 and -1, read as off. The part after the bar appears only when HDR is requested. It names the
// carrier only if the output is custom and applied: the last row has an applied scRGB carrier but
// native output, so its surface is not ready. State 3 gives the SDR fallback text even on a PQ
// carrier.
TEST(FileInfo, RendererAndRtxTextsByOutputAndState) {
    struct Case {
        bool Native, Applied;
        OutputCarrier Carrier;
        int Vsr, Hdr;
        bool HdrRequested;
        const wchar_t *Renderer, *VsrText, *HdrText;
    } cases[] = {
        {true, true, OutputCarrier::Pq, 2, 2, false, L"Native LibVLC (automatic GPU)", L"Confirmed active",
         L"Confirmed active"},
        {false, false, OutputCarrier::Sdr, 0, 0, false, L"Custom D3D11 \u2014 SDR RGBA8", L"Off", L"Off"},
        {false, true, OutputCarrier::ScRgb, 1, 1, true, L"Custom D3D11 \u2014 FP16/scRGB", L"Requested, not verified",
         L"Requested, not verified | FP16/scRGB ready"},
        // The HDR10 carrier is named as such, not as FP16.
        {false, true, OutputCarrier::Pq, 3, 2, true, L"Custom D3D11 \u2014 HDR10/PQ", L"Unavailable",
         L"Confirmed active | HDR10/PQ ready"},
        {false, true, OutputCarrier::Pq, 0, 3, true, L"Custom D3D11 \u2014 HDR10/PQ", L"Off",
         L"Unavailable | SDR fallback (retry on another monitor)"},
        {false, false, OutputCarrier::Sdr, 9, 1, true, L"Custom D3D11 \u2014 SDR RGBA8", L"Off",
         L"Requested, not verified | HDR surface not ready"},
        {true, true, OutputCarrier::ScRgb, -1, 1, true, L"Native LibVLC (automatic GPU)", L"Off",
         L"Requested, not verified | HDR surface not ready"},
    };
    for (const Case& c : cases) {
        FileInfoSource source;
        // Filled by position, so the columns must follow the field order of the renderer state.
        source.Renderer = {c.Native, c.Applied, c.Carrier, c.Vsr, c.Hdr, c.HdrRequested};
        const FileInfoTexts texts = BuildFileInfoTexts(source);
        EXPECT_EQ(texts[4], c.Renderer);
        EXPECT_EQ(texts[5], c.VsrText);
        EXPECT_EQ(texts[6], c.HdrText);
    }
}

// The window's own answers: no media, then a stand-in clip of known size and codec.
TEST(StatusTexts, FileInfoOfARealWindowWithoutAndWithMedia) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip,
                                           "duration=600000\nwidth=1280\nheight=720\nvideo=h264\n"
                                           "audio=1|English|en|mp4a\n"));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(clip.c_str(), GetFileExInfoStandard, &data));
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    const FileInfoTexts none = host.CollectFileInfo();
    EXPECT_EQ(none[0], L"No video selected");
    EXPECT_TRUE(none[1].empty());
    EXPECT_EQ(none[3], L"--:-- / --:--");
    EXPECT_TRUE(none[7].empty());
    EXPECT_TRUE(none[8].empty());
    EXPECT_EQ(none[5], L"Off");
    EXPECT_EQ(none[6], L"Off");

    ASSERT_TRUE(main.Play(clip));
    const FileInfoTexts texts = host.CollectFileInfo();
    EXPECT_EQ(texts[0], L"clip.mkv");
    EXPECT_EQ(texts[1], clip);
    // Compared with the engine's own label, so the wording is not fixed here; the same goes for
    // index 17.
    EXPECT_EQ(texts[2], Inside::Engine(host).OutputLabel());
    // The position before the slash moves while the clip plays, so only the duration is compared:
    // 600000 ms is 10:00, five characters.
    EXPECT_EQ(texts[3].substr(texts[3].size() - 5), L"10:00");
    EXPECT_EQ(texts[4], L"Native LibVLC (automatic GPU)");
    EXPECT_EQ(texts[7], FormatFileSize(data.nFileSizeLow));
    EXPECT_EQ(texts[8], FormatModifiedTime(data.ftLastWriteTime));
    EXPECT_FALSE(texts[9].empty());
    EXPECT_EQ(texts[10], L"1280 x 720");
    EXPECT_EQ(texts[14].substr(0, 6), L"1 / 1 ");
    EXPECT_EQ(texts[17], Inside::Engine(host).GetAudioDecodeLabel());
}

// Every drive counts as remote: the metadata is skipped, logged only while diagnostics are on.
UINT WINAPI RemoteDrive(LPCWSTR) { return DRIVE_REMOTE; }

TEST(StatusTexts, FileInfoOnARemoteDriveSkipsTheMetadataAndLogsOnlyWithDiagnostics) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip));
    // The clip lies on a real local drive; only the injected function makes it look remote, so
    // playback works while the metadata is refused.
    MainWindow main([](MainWindowEnvironment& e) { e.DriveType = &RemoteDrive; });
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(clip));
    EXPECT_EQ(host.CollectFileInfo()[7], kNotQueried);  // diagnostics off: no line
    Inside::Diagnostics(host).ToggleFromHotkey();
    // The path is taken while the log is open, and the log is closed before its lines are read.
    const std::wstring logPath = Inside::Diagnostics(host).GetLogPath();
    const FileInfoTexts texts = host.CollectFileInfo();
    EXPECT_EQ(texts[7], kNotQueried);
    EXPECT_EQ(texts[8], kNotQueried);
    Inside::Diagnostics(host).Close();
    int skipped = 0;
    for (const std::wstring& line : z9test::ReadLogLines(logPath)) {
        // The comparison adds 1 for each matching line. Two collections ran, but only the one
        // after the toggle may leave a line.
        skipped += line.find(L"FILE_INFO_METADATA_SKIPPED | reason=non_fixed_or_remote_path") != std::wstring::npos;
    }
    EXPECT_EQ(skipped, 1);
}

TEST(StatusTexts, UpdateStatusTextBuildsTheStateKeepsItWhileRetiringAndSwitchesSampling) {
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    // With these settings adaptive glass is wanted; turning on Explorer later is the one change
    // that ends it.
    Inside::Settings(host).Modern = true;
    Inside::Settings(host).AdaptiveInterface = true;
    Inside::Settings(host).UiDarkModePercent = 0;
    Inside::Settings(host).Explorer = false;
    Inside::Transport(host).Volume = 42;
    main.Clock.Set(50000);
    Inside::Status(host).LastNotice = L"Hello";
    host.UpdateStatusText();
    EXPECT_EQ(Inside::View(host).ChromeState.Volume, 42);
    EXPECT_EQ(Inside::View(host).ChromeState.Notice, L"Notice: Hello");
    EXPECT_TRUE(Inside::View(host).ChromeState.AdaptiveGlass);
    // Sampling is switched on, but with no clip open it still waits for a video output.
    EXPECT_EQ(Inside::Engine(host).VideoOutput().Status().Luminance.State, LuminanceState::AwaitingOutput);

    // While an engine retires, the update must leave the chrome state alone, so the new volume 7
    // stays hidden behind 42 until the state is 0 again.
    Inside::Life(host).RetireState = 1;
    Inside::Transport(host).Volume = 7;
    host.UpdateStatusText();
    EXPECT_EQ(Inside::View(host).ChromeState.Volume, 42);
    Inside::Life(host).RetireState = 0;

    // The notice was first shown at 50000; at 58000 it has run out and its text is empty.
    main.Clock.Advance(8000);
    Inside::Settings(host).Explorer = true;  // the gallery: adaptive glass off, the measurement cleared
    host.UpdateStatusText();
    EXPECT_EQ(Inside::View(host).ChromeState.Volume, 7);
    EXPECT_TRUE(Inside::View(host).ChromeState.Notice.empty());
    EXPECT_FALSE(Inside::View(host).ChromeState.AdaptiveGlass);
    const VideoOutputStatus status = Inside::Engine(host).VideoOutput().Status();
    EXPECT_EQ(status.Luminance.State, LuminanceState::Disabled);
    EXPECT_FALSE(status.Luminance.Measured);
    // A cleared measurement holds -1 here, so an old brightness cannot pass for a current one.
    EXPECT_FLOAT_EQ(status.Luminance.Top, -1.0f);
}

}  // namespace
