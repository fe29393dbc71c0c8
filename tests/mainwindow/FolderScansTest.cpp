// The main window's folder scans on a real window with the real scanner and the stand-in
// runtime: start-up candidates, the scan-result handler, the open road's scan of the
// playing file's folder and the previous/next step that waits for it, and the commands
// that scan, cycle the GPU or start File Explorer.
#include "common/AppMessageIds.h"
#include "gallery/PlayerGalleryWindow.h"
#include "mainwindow/CommandIds.h"

#include "ComponentRecorders.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

using z9test::MainWindow;
using z9test::WaitPlaying;

// The shell's program start, answered in its place.
struct ShellRecorder {
    // Static because Run is handed over as a plain function pointer and has no object to write to.
    // It outlives a test, so a test clears it before use.
    static inline std::vector<std::wstring> Parameters;
    static HINSTANCE WINAPI Run(HWND, LPCWSTR, LPCWSTR, LPCWSTR parameters, LPCWSTR, INT) {
        Parameters.emplace_back(parameters);
        // ShellExecute reports success with a value above 32; 42 is simply one of those.
        return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(42));
    }
};

// The chooser's answer: an item list of the folder the test names.
struct FolderChooser {
    static inline std::wstring Folder;
    // Makes a new item list on each call, which the caller has to free, as with the system's own
    // folder dialog.
    static PIDLIST_ABSOLUTE WINAPI Browse(LPBROWSEINFOW) { return ILCreateFromPathW(Folder.c_str()); }
};

// SendMessageW returns after the handler has run, so a test can check what the command changed at
// once. Scan results arrive later, as messages, and need PumpUntil.
bool Command(MainWindow& main, WORD identifier) { return SendMessageW(main.Window, WM_COMMAND, identifier, 0) == 0; }

TEST(FolderScans, StartupCandidatesThenAUsersFailedFolder) {
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"a.mp4"), ""));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"notes.txt"), ""));
    const std::wstring missing = folder.File(L"missing");
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    FolderListingState& folders = Inside::Folders(host);
    // Creation asked for its own candidates; these replace them from the first.
    folders.Candidates = {missing, L"", folder.Path()};
    folders.NextCandidate = 0;
    folders.CandidatesActive = true;
    folders.RequestedFolder.clear();
    // This call asks for the first candidate only. The later ones are reached while PumpUntil
    // below handles the failed result.
    host.TryNextVideoFolder();
    EXPECT_EQ(folders.RequestedFolder, missing);
    // A forged id on the way changes nothing.
    PostMessageW(main.Window, WM_APP_FOLDER_SCAN_RESULT, 0, 777777);
    ASSERT_TRUE(main.PumpUntil([&] { return folders.Listing.Name == folder.Path(); }));
    EXPECT_FALSE(folders.CandidatesActive);
    // All three were used up: the first failed, the empty one cannot be scanned, and the third was
    // listed. The index therefore stands one past the last candidate.
    EXPECT_EQ(folders.NextCandidate, 3u);
    EXPECT_TRUE(folders.RequestedFolder.empty());
    ASSERT_EQ(folders.Listing.Entries.size(), 1u);
    EXPECT_EQ(folders.Listing.Entries[0].FullPath, folder.File(L"a.mp4"));
    // A start-up candidate that fails is passed over without a notice; the same folder asked for
    // by the user, below, does leave one.
    EXPECT_EQ(Inside::Status(host).LastNotice.find(L"FOLDER_SCAN_FAILED"), std::wstring::npos);

    // A folder the user asked for that fails: the notice, and the listing stays.
    ASSERT_TRUE(host.RequestFolderScan(missing, -1, false, false));
    ASSERT_TRUE(main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
    EXPECT_EQ(Inside::Status(host).LastNotice, L"FOLDER_SCAN_FAILED | " + missing + L" | 3");
    EXPECT_EQ(folders.Listing.Name, folder.Path());

    // With no candidate left, the search ends at once.
    folders.CandidatesActive = true;
    host.TryNextVideoFolder();
    EXPECT_FALSE(folders.CandidatesActive);
}

