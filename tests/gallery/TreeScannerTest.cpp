// The navigator's folder tree scanner on a real window: listings of real trees (a Linux-side
// link, 20,000 subfolders), and the token rules that decide which results are posted, with a
// scripted listing whose read blocks until the scanner cuts it short.
#include "gallery/GalleryMessageIds.h"
#include "gallery/PlayerGalleryTreeScanner.h"

#include "ReceiverWindow.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What the scripted listing answers for one folder pattern.
struct Script {
    std::vector<std::wstring> Folders;  // subfolder names in enumeration order
    DWORD OpenError = 0;
    DWORD FailAfterEntries = 0;  // an error code given once the entries are out, 0 for the end
    bool Block = false;          // the first entry waits in a read until cancelled
    bool RefuseLargeFetch = false;
};

class ScriptedListing final : public DirectoryListing {
public:
    ScriptedListing()
        : Blocked(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          ReadEnded(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~ScriptedListing() override {
        CloseHandle(Blocked);
        CloseHandle(ReadEnded);
    }

    void Set(const std::wstring& folder, Script script) {
        std::lock_guard<std::mutex> guard(Lock);
        Scripts[folder + L"\\*"] = std::move(script);
    }
    // Waits until a listing is blocked in its read.
    bool WaitBlocked() { return WaitForSingleObject(Blocked, 10000) == WAIT_OBJECT_0; }
    int LargeFetchRefusals() const { return Refusals.load(); }
    int AbortedReads() const { return Aborted.load(); }
    // Repeats `action` until the blocked read has ended: a cancel that came in the instant
    // before the read started is lost, so the test asks again, as a user's clicks would.
    template <typename Action>
    bool RepeatUntilReadEnds(Action action) {
        for (int attempt = 0; attempt < 40; ++attempt) {
            action();
            if (WaitForSingleObject(ReadEnded, 50) == WAIT_OBJECT_0) return true;
        }
        return false;
    }

    std::unique_ptr<DirectoryEnumeration> Open(const std::wstring& pattern, bool largeFetch, DWORD& error) override {
        Script script;
        {
            std::lock_guard<std::mutex> guard(Lock);
            const auto found = Scripts.find(pattern);
            if (found == Scripts.end()) {
                error = ERROR_PATH_NOT_FOUND;
                return nullptr;
            }
            script = found->second;
        }
        if (script.RefuseLargeFetch && largeFetch) {
            ++Refusals;
            error = ERROR_INVALID_PARAMETER;
            return nullptr;
        }
        if (script.OpenError != 0) {
            error = script.OpenError;
            return nullptr;
        }
        return std::make_unique<Enumeration>(std::move(script), *this);
    }

private:
    class Enumeration final : public DirectoryEnumeration {
    public:
        Enumeration(Script script, ScriptedListing& owner) : Scripted(std::move(script)), Owner(owner) {}
        DWORD Next(WIN32_FIND_DATAW& entry) override {
            if (Scripted.Block) {
                Scripted.Block = false;
                BlockingRead read;
                const bool aborted = read.Wait(Owner.Blocked);
                if (aborted) ++Owner.Aborted;
                SetEvent(Owner.ReadEnded);
                if (aborted) return ERROR_OPERATION_ABORTED;
            }
            if (At >= Scripted.Folders.size()) {
                return Scripted.FailAfterEntries != 0 ? Scripted.FailAfterEntries : ERROR_NO_MORE_FILES;
            }
            entry = WIN32_FIND_DATAW{};
            entry.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
            wcscpy_s(entry.cFileName, Scripted.Folders[At++].c_str());
            return 0;
        }

    private:
        Script Scripted;
        ScriptedListing& Owner;
        std::size_t At = 0;
    };

    std::mutex Lock;  // guards Scripts
    std::map<std::wstring, Script> Scripts;
    HANDLE Blocked;    // set when a listing blocks in its read
    HANDLE ReadEnded;  // set when that read has ended
    std::atomic<int> Refusals{0};
    std::atomic<int> Aborted{0};
};

std::vector<std::wstring> Names(const std::vector<ChildFolder>& children) {
    std::vector<std::wstring> names;
    for (const auto& child : children) names.push_back(child.Name);
    return names;
}

const auto kNever = [] { return false; };

std::wstring TreesFolder() {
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
    ChildFolderList sorted = ListChildFolders(temp.Path(), kNever, 16384);
    EXPECT_EQ(Names(sorted.Children), (std::vector<std::wstring>{L"A", L"b", L"C", L"h"}));
    EXPECT_EQ(sorted.Children[0].Path, temp.File(L"A"));
    EXPECT_FALSE(sorted.Error);

    const std::wstring links = TreesFolder() + L"\\links";
    ASSERT_EQ(
        GetFileAttributesW((links + L"\\Linked").c_str()) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY),
        static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        << "the test's set-up made no link";
    EXPECT_EQ(Names(ListChildFolders(links, kNever, 16384).Children),
              (std::vector<std::wstring>{L"Linked", L"Plain", L"Real"}));

    ChildFolderList wide = ListChildFolders(TreesFolder() + L"\\wide", kNever, 16384);
    EXPECT_EQ(wide.Children.size(), 16384u);
    EXPECT_TRUE(wide.Truncated);

    z9test::TempFolder empty;
    ChildFolderList none = ListChildFolders(empty.Path(), kNever, 16384);
    EXPECT_TRUE(none.Children.empty());
    EXPECT_FALSE(none.Error);
    EXPECT_EQ(ListChildFolders(temp.File(L"missing"), kNever, 16384).Error.value(), ERROR_PATH_NOT_FOUND);
}

TEST(ListChildFoldersTest, ScriptedFailuresKeepWhatWasListed) {
    ScriptedListing listing;
    listing.Set(L"C:\\denied", {{}, ERROR_ACCESS_DENIED});
    listing.Set(L"C:\\retry", {{L"b", L"a"}, 0, 0, false, true});
    listing.Set(L"C:\\broken", {{L"z", L"B", L"b", L"a"}, 0, ERROR_NETNAME_DELETED});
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
        EXPECT_EQ(Names(list.Children), c.Names) << std::string(c.Folder, c.Folder + wcslen(c.Folder));
        EXPECT_EQ(list.Error.value(), c.Error);
    }
    EXPECT_EQ(listing.LargeFetchRefusals(), 1);
    ChildFolderList cancelled = ListChildFolders(
        L"C:\\retry", [] { return true; }, 16384, listing);
    EXPECT_TRUE(cancelled.Cancelled);
}

class TreeScannerTest : public ::testing::Test {
protected:
    TreeScannerTest()
        : Window([this](UINT message, WPARAM, LPARAM lParam) {
              TreeChildrenResult result;
              if (message == WM_APP_GALLERY_TREE_CHILDREN &&
                  Scanner.ClaimResult(static_cast<std::uint64_t>(lParam), result)) {
                  Results.push_back(std::move(result));
              } else {
                  ++Refused;
              }
          }) {
        for (const wchar_t* folder : {L"C:\\one", L"C:\\two", L"C:\\three"}) listing.Set(folder, {{L"x"}});
        listing.Set(L"C:\\slow", {{L"late"}, 0, 0, true});
    }
    void Start() { Scanner.Start(Window.Get(), WM_APP_GALLERY_TREE_CHILDREN); }
    bool PumpResults(std::size_t count) {
        return ReceiverWindow::PumpUntil([&] { return Results.size() >= count; });
    }

