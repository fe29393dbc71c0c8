// The picture cache on the real disk of the test's prefix: the file's exact bytes and the
// damaged files it refuses, the key names, a writer killed at random moments while another
// process reads, the trim's edges over files sized by SetEndOfFile, the publish counter in
// a fresh process, and the clear against writes begun before it.
#include "common/TopDownDib.h"
#include "gallery/GalleryThumbnails.h"
#include "gallery/ThumbnailCache.h"

#include "ChildProcess.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr wchar_t kWriterSwitch[] = L"--thumbnail-cache-writer";
constexpr wchar_t kCounterSwitch[] = L"--thumbnail-cache-counter";
// The mapping behind this name holds one 64-bit count. The test creates it before it starts a
// writer, and the writer only opens it, so both sides must agree on the name and on the size of 8
// bytes.
constexpr wchar_t kWritesName[] = L"Local\\Z9Test.ThumbnailCache.Writes";
// One pattern fills a whole picture, so a picture holding both values, or anything else, shows a
// read that caught a file half written.
constexpr std::uint32_t kPatternA = 0x80112233;
constexpr std::uint32_t kPatternB = 0xFF445566;
constexpr std::uint64_t kYear2020 = 132223104000000000;  // a FILETIME the host's disk keeps
// A FILETIME counts steps of 100 nanoseconds, so ten million of them make one second.
constexpr std::uint64_t kSecond = 10000000;

// A top-down 32-bit picture whose pixel at (x, y) is pixel(x, y).
UniqueGdiObject<HBITMAP> MakePicture(int width, int height, const std::function<std::uint32_t(int, int)>& pixel) {
    // If the section can't be made, bits stays null, the fill is skipped and the returned wrapper
    // holds no bitmap; the caller gets no other sign of it.
    const BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    UniqueGdiObject<HBITMAP> picture(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bits) {
        for (int y = 0; y < height; ++y) {
            // Rows of 32-bit pixels have no padding, so row y starts at y * width: in a picture 2
            // wide, (1, 1) is element 3.
            for (int x = 0; x < width; ++x) static_cast<std::uint32_t*>(bits)[y * width + x] = pixel(x, y);
        }
    }
    return picture;
}

std::vector<std::uint32_t> PixelsOf(HBITMAP picture, int& width, int& height) {
    DIBSECTION section{};
    // GetObjectW fills a whole DIBSECTION only for a bitmap made as a DIB section. For another
    // kind it returns a smaller size, and the caller then gets no pixels and finds its width and
    // height unchanged.
    if (GetObjectW(picture, sizeof section, &section) != sizeof section) return {};
    width = section.dsBmih.biWidth;
    height = section.dsBmih.biHeight;
    const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
    // The count uses bmHeight, not the header's height handed out above, whose sign can depend on
    // the row direction. The pixels are copied, so the vector outlives the bitmap.
    return std::vector<std::uint32_t>(bits, bits + section.dsBm.bmWidth * section.dsBm.bmHeight);
}

std::wstring CacheFolder() {
    std::wstring folder;
    ThumbnailCacheDirectory(folder, true);
    return folder;
}

std::wstring CachePath(const std::wstring& video, int width, int height) {
    std::wstring name;
    // The name takes in the size and time of the video on disk, so the video must exist, and
    // changing it later leads to another path. A refused name gives an empty path.
    if (!ThumbnailCacheFileName(video, width, height, name)) return {};
    return CacheFolder() + L"\\" + name;
}

std::string ReadBytes(const std::wstring& path) {
    std::string bytes;
    // Sharing only reads makes the open fail while another handle can write to the file. A file
    // that can't be opened gives an empty string, just like a file of no bytes.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
    CloseHandle(file);
    return bytes;
}

void AppendUnit32(std::string& bytes, std::uint32_t value) {
    // Lowest byte first, whatever the machine's own order: 0x01020304 is appended as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
}

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        // This test also drops the "." and ".." entries that the search returns; with them in the
        // list, the checks for an empty cache folder would fail.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A clear run to its end on a real thread.
