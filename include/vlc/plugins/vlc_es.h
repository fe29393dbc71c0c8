/* Elementary-stream formats. */
#ifndef VLC_ES_H
#define VLC_ES_H 1

#include "vlc_common.h"
#include "vlc_fourcc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Channel bits of audio_format_t.i_physical_channels. */
#define AOUT_CHAN_CENTER 0x1
/* Each position has its own bit, so a layout is the OR of its speakers: left and right give 0x2 |
   0x4 = 0x6, and adding LFE gives 0x1006. The highest bit, 0x1000, still fits the 16-bit field. */
#define AOUT_CHAN_LEFT 0x2
#define AOUT_CHAN_RIGHT 0x4
#define AOUT_CHAN_REARCENTER 0x10
#define AOUT_CHAN_REARLEFT 0x20
#define AOUT_CHAN_REARRIGHT 0x40
#define AOUT_CHAN_MIDDLELEFT 0x100
#define AOUT_CHAN_MIDDLERIGHT 0x200
#define AOUT_CHAN_LFE 0x1000

enum es_format_category_e {
    UNKNOWN_ES = 0x00,
    VIDEO_ES,
    AUDIO_ES,
    SPU_ES,
    DATA_ES,
};

typedef enum audio_channel_type_t {
    AUDIO_CHANNEL_TYPE_BITMAP,
    AUDIO_CHANNEL_TYPE_AMBISONICS,
} audio_channel_type_t;

struct audio_format_t {
    vlc_fourcc_t i_format;
    unsigned int i_rate;
    uint16_t i_physical_channels;
    uint16_t i_chan_mode;
    audio_channel_type_t channel_type;
    unsigned int i_bytes_per_frame;
    unsigned int i_frame_length;
    unsigned i_bitspersample;
    unsigned i_blockalign;
    uint8_t i_channels;
};

/* The float arrays need 4-byte alignment, so each bool group is padded to 4 bytes: 4 + 4 + 4 + 8 +
   4 + 8 = 32, the size asserted below. */
typedef struct audio_replay_gain_t {
    bool pb_reference_loudness;
    float pf_reference_loudness;
    bool pb_gain[2];
    float pf_gain[2];
    bool pb_peak[2];
    float pf_peak[2];
} audio_replay_gain_t;

typedef struct video_palette_t video_palette_t;

typedef struct vlc_viewpoint_t {
    float yaw, pitch, roll, fov;
} vlc_viewpoint_t;

/* The enum members are int-sized in the real header; only their size matters here. */
struct video_format_t {
    vlc_fourcc_t i_chroma;
    unsigned int i_width;
    unsigned int i_height;
    unsigned int i_x_offset;
    unsigned int i_y_offset;
    unsigned int i_visible_width;
    unsigned int i_visible_height;
    unsigned int i_sar_num;
    unsigned int i_sar_den;
    unsigned int i_frame_rate;
    unsigned int i_frame_rate_base;
    /* The eleven 4-byte fields above end at 44; the pointer's alignment moves it to 48. */
    video_palette_t *p_palette;
    int orientation;
    int primaries;
    int transfer;
    int space;
    int color_range;
    int chroma_location;
    int multiview_mode;
    bool b_multiview_right_eye_first;
    int projection_mode;
    vlc_viewpoint_t pose;
    /* The nested structs hold 16-bit and 32-bit members whose order decides the offsets: this one
       starts at 108 and takes 24 bytes, lighting takes 4, and dovi lands on 136. */
    struct {
        uint16_t primaries[6];
        uint16_t white_point[2];
        uint32_t max_luminance;
        uint32_t min_luminance;
    } mastering;
    struct {
        uint16_t MaxCLL;
        uint16_t MaxFALL;
    } lighting;
    struct {
        uint8_t version_major;
        uint8_t version_minor;
        /* The bit-fields total 7 + 6 + 1 + 1 + 1 = 16 bits. Elsewhere they share the first 4-byte
           unit with the two version bytes, so dovi takes 4 bytes; under MS rules they open a new
           unsigned at offset 4 and dovi takes 8. That is why video_format_t ends at 144 in one
           case and, after rounding up to the pointer's alignment, at 152 in the other. */
        unsigned profile : 7;
        unsigned level : 6;
        unsigned rpu_present : 1;
        unsigned el_present : 1;
        unsigned bl_present : 1;
    } dovi;
    uint32_t i_cubemap_padding;
};

