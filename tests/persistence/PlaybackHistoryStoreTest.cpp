/*
 * Exercises PlaybackHistoryStore, a registry-backed store of playback entries, through its public
 * calls and through records put directly into the registry. Cases seed entries with Plant or with
 * raw values, call an update or a query, then check the result through Get, the lists or the raw
 * keys. Two pieces act on the whole program: a replaced operator new that can fail one chosen
 * allocation, and a static initializer that turns a specially started copy of the program into a
 * holder of the named mutex. The prune counters live as long as the process, so the pruning cases
 * must not assume a fresh count.
 */
#include "persistence/PlaybackHistoryStore.h"

#include "ChildProcess.h"
#include "RegistryFixture.h"
#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <new>

namespace {

// Countdown shared with operator new. A value of n lets n allocations pass and fails the next one,
// after which it stands at -1 again, so one arming causes a single failure.
std::atomic<long> AllocationsBeforeFailure{-1};  // -1: none fails
std::atomic<bool> AllocationFailed{false};

// Makes the n-th allocation of the program from now on fail, until the object dies.
class AllocationFailure {
public:
    // The flag is cleared before the countdown is armed; the other way round, a failure in between
    // would be wiped out. With n = 0 the very next allocation fails.
    explicit AllocationFailure(long n) {
        AllocationFailed = false;
        AllocationsBeforeFailure = n;
    }
    // Disarms a countdown that was not used up. Without this, a later allocation of the test or of
    // the framework would fail instead.
    ~AllocationFailure() { AllocationsBeforeFailure = -1; }
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // False means the guarded code made at most n allocations and so ran undisturbed; the loops
    // over n use that as their end condition.
    bool Happened() const { return AllocationFailed; }
};

}  // namespace