bool ClearAndWait() {
    // When a clear is already running the start still reports success without starting another,
    // and the wait below then ends with the running one.
    if (!StartThumbnailCacheClear(nullptr)) return false;
    const ULONGLONG deadline = GetTickCount64() + 10000;
    while (ThumbnailCacheClearRunning.load() && GetTickCount64() < deadline) Sleep(1);
    // Reading the flag again tells a finished clear from a wait that ran out after ten seconds.
    return !ThumbnailCacheClearRunning.load();
}

// A file of `size` bytes (sparse where the disk allows) last written at `lastWrite`.
bool MakeSizedFile(const std::wstring& path, std::uint64_t size, std::uint64_t lastWrite) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(size);
    FILETIME time{static_cast<DWORD>(lastWrite), static_cast<DWORD>(lastWrite >> 32)};
    // The time is set after the size, because changing the size would itself mark the file as just
    // written. The seek alone changes nothing on disk; SetEndOfFile gives the file its length
    // without the test having to write that many bytes.
    const bool ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
                    SetFileTime(file, nullptr, nullptr, &time);
    CloseHandle(file);
    return ok;
}

std::uint64_t FolderBytes(const std::wstring& folder, const wchar_t* pattern) {
    std::uint64_t total = 0;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            // The high half is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined.
            total += (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return total;
}

// The writer child: one key, the two patterns in turn, until it is killed.
[[noreturn]] void RunWriter(const std::wstring& video) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kWritesName);
    auto* writes =
        mapping ? static_cast<volatile LONG64*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8)) : nullptr;
    // The child has no test result to report. Its parent notices this exit by the count that never
    // moves.
    if (!writes) ExitProcess(2);
    auto a = MakePicture(64, 36, [](int, int) { return kPatternA; });
    auto b = MakePicture(64, 36, [](int, int) { return kPatternB; });
    for (std::uint64_t round = 0;; ++round) {
        // Even rounds write pattern A and odd rounds pattern B under the same key, so the file
        // keeps changing between two pictures that a reader can tell apart.
        WriteThumbnailCacheFile(video, 64, 36, (round % 2 ? b : a).Get(), ThumbnailCacheGeneration.load());
        // Counted after the write call returns, so a changed count tells the parent that one whole
        // call has run before it kills the child.
        InterlockedIncrement64(writes);
    }
}

// The counter child, in a process that has published nothing yet: 24 MiB - 100 bytes of
// files keep the trim away; the next 100 bytes run it.
[[noreturn]] void RunCounter(const std::wstring& video) {
    const std::wstring folder = CacheFolder();
    // The clear comes before the padding, since files left by an earlier test would upset the
    // exact sums below.
    ClearThumbnailCache();
    for (int i = 0; i < 13; ++i) {
        // Thirteen files of 32 MiB make 416 MiB, already past the 384 MiB where a trim begins to
        // delete, so a trim run too early shows as missing bytes. They are made directly on disk
        // and so add nothing to the publish counter.
        if (!MakeSizedFile(folder + L"\\pad" + std::to_wstring(i) + L".r9ovude", 32ull << 20, kYear2020 + i * kSecond))
            ExitProcess(2);
    }
    const std::uint64_t padding = 13 * (32ull << 20);
    struct Shape {
        int Width, Height;
    };
    // Each file takes 24 header bytes and 4 bytes a pixel. Five squares give 5 * 4194328 =
    // 20971640, the 1 x 957 picture 3852 and the last one 4190232, together 25165724, which is 100
    // bytes short of 24 MiB.
    const Shape shapes[] = {{1024, 1024}, {1024, 1024}, {1024, 1024}, {1024, 1024},
                            {1024, 1024}, {1, 957},     {1023, 1024}};
    std::uint64_t published = 0;
    int requested = 1;
    for (const Shape& shape : shapes) {
        auto picture = MakePicture(shape.Width, shape.Height, [](int x, int y) { return x ^ y; });
        // The box height goes from 1 to 7, so each picture gets its own file. With a shared name a
        // later picture would replace an earlier one, and the folder's sum would fall short of the
        // published total.
        WriteThumbnailCacheFile(video, 1, requested++, picture.Get(), ThumbnailCacheGeneration.load());
        published += 24 + 4ull * shape.Width * shape.Height;
    }
    // Guards the table itself: after a change to a shape, the two checks of the counter's edge
    // would no longer test the edge.
    if (published != (24ull << 20) - 100) ExitProcess(3);
    if (FolderBytes(folder, L"*.r9ovude") != padding + published) ExitProcess(4);  // trimmed too early
    // This file takes 24 + 4 * 19 = 100 bytes, which brings the total to exactly 24 MiB and so
    // shows that reaching the edge is enough.
    auto last = MakePicture(1, 19, [](int, int) { return 7u; });
    WriteThumbnailCacheFile(video, 1, requested, last.Get(), ThumbnailCacheGeneration.load());
    // The folder is measured straight after the write returns, so the trim has to be finished by
    // then.
    if (FolderBytes(folder, L"*.r9ovude") > kThumbnailCacheTrimTo) ExitProcess(5);  // the trim did not run
    ExitProcess(0);
}

