// The scan status lines as tables, and the settling after a scan without a listing on a
// temporary tree on C: (a fixed drive under Wine; other drive kinds through the seam), the
// gallery's steps recorded in order.
#include "gallery/GalleryPreferences.h"
#include "gallery/GalleryScanStatus.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The gallery's side: a listing that DropListing empties, and every step in a log.
class RecordedSteps : public GalleryScanSteps {
public:
    // The public fields are the knobs a test sets before a call. The defaults describe a plain,
    // visible gallery that has a listing.
    bool RecursiveScan = false;
    std::wstring Current;
    bool Listing = true;
    bool Shown = true;
    std::vector<std::string> Log;

    // The four getters leave no trace in the log, so a log comparison covers the actions alone and
    // does not depend on how often the state is asked for.
    bool Recursive() const override { return RecursiveScan; }
    const std::wstring& CurrentFolder() const override { return Current; }
    bool HasListing() const override { return Listing; }
    bool ShowsList() const override { return Shown; }
    void CancelSortIndex() override { Log.push_back("CancelSortIndex"); }
    void CloseSortPopup() override { Log.push_back("CloseSortPopup"); }
    // Clears the flag as well as logging, so HasListing answers false from here on and code that
    // asks again later in the same call sees the emptied gallery.
    void DropListing() override {
        Log.push_back("DropListing");
        Listing = false;
    }
    void RebuildNavigator() override { Log.push_back("RebuildNavigator"); }
    void UpdateNavigatorFilterButtons() override { Log.push_back("UpdateNavigatorFilterButtons"); }
    void UpdateNavigationButtons() override { Log.push_back("UpdateNavigationButtons"); }
    void SaveSettings() override { Log.push_back("SaveSettings"); }
    void RebuildVisibleList() override { Log.push_back("RebuildVisibleList"); }
    void ScheduleThumbnails() override { Log.push_back("ScheduleThumbnails"); }
    void ArmThumbnailRetryTimer() override { Log.push_back("ArmThumbnailRetryTimer"); }
    void InvalidateWindow() override { Log.push_back("InvalidateWindow"); }
};

using StepLog = std::vector<std::string>;

// The positional limits are, in order, the count of unavailable subfolders, the entry limit, the
// depth limit, the folder limit and the stopped flag. Rows set several at once to pin the
// precedence: stopped, entry limit, folder limit, depth limit, unavailable count, then the plain
// text. With {5, false, true, true, false} the folder limit hides both the depth limit and the
// five subfolders.
TEST(ScanStatusTest, LimitTextsFirstMatchWins) {
    struct Case {
        ScanLimits Limits;
        bool Recursive;
        std::wstring Text;
    };
    // The largest unsigned 64-bit count is there because a signed or 32-bit conversion on the way
    // to the text would print -1 or 4294967295 instead.
    const std::vector<Case> cases = {
        {{0, false, false, false, false}, false, L""},
        {{0, true, true, true, false}, false, L"Folder list reached the 50,000-entry safety limit"},
        {{0, true, true, true, true}, false, L"Scan stopped \u2014 partial results; press F5 to restart"},
        {{5, true, true, true, true}, true, L"Scan stopped \u2014 partial results; press F5 to restart"},
        {{5, true, true, true, false}, true, L"Recursive video list reached the 50,000-entry safety limit"},
        {{5, false, true, true, false}, true, L"Recursive scan stopped at the 10,000-folder safety limit"},
        {{5, false, true, false, false}, true, L"Some deeper folders skipped at the 64-level safety limit"},
        {{1234, false, false, false, false}, true, L"Some subfolders unavailable: 1234"},
        {{18446744073709551615ull, false, false, false, false},
         true,
         L"Some subfolders unavailable: 18446744073709551615"},
        {{0, false, false, false, false}, true, L"Videos from all subfolders"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanLimitText(c.Limits, c.Recursive), c.Text) << c.Text;
    }
    EXPECT_EQ(ScanProgressText(L"C:\\v", false), L"Scanning videos: C:\\v");
    EXPECT_EQ(ScanProgressText(L"C:\\v", true), L"Scanning videos in subfolders: C:\\v");
    // The code is printed as an unsigned decimal: 0x80070005 has its top bit set and would come
    // out negative as a signed 32-bit number.
    EXPECT_EQ(FolderUnavailableText(0x80070005u), L"Folder unavailable (2147942405).");
    EXPECT_EQ(FolderUnavailableText(3), L"Folder unavailable (3).");
    EXPECT_EQ(NoAccessibleFolderText(), L"No accessible video folder. Open a folder to continue.");
}

