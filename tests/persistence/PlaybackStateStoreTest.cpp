/*
 * Saves, loads and resets resume positions through PlaybackStateStore on a real registry, and
 * checks both the returned records and the raw values underneath. Identity normalizes a path,
 * RecordPath turns the identity into the record's key, and RawKey opens that key to inspect it or
 * plant damage. The layout the cases expect is a record key with OwnerPath and ActiveSlot and two
 * subkeys, Slot0 and Slot1, which successive saves fill in turn. The cases share this one registry
 * tree, so each relies on the fixture wiping it before and after.
 */
#include "persistence/PlaybackStateStore.h"

#include "GatedStores.h"
#include "RegistryFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

using z9test::RawKey;

// One minute in microseconds, the unit of PositionUs and DurationUs.
constexpr int64_t kMinute = 60'000'000;

// Runs the path through MakeIdentityPath, so two spellings of one file give equal identities.
// Cases that omit size and time describe the same unchanged file; a case that builds
// MediaFileIdentity by hand skips the normalization.
MediaFileIdentity Identity(const wchar_t* path, int64_t size = 1000, int64_t time = 5000) {
    return {MakeIdentityPath(path), size, time};
}

// Relative to the product key, as RawKey and KeyExists expect. RawKey creates a key that is
// missing, so a check that no record exists has to use KeyExists.
std::wstring RecordPath(const MediaFileIdentity& identity) {
    return std::wstring(L"PlaybackState\\") + RecordKeyName(identity);
}

// Sets every track field a slot stores except SubtitlesDisabled, which stays at its default. The
// index of -1 checks that a negative number survives storage.
TrackSelection SomeTracks() {
    TrackSelection tracks;
    tracks.AudioTrackKey = L"audio/1";
    tracks.SubtitleTrackKey = L"spu/3";
    tracks.AudioTrackLabel = L"English 5.1";
    tracks.SubtitleTrackLabel = L"Deutsch";
    tracks.ExternalSubtitlePath = L"C:\\VIDEOS\\A.SRT";
    tracks.AudioTrackIndex = 1;
    tracks.SubtitleTrackIndex = -1;
    tracks.SelectedAudio = true;
    tracks.SelectedSubtitle = true;
    return tracks;
}

class PlaybackStateStoreTest : public z9test::RegistryTest {};

TEST_F(PlaybackStateStoreTest, SaveThenLoadRoundTrip) {
    const MediaFileIdentity identity = Identity(L"c:\\videos\\a.mkv");
    PlaybackStateRecord record;
    EXPECT_EQ(PlaybackStateStore::LoadResult::NoRecord, PlaybackStateStore::Load(identity, record));

    ASSERT_TRUE(PlaybackStateStore::Save(identity, 2 * kMinute, 90 * kMinute, SomeTracks()));
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
    EXPECT_EQ(identity.IdentityPath, record.Path);
    EXPECT_EQ(1000, record.SizeBytes);
    EXPECT_EQ(5000, record.LastWriteTicks);
    EXPECT_EQ(2 * kMinute, record.PositionUs);
    EXPECT_EQ(90 * kMinute, record.DurationUs);
    EXPECT_FALSE(record.Completed);
    EXPECT_NE(0, record.UpdatedFileTime);
    EXPECT_EQ(SomeTracks(), record.Tracks);

    // Another spelling of the same file finds the same record.
    PlaybackStateRecord again;
    EXPECT_TRUE(PlaybackStateStore::TryLoad(Identity(L"C:/VIDEOS/A.MKV"), again));
    EXPECT_EQ(2 * kMinute, again.PositionUs);

    // A default choice and a choice of only "subtitles off" survive unchanged.
    TrackSelection off;
    off.SubtitlesDisabled = true;
    // By the alternation of slots, the second choice lands in Slot0, which still held the
    // SomeTracks values, so anything left over from that save would break the comparison.
    for (const TrackSelection& tracks : {TrackSelection{}, off}) {
        ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 90 * kMinute, tracks));
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
        EXPECT_EQ(tracks, record.Tracks);
    }
}

