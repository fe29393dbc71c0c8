// The navigator's folder tree scanner on a real window: listings of real trees (a Linux-side
// link, 20,000 subfolders), and the token rules that decide which results are posted, with a
// scripted listing whose read blocks until the scanner cuts it short.
#include "gallery/GalleryMessageIds.h"
#include "gallery/PlayerGalleryTreeScanner.h"

#include "ReceiverWindow.h"
#include "ScriptedDirectory.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using z9test::ScriptedDirectory;

// Subfolders by name, in enumeration order.
std::vector<std::pair<std::wstring, DWORD>> Subfolders(std::initializer_list<const wchar_t*> names) {
    // The order given is kept, so a test can hand over unsorted names and see the sorting done by
    // the scanner.
    std::vector<std::pair<std::wstring, DWORD>> entries;
    for (const wchar_t* name : names) entries.emplace_back(name, FILE_ATTRIBUTE_DIRECTORY);
    return entries;
}

std::vector<std::wstring> Names(const std::vector<ChildFolder>& children) {
    std::vector<std::wstring> names;
    for (const auto& child : children) names.push_back(child.Name);
    return names;
}

// The cancel check for listings that should run to their end.
const auto kNever = [] { return false; };

std::wstring TreesFolder() {
    // An unset variable counts as empty and leaves just the drive. Otherwise a Linux path is
    // turned round: /data/trees becomes Z:\data\trees.
    const char* linux = std::getenv("Z9_GALLERY_TREES");
    std::wstring path = L"Z:";
    for (const char* unit = linux ? linux : ""; *unit; ++unit)
        path += *unit == '/' ? L'\\' : static_cast<wchar_t>(*unit);
    return path;
}

