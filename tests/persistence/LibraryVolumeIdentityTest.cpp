/*
 * Checks how a file is tied to the volume it lies on, and how history entries use that tie to
 * decide whether a missing file is really gone. The first test runs ProbeFileVolume against the
 * real C: drive. The others store entries, read them back and pass them to
 * ReconcileWithFileSystem, either with its default probe or with a substitute that alters the real
 * answer. Reconciling returns true when it deleted the entry; in the remaining cases it returns
 * false, even if it has just recorded a volume id.
 */
#include "persistence/LibraryVolumeIdentity.h"
#include "persistence/PlaybackHistoryStore.h"
#include "persistence/TerminalEofLock.h"

#include "RegistryFixture.h"
#include "TestFolders.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Reads the expected id from the drive itself, so the tests hold on any machine.
// FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, and 7 shares reading, writing and
// deleting with other users of the root.
std::wstring VolumeOfC() {
    HANDLE root =
        CreateFileW(L"C:\\", FILE_READ_ATTRIBUTES, 7, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    std::wstring volume = GetVolumeGuidOfHandle(root);
    CloseHandle(root);
    return volume;
}

// A real file with a matching identity. Folder must stay declared before Path, because members are
// built in declaration order and Path is made from the folder. The checks are EXPECT because
// gtest's ASSERT macros cannot be used in a constructor.
struct ProbedFile {
    z9test::TempFolder Folder;
    std::wstring Path;
    MediaFileIdentity Identity;
    ProbedFile() : Path(MakeIdentityPath(Folder.File(L"Clip.mp4"))) {
        EXPECT_TRUE(z9test::WriteFileBytes(Path, "clip"));
        EXPECT_TRUE(ProbeMediaFileIdentity(Path, Identity));
    }
};

TEST(LibraryVolumeIdentity, ProbeOfTheRealFileSystem) {
    const std::wstring volume = VolumeOfC();
    // The id has a fixed shape: 11 characters up to and including the opening brace, 36 for the
    // GUID, then a closing brace and a backslash, 49 in all. That is why the tail is read from
    // position 47.
    ASSERT_EQ(49u, volume.size()) << volume;
    EXPECT_EQ(0u, volume.find(L"\\\\?\\VOLUME{"));
    EXPECT_EQ(L"}\\", volume.substr(47));

    ProbedFile file;
    VolumeProbeResult r = ProbeFileVolume(file.Path, file.Identity.SizeBytes, file.Identity.LastWriteTicks);
    EXPECT_EQ(volume, r.VolumeId);
    EXPECT_TRUE(r.IsFile && r.SizeAndTimeMatch && !r.MissingOnMountedVolume);
    EXPECT_EQ(volume, LibraryVolumeIdOf(file.Identity));

    // One byte more than the real size leaves the volume and IsFile as they were and clears the
    // match. LibraryVolumeIdOf gives an id only on a full match, so a size of 0 below yields an
    // empty string.
    r = ProbeFileVolume(file.Path, file.Identity.SizeBytes + 1, file.Identity.LastWriteTicks);
    EXPECT_EQ(volume, r.VolumeId);
    EXPECT_TRUE(r.IsFile);
    EXPECT_FALSE(r.SizeAndTimeMatch);
    EXPECT_EQ(L"", LibraryVolumeIdOf({file.Identity.IdentityPath, 0, file.Identity.LastWriteTicks}));

    // A folder is neither a file nor missing; its volume is still reported.
    r = ProbeFileVolume(file.Folder.Path(), 0, 0);
    EXPECT_EQ(volume, r.VolumeId);
    EXPECT_FALSE(r.IsFile);
    EXPECT_FALSE(r.MissingOnMountedVolume);

    // The parent folders do not exist either, yet the volume is still found and the file counts as
    // missing on a mounted volume. This is the answer that allows a deletion.
    r = ProbeFileVolume(L"C:\\GONE\\DEEP\\A.MP4", 1, 2);
    EXPECT_EQ(volume, r.VolumeId);
    EXPECT_TRUE(r.MissingOnMountedVolume);
    EXPECT_FALSE(r.IsFile || r.SizeAndTimeMatch);

    // Paths that are not probed, and a drive letter that is not there.
    for (const wchar_t* path : {L"\\\\SERVER\\SHARE\\A.MP4", L"RELATIVE\\A.MP4", L"C:", L"C:\\", L"Q:\\GONE\\A.MP4"}) {
        // An empty result must not claim that the file is missing, or entries on shares and
        // unplugged drives could be deleted. The last path needs a machine without a Q: drive.
        r = ProbeFileVolume(path, 1, 2);
        EXPECT_TRUE(r.VolumeId.empty() && !r.IsFile && !r.SizeAndTimeMatch && !r.MissingOnMountedVolume) << path;
    }
    // The probe leaves the thread's error mode as it found it.
    DWORD mode = 0;
    // Starting from 0 makes any bit the probe leaves behind visible. The mode found here is put
    // back at the end, so that later tests on this thread keep it.
    SetThreadErrorMode(0, &mode);
    ProbeFileVolume(L"C:\\GONE\\A.MP4", 1, 2);
    EXPECT_EQ(0u, GetThreadErrorMode());
    SetThreadErrorMode(mode, nullptr);
}

class ReconcileTest : public z9test::RegistryTest {
protected:
    // Fetches the stored entry as a list would show it. It returns a value, so it cannot use
    // ASSERT; a failed lookup is reported and an unfilled entry comes back.
    PlaybackHistoryEntry Listed(const MediaFileIdentity& identity) {
        PlaybackHistoryEntry e;
        EXPECT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(identity, e));
        return e;
    }
    // Stored under the identity without a volume id (as before volume ids existed).
    void Seen(const MediaFileIdentity& identity) { ASSERT_TRUE(PlaybackHistoryStore::EnsureSeen(identity)); }
};