TEST_F(PlaybackStateStoreTest, SlotsAlternateAndActiveSlotNamesTheNewest) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    // Saves 0 to 3 must land in Slot0, Slot1, Slot0, Slot1, so i % 2 is both the slot written and
    // the expected ActiveSlot. Four rounds also overwrite each slot once.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(PlaybackStateStore::Save(identity, i * kMinute, 90 * kMinute, {}));
        RawKey record(RecordPath(identity));
        EXPECT_EQ(static_cast<DWORD>(i % 2), record.Dword(L"ActiveSlot"));
        RawKey slot(RecordPath(identity) + (i % 2 ? L"\\Slot1" : L"\\Slot0"));
        // A finished save clears this flag. Load passes over a slot where it is still 1, as
        // DamagedSlotsFallBackAndGetRepaired checks.
        EXPECT_EQ(0u, slot.Dword(L"WriteInProgress"));
        EXPECT_EQ(2u, slot.Dword(L"Version"));
    }
    PlaybackStateRecord loaded;
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, loaded));
    EXPECT_EQ(3 * kMinute, loaded.PositionUs);
    RawKey record(RecordPath(identity));
    std::wstring owner(64, L'\0');
    DWORD size = static_cast<DWORD>(owner.size() * 2);
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(record.Get(), L"OwnerPath", nullptr, nullptr,
                                              reinterpret_cast<BYTE*>(owner.data()), &size));
    EXPECT_STREQ(L"C:\\A.MP4", owner.c_str());
}

// The stored form is read by other versions of the program: every value of a slot and of
// the record key, by name, type and size, and nothing else.
TEST_F(PlaybackStateStoreTest, SlotHoldsExactlyTheRecordValuesByNameTypeAndSize) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    const TrackSelection tracks = SomeTracks();
    ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 10 * kMinute, tracks));
    const auto sz = z9test::StringShape;
    const z9test::ValueShape qword = z9test::kQwordShape, dword = z9test::kDwordShape;
    // Compared as a whole map, so a missing value, an extra one or a changed type fails alike.
    // String sizes are bytes with the terminator: "audio/1" has 7 characters and needs (7 + 1) * 2
    // = 16.
    const std::map<std::wstring, std::pair<DWORD, DWORD>> slot = {
        {L"WriteInProgress", dword},
        {L"Path", sz(identity.IdentityPath)},
        {L"SizeBytes", qword},
        {L"LastWriteTicks", qword},
        {L"PositionUs", qword},
        {L"DurationUs", qword},
        {L"UpdatedFileTime", qword},
        {L"Completed", dword},
        {L"AudioTrackKey", sz(tracks.AudioTrackKey)},
        {L"SubtitleTrackKey", sz(tracks.SubtitleTrackKey)},
        {L"AudioTrackLabel", sz(tracks.AudioTrackLabel)},
        {L"SubtitleTrackLabel", sz(tracks.SubtitleTrackLabel)},
        {L"ExternalSubtitlePath", sz(tracks.ExternalSubtitlePath)},
        {L"AudioTrackIndex", qword},
        {L"SubtitleTrackIndex", qword},
        {L"SelectedAudio", dword},
        {L"SelectedSubtitle", dword},
        {L"SubtitlesDisabled", dword},
        {L"Version", dword},
    };
    RawKey stored(RecordPath(identity) + L"\\Slot0");
    EXPECT_EQ(slot, stored.Shapes());
    // A signed index is kept as the same 64 bits, so -1 reads back raw as 0xFFFFFFFFFFFFFFFF. A
    // missing value would give RawKey's 0xDEADBEEF and fail.
    EXPECT_EQ(static_cast<uint64_t>(-1), stored.Qword(L"SubtitleTrackIndex"));
    EXPECT_EQ(1u, stored.Dword(L"SelectedSubtitle"));
    EXPECT_EQ(0u, stored.Dword(L"SubtitlesDisabled"));

    const std::map<std::wstring, std::pair<DWORD, DWORD>> record = {{L"OwnerPath", sz(identity.IdentityPath)},
                                                                    {L"ActiveSlot", dword}};
    EXPECT_EQ(record, RawKey(RecordPath(identity)).Shapes());
}