// This initializer runs before main, so a process started with one of the switches does its child
// work and exits without running a test. In the ordinary test process neither switch is present
// and the initializer falls through.
const bool kChildStarted = [] {
    if (const auto video = z9test::ChildArguments(kWriterSwitch)) RunWriter(*video);
    if (const auto video = z9test::ChildArguments(kCounterSwitch)) RunCounter(*video);
    return false;
}();

class ThumbnailCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other tests, and the child processes, use the same cache folder, so each test clears it
        // first and waits for the end. A clear still running would make reads fail.
        ASSERT_TRUE(ClearAndWait());
        Video = Folder.File(L"clip.mp4");
        ASSERT_TRUE(z9test::WriteFileBytes(Video, "video bytes"));
    }

    z9test::TempFolder Folder;
    std::wstring Video;
};

TEST_F(ThumbnailCacheTest, KeyNamesFollowTheListedPathSizeTimeAndBox) {
    struct Lanes {
        const wchar_t* Path;
        std::uint64_t Lane0, Lane1;
    };
    // The arguments after the path are file size, last write time and box, and no file needs to
    // exist. The lanes are fixed numbers, so a change to the hash, which would orphan the files
    // already cached, fails here. Both spellings must give the same lanes, as letter case doesn't
    // count.
    for (const Lanes& c : {Lanes{L"C:\\a.mp4", 0x1637862feafe9c92, 0xdbf919662572dbfc},
                           Lanes{L"c:\\A.MP4", 0x1637862feafe9c92, 0xdbf919662572dbfc}}) {
        const ThumbnailCacheKeyLanes key = ThumbnailCacheKey(c.Path, 1, 2, 256, 154);
        EXPECT_EQ(c.Lane0, key.Lane0) << c.Path;
        EXPECT_EQ(c.Lane1, key.Lane1) << c.Path;
    }

    ASSERT_TRUE(CreateDirectoryW(L"C:\\Videos", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    // The extra 77 steps are 7.7 microseconds. The name matches only if the disk keeps the time,
    // and the cache reads it, to the last step.
    ASSERT_TRUE(MakeSizedFile(L"C:\\Videos\\a.mp4", 1234, kYear2020 + 77));
    const ThumbnailCacheKeyLanes key = ThumbnailCacheKey(L"C:\\Videos\\a.mp4", 1234, kYear2020 + 77, 256, 154);
    wchar_t expected[64] = {};
    // Two lanes of 16 hex digits and the 8 characters of the extension make 40, which fits the
    // buffer with its end mark.
    swprintf(expected, 64, L"%016llx%016llx.r9ovude", static_cast<unsigned long long>(key.Lane0),
             static_cast<unsigned long long>(key.Lane1));
    struct Case {
        const wchar_t* Path;
        int Width, Height;
        bool Named;
        bool SameAsPlain;
    };
    // The path is hashed as given apart from letter case, so the spelling with ".." gets another
    // name for the same file. Box sides from 1 to 1024 are accepted, and 0 and 1025 are refused.
    // An empty path, a missing file and a folder get no name.
    const Case cases[] = {
        {L"C:\\Videos\\a.mp4", 256, 154, true, true},
        {L"c:\\videos\\A.MP4", 256, 154, true, true},
        {L"C:\\Videos\\..\\Videos\\a.mp4", 256, 154, true, false},
        {L"C:\\Videos\\a.mp4", 1, 1, true, false},
        {L"C:\\Videos\\a.mp4", 1024, 1024, true, false},
        {L"C:\\Videos\\a.mp4", 0, 154, false, false},
        {L"C:\\Videos\\a.mp4", 256, 1025, false, false},
        {L"", 256, 154, false, false},
        {L"C:\\Videos\\missing.mp4", 256, 154, false, false},
        {L"C:\\Videos", 256, 154, false, false},
    };
    for (const Case& c : cases) {
        std::wstring name;
        EXPECT_EQ(c.Named, ThumbnailCacheFileName(c.Path, c.Width, c.Height, name)) << c.Path << " " << c.Width;
        if (c.Named) EXPECT_EQ(c.SameAsPlain, name == expected) << c.Path << " " << c.Width;
    }
}

TEST_F(ThumbnailCacheTest, AFileHoldsTheHeaderAndPixelsByteForByteAndReadsBack) {
    // The sixteen bytes all differ, so a swap of bytes, pixels or rows can't go unseen.
    const std::uint32_t pixels[] = {0x01020304, 0x05060708, 0x090A0B0C, 0xFF0D0E0F};
    auto picture = MakePicture(2, 2, [&](int x, int y) { return pixels[y * 2 + x]; });
    WriteThumbnailCacheFile(Video, 156, 93, picture.Get(), ThumbnailCacheGeneration.load());

    // The header is the four letters and five 32-bit units: version, width, height, count of pixel
    // bytes, which is 2 * 2 * 4 = 16, and checksum.
    std::string expected = "QT9C";
    AppendUnit32(expected, 1);
    AppendUnit32(expected, 2);
    AppendUnit32(expected, 2);
    AppendUnit32(expected, 16);
    std::string pixelBytes;
    for (const std::uint32_t pixel : pixels) AppendUnit32(pixelBytes, pixel);
    std::uint32_t checksum = 0x811C9DC5;
    // This is 32-bit FNV-1a over the pixel bytes alone. The cast matters where char is signed:
    // byte 0xFF would otherwise become 0xFFFFFFFF and change the upper bits too.
    for (const char byte : pixelBytes) checksum = (checksum ^ static_cast<unsigned char>(byte)) * 16777619u;
    AppendUnit32(expected, checksum);
    expected += pixelBytes;
    const std::wstring path = CachePath(Video, 156, 93);
    ASSERT_EQ(expected, ReadBytes(path));

    HBITMAP read = nullptr;
    ASSERT_TRUE(ReadThumbnailCacheFile(Video, 156, 93, read));
    // The caller owns the bitmap that a successful read hands out; the wrapper deletes it at the
    // end of the test.
    UniqueGdiObject<HBITMAP> owned(read);
    int width = 0, height = 0;
    // The stored picture's own size comes back, not the box its name was made for.
    EXPECT_EQ(std::vector<std::uint32_t>(std::begin(pixels), std::end(pixels)), PixelsOf(read, width, height));
    EXPECT_EQ(2, width);
    EXPECT_EQ(2, std::abs(height));  // the pixel order above shows the rows run top down
    HBITMAP other = nullptr;
    EXPECT_FALSE(ReadThumbnailCacheFile(Video, 156, 94, other));  // another box, another file
    EXPECT_EQ(nullptr, other);
}

TEST_F(ThumbnailCacheTest, DamagedOrForeignFilesAreRefusedAndLeftInPlace) {
    auto picture = MakePicture(2, 2, [](int x, int y) { return 0x10u * (x + 1) + y; });
    WriteThumbnailCacheFile(Video, 156, 93, picture.Get(), ThumbnailCacheGeneration.load());
    const std::wstring path = CachePath(Video, 156, 93);
    const std::string good = ReadBytes(path);
    // 24 header bytes and four pixels of 4 bytes. The offsets and lengths used below depend on
    // this size.
    ASSERT_EQ(40u, good.size());
    // Replaces one header unit and keeps the length, so the file's size can't be the reason for
    // refusing a changed version.
    const auto withUnit = [&](std::size_t offset, std::uint32_t value) {
        std::string bytes = good;
        std::string unit;
        AppendUnit32(unit, value);
        bytes.replace(offset, 4, unit);
        return bytes;
    };
    struct Case {
        const char* What;
        std::string Bytes;
    };
    std::string flipped = good;
    // Byte 30 is the seventh pixel byte, since the pixels begin at 24. The header and the length
    // stay right, so only the checksum can tell.
    flipped[30] ^= 1;
    const Case cases[] = {
        {"short", good.substr(0, 39)},      {"a byte too long", good + "x"},     {"0 wide", withUnit(8, 0)},
        {"1025 wide", withUnit(8, 1025)},   {"version 2", withUnit(4, 2)},       {"checksum", flipped},
        {"magic", "QT9D" + good.substr(4)}, {"header only", good.substr(0, 24)},
    };
    for (const Case& c : cases) {
        // The damaged bytes go under the name the cache looks for. The video isn't touched, so its
        // key stays the same through the loop.
        ASSERT_TRUE(z9test::WriteFileBytes(path, c.Bytes)) << c.What;
        HBITMAP read = nullptr;
        EXPECT_FALSE(ReadThumbnailCacheFile(Video, 156, 93, read)) << c.What;
        EXPECT_EQ(nullptr, read) << c.What;
        EXPECT_EQ(c.Bytes, ReadBytes(path)) << c.What << ": the refused file was touched";
    }
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    // A folder now holds the name the picture would take. The read must fail, and the write must
    // neither crash nor remove the folder.
    ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    HBITMAP read = nullptr;
    EXPECT_FALSE(ReadThumbnailCacheFile(Video, 156, 93, read)) << "a folder of the final name";
    WriteThumbnailCacheFile(Video, 156, 93, picture.Get(), ThumbnailCacheGeneration.load());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
    RemoveDirectoryW(path.c_str());
}

TEST_F(ThumbnailCacheTest, AKilledWriterLeavesOnlyWholePicturesAndTheClearTakesItsTemporaries) {
    // Created before the first child starts, because the child only opens it. Memory backed by the
    // paging file starts at zero.
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8, kWritesName);
    ASSERT_NE(nullptr, mapping);
    auto* writes = static_cast<volatile LONG64*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 8));
    ASSERT_NE(nullptr, writes);
    std::atomic<bool> reading{true};
    std::atomic<int> wholeReads{0};
    std::atomic<int> tornReads{0};
    std::thread reader([&] {
        while (reading.load()) {
            HBITMAP read = nullptr;
            // The file may be missing or refused at this moment. That is neither a whole nor a
            // torn picture, so the loop just tries again.
            if (!ReadThumbnailCacheFile(Video, 64, 36, read)) continue;
            UniqueGdiObject<HBITMAP> owned(read);
            int width = 0, height = 0;
            const auto pixels = PixelsOf(read, width, height);
            const bool whole = pixels.size() == 64u * 36 &&
                               (std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == kPatternA; }) ||
                                std::all_of(pixels.begin(), pixels.end(), [](auto p) { return p == kPatternB; }));
            // The condition picks which of the two atomic counters is raised.
            ++(whole ? wholeReads : tornReads);
        }
    });
    std::mt19937 random(4343);
    std::uniform_int_distribution<int> pause(0, 30);
    for (int round = 0; round < 20; ++round) {
        // The count runs on through all rounds, so each round waits for a change from its own
        // starting value and not for a fixed number.
        const LONG64 before = *writes;
        z9test::ChildProcess child;
        ASSERT_TRUE(child.Start(std::wstring(kWriterSwitch) + L" " + Video));
        const ULONGLONG deadline = GetTickCount64() + 20000;
        while (*writes == before && GetTickCount64() < deadline) Sleep(1);
        ASSERT_NE(before, *writes) << "the writer never wrote, round " << round;
        // Zero to 30 milliseconds more let the kill fall at differing points of a write. The fixed
        // seed repeats the pauses, though not the exact moments.
        Sleep(pause(random));
        child.Kill();
    }
    // The reader leaves its loop only on this flag, so it must be cleared before the join.
    reading = false;
    reader.join();
    EXPECT_EQ(0, tornReads.load());
    // Without one whole read, the check for torn ones would prove nothing.
    EXPECT_GT(wholeReads.load(), 0);

    // A crash's leftover of another process, beside whatever the kills left.
    const std::wstring final = CachePath(Video, 64, 36);
    ASSERT_TRUE(z9test::WriteFileBytes(final + L".tmp.99999.1", "half"));
    ASSERT_TRUE(ClearAndWait());
    EXPECT_TRUE(FolderNames(CacheFolder()).empty());
    // UnmapViewOfFile takes no volatile pointer, hence the cast.
    UnmapViewOfFile(const_cast<LONG64*>(writes));
    CloseHandle(mapping);
}

