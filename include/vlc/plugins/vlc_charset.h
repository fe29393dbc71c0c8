/* Character-set helpers. */
#ifndef VLC_CHARSET_H
#define VLC_CHARSET_H 1

#include "vlc_common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes one UTF-8 code point: the bytes used (1-4), 0 at the terminating NUL,
 * (size_t)-1 for an invalid sequence. */
VLC_API size_t vlc_towc(const char *str, uint32_t *pwc);

#ifdef __cplusplus
}
#endif

#endif
