// The WM_APP messages the gallery window receives, with what their wParam and lParam carry.
// These numbers are the gallery window's own; the main window gives its numbers other
// meanings in common/AppMessageIds.h. The gallery's workers include this header to post,
// the gallery window's procedure to receive. A payload travels as an id from its poster's
// PostedPayloadTable, never as a pointer.
#pragma once

#include "common/DistinctIds.h"

#include <windows.h>

#include <array>

// The folder tree scanner: wParam 0, lParam the id of a TreeChildrenResult.
inline constexpr UINT WM_APP_GALLERY_TREE_CHILDREN = WM_APP + 0x57;
// The sort index service: wParam 0, lParam the id of a SortIndexResult.
inline constexpr UINT WM_APP_SORT_INDEX_RESULT = WM_APP + 0x79;

// The thumbnail worker: wParam 0, lParam the id of a ThumbnailResult.
inline constexpr UINT WM_APP_GALLERY_THUMBNAIL_READY = WM_APP + 0x54;
// The library loader: wParam 0, lParam the id of a LibraryLoadResult.
inline constexpr UINT WM_APP_LIBRARY_LOADED = WM_APP + 0x7B;
// The library loader, when no result could be kept: wParam the generation, lParam the kind.
inline constexpr UINT WM_APP_LIBRARY_LOAD_FAILED = WM_APP + 0x7C;

static_assert(AllDistinct(std::array{WM_APP_GALLERY_TREE_CHILDREN, WM_APP_SORT_INDEX_RESULT,
                                     WM_APP_GALLERY_THUMBNAIL_READY, WM_APP_LIBRARY_LOADED,
                                     WM_APP_LIBRARY_LOAD_FAILED}),
              "two messages of the gallery window share a number");

// The gallery window's own messages and the file operation worker's.
// The file operation worker: wParam the operation's generation, lParam the id of its result.
inline constexpr UINT WM_APP_GALLERY_FILE_OP_DONE = WM_APP + 0x5C;
// Posted by the gallery to itself, at most one queued: re-apply the list and tree layering.
inline constexpr UINT WM_APP_GALLERY_SYNC_CHILD_LAYERS = WM_APP + 0x6D;
// Posted by the gallery to itself: wParam the visible list's generation; the next batch of tiles.
inline constexpr UINT WM_APP_GALLERY_INSERT_BATCH = WM_APP + 0x58;
static_assert(AllDistinct(std::array{WM_APP_GALLERY_TREE_CHILDREN, WM_APP_SORT_INDEX_RESULT,
                                     WM_APP_GALLERY_THUMBNAIL_READY, WM_APP_LIBRARY_LOADED, WM_APP_LIBRARY_LOAD_FAILED,
                                     WM_APP_GALLERY_FILE_OP_DONE, WM_APP_GALLERY_SYNC_CHILD_LAYERS,
                                     WM_APP_GALLERY_INSERT_BATCH}),
              "two messages of the gallery window share a number");

// Posted by the list to the gallery window, at most one queued: wParam 0, lParam 0; schedule
// the thumbnails around the visible tiles, at most every 90 ms.
inline constexpr UINT WM_APP_GALLERY_SCHEDULE_THUMBNAILS = WM_APP + 0x56;
static_assert(AllDistinct(std::array{WM_APP_GALLERY_TREE_CHILDREN, WM_APP_SORT_INDEX_RESULT,
                                     WM_APP_GALLERY_THUMBNAIL_READY, WM_APP_LIBRARY_LOADED, WM_APP_LIBRARY_LOAD_FAILED,
                                     WM_APP_GALLERY_FILE_OP_DONE, WM_APP_GALLERY_SYNC_CHILD_LAYERS,
                                     WM_APP_GALLERY_INSERT_BATCH, WM_APP_GALLERY_SCHEDULE_THUMBNAILS}),
              "two messages of the gallery window share a number");
