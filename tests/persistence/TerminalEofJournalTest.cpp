/*
 * Checks how an intent becomes a checksummed blob and back, and how the journal keeps such blobs
 * in the registry. The blob tests work in memory: they encode an intent, spoil the intent or its
 * bytes, and expect a refusal that leaves the output alone. The registry tests go through Add,
 * List, Remove and ClearAll and plant bad values beside or over good ones. The last test holds the
 * lock in one thread while another thread tries the same operations.
 */
#include "persistence/TerminalEofJournal.h"
#include "persistence/TerminalEofLock.h"

#include "RegistryFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

using z9test::RawKey;

// The values are fixed, so a result can be compared with a second call. The size is past 32 bits,
// one track index is negative and some text is beyond ASCII, so a narrowed field or a lost sign
// breaks the round trip.
TerminalIntent SampleIntent(const wchar_t* path = L"C:\\VIDEOS\\\x00C9T\x00C9.MKV") {
    TerminalIntent intent;
    intent.Identity = {path, 123456789012, 133000000000000000};
    intent.Tracks.AudioTrackKey = L"audio/2";
    intent.Tracks.SubtitleTrackKey = L"spu/1";
    intent.Tracks.AudioTrackLabel = L"\x65E5\x672C\x8A9E";
    intent.Tracks.SubtitleTrackLabel = L"English [SDH]";
    intent.Tracks.ExternalSubtitlePath = L"C:\\VIDEOS\\ETE.SRT";
    intent.Tracks.AudioTrackIndex = 2;
    intent.Tracks.SubtitleTrackIndex = -1;
    intent.Tracks.SelectedAudio = true;
    intent.Tracks.SubtitlesDisabled = true;
    intent.PositionUs = 5'400'000'000;
    intent.WatchSessionSerial = 77;
    intent.UpdatedFileTime = 133100000000000000;
    return intent;
}

void ExpectSameIntent(const TerminalIntent& a, const TerminalIntent& b) {
    EXPECT_EQ(a.Identity.IdentityPath, b.Identity.IdentityPath);
    EXPECT_EQ(a.Identity.SizeBytes, b.Identity.SizeBytes);
    EXPECT_EQ(a.Identity.LastWriteTicks, b.Identity.LastWriteTicks);
    EXPECT_EQ(a.Tracks, b.Tracks);
    EXPECT_EQ(a.PositionUs, b.PositionUs);
    EXPECT_EQ(a.WatchSessionSerial, b.WatchSessionSerial);
    EXPECT_EQ(a.UpdatedFileTime, b.UpdatedFileTime);
}

// The low byte goes first: 1000, which is 0x3E8, becomes E8 03 00 00. Nothing checks the range, so
// the blob must already reach to at + 4.
void PutLe32(std::vector<uint8_t>& blob, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The last four bytes hold the CRC-32 of all the bytes before them. Recomputing it after a change
// gets the blob past the checksum, so the parser has to notice the changed field itself.
void Reseal(std::vector<uint8_t>& blob) { PutLe32(blob, blob.size() - 4, Crc32(blob.data(), blob.size() - 4)); }

// ASSERT cannot be used in a function that returns a value, so a failed encoding is reported by
// EXPECT and the blob is returned as it is.
std::vector<uint8_t> Encoded(const TerminalIntent& intent) {
    std::vector<uint8_t> blob;
    EXPECT_TRUE(EncodeTerminalIntent(intent, blob));
    return blob;
}

std::wstring JournalKey(const TerminalIntent& intent) { return L"TerminalEOF\\" + TerminalEofJournal::KeyName(intent); }

TEST(TerminalIntentBlob, RoundTripAndLayout) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. A round trip alone
    // would also pass with a checksum that is wrong in the same way on both sides.
    EXPECT_EQ(0xCBF43926u, Crc32(check, sizeof(check)));

    TerminalIntent parsed;
    ASSERT_TRUE(TerminalEofJournal::ParseIntent(Encoded(SampleIntent()), parsed));
    ExpectSameIntent(SampleIntent(), parsed);

    TerminalIntent minimal;
    minimal.Identity.IdentityPath = L"X";
    minimal.PositionUs = 1;
    minimal.WatchSessionSerial = 1;
    minimal.UpdatedFileTime = 1;
    const std::vector<uint8_t> blob = Encoded(minimal);
    // 72 bytes come before the path's text, 2 hold its single unit, 5 x 4 hold the counts of the
    // five empty track strings and 4 the checksum: 98.
    ASSERT_EQ(98u, blob.size());
    // Four magic bytes, then version 2 as a little-endian 32-bit number.
    EXPECT_EQ(0, std::memcmp(blob.data(), "Q9TJ\x02\0\0\0", 8));
    EXPECT_EQ(1u, blob[24]);  // PositionUs, little-endian
    EXPECT_EQ(1u, blob[68]);  // the path's count
    EXPECT_EQ('X', blob[72]);
}