TEST(FolderScans, TheGalleryHearsEachScanStartAndHowItEnded) {
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"a.mp4"), ""));
    const std::wstring missing = folder.File(L"missing");
    z9test::RecordingGallery* gallery = nullptr;
    MainWindow main([&](MainWindowEnvironment& environment) {
        // Ownership leaves with the returned pointer, so the raw copy may be used only while main
        // lives. The captured variables are declared before main and so outlive it.
        environment.MakeGallery = [&] {
            auto made = std::make_unique<z9test::RecordingGallery>();
            made->Folder = missing;  // the gallery's own folder is the first start-up candidate
            gallery = made.get();
            return made;
        };
    });
    PlayerHostWindow& host = *main.Host();
    FolderListingState& folders = Inside::Folders(host);
    ASSERT_NE(gallery, nullptr);
    ASSERT_FALSE(folders.Candidates.empty());
    EXPECT_EQ(folders.Candidates[0], missing);
    // The start-up scans must have ended before the record is cleared, or their calls would mix
    // with those compared below.
    ASSERT_TRUE(main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
    gallery->Calls.clear();

    ASSERT_TRUE(host.RequestFolderScan(folder.Path(), -1, false, true));
    ASSERT_TRUE(main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
    ASSERT_TRUE(host.RequestFolderScan(missing, -1, false, false));
    ASSERT_TRUE(main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
    folders.CandidatesActive = true;
    // An index equal to the size means no candidate is left, so the next try gives up without
    // starting a scan.
    folders.NextCandidate = folders.Candidates.size();
    host.TryNextVideoFolder();
    // Copies each wide unit into one char, which is exact for ASCII paths only.
    const std::string scanned(folder.Path().begin(), folder.Path().end());
    const std::string gone(missing.begin(), missing.end());
    // The order is part of the check. A good scan gives progress, listing and limit status; a
    // failed one gives progress and its end with the reason; running out of candidates gives only
    // an end, with an empty folder. The 1 agrees with the single video file and the -1 with the
    // request's index.
    EXPECT_THAT(gallery->Calls,
                testing::ElementsAre("SetScanProgress(" + scanned + ")", "ApplyListing(" + scanned + ",1,-1)",
                                     "SetScanLimitStatus(0,0,0,0,0)", "SetScanProgress(" + gone + ")",
                                     "FinishFolderScan(Folder unavailable (3).," + gone + ")",
                                     "FinishFolderScan(No accessible video folder. Open a folder to continue.,)"));
}

TEST(FolderScans, TheRealGalleryReceivesEachListingWithItsHistoryIndex) {
    z9test::TempFolder folder;
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"b.mp4"), ""));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"a.mkv"), ""));
    ASSERT_TRUE(CreateDirectoryW(folder.File(L"sub").c_str(), nullptr));
    PlayerGalleryWindow* gallery = nullptr;
    MainWindow main([&](MainWindowEnvironment& environment) {
        environment.MakeGallery = [&] {
            auto made = std::make_unique<PlayerGalleryWindow>();
            gallery = made.get();
            return made;
        };
    });
    PlayerHostWindow& host = *main.Host();
    FolderListingState& folders = Inside::Folders(host);
    ASSERT_NE(gallery, nullptr);
    // The gallery's own window has to exist as soon as the main window is built, before any
    // message is pumped by the test.
    ASSERT_NE(gallery->GalleryWindow(), nullptr);
    ASSERT_TRUE(main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));

    ASSERT_TRUE(host.RequestFolderScan(folder.Path(), 0, false, true));
    ASSERT_TRUE(main.PumpUntil([&] { return folders.RequestedFolder.empty(); }));
    const GalleryListingState& listing = gallery->ListingState();
    EXPECT_EQ(listing.CurrentFolder, folder.Path());
    // Stops the test on unequal sizes, since the loop below indexes both lists with the same i.
    ASSERT_EQ(listing.Listing.size(), folders.Listing.Entries.size());
    for (std::size_t i = 0; i < listing.Listing.size(); ++i) {
        EXPECT_EQ(listing.Listing[i].FullPath, folders.Listing.Entries[i].FullPath) << "one order on both sides";
    }
    // The subfolder is counted apart from the two media files.
    EXPECT_EQ(listing.FolderCount, 1u);
    EXPECT_EQ(listing.FileCount, 2u);
    EXPECT_FALSE(gallery->LocationState().History.empty());
    EXPECT_EQ(gallery->LocationState().History.back(), folder.Path());
    EXPECT_EQ(gallery->Recents().front(), folder.Path());
}

TEST(FolderScans, TheFolderInFlightIsNotAskedAgainUnlessForced) {
    z9test::TempFolder folder;
    MainWindow main;
    PlayerHostWindow& host = *main.Host();
    FolderListingState& folders = Inside::Folders(host);
    // An empty path is the one request here that is refused with false.
    EXPECT_FALSE(host.RequestFolderScan(L"", -1, false, false));
    // No messages are pumped by the test after this, so the loops can set the folder in flight
    // themselves and no result is handled between their steps.
    ASSERT_TRUE(host.RequestFolderScan(folder.Path(), -1, false, false));
    // Every new request clears a waiting adjacent step, so the step shows whether one was made.
    const struct {
        std::wstring Folder;
        bool Force;
        // Tells whether a new scan is expected; the return value cannot, because it is true in
        // both cases.
        bool Requested;
    } cases[] = {
        {folder.Path(), false, false},
        {L"\\\\?\\" + folder.Path(), false, true},
        {folder.Path() + L"\\.\\", false, true},  // the trailing separator makes another path
        {folder.Path() + L"\\x\\..", false, true},
    };
    std::wstring inFlight = folder.Path();
    for (const auto& c : cases) {
        // Both values are set again for each case, because a request that goes through clears the
        // step and replaces the folder in flight.
        folders.AdjacentStep = 1;
        folders.RequestedFolder = inFlight;
        EXPECT_TRUE(host.RequestFolderScan(c.Folder, -1, false, c.Force)) << c.Folder;
        EXPECT_EQ(folders.AdjacentStep == 0, c.Requested) << c.Folder;
    }
    std::wstring upper = folder.Path();
    for (wchar_t& unit : upper) unit = static_cast<wchar_t>(towupper(unit));
    const std::size_t leaf = folder.Path().find_last_of(L'\\');
    // Puts a "." part before the last name: C:\T\f becomes C:\T\.\f.
    const std::wstring dotted = folder.Path().substr(0, leaf) + L"\\." + folder.Path().substr(leaf);
    // Taken by value, as the separators are rewritten in place. Upper case, a "." part and forward
    // slashes must all still count as the folder in flight, while the prefix, trailing separator
    // and ".." of the table above count as another path.
    for (std::wstring same : {upper, dotted, std::wstring(folder.Path())}) {
        for (wchar_t& unit : same)
            if (unit == L'\\') unit = L'/';
        folders.AdjacentStep = 1;
        folders.RequestedFolder = folder.Path();
        EXPECT_TRUE(host.RequestFolderScan(same, -1, false, false)) << same;
        EXPECT_EQ(folders.AdjacentStep, 1) << same;
        EXPECT_TRUE(host.RequestFolderScan(same, -1, false, true)) << same;  // forced
        EXPECT_EQ(folders.AdjacentStep, 0) << same;
    }
}

