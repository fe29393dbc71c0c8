/*
 * The output wrapper the inner "ps" demuxer writes to: it gives each stream the codec
 * the PSMF stream table declares, refuses streams the table lacks, and reassembles
 * ATRAC3plus frames out of private-stream payloads before they reach the real output.
 */
#include "psmf.h"

#define ATRAC_SYNC_0 0x0F
#define ATRAC_SYNC_1 0xD0
#define ATRAC_FRAME_SAMPLES 2048

/* Indexed by the 3-bit channel configuration of an ATRAC frame header. The index is not the
   channel count: configuration 5 has 6 channels. Row 0 is a placeholder, since
   psmf_atrac_StartFrame rejects configuration 0. */
static const struct {
    uint8_t channels;
    uint16_t mask;
} atrac3p_channel_layouts[8] = {
    {0, 0},
    {1, AOUT_CHAN_CENTER},
    {2, AOUT_CHAN_LEFT | AOUT_CHAN_RIGHT},
    {3, AOUT_CHAN_CENTER | AOUT_CHAN_LEFT | AOUT_CHAN_RIGHT},
    {4, 0x17},
    {6, 0x1067},
    {7, 0x1077},
    {8, 0x1367},
};

/* Indexed by the 3-bit rate field of the frame header; a 0 marks an index that
   psmf_atrac_StartFrame rejects. */
static const uint32_t atrac3p_sample_rates[8] = {32000, 44100, 48000, 88200, 96000, 0, 0, 0};

/* own is embedded in psmf_es_out_t, so the wrapper is recovered from the address libVLC hands to
   the callbacks. */
static psmf_es_out_t* WrapperOf(es_out_t* out) { return container_of(out, psmf_es_out_t, own); }

/* NULL means that the stream is not an ATRAC one, which is how the Send callback decides to pass a
   frame straight through. */
static psmf_atrac_track_t* FindTrack(psmf_es_out_t* w, es_out_id_t* es) {
    for (psmf_atrac_track_t* t = w->tracks; t != NULL; t = t->next)
        if (t->es == es) return t;
    return NULL;
}

/* Drops a partial frame and a partial header together. The known format is kept, so a
   resynchronised stream with the same parameters is not announced again. */
static void ResetAssembly(psmf_atrac_track_t* track) {
    if (track->frame != NULL) {
        vlc_frame_Release(track->frame);
        track->frame = NULL;
    }
    track->header_fill = 0;
}

/* The elementary stream itself is not removed here; the Del callback does that separately. */
static void FreeTrack(psmf_atrac_track_t* track) {
    ResetAssembly(track);
    es_format_Clean(&track->fmt);
    free(track);
}

/* The key is built as in psmf_es_out_New, and the first match wins if the table repeats a stream. */
static const psmf_stream_info_t* FindStream(const psmf_es_out_t* w, int id) {
    for (uint64_t i = 0; i < w->stream_count; i++)
        if (w->streams[i].key == id) return &w->streams[i];
    return NULL;
}

static es_out_id_t* AddAtrac(psmf_es_out_t* w) {
    psmf_atrac_track_t* track = calloc(1, sizeof(*track));
    if (track == NULL) return NULL;
    es_format_Init(&track->fmt, AUDIO_ES, VLC_CODEC_ATRAC3P);
    /* These values are provisional, because the elementary stream must exist before any frame
       header has been seen. format_known is still 0, so the first valid header makes
       psmf_atrac_StartFrame announce the real parameters. */
    track->fmt.audio.i_rate = 44100;
    track->fmt.audio.i_physical_channels = AOUT_CHAN_LEFT | AOUT_CHAN_RIGHT;
    track->fmt.audio.i_channels = 2;
    track->fmt.audio.i_bytes_per_frame = 376;
    track->fmt.audio.i_frame_length = ATRAC_FRAME_SAMPLES;
    track->fmt.audio.i_blockalign = 376;
    track->fmt.b_packetized = true;
    track->es = es_out_Add(w->real, &track->fmt);
    if (track->es == NULL) {
        es_format_Clean(&track->fmt);
        free(track);
        return NULL;
    }
    /* The track is linked after es_out_Add has succeeded, so each listed track has a usable es. */
    track->next = w->tracks;
    w->tracks = track;
    return track->es;
}

