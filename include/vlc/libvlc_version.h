/* Version numbers of the libVLC 4 this project's declarations match. */
#ifndef LIBVLC_VERSION_H
#define LIBVLC_VERSION_H 1

/* Packs the library and ABI version numbers into single integers that can be compared numerically. */
#define LIBVLC_VERSION_MAJOR    (4)
#define LIBVLC_VERSION_MINOR    (0)
#define LIBVLC_VERSION_REVISION (0)
#define LIBVLC_VERSION_EXTRA    (0)

#define LIBVLC_VERSION(maj, min, rev, extra) \
    (((maj) << 24) | ((min) << 16) | ((rev) << 8) | (extra))

#define LIBVLC_VERSION_INT LIBVLC_VERSION(LIBVLC_VERSION_MAJOR, LIBVLC_VERSION_MINOR, \
                                          LIBVLC_VERSION_REVISION, LIBVLC_VERSION_EXTRA)

#define LIBVLC_ABI_VERSION_MAJOR (12)
#define LIBVLC_ABI_VERSION_MINOR (0)
#define LIBVLC_ABI_VERSION_MICRO (0)

/* The library's major number leads, so this is 0x040C0000. */
#define LIBVLC_ABI_VERSION_INT LIBVLC_VERSION(LIBVLC_VERSION_MAJOR, LIBVLC_ABI_VERSION_MAJOR, \
                                              LIBVLC_ABI_VERSION_MINOR, LIBVLC_ABI_VERSION_MICRO)

#endif
