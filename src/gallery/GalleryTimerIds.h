// Timer ids of the gallery window (SetTimer on it); the main window's are in
// common/MainWindowTimerIds.h. The gallery's parts include this header to arm and kill.
#pragma once

#include "common/DistinctIds.h"

#include <windows.h>

#include <array>

// The search edit's debounce before the list is filtered again.
inline constexpr UINT_PTR TIMER_GALLERY_SEARCH_DEBOUNCE = 20023;
// The library load's time-out, 20 s after a request.
inline constexpr UINT_PTR TIMER_GALLERY_LIBRARY_TIMEOUT = 20025;
// The rebuild of a grouped library section for a new column count.
inline constexpr UINT_PTR TIMER_GALLERY_GROUP_RECAP = 20029;
// The silent library reload, every 30 s while the section is shown.
inline constexpr UINT_PTR TIMER_GALLERY_LIBRARY_REFRESH = 20030;

static_assert(AllDistinct(std::array{TIMER_GALLERY_SEARCH_DEBOUNCE, TIMER_GALLERY_LIBRARY_TIMEOUT,
                                     TIMER_GALLERY_GROUP_RECAP, TIMER_GALLERY_LIBRARY_REFRESH}),
              "two library timers of the gallery window share an id");

// The grid check after a settled layout, 160 ms later, outside library mode.
inline constexpr UINT_PTR TIMER_GALLERY_GRID_CHECK = 20027;
static_assert(AllDistinct(std::array{TIMER_GALLERY_SEARCH_DEBOUNCE, TIMER_GALLERY_LIBRARY_TIMEOUT,
                                     TIMER_GALLERY_GROUP_RECAP, TIMER_GALLERY_LIBRARY_REFRESH,
                                     TIMER_GALLERY_GRID_CHECK}),
              "two timers of the gallery window share an id");

// The window object's own timers: the sidebar animation step, the thumbnail scheduling
// throttle, the compositor's retry, the batch insertion's fallback and the layer sync.
inline constexpr UINT_PTR TIMER_GALLERY_SIDEBAR_ANIMATION = 20017;
inline constexpr UINT_PTR TIMER_GALLERY_THUMBNAIL_THROTTLE = 20018;
inline constexpr UINT_PTR TIMER_GALLERY_COMPOSITOR_RETRY = 20020;
inline constexpr UINT_PTR TIMER_GALLERY_INSERT_BATCH = 20024;
inline constexpr UINT_PTR TIMER_GALLERY_LAYER_SYNC = 20028;
static_assert(AllDistinct(std::array{TIMER_GALLERY_SEARCH_DEBOUNCE, TIMER_GALLERY_LIBRARY_TIMEOUT,
                                     TIMER_GALLERY_GROUP_RECAP, TIMER_GALLERY_LIBRARY_REFRESH,
                                     TIMER_GALLERY_GRID_CHECK, TIMER_GALLERY_SIDEBAR_ANIMATION,
                                     TIMER_GALLERY_THUMBNAIL_THROTTLE, TIMER_GALLERY_COMPOSITOR_RETRY,
                                     TIMER_GALLERY_INSERT_BATCH, TIMER_GALLERY_LAYER_SYNC}),
              "two timers of the gallery window share an id");