// Every allocation of this test program comes here (the runtime's own delete frees it).
void* operator new(std::size_t size) {
    // The first test keeps the idle value -1 from being counted down. fetch_sub returns the value
    // before the subtraction: with 1 armed, the first allocation sees 1 and passes, the second
    // sees 0 and throws, leaving -1.
    if (AllocationsBeforeFailure.load() >= 0 && AllocationsBeforeFailure.fetch_sub(1) == 0) {
        AllocationFailed = true;
        throw std::bad_alloc();
    }
    // malloc may return null for a size of 0, while operator new must return a non-null pointer,
    // so an empty request is raised to one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

namespace {

using z9test::RawKey;

constexpr wchar_t kHoldMutexSwitch[] = L"--hold-history-mutex";
// Name of the event that links parent and child: the test creates it, the child opens and sets it.
// The Local prefix limits it to the logon session, so both must run in the same one.
constexpr wchar_t kMutexHeldName[] = L"Local\\Z9Test.HistoryMutexHeld";

// The child takes the history's named mutex, says so and keeps it until it is killed.
const bool kChildStarted = [] {
    if (z9test::ChildArguments(kHoldMutexSwitch)) {
        HANDLE mutex = CreateMutexW(nullptr, FALSE, PlaybackHistoryStore::kMutexName);
        // The event is opened, not created, so the parent must have created it before it starts
        // the child.
        HANDLE held = OpenEventW(EVENT_MODIFY_STATE, FALSE, kMutexHeldName);
        // Any failure, including five seconds without getting the mutex, ends the child before the
        // event is set. The parent then sees its own wait time out.
        if (mutex == nullptr || held == nullptr || WaitForSingleObject(mutex, 5000) != WAIT_OBJECT_0) ExitProcess(2);
        // Set only once the mutex is owned, so a parent that wakes up can rely on it being taken.
        // The thread then sleeps for good without releasing it, which leaves the mutex abandoned
        // when the process is killed.
        SetEvent(held);
        Sleep(INFINITE);
    }
    return false;
}();

// A tick is 100 ns, so a day is 86,400 s times 10,000,000 ticks.
constexpr uint64_t kDay = 864'000'000'000ULL;  // FILETIME ticks
constexpr uint64_t kBase = 133'000'000'000'000'000ULL;

// Gives the place of a record for the raw key helpers. The name is derived from the identity path
// exactly as passed, so another spelling of the same path leads to another key.
std::wstring RecordPath(const std::wstring& identityPath) { return L"PlaybackHistory\\" + RecordKeyName(identityPath); }

// Writes an entry straight into the store, as an earlier run would have left it.
void Plant(const PlaybackHistoryEntry& entry) {
    UniqueHkey key;
    DWORD disposition = 0;
    ASSERT_TRUE(PlaybackHistoryStore::OpenRecordKey({entry.Path, entry.SizeBytes, entry.LastWriteTicks}, true, key,
                                                    disposition));
    ASSERT_TRUE(PlaybackHistoryStore::WriteRecord(key.Get(), entry));
}

// Size and write time are fixed at 100 and 200, so a later call that has to match such an entry
// must pass the same two numbers. A time of 0 stands for never, and the play count follows from
// the open time: 1 if there is one, otherwise 0.
PlaybackHistoryEntry Entry(const std::wstring& path, uint64_t firstSeen, uint64_t opened, uint64_t played) {
    PlaybackHistoryEntry e;
    e.Path = path;
    e.SizeBytes = 100;
    e.LastWriteTicks = 200;
    e.FirstSeenFileTime = firstSeen;
    e.LastOpenedFileTime = opened;
    e.LastPlayedFileTime = played;
    e.PlayCount = opened ? 1 : 0;
    return e;
}

std::vector<std::wstring> Paths(const std::vector<PlaybackHistoryEntry>& entries) {
    std::vector<std::wstring> paths;
    for (const auto& e : entries) paths.push_back(e.Path);
    return paths;
}

// Uses EXPECT, so after a failed lookup the caller goes on with whatever the entry holds. The
// identity must match in size and write time as well as in path, or the result is not Found.
PlaybackHistoryEntry Stored(const MediaFileIdentity& identity) {
    PlaybackHistoryEntry e;
    EXPECT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(identity, e)) << identity.IdentityPath;
    return e;
}

// Counts readable entries only. No flag is passed to ReadAll, so a skipped record would go
// unnoticed here.
int StoredCount() {
    std::vector<PlaybackHistoryEntry> all;
    PlaybackHistoryStore::ReadAll(all);
    return static_cast<int>(all.size());
}

class PlaybackHistoryStoreTest : public z9test::RegistryTest {};

TEST_F(PlaybackHistoryStoreTest, OpenProgressAndSeenUpdates) {
    z9test::TempFolder folder;
    // A real file is needed because its probed identity is expected to yield a volume id; the
    // made-up identity further down ends up with none.
    const std::wstring file = folder.File(L"Film.mkv");
    ASSERT_TRUE(z9test::WriteFileBytes(file, "data"));
    MediaFileIdentity film;
    ASSERT_TRUE(ProbeMediaFileIdentity(file, film));

    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(film));
    PlaybackHistoryEntry e = Stored(film);
    EXPECT_EQ(1u, e.PlayCount);
    EXPECT_NE(0u, e.FirstSeenFileTime);
    // The first open stamps all three times with one and the same value.
    EXPECT_EQ(e.FirstSeenFileTime, e.LastOpenedFileTime);
    EXPECT_EQ(e.FirstSeenFileTime, e.LastPlayedFileTime);
    EXPECT_EQ(0u, e.LibraryVolumeId.find(L"\\\\?\\VOLUME{")) << e.LibraryVolumeId;
    EXPECT_EQ(L'\\', e.LibraryVolumeId.back());
    const uint64_t firstSeen = e.FirstSeenFileTime;

    // Lets the clock move on. Without the pause both opens could get the same time and the strict
    // comparison below would fail.
    Sleep(2);
    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(film));
    e = Stored(film);
    EXPECT_EQ(2u, e.PlayCount);
    EXPECT_EQ(firstSeen, e.FirstSeenFileTime);
    EXPECT_GT(e.LastOpenedFileTime, firstSeen);

    // Positions are in microseconds: 60 s of 600 s leaves the entry unfinished, while 571 s, with
    // 29 s to go, marks it completed. The exact threshold is not pinned down here.
    ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(film, 60'000'000, 600'000'000));
    e = Stored(film);
    EXPECT_EQ(60'000'000, e.PositionUs);
    EXPECT_FALSE(e.Completed);
    ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(film, 571'000'000, 600'000'000));
    EXPECT_TRUE(Stored(film).Completed);
    // A duration of 0 and a position beyond the duration are both refused.
    EXPECT_FALSE(PlaybackHistoryStore::RecordProgress(film, 1, 0));
    EXPECT_FALSE(PlaybackHistoryStore::RecordProgress(film, 2, 1));

    // Progress of a file without an entry makes one that counts as opened once.
    const MediaFileIdentity other{L"C:\\OTHER.MP4", 1, 2};
    ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(other, 5, 10));
    e = Stored(other);
    EXPECT_EQ(1u, e.PlayCount);
    EXPECT_NE(0u, e.LastOpenedFileTime);
    EXPECT_TRUE(e.LibraryVolumeId.empty());

    // Seen on an available entry writes nothing; on an unavailable one it clears the mark.
    RawKey record(RecordPath(other.IdentityPath));
    // An unchanged ActiveSlot is taken as proof that nothing was written, so this check depends on
    // a write moving the record to its other slot.
    const DWORD active = record.Dword(L"ActiveSlot");
    EXPECT_TRUE(PlaybackHistoryStore::EnsureSeen(other));
    EXPECT_EQ(active, record.Dword(L"ActiveSlot"));
    ASSERT_TRUE(PlaybackHistoryStore::SetUnavailable(other.IdentityPath, true));
    EXPECT_TRUE(Stored(other).Unavailable);
    EXPECT_TRUE(PlaybackHistoryStore::EnsureSeen(other));
    EXPECT_FALSE(Stored(other).Unavailable);
}

// The stored form is read by other versions of the program: every value of a slot and of
// the record key, by name, type and size, and nothing else.
TEST_F(PlaybackHistoryStoreTest, SlotHoldsExactlyTheEntryValuesByNameTypeAndSize) {
    const MediaFileIdentity identity{L"C:\\A.MP4", 10, 20};
    // One call on an empty store, so the record has been written once and its data is in Slot0,
    // with a play count of 1.
    ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(identity, 5, 10));
    const auto sz = z9test::StringShape;
    const z9test::ValueShape qword = z9test::kQwordShape, dword = z9test::kDwordShape;
    // Maps each value name to its registry type and byte size. Whole maps are compared, so a
    // missing, extra, retyped or resized value fails the test; a deliberate change of the format
    // has to be made here too.
    const std::map<std::wstring, std::pair<DWORD, DWORD>> slot = {
        {L"WriteInProgress", dword},
        {L"Path", sz(identity.IdentityPath)},
        {L"SizeBytes", qword},
        {L"LastWriteTicks", qword},
        {L"PositionUs", qword},
        {L"DurationUs", qword},
        {L"FirstSeenFileTime", qword},
        {L"LastOpenedFileTime", qword},
        {L"LastPlayedFileTime", qword},
        {L"PlayCount", qword},
        {L"Completed", dword},
        {L"Favorite", dword},
        {L"Unavailable", dword},
        {L"LibraryVolumeId", sz(L"")},  // written even when empty
        {L"Version", dword},
    };
    RawKey stored(RecordPath(identity.IdentityPath) + L"\\Slot0");
    EXPECT_EQ(slot, stored.Shapes());
    EXPECT_EQ(1u, stored.Qword(L"PlayCount"));
    EXPECT_EQ(4u, stored.Dword(L"Version"));
    // A finished write leaves this mark at 0.
    EXPECT_EQ(0u, stored.Dword(L"WriteInProgress"));

    // The slots are subkeys, so they do not show up among the values of the record key.
    const std::map<std::wstring, std::pair<DWORD, DWORD>> record = {{L"OwnerPath", sz(identity.IdentityPath)},
                                                                    {L"ActiveSlot", dword}};
    EXPECT_EQ(record, RawKey(RecordPath(identity.IdentityPath)).Shapes());
}

