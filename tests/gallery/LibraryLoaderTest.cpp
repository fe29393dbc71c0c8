/*
 * Checks which library requests produce a result, and what that result holds, by running the
 * loader's own threads against real history records. A request makes a loader thread read through
 * Source; the finished result is announced by a message to Window, whose callback stores it in
 * Received, and PumpUntilResult then claims it from the loader by the id in the message. Tests
 * that need a read in progress call Hold, then Request, then WaitForRead, and only then do what
 * they examine before Release. The store outlives a single test, so the fixture empties it before
 * and after each one, once no loader thread is left.
 */
#include "gallery/PlaybackLibraryLoader.h"

#include "gallery/GalleryMessageIds.h"
#include "LibraryHistorySources.h"
#include "ReceiverWindow.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

// A message kept as it arrived, to be examined later by PumpUntilResult; its LParam carries the id
// that ClaimResult takes.
struct Posted {
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};

// Keeps order and duplicates, so comparing the returned list also checks how many entries there
// are and how they are sorted.
std::vector<std::wstring> Paths(const std::vector<PlaybackHistoryEntry>& entries) {
    std::vector<std::wstring> paths;
    for (const auto& entry : entries) paths.push_back(entry.Path);
    return paths;
}

// Each test program runs in a Wine prefix of its own: the product's real keys are used.
void DeleteProductKey() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Q9\\Z9IzevaVuvida"); }

// Loaders are locals of the test bodies and so are gone before TearDown, but a thread of theirs
// may still be inside a read of Source. TearDown therefore has to see the threads end before the
// members are destroyed.
class LibraryLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { DeleteProductKey(); }
    void TearDown() override {
        // A test that stopped at a failed ASSERT may have left the reads held. Without this
        // release such a thread would wait for ever and the check below would run out its time.
        Source.Release();
        EXPECT_TRUE(WaitForLoaderThreadsToEnd()) << LibraryLoaderThreadsAlive() << " loader threads alive";
        // Comes after the wait because a thread still at work could use the store while it is
        // being deleted.
        DeleteProductKey();
    }

    // A file the history knows as opened; its identity path is what the lists carry.
    std::wstring OpenedFile(const std::wstring& name, bool favorite) {
        const std::wstring file = Folder.File(name);
        // EXPECT is used in this helper because ASSERT returns without a value and so does not
        // compile in a function that returns a string.
        EXPECT_TRUE(z9test::WriteFileBytes(file, "video"));
        MediaFileIdentity identity;
        EXPECT_TRUE(ProbeMediaFileIdentity(file, identity));
        EXPECT_TRUE(PlaybackHistoryStore::RecordOpen(identity));
        if (favorite) {
            EXPECT_TRUE(PlaybackHistoryStore::SetFavorite(identity, true));
        }
        return identity.IdentityPath;
    }

    // Pumps until the result of `generation` arrived, claiming every result on the way.
    bool PumpUntilResult(PlaybackLibraryLoader& loader, std::uint64_t generation, LibraryLoadResult& result) {
        return ReceiverWindow::PumpUntil([&] {
            for (const auto& post : Received) {
                if (post.Message != WM_APP_LIBRARY_LOADED) continue;
                LibraryLoadResult claimed;
                // An id the loader does not give a result for is passed over, so it leaves no
                // trace in Generations.
                if (!loader.ClaimResult(static_cast<std::uint64_t>(post.LParam), claimed)) continue;
                // Recorded before the move below, and for every claimed result, wanted or not:
                // this is how the tests notice a result that should never have come.
                Generations.push_back(claimed.Generation);
                if (claimed.Generation == generation) result = std::move(claimed);
            }
            Received.clear();
            // Generations is not cleared between calls, so the last entry is what counts; a loop
            // of several requests would otherwise be satisfied by an old one. The test for empty
            // must come first, as back() needs an element.
            return !Generations.empty() && Generations.back() == generation;
        });
    }

    z9test::TempFolder Folder;
    HeldHistorySource Source;
    std::vector<Posted> Received;
    std::vector<std::uint64_t> Generations;
    // Declared last and so destroyed first: its callback writes to Received, which must still
    // exist for as long as the window does.
    ReceiverWindow Window{[this](UINT message, WPARAM w, LPARAM l) { Received.push_back({message, w, l}); }};
};

