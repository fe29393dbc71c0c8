/*
 * Keeps pictures as files of header plus pixels, under names derived from the video's path, size
 * and write time, so a changed video simply misses. A write fills a temporary file without the
 * lock, then takes ThumbnailCacheMutex to recheck the clear flag and generation, rename the file
 * and count its bytes towards the next trim. A clear raises the flag and advances the generation
 * before its thread deletes files, and the flag comes down last. Reads take no lock and look at
 * the flag before and after their work.
 */
#include "gallery/ThumbnailCache.h"

#include "common/TopDownDib.h"
#include "common/UniqueGdiObject.h"
#include "common/UniqueHandle.h"
#include "gallery/GalleryThumbnails.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <vector>

namespace {

constexpr wchar_t kCacheExtension[] = L".r9ovude";
constexpr wchar_t kTemporaryMark[] = L".r9ovude.tmp.";

// The product wraps modulo 2^32 by design. Changing the seed, the multiplier or the order of the
// two operations makes existing files fail the check in ReadThumbnailCacheFile.
std::uint32_t PixelChecksum(const unsigned char* bytes, std::size_t count) {
    std::uint32_t hash = 0x811C9DC5u;
    for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

bool MakeFolder(const std::wstring& path) {
    // Creating first and asking afterwards leaves no gap in which another process could make the
    // folder and turn this into a failure.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 5 give 4294967301.
std::uint64_t Join64(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

bool EndsWith(const std::wstring& text, const wchar_t* tail) {
    const std::size_t length = wcslen(tail);
    // The length test comes first; without it the subtraction would wrap for a text shorter than
    // the tail.
    return text.size() >= length && text.compare(text.size() - length, length, tail) == 0;
}

void DeleteIgnoringFailure(const std::wstring& path) { DeleteFileW(path.c_str()); }

// Every plain file of `folder` matching `pattern`; directories are skipped.
template <typename Visit>
void ForEachFile(const std::wstring& folder, const wchar_t* pattern, Visit visit) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW((folder + L"\\" + pattern).c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, FIND_FIRST_EX_LARGE_FETCH);
    // A missing folder or no match ends here, so visit is not called and the caller sees no error.
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) visit(found);
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// The local application data folder, looked up once: the shell's lookup costs more than
// the read of a cached picture. Empty when there is none.
const std::wstring& LocalAppDataFolder() {
    // An empty result is kept too: after one failed lookup the cache stays off until the process
    // ends.
    static const std::wstring folder = [] {
        PWSTR local = nullptr;
        const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
        std::wstring found = SUCCEEDED(hr) && local ? std::wstring(local) : std::wstring();
        // Runs on failure as well; CoTaskMemFree accepts null.
        CoTaskMemFree(local);
        return found;
    }();
    return folder;
}

}  // namespace

bool ThumbnailCacheDirectory(std::wstring& path, bool create) {
    const std::wstring& local = LocalAppDataFolder();
    if (local.empty()) return false;
    const std::wstring root = local + L"\\Z9IzevaVuvida";
    // The parent goes first because CreateDirectoryW makes only the last level of a path. Without
    // create nothing is checked, so the returned folder may not exist.
    if (create && (!MakeFolder(root) || !MakeFolder(root + L"\\ThumbnailCache"))) return false;
    path = root + L"\\ThumbnailCache";
    return true;
}

ThumbnailCacheKeyLanes ThumbnailCacheKey(const std::wstring& path, std::uint64_t size, std::uint64_t lastWrite,
                                         std::int32_t width, std::int32_t height) {
    // Both lanes take the same bytes but mix them differently, so a clash in one need not be a
    // clash in the other. Changing the seeds, the fields or their order renames every entry, and
    // files already stored are no longer found.
    ThumbnailCacheKeyLanes key{0xCBF29CE484222325ull, 0x100000001B3ull};
    const auto feed = [&key](std::uint64_t value) {
        // Each value goes in as eight bytes, lowest first: 0x0102 feeds 02, 01 and then six zeros.
        for (int i = 0; i < 8; ++i) {
            const auto byte = static_cast<unsigned char>(value >> (8 * i));
            key.Lane0 = (key.Lane0 ^ byte) * 0x100000001B3ull;
            key.Lane1 = (key.Lane1 + (byte ^ 0xA5u)) * 0xC2B2AE3D27D4EB4Full;
        }
    };
    // Only A..Z fold, as towlower does in the "C" locale, whatever locale the process has.
    for (const wchar_t unit : path) feed(unit >= L'A' && unit <= L'Z' ? unit + (L'a' - L'A') : unit);
    feed(size);
    feed(lastWrite);
    feed(static_cast<std::uint64_t>(static_cast<std::int64_t>(width)));
    feed(static_cast<std::uint64_t>(static_cast<std::int64_t>(height)));
    feed(0x5139544D4C000001ull);
    return key;
}

bool ThumbnailCacheFileName(const std::wstring& path, std::int32_t width, std::int32_t height, std::wstring& name) {
    if (path.empty() || width < 1 || width > 1024 || height < 1 || height > 1024) return false;
    // The attributes are read on each call, so a video whose size or write time changed gets a new
    // name. Its old picture stays on disk until a trim or clear removes it.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return false;
    const ThumbnailCacheKeyLanes key = ThumbnailCacheKey(
        path, Join64(data.nFileSizeHigh, data.nFileSizeLow),
        Join64(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime), width, height);
    wchar_t text[41] = {};
    // Zero padding gives each lane exactly 16 digits, so the boundary between them is fixed; a
    // lane of 0x1A becomes 000000000000001a. The 32 digits and the terminator fit in the 41 units.
    swprintf(text, 41, L"%016llx%016llx", static_cast<unsigned long long>(key.Lane0),
             static_cast<unsigned long long>(key.Lane1));
    name = std::wstring(text) + kCacheExtension;
    return true;
}

bool ReadFileExact(HANDLE file, void* buffer, DWORD count) {
    DWORD done = 0;
    // ReadFile also succeeds at the end of a file with fewer bytes than asked, so the count must
    // be compared to catch a truncated file.
    return ReadFile(file, buffer, count, &done, nullptr) && done == count;
}

bool WriteFileExact(HANDLE file, const void* buffer, DWORD count) {
    DWORD done = 0;
    return WriteFile(file, buffer, count, &done, nullptr) && done == count;
}

bool ReadThumbnailCacheFile(const std::wstring& path, std::int32_t width, std::int32_t height, HBITMAP& bitmap) {
    bitmap = nullptr;
    if (ThumbnailCacheClearRunning.load(std::memory_order_acquire)) return false;
    std::wstring folder, name;
    if (!ThumbnailCacheDirectory(folder, false) || !ThumbnailCacheFileName(path, width, height, name)) return false;
    ThumbnailCacheHeader header;
    UniqueGdiObject<HBITMAP> made;
    {
        // Sharing delete access lets a trim or clear delete the file while it is open here; the
        // open handle can still finish reading.
        UniqueHandle file(CreateFileW((folder + L"\\" + name).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(file.Get(), &size) || !ReadFileExact(file.Get(), &header, sizeof header)) return false;
        // The bounds are tested before the product, which then stays at or below 1024 x 1024 x 4 =
        // 4194304 and cannot overflow. The file must have exactly the implied length: a 320 x 180
        // picture takes 230400 + 24 = 230424 bytes. These are the stored picture's own dimensions
        // and are not compared with the requested ones.
        if (header.Magic != ThumbnailCacheHeader{}.Magic || header.Version != 1 || header.Width == 0 ||
            header.Width > 1024 || header.Height == 0 || header.Height > 1024 ||
            header.ByteCount != header.Width * header.Height * 4 ||
            static_cast<std::uint64_t>(size.QuadPart) != header.ByteCount + std::uint64_t{sizeof header}) {
            return false;
        }
        // The worker's read buffer is kept warm between reads: a read into fresh pages costs
        // more than the copy out of it.
        thread_local std::vector<unsigned char> pixels;
        pixels.resize(header.ByteCount);
        // The pixels are read and verified in full before a bitmap exists, so a damaged file costs
        // no GDI object.
        if (!ReadFileExact(file.Get(), pixels.data(), header.ByteCount) ||
            PixelChecksum(pixels.data(), header.ByteCount) != header.Checksum) {
            return false;
        }
        const BITMAPINFO info = TopDownDibInfo(static_cast<int>(header.Width), static_cast<int>(header.Height));
        void* bits = nullptr;
        made.Reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        if (!made || !bits) return false;
        // Rows of 32-bit pixels need no padding, so one copy covers the whole picture.
        std::memcpy(bits, pixels.data(), header.ByteCount);
    }
    // A clear may have begun during the read. The picture is then dropped, and made frees the
    // bitmap on return.
    if (ThumbnailCacheClearRunning.load(std::memory_order_acquire)) return false;
    bitmap = made.Release();
    return true;
}

void WriteThumbnailCacheFile(const std::wstring& path, std::int32_t width, std::int32_t height, HBITMAP bitmap,
                             std::uint64_t generation) {
    // A cheap early refusal that saves the pixel work; the same test is repeated under the lock
    // before publishing. If the picture was begun at generation 4 and a clear has since made it 5,
    // it is not stored.
    if (!bitmap || ThumbnailCacheClearRunning.load(std::memory_order_acquire) ||
        ThumbnailCacheGeneration.load(std::memory_order_acquire) != generation) {
        return;
    }
    std::wstring folder, name;
    if (!ThumbnailCacheDirectory(folder, true) || !ThumbnailCacheFileName(path, width, height, name)) return;
    BITMAP shape{};
    if (GetObjectW(bitmap, sizeof shape, &shape) != sizeof shape) return;
    const LONG pictureWidth = shape.bmWidth;
    // The height may carry a sign for row order; only its magnitude counts here.
    const LONG pictureHeight = shape.bmHeight < 0 ? -shape.bmHeight : shape.bmHeight;
    if (pictureWidth < 1 || pictureWidth > 1024 || pictureHeight < 1 || pictureHeight > 1024) return;

    ThumbnailCacheHeader header;
    header.Width = static_cast<std::uint32_t>(pictureWidth);
    header.Height = static_cast<std::uint32_t>(pictureHeight);
    header.ByteCount = header.Width * header.Height * 4;
    std::vector<unsigned char> pixels(header.ByteCount);
    {
        HDC screen = GetDC(nullptr);
        if (!screen) return;
        BITMAPINFO info = TopDownDibInfo(pictureWidth, pictureHeight);
        const int rows =
            GetDIBits(screen, bitmap, 0, static_cast<UINT>(pictureHeight), pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
        // GetDIBits returns the number of rows copied, 0 on failure, so a partial picture is
        // refused too.
        if (rows < pictureHeight) return;
    }
    header.Checksum = PixelChecksum(pixels.data(), pixels.size());

    const std::wstring final = folder + L"\\" + name;
    // The process and thread ids keep concurrent writers apart, and staying in the same folder
    // keeps the rename on one volume. The name does not end in the cache extension, so the trim
    // passes it over, while the clear finds it by kTemporaryMark.
    const std::wstring temporary =
        final + L".tmp." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(GetCurrentThreadId());
    bool written = false;
    {
        UniqueHandle file(
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr));
        if (!file) return;  // a stale temporary of this thread is not ours to delete
        // The handle closes at the end of this block. It was opened without sharing, so the rename
        // and the delete below would fail while it was open.
        written = WriteFileExact(file.Get(), &header, sizeof header) &&
                  WriteFileExact(file.Get(), pixels.data(), header.ByteCount);
    }
    // The check and the rename must sit under one lock, which the clear also holds while it
    // advances the generation and lists the folder. A file is thus either published before that
    // listing or refused here.
    std::lock_guard<std::mutex> guard(ThumbnailCacheMutex);
    const bool publish = written && !ThumbnailCacheClearRunning.load(std::memory_order_acquire) &&
                         ThumbnailCacheGeneration.load(std::memory_order_acquire) == generation;
    if (!publish || !MoveFileExW(temporary.c_str(), final.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteIgnoringFailure(temporary);
        return;
    }
    const std::uint64_t published = header.ByteCount + std::uint64_t{sizeof header};
    // The first test keeps the subtraction from wrapping. Full-size files take 4194328 bytes each,
    // so after five of them 4194184 of the 25165824 bytes remain, and the sixth triggers a trim
    // and restarts the count at 0.
    if (ThumbnailCacheBytesSinceTrim < kThumbnailCacheBytesPerTrim &&
        published < kThumbnailCacheBytesPerTrim - ThumbnailCacheBytesSinceTrim) {
        ThumbnailCacheBytesSinceTrim += published;
    } else {
        ThumbnailCacheBytesSinceTrim = 0;
        TrimThumbnailCache(folder);
    }
}

void TrimThumbnailCache(const std::wstring& folder) {
    struct CachedFile {
        std::wstring Name;
        std::uint64_t Size = 0;
        std::uint64_t LastWrite = 0;
    };
    std::vector<CachedFile> files;
    std::uint64_t total = 0;
    ForEachFile(folder, L"*.r9ovude", [&](const WIN32_FIND_DATAW& found) {
        files.push_back({found.cFileName, Join64(found.nFileSizeHigh, found.nFileSizeLow),
                         Join64(found.ftLastWriteTime.dwHighDateTime, found.ftLastWriteTime.dwLowDateTime)});
        total += files.back().Size;
    });
    // Starting above 384 MiB but cutting down to 288 MiB leaves room to grow, so the next trim
    // does not have to delete again at once.
    if (total <= kThumbnailCacheTrimAbove) return;
    // Reads do not rewrite a file, so this orders by when a picture was stored, not by when it was
    // last used.
    std::sort(files.begin(), files.end(),
              [](const CachedFile& a, const CachedFile& b) { return a.LastWrite < b.LastWrite; });
    for (const CachedFile& file : files) {
        if (total <= kThumbnailCacheTrimTo) break;
        // A file that cannot be deleted still counts in the total, so the loop goes on to newer
        // ones instead.
        if (DeleteFileW((folder + L"\\" + file.Name).c_str())) total -= file.Size;
    }
}

void ClearThumbnailCache() {
    std::lock_guard<std::mutex> guard(ThumbnailCacheMutex);
    // StartThumbnailCacheClear has already advanced this once. The second step also turns away
    // pictures begun between that moment and this one, which could otherwise be stored once the
    // flag is down.
    ThumbnailCacheGeneration.fetch_add(1, std::memory_order_acq_rel);
    ThumbnailCacheBytesSinceTrim = 0;
    std::wstring folder;
    if (!ThumbnailCacheDirectory(folder, false)) return;
    ForEachFile(folder, L"*", [&folder](const WIN32_FIND_DATAW& found) {
        const std::wstring name = found.cFileName;
        // The mark is searched for anywhere in the name because the ids follow it. Files matching
        // neither test are left alone.
        if (EndsWith(name, kCacheExtension) || name.find(kTemporaryMark) != std::wstring::npos) {
            // A temporary still open in its writer cannot be deleted here; that writer removes it
            // itself when its recheck fails.
            DeleteIgnoringFailure(folder + L"\\" + name);
        }
    });
}

void ThumbnailCacheClearThread() {
    try {
        ClearThumbnailCache();
    } catch (...) {
        // The flag below must come down whatever the clear met.
    }
    // Were the flag left set, reads and writes would keep being refused and
    // StartThumbnailCacheClear would not start another thread.
    ThumbnailCacheClearRunning.store(false, std::memory_order_release);
}

bool StartThumbnailCacheClear(GalleryThumbnails* gallery, const ThreadStarter& start) {
    bool idle = false;
    // The exchange lets one caller through. A call made while a clear runs starts no second
    // thread, but still marks the gallery and returns true.
    if (ThumbnailCacheClearRunning.compare_exchange_strong(idle, true, std::memory_order_acq_rel)) {
        ThumbnailCacheGeneration.fetch_add(1, std::memory_order_acq_rel);
        if (!start(&ThumbnailCacheClearThread)) {
            // With no thread to lower the flag, it is lowered here. The generation stays advanced,
            // so pictures already under way are still not stored.
            ThumbnailCacheClearRunning.store(false, std::memory_order_release);
            return false;
        }
    }
    if (gallery) gallery->NoteCacheClearStarted();
    return true;
}