static es_out_id_t* AddLpcm(psmf_es_out_t* w, const uint8_t* entry) {
    unsigned channels = entry[14];
    /* Bytes 14 and 15 of the table entry are checked before a format is built; returning NULL
       refuses the stream. */
    if ((channels != 1 && channels != 2) || entry[15] != 2) return NULL;
    es_format_t fmt;
    es_format_Init(&fmt, AUDIO_ES, VLC_CODEC_S16L);
    fmt.audio.i_rate = 44100;
    fmt.audio.i_channels = (uint8_t)channels;
    fmt.audio.i_physical_channels = channels == 1 ? AOUT_CHAN_CENTER : (AOUT_CHAN_LEFT | AOUT_CHAN_RIGHT);
    fmt.audio.i_bytes_per_frame = 2 * channels;
    fmt.audio.i_frame_length = 1;
    fmt.audio.i_bitspersample = 16;
    fmt.audio.i_blockalign = 2 * channels;
    /* 705600 is 44100 samples of 16 bits for one channel; stereo gives 1411200 bits per second and
       4 bytes per frame. */
    fmt.i_bitrate = channels * 705600;
    fmt.b_packetized = true;
    es_out_id_t* es = es_out_Add(w->real, &fmt);
    es_format_Clean(&fmt);
    return es;
}

static es_out_id_t* psmf_es_out_callback_Add(es_out_t* out, input_source_t* in, const es_format_t* fmt) {
    VLC_UNUSED(in);
    psmf_es_out_t* w = WrapperOf(out);
    /* The keys are 16 bits wide, so an id outside that range cannot match one. Of the format
       proposed by the inner demuxer just this id is used; codec and parameters come from the PSMF
       table. */
    if (fmt->i_id < 0 || fmt->i_id > 0xFFFF || w->stream_count == 0) return NULL;
    const psmf_stream_info_t* info = FindStream(w, fmt->i_id);
    if (info == NULL) return NULL;

    const uint8_t stream_id = info->entry[0];
    const uint8_t private_id = info->entry[1];
    if (stream_id >= 0xE0 && stream_id <= 0xEF) {
        es_format_t video;
        es_format_Init(&video, VIDEO_ES, VLC_CODEC_H264);
        /* The video is announced as not packetized, so the receiving side has to find the access
           unit boundaries itself. */
        video.b_packetized = false;
        es_out_id_t* es = es_out_Add(w->real, &video);
        es_format_Clean(&video);
        return es;
    }
    /* Private stream 1 is split by private id: 0x00 to 0x0F go to ATRAC reassembly, 0x10 to 0x1F
       to LPCM, and anything else is refused. */
    if (stream_id == 0xBD && private_id <= 0x0F) return AddAtrac(w);
    if (stream_id == 0xBD && private_id >= 0x10 && private_id <= 0x1F) return AddLpcm(w, info->entry);
    return NULL;
}

/* Begins a frame from a complete 8-byte header; announces the format first when the
 * header changes it. Only the first frame started in one Send keeps the payload's
 * timestamps. */
static int psmf_atrac_StartFrame(psmf_es_out_t* w, psmf_atrac_track_t* track, const uint8_t* header,
                                 const vlc_frame_t* in, bool* first) {
    /* Byte 2 holds the rate index in its top 3 bits, the channel configuration in the next 3, and
       the top 2 bits of the size field. For 0x28 these are 1, 2 and 0: 44100 Hz, stereo. */
    unsigned rate_index = header[2] >> 5;
    unsigned config = (header[2] >> 2) & 0x7;
    uint32_t rate = atrac3p_sample_rates[rate_index];
    if (header[0] != ATRAC_SYNC_0 || header[1] != ATRAC_SYNC_1 || config == 0 || rate == 0) return VLC_EGENERIC;
    /* The 10-bit size field counts 8-byte units minus one and excludes the header. With low bits 0
       and byte 3 = 0x2E, the size is (46 + 1) * 8 = 376; the range is 8 to 8192 bytes. */
    uint32_t size = ((((uint32_t)header[2] & 0x3) << 8 | header[3]) + 1) * 8;

    if (!track->format_known || rate != track->sample_rate || config != track->channel_config ||
        size != track->frame_size) {
        /* size * 8 bits per 2048 samples reduces to rate * size / 256: 44100 * 376 / 256 gives
           64771 bits per second. */
        uint32_t bitrate = (uint32_t)((uint64_t)rate * size / 256);
        track->fmt.audio.i_rate = rate;
        track->fmt.audio.i_physical_channels = atrac3p_channel_layouts[config].mask;
        track->fmt.audio.i_channels = atrac3p_channel_layouts[config].channels;
        track->fmt.audio.i_bytes_per_frame = size;
        track->fmt.audio.i_blockalign = size;
        track->fmt.i_bitrate = bitrate;
        int ret = es_out_Control(w->real, ES_OUT_SET_ES_FMT, track->es, &track->fmt);
        if (ret != VLC_SUCCESS) return ret;
        /* These fields are stored after the output has accepted the format. Had they been set
           before a failure, the next identical header would look unchanged and the format would
           not be announced. */
        track->sample_rate = rate;
        track->channel_config = config;
        track->frame_size = size;
        track->frame_length = ATRAC_FRAME_SAMPLES;
        track->bitrate = bitrate;
        track->format_known = 1;
    }

    vlc_frame_t* frame = vlc_frame_Alloc(size);
    if (frame == NULL) return VLC_ENOMEM;
    vlc_frame_CopyProperties(frame, in);
    /* Despite its name, first is true once a frame has already been started from this payload.
       Later frames lose the copied timestamps and discontinuity flag, which would otherwise be
       repeated for different audio. */
    if (*first) {
        frame->i_flags &= ~VLC_FRAME_FLAG_DISCONTINUITY;
        frame->i_pts = frame->i_dts = frame->i_length = VLC_TICK_INVALID;
    } else {
        *first = true;
    }
    /* i_buffer serves as the fill level during assembly, while the allocation behind it holds size
       bytes. It reaches frame_size again when the frame is complete. */
    frame->i_buffer = 0;
    frame->i_nb_samples = ATRAC_FRAME_SAMPLES;
    track->frame = frame;
    return VLC_SUCCESS;
}