// A request waiting while a read runs is replaced by the next one: the running read's
// result and the replaced request never reach the window.
TEST_F(LibraryLoaderTest, OnlyTheNewestRequestIsLoadedAndPosted) {
    const std::wstring film = OpenedFile(L"Film.mp4", false);
    PlaybackLibraryLoader loader(Source);
    loader.Start(Window.Get());
    Source.Hold();
    const std::uint64_t running = loader.Request(kLibrarySectionKind);
    ASSERT_NE(0u, running);
    // Makes sure the first request is already being read. Otherwise the next request could replace
    // it while it was still waiting, and one read instead of two would be counted.
    ASSERT_TRUE(Source.WaitForRead());
    const std::uint64_t replaced = loader.Request(kLibrarySectionKind);
    const std::uint64_t newest = loader.Request(kLibrarySectionKind);
    EXPECT_LT(running, replaced);
    EXPECT_LT(replaced, newest);
    Source.Release();

    LibraryLoadResult result;
    ASSERT_TRUE(PumpUntilResult(loader, newest, result));
    EXPECT_EQ(std::vector<std::uint64_t>{newest}, Generations);
    EXPECT_EQ(2, Source.Reads()) << "the replaced request was never read";
    EXPECT_EQ(kLibrarySectionKind, result.Kind);
    EXPECT_FALSE(result.Failed);
    EXPECT_EQ(std::vector<std::wstring>{film}, Paths(result.Snapshot.RecentlyOpened));
    EXPECT_TRUE(result.Snapshot.Favorites.empty());
    EXPECT_TRUE(result.Snapshot.All.empty()) << "only the two library lists are built";
    EXPECT_FALSE(loader.ClaimResult(1000, result)) << "an id never posted claims nothing";
}

// Cancels at both stages a request can be in. Absence is shown without a timeout: a last request
// is left to finish, and its generation must be the only one claimed.
TEST_F(LibraryLoaderTest, ACancelledRequestPostsNothing) {
    OpenedFile(L"Film.mp4", false);
    PlaybackLibraryLoader loader(Source);
    loader.Start(Window.Get());
    Source.Hold();
    ASSERT_NE(0u, loader.Request(kLibrarySectionKind));
    ASSERT_TRUE(Source.WaitForRead());
    loader.Cancel();  // while its read runs
    // The first read is still held, so this request can only wait, which is the state the second
    // Cancel needs.
    ASSERT_NE(0u, loader.Request(kLibrarySectionKind));
    loader.Cancel();  // while it waits
    Source.Release();
    const std::uint64_t after = loader.Request(kLibrarySectionKind);

    LibraryLoadResult result;
    ASSERT_TRUE(PumpUntilResult(loader, after, result));
    EXPECT_EQ(std::vector<std::uint64_t>{after}, Generations);
}

// Three loaders whose reads hang hold every thread slot: a fourth gets no state, also
// after one of the three was stopped, until a held read returns.
TEST_F(LibraryLoaderTest, ThreeHeldReadsBlockAFourthLoader) {
    Source.Hold();
    std::array<std::unique_ptr<PlaybackLibraryLoader>, 3> held;
    for (auto& loader : held) {
        loader = std::make_unique<PlaybackLibraryLoader>(Source);
        loader->Start(Window.Get());
        ASSERT_NE(0u, loader->Request(kLibrarySectionKind));
        // Each read signals once, so waiting inside the loop confirms that this loader's thread is
        // in its read before the next loader starts.
        ASSERT_TRUE(Source.WaitForRead());
    }
    EXPECT_EQ(3, LibraryLoaderThreadsAlive());

    PlaybackLibraryLoader fourth(Source);
    fourth.Start(Window.Get());
    EXPECT_FALSE(fourth.Started());
    EXPECT_EQ(0u, fourth.Request(kLibrarySectionKind));
    held[0]->Stop();  // returns at once; its thread stays inside the read
    fourth.Start(Window.Get());
    EXPECT_FALSE(fourth.Started());
    EXPECT_EQ(3, LibraryLoaderThreadsAlive());

    Source.Release();
    // These two were never stopped, so they are destroyed before the wait for zero threads. The
    // first loader is kept, because the end of the test still asks it for a result.
    held[1].reset();
    held[2].reset();
    ASSERT_TRUE(WaitForLoaderThreadsToEnd());
    fourth.Start(Window.Get());
    const std::uint64_t generation = fourth.Request(kLibrarySectionKind);
    ASSERT_NE(0u, generation);
    LibraryLoadResult result;
    ASSERT_TRUE(PumpUntilResult(fourth, generation, result));
    EXPECT_EQ(std::vector<std::uint64_t>{generation}, Generations);
    LibraryLoadResult none;
    EXPECT_FALSE(held[0]->ClaimResult(1, none)) << "the loader stopped during its read kept nothing to post";
}