TEST(TerminalIntentBlob, EncodingRefusesIntentsThatMustNotBeStored) {
    // Each entry spoils an intent that encodes well otherwise. The label with a 0 inside needs the
    // explicit length, since a plain literal would end at the 0. The long subtitle path has
    // 524,289 units, which is 1,048,578 bytes and more than a whole blob may have.
    const std::function<void(TerminalIntent&)> breaks[] = {
        [](TerminalIntent& i) { i.Identity.IdentityPath.clear(); },
        [](TerminalIntent& i) { i.PositionUs = 0; },
        [](TerminalIntent& i) { i.PositionUs = -5; },
        [](TerminalIntent& i) { i.WatchSessionSerial = 0; },
        [](TerminalIntent& i) { i.UpdatedFileTime = 0; },
        [](TerminalIntent& i) { i.Tracks.AudioTrackLabel = std::wstring(L"a\0b", 3); },
        [](TerminalIntent& i) { i.Tracks.ExternalSubtitlePath = std::wstring(0x80001, L'x'); },
        // Each string fits, the blob does not.
        [](TerminalIntent& i) { i.Tracks.AudioTrackKey = i.Tracks.SubtitleTrackKey = std::wstring(0x80000, L'k'); },
    };
    for (size_t n = 0; n < std::size(breaks); ++n) {
        TerminalIntent intent = SampleIntent();
        breaks[n](intent);
        // The three bytes must still be there after the refusal: a failed encoding does not resize
        // the caller's vector.
        std::vector<uint8_t> blob = {1, 2, 3};
        EXPECT_FALSE(EncodeTerminalIntent(intent, blob)) << n;
        EXPECT_EQ(3u, blob.size()) << n;
    }
    // The longest path that fits makes a blob of exactly 1 MiB; one unit more does not fit.
    TerminalIntent largest = SampleIntent();
    largest.Tracks = {};
    // With empty tracks everything but the path takes 72 + 5 x 4 + 4 = 96 bytes, and 96 + 2 x
    // 524,240 is 1,048,576.
    largest.Identity.IdentityPath = std::wstring(524'240, L'P');
    std::vector<uint8_t> blob;
    ASSERT_TRUE(EncodeTerminalIntent(largest, blob));
    EXPECT_EQ(1'048'576u, blob.size());
    TerminalIntent parsed;
    EXPECT_TRUE(TerminalEofJournal::ParseIntent(blob, parsed));
    largest.Identity.IdentityPath += L'P';
    EXPECT_FALSE(EncodeTerminalIntent(largest, blob));
}

TEST(TerminalIntentBlob, DamagedBlobsAreRejected) {
    TerminalIntent minimal;
    minimal.Identity.IdentityPath = L"X";
    minimal.PositionUs = 1;
    minimal.WatchSessionSerial = 1;
    minimal.UpdatedFileTime = 1;
    const size_t pathCount = 68;
    // All but the cut, the flipped bit and the huge blob are resealed, so the refusal cannot come
    // from the checksum. Position, serial and stamp are 1 in the minimal intent, so clearing one
    // byte makes the whole field 0.
    const std::function<void(std::vector<uint8_t>&)> damages[] = {
        [](std::vector<uint8_t>& b) { b.resize(79); },
        [](std::vector<uint8_t>& b) { b[30] ^= 0x01; },  // checksum no longer matches
        [](std::vector<uint8_t>& b) {
            b[0] = 'X';
            Reseal(b);
        },  // magic
        [](std::vector<uint8_t>& b) {
            PutLe32(b, 4, 1);
            Reseal(b);
        },  // version 1
        [](std::vector<uint8_t>& b) {
            PutLe32(b, 4, 3);
            Reseal(b);
        },  // version 3
        [](std::vector<uint8_t>& b) {
            PutLe32(b, 64, 8);
            Reseal(b);
        },  // unknown flag
        [](std::vector<uint8_t>& b) {
            b[24] = 0;
            Reseal(b);
        },  // position 0
        [](std::vector<uint8_t>& b) {
            b[32] = 0;
            Reseal(b);
        },  // serial 0
        [](std::vector<uint8_t>& b) {
            b[40] = 0;
            Reseal(b);
        },                              // stamp 0
        [&](std::vector<uint8_t>& b) {  // empty path
            b.erase(b.begin() + pathCount + 4, b.begin() + pathCount + 6);
            PutLe32(b, pathCount, 0);
            b.push_back(0);
            b.push_back(0);
            Reseal(b);
        },
        [&](std::vector<uint8_t>& b) {
            // The unit X is stored as 58 00, so clearing the low byte is enough.
            b[pathCount + 4] = 0;
            Reseal(b);
        },  // a 0 unit
        [&](std::vector<uint8_t>& b) {
            // 1000 units would need 2,000 bytes of a blob that has 98.
            PutLe32(b, pathCount, 1000);
            Reseal(b);
        },  // count past the end
        [](std::vector<uint8_t>& b) {
            // The byte goes in front of the checksum, which keeps the checksum in the last four
            // bytes, where Reseal writes it.
            b.insert(b.end() - 4, 0x00);
            Reseal(b);
        },  // one byte too many
        [](std::vector<uint8_t>& b) { b.resize(b.size() + 1'048'576); },
    };
    for (size_t n = 0; n < std::size(damages); ++n) {
        std::vector<uint8_t> blob = Encoded(minimal);
        damages[n](blob);
        // The output starts out filled, so a parser that writes to it before all checks are done
        // would show by a changed path.
        TerminalIntent out = SampleIntent();
        EXPECT_FALSE(TerminalEofJournal::ParseIntent(blob, out)) << n;
        EXPECT_EQ(SampleIntent().Identity.IdentityPath, out.Identity.IdentityPath) << n;
    }
}

class TerminalEofJournalTest : public z9test::RegistryTest {};

TEST_F(TerminalEofJournalTest, EmptyJournalSucceedsEverywhere) {
    // Three blank intents go in, so a successful call has to empty the list even when nothing is
    // stored.
    std::vector<TerminalIntent> intents(3);
    EXPECT_TRUE(TerminalEofJournal::List(intents));
    EXPECT_TRUE(intents.empty());
    EXPECT_TRUE(TerminalEofJournal::Remove(SampleIntent()));
    EXPECT_TRUE(TerminalEofJournal::ClearAll());
}

TEST_F(TerminalEofJournalTest, AddListRemoveRules) {
    const TerminalIntent intent = SampleIntent();
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    // The repeat succeeds without making a second record, as the count of two below shows.
    ASSERT_TRUE(TerminalEofJournal::Add(intent));  // the same intent again
    TerminalIntent other = intent;
    other.UpdatedFileTime += 1;
    EXPECT_FALSE(TerminalEofJournal::Add(other));  // another intent of the same file waits
    ASSERT_TRUE(TerminalEofJournal::Add(SampleIntent(L"C:\\B.MP4")));

    std::vector<TerminalIntent> listed;
    ASSERT_TRUE(TerminalEofJournal::List(listed));
    ASSERT_EQ(2u, listed.size());
    for (const TerminalIntent& i : listed) {
        if (i.Identity.IdentityPath == intent.Identity.IdentityPath) ExpectSameIntent(intent, i);
    }

    TerminalIntent otherSerial = intent;
    // Removal compares the serial, so one intent cannot take away another that is stored for the
    // same file.
    otherSerial.WatchSessionSerial = 78;
    EXPECT_FALSE(TerminalEofJournal::Remove(otherSerial));
    EXPECT_TRUE(z9test::KeyExists(JournalKey(intent)));
    TerminalIntent otherTracks = intent;
    otherTracks.Tracks = {};
    EXPECT_TRUE(TerminalEofJournal::Remove(otherTracks));  // tracks are not compared
    EXPECT_FALSE(z9test::KeyExists(JournalKey(intent)));
    EXPECT_TRUE(TerminalEofJournal::Remove(intent));  // nothing stored any more
    EXPECT_TRUE(TerminalEofJournal::Add(other));      // the file is free again

    // A path at the long-path limit, with characters beyond ASCII, round-trips too.
    const TerminalIntent longPath =
        SampleIntent((L"C:\\" + std::wstring(32000, L'\x0416') + L" \x6F22 #%;.MKV").c_str());
    // The path has 3 + 32,000 + 10 = 32,013 units. A registry key name may have 255 at most, so
    // the key name has to be something shorter than the path.
    ASSERT_TRUE(TerminalEofJournal::Add(longPath));
    ASSERT_TRUE(TerminalEofJournal::List(listed));
    ASSERT_EQ(3u, listed.size());
    EXPECT_EQ(1, std::count_if(listed.begin(), listed.end(), [&](const TerminalIntent& i) {
                  return i.Identity.IdentityPath == longPath.Identity.IdentityPath;
              }));
    EXPECT_TRUE(TerminalEofJournal::Remove(longPath));

    EXPECT_TRUE(TerminalEofJournal::ClearAll());
    EXPECT_FALSE(z9test::KeyExists(L"TerminalEOF"));
}

TEST_F(TerminalEofJournalTest, ListSkipsEmptySubkeysAndFailsOnBadRecords) {
    const TerminalIntent intent = SampleIntent();
    ASSERT_TRUE(TerminalEofJournal::Add(intent));
    RawKey(L"TerminalEOF\\0000000000000000");  // no IntentV2: skipped
    std::vector<TerminalIntent> listed;
    ASSERT_TRUE(TerminalEofJournal::List(listed));
    EXPECT_EQ(1u, listed.size());

    const std::vector<uint8_t> good = Encoded(intent);
    std::vector<uint8_t> flipped = good;
    flipped[50] ^= 0x40;
    // Five ways to spoil a journal with one good record: a foreign key with a 70-character name, a
    // good blob under the wrong key, a flipped bit, a blob cut to 79 bytes, and the right bytes
    // under the wrong value type. One such entry fails the whole listing.
    const std::function<void()> plants[] = {
        [&] { RawKey(L"TerminalEOF\\" + std::wstring(70, L'0')); },  // a foreign subkey with a long name
        [&] {
            RawKey(L"TerminalEOF\\1111111111111111").SetBytes(L"IntentV2", REG_BINARY, good.data(), (DWORD)good.size());
        },
        [&] { RawKey(JournalKey(intent)).SetBytes(L"IntentV2", REG_BINARY, flipped.data(), (DWORD)flipped.size()); },
        [&] { RawKey(JournalKey(intent)).SetBytes(L"IntentV2", REG_BINARY, good.data(), 79); },
        [&] { RawKey(JournalKey(intent)).SetBytes(L"IntentV2", REG_SZ, good.data(), (DWORD)good.size()); },
    };
    for (size_t n = 0; n < std::size(plants); ++n) {
        // Wiping everything first keeps the damage of one round out of the next.
        z9test::DeleteProductKey();
        ASSERT_TRUE(TerminalEofJournal::Add(intent));
        plants[n]();
        listed.assign(1, SampleIntent(L"UNTOUCHED"));
        EXPECT_FALSE(TerminalEofJournal::List(listed)) << n;
        ASSERT_EQ(1u, listed.size());
        EXPECT_EQ(L"UNTOUCHED", listed[0].Identity.IdentityPath) << n;
    }
    // A damaged stored record is neither replaced nor removed, but a clear removes it.
    EXPECT_FALSE(TerminalEofJournal::Add(intent));
    EXPECT_FALSE(TerminalEofJournal::Remove(intent));
    EXPECT_TRUE(TerminalEofJournal::ClearAll());
    EXPECT_TRUE(TerminalEofJournal::Add(intent));
}

TEST_F(TerminalEofJournalTest, ListingStopsAt4096Subkeys) {
    {
        // The block closes the journal key before the listing. List skips empty subkeys, so their
        // number alone decides: 4,095 pass, and one more makes it fail.
        RawKey journal(L"TerminalEOF");
        for (int i = 0; i < 4095; ++i) {
            HKEY key;
            ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(journal.Get(), std::to_wstring(i).c_str(), 0, nullptr, 0, KEY_READ,
                                                     nullptr, &key, nullptr));
            RegCloseKey(key);
        }
    }
    std::vector<TerminalIntent> listed;
    EXPECT_TRUE(TerminalEofJournal::List(listed));
    RawKey(L"TerminalEOF\\last");
    EXPECT_FALSE(TerminalEofJournal::List(listed));
}