TEST_F(ThumbnailCacheTest, TheTrimStartsPast384MiBAndDeletesTheOldestDownTo288MiB) {
    struct Case {
        const char* What;
        std::uint64_t NewestBytes;
        int Deleted;  // of the twelve 32 MiB files, oldest first
    };
    // Twelve files of 32 MiB make exactly 384 MiB, which is still allowed. With one byte more,
    // three deletions leave 288 MiB and 1 byte, still too much, so a fourth file goes and 256 MiB
    // and 1 byte remain.
    const Case cases[] = {{"exactly 384 MiB", 0, 0}, {"one byte more", 1, 4}};
    for (const Case& c : cases) {
        z9test::TempFolder folder;
        for (int i = 0; i < 12; ++i) {
            ASSERT_TRUE(MakeSizedFile(folder.File(L"f" + std::to_wstring(i) + L".r9ovude"), 32ull << 20,
                                      kYear2020 - i * kSecond));
        }
        ASSERT_TRUE(MakeSizedFile(folder.File(L"newest.r9ovude"), c.NewestBytes, kYear2020 + kSecond));
        // Counted by mistake, its 100 MiB would start a trim even in the first case, and as the
        // oldest file it would be the first to go.
        ASSERT_TRUE(
            MakeSizedFile(folder.File(L"other.bin"), 100ull << 20, kYear2020 - 100 * kSecond));  // not a cache file
        // A folder with the cache's extension must not disturb the trim.
        ASSERT_TRUE(CreateDirectoryW(folder.File(L"folder.r9ovude").c_str(), nullptr));
        TrimThumbnailCache(folder.Path());
        for (int i = 0; i < 12; ++i) {
            const bool kept = GetFileAttributesW(folder.File(L"f" + std::to_wstring(i) + L".r9ovude").c_str()) !=
                              INVALID_FILE_ATTRIBUTES;
            EXPECT_EQ(i < 12 - c.Deleted, kept) << c.What << ", file " << i;  // f11 is the oldest
        }
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"other.bin").c_str())) << c.What;
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(folder.File(L"newest.r9ovude").c_str())) << c.What;
        RemoveDirectoryW(folder.File(L"folder.r9ovude").c_str());
    }
}