// A new record key whose OwnerPath cannot be written (here: a path too long for a
// registry string) must not stay behind, since such a key could never be written again.
TEST_F(PlaybackStateStoreTest, FailedOwnerPathWriteLeavesNoKeyBehind) {
    // 524,288 characters of two bytes are 1,048,576 bytes even before the drive prefix and the
    // terminator. Position 1 of duration 2 is in range, so the refusal has to come from the path.
    const MediaFileIdentity huge{L"C:\\" + std::wstring(524'288, L'A'), 1, 2};
    EXPECT_FALSE(PlaybackStateStore::Save(huge, 1, 2, {}));
    // The parent key shows that Save got as far as the registry and then took back the record key;
    // refused arguments, in the next test, leave not even the parent.
    EXPECT_TRUE(z9test::KeyExists(L"PlaybackState"));
    EXPECT_FALSE(z9test::KeyExists(RecordPath(huge)));
}

// Each call breaks one rule: a position below 0, a duration of 0, a position one microsecond past
// the duration, and an identity without a path. A position equal to the duration is allowed, as
// the next test shows.
TEST_F(PlaybackStateStoreTest, SaveRefusesOutOfRangeArguments) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    EXPECT_FALSE(PlaybackStateStore::Save(identity, -1, kMinute, {}));
    EXPECT_FALSE(PlaybackStateStore::Save(identity, 0, 0, {}));
    EXPECT_FALSE(PlaybackStateStore::Save(identity, kMinute + 1, kMinute, {}));
    EXPECT_FALSE(PlaybackStateStore::Save(MediaFileIdentity{}, 0, kMinute, {}));
    EXPECT_FALSE(z9test::KeyExists(L"PlaybackState"));
}

// Completed is not passed in but derived. Of 7,200 s, a position of 7,170 s leaves 30 s and counts
// as completed, while 7,169 s leaves 31 s and does not. The last case also shows that a later save
// can turn a completed record back to false.
TEST_F(PlaybackStateStoreTest, CompletedFollowsTheRemainingTime) {
    const MediaFileIdentity identity = Identity(L"C:\\FILM.MKV");
    const int64_t twoHours = 120 * kMinute;
    struct Case {
        int64_t Position;
        bool Completed;
    } cases[] = {{twoHours, true}, {twoHours - 30'000'000, true}, {twoHours - 31'000'000, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(PlaybackStateStore::Save(identity, c.Position, twoHours, {}));
        PlaybackStateRecord record;
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
        EXPECT_EQ(c.Completed, record.Completed) << c.Position;
    }
}

TEST_F(PlaybackStateStoreTest, ChangedFileIsUnusableUntilSavedAgain) {
    const MediaFileIdentity original = Identity(L"C:\\A.MP4", 1000, 5000);
    ASSERT_TRUE(PlaybackStateStore::Save(original, kMinute, 10 * kMinute, {}));
    PlaybackStateRecord record;
    // The path is the same, so the record is found, but a size or time that differs by one is
    // enough to reject it. The answer is Unusable rather than NoRecord; TryLoad reports it as
    // plain false.
    for (const MediaFileIdentity& changed : {Identity(L"C:\\A.MP4", 1001, 5000), Identity(L"C:\\A.MP4", 1000, 5001)}) {
        EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(changed, record));
        EXPECT_FALSE(PlaybackStateStore::TryLoad(changed, record));
    }
    // A save with the new size and time takes the record over, and from then on the original
    // identity is the one refused.
    const MediaFileIdentity edited = Identity(L"C:\\A.MP4", 2000, 6000);
    ASSERT_TRUE(PlaybackStateStore::Save(edited, 3 * kMinute, 10 * kMinute, {}));
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(edited, record));
    EXPECT_EQ(3 * kMinute, record.PositionUs);
    EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(original, record));
}

TEST_F(PlaybackStateStoreTest, PathNotMadeByIdentityHashesElsewhere) {
    ASSERT_TRUE(PlaybackStateStore::Save(Identity(L"C:\\A.MKV"), kMinute, 10 * kMinute, {}));
    PlaybackStateRecord record;
    // Size and time match Identity's defaults, so the lower case path is the sole difference.
    // NoRecord rather than Unusable means the key name itself came out different: normalizing the
    // path is left to the caller.
    EXPECT_EQ(PlaybackStateStore::LoadResult::NoRecord,
              PlaybackStateStore::Load(MediaFileIdentity{L"c:\\a.mkv", 1000, 5000}, record));
}

