// Test media of the stand-in libVLC engine, and the pixel codes of its frames.
//
// Who may use it: the stand-in engine (to read media) and tests (to write media and to
// check frames and thumbnails by their pixels).
//
// A stand-in media file is UTF-8 text. Its first line is exactly
//     Z9 STANDIN MEDIA 1
// followed by key=value lines (blank lines and lines starting with # are ignored,
// unknown keys are ignored). Times are milliseconds. Any other file fails to open
// the way a broken file does in libVLC: Error state, stopping reason error.
//
//   duration=10000          length of the media (default 10000)
//   width=640 height=360    video size (default 640 x 360)
//   sar=1:1                 sample aspect of the video track, N:D (default 1:1; 0:0 is unknown)
//   fps=25                  frame rate (default 25)
//   seekable=1              0 makes set_time fail and is_seekable false (default 1)
//   keyframe=1000           interval of the keyframes a fast seek lands on (default 1000)
//   video=h264              fourcc of the video codec (default h264)
//   audio=ID|NAME|LANG|CODEC       one audio track per line, e.g. audio=1|English|en|mp4a
//   subtitle=ID|NAME|LANG|CODEC    one subtitle track per line, e.g. subtitle=3|Deutsch|de|subt
//                           both may go on with |DESCRIPTION|CHANNELS|RATE (audio only:
//                           channels and Hz, default 2 and 48000)
//   audio_bitrate=192000    bitrate of every audio track (default 192000)
//   codec_description=FOURCC|TEXT  what libvlc_media_get_codec_description answers
//   hdr10=1                 the video is PQ BT.2020 with HDR10 metadata
//   mastering=R.x,R.y,G.x,G.y,B.x,B.y,W.x,W.y,MAXLUM,MINLUM,MAXCLL,MAXFALL
//                           HDR10 metadata in the units of libVLC's HDR10 record
//   mastering_at=N|R.x,...,MAXFALL  from N ms on the frames carry this HDR10 record instead
//   renderer_status=VSR,HDR the shipped build's renderer report (metadata type 1, two
//                           bytes) sent with every frame, e.g. renderer_status=1,0
//   report_byte=N           the shipped build's one-byte report (metadata type 2) sent
//                           with every frame
//   log=MODULE|LEVEL|TEXT   a line the runtime logs once playback runs (LEVEL 0, 2, 3, 4)
//   bitrate=4000000         input bitrate in bits per second (default 4000000)
//   length_known_at=N       the player's length reads 0 until the media time reaches N ms
//   stats=0                 libvlc_media_get_stats fails for this media (default 1)
//   slow_start=N            opening takes N ms
//   stall_at=N              time stops advancing at N ms (state stays Playing; a seek ends it)
//   error_at=N              playback fails at N ms (Error state, stopping reason error)
//   subtitle_autoselect_at=N  at N ms the player selects the first subtitle track by itself
//                           (as libVLC's own track choice may); an added slave shows up as
//                           subtitle track "spu/900"+ its position and, asked selected, is
//                           selected a moment after libvlc_media_player_add_slave answers
//   hang_stop=N             the stop takes N ms longer before Stopped
//   hang_release=N          releasing the player blocks N ms
//   refuse_d3d11=1          the Direct3D 11 output fails after setup: no frames
//   thumbnail_ms=40         how long the parser decodes one thumbnail (default 40)
//   thumbnail_alpha=255     the alpha byte of every thumbnail pixel (default 255)
//   Faults of thumbnails that libVLC never shows, for the caller's picture checks:
//   thumbnail_type=N        the picture reports type N, whatever was asked for
//   thumbnail_short=1       the buffer is one row shorter than height x stride
//   transfer=srgb           the source transfer update_output reports: srgb, linear, pq,
//                           hlg or bt709 (default pq with hdr10=1, else bt709)
//   resize_at=N|W|H         at N ms the video size becomes W x H: update_output again
//   dark_at=N|LEVEL         from N ms on the frames decode as PQ BT.2020 (update_output
//                           again) and each is a plain grey of LEVEL (0..255) in every
//                           channel, without the bar: a dark scene, e.g. dark_at=3000|2;
//                           while the test holds "bright" the frames stay as before it
//   frame_stall_at=N        from N ms on no picture reaches the output; the clock runs on
//   update_in_frame=N       every Nth frame (by number) calls update_output again between
//                           makeCurrent enter and leave, as libVLC's Prepare does when a
//                           decoded picture's size differs
//   caption_box=X,Y,W,H     a subpicture drawn into plane 1 at every frame the host grants
//                           it: a box of premultiplied 50 % white, in plane pixels
//
// Faults not tied to a media, read from the environment of the process:
//   STANDIN_VLC_FAIL_NEW=1             libvlc_new fails
//   STANDIN_VLC_FAIL_PLAYER_NEW=1      libvlc_media_player_new fails
//   STANDIN_VLC_FAIL_AUDIO_OUTPUT=1    libvlc_audio_output_set rejects every module
//   STANDIN_VLC_FAIL_ADD_SLAVE=1       libvlc_media_player_add_slave refuses every slave
//   STANDIN_VLC_FAIL_SET_TIME=1        libvlc_media_player_set_time refuses every seek,
//                                      also on a seekable media
//   STANDIN_VLC_CALLBACK_DELAY_MS=N    every player and parser callback waits N ms first
//   STANDIN_VLC_PARSER_SYNC_EVERY=N    every Nth accepted libvlc_parser_submit returns only
//                                      after its task's callback ran (read at each submit)
//   STANDIN_VLC_CLOCK_SCALE=P          media time runs at P percent of the wall clock
//                                      (read once per process; default 100)
//   STANDIN_VLC_KEEP_DESCRIPTORS=1     a path's descriptor is read when its first media is
//                                      made and kept: later media of that path read no file,
//                                      as libVLC makes a media without touching the file
//                                      (read once per process; for benchmarks)
//
// Frames: every frame is filled with FrameColour(frame number) and carries a white bar,
// BarWidth(width) pixels wide, whose left edge is at BarX(time, length, width).
// Thumbnails are filled with ThumbnailColour(time of the frame the seek reached); their
// rows are ThumbnailBufferWidth(width) pixels apart, as libVLC pads its pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