// A favourite opened recently is in both lists; its file was deleted from a mounted
// volume: one reconciliation removes it from both lists and from the store.
TEST_F(LibraryLoaderTest, AFavouriteAlsoRecentIsReconciledOnceAndLeavesBothLists) {
    const std::wstring gone = OpenedFile(L"Gone.mp4", true);
    const std::wstring kept = OpenedFile(L"Kept.mp4", true);
    ASSERT_TRUE(DeleteFileW(Folder.File(L"Gone.mp4").c_str()));
    PlaybackLibraryLoader loader(Source);
    loader.Start(Window.Get());
    const std::uint64_t generation = loader.Request(kLibrarySectionKind);

    LibraryLoadResult result;
    ASSERT_TRUE(PumpUntilResult(loader, generation, result));
    // The path stands in both lists, so a reconciliation per list would count 2. The kept file is
    // counted as well: entries are checked whether or not their file is missing.
    EXPECT_EQ(1, Source.Reconciled(gone));
    EXPECT_EQ(1, Source.Reconciled(kept));
    EXPECT_EQ(std::vector<std::wstring>{kept}, Paths(result.Snapshot.RecentlyOpened));
    EXPECT_EQ(std::vector<std::wstring>{kept}, Paths(result.Snapshot.Favorites));
    PlaybackHistoryEntry entry;
    // Asks the store itself, since the lists alone could have been filtered without the removal
    // being saved.
    EXPECT_EQ(PlaybackHistoryStore::GetResult::NoEntry, PlaybackHistoryStore::Get({gone, 5, 0}, entry));
}

// What the window learns when the history cannot be read, or only in part.
TEST_F(LibraryLoaderTest, UnreadableHistoriesGiveFailedOrIncompleteResults) {
    const std::wstring film = OpenedFile(L"Film.mp4", false);
    // With the file gone, a reconciliation would drop its entry, so an entry that survives shows
    // that none took place.
    ASSERT_TRUE(DeleteFileW(Folder.File(L"Film.mp4").c_str()));
    struct Case {
        const char* Name;
        // Points at the switch in Source that the row turns on, so one loop can serve all the
        // faults.
        std::atomic<bool> HeldHistorySource::*Fault;
        bool Failed;
        bool Incomplete;
    };
    const Case cases[] = {
        {"store not accessible", &HeldHistorySource::Inaccessible, true, false},
        {"read raised an error", &HeldHistorySource::Raises, true, false},
        {"some records unreadable: no reconciliation", &HeldHistorySource::MarkIncomplete, false, true},
    };
    // One loader serves all the rows, which also shows that it goes on working after a read that
    // raised an error.
    PlaybackLibraryLoader loader(Source);
    loader.Start(Window.Get());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Source.*c.Fault = true;
        const std::uint64_t generation = loader.Request(kLibrarySectionKind);
        LibraryLoadResult result;
        ASSERT_TRUE(PumpUntilResult(loader, generation, result));
        // Turned off only once the result is here, because the loader thread looks at the switch
        // during its read.
        Source.*c.Fault = false;
        EXPECT_EQ(c.Failed, result.Failed);
        EXPECT_EQ(c.Incomplete, result.Snapshot.Incomplete);
        EXPECT_EQ(c.Failed ? 0u : 1u, result.Snapshot.RecentlyOpened.size());
    }
    EXPECT_EQ(0, Source.ReconciledTotal()) << "the deleted file's entry stays while the history is incomplete";
}

TEST_F(LibraryLoaderTest, RefusedRequestsAndStarts) {
    PlaybackLibraryLoader loader(Source);
    EXPECT_EQ(0u, loader.Request(kLibrarySectionKind)) << "not started";
    // A refused start does not spoil the loader: the same object is started with a real window
    // further down.
    loader.Start(nullptr);
    EXPECT_FALSE(loader.Started());

    // The second argument stands in for thread creation and returns no handle, which imitates a
    // system that cannot create the thread.
    PlaybackLibraryLoader noThread(Source, [](std::function<void()>) -> HANDLE { return nullptr; });
    noThread.Start(Window.Get());
    EXPECT_FALSE(noThread.Started());
    EXPECT_EQ(0, LibraryLoaderThreadsAlive()) << "the slot was given back";

    loader.Start(Window.Get());
    const std::uint64_t first = loader.Request(kLibrarySectionKind);
    EXPECT_EQ(0u, loader.Request(9));
    // Generations are handed out one by one, so first + 1 proves that the refused kind did not use
    // up a number.
    EXPECT_EQ(first + 1, loader.Request(kLibrarySectionKind)) << "kind 9 changed nothing";
    loader.Stop();
    EXPECT_EQ(0u, loader.Request(kLibrarySectionKind));
}

}  // namespace
