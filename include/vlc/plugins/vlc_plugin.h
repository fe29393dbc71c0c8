/*
 * Module descriptor macros: vlc_module_begin() ... vlc_module_end() emit the plug-in's
 * entry points, which describe the module through the loader's set callback.
 */
#ifndef VLC_PLUGIN_H
#define VLC_PLUGIN_H 1

#include "vlc_common.h"

/* Lets a plug-in describe itself to the loader. vlc_module_begin() opens the body of the vlc_entry
   function, the set_* and add_* macros add statements that report one property after another
   through the loader's callback, and vlc_module_end() closes the body and emits the metadata
   functions. The macros in between use the local names vlc_set, opaque, module and config and the
   label error, so they compile only inside that body. MODULE_NAME and MODULE_STRING have to be
   defined before the macros are expanded. */
#define VLC_API_VERSION_STRING "4.0.6"

/* Plug-in and loader agree on these numbers at run time, not by name, so entries must keep their
   positions within each block. */
enum vlc_module_properties {
    VLC_MODULE_CREATE,
    VLC_CONFIG_CREATE,

    VLC_MODULE_CPU_REQUIREMENT = 0x100,
    VLC_MODULE_SHORTCUT,
    VLC_MODULE_CAPABILITY,
    VLC_MODULE_SCORE,
    VLC_MODULE_CB_OPEN,
    VLC_MODULE_CB_CLOSE,
    VLC_MODULE_NO_UNLOAD,
    VLC_MODULE_NAME,
    VLC_MODULE_SHORTNAME,
    VLC_MODULE_DESCRIPTION,
    VLC_MODULE_HELP,
    VLC_MODULE_TEXTDOMAIN,

    VLC_CONFIG_NAME = 0x1000,
    VLC_CONFIG_VALUE,
    VLC_CONFIG_RANGE,
    VLC_CONFIG_ADVANCED_RESERVED,
    VLC_CONFIG_VOLATILE,
    /* The _OBSOLETE entries hold their places in the numbering: without this one,
       VLC_CONFIG_PRIVATE would drop from 0x1006 to 0x1005. */
    VLC_CONFIG_PERSISTENT_OBSOLETE,
    VLC_CONFIG_PRIVATE,
    VLC_CONFIG_REMOVED,
    VLC_CONFIG_CAPABILITY,
    VLC_CONFIG_SHORTCUT,
    VLC_CONFIG_OLDNAME_OBSOLETE,
    VLC_CONFIG_SAFE,
    VLC_CONFIG_DESC,
    VLC_CONFIG_LIST_OBSOLETE,
    VLC_CONFIG_ADD_ACTION_OBSOLETE,
    VLC_CONFIG_LIST,
    VLC_CONFIG_LIST_CB_OBSOLETE,
};

#define CONFIG_HINT_CATEGORY 0x02
#define CONFIG_SUBCATEGORY 0x07
#define CONFIG_SECTION 0x08

enum vlc_config_subcat {
    SUBCAT_INPUT_GENERAL = 401,
    SUBCAT_INPUT_ACCESS = 402,
    SUBCAT_INPUT_DEMUX = 403,
    SUBCAT_INPUT_VCODEC = 404,
    SUBCAT_INPUT_ACODEC = 405,
    SUBCAT_INPUT_SCODEC = 406,
    SUBCAT_INPUT_STREAM_FILTER = 407,
};

#define VLC_COPYRIGHT_VIDEOLAN "Copyright (C) the VideoLAN VLC media player developers"
#define VLC_LICENSE_LGPL_2_1_PLUS \
    "Licensed under the terms of the GNU Lesser General Public License, version 2.1 or later."
#define VLC_LICENSE_GPL_2_PLUS \
    "Licensed under the terms of the GNU General Public License, version 2 or later."

#ifdef __cplusplus
extern "C" {
#endif
struct vlc_param;
/* The property decides how many variable arguments follow and of what types. A nonzero result
   means failure. */
typedef int (*vlc_set_cb)(void *opaque, void *target, int property, ...);
typedef int (*vlc_plugin_cb)(vlc_set_cb, void *);
#ifdef __cplusplus
}
#endif

/* Both spellings of the macro that selects the unsuffixed entry names, as the SDK
 * revisions differ on it. */
#if defined(__PLUGIN__) || defined(VLC_DYNAMIC_PLUGIN)
# define VLC_SYMBOL(symbol) symbol
#else
# define VLC_CONCAT(x, y) x##y
/* The extra level expands MODULE_NAME before ## pastes it. With MODULE_NAME defined as foo,
   vlc_entry becomes vlc_entry__foo; pasting directly would give a name ending in MODULE_NAME. */
# define VLC_CONCAT2(x, y) VLC_CONCAT(x, y)
/* The suffix keeps entry names distinct when several modules are linked into one binary. */
# define VLC_SYMBOL(symbol) VLC_CONCAT2(VLC_CONCAT2(symbol, __), MODULE_NAME)
#endif

#if defined(_WIN32)
# define DLL_SYMBOL __declspec(dllexport)
# define CDECL_SYMBOL __cdecl
#else
/* Keeps the entry points exported even when the build hides symbols by default. */
# define DLL_SYMBOL __attribute__((visibility("default")))
# define CDECL_SYMBOL
#endif
#ifdef __cplusplus
/* The loader finds the entry points by name, so C++ must not mangle them. */
# define EXTERN_SYMBOL extern "C"
#else
# define EXTERN_SYMBOL
#endif

/* Creation requests have no target yet and pass NULL; the next two macros pass the handle that
   such a request filled in. */