inline constexpr char MediaMagic[] = "Z9 STANDIN MEDIA 1";

struct TrackDescription {
    int Id = 0;
    std::string Name;
    std::string Language;
    std::string Codec;  // fourcc text, up to 4 characters
    std::string Description;
    unsigned Channels = 2;
    unsigned Rate = 48000;
};

struct Hdr10Mastering {
    uint16_t Primaries[8] = {34000, 16000, 13250, 34500, 7500, 3000, 15635, 16450};
    uint32_t MaxLuminance = 10000000;
    uint32_t MinLuminance = 50;
    uint16_t MaxCll = 1000;
    uint16_t MaxFall = 400;
};

struct LogLine {
    std::string Module;
    int Level = 0;
    std::string Text;
};

struct MediaDescriptor {
    int64_t DurationMs = 10000;
    unsigned Width = 640;
    unsigned Height = 360;
    unsigned SarNum = 1;  // the video track's sample aspect
    unsigned SarDen = 1;
    unsigned Fps = 25;
    bool Seekable = true;
    int64_t KeyframeMs = 1000;
    std::string VideoCodec = "h264";
    std::vector<TrackDescription> Audio;
    std::vector<TrackDescription> Subtitles;
    std::vector<std::pair<std::string, std::string>> CodecDescriptions;
    bool Hdr10 = false;
    Hdr10Mastering Mastering;
    int64_t MasteringChangeAtMs = -1;
    Hdr10Mastering ChangedMastering;
    bool HasRendererStatus = false;
    uint8_t RendererStatus[2] = {};  // VSR active, RTX HDR active
    bool HasReportByte = false;
    uint8_t ReportByte = 0;
    std::vector<LogLine> Logs;
    uint32_t Bitrate = 4000000;
    uint32_t AudioBitrate = 192000;
    int64_t LengthKnownAtMs = 0;
    bool HasStatistics = true;
    int64_t SlowStartMs = 0;
    int64_t StallAtMs = -1;
    int64_t ErrorAtMs = -1;
    int64_t SubtitleAutoselectAtMs = -1;
    int64_t HangStopMs = 0;
    int64_t HangReleaseMs = 0;
    bool RefuseD3d11 = false;
    int64_t ThumbnailMs = 40;
    unsigned ThumbnailAlpha = 255;
    int ThumbnailType = -1;  // -1: the type asked for
    bool ThumbnailShortBuffer = false;
    int Transfer = 0;  // libVLC's transfer function; 0 means the default for hdr10
    int64_t ResizeAtMs = -1;
    int64_t FrameStallAtMs = -1;
    unsigned UpdateInFrameEvery = 0;  // 0: never
    unsigned ResizeWidth = 0;
    unsigned ResizeHeight = 0;
    int64_t DarkFromMs = -1;  // -1: never
    unsigned DarkLevel = 0;
    bool HasCaptionBox = false;
    unsigned CaptionBox[4] = {};  // x, y, width, height
};

// libVLC's transfer function of the media's frames.
int SourceTransfer(const MediaDescriptor& media);

// Reads a descriptor from the file's bytes; false when they are not stand-in media.
bool ParseMediaDescriptor(const std::string& bytes, MediaDescriptor& media);

// Writes stand-in media: the marker line and then `lines` (each "key=value", joined by
// line feeds). Returns false when the file cannot be written.
bool WriteStandinMedia(const std::wstring& path, const std::string& lines = {});

// Fourcc as libVLC stores it: the first character in the lowest byte.
uint32_t Fourcc(const std::string& text);

// 0x00RRGGBB of frame `frame`; neighbouring frames always differ.
inline uint32_t FrameColour(uint64_t frame) {
    const uint32_t r = static_cast<uint32_t>((frame * 47 + 40) & 0xFF);
    const uint32_t g = static_cast<uint32_t>((frame * 101 + 90) & 0xFF);
    const uint32_t b = static_cast<uint32_t>((frame * 29 + 160) & 0xFF);
    return (r << 16) | (g << 8) | b;
}

// 0x00RRGGBB of a thumbnail taken at `timeUs`: red and green carry the second.
inline uint32_t ThumbnailColour(int64_t timeUs) {
    const uint32_t second = static_cast<uint32_t>(timeUs / 1000000);
    return ((second & 0xFF) << 16) | (((second >> 8) & 0xFF) << 8) | 0x80;
}

// Pixels per row of a thumbnail's buffer: the visible width rounded up to 16.
inline unsigned ThumbnailBufferWidth(unsigned width) { return (width + 15) / 16 * 16; }

inline unsigned BarWidth(unsigned width) { return width / 32 > 2 ? width / 32 : 2; }

inline unsigned BarX(int64_t timeUs, int64_t lengthUs, unsigned width) {
    if (lengthUs <= 0 || timeUs <= 0) return 0;
    const unsigned span = width - BarWidth(width);
    const int64_t x = timeUs * span / lengthUs;
    return static_cast<unsigned>(x > span ? span : x);
}

}  // namespace standin
