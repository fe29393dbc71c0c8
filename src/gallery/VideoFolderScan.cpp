/*
 * Lists one folder, or its whole subtree, into a FolderScanOutcome that the walk fills as it goes.
 * ScanVideoFolder starts a Walk on that outcome and turns exceptions into error codes. Run takes
 * folders off a stack, ReadFolder enumerates one, and TakeEntry makes an entry of an item, pushes
 * it as a folder to read later, or ignores it. The bools these return only say whether to go on;
 * the reason for an end is left in the outcome's flags.
 */
#include "gallery/VideoFolderScan.h"

#include "common/VideoFileName.h"

#include <filesystem>
#include <memory>
#include <new>
#include <utility>

namespace {

// The widening comes before the shift, since shifting a 32-bit value by 32 is undefined. High 1
// and low 5 give 4294967301.
std::uint64_t Combine(DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; }

// Matches exactly "." and ".."; a name such as ".clips" passes. Following these two would read the
// same folder again or climb out of the tree.
bool IsDotName(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// Good for one Run: Top and Entered are not reset. It holds references to its arguments, so they
// must outlive it.
class Walk {
public:
    Walk(FolderScanOutcome& out, const ScanCheck& stop, bool recursive, const ScanCheck& cancelledByUser,
         DirectoryListing& listing)
        : Out(out), Stop(stop), Recursive(recursive), CancelledByUser(cancelledByUser), Listing(listing) {}

    void Run() {
        if (StopNow()) return;
        Stack.push_back({Out.FolderPath, 0});
        while (!Stack.empty()) {
            if (StopNow()) return;
            // Moved out before the pop, because ReadFolder pushes onto Stack and a reference into
            // it could dangle.
            const PendingFolder folder = std::move(Stack.back());
            Stack.pop_back();
            if (!ReadFolder(folder)) return;
            // These two limits end the whole walk and keep the entries. The depth limit does not,
            // as folders still on the stack may be shallower.
            if (Out.Truncated || Out.FolderLimitReached) break;
            Top = false;
        }
        // Catches a stop that came after the last entry, so that the outcome is still marked
        // cancelled or abandoned.
        StopNow();
    }

private:
    // The stop check: a user's cancel keeps the entries, anything else abandons them.
    bool StopNow() {
        if (!Stop()) return false;
        if (CancelledByUser()) {
            Out.Cancelled = true;
        } else {
            Out.Abandoned = true;
            Out.Entries.clear();
        }
        return true;
    }

    // A failed open or read of `folder`: the top folder's is the scan's error, a
    // subfolder's counts as skipped (a vanished one only when it fails mid-read).
    void RecordFailure(DWORD error, bool vanishedCounts) {
        if (Top) {
            Out.Error = std::error_code(static_cast<int>(error), std::system_category());
        } else if (vanishedCounts || error != ERROR_PATH_NOT_FOUND) {
            ++Out.SkippedFolders;
        }
    }

    // Asked only when an entry is about to be added, so a tree with exactly 50000 entries is not
    // marked truncated; the next one sets the flag.
    bool HasRoom() {
        if (Out.Entries.size() < kScanEntryLimit) return true;
        Out.Truncated = true;
        return false;
    }

    // False when the scan returns now (stopped, cancelled or failed on the top folder).
    bool ReadFolder(const PendingFolder& folder) {
        const std::wstring pattern = AppendPath(folder.Path, L"*");
        DWORD error = 0;
        std::unique_ptr<DirectoryEnumeration> enumeration = Listing.Open(pattern, true, error);
        if (!enumeration && error == ERROR_INVALID_PARAMETER) {
            enumeration = Listing.Open(pattern, false, error);  // file systems without large fetches
        }
        if (!enumeration) {
            // An interrupted directory call counts as a cancel only if the user asked for it;
            // otherwise it is handled as a failure below.
            if (error == ERROR_OPERATION_ABORTED && CancelledByUser()) {
                Out.Cancelled = true;
                return false;
            }
            // Nothing matched the pattern, as in an empty drive root, which has no dot entries: an
            // empty folder, not an error.
            if (error != ERROR_FILE_NOT_FOUND) RecordFailure(error, false);
            // Error is set for the top folder alone, so a subfolder that cannot be opened falls
            // through and the walk goes on.
            if (Out.Error) {
                Out.Entries.clear();
                return false;
            }
            return true;
        }
        // The folder's path below the top once, so that each file's name is one append.
        RelativeFolder = Recursive && !Top ? MakeRelativePath(folder.Path, Out.FolderPath) : std::wstring();
        WIN32_FIND_DATAW data;
        for (;;) {
            const DWORD next = enumeration->Next(data);
            if (next == ERROR_NO_MORE_FILES) break;
            if (next != 0) {
                if (next == ERROR_OPERATION_ABORTED && CancelledByUser()) {
                    Out.Cancelled = true;
                } else {
                    // What a subfolder gave before the failure stays in Entries; for the top
                    // folder the Error check below clears it.
                    RecordFailure(next, true);
                }
                break;
            }
            // Checked after Next as well as between folders, because Next may have blocked for
            // long while the scan was superseded.
            if (StopNow()) return false;
            if (!TakeEntry(folder, data)) break;
        }
        if (Out.Error) {
            Out.Entries.clear();
            return false;
        }
        return !Out.Cancelled;
    }

    // False when this folder's enumeration ends at a limit.
    bool TakeEntry(const PendingFolder& folder, const WIN32_FIND_DATAW& data) {
        if (IsDotName(data.cFileName)) return true;
        std::wstring child = AppendPath(folder.Path, data.cFileName);
        const std::uint64_t written = Combine(data.ftLastWriteTime.dwHighDateTime, data.ftLastWriteTime.dwLowDateTime);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Links and junctions are not followed: one that points to an ancestor would make the
            // walk circle.
            const bool descend = Recursive && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
            // The 10000th folder is still accepted and the 10001st ends the scan, before it is
            // listed. Folders later refused for their depth count too.
            if (descend && ++Entered > kScanFolderLimit) {
                Out.FolderLimitReached = true;
                return false;
            }
            // Folders become entries only at the top level, also in a recursive scan; deeper ones
            // show only through their videos' names.
            if (Top) {
                if (!HasRoom()) return false;
                GalleryEntry& entry = Out.Entries.emplace_back();
                entry.Name = data.cFileName;
                entry.FullPath = child;
                entry.IsFolder = true;
                entry.ModifiedTime = written;
            }
            if (descend) {
                // A folder at depth 64 is read for its files, but its subfolders are not pushed.
                if (folder.Depth >= kScanDepthLimit) {
                    Out.DepthLimitReached = true;
                } else {
                    Stack.push_back({std::move(child), folder.Depth + 1});
                }
            }
            return true;
        }
        // Tested before HasRoom, so that other files never cause truncation.
        if (!IsVideoFileName(child)) return true;
        if (!HasRoom()) return false;
        GalleryEntry& entry = Out.Entries.emplace_back();
        if (!Recursive || Top) {
            entry.Name = data.cFileName;
        } else if (RelativeFolder.empty()) {
            // The folder itself could not be related to the top, so the child's path is tried on
            // its own.
            entry.Name = MakeRelativePath(child, Out.FolderPath);
        } else {
            entry.Name = RelativeFolder + L'\\' + data.cFileName;  // what MakeRelativePath gives for the child
        }
        // Moved last, since the name above may still be made from child.
        entry.FullPath = std::move(child);
        entry.SizeBytes = Combine(data.nFileSizeHigh, data.nFileSizeLow);
        entry.ModifiedTime = written;
        entry.IdentityLastWriteTicks = static_cast<std::int64_t>(written);
        entry.HasIdentityLastWriteTicks = true;
        return true;
    }

    FolderScanOutcome& Out;
    const ScanCheck& Stop;
    const bool Recursive;
    const ScanCheck& CancelledByUser;
    DirectoryListing& Listing;
    std::vector<PendingFolder> Stack;  // last in, first out: depth first
    bool Top = true;
    std::uint64_t Entered = 0;    // folders chosen for descent
    std::wstring RelativeFolder;  // the folder being read, relative to the top; empty for the top
};

bool HasDriveLongPathPrefix(const std::wstring& path) {
    return path.size() >= 6 && path.compare(0, 4, L"\\\\?\\") == 0 && path[5] == L':' &&
           ((path[4] >= L'A' && path[4] <= L'Z') || (path[4] >= L'a' && path[4] <= L'z'));
}

}  // namespace