TEST_F(PlaybackStateStoreTest, VersionOneAndFlatRecordsRead) {
    const MediaFileIdentity identity = Identity(L"C:\\OLD.AVI");
    {
        // A flat record keeps its values on the record key itself, here with no slots, ActiveSlot
        // or OwnerPath.
        RawKey flat(RecordPath(identity));
        flat.SetString(L"Path", identity.IdentityPath);
        flat.SetQword(L"SizeBytes", 1000);
        flat.SetQword(L"LastWriteTicks", 5000);
        flat.SetQword(L"PositionUs", 7);
        flat.SetQword(L"DurationUs", 100);
        flat.SetQword(L"UpdatedFileTime", 1);
        flat.SetDword(L"Completed", 0);
        flat.SetString(L"AudioTrackKey", L"ignored at version 1");
        flat.SetDword(L"Version", 1);
    }
    PlaybackStateRecord record;
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
    EXPECT_EQ(7, record.PositionUs);
    EXPECT_EQ(TrackSelection{}, record.Tracks);

    // The first write goes to Slot0 and leaves the flat values in place.
    ASSERT_TRUE(PlaybackStateStore::Save(identity, 50, 100, SomeTracks()));
    RawKey key(RecordPath(identity));
    EXPECT_EQ(0u, key.Dword(L"ActiveSlot"));
    // The flat position is still 7 while Load below returns 50: once ActiveSlot exists, the slots
    // outrank the flat values.
    EXPECT_EQ(7u, key.Qword(L"PositionUs"));
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
    EXPECT_EQ(50, record.PositionUs);
    EXPECT_EQ(SomeTracks(), record.Tracks);
}

TEST_F(PlaybackStateStoreTest, InterruptedFirstWriteIsAdoptedByTheNextWriter) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 10 * kMinute, {}));
    RawKey key(RecordPath(identity));
    key.Delete(L"ActiveSlot");  // as if the writer died before its last step

    PlaybackStateRecord record;
    // Slot0 is complete and OwnerPath matches, yet without ActiveSlot nothing marks the slot as
    // valid, so Load must not return it.
    EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(identity, record));
    ASSERT_TRUE(PlaybackStateStore::Save(identity, 2 * kMinute, 10 * kMinute, {}));
    // The matching OwnerPath lets the save carry on with this key. It goes to Slot1 and not over
    // the interrupted writer's Slot0, whereas the first save over a flat record starts at Slot0.
    EXPECT_EQ(1u, key.Dword(L"ActiveSlot"));
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
    EXPECT_EQ(2 * kMinute, record.PositionUs);

    // Another file whose path lands on the same key name (planted OwnerPath) is refused.
    const MediaFileIdentity other = Identity(L"C:\\B.MP4");
    // Constructing the RawKey creates the record key, so Save meets an existing key whose owner
    // differs.
    RawKey foreign(RecordPath(other));
    foreign.SetString(L"OwnerPath", L"C:\\SOMEONE ELSE.MP4");
    EXPECT_FALSE(PlaybackStateStore::Save(other, kMinute, 10 * kMinute, {}));
    EXPECT_FALSE(foreign.Has(L"ActiveSlot"));
}