TEST_F(ThumbnailCacheTest, PublishingRunsTheTrimOnceTheCounterReaches24MiB) {
    // The publish counter belongs to the process, and earlier tests in this one may have raised
    // it, so the exact edge can be tested only in a new process.
    z9test::ChildProcess child;
    ASSERT_TRUE(child.Start(std::wstring(kCounterSwitch) + L" " + Video));
    DWORD exitCode = 99;
    ASSERT_TRUE(child.WaitForExit(120000, exitCode));
    EXPECT_EQ(0u, exitCode) << "3: wrong sizes, 4: trimmed before the counter's edge, 5: not trimmed at it";
    // The child filled the shared cache folder with hundreds of megabytes, which are removed here.
    ASSERT_TRUE(ClearAndWait());
}

TEST_F(ThumbnailCacheTest, AClearVoidsWritesBegunBeforeItAndRefusesReadsWhileItRuns) {
    auto picture = MakePicture(4, 4, [](int, int) { return 0x11223344u; });
    const std::uint64_t before = ThumbnailCacheGeneration.load();
    ASSERT_TRUE(ClearAndWait());
    // The generation was read before the clear, which has raised it since, so the picture must not
    // be published.
    WriteThumbnailCacheFile(Video, 156, 93, picture.Get(), before);
    EXPECT_TRUE(FolderNames(CacheFolder()).empty()) << "a picture made before the clear was published";

    WriteThumbnailCacheFile(Video, 156, 93, picture.Get(), ThumbnailCacheGeneration.load());
    HBITMAP read = nullptr;
    ASSERT_TRUE(ReadThumbnailCacheFile(Video, 156, 93, read));
    DeleteObject(read);

    // A clear whose thread is held: reads are refused, a second start starts nothing.
    std::function<void()> held;
    int starts = 0;
    // Stands in for starting a thread: it keeps the work and reports success, so the clear counts
    // as running until the test calls held().
    const ThreadStarter holding = [&](std::function<void()> work) {
        ++starts;
        held = std::move(work);
        return true;
    };
    GalleryThumbnails gallery;
    const std::uint64_t during = ThumbnailCacheGeneration.load();
    ASSERT_TRUE(StartThumbnailCacheClear(&gallery, holding));
    EXPECT_TRUE(gallery.IsCacheClearPending());
    EXPECT_TRUE(StartThumbnailCacheClear(nullptr, holding));
    EXPECT_EQ(1, starts);
    EXPECT_FALSE(ReadThumbnailCacheFile(Video, 156, 93, read));
    // Whether this write is turned away or its file is deleted by the held clear, nothing of it
    // may remain afterwards.
    WriteThumbnailCacheFile(Video, 156, 94, picture.Get(), ThumbnailCacheGeneration.load());
    held();
    EXPECT_FALSE(ThumbnailCacheClearRunning.load());
    // The generation must rise at least twice from before the start to the end of the clear; a
    // single raise would give during + 1 and fail.
    EXPECT_GT(ThumbnailCacheGeneration.load(), during + 1);
    EXPECT_TRUE(FolderNames(CacheFolder()).empty());

    // A clear that gets no thread leaves the cache idle.
    EXPECT_FALSE(StartThumbnailCacheClear(nullptr, [](std::function<void()>) { return false; }));
    // A flag left set here would block reads and make later calls of ClearAndWait run out of time.
    EXPECT_FALSE(ThumbnailCacheClearRunning.load());
}

TEST_F(ThumbnailCacheTest, AStaleTemporaryOfThisThreadMakesTheWriteGiveUp) {
    auto picture = MakePicture(4, 4, [](int, int) { return 0x55u; });
    const std::wstring final = CachePath(Video, 156, 93);
    // The temporary's name ends in process and thread id. The write below runs on this same thread
    // and so meets exactly this file.
    const std::wstring stale =
        final + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(GetCurrentThreadId());
    ASSERT_TRUE(z9test::WriteFileBytes(stale, "stale"));
    WriteThumbnailCacheFile(Video, 156, 93, picture.Get(), ThumbnailCacheGeneration.load());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(final.c_str()));
    // The old bytes show that the write didn't open the existing file for overwriting.
    EXPECT_EQ("stale", ReadBytes(stale));
    ASSERT_TRUE(ClearAndWait());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(stale.c_str()));
}

}  // namespace