/* Hands the completed frame under assembly to the real output. */
static int SendAssembled(psmf_es_out_t* w, psmf_atrac_track_t* track) {
    vlc_frame_t* done = track->frame;
    /* es_out_Send takes ownership of the frame even when it fails, so the track must let go first;
       otherwise ResetAssembly on the failure path would release it twice. */
    track->frame = NULL;
    return es_out_Send(w->real, track->es, done);
}

/* Consumes one private-stream payload and releases it on each path. Between calls a track holds a
   partial header or a partial frame, not both, because header bytes are collected only while
   track->frame is NULL. */
static int SendAtrac(psmf_es_out_t* w, psmf_atrac_track_t* track, vlc_frame_t* in) {
    int ret = VLC_SUCCESS;
    /* After a gap the collected bytes cannot be joined to the new ones. */
    if (in->i_flags & VLC_FRAME_FLAG_DISCONTINUITY) ResetAssembly(track);
    if (in->i_buffer < 2) {
        vlc_frame_Release(in);
        return VLC_SUCCESS;
    }

    const uint8_t* p = in->p_buffer;
    const size_t size = in->i_buffer;
    size_t pos = 2;
    bool continuation = false;
    size_t count = 0;
    /* Audio data starts after 2 bytes when sync bytes follow directly. Otherwise the next 2 bytes
       are a big-endian count of bytes that finish the previous frame, and data starts at offset 4. */
    if (size >= 4 && !(p[2] == ATRAC_SYNC_0 && p[3] == ATRAC_SYNC_1)) {
        continuation = true;
        count = GetWBE(p + 2);
        pos = 4;
    }
    bool first = false;

    /* The previous payload ended inside a frame header. With 5 bytes held, the next 3 complete it,
       and the loop below fills the new frame from what follows. The continuation count is not
       consulted here. */
    if (track->header_fill > 0) {
        size_t take = size - pos;
        if (take > 8 - track->header_fill) take = (size_t)(8 - track->header_fill);
        memcpy(track->header + track->header_fill, p + pos, take);
        track->header_fill += take;
        pos += take;
        if (track->header_fill < 8) {
            vlc_frame_Release(in);
            return VLC_SUCCESS;
        }
        track->header_fill = 0;
        ret = psmf_atrac_StartFrame(w, track, track->header, in, &first);
        if (ret != VLC_SUCCESS) goto failure;
    } else if (!continuation || count == 0) {
        /* The payload starts with a new frame, so an unfinished one can no longer be completed. */
        ResetAssembly(track);
    } else if (count > size - pos) {
        ResetAssembly(track);
        vlc_frame_Release(in);
        return VLC_EGENERIC;
    } else {
        /* The count must equal exactly what the frame lacks: with 300 of 376 bytes held, 76
           completes it. Any other value means that data was lost, so the partial frame is dropped. */
        if (track->frame != NULL && track->frame_size - track->frame->i_buffer == count) {
            memcpy(track->frame->p_buffer + track->frame->i_buffer, p + pos, count);
            track->frame->i_buffer += count;
            ret = SendAssembled(w, track);
            if (ret != VLC_SUCCESS) goto failure;
        } else {
            ResetAssembly(track);
        }
        /* The continuation bytes are skipped whether or not they were used, which puts pos on the
           next frame header. */
        pos += count;
    }

    /* Alternates between collecting an 8-byte header and filling the frame it describes. A
       770-byte payload with 2 leading bytes holds two whole frames of 8 + 376 bytes; a frame cut
       off at the end stays in the track for the next call. */
    while (pos < size) {
        if (track->frame == NULL) {
            size_t take = size - pos;
            if (take > 8 - track->header_fill) take = (size_t)(8 - track->header_fill);
            memcpy(track->header + track->header_fill, p + pos, take);
            track->header_fill += take;
            pos += take;
            if (track->header_fill == 8) {
                track->header_fill = 0;
                ret = psmf_atrac_StartFrame(w, track, track->header, in, &first);
                if (ret != VLC_SUCCESS) goto failure;
            }
            if (track->frame == NULL) break; /* header still incomplete: the next payload continues it */
        }
        size_t take = size - pos;
        size_t missing = track->frame_size - track->frame->i_buffer;
        if (take > missing) take = missing;
        memcpy(track->frame->p_buffer + track->frame->i_buffer, p + pos, take);
        track->frame->i_buffer += take;
        pos += take;
        if (track->frame->i_buffer == track->frame_size) {
            ret = SendAssembled(w, track);
            if (ret != VLC_SUCCESS) goto failure;
        }
    }
    vlc_frame_Release(in);
    return VLC_SUCCESS;

failure:
    vlc_frame_Release(in);
    /* Dropping the assembly state lets the next payload start again from a clean frame boundary. */
    ResetAssembly(track);
    return ret;
}

