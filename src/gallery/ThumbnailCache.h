// The gallery's picture cache on disk: one raw 32-bit picture per video and requested size
// in %LocalAppData%\Z9IzevaVuvida\ThumbnailCache, named by a 128-bit key of the listed
// path, the file's size and last-write time and the size. Files are published whole by a
// rename of a complete temporary file; a reader checks header and checksum and takes no
// lock. The gallery's thumbnail worker reads and writes; the main window starts a clear;
// the gallery window polls its end. The state below is process-wide; processes do not
// coordinate.
#pragma once

#include "common/WorkerThread.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class GalleryThumbnails;

// The 24-byte header of a cache file; every integer little-endian.
struct ThumbnailCacheHeader {
    std::uint32_t Magic = 0x43395451;  // "QT9C"
    std::uint32_t Version = 1;
    std::uint32_t Width = 0;      // 1..1024
    std::uint32_t Height = 0;     // 1..1024, rows top to bottom
    std::uint32_t ByteCount = 0;  // Width x Height x 4 bytes of blue, green, red, alpha
    std::uint32_t Checksum = 0;   // FNV-1a 32-bit over the pixel bytes
};
static_assert(sizeof(ThumbnailCacheHeader) == 24);

struct ThumbnailCacheKeyLanes {
    std::uint64_t Lane0 = 0;
    std::uint64_t Lane1 = 0;
};

inline std::mutex ThumbnailCacheMutex;  // guards publishing renames, the trim, the clear and the counter
inline std::atomic<bool> ThumbnailCacheClearRunning{false};     // no read or publish while set
inline std::atomic<std::uint64_t> ThumbnailCacheGeneration{0};  // advanced by every clear
inline std::uint64_t ThumbnailCacheBytesSinceTrim = 0;          // under ThumbnailCacheMutex

inline constexpr std::uint64_t kThumbnailCacheTrimAbove = 384ull << 20;
inline constexpr std::uint64_t kThumbnailCacheTrimTo = 288ull << 20;
inline constexpr std::uint64_t kThumbnailCacheBytesPerTrim = 24ull << 20;

// The cache folder; with `create` the two folders are made first. False without a local
// application data folder or when a folder cannot be made.
bool ThumbnailCacheDirectory(std::wstring& path, bool create);
ThumbnailCacheKeyLanes ThumbnailCacheKey(const std::wstring& path, std::uint64_t size, std::uint64_t lastWrite,
                                         std::int32_t width, std::int32_t height);
// The file name (no folder) for the video at `path` and a requested size; false for an
// empty path, a size outside 1..1024, unreadable attributes or a directory.
bool ThumbnailCacheFileName(const std::wstring& path, std::int32_t width, std::int32_t height, std::wstring& name);
// A new top-down 32-bit DIB section of the stored picture (the caller owns it), or false
// and null.
bool ReadThumbnailCacheFile(const std::wstring& path, std::int32_t width, std::int32_t height, HBITMAP& bitmap);
// Stores `bitmap` (the caller keeps it) for the requested size; `generation` is the
// ThumbnailCacheGeneration read before the picture was made. Failures leave no new file.
void WriteThumbnailCacheFile(const std::wstring& path, std::int32_t width, std::int32_t height, HBITMAP bitmap,
                             std::uint64_t generation);
// Deletes the oldest files once `folder` holds more than 384 MiB; ThumbnailCacheMutex held.
void TrimThumbnailCache(const std::wstring& folder);
// Deletes every cache and temporary file of the folder; the clear thread only.
void ClearThumbnailCache();
void ThumbnailCacheClearThread();
// Starts a clear unless one runs; true when one runs now. Marks `gallery` (may be null) as
// waiting for the clear's end and arms its poll timer. The main window's thread.
bool StartThumbnailCacheClear(GalleryThumbnails* gallery, const ThreadStarter& start = &StartSystemThread);

bool ReadFileExact(HANDLE file, void* buffer, DWORD count);
bool WriteFileExact(HANDLE file, const void* buffer, DWORD count);
