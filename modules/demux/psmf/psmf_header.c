/*
 * The PSMF header as Open reads it: checks, required header length, EntryPoint map
 * and marks. Every size, offset, count and time is computed in 64-bit arithmetic and
 * compared by subtraction against what was peeked, so that no file can make these
 * functions read outside the peeked bytes or overflow.
 */
#include "psmf.h"

#include <stdio.h>

#include <vlc_charset.h>

/* Reads the upper 16 bits, then the lower 32: the bytes 00 01 00 00 00 02 give 4294967298. */
static uint64_t Get48BE(const uint8_t* p) { return ((uint64_t)GetWBE(p) << 32) | GetDWBE(p + 2); }

/* units * 1,000,000 / 90,000 = units * 100 / 9: exact, and free of overflow for the
 * 48-bit times of the format (the product stays below 2^55). */
vlc_tick_t psmf_TicksFrom90kHz(uint64_t units) { return (vlc_tick_t)(units * 100 / 9); }

/* The header is written after the last check has passed, so a rejected file leaves it untouched. */
int psmf_CheckHeader(const uint8_t* p, size_t len, psmf_header_t* header) {
    if (len < PSMF_FIXED_HEADER_SIZE || memcmp(p, "PSMF", 4) != 0) return VLC_EGENERIC;
    if (memcmp(p + 4, "001", 3) != 0 || p[7] < '0' || p[7] > '9') return VLC_EGENERIC;

    uint64_t ps_offset = GetDWBE(p + 8);
    /* The upper bound of 16 MiB also limits how much Open may peek, since
       psmf_RequiredHeaderLength does not go beyond ps_offset. */
    if (ps_offset < PSMF_FIXED_HEADER_SIZE || ps_offset > 16 * 1024 * 1024 || ps_offset % PSMF_SECTOR_SIZE != 0)
        return VLC_EGENERIC;
    uint32_t ps_size = GetDWBE(p + 12);
    /* A zero size would become a divisor in SeekTime. */
    if (ps_size == 0) return VLC_EGENERIC;
    uint64_t count = GetWBE(p + 128);
    /* The stream table must end before the program stream: 128 streams need 130 + 2048 = 2178
       bytes, so ps_offset has to be at least 4096 then. */
    if (count > PSMF_MAX_STREAMS || ps_offset < PSMF_FIXED_HEADER_SIZE + PSMF_STREAM_ENTRY_SIZE * count)
        return VLC_EGENERIC;

    /* The four version characters are stored without a terminator, so printing them needs a
       precision such as %.4s. */
    memcpy(header->version, p + 4, 4);
    header->ps_offset = (uint32_t)ps_offset;
    header->ps_size = ps_size;
    header->marks_offset = GetDWBE(p + 16);
    header->marks_size = GetDWBE(p + 20);
    header->start_time = Get48BE(p + 84);
    header->end_time = Get48BE(p + 90);
    /* An end before the start would wrap in the unsigned subtraction, so it is recorded as 0,
       meaning no duration. A difference of 90000 units gives 1000000 ticks, one second. */
    header->duration =
        header->end_time >= header->start_time ? psmf_TicksFrom90kHz(header->end_time - header->start_time) : 0;
    header->stream_count = (unsigned)count;
    return VLC_SUCCESS;
}

static bool IsVideoEntry(const uint8_t* entry) { return entry[0] >= 0xE0 && entry[0] <= 0xEF; }

/* Whether [offset, offset + size) lies within the first limit bytes. */
static bool FitsWithin(uint64_t offset, uint64_t size, uint64_t limit) {
    /* The first test keeps limit - offset from wrapping. For offset 2000, size 100 and limit 2048,
       48 bytes remain and the range is refused. */
    return offset <= limit && size <= limit - offset;
}

/* Takes the furthest end among the stream table, the marks block and the video maps. Two streams
   need 162 bytes; a map at offset 400 with 30 entries raises that to 700. Blocks that do not fit
   before ps_offset are ignored, so bad optional data does not prevent opening. */