#define vlc_plugin_set(...) vlc_set(opaque, NULL, __VA_ARGS__)
#define vlc_module_set(...) vlc_set(opaque, module, __VA_ARGS__)
#define vlc_config_set(...) vlc_set(opaque, config, __VA_ARGS__)

EXTERN_SYMBOL DLL_SYMBOL int CDECL_SYMBOL VLC_SYMBOL(vlc_entry)(vlc_set_cb, void *);
EXTERN_SYMBOL DLL_SYMBOL const char *CDECL_SYMBOL VLC_SYMBOL(vlc_entry_api_version)(void);

/* VLC_MODULE_CREATE has to come first, because it fills in the module handle that every
   vlc_module_set() passes on. The function body is left open for vlc_module_end() to close. */
#define vlc_module_begin()                                                  \
    EXTERN_SYMBOL DLL_SYMBOL int CDECL_SYMBOL VLC_SYMBOL(vlc_entry)(vlc_set_cb vlc_set, \
                                                                     void *opaque) \
    {                                                                       \
        module_t *module;                                                   \
        struct vlc_param *config = NULL;                                    \
        if (vlc_plugin_set(VLC_MODULE_CREATE, &module))                     \
            goto error;                                                     \
        if (vlc_module_set(VLC_MODULE_NAME, (MODULE_STRING)))               \
            goto error;

/* The return before the label keeps a successful run from falling into the error path. The cast to
   void avoids an unused-variable warning in modules without a config entry. */
#define vlc_module_end()                                                    \
        (void)config;                                                       \
        return 0;                                                           \
    error:                                                                  \
        return -1;                                                          \
    }                                                                       \
    VLC_METADATA_EXPORTS

/* The cast fixes the type passed through the variable arguments, where a bare NULL might otherwise
   travel as an int. */
#define set_shortname(shortname)                                            \
    if (vlc_module_set(VLC_MODULE_SHORTNAME, (const char *)(shortname)))    \
        goto error;
#define set_description(desc)                                               \
    if (vlc_module_set(VLC_MODULE_DESCRIPTION, (const char *)(desc)))       \
        goto error;
/* The score is sent only if the capability was accepted, since || stops at the first failure. */
#define set_capability(cap, score)                                          \
    if (vlc_module_set(VLC_MODULE_CAPABILITY, (const char *)(cap))          \
        || vlc_module_set(VLC_MODULE_SCORE, (int)(score)))                  \
        goto error;
/* Sends the function's name as a string along with its address. The address goes as void * because
   the signature of an open function depends on the capability. */
#define set_callback(activate)                                              \
    if (vlc_module_set(VLC_MODULE_CB_OPEN, #activate, (void *)(activate)))  \
        goto error;
#define set_callbacks(activate, deactivate)                                 \
    set_callback(activate)                                                  \
    if (vlc_module_set(VLC_MODULE_CB_CLOSE, #deactivate,                    \
                       (void (*)(vlc_object_t *))(deactivate)))             \
        goto error;
/* The inner block lets the macro be used more than once and, in C++, keeps earlier jumps to error
   from crossing the array's initialisation. Two names give a count of 16 / 8 = 2 on a 64-bit
   target. */
#define add_shortcut(...)                                                   \
    {                                                                       \
        const char *shortcuts[] = { __VA_ARGS__ };                          \
        if (vlc_module_set(VLC_MODULE_SHORTCUT, sizeof(shortcuts) / sizeof(shortcuts[0]), \
                           shortcuts))                                      \
            goto error;                                                     \
    }
/* The result is not checked, as in libVLC's own macro. */
#define set_subcategory(id)                                                 \
    vlc_plugin_set(VLC_CONFIG_CREATE, (int)CONFIG_SUBCATEGORY, &config);    \
    vlc_config_set(VLC_CONFIG_VALUE, (int64_t)(id));

#ifdef VLC_MODULE_COPYRIGHT
/* The #ifdef is decided when this header is included, so VLC_MODULE_COPYRIGHT must be defined
   before that; defined later, it exports nothing. The licence works the same way. */
# define VLC_COPYRIGHT_EXPORT VLC_META_EXPORT(copyright, VLC_MODULE_COPYRIGHT)
#else
# define VLC_COPYRIGHT_EXPORT
#endif
#ifdef VLC_MODULE_LICENSE
# define VLC_LICENSE_EXPORT VLC_META_EXPORT(license, VLC_MODULE_LICENSE)
#else
# define VLC_LICENSE_EXPORT
#endif

/* Pastes name into the function's own name: license gives vlc_entry_license, plus the module
   suffix where one is used. The declaration before the definition satisfies compilers that warn
   about missing prototypes. */
#define VLC_META_EXPORT(name, value)                                        \
    EXTERN_SYMBOL DLL_SYMBOL const char *CDECL_SYMBOL VLC_SYMBOL(vlc_entry_##name)(void); \
    EXTERN_SYMBOL DLL_SYMBOL const char *CDECL_SYMBOL VLC_SYMBOL(vlc_entry_##name)(void) \
    {                                                                       \
        return value;                                                       \
    }

#define VLC_METADATA_EXPORTS                                                \
    VLC_META_EXPORT(api_version, VLC_API_VERSION_STRING)                    \
    VLC_COPYRIGHT_EXPORT                                                    \
    VLC_LICENSE_EXPORT                                                      \
    EXTERN_SYMBOL const char vlc_module_name[];                             \
    EXTERN_SYMBOL const char vlc_module_name[] = MODULE_STRING;

#endif