TEST(ScanStatusTest, ProgressAndLimitStatusRepaintExceptForACompleteFolder) {
    RecordedSteps steps;
    steps.RecursiveScan = true;
    GalleryScanStatus status;
    status.SetScanProgress(L"C:\\first", steps);
    status.SetScanProgress(L"C:\\second", steps);  // replaces the pending folder and text
    EXPECT_TRUE(status.ScanPending);
    EXPECT_EQ(status.PendingScanFolder, L"C:\\second");
    EXPECT_EQ(status.StatusText, L"Scanning videos in subfolders: C:\\second");
    // Both calls leave the same three steps, so a second progress report is not shortened because
    // a scan is already pending.
    EXPECT_EQ(steps.Log, (StepLog{"CancelSortIndex", "CloseSortPopup", "InvalidateWindow", "CancelSortIndex",
                                  "CloseSortPopup", "InvalidateWindow"}));

    // Emptied so that the last comparison covers the two limit calls only. The single
    // InvalidateWindow belongs to the recursive call; the one that ends in an empty text adds
    // nothing.
    steps.Log.clear();
    status.SetScanLimitStatus({}, steps);
    EXPECT_EQ(status.StatusText, L"Videos from all subfolders");
    steps.RecursiveScan = false;
    status.SetScanLimitStatus({}, steps);
    EXPECT_EQ(status.StatusText, L"");
    EXPECT_EQ(steps.Log, (StepLog{"InvalidateWindow"}));
}

class FinishScanTest : public testing::Test {
protected:
    // Gone is only a path and is never created, while Kept exists on disk. The favourites hold
    // Gone in two spellings, and the status starts as in mid-scan with a rebuild asked, so a field
    // that the ending fails to reset shows up.
    void SetUp() override {
        Gone = Tree.File(L"Gone");
        Kept = Tree.File(L"Kept");
        // A fatal failure here makes the framework skip the test body, which would otherwise run
        // with both folders missing.
        ASSERT_TRUE(CreateDirectoryW(Kept.c_str(), nullptr));
        Preferences.Favorites = {Kept, Gone, Tree.File(L"GONE"), L"\\\\server\\share"};
        Preferences.LastDirectory = Gone;
        Status.ScanPending = true;
        Status.PendingScanFolder = Gone;
        Status.RebuildRequested = true;
    }

    z9test::TempFolder Tree;
    std::wstring Gone;
    std::wstring Kept;
    GalleryPreferences Preferences;
    GalleryScanStatus Status;
    RecordedSteps Steps;
    // The real Windows call; a test passes another function in its place to pretend a different
    // kind of drive.
    const DriveTypeFunction Drives = &GetDriveTypeW;
};

// The current folder is spelled "gone" while the scan ran on "Gone", so the match has to ignore
// case. That also takes the "GONE" favourite along and clears the last directory.
TEST_F(FinishScanTest, AVanishedCurrentFolderDropsItsFavouriteAndTheListing) {
    Steps.Current = Tree.File(L"gone");
    Status.FinishFolderScan(FolderUnavailableText(3), Gone, Preferences, Steps, Drives);
    EXPECT_FALSE(Status.ScanPending);
    EXPECT_EQ(Status.PendingScanFolder, L"");
    EXPECT_EQ(Status.StatusText, L"Folder unavailable (3).");
    EXPECT_FALSE(Status.RebuildRequested);
    EXPECT_EQ(Preferences.Favorites, (std::vector<std::wstring>{Kept, L"\\\\server\\share"}));
    EXPECT_EQ(Preferences.LastDirectory, L"");
    // SaveSettings appears twice: once after the favourites changed and once after the listing was
    // emptied. DropListing has to come before RebuildVisibleList, or the list would be rebuilt
    // from the old entries.
    EXPECT_EQ(Steps.Log,
              (StepLog{"RebuildNavigator", "UpdateNavigatorFilterButtons", "SaveSettings", "DropListing",
                       "RebuildVisibleList", "SaveSettings", "UpdateNavigatorFilterButtons", "InvalidateWindow"}));
}