    ScriptedListing listing;
    PlayerGalleryTreeScanner Scanner{listing};
    std::vector<TreeChildrenResult> Results;
    int Refused = 0;
    ReceiverWindow Window;
};

TEST_F(TreeScannerTest, RefusesWithoutARunningStateOrAPath) {
    EXPECT_EQ(Scanner.RequestChildren(L"C:\\one", 1), 0u);
    EXPECT_EQ(Scanner.CancelAll(), 0u);
    EXPECT_FALSE(Scanner.IsRunning());
    Start();
    EXPECT_EQ(Scanner.RequestChildren(L"", 1), 0u);
    EXPECT_TRUE(Scanner.IsCurrentGeneration(1));
    Scanner.Stop();
    EXPECT_EQ(Scanner.RequestChildren(L"C:\\one", 1), 0u);
    EXPECT_FALSE(Scanner.IsCurrentGeneration(1));
}

TEST_F(TreeScannerTest, RealFolderChildrenArePostedSortedAndForgedIdsClaimNothing) {
    z9test::TempFolder temp;
    for (const wchar_t* name : {L"b", L"A", L"C"}) ASSERT_TRUE(CreateDirectoryW(temp.File(name).c_str(), nullptr));
    PlayerGalleryTreeScanner real;
    std::vector<TreeChildrenResult> results;
    ReceiverWindow window([&](UINT, WPARAM, LPARAM lParam) {
        TreeChildrenResult result;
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
    rest.NextChildIndex = 2;
    results.clear();
    ASSERT_TRUE(real.RepostResult(window.Get(), WM_APP_GALLERY_TREE_CHILDREN, std::move(rest)));
    ASSERT_TRUE(ReceiverWindow::PumpUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results[0].NextChildIndex, 2u);

    // A post that cannot be made takes its record back.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(real.RepostResult(gone, WM_APP_GALLERY_TREE_CHILDREN, TreeChildrenResult{}));
}

TEST_F(TreeScannerTest, RequestsAreServedInOrderAndAReRequestedNodeAnswersOnce) {
    Start();
    const std::uint64_t blocker = Scanner.RequestChildren(L"C:\\slow", 9);
    ASSERT_TRUE(listing.WaitBlocked());
    Scanner.RequestChildren(L"C:\\one", 1);
    const std::uint64_t second = Scanner.RequestChildren(L"C:\\two", 2);
    const std::uint64_t again = Scanner.RequestChildren(L"C:\\three", 1);  // replaces node 1's queued request
    EXPECT_GT(again, second);
    ASSERT_TRUE(listing.RepeatUntilReadEnds([&] { Scanner.CancelNodes({9}); }));  // posts nothing
    EXPECT_EQ(listing.AbortedReads(), 1);
    ASSERT_TRUE(PumpResults(2));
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
    EXPECT_EQ(Refused, 0);
}

TEST_F(TreeScannerTest, ReRequestingTheNodeBeingListedAbortsTheOlderListing) {
    Start();
    Scanner.RequestChildren(L"C:\\slow", 1);
    ASSERT_TRUE(listing.WaitBlocked());
    std::uint64_t newer = 0;
    ASSERT_TRUE(listing.RepeatUntilReadEnds([&] { newer = Scanner.RequestChildren(L"C:\\one", 1); }));
    EXPECT_EQ(listing.AbortedReads(), 1);
    ASSERT_TRUE(PumpResults(1));
    EXPECT_EQ(Results[0].Token, newer);
    EXPECT_EQ(Names(Results[0].Children), std::vector<std::wstring>{L"x"});
    Scanner.RequestChildren(L"C:\\two", 7);
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(Results[1].NodeId, 7u);
}

TEST_F(TreeScannerTest, CancelAllVoidsPostedResultsAndQueuedRequests) {
    Start();
    Scanner.RequestChildren(L"C:\\one", 1);
    ASSERT_TRUE(PumpResults(1));
    Scanner.RequestChildren(L"C:\\slow", 2);
    ASSERT_TRUE(listing.WaitBlocked());
    Scanner.RequestChildren(L"C:\\two", 3);
    std::uint64_t generation = 0;
    ASSERT_TRUE(listing.RepeatUntilReadEnds([&] { generation = Scanner.CancelAll(); }));
    EXPECT_EQ(listing.AbortedReads(), 1);
    EXPECT_GT(generation, Results[0].Generation);
    EXPECT_FALSE(Scanner.IsCurrentGeneration(Results[0].Generation));
    EXPECT_TRUE(Scanner.IsCurrentGeneration(generation));
    Scanner.RequestChildren(L"C:\\three", 4);
    ASSERT_TRUE(PumpResults(2));
    EXPECT_EQ(Results.size(), 2u);
    EXPECT_EQ(Results[1].NodeId, 4u);
    EXPECT_EQ(Results[1].Generation, generation);
}

TEST_F(TreeScannerTest, StopDuringABlockedListingReturnsAtOnceAndPostsNothing) {
    Start();
    Scanner.RequestChildren(L"C:\\slow", 1);
    ASSERT_TRUE(listing.WaitBlocked());
    Scanner.Stop();
    EXPECT_FALSE(Scanner.IsRunning());
    // The detached worker leaves the scripted listing before the test lets it go.
    ASSERT_TRUE(listing.RepeatUntilReadEnds([] {}));
    // A second start replaces the stopped state; only its own results come.
    Start();
    Start();
    Scanner.RequestChildren(L"C:\\one", 2);
    ASSERT_TRUE(PumpResults(1));
    ReceiverWindow::Drain();
    EXPECT_EQ(Results.size(), 1u);
    EXPECT_EQ(Results[0].NodeId, 2u);
    EXPECT_EQ(Results[0].Generation, 1u);
}

}  // namespace