struct subs_format_t {
    char *psz_encoding;
    int i_x_origin;
    int i_y_origin;
    struct {
        unsigned i_original_frame_width;
        unsigned i_original_frame_height;
        uint32_t palette[16];
        bool b_palette;
    } spu;
    struct {
        int i_id;
    } dvb;
    struct {
        uint8_t i_magazine;
        uint8_t i_page;
    } teletext;
    struct {
        uint8_t i_channel;
        int i_reorder_depth;
    } cc;
    bool b_forced;
};

typedef struct extra_languages_t {
    char *psz_language;
    char *psz_description;
} extra_languages_t;

/* The struct holds pointers to strings, languages and extra bytes, so plain assignment leaves two
   formats sharing the same memory. Use es_format_Copy for an independent format and
   es_format_Clean to release what one holds. */
struct es_format_t {
    enum es_format_category_e i_cat;
    vlc_fourcc_t i_codec;
    vlc_fourcc_t i_original_fourcc;
    int i_id; /* -1 lets the core choose */
    int i_group;
    int i_priority;
    char *psz_language;
    char *psz_description;
    unsigned i_extra_languages;
    extra_languages_t *p_extra_languages;
    /* The branches overlap, so writing one destroys the others, and i_cat tells which one to read.
       Audio is the exception that holds two structs side by side: the format at 56 and the replay
       gain right after it at 56 + 36 = 92. Video is the largest branch and sets the size of the
       union. */
    union {
        struct {
            audio_format_t audio;
            audio_replay_gain_t audio_replay_gain;
        };
        video_format_t video;
        subs_format_t subs;
    };
    unsigned int i_bitrate;
    int i_profile;
    int i_level;
    bool b_packetized;
    /* Length in bytes of the buffer at p_extra; the two must change together. */
    size_t i_extra;
    void *p_extra;
};

/* libVLC 4 master's layout (no RGB masks, size_t i_extra). The Windows offsets assume
 * MS bitfield rules, mingw-w64's default; a real SDK's header may differ and wins. */
static_assert(offsetof(audio_format_t, i_channels) == 32, "audio_format_t.i_channels");
static_assert(sizeof(audio_format_t) == 36, "audio_format_t size");
static_assert(sizeof(audio_replay_gain_t) == 32, "audio_replay_gain_t size");
static_assert(offsetof(video_format_t, p_palette) == 48, "video_format_t.p_palette");
static_assert(offsetof(video_format_t, pose) == 92, "video_format_t.pose");
static_assert(offsetof(video_format_t, dovi) == 136, "video_format_t.dovi");
static_assert(sizeof(subs_format_t) == 112, "subs_format_t size");
static_assert(offsetof(es_format_t, p_extra_languages) == 48, "es_format_t.p_extra_languages");
static_assert(offsetof(es_format_t, audio) == 56, "es_format_t.audio");
static_assert(offsetof(es_format_t, audio_replay_gain) == 92, "es_format_t.audio_replay_gain");
#ifdef _WIN32
/* The 8 bytes that MS bit-field rules add to video_format_t push back the fields behind the union:
   i_bitrate sits at 56 + 152 = 208 here and at 56 + 144 = 200 in the other branch. */
static_assert(sizeof(video_format_t) == 152, "video_format_t size");
static_assert(offsetof(es_format_t, i_bitrate) == 208, "es_format_t.i_bitrate");
static_assert(offsetof(es_format_t, b_packetized) == 220, "es_format_t.b_packetized");
static_assert(offsetof(es_format_t, i_extra) == 224, "es_format_t.i_extra");
static_assert(sizeof(es_format_t) == 240, "es_format_t size");
#else
static_assert(sizeof(video_format_t) == 144, "video_format_t size");
static_assert(offsetof(es_format_t, i_bitrate) == 200, "es_format_t.i_bitrate");
static_assert(offsetof(es_format_t, i_extra) == 216, "es_format_t.i_extra");
static_assert(sizeof(es_format_t) == 232, "es_format_t size");
#endif

VLC_API void es_format_Init(es_format_t *fmt, int i_cat, vlc_fourcc_t i_codec);
/* Copying can fail, so check the result before using dst. */
VLC_API int es_format_Copy(es_format_t *dst, const es_format_t *src);
VLC_API void es_format_Clean(es_format_t *fmt);

#ifdef __cplusplus
}
#endif

#endif