static int psmf_es_out_callback_Send(es_out_t* out, es_out_id_t* es, vlc_frame_t* frame) {
    psmf_es_out_t* w = WrapperOf(out);
    psmf_atrac_track_t* track = FindTrack(w, es);
    /* The ids given out by Add are those of the real output, so they are forwarded without
       translation. */
    if (track == NULL) return es_out_Send(w->real, es, frame);
    return SendAtrac(w, track, frame);
}

static void psmf_es_out_callback_Del(es_out_t* out, es_out_id_t* es) {
    psmf_es_out_t* w = WrapperOf(out);
    /* Walking the links rather than the nodes lets the head and inner tracks be unlinked the same
       way. A stream without a track falls through to es_out_Del. */
    for (psmf_atrac_track_t** link = &w->tracks; *link != NULL; link = &(*link)->next) {
        if ((*link)->es == es) {
            psmf_atrac_track_t* track = *link;
            *link = track->next;
            FreeTrack(track);
            break;
        }
    }
    es_out_Del(w->real, es);
}

static int psmf_es_out_callback_Control(es_out_t* out, input_source_t* in, int query, va_list args) {
    VLC_UNUSED(in);
    psmf_es_out_t* w = WrapperOf(out);
    /* The arguments arrive as a va_list, so the real output's callback is called directly; its
       source argument is passed as NULL. */
    return w->real->cbs->control(w->real, NULL, query, args);
}

/* Frees the wrapper's own memory. The real output is borrowed and is left alone. */
static void psmf_es_out_callback_Destroy(es_out_t* out) {
    psmf_es_out_t* w = WrapperOf(out);
    while (w->tracks != NULL) {
        psmf_atrac_track_t* track = w->tracks;
        w->tracks = track->next;
        FreeTrack(track);
    }
    free(w->streams);
    free(w);
}

static const struct es_out_callbacks psmf_es_out_Callbacks = {
    .add = psmf_es_out_callback_Add,
    .send = psmf_es_out_callback_Send,
    .del = psmf_es_out_callback_Del,
    .control = psmf_es_out_callback_Control,
    .destroy = psmf_es_out_callback_Destroy,
};

psmf_es_out_t* psmf_es_out_New(es_out_t* real, const uint8_t* table, unsigned count) {
    psmf_es_out_t* w = calloc(1, sizeof(*w));
    if (w == NULL) return NULL;
    w->real = real;
    w->own.cbs = &psmf_es_out_Callbacks;
    if (count > 0) {
        /* The table is copied because it points into peeked bytes that do not outlive later stream
           operations. With a count of 0, streams stays NULL and the Add callback refuses
           everything. */
        w->streams = vlc_alloc(count, sizeof(*w->streams));
        if (w->streams == NULL) {
            free(w);
            return NULL;
        }
        for (unsigned i = 0; i < count; i++) {
            const uint8_t* entry = table + PSMF_STREAM_ENTRY_SIZE * i;
            /* A private stream with id 0x10 gets the key 0xBD10, while video stream 0xE0 gets
               0x00E0. These are the values compared with the inner demuxer's i_id. */
            w->streams[i].key = entry[0] == 0xBD ? (uint16_t)(0xBD00 | entry[1]) : (uint16_t)entry[0];
            memcpy(w->streams[i].entry, entry, PSMF_STREAM_ENTRY_SIZE);
        }
    }
    w->stream_count = count;
    return w;
}