size_t psmf_RequiredHeaderLength(const uint8_t* p, const psmf_header_t* header) {
    const uint64_t n = header->ps_offset;
    uint64_t required = PSMF_FIXED_HEADER_SIZE + PSMF_STREAM_ENTRY_SIZE * (uint64_t)header->stream_count;

    if (header->marks_offset != 0 && header->marks_size > 5 &&
        FitsWithin(header->marks_offset, header->marks_size, n)) {
        uint64_t end = (uint64_t)header->marks_offset + header->marks_size;
        if (end > required) required = end;
    }
    for (unsigned i = 0; i < header->stream_count; i++) {
        const uint8_t* entry = p + PSMF_FIXED_HEADER_SIZE + PSMF_STREAM_ENTRY_SIZE * i;
        uint64_t map_offset = GetDWBE(entry + 4);
        uint64_t map_bytes = PSMF_EP_ENTRY_SIZE * (uint64_t)GetDWBE(entry + 8);
        if (!IsVideoEntry(entry) || map_offset == 0 || map_bytes == 0 || !FitsWithin(map_offset, map_bytes, n))
            continue;
        if (map_offset + map_bytes > required) required = map_offset + map_bytes;
    }
    return (size_t)required;
}

/* Walks one map; stores the accepted entries when out is not NULL and returns how
 * many there are. */
static uint64_t WalkEntryPointMap(const uint8_t* map, uint64_t count, uint64_t ps_size, psmf_ep_entry_t* out) {
    uint64_t accepted = 0;
    psmf_ep_entry_t last = {0, 0};
    for (uint64_t i = 0; i < count; i++) {
        const uint8_t* raw = map + PSMF_EP_ENTRY_SIZE * i;
        /* Each 10-byte entry holds the pts at byte 2 and the sector at byte 6, both big-endian. */
        psmf_ep_entry_t entry = {GetDWBE(raw + 2), GetDWBE(raw + 6)};
        if ((uint64_t)entry.sector * PSMF_SECTOR_SIZE >= ps_size) continue; /* points beyond the program stream */
        /* The walk ends at the first entry that goes backwards, which keeps the stored entries
           sorted for the binary search in SeekTime. The pts values 0, 90000, 45000, 180000 yield
           two entries. */
        if (accepted > 0 && (entry.pts < last.pts || entry.sector < last.sector)) break;
        if (out != NULL) out[accepted] = entry;
        last = entry;
        accepted++;
    }
    return accepted;
}

int psmf_ParseEntryPointMap(vlc_object_t* obj, const uint8_t* p, size_t len, const psmf_header_t* header,
                            psmf_ep_entry_t** entries, uint64_t* count) {
    *entries = NULL;
    *count = 0;
    /* A file without a usable map is not an error: it returns success with a count of 0, and
       SeekTime then works without the map. */
    if (header->stream_count < 1 || header->stream_count > PSMF_MAX_STREAMS) return VLC_SUCCESS;

    for (unsigned i = 0; i < header->stream_count; i++) {
        const uint8_t* entry = p + PSMF_FIXED_HEADER_SIZE + PSMF_STREAM_ENTRY_SIZE * i;
        uint64_t map_offset = GetDWBE(entry + 4);
        uint64_t map_count = GetDWBE(entry + 8);
        if (!IsVideoEntry(entry) || map_offset == 0 || map_count == 0 ||
            !FitsWithin(map_offset, PSMF_EP_ENTRY_SIZE * map_count, len))
            continue;

        const uint8_t* map = p + map_offset;
        /* The first pass counts and the second stores. Both run the same tests on the same bytes,
           so the second writes exactly the number of entries allocated. */
        uint64_t accepted = WalkEntryPointMap(map, map_count, header->ps_size, NULL);
        if (accepted == 0) continue;
        psmf_ep_entry_t* stored = vlc_alloc((size_t)accepted, sizeof(*stored));
        if (stored == NULL) return VLC_ENOMEM;
        WalkEntryPointMap(map, map_count, header->ps_size, stored);
        *entries = stored;
        *count = accepted;
        msg_Dbg(obj, "using PSMF EntryPoint map: %zu entries, offset 0x%x", (size_t)accepted, (unsigned)map_offset);
        return VLC_SUCCESS;
    }
    return VLC_SUCCESS;
}

/* The first min(length, 24) bytes, each byte that does not begin a valid UTF-8
 * sequence replaced by "?"; an embedded NUL ends the name. */