TEST_F(PlaybackStateStoreTest, DamagedSlotsFallBackAndGetRepaired) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    ASSERT_TRUE(PlaybackStateStore::Save(identity, 1 * kMinute, 10 * kMinute, {}));  // Slot0
    ASSERT_TRUE(PlaybackStateStore::Save(identity, 2 * kMinute, 10 * kMinute, {}));  // Slot1, active

    // Each way of damaging the active slot falls back to the other slot; the next save
    // rewrites the damaged slot and keeps the good copy.
    const std::function<void(RawKey&)> damages[] = {
        [](RawKey& s) { s.SetDword(L"WriteInProgress", 1); },
        [](RawKey& s) { s.SetDword(L"PositionUs", 5); },                         // wrong type
        [](RawKey& s) { s.SetBytes(L"DurationUs", REG_QWORD, "\1\2\3\4", 4); },  // wrong size
        [](RawKey& s) { s.Delete(L"SubtitleTrackIndex"); },
        [](RawKey& s) { s.SetDword(L"Completed", 2); },
        [](RawKey& s) { s.SetDword(L"Version", 3); },
        [](RawKey& s) { s.SetQword(L"PositionUs", 11 * kMinute); },           // beyond the duration
        [](RawKey& s) { s.SetBytes(L"AudioTrackKey", REG_SZ, L"a\0b", 8); },  // embedded NUL
        [](RawKey& s) { s.SetString(L"Path", L""); },
    };
    // At first Slot0 holds 1 minute and the active Slot1 holds 2. Case 0 damages Slot1, so Load
    // must give 1 minute; a save of 18 s repairs Slot1, and a second one fills Slot0 and makes it
    // active. Case 1 then damages Slot0 and falls back to the 18 s in Slot1. The active slot
    // changes from case to case, so both slots get damaged in turn.
    int64_t expectGood = kMinute;
    for (size_t i = 0; i < std::size(damages); ++i) {
        {
            RawKey active(RecordPath(identity) +
                          (RawKey(RecordPath(identity)).Dword(L"ActiveSlot") ? L"\\Slot1" : L"\\Slot0"));
            damages[i](active);
        }
        PlaybackStateRecord record;
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record)) << i;
        EXPECT_EQ(expectGood, record.PositionUs) << i;

        const DWORD activeBefore = RawKey(RecordPath(identity)).Dword(L"ActiveSlot");
        // Steps of 6 s: case 0 saves 18 s, case 8 saves 66 s. Each differs from the case before,
        // so a stale copy cannot pass for the new one.
        const int64_t next = (3 + static_cast<int64_t>(i)) * kMinute / 10;
        ASSERT_TRUE(PlaybackStateStore::Save(identity, next, 10 * kMinute, {})) << i;
        // An unchanged ActiveSlot means the save went into the damaged slot. Switching slots as
        // usual would have overwritten the one good copy.
        EXPECT_EQ(activeBefore, RawKey(RecordPath(identity)).Dword(L"ActiveSlot")) << i;
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record)) << i;
        EXPECT_EQ(next, record.PositionUs) << i;
        // The other slot still holds the good older copy; make the next case's fallback that.
        expectGood = next;
        ASSERT_TRUE(PlaybackStateStore::Save(identity, next, 10 * kMinute, {})) << i;
    }
}

TEST_F(PlaybackStateStoreTest, BadActiveSlotOrBothSlotsBadNeverWrite) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    PlaybackStateRecord record;
    // The first two cases spoil ActiveSlot, with a number that names no slot and with a string in
    // place of a number, while both slots stay readable. The third keeps ActiveSlot valid and
    // spoils each slot in a different way.
    const std::function<void(RawKey&)> damages[] = {
        [](RawKey& k) { k.SetDword(L"ActiveSlot", 7); },
        [](RawKey& k) { k.SetString(L"ActiveSlot", L"1"); },
        [&](RawKey&) {
            RawKey(RecordPath(identity) + L"\\Slot0").SetDword(L"WriteInProgress", 1);
            RawKey(RecordPath(identity) + L"\\Slot1").Delete(L"Path");
        },
    };
    for (const auto& damage : damages) {
        z9test::DeleteProductKey();
        ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 10 * kMinute, {}));
        ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 10 * kMinute, {}));
        RawKey key(RecordPath(identity));
        damage(key);
        EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(identity, record));
        // One bad slot would be repaired, as in the test above. Here no slot can be picked as the
        // good copy, so the save must fail and leave the record as unusable as it was.
        EXPECT_FALSE(PlaybackStateStore::Save(identity, 2 * kMinute, 10 * kMinute, {}));
        EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(identity, record));
    }
}

TEST_F(PlaybackStateStoreTest, OwnerPathOfAnotherFileHidesTheRecord) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 10 * kMinute, {}));
    // The key name and the Path inside the slot still match, so OwnerPath alone decides. It tells
    // apart two files whose paths share a key name, and a mismatch blocks reading and writing
    // alike.
    RawKey(RecordPath(identity)).SetString(L"OwnerPath", L"C:\\B.MP4");
    PlaybackStateRecord record;
    EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(identity, record));
    EXPECT_FALSE(PlaybackStateStore::Save(identity, 2 * kMinute, 10 * kMinute, {}));
}