TEST(FolderScans, ThePlayingFilesFolderIsListedAndTheNextFileOpens) {
    z9test::TempFolder folder;
    const std::wstring a = folder.File(L"a.mkv");
    const std::wstring b = folder.File(L"b.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(a));
    ASSERT_TRUE(standin::WriteStandinMedia(b));
    ASSERT_TRUE(z9test::WriteFileBytes(folder.File(L"c.txt"), ""));
    // The record is shared by the whole program, and the count of one checked below needs it
    // empty.
    ShellRecorder::Parameters.clear();
    MainWindow main([](MainWindowEnvironment& environment) { environment.ShellExecuteProgram = &ShellRecorder::Run; });
    PlayerHostWindow& host = *main.Host();
    FolderListingState& folders = Inside::Folders(host);
    ASSERT_TRUE(main.Play(a));
    // Playback starting does not mean the folder is listed; the scan's result comes as a message
    // of its own.
    ASSERT_TRUE(main.PumpUntil([&] { return folders.Listing.Name == folder.Path(); }));
    // The two media files are listed and c.txt is left out.
    EXPECT_EQ(folders.Listing.Entries.size(), 2u);

    // The listing is the file's folder: the step walks it.
    ASSERT_TRUE(Command(main, IDM_NEXT_FILE));
    ASSERT_TRUE(WaitPlaying(main, b));

    // Not listed: the step waits for the folder's scan, then opens the next file.
    folders.Listing = {};
    ASSERT_TRUE(Command(main, IDM_NEXT_FILE));
    EXPECT_EQ(folders.AdjacentStep, 1);
    // The waiting step keeps the file it starts from, here b, not the file it will open.
    EXPECT_EQ(folders.AdjacentPath, b);
    // b is the last of the two entries, so the next file wraps round to a.
    ASSERT_TRUE(WaitPlaying(main, a));
    EXPECT_EQ(folders.AdjacentStep, 0);

    // "Show in Explorer" selects the playing file.
    ASSERT_TRUE(Command(main, IDM_SHOW_IN_EXPLORER));
    ASSERT_EQ(ShellRecorder::Parameters.size(), 1u);
    // The path is quoted, so a space in it does not split the argument.
    EXPECT_EQ(ShellRecorder::Parameters[0], L"/select,\"" + a + L"\"");

    // The parent folder button scans the listing's parent.
    ASSERT_TRUE(main.PumpUntil([&] { return folders.Listing.Name == folder.Path(); }));
    ASSERT_TRUE(Command(main, IDC_PARENT_FOLDER_BUTTON));
    const std::wstring parent = folder.Path().substr(0, folder.Path().find_last_of(L'\\'));
    // Only the request is checked, as it is recorded before the command returns; the parent's scan
    // is not waited for.
    EXPECT_EQ(folders.RequestedFolder, parent);
}

TEST(FolderScans, TheChosenFolderShowsTheGalleryAndTheGpuCommandCycles) {
    z9test::TempFolder folder;
    FolderChooser::Folder = folder.Path();
    MainWindow main([](MainWindowEnvironment& environment) { environment.BrowseForFolder = &FolderChooser::Browse; });
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(Command(main, IDM_OPEN_FOLDER));
    EXPECT_EQ(Inside::Folders(host).RequestedFolder, folder.Path());
    EXPECT_TRUE(Inside::Settings(host).Explorer);

    // Starting from a known choice lets three commands prove the full circle, the last one coming
    // back to Automatic.
    Inside::Settings(host).GPUChoice = GpuPreference::Automatic;
    for (const GpuPreference expected :
         {GpuPreference::HighPerformance, GpuPreference::Integrated, GpuPreference::Automatic}) {
        ASSERT_TRUE(Command(main, IDM_GPU_SWITCH));
        EXPECT_EQ(Inside::Settings(host).GPUChoice, expected);
    }
}

}  // namespace