TEST_F(PlaybackHistoryStoreTest, ChangedFileStartsAfreshKeepingOnlyTheFavourite) {
    const MediaFileIdentity before{L"C:\\A.MP4", 10, 20};
    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(before));
    ASSERT_TRUE(PlaybackHistoryStore::RecordProgress(before, 5, 10));
    ASSERT_TRUE(PlaybackHistoryStore::SetFavorite(before, true));
    PlaybackHistoryEntry e;
    // Same path with another size and time: the stored entry still exists but no longer describes
    // this file, hence Unusable and not NoEntry.
    const MediaFileIdentity after{L"C:\\A.MP4", 11, 21};
    EXPECT_EQ(PlaybackHistoryStore::GetResult::Unusable, PlaybackHistoryStore::Get(after, e));
    EXPECT_TRUE(PlaybackHistoryStore::IsFavorite(after));  // size and time play no part

    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen(after));
    e = Stored(after);
    // One and not two: the open of the old file is not carried over. Position and duration go as
    // well.
    EXPECT_EQ(1u, e.PlayCount);
    EXPECT_EQ(0, e.PositionUs);
    EXPECT_EQ(0, e.DurationUs);
    EXPECT_TRUE(e.Favorite);
}

TEST_F(PlaybackHistoryStoreTest, FavouriteUnavailableAndRemove) {
    const MediaFileIdentity a{L"C:\\A.MP4", 10, 20};
    // Even clearing a favourite that was never set creates an entry. It gets a first-seen time but
    // no open time, so it counts as merely seen.
    ASSERT_TRUE(PlaybackHistoryStore::SetFavorite(a, false));
    PlaybackHistoryEntry e = Stored(a);
    EXPECT_FALSE(e.Favorite);
    EXPECT_NE(0u, e.FirstSeenFileTime);
    EXPECT_EQ(0u, e.LastOpenedFileTime);
    EXPECT_FALSE(PlaybackHistoryStore::IsFavorite(a));

    // Unavailable for a path without an entry: an entry of size 0 and time 0, replaced by
    // a fresh available one when the file is seen.
    ASSERT_TRUE(PlaybackHistoryStore::SetUnavailable(L"C:\\GONE.MP4", true));
    // The lookup has to use size 0 and time 0, since only a path was known when the entry was
    // made.
    e = Stored({L"C:\\GONE.MP4", 0, 0});
    EXPECT_TRUE(e.Unavailable);
    const MediaFileIdentity gone{L"C:\\GONE.MP4", 5, 6};
    ASSERT_TRUE(PlaybackHistoryStore::EnsureSeen(gone));
    e = Stored(gone);
    EXPECT_FALSE(e.Unavailable);
    EXPECT_EQ(5, e.SizeBytes);

    EXPECT_FALSE(PlaybackHistoryStore::Remove(L"C:\\NEVER.MP4"));
    EXPECT_FALSE(PlaybackHistoryStore::Remove(L"C:\\gone.mp4"));  // not an identity path: another key
    EXPECT_TRUE(PlaybackHistoryStore::Remove(L"C:\\GONE.MP4"));
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\GONE.MP4")));
    // An empty path is refused by both kinds of update, the one taking a path and the one taking
    // an identity.
    EXPECT_FALSE(PlaybackHistoryStore::SetUnavailable(L"", true));
    EXPECT_FALSE(PlaybackHistoryStore::RecordOpen({}));
}

TEST_F(PlaybackHistoryStoreTest, ClearAllKeepsFavouritesWithPlaybackReset) {
    // The playback values are all non-zero so that their reset becomes visible. First-seen time
    // and volume id must survive, and the two entries that are not favourites must vanish.
    PlaybackHistoryEntry favourite = Entry(L"C:\\FAV.MP4", kBase, kBase + kDay, kBase + 2 * kDay);
    favourite.Favorite = true;
    favourite.PositionUs = 50;
    favourite.DurationUs = 100;
    favourite.PlayCount = 9;
    favourite.Unavailable = true;
    favourite.LibraryVolumeId = L"\\\\?\\VOLUME{00000000-0000-0000-0000-000000000043}\\";
    Plant(favourite);
    Plant(Entry(L"C:\\PLAIN.MP4", kBase, kBase, kBase));
    Plant(Entry(L"C:\\SEEN.MP4", kBase, 0, 0));

    ASSERT_TRUE(PlaybackHistoryStore::ClearAll());
    std::vector<PlaybackHistoryEntry> all;
    bool incomplete = false;
    PlaybackHistoryStore::ReadAll(all, &incomplete);
    EXPECT_FALSE(incomplete);
    ASSERT_EQ(1u, all.size());
    const PlaybackHistoryEntry& kept = all[0];
    EXPECT_EQ(favourite.Path, kept.Path);
    EXPECT_TRUE(kept.Favorite);
    EXPECT_EQ(kBase, kept.FirstSeenFileTime);
    EXPECT_EQ(favourite.LibraryVolumeId, kept.LibraryVolumeId);
    EXPECT_EQ(0, kept.PositionUs);
    EXPECT_EQ(0, kept.DurationUs);
    EXPECT_EQ(0u, kept.LastOpenedFileTime);
    EXPECT_EQ(0u, kept.LastPlayedFileTime);
    EXPECT_EQ(0u, kept.PlayCount);
    EXPECT_FALSE(kept.Completed);
    EXPECT_FALSE(kept.Unavailable);

    // An unreadable record is left alone and makes the clear report false.
    Plant(Entry(L"C:\\PLAIN.MP4", kBase, kBase, kBase));
    // Slot number 5 makes the record unreadable while its key and data stay in place.
    RawKey(RecordPath(L"C:\\PLAIN.MP4")).SetDword(L"ActiveSlot", 5);
    EXPECT_FALSE(PlaybackHistoryStore::ClearAll());
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\PLAIN.MP4")));
}