TEST_F(PlaybackStateStoreTest, ResetAllPositionsKeepsTracksAndReportsUnreadable) {
    EXPECT_TRUE(PlaybackStateStore::ResetAllPositions());  // no store key at all

    const MediaFileIdentity a = Identity(L"C:\\A.MP4"), b = Identity(L"C:\\B.MP4"), bad = Identity(L"C:\\BAD.MP4");
    // Saved at its full length, so Completed starts out true and the check for false below proves
    // that a reset clears it along with the position.
    ASSERT_TRUE(PlaybackStateStore::Save(a, 10 * kMinute, 10 * kMinute, SomeTracks()));
    ASSERT_TRUE(PlaybackStateStore::Save(b, 3 * kMinute, 10 * kMinute, {}));
    EXPECT_TRUE(PlaybackStateStore::ResetAllPositions());

    // The reset just above zeroed b, so it needs a new position. The damaged record makes the next
    // reset return false, but b must still end at 0: one unreadable record does not stop the rest.
    ASSERT_TRUE(PlaybackStateStore::Save(b, 3 * kMinute, 10 * kMinute, {}));
    ASSERT_TRUE(PlaybackStateStore::Save(bad, 3 * kMinute, 10 * kMinute, {}));
    RawKey(RecordPath(bad)).SetDword(L"ActiveSlot", 9);
    EXPECT_FALSE(PlaybackStateStore::ResetAllPositions());

    PlaybackStateRecord record;
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(a, record));
    EXPECT_EQ(0, record.PositionUs);
    EXPECT_FALSE(record.Completed);
    EXPECT_EQ(10 * kMinute, record.DurationUs);
    EXPECT_EQ(SomeTracks(), record.Tracks);
    ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(b, record));
    EXPECT_EQ(0, record.PositionUs);

    // A foreign subkey with a long name, enumerated first, is stepped over.
    z9test::DeleteProductKey();
    ASSERT_TRUE(PlaybackStateStore::Save(a, 3 * kMinute, 10 * kMinute, {}));
    ASSERT_TRUE(PlaybackStateStore::Save(b, 3 * kMinute, 10 * kMinute, {}));
    // The temporary creates the subkey and closes its handle at the end of the statement; the key
    // itself stays. The reset then reports false but still has to zero a and b.
    RawKey(L"PlaybackState\\" + std::wstring(70, L'0'));
    EXPECT_FALSE(PlaybackStateStore::ResetAllPositions());
    for (const MediaFileIdentity& identity : {a, b}) {
        ASSERT_EQ(PlaybackStateStore::LoadResult::Found, PlaybackStateStore::Load(identity, record));
        EXPECT_EQ(0, record.PositionUs);
    }
}

TEST_F(PlaybackStateStoreTest, NamedMutexHeldElsewhereTimesOut) {
    const MediaFileIdentity identity = Identity(L"C:\\A.MP4");
    ASSERT_TRUE(PlaybackStateStore::Save(identity, kMinute, 10 * kMinute, {}));
    PlaybackStateRecord record;
    {
        z9test::MutexHolder holder(PlaybackStateStore::kMutexName);
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(PlaybackStateStore::TryLoad(identity, record));
        EXPECT_LT(GetTickCount64() - start, 400u);  // the quick wait, not the 500 ms one
        // The record is intact, but without the mutex Load answers Unusable, not NoRecord, so a
        // caller must not take a busy store for a file with no saved position.
        EXPECT_EQ(PlaybackStateStore::LoadResult::Unusable, PlaybackStateStore::Load(identity, record));
        EXPECT_FALSE(PlaybackStateStore::Save(identity, 2 * kMinute, 10 * kMinute, {}));
        EXPECT_FALSE(PlaybackStateStore::ResetAllPositions());
    }
    EXPECT_TRUE(PlaybackStateStore::TryLoad(identity, record));
    EXPECT_EQ(kMinute, record.PositionUs);

    // A Win32 wait on a mutex whose owner thread ended returns WAIT_ABANDONED but still grants
    // ownership. The store has to accept that as success, or the first call after a killed writer
    // would fail.
    z9test::MutexHolder abandoned(PlaybackStateStore::kMutexName, true);
    EXPECT_TRUE(PlaybackStateStore::Save(identity, 2 * kMinute, 10 * kMinute, {}));
    EXPECT_TRUE(PlaybackStateStore::TryLoad(identity, record));
    EXPECT_EQ(2 * kMinute, record.PositionUs);
}

}  // namespace