// With Gone not among the favourites, the three leading steps of the favourite's removal are
// absent and the log starts at DropListing. The last directory stays because the gallery's current
// folder is Kept, not the one that vanished.
TEST_F(FinishScanTest, AVanishedFolderElsewhereStillEmptiesTheListing) {
    Steps.Current = Kept;
    Preferences.Favorites = {Kept};
    Status.FinishFolderScan(FolderUnavailableText(3), Gone, Preferences, Steps, Drives);
    EXPECT_EQ(Preferences.Favorites, (std::vector<std::wstring>{Kept}));
    EXPECT_EQ(Preferences.LastDirectory, Gone);
    EXPECT_FALSE(Steps.Listing);
    EXPECT_EQ(Steps.Log, (StepLog{"DropListing", "RebuildVisibleList", "SaveSettings", "UpdateNavigatorFilterButtons",
                                  "InvalidateWindow"}));
}

TEST_F(FinishScanTest, OtherEndingsKeepFavouritesAndListing) {
    struct Case {
        const char* What;
        std::wstring Folder;
        DriveTypeFunction Drive;
        bool RebuildRequested;
        bool Shown;
        StepLog Expected;
    };
    // Gone is missing on disk in this case too; only the reported drive kind differs, and that
    // alone keeps the favourites and the listing.
    const DriveTypeFunction removable = [](LPCWSTR) -> UINT { return DRIVE_REMOVABLE; };
    // A requested rebuild takes the place of ScheduleThumbnails, and the retry timer is armed only
    // in the rows where the list is shown. The hidden case with no rebuild asked is left with the
    // button update and the repaint.
    const std::vector<Case> cases = {
        {"vanished on a removable drive",
         Gone,
         removable,
         false,
         true,
         {"UpdateNavigationButtons", "ScheduleThumbnails", "ArmThumbnailRetryTimer", "InvalidateWindow"}},
        {"existing folder, rebuild asked during the scan",
         Kept,
         Drives,
         true,
         true,
         {"UpdateNavigationButtons", "RebuildVisibleList", "ArmThumbnailRetryTimer", "InvalidateWindow"}},
        {"rebuild asked, gallery hidden",
         Kept,
         Drives,
         true,
         false,
         {"UpdateNavigationButtons", "RebuildVisibleList", "InvalidateWindow"}},
        {"no start-up folder", L"", Drives, false, false, {"UpdateNavigationButtons", "InvalidateWindow"}},
        {"network share",
         L"\\\\server\\share",
         Drives,
         false,
         true,
         {"UpdateNavigationButtons", "ScheduleThumbnails", "ArmThumbnailRetryTimer", "InvalidateWindow"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Fresh objects for each row, since the fixture is set up once for the whole test and a
        // log or flag would carry over to the next row.
        GalleryPreferences preferences;
        preferences.Favorites = Preferences.Favorites;
        preferences.LastDirectory = Gone;
        GalleryScanStatus status;
        status.RebuildRequested = c.RebuildRequested;
        RecordedSteps steps;
        // Gone is the current folder in all the rows, so the listing survives even where the
        // folder on show is the missing one.
        steps.Current = Gone;
        steps.Shown = c.Shown;
        status.FinishFolderScan(NoAccessibleFolderText(), c.Folder, preferences, steps, c.Drive);
        // The text is stored as it was passed in, whatever the folder or drive.
        EXPECT_EQ(status.StatusText, NoAccessibleFolderText());
        EXPECT_FALSE(status.RebuildRequested);
        EXPECT_EQ(preferences.Favorites, Preferences.Favorites);
        EXPECT_EQ(preferences.LastDirectory, Gone);
        EXPECT_TRUE(steps.Listing);
        EXPECT_EQ(steps.Log, c.Expected);
    }
}

}  // namespace