TEST(ListChildFoldersTest, RealTreesListFoldersOnlyWithLinksAndHiddenOnes) {
    z9test::TempFolder temp;
    for (const wchar_t* name : {L"b", L"A", L"C", L"h"})
        ASSERT_TRUE(CreateDirectoryW(temp.File(name).c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesW(temp.File(L"h").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(z9test::WriteFileBytes(temp.File(L"x.mp4"), ""));
    // The names were created out of order and in mixed case. Sorting by character code would put C
    // before b, so the expected A, b, C, h shows that case is ignored. The hidden folder is listed
    // and the file isn't.
    ChildFolderList sorted = ListChildFolders(temp.Path(), kNever, 16384);
    EXPECT_EQ(Names(sorted.Children), (std::vector<std::wstring>{L"A", L"b", L"C", L"h"}));
    EXPECT_EQ(sorted.Children[0].Path, temp.File(L"A"));
    EXPECT_FALSE(sorted.Error);

    const std::wstring links = TreesFolder() + L"\\links";
    ASSERT_EQ(
        GetFileAttributesW((links + L"\\Linked").c_str()) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
        static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        << "the test's set-up made no link";
    // The link is listed by its own name beside the real folders, as a child like them.
    EXPECT_EQ(Names(ListChildFolders(links, kNever, 16384).Children),
              (std::vector<std::wstring>{L"Linked", L"Plain", L"Real"}));

    ChildFolderList wide = ListChildFolders(TreesFolder() + L"\\wide", kNever, 16384);
    // The folder holds more than the limit, so the list stops at exactly 16384 and says that it
    // was cut.
    EXPECT_EQ(wide.Children.size(), 16384u);
    EXPECT_TRUE(wide.Truncated);

    z9test::TempFolder empty;
    ChildFolderList none = ListChildFolders(empty.Path(), kNever, 16384);
    EXPECT_TRUE(none.Children.empty());
    // An empty folder is no error, unlike the missing one below.
    EXPECT_FALSE(none.Error);
    EXPECT_EQ(ListChildFolders(temp.File(L"missing"), kNever, 16384).Error.value(), ERROR_PATH_NOT_FOUND);
}

TEST(ListChildFoldersTest, ScriptedFailuresKeepWhatWasListed) {
    ScriptedDirectory listing;
    // Three outcomes: the first folder fails before giving a name, the second refuses one large
    // fetch and then lists everything, and the third gives four names and then fails.
    listing.Folders[L"C:\\denied"] = {{}, ERROR_ACCESS_DENIED};
    listing.Folders[L"C:\\retry"] = {Subfolders({L"b", L"a"}), 0, true};
    listing.Folders[L"C:\\broken"] = {Subfolders({L"z", L"B", L"b", L"a"}), 0, false, ERROR_NETNAME_DELETED};
    struct Case {
        const wchar_t* Folder;
        std::vector<std::wstring> Names;
        int Error;
    } cases[] = {
        {L"C:\\denied", {}, ERROR_ACCESS_DENIED},
        {L"C:\\retry", {L"a", L"b"}, 0},
        {L"C:\\broken", {L"a", L"B", L"b", L"z"}, ERROR_NETNAME_DELETED},  // equal names keep their order
    };
    for (const auto& c : cases) {
        ChildFolderList list = ListChildFolders(c.Folder, kNever, 16384, listing);
        // Copying the wide characters one by one into a narrow string serves only the failure
        // message and suits these plain ASCII paths.
        EXPECT_EQ(Names(list.Children), c.Names) << std::string(c.Folder, c.Folder + wcslen(c.Folder));
        EXPECT_EQ(list.Error.value(), c.Error);
    }
    // One refusal in all: the scanner tried again without the large fetch and didn't ask for it a
    // second time.
    EXPECT_EQ(listing.LargeFetchRefusals.load(), 1);
    ChildFolderList cancelled = ListChildFolders(
        L"C:\\retry", [] { return true; }, 16384, listing);
    EXPECT_TRUE(cancelled.Cancelled);
}

class TreeScannerTest : public ::testing::Test {
protected:
    TreeScannerTest()
        : Window([this](UINT message, WPARAM, LPARAM lParam) {
              // The message carries only an id in lParam; the result itself stays with the scanner
              // until it is claimed. A message whose claim fails counts as refused, and so does a
              // message of another kind.
              TreeChildrenResult result;
              if (message == WM_APP_GALLERY_TREE_CHILDREN &&
                  Scanner.ClaimResult(static_cast<std::uint64_t>(lParam), result)) {
                  Results.push_back(std::move(result));
              } else {
                  ++Refused;
              }
          }) {
        for (const wchar_t* folder : {L"C:\\one", L"C:\\two", L"C:\\three"})
            listing.Folders[folder] = {Subfolders({L"x"})};
        listing.Folders[L"C:\\slow"] = {Subfolders({L"late"})};
        listing.Folders[L"C:\\slow"].BlockAfter = 0;  // the first entry waits in a read until cancelled
    }
    void Start() { Scanner.Start(Window.Get(), WM_APP_GALLERY_TREE_CHILDREN); }
    bool PumpResults(std::size_t count) {
        // Results arrive as messages to a window of this thread, so waiting has to pump them. The
        // test for at least count would let extra results through, which is why the tests check
        // the exact size as well.
        return ReceiverWindow::PumpUntil([&] { return Results.size() >= count; });
    }
    // Waits until a listing is blocked in its read.
    bool WaitBlocked() const { return WaitForSingleObject(listing.Entered, 10000) == WAIT_OBJECT_0; }

    // The order of these members matters. The listing is built before the scanner that receives
    // it, and the window comes last because its handler uses the scanner and the results; it is
    // also destroyed first.
    ScriptedDirectory listing;
    PlayerGalleryTreeScanner Scanner{listing};
    std::vector<TreeChildrenResult> Results;
    int Refused = 0;
    ReceiverWindow Window;
};

TEST_F(TreeScannerTest, RefusesWithoutARunningStateOrAPath) {
    // Zero is the answer for a request not taken, so a real token is never zero.
    EXPECT_EQ(Scanner.RequestChildren(L"C:\\one", 1), 0u);
    EXPECT_EQ(Scanner.CancelAll(), 0u);
    EXPECT_FALSE(Scanner.IsRunning());
    Start();
    EXPECT_EQ(Scanner.RequestChildren(L"", 1), 0u);
    // The refused empty path leaves the first generation, 1, in force.
    EXPECT_TRUE(Scanner.IsCurrentGeneration(1));
    Scanner.Stop();
    EXPECT_EQ(Scanner.RequestChildren(L"C:\\one", 1), 0u);
    // Stopping voids the generation too, so a result still on its way can be recognised as
    // outdated.
    EXPECT_FALSE(Scanner.IsCurrentGeneration(1));
}

TEST_F(TreeScannerTest, RealFolderChildrenArePostedSortedAndForgedIdsClaimNothing) {
    z9test::TempFolder temp;
    for (const wchar_t* name : {L"b", L"A", L"C"}) ASSERT_TRUE(CreateDirectoryW(temp.File(name).c_str(), nullptr));
    PlayerGalleryTreeScanner real;
    std::vector<TreeChildrenResult> results;
    ReceiverWindow window([&](UINT, WPARAM, LPARAM lParam) {
        TreeChildrenResult result;
        // The claim moves the result out, which is why the same id must fail when tried again
        // below.
        if (real.ClaimResult(static_cast<std::uint64_t>(lParam), result)) results.push_back(std::move(result));
        // The same id again, and one never posted, claim nothing.
        EXPECT_FALSE(real.ClaimResult(static_cast<std::uint64_t>(lParam), result));
        EXPECT_FALSE(real.ClaimResult(static_cast<std::uint64_t>(lParam) + 1000, result));
    });
    real.Start(window.Get(), WM_APP_GALLERY_TREE_CHILDREN);
    const std::uint64_t token = real.RequestChildren(temp.Path(), 42);
    ASSERT_TRUE(ReceiverWindow::PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(Names(results[0].Children), (std::vector<std::wstring>{L"A", L"b", L"C"}));
    EXPECT_EQ(results[0].NodeId, 42u);
    EXPECT_EQ(results[0].Token, token);
    EXPECT_EQ(results[0].FolderPath, temp.Path());
    EXPECT_TRUE(real.IsCurrentGeneration(results[0].Generation));
    real.CompleteRequest(42, token);

    // The receiver inserts in steps: the rest goes back under a fresh id.
    TreeChildrenResult rest = std::move(results[0]);
    // The first two children count as already inserted, so the receiver would go on with the
    // third, C.
    rest.NextChildIndex = 2;
    // Emptied after the move, so that the wait below can end only with the reposted result.
    results.clear();
    ASSERT_TRUE(real.RepostResult(window.Get(), WM_APP_GALLERY_TREE_CHILDREN, std::move(rest)));
    ASSERT_TRUE(ReceiverWindow::PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].NextChildIndex, 2u);

    // A post that cannot be made takes its record back.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    // Posting to a destroyed window fails, which gives the failure needed here.
    DestroyWindow(gone);
    EXPECT_FALSE(real.RepostResult(gone, WM_APP_GALLERY_TREE_CHILDREN, TreeChildrenResult{}));
}

TEST_F(TreeScannerTest, RequestsAreServedInOrderAndAReRequestedNodeAnswersOnce) {
    Start();
    const std::uint64_t blocker = Scanner.RequestChildren(L"C:\\slow", 9);
    // With the worker held in this read, the requests below stay queued together, and their order
    // no longer depends on timing.
    ASSERT_TRUE(WaitBlocked());
    Scanner.RequestChildren(L"C:\\one", 1);
    const std::uint64_t second = Scanner.RequestChildren(L"C:\\two", 2);
    const std::uint64_t again = Scanner.RequestChildren(L"C:\\three", 1);  // replaces node 1's queued request
    // Tokens grow with each request, so the newest request for a node has the highest.
    EXPECT_GT(again, second);
    ASSERT_TRUE(listing.RepeatUntilLeft([&] { Scanner.CancelNodes({9}); }));  // posts nothing
    EXPECT_EQ(listing.CancelledBlocks.load(), 1);
    ASSERT_TRUE(PumpResults(2));
    // Node 2 comes first although node 1 was asked for earlier: the replacement joined the end of
    // the queue and didn't take over the old place.
    EXPECT_EQ(Results[0].NodeId, 2u);
    EXPECT_EQ(Results[1].NodeId, 1u);
    EXPECT_EQ(Results[1].Token, again);
    EXPECT_EQ(Results[1].FolderPath, L"C:\\three");
    // A marker request behind them proves nothing else comes.
    Scanner.RequestChildren(L"C:\\one", 5);
    ASSERT_TRUE(PumpResults(3));
    EXPECT_EQ(Results.size(), 3u);
    EXPECT_EQ(Results[2].NodeId, 5u);
    EXPECT_NE(blocker, 0u);
    // The cancelled and the replaced request posted no message at all, not even one whose claim
    // would fail.
    EXPECT_EQ(Refused, 0);
}

TEST_F(TreeScannerTest, ReRequestingTheNodeBeingListedAbortsTheOlderListing) {
    Start();
    Scanner.RequestChildren(L"C:\\slow", 1);
    ASSERT_TRUE(WaitBlocked());
    std::uint64_t newer = 0;
    // The action may run more than once, and each run makes a new request. Assigning inside it
    // leaves the token of the last one, the only one that may be answered.
    ASSERT_TRUE(listing.RepeatUntilLeft([&] { newer = Scanner.RequestChildren(L"C:\\one", 1); }));
    EXPECT_EQ(listing.CancelledBlocks.load(), 1);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(Results[0].Token, newer);
    // The name x belongs to the new folder; the older listing would have brought late.
    EXPECT_EQ(Names(Results[0].Children), std::vector<std::wstring>{L"x"});
    // A later request for another node acts as a marker: if its answer is the second result, the
    // aborted listing posted nothing in between.
    Scanner.RequestChildren(L"C:\\two", 7);
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(Results[1].NodeId, 7u);
}

TEST_F(TreeScannerTest, CancelAllVoidsPostedResultsAndQueuedRequests) {
    Start();
    Scanner.RequestChildren(L"C:\\one", 1);
    // One result must be in hand first, so that its generation can be compared after the cancel.
    ASSERT_TRUE(PumpResults(1));
    Scanner.RequestChildren(L"C:\\slow", 2);
    ASSERT_TRUE(WaitBlocked());
    // This request waits behind the blocked one, so the cancel has to void both a running listing
    // and a queued one.
    Scanner.RequestChildren(L"C:\\two", 3);
    std::uint64_t generation = 0;
    ASSERT_TRUE(listing.RepeatUntilLeft([&] { generation = Scanner.CancelAll(); }));
    EXPECT_EQ(listing.CancelledBlocks.load(), 1);
    EXPECT_GT(generation, Results[0].Generation);
    EXPECT_FALSE(Scanner.IsCurrentGeneration(Results[0].Generation));
    EXPECT_TRUE(Scanner.IsCurrentGeneration(generation));
    Scanner.RequestChildren(L"C:\\three", 4);
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(Results.size(), 2u);
    // Node 4 follows node 1 directly, so nodes 2 and 3 were never answered.
    EXPECT_EQ(Results[1].NodeId, 4u);
    EXPECT_EQ(Results[1].Generation, generation);
}

TEST_F(TreeScannerTest, StopDuringABlockedListingReturnsAtOnceAndPostsNothing) {
    Start();
    Scanner.RequestChildren(L"C:\\slow", 1);
    ASSERT_TRUE(WaitBlocked());
    // The stop doesn't wait for the worker, which may still be inside the blocked read when this
    // returns.
    Scanner.Stop();
    EXPECT_FALSE(Scanner.IsRunning());
    // The detached worker leaves the scripted listing before the test lets it go.
    ASSERT_TRUE(listing.RepeatUntilLeft([] {}));
    // A second start replaces the stopped state; only its own results come.
    Start();
    // Starting twice in a row must also work: the second start replaces the running state of the
    // first.
    Start();
    Scanner.RequestChildren(L"C:\\one", 2);
    ASSERT_TRUE(PumpResults(1));
    // Handles the messages still waiting, so that a late result of the stopped run would show in
    // the count below.
    ReceiverWindow::Drain();
    EXPECT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].NodeId, 2u);
    // Each start begins its generations at 1 again, so generation numbers can't be compared across
    // a restart.
    EXPECT_EQ(Results[0].Generation, 1u);
}

}  // namespace