FolderScanOutcome ScanVideoFolder(const std::wstring& folderPath, const ScanCheck& stop, bool recursive,
                                  const ScanCheck& cancelledByUser, DirectoryListing& listing) {
    // Declared outside the try so that the handlers can drop a partial listing and still return
    // the flags and the error.
    FolderScanOutcome out;
    try {
        out.FolderPath = folderPath;
        Walk(out, stop, recursive, cancelledByUser, listing).Run();
    } catch (const std::bad_alloc&) {
        out.Entries.clear();
        out.Error = std::make_error_code(std::errc::not_enough_memory);
    } catch (const std::filesystem::filesystem_error& failure) {
        out.Entries.clear();
        out.Error = failure.code();
    } catch (...) {
        out.Entries.clear();
        out.Error = std::make_error_code(std::errc::io_error);
    }
    return out;
}

// Works on the text alone and does not touch the disk. The prefix is removed from both paths or
// from neither, so that they keep comparable roots.
std::wstring MakeRelativePath(const std::wstring& entryPath, const std::wstring& folderPath) {
    // A drive behind \\?\ would read as a second root name, which relates nothing.
    const bool strip = HasDriveLongPathPrefix(entryPath) && HasDriveLongPathPrefix(folderPath);
    const std::filesystem::path entry(strip ? entryPath.substr(4) : entryPath);
    const std::filesystem::path folder(strip ? folderPath.substr(4) : folderPath);
    return entry.lexically_relative(folder).wstring();
}