TEST_F(PlaybackHistoryStoreTest, OlderVersionsAndImpossibleValues) {
    // Builds the flat layout, with the values directly in the record key and no slots or
    // ActiveSlot. Each version adds a value: Favorite from 2, FirstSeenFileTime from 3,
    // Unavailable from 4. The tweak runs last, so it can overwrite or delete whatever was set
    // before.
    auto flat = [](const std::wstring& path, DWORD version, const std::function<void(RawKey&)>& tweak) {
        RawKey k(RecordPath(path));
        k.SetString(L"Path", path);
        k.SetQword(L"SizeBytes", 1);
        k.SetQword(L"LastWriteTicks", 2);
        k.SetQword(L"PositionUs", 3);
        k.SetQword(L"DurationUs", 10);
        // Left at 0 so that an entry without a first-seen time has to fall back further, to the
        // play time.
        k.SetQword(L"LastOpenedFileTime", 0);
        k.SetQword(L"LastPlayedFileTime", kBase);
        k.SetQword(L"PlayCount", 4);
        k.SetDword(L"Completed", 0);
        if (version >= 2) k.SetDword(L"Favorite", 1);
        if (version >= 3) k.SetQword(L"FirstSeenFileTime", kBase - kDay);
        if (version >= 4) k.SetDword(L"Unavailable", 0);
        k.SetDword(L"Version", version);
        tweak(k);
    };
    flat(L"C:\\V1.MP4", 1, [](RawKey&) {});
    flat(L"C:\\V3.MP4", 3, [](RawKey&) {});
    PlaybackHistoryEntry e = Stored({L"C:\\V1.MP4", 1, 2});
    EXPECT_FALSE(e.Favorite);
    EXPECT_EQ(kBase, e.FirstSeenFileTime);  // no open time: the play time
    EXPECT_TRUE(e.LibraryVolumeId.empty());
    e = Stored({L"C:\\V3.MP4", 1, 2});
    EXPECT_TRUE(e.Favorite);
    EXPECT_FALSE(e.Unavailable);
    EXPECT_EQ(kBase - kDay, e.FirstSeenFileTime);

    // Each tweak spoils one value of an otherwise readable version 4 record: a position of 11 in a
    // duration of 10, a negative duration, a count beyond 32 bits, a flag of 2, a version above 4,
    // a flag whose low 16 bits are all zero, and a missing first-seen time. The flag 0x10000 would
    // pass for false if it were cut to a smaller type before the check.
    const std::function<void(RawKey&)> impossible[] = {
        [](RawKey& k) { k.SetQword(L"PositionUs", 11); },
        [](RawKey& k) { k.SetQword(L"DurationUs", static_cast<uint64_t>(-10)); },
        [](RawKey& k) { k.SetQword(L"PlayCount", 0x100000000ULL); },
        [](RawKey& k) { k.SetDword(L"Unavailable", 2); },
        [](RawKey& k) { k.SetDword(L"Version", 5); },
        [](RawKey& k) { k.SetDword(L"Favorite", 0x10000); },
        [](RawKey& k) { k.Delete(L"FirstSeenFileTime"); },
    };
    for (size_t n = 0; n < std::size(impossible); ++n) {
        const std::wstring path = L"C:\\BAD" + std::to_wstring(n) + L".MP4";
        flat(path, 4, impossible[n]);
        PlaybackHistoryEntry out;
        // Size 1 and time 2 match what was written, so Unusable comes from the bad value and not
        // from a changed file.
        EXPECT_EQ(PlaybackHistoryStore::GetResult::Unusable, PlaybackHistoryStore::Get({path, 1, 2}, out)) << n;
    }
    // A volume id of the wrong type reads as none.
    flat(L"C:\\VOL.MP4", 4, [](RawKey& k) { k.SetDword(L"LibraryVolumeId", 1); });
    EXPECT_TRUE(Stored({L"C:\\VOL.MP4", 1, 2}).LibraryVolumeId.empty());

    // The play count stops at its maximum.
    flat(L"C:\\MAX.MP4", 4, [](RawKey& k) { k.SetQword(L"PlayCount", 0xFFFFFFFFULL); });
    ASSERT_TRUE(PlaybackHistoryStore::RecordOpen({L"C:\\MAX.MP4", 1, 2}));
    EXPECT_EQ(0xFFFFFFFFu, Stored({L"C:\\MAX.MP4", 1, 2}).PlayCount);

    std::vector<PlaybackHistoryEntry> all;
    bool incomplete = false;
    PlaybackHistoryStore::ReadAll(all, &incomplete);
    // The seven bad records are skipped and raise this flag, while the four readable ones are
    // still returned.
    EXPECT_TRUE(incomplete);
    EXPECT_EQ(4u, all.size());  // V1, V3, VOL, MAX
}