TEST_F(ReconcileTest, RecordsTheVolumeOfAPresentUnchangedFile) {
    ProbedFile file;
    Seen(file.Identity);
    PlaybackHistoryEntry entry = Listed(file.Identity);
    ASSERT_TRUE(entry.LibraryVolumeId.empty());
    // False here means that nothing was deleted. The id found by the probe goes into both the
    // caller's entry and the stored one, as the next two checks show.
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(entry));
    EXPECT_EQ(VolumeOfC(), entry.LibraryVolumeId);
    EXPECT_EQ(VolumeOfC(), Listed(file.Identity).LibraryVolumeId);

    // Already recorded: never updated, even when the volume now reads differently.
    entry.LibraryVolumeId = Listed(file.Identity).LibraryVolumeId;
    const FileVolumeProbe otherVolume = [&](const std::wstring& p, int64_t s, int64_t t) {
        VolumeProbeResult r = ProbeFileVolume(p, s, t);
        r.VolumeId = L"\\\\?\\VOLUME{11111111-2222-3333-4444-555555555555}\\";
        return r;
    };
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(entry, otherVolume));
    EXPECT_EQ(VolumeOfC(), Listed(file.Identity).LibraryVolumeId);
}

TEST_F(ReconcileTest, DeletesOnlyFilesGoneFromTheirMountedVolume) {
    ProbedFile file;
    // With the file present and unchanged, marking it as a favourite stores the id that the later
    // cases compare with.
    ASSERT_TRUE(PlaybackHistoryStore::SetFavorite(file.Identity, true));  // records the volume
    PlaybackHistoryEntry entry = Listed(file.Identity);
    ASSERT_EQ(VolumeOfC(), entry.LibraryVolumeId);

    // A changed size does not count as present-and-unchanged, nor as gone.
    PlaybackHistoryEntry changed = entry;
    // The file grows from 4 to 11 bytes, so its size no longer fits the entry. Work is done on a
    // copy so that the entry as first listed stays available for the cases below.
    ASSERT_TRUE(z9test::WriteFileBytes(file.Path, "longer clip"));
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(changed));
    EXPECT_TRUE(PlaybackHistoryStore::IsFavorite(file.Identity));

    // The drive now holds another volume (an unplugged disk's letter reused): kept.
    ASSERT_TRUE(DeleteFileW(file.Path.c_str()));
    // The file really is missing on C: by now, so the substituted id alone has to prevent the
    // deletion.
    const FileVolumeProbe otherVolume = [](const std::wstring& p, int64_t s, int64_t t) {
        VolumeProbeResult r = ProbeFileVolume(p, s, t);
        r.VolumeId = L"\\\\?\\VOLUME{11111111-2222-3333-4444-555555555555}\\";
        return r;
    };
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(entry, otherVolume));
    // The volume is not there at all: kept.
    const FileVolumeProbe absent = [](const std::wstring&, int64_t, int64_t) { return VolumeProbeResult{}; };
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(entry, absent));
    // The file reappears between the two probes: kept.
    int calls = 0;
    // The first call reports the file missing on the right volume, the second returns an empty
    // result. Both must agree before an entry goes, so one look at the disk is not enough.
    const FileVolumeProbe reappears = [&](const std::wstring& p, int64_t s, int64_t t) {
        VolumeProbeResult r = ProbeFileVolume(p, s, t);
        if (++calls == 2) r = {};
        return r;
    };
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(entry, reappears));
    // Rewritten since it was listed: kept.
    PlaybackHistoryEntry stale = entry;
    // The raised count makes this copy differ from the stored record, as if the file had been
    // played after the list was read. An outdated view must not delete a newer record.
    stale.PlayCount += 1;
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(stale));
    // The journal lock is busy elsewhere: kept, after its wait.
    {
        HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        // The lock has to be held by another thread, since a Windows mutex lets its owning thread
        // take it again. The first event makes sure it is held before reconciling starts; the
        // second must be set before the join, or the join would wait forever.
        std::thread holder([&] {
            TerminalEofLock lock;
            SetEvent(held);
            WaitForSingleObject(done, INFINITE);
        });
        WaitForSingleObject(held, INFINITE);
        PlaybackHistoryEntry copy = entry;
        EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(
            copy, [](const std::wstring& p, int64_t s, int64_t t) { return ProbeFileVolume(p, s, t); }));
        SetEvent(done);
        holder.join();
        CloseHandle(held);
        CloseHandle(done);
    }
    ASSERT_TRUE(PlaybackHistoryStore::IsFavorite(file.Identity));

    // Gone from the same mounted volume: deleted, favourite or not.
    EXPECT_TRUE(PlaybackHistoryStore::ReconcileWithFileSystem(entry));
    PlaybackHistoryEntry out;
    EXPECT_EQ(PlaybackHistoryStore::GetResult::NoEntry, PlaybackHistoryStore::Get(file.Identity, out));
}

TEST_F(ReconcileTest, EntriesWithoutVolumeOrOffTheLocalDrivesStay) {
    // The file is missing from a mounted drive, but its entry has no recorded volume, so nothing
    // shows that this is the volume it was on. It stays.
    const MediaFileIdentity missing{L"C:\\NOT\\THERE.MP4", 1, 2};
    Seen(missing);
    PlaybackHistoryEntry entry = Listed(missing);
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(entry));
    const MediaFileIdentity share{L"\\\\SERVER\\SHARE\\A.MP4", 1, 2};
    Seen(share);
    PlaybackHistoryEntry shared = Listed(share);
    // A made-up id on the copy rules out the empty id as the reason for keeping it: a share is not
    // probed, so it is never reported as missing.
    shared.LibraryVolumeId = L"\\\\?\\VOLUME{X}\\";
    EXPECT_FALSE(PlaybackHistoryStore::ReconcileWithFileSystem(shared));
    EXPECT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(missing, entry));
    EXPECT_EQ(PlaybackHistoryStore::GetResult::Found, PlaybackHistoryStore::Get(share, entry));
}

}  // namespace
