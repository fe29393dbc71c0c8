/* Instance, logging and general conventions of libVLC 4: the subset the player uses.
 * Written for this project to match the libVLC 4 ABI; a real SDK's headers replace
 * this folder when Z9_LIBVLC_SDK is set. */
#ifndef VLC_LIBVLC_H
#define VLC_LIBVLC_H 1

/* Export switch: master tests LIBVLC_DLL_EXPORT (and _WIN32 or __OS2__); the earlier
 * 4.0 header tested DLL_EXPORT and _WIN32 only. Neither form gives dllimport. */
#if (defined(_WIN32) || defined(__OS2__)) && defined(LIBVLC_DLL_EXPORT)
#  define LIBVLC_API __declspec(dllexport)
#elif defined(__GNUC__) && (__GNUC__ >= 4)
#  define LIBVLC_API __attribute__((visibility("default")))
#else
#  define LIBVLC_API
#endif

/* Master: empty under LIBVLC_INTERNAL_; the earlier header used __LIBVLC__. */
#if defined(LIBVLC_INTERNAL_)
#  define LIBVLC_DEPRECATED
#elif defined(__GNUC__) && (__GNUC__ > 3 || __GNUC__ == 3 && __GNUC_MINOR__ > 0)
#  define LIBVLC_DEPRECATED __attribute__((deprecated))
#else
#  define LIBVLC_DEPRECATED
#endif

#include <stdio.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct libvlc_instance_t libvlc_instance_t;

/* Microseconds. The earlier header spelled the clock's type int64_t (same type). */
typedef int64_t libvlc_time_t;

LIBVLC_API const char *libvlc_errmsg(void);
LIBVLC_API void libvlc_clearerr(void);

LIBVLC_API libvlc_instance_t *libvlc_new(int argc, const char *const *argv);
LIBVLC_API void libvlc_release(libvlc_instance_t *p_instance);
/* Master returns the instance; the earlier header declared it void. */
LIBVLC_API libvlc_instance_t *libvlc_retain(libvlc_instance_t *p_instance);
/* Master only. */
LIBVLC_API int libvlc_abi_version(void);

LIBVLC_API void libvlc_set_user_agent(libvlc_instance_t *p_instance,
                                      const char *name, const char *http);
LIBVLC_API void libvlc_set_app_id(libvlc_instance_t *p_instance, const char *id,
                                  const char *version, const char *icon);

LIBVLC_API const char *libvlc_get_version(void);
LIBVLC_API const char *libvlc_get_compiler(void);
LIBVLC_API const char *libvlc_get_changeset(void);

LIBVLC_API void libvlc_free(void *ptr);

LIBVLC_API libvlc_time_t libvlc_clock(void);

static inline libvlc_time_t libvlc_delay(libvlc_time_t pts)
{
    return pts - libvlc_clock();
}

enum libvlc_log_level
{
    LIBVLC_DEBUG = 0,
    LIBVLC_NOTICE = 2,
    LIBVLC_WARNING = 3,
    LIBVLC_ERROR = 4
};

typedef struct vlc_log_t libvlc_log_t;

typedef void (*libvlc_log_cb)(void *data, int level, const libvlc_log_t *ctx,
                              const char *fmt, va_list args);

LIBVLC_API void libvlc_log_get_context(const libvlc_log_t *ctx,
                                       const char **module, const char **file,
                                       unsigned *line);
LIBVLC_API void libvlc_log_get_object(const libvlc_log_t *ctx,
                                      const char **name, const char **header,
                                      uintptr_t *id);
LIBVLC_API void libvlc_log_unset(libvlc_instance_t *p_instance);
LIBVLC_API void libvlc_log_set(libvlc_instance_t *p_instance,
                               libvlc_log_cb cb, void *data);
LIBVLC_API void libvlc_log_set_file(libvlc_instance_t *p_instance, FILE *stream);

#ifdef __cplusplus
}
#endif

#endif