TEST_F(PlaybackHistoryStoreTest, UnusualPathsRoundTrip) {
    // About 32,200 characters, far beyond the 255 that Windows allows in a key name, so the key
    // cannot simply be named after the path. The size check below makes sure that MakeIdentityPath
    // did not shorten or reject it.
    const std::wstring longPath =
        MakeIdentityPath(L"C:\\" + std::wstring(200, L'd') + L"\\" + std::wstring(32000, L'\x00E9') + L".mkv");
    ASSERT_GT(longPath.size(), 32000u);
    for (const std::wstring& path : {longPath, std::wstring(L"C:\\V\x00CD\x0414\x00C9OS\\ \x6F22\x5B57 #%&;'[1].MP4"),
                                     std::wstring(L"\\\\SERVER\\SHARE\\A.MP4")}) {
        const MediaFileIdentity identity{path, 1, 2};
        ASSERT_TRUE(PlaybackHistoryStore::EnsureSeen(identity));
        // A second update, on the entry just made, so rewriting an existing record is covered for
        // each path too.
        ASSERT_TRUE(PlaybackHistoryStore::SetFavorite(identity, true));
        EXPECT_EQ(path, Stored(identity).Path);
        EXPECT_TRUE(PlaybackHistoryStore::IsFavorite(identity));
        EXPECT_TRUE(PlaybackHistoryStore::Remove(path));
    }
}

TEST_F(PlaybackHistoryStoreTest, ListsFilterOrderAndLimit) {
    std::vector<PlaybackHistoryEntry> planted;
    auto add = [&](PlaybackHistoryEntry e) {
        Plant(e);
        planted.push_back(e);
    };
    PlaybackHistoryEntry watching = Entry(L"C:\\WATCHING.MP4", kBase, kBase + 1 * kDay, kBase + 5 * kDay);
    // One microsecond over three seconds. The next entry stands at exactly three seconds: both
    // count as started, but only this one is worth continuing.
    watching.PositionUs = 3'000'001;
    watching.DurationUs = 10'000'000;
    add(watching);
    PlaybackHistoryEntry justStarted = Entry(L"C:\\STARTED.MP4", kBase, kBase + 2 * kDay, kBase + 4 * kDay);
    justStarted.PositionUs = 3'000'000;
    justStarted.DurationUs = 10'000'000;
    add(justStarted);
    PlaybackHistoryEntry done = Entry(L"C:\\DONE.MP4", kBase, kBase + 3 * kDay, kBase + 6 * kDay);
    done.PositionUs = done.DurationUs = 10'000'000;
    done.Completed = true;
    add(done);
    add(Entry(L"C:\\SEEN.MP4", kBase + 7 * kDay, 0, 0));
    PlaybackHistoryEntry favNever = Entry(L"C:\\FAVB.MP4", kBase + 8 * kDay, 0, 0);
    favNever.Favorite = true;
    add(favNever);
    PlaybackHistoryEntry favNever2 = favNever;
    favNever2.Path = L"C:\\FAVA.MP4";
    add(favNever2);
    PlaybackHistoryEntry favUsed = Entry(L"C:\\FAVUSED.MP4", kBase, kBase + kDay, 0);
    favUsed.Favorite = true;
    add(favUsed);
    // Equal times fall back to path order, a proper prefix first.
    add(Entry(L"C:\\A.MP4X", kBase - kDay, kBase - kDay, kBase - kDay));
    add(Entry(L"C:\\A.MP4", kBase - kDay, kBase - kDay, kBase - kDay));

    using Paths_ = std::vector<std::wstring>;
    const uint64_t all = PlaybackHistoryStore::kNoLimit;
    EXPECT_EQ(Paths_({L"C:\\WATCHING.MP4"}), Paths(PlaybackHistoryStore::ListContinueWatching(all)));
    EXPECT_EQ(Paths_({L"C:\\WATCHING.MP4", L"C:\\STARTED.MP4"}), Paths(PlaybackHistoryStore::ListStarted(all)));
    // Sorted by open time. FAVUSED and WATCHING were both opened at one day past the base, so the
    // path decides between them.
    EXPECT_EQ(Paths_({L"C:\\DONE.MP4", L"C:\\STARTED.MP4", L"C:\\FAVUSED.MP4", L"C:\\WATCHING.MP4", L"C:\\A.MP4",
                      L"C:\\A.MP4X"}),
              Paths(PlaybackHistoryStore::ListRecentlyOpened(all)));
    // Use comes before age: FAVUSED leads although the other two were first seen a week later.
    // Favourites never used follow, in path order.
    EXPECT_EQ(Paths_({L"C:\\FAVUSED.MP4", L"C:\\FAVA.MP4", L"C:\\FAVB.MP4"}),
              Paths(PlaybackHistoryStore::ListFavorites(all)));
    // Sorted by play time. FAVUSED was opened but has no play time, so it is listed, but last.
    EXPECT_EQ(Paths_({L"C:\\DONE.MP4", L"C:\\WATCHING.MP4", L"C:\\STARTED.MP4", L"C:\\A.MP4", L"C:\\A.MP4X",
                      L"C:\\FAVUSED.MP4"}),
              Paths(PlaybackHistoryStore::ListPlayed(all)));
    // Ordered by the latest of the three times. SEEN ranks third through its first-seen time
    // alone, at seven days, ahead of DONE, which was played at six.
    const Paths_ byAnyTime = Paths(PlaybackHistoryStore::ListAll(all));
    EXPECT_EQ(Paths_({L"C:\\FAVA.MP4", L"C:\\FAVB.MP4", L"C:\\SEEN.MP4", L"C:\\DONE.MP4", L"C:\\WATCHING.MP4",
                      L"C:\\STARTED.MP4", L"C:\\FAVUSED.MP4", L"C:\\A.MP4", L"C:\\A.MP4X"}),
              byAnyTime);
    const Paths_ added = Paths(PlaybackHistoryStore::ListRecentlyAdded(2));
    // The limit is applied after sorting: both favourites were first seen at eight days, so SEEN
    // at seven days is cut off.
    EXPECT_EQ(Paths_({L"C:\\FAVA.MP4", L"C:\\FAVB.MP4"}), added);
    // A seen-only entry is in recently added and all, and nowhere else.
    for (const auto& list : {PlaybackHistoryStore::ListContinueWatching(all), PlaybackHistoryStore::ListStarted(all),
                             PlaybackHistoryStore::ListRecentlyOpened(all), PlaybackHistoryStore::ListPlayed(all),
                             PlaybackHistoryStore::ListFavorites(all)}) {
        const std::vector<std::wstring> paths = Paths(list);
        EXPECT_EQ(0, std::count(paths.begin(), paths.end(), L"C:\\SEEN.MP4"));
    }

    const PlaybackHistorySnapshot snapshot = PlaybackHistoryStore::LoadSnapshot(all, false);
    EXPECT_FALSE(snapshot.Incomplete);
    EXPECT_EQ(byAnyTime, Paths(snapshot.All));
    EXPECT_EQ(2u, snapshot.Started.size());
    // With true as second argument only the recently opened and favourite lists are filled; the
    // others stay empty.
    const PlaybackHistorySnapshot recent = PlaybackHistoryStore::LoadSnapshot(all, true);
    EXPECT_EQ(6u, recent.RecentlyOpened.size());
    EXPECT_EQ(3u, recent.Favorites.size());
    EXPECT_TRUE(recent.ContinueWatching.empty() && recent.RecentlyAdded.empty() && recent.All.empty() &&
                recent.Played.empty() && recent.Started.empty());

    // A damaged record drops out of the lists and marks the snapshot incomplete.
    RawKey(RecordPath(L"C:\\DONE.MP4")).SetDword(L"ActiveSlot", 3);
    const PlaybackHistorySnapshot damaged = PlaybackHistoryStore::LoadSnapshot(all, false);
    EXPECT_TRUE(damaged.Incomplete);
    // Nine entries were planted and one is now unreadable.
    EXPECT_EQ(8u, damaged.All.size());
}

