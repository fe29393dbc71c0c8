/* Growable arrays; appending aborts the process when memory is exhausted. */
#ifndef VLC_ARRAYS_H
#define VLC_ARRAYS_H 1

#include "vlc_common.h"

/* Keeps a growable array as a separate count and pointer, which the caller initialises, appends to
   and finally cleans. Arguments are evaluated more than once, so they must be free of side
   effects. */
#define TAB_INIT(count, tab) \
    do {                     \
        (count) = 0;         \
        (tab) = NULL;        \
    } while (0)

/* Frees only the array itself; anything its elements point to must be released first. */
#define TAB_CLEAN(count, tab) \
    do {                      \
        free(tab);            \
        (count) = 0;          \
        (tab) = NULL;         \
    } while (0)

/* Grows by one element per call. At count 0 it allocates afresh without reading the old pointer.
   The cast argument lets C++ convert the void pointer. */
#define TAB_APPEND_CAST(cast, count, tab, p)                                 \
    do {                                                                     \
        if ((count) > 0)                                                     \
            (tab) = cast realloc(tab, sizeof(*(tab)) * ((count) + 1));       \
        else                                                                 \
            (tab) = cast malloc(sizeof(*(tab)));                             \
        if (!(tab))                                                          \
            abort();                                                         \
        (tab)[count] = (p);                                                  \
        (count)++;                                                           \
    } while (0)

/* Passes an empty cast, which suffices in C only. */
#define TAB_APPEND(count, tab, p) TAB_APPEND_CAST(, count, tab, p)

#endif