TEST_F(TerminalEofJournalTest, LockIsReentrantForItsHolderAndWaitsLongerThanTheOperations) {
    {
        TerminalEofLock lock;
        ASSERT_TRUE(lock.Acquired());
        EXPECT_TRUE(TerminalEofJournal::Add(SampleIntent()));  // passes its own wait at once
        std::vector<TerminalIntent> listed;
        EXPECT_TRUE(TerminalEofJournal::List(listed));

        // Another thread: each journal operation gives up after its own wait.
        std::thread other([] {
            std::vector<TerminalIntent> listed;
            EXPECT_FALSE(TerminalEofJournal::List(listed));
            EXPECT_FALSE(TerminalEofJournal::Add(SampleIntent(L"C:\\OTHER.MP4")));
        });
        // Joining inside the block keeps the lock held through both attempts of the other thread.
        other.join();
    }
    // TerminalEofLock itself outlasts a holder that lets go after a second.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([held] {
        TerminalEofLock lock;
        // Signalled after the lock is constructed, so the main thread cannot get in first and pass
        // without having waited.
        SetEvent(held);
        Sleep(1000);
    });
    WaitForSingleObject(held, INFINITE);
    {
        TerminalEofLock lock;
        EXPECT_TRUE(lock.Acquired());
    }
    holder.join();
    CloseHandle(held);
    std::vector<TerminalIntent> listed;
    ASSERT_TRUE(TerminalEofJournal::List(listed));
    // This is the record added under the lock; the refused Add of the other thread stored nothing.
    EXPECT_EQ(1u, listed.size());
}

}  // namespace