TEST_F(PlaybackHistoryStoreTest, SnapshotLimitKeepsTheMostRecent) {
    for (int i = 0; i < 30; ++i) {
        // Starting at 100 keeps the numbers at three digits. Play times rise by a day each, so of
        // 30 entries a limit of 24 keeps i = 29 down to 6, that is S129 to S106.
        PlaybackHistoryEntry e = Entry(L"C:\\S" + std::to_wstring(100 + i) + L".MP4", kBase, kBase, kBase + i * kDay);
        e.PositionUs = 1;
        e.DurationUs = 100;
        Plant(e);
    }
    const PlaybackHistorySnapshot snapshot = PlaybackHistoryStore::LoadSnapshot(24, false);
    ASSERT_EQ(24u, snapshot.Started.size());
    EXPECT_EQ(L"C:\\S129.MP4", snapshot.Started.front().Path);
    EXPECT_EQ(L"C:\\S106.MP4", snapshot.Started.back().Path);
}

// Another process holding the named mutex makes every update give up after its wait,
// while the queries, which take only the process-wide mutex, answer at once.
TEST_F(PlaybackHistoryStoreTest, UpdatesGiveUpWhileAnotherProcessHoldsTheNamedMutex) {
    const MediaFileIdentity a{L"C:\\A.MP4", 10, 20};
    ASSERT_TRUE(PlaybackHistoryStore::SetFavorite(a, true));
    // Must exist before the child starts, because the child only opens it. It is a manual-reset
    // event, so the signal is still there if the child sets it before the wait begins.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, kMutexHeldName);
    ASSERT_NE(nullptr, held);
    z9test::ChildProcess child;
    ASSERT_TRUE(child.Start(kHoldMutexSwitch));
    // The wait is longer than the five seconds the child allows itself for the mutex, so a child
    // that gives up shows as a failure here.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 20000)) << "the child did not take the mutex";
    CloseHandle(held);

    // The time limit below covers the four queries together, not each one.
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(1u, PlaybackHistoryStore::ListAll(PlaybackHistoryStore::kNoLimit).size());
    EXPECT_EQ(1u, PlaybackHistoryStore::ListFavorites(PlaybackHistoryStore::kNoLimit).size());
    EXPECT_EQ(1u, PlaybackHistoryStore::LoadSnapshot(PlaybackHistoryStore::kNoLimit, false).All.size());
    EXPECT_TRUE(PlaybackHistoryStore::IsFavorite(a));
    EXPECT_LT(GetTickCount64() - start, 400u);  // none waited for the named mutex

    // The entry exists with the same identity and is available, so EnsureSeen would have nothing
    // to write; it still has to report false when it cannot get the mutex.
    const struct {
        const char* Name;
        std::function<bool()> Update;
    } updates[] = {
        {"RecordOpen", [&] { return PlaybackHistoryStore::RecordOpen(a); }},
        {"RecordProgress", [&] { return PlaybackHistoryStore::RecordProgress(a, 5, 10); }},
        {"EnsureSeen", [&] { return PlaybackHistoryStore::EnsureSeen(a); }},
        {"SetFavorite", [&] { return PlaybackHistoryStore::SetFavorite(a, false); }},
        {"SetUnavailable", [&] { return PlaybackHistoryStore::SetUnavailable(a.IdentityPath, true); }},
        {"Remove", [&] { return PlaybackHistoryStore::Remove(a.IdentityPath); }},
        {"ClearAll", [] { return PlaybackHistoryStore::ClearAll(); }},
    };
    for (const auto& u : updates) EXPECT_FALSE(u.Update()) << u.Name;
    PlaybackHistoryEntry e;
    // Unlike the queries above, Get is affected by the held mutex as well. It answers Unusable and
    // not NoEntry, so a caller cannot mistake a busy store for a missing entry.
    EXPECT_EQ(PlaybackHistoryStore::GetResult::Unusable, PlaybackHistoryStore::Get(a, e));

    child.Kill();  // the mutex is abandoned, which counts as acquired
    // Every refused update must have left the entry as it was: still a favourite, still available
    // and never opened. The open that follows shows that updates work again.
    e = Stored(a);
    EXPECT_TRUE(e.Favorite && !e.Unavailable && e.PlayCount == 0) << "nothing changed";
    EXPECT_TRUE(PlaybackHistoryStore::RecordOpen(a));
    EXPECT_EQ(1u, Stored(a).PlayCount);
}

