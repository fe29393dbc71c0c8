/*
 * Stand-in libvlccore, part 1: logging, UTF-8 decoding, formats and frames. Plain C
 * so that the native fuzz build links the same code.
 */
#define PSMFHOST_BUILDING 1
#include "psmfhost.h"

#include <stdio.h>

#include <vlc_charset.h>
#include <vlc_es.h>
#include <vlc_frame.h>

static psmfhost_log_cb log_sink;
static void* log_opaque;
static long live_frames;
/* Allocations left until one fails; 0 means none will. */
static unsigned fail_frame_countdown;

void psmfhost_SetLogSink(psmfhost_log_cb cb, void* opaque) {
    log_sink = cb;
    log_opaque = opaque;
}

long psmfhost_LiveFrames(void) { return live_frames; }

void psmfhost_FailFrameAlloc(unsigned nth) { fail_frame_countdown = nth; }

void vlc_object_Log(vlc_object_t* obj, int type, const char* module, const char* file, unsigned line, const char* func,
                    const char* format, ...) {
    (void)obj;
    (void)file;
    (void)line;
    (void)func;
    if (log_sink == NULL) return;
    /* Longer messages are cut to 1023 characters. The buffer is on the stack, so a sink must copy
       text it wants to keep. */
    char text[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    log_sink(log_opaque, type, module, text);
}

/* Decodes one UTF-8 character and returns its length in bytes: 0 at the terminator, (size_t)-1 for
   an invalid sequence, in which case *pwc is not written. */
size_t vlc_towc(const char* str, uint32_t* pwc) {
    const uint8_t* p = (const uint8_t*)str;
    uint32_t c = p[0];
    size_t length;
    uint32_t min;
    if (c == 0) {
        *pwc = 0;
        return 0;
    }
    if (c < 0x80) {
        *pwc = c;
        return 1;
    }
    /* The lead byte sets the length and the smallest value allowed for it. C0 and C1 could only
       start overlong forms, and F5 and above would pass 0x10FFFF, so they fall through to the
       error. */
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2, min = 0x80, c &= 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3, min = 0x800, c &= 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4, min = 0x10000, c &= 0x07;
    } else {
        return (size_t)-1;
    }
    for (size_t i = 1; i < length; i++) {
        /* A terminator inside a sequence fails this test, so nothing after it is read. */
        if ((p[i] & 0xC0) != 0x80) return (size_t)-1;
        /* Each byte adds six bits: E3 81 82 goes from 3 to 0xC1 to 0x3042. */
        c = (c << 6) | (p[i] & 0x3F);
    }
    /* Rejects overlong forms (E0 80 80 gives 0, below 0x800), surrogates (ED A0 80 gives 0xD800)
       and values past the Unicode range (F4 90 80 80 gives 0x110000). */
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return (size_t)-1;
    *pwc = c;
    return length;
}

void es_format_Init(es_format_t* fmt, int i_cat, vlc_fourcc_t i_codec) {
    /* Overwrites without freeing, so a format that owns memory must be cleaned first. */
    memset(fmt, 0, sizeof(*fmt));
    fmt->i_cat = (enum es_format_category_e)i_cat;
    fmt->i_codec = i_codec;
    fmt->b_packetized = true;
}

void es_format_Clean(es_format_t* fmt) {
    free(fmt->psz_language);
    free(fmt->psz_description);
    for (unsigned i = 0; i < fmt->i_extra_languages; i++) {
        free(fmt->p_extra_languages[i].psz_language);
        free(fmt->p_extra_languages[i].psz_description);
    }
    free(fmt->p_extra_languages);
    free(fmt->p_extra);
    /* The palette is read only for video, since the video member shares its storage with those of
       the other categories. */
    if (fmt->i_cat == VIDEO_ES) free(fmt->video.p_palette);
    /* Clears the freed pointers, so cleaning the format again frees nothing twice. */
    memset(fmt, 0, sizeof(*fmt));
}

static void FreeFrame(vlc_frame_t* frame) {
    live_frames--;
    free(frame);
}

static const struct vlc_frame_callbacks frame_callbacks = {FreeFrame};

vlc_frame_t* vlc_frame_Alloc(size_t size) {
    /* With 2 the next call succeeds and the one after it fails. The counter then rests at 0, so
       later calls succeed again. */
    if (fail_frame_countdown > 0 && --fail_frame_countdown == 0) return NULL;
    /* Keeps the sum below from wrapping to a small allocation. */
    if (size > SIZE_MAX - sizeof(vlc_frame_t)) return NULL;
    vlc_frame_t* frame = malloc(sizeof(*frame) + size);
    if (frame == NULL) return NULL;
    memset(frame, 0, sizeof(*frame));
    /* The payload lies right behind the structure in the same allocation, so one free releases
       both. Only the structure is zeroed; the payload is uninitialised. */
    frame->p_start = frame->p_buffer = (uint8_t*)(frame + 1);
    frame->i_size = frame->i_buffer = size;
    frame->cbs = &frame_callbacks;
    live_frames++;
    return frame;
}

void vlc_frame_Release(vlc_frame_t* frame) { frame->cbs->free(frame); }

/* Copies flags, sample count and timing; the payload and its size stay those of dst. */
void vlc_frame_CopyProperties(vlc_frame_t* dst, const vlc_frame_t* src) {
    dst->i_flags = src->i_flags;
    dst->i_nb_samples = src->i_nb_samples;
    dst->i_pts = src->i_pts;
    dst->i_dts = src->i_dts;
    dst->i_length = src->i_length;
}