static char* MarkName(const uint8_t* raw, size_t length) {
    /* The terminated copy keeps vlc_towc within the name even if a multi-byte sequence is cut off
       at the end. */
    char in[PSMF_MARK_NAME_MAX + 1];
    size_t n = length < PSMF_MARK_NAME_MAX ? length : PSMF_MARK_NAME_MAX;
    memcpy(in, raw, n);
    in[n] = '\0';

    /* n + 1 bytes suffice, because a valid sequence is copied at its own length and an invalid
       byte becomes one "?". */
    char* out = malloc(n + 1);
    if (out == NULL) return NULL;
    size_t used_out = 0;
    for (size_t i = 0; i < n;) {
        uint32_t cp;
        size_t used = vlc_towc(in + i, &cp);
        if (used == 0) break;
        if (used == (size_t)-1) {
            out[used_out++] = '?';
            /* Advancing by one byte lets decoding resume at the next valid sequence: "A", 0xFF,
               "B" becomes "A?B". */
            i++;
            continue;
        }
        memcpy(out + used_out, in + i, used);
        used_out += used;
        i += used;
    }
    out[used_out] = '\0';
    return out;
}

int psmf_ParseMarks(vlc_object_t* obj, const uint8_t* p, size_t len, const psmf_header_t* header,
                    input_title_t** title_out) {
    *title_out = NULL;
    const uint64_t offset = header->marks_offset;
    const uint64_t size = header->marks_size;
    /* A missing or malformed marks block returns success without a title, so the file still plays,
       just without seekpoints. */
    if (offset == 0 || size <= 5 || !FitsWithin(offset, size, len)) return VLC_SUCCESS;

    const uint8_t* block = p + offset;
    uint64_t block_length = GetDWBE(block);
    /* At least 6 bytes are needed for the length and the mark count; this also keeps the
       subtraction below from wrapping. */
    if (block_length <= 5 || block_length > size || block_length > len - offset) return VLC_SUCCESS;
    uint64_t mark_count = GetWBE(block + 4);
    /* A block length of 86 leaves 80 bytes, room for two marks. A larger count discards the whole
       block. */
    if (mark_count > (block_length - 6) / PSMF_MARK_SIZE) return VLC_SUCCESS;

    input_title_t* title = vlc_input_title_New();
    if (title == NULL) return VLC_ENOMEM;
    title->i_length = header->duration;

    for (unsigned i = 0; i < mark_count; i++) {
        const uint8_t* mark = block + 6 + PSMF_MARK_SIZE * (uint64_t)i;
        uint8_t type = mark[0];
        uint8_t name_length = mark[1];
        uint64_t time = Get48BE(mark + 4);
        /* Times before the start are skipped here, since the unsigned subtraction on the next line
           would wrap. */
        if ((type != 0x05 && type != 0x10) || time < header->start_time) continue;
        vlc_tick_t at = psmf_TicksFrom90kHz(time - header->start_time);
        if (header->duration != 0 && at > header->duration) continue;

        seekpoint_t* point = vlc_seekpoint_New();
        if (point == NULL) goto nomem;
        point->i_time_offset = at;
        /* The name field begins at byte 16 of the 40-byte mark, which leaves exactly the 24 bytes
           MarkName may read. An unnamed type 0x10 mark is numbered by its place in the file,
           counting skipped marks; an unnamed type 0x05 mark keeps no name. */
        if (name_length > 0) {
            point->psz_name = MarkName(mark + 16, name_length);
        } else if (type == 0x10) {
            char event[32];
            snprintf(event, sizeof(event), "Event %u", i + 1);
            point->psz_name = strdup(event);
        }
        /* A NULL name is an allocation failure only where a name was requested. The point is not
           yet in the title, so it must be deleted separately. */
        if ((name_length > 0 || type == 0x10) && point->psz_name == NULL) {
            vlc_seekpoint_Delete(point);
            goto nomem;
        }
        TAB_APPEND(title->i_seekpoint, title->seekpoint, point);
        msg_Dbg(obj, "PSMF mark %u: type 0x%02x at %lld ms%s%s", i, type, (long long)((time - header->start_time) / 90),
                point->psz_name ? ": " : "", point->psz_name ? point->psz_name : "");
    }

    /* An empty title is dropped so that the title queries in Control report that there is none. */
    if (title->i_seekpoint == 0) {
        vlc_input_title_Delete(title);
        return VLC_SUCCESS;
    }
    *title_out = title;
    return VLC_SUCCESS;

nomem:
    /* Deleting the title also releases the seekpoints already appended to it. */
    vlc_input_title_Delete(title);
    return VLC_ENOMEM;
}