// Each allocation in turn fails, until a run needs none of them: no exception leaves the
// list query or the reconciliation, and a reconciliation cut short changes nothing.
TEST_F(PlaybackHistoryStoreTest, ListsAndReconciliationSurviveLackOfMemory) {
    for (int i = 0; i < 3; ++i) Plant(Entry(L"C:\\A" + std::to_wstring(i) + L".MP4", kBase, kBase + kDay, 0));
    // Moves the failure one allocation further each round. The first round in which none fails has
    // run to its end, so it must deliver the full list and closes the loop.
    for (long n = 0;; ++n) {
        std::vector<PlaybackHistoryEntry> list;
        bool failed = false;
        {
            // The inner block ends the failure before any check runs, since the checks allocate
            // too. Happened has to be read inside it, while the object still exists.
            AllocationFailure failure(n);
            list = PlaybackHistoryStore::ListAll(PlaybackHistoryStore::kNoLimit);
            failed = failure.Happened();
        }
        // A query cut short may return fewer entries, but never more than were planted.
        ASSERT_LE(list.size(), 3u);
        if (!failed) {
            EXPECT_EQ(3u, list.size());
            break;
        }
    }

    const std::wstring volume = L"\\\\?\\VOLUME{11111111-2222-3333-4444-555555555555}\\";
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "present, no volume recorded yet" : "gone from its mounted volume");
        // Stands in for the file system with a fixed answer. Copying the volume id may allocate,
        // so a failure can also strike inside the probe, and ReconcileWithFileSystem has to
        // withstand that as well.
        const FileVolumeProbe probe = [&](const std::wstring&, int64_t, int64_t) {
            VolumeProbeResult r;
            r.VolumeId = volume;
            r.IsFile = r.SizeAndTimeMatch = present;
            r.MissingOnMountedVolume = !present;
            return r;
        };
        for (long n = 0;; ++n) {
            // Each round starts from a wiped store and a new entry, because reconciling can change
            // both and the next round would otherwise test something else.
            z9test::DeleteProductKey();
            PlaybackHistoryEntry entry = Entry(L"C:\\A.MP4", kBase, kBase + kDay, 0);
            // A missing file is dropped only if it is gone from the volume recorded for it, so the
            // entry gets the id that the probe reports. In the other case it starts without an id
            // and must receive one.
            if (!present) entry.LibraryVolumeId = volume;
            Plant(entry);
            bool deleted = false, failed = false;
            {
                AllocationFailure failure(n);
                deleted = PlaybackHistoryStore::ReconcileWithFileSystem(entry, probe);
                failed = failure.Happened();
            }
            const bool kept = z9test::KeyExists(RecordPath(entry.Path));
            // After a failure the entry must still be stored, even when an undisturbed run would
            // have deleted it.
            if (failed) {
                ASSERT_FALSE(deleted) << n;
                ASSERT_TRUE(kept) << n;
                continue;
            }
            EXPECT_EQ(!present, deleted);
            EXPECT_EQ(present, kept);
            EXPECT_EQ(volume, entry.LibraryVolumeId);
            break;
        }
    }
}

TEST_F(PlaybackHistoryStoreTest, MissingStoreIsEmptyAndAccessible) {
    // A store that was never written counts as empty, not as damaged: queries return nothing
    // without the incomplete mark, Get says NoEntry, and clearing it succeeds.
    EXPECT_TRUE(PlaybackHistoryStore::IsAccessible());
    const PlaybackHistorySnapshot snapshot = PlaybackHistoryStore::LoadSnapshot(PlaybackHistoryStore::kNoLimit, false);
    EXPECT_FALSE(snapshot.Incomplete);
    EXPECT_TRUE(snapshot.All.empty());
    PlaybackHistoryEntry e;
    EXPECT_EQ(PlaybackHistoryStore::GetResult::NoEntry, PlaybackHistoryStore::Get({L"C:\\A.MP4", 1, 2}, e));
    EXPECT_TRUE(PlaybackHistoryStore::ClearAll());
}

// Activity entries beyond 200 and seen-only entries beyond 2000 go, oldest first;
// favourites stay whatever their number.
TEST_F(PlaybackHistoryStoreTest, PruneKeepsTheNewestWithinBothLimits) {
    // Opened on days 1 to 201 after the base, so OPENED0 is the oldest of them. TIE shares its
    // open time but was first seen one tick before the base.
    for (int i = 0; i < 201; ++i) {
        Plant(Entry(L"C:\\OPENED" + std::to_wstring(i) + L".MP4", kBase, kBase + (i + 1) * kDay, 0));
    }
    // Equal latest use: the older first-seen goes.
    Plant(Entry(L"C:\\TIE.MP4", kBase - 1, kBase + 1 * kDay, 0));
    for (int i = 0; i < 2001; ++i) {
        Plant(Entry(L"C:\\SEEN" + std::to_wstring(i) + L".MP4", kBase + i, 0, 0));
    }
    for (int i = 0; i < 3; ++i) {
        PlaybackHistoryEntry old = Entry(L"C:\\FAV" + std::to_wstring(i) + L".MP4", 1, 1, 1);
        old.Favorite = true;
        Plant(old);
    }
    // Clearing a favourite prunes; the cleared entry is now the oldest activity entry.
    ASSERT_TRUE(PlaybackHistoryStore::SetFavorite({L"C:\\FAV1.MP4", 100, 200}, false));

    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\OPENED0.MP4")));
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\TIE.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\OPENED1.MP4")));
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\SEEN0.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\SEEN1.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\FAV0.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\FAV2.MP4")));
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\FAV1.MP4")));
    EXPECT_EQ(200 + 2000 + 2, StoredCount());
}

