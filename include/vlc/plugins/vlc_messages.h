/* Logging through an object's logger. */
#ifndef VLC_MESSAGES_H
#define VLC_MESSAGES_H 1

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sends a plug-in's log lines to its object's logger, with the msg_* macros adding severity,
   module name and source position to the caller's format and arguments. */
enum vlc_log_type {
    VLC_MSG_INFO = 0,
    VLC_MSG_ERR = 1,
    VLC_MSG_WARN = 2,
    VLC_MSG_DBG = 3,
};

VLC_API void vlc_object_Log(vlc_object_t *obj, int type, const char *module, const char *file,
                            unsigned line, const char *func, const char *format, ...)
    VLC_FORMAT(7, 8);
VLC_API void vlc_object_vaLog(vlc_object_t *obj, int prio, const char *module, const char *file,
                              unsigned line, const char *func, const char *format, va_list ap);

/* Defined by vlc_module_end(), so a plug-in that logs needs that macro in exactly one of its
   source files. */
extern const char vlc_module_name[];

#define msg_Generic(o, p, ...) \
    vlc_object_Log(VLC_OBJECT(o), p, vlc_module_name, __FILE__, __LINE__, __func__, __VA_ARGS__)
#define msg_Info(o, ...) msg_Generic(o, VLC_MSG_INFO, __VA_ARGS__)
#define msg_Err(o, ...) msg_Generic(o, VLC_MSG_ERR, __VA_ARGS__)
#define msg_Warn(o, ...) msg_Generic(o, VLC_MSG_WARN, __VA_ARGS__)
#define msg_Dbg(o, ...) msg_Generic(o, VLC_MSG_DBG, __VA_ARGS__)

#ifdef __cplusplus
}
#endif

#endif