// Pruning runs at the first successful open of the process, then at every 16th open,
// and at every 64th fresh entry that EnsureSeen writes.
TEST_F(PlaybackHistoryStoreTest, PruneRunsEverySixteenthOpenAndEverySixtyFourthFreshSeen) {
    for (int i = 0; i < 200; ++i) {
        Plant(Entry(L"C:\\OPENED" + std::to_wstring(i) + L".MP4", kBase, kBase + (i + 1) * kDay, 0));
    }
    const MediaFileIdentity opened{L"C:\\X.MP4", 1, 2};
    // Opens one file again and again and returns how many opens it took until the stale entry
    // vanished. The cap of 17 ends the loop if no prune comes, and that result fails both checks
    // below. Repeated opens of one path add a single entry.
    const auto openUntilPruned = [&](const std::wstring& stale) {
        int opens = 0;
        while (z9test::KeyExists(RecordPath(stale)) && opens < 17) {
            EXPECT_TRUE(PlaybackHistoryStore::RecordOpen(opened));
            ++opens;
        }
        return opens;
    };
    // Earlier cases of this program may have opened files already: open until a prune
    // runs, which also starts both counts afresh.
    Plant(Entry(L"C:\\STALE1.MP4", kBase, kBase, 0));
    ASSERT_LE(openUntilPruned(L"C:\\STALE1.MP4"), 16);
    Plant(Entry(L"C:\\STALE2.MP4", kBase, kBase, 0));
    // The previous prune restarted the count, so this time it must take exactly 16 opens. STALE2
    // is the oldest of 201 activity entries and therefore the one to go.
    EXPECT_EQ(16, openUntilPruned(L"C:\\STALE2.MP4"));

    // First-seen times start one tick after the base, which leaves OLDSEEN, planted exactly at the
    // base, as the oldest of 2001.
    for (int i = 0; i < 2000; ++i) {
        Plant(Entry(L"C:\\SEEN" + std::to_wstring(i) + L".MP4", kBase + i + 1, 0, 0));
    }
    Plant(Entry(L"C:\\OLDSEEN.MP4", kBase, 0, 0));
    for (int i = 0; i < 63; ++i) {
        ASSERT_TRUE(PlaybackHistoryStore::EnsureSeen({L"C:\\NEW" + std::to_wstring(i) + L".MP4", 1, 2}));
        ASSERT_TRUE(PlaybackHistoryStore::EnsureSeen({L"C:\\SEEN5.MP4", 100, 200}));  // already seen: no count
    }
    // Only 63 fresh entries so far. Had the repeated calls for SEEN5 counted too, pruning would
    // have run by now and removed this one.
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\OLDSEEN.MP4")));
    ASSERT_TRUE(PlaybackHistoryStore::EnsureSeen({L"C:\\NEW63.MP4", 1, 2}));
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\OLDSEEN.MP4")));
    // The 64th fresh entry brings the seen-only entries to 2000 + 1 + 64 = 2065, so 65 go: OLDSEEN
    // and SEEN0 to SEEN63.
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\SEEN63.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\SEEN64.MP4")));
    EXPECT_EQ(200 + 2000, StoredCount());
}

// A record that can never be read, and foreign subkeys, must not switch pruning off.
TEST_F(PlaybackHistoryStoreTest, UnreadableRecordsDoNotStopPruning) {
    for (int i = 0; i < 201; ++i) {
        Plant(Entry(L"C:\\OPENED" + std::to_wstring(i) + L".MP4", kBase, kBase + (i + 1) * kDay, 0));
    }
    Plant(Entry(L"C:\\CORRUPT.MP4", kBase, kBase - kDay, 0));
    // Slot0 holds the data after a single write. A flag of 7 is neither 0 nor 1, so the whole
    // record becomes unreadable.
    RawKey(RecordPath(L"C:\\CORRUPT.MP4") + L"\\Slot0").SetDword(L"Completed", 7);
    RawKey(L"PlaybackHistory\\0" + std::wstring(70, L'F'));  // a long foreign name, enumerated early
    // A subkey that is no record, and below it a loose value on the history key itself; neither
    // may disturb enumeration or pruning.
    RawKey(L"PlaybackHistory\\Foreign").SetDword(L"Something", 1);
    RawKey(L"PlaybackHistory").SetDword(L"StrayValue", 1);

    bool incomplete = false;
    std::vector<PlaybackHistoryEntry> all;
    PlaybackHistoryStore::ReadAll(all, &incomplete);
    EXPECT_TRUE(incomplete);
    EXPECT_EQ(201u, all.size());  // entries past the long name are read too

    // The path has no entry, so this creates one that is merely seen and leaves the activity count
    // at 201. Pruning then removes only OPENED0.
    ASSERT_TRUE(PlaybackHistoryStore::SetFavorite({L"C:\\X.MP4", 1, 2}, false));  // prunes
    EXPECT_FALSE(z9test::KeyExists(RecordPath(L"C:\\OPENED0.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\OPENED1.MP4")));
    EXPECT_TRUE(z9test::KeyExists(RecordPath(L"C:\\CORRUPT.MP4")));  // never deleted blind
    EXPECT_TRUE(z9test::KeyExists(L"PlaybackHistory\\Foreign"));
}

}  // namespace
