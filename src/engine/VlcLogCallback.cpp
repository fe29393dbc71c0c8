/*
 * Turns libVLC log lines into engine state, window messages and diagnostics text. A line first has
 * to belong to the engine's current session, then passes gates that look only at the module, the
 * level and the unformatted format string, so most of the filtering costs no formatting. A line
 * that passes is formatted into a fixed stack buffer, updates the shared LogObservations, may post
 * a failure to the host window, and is last considered for the diagnostics log. The observing
 * steps run before the diagnostics check, because engine state depends on them even with logging
 * off.
 */
#include "engine/VlcLogCallback.h"

#include "common/AppMessageIds.h"
#include "engine/BackendStep.h"
#include "engine/LogObservations.h"
#include "engine/PlayerEventContext.h"
#include "engine/RuntimeEnvironment.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A null text counts as not containing the part, while the part itself must not be null.
bool Contains(const char* text, const char* part) { return text != nullptr && std::strstr(text, part) != nullptr; }

bool ContainsAny(const char* text, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        if (Contains(text, part)) return true;
    }
    return false;
}

// Neither argument may be null; HandleLine replaces a missing module name with an empty string
// before calling this.
bool Is(const char* name, const char* expected) { return std::strcmp(name, expected) == 0; }

// Matched against the raw format for dropped lines and against the formatted text for the rest, so
// the entries must be fixed wording with no substituted values in them.
constexpr std::initializer_list<const char*> kConverterRejections = {"Failed to create video converter",
                                                                     "Failed to adapt decoder format to display",
                                                                     "video output display creation failed"};

// The four printable characters after "chroma upscale of " when " not supported" follows.
bool ParseUnsupportedChroma(const char* text, std::uint32_t& code) {
    static const char kPrefix[] = "chroma upscale of ";
    const char* start = std::strstr(text, kPrefix);
    if (start == nullptr) return false;
    start += sizeof kPrefix - 1;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // The range excludes the terminator and the space, so a short text fails here before
        // anything past its end is read. The first character lands in the low byte: "I420" (49 34
        // 32 30 in hex) becomes 0x30323449.
        const unsigned char c = static_cast<unsigned char>(start[i]);
        if (c < 0x21 || c > 0x7E) return false;
        value |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    // Compares 14 characters, the length of the suffix; the code is written only after this
    // matches, so a failed parse leaves the caller's value alone.
    if (std::strncmp(start + 4, " not supported", 14) != 0) return false;
    code = value;
    return true;
}

// Expects the formatted text, since several markers contain values that a format string may hold
// only as placeholders. The tests are independent, so one line can set several observations, and
// nothing here resets a Seen flag.
void ObserveDirect3D11(LogObservations& observed, const char* text) {
    if (ContainsAny(text, {"Q9 SW420 VSR bridge ready", "for chroma I420", "for chroma YV12"}))
        observed.Sw420BridgeSeen = true;
    if (ContainsAny(text, {"VideoProcessor tone mapping not supported by CPU formats",
                           "Q9_SW420_COMBINED_VP_V1: fallback to host HDR"}))
        observed.HostHdrFallbackSeen = true;
    if (Contains(text, "Q9_VSR_WINDOW_LIVE_V1: live VSR=0")) observed.LiveVsrReported = false;
    if (Contains(text, "Q9_VSR_WINDOW_LIVE_V1: live VSR=1")) observed.LiveVsrReported = true;
    int width = 0, height = 0;
    // Both sides are parsed into locals first, so the observed size changes only when the whole
    // line is valid.
    if (ParseUpscaleResolution(text, width, height)) {
        observed.VsrUpscaleWidth = width;
        observed.VsrUpscaleHeight = height;
    }
    std::uint32_t chroma = 0;
    if (ParseUnsupportedChroma(text, chroma)) observed.VsrUnsupportedChroma = chroma;
    if (Contains(text, "turning VSR ON")) observed.LiveVsrReported = true;
    if (Contains(text, "using colorspace RGB Rec.2020 gamma:2084")) observed.Hdr10ColorspaceSeen = true;
    if (Contains(text, "Direct3D11 Open Succeeded")) observed.D3d11OpenSeen = true;
}

// Both conversions come before the first Log call, so if one of them throws, nothing of the line
// has been written. A few known lines then get a second, fixed marker entry in addition to the raw
// copy.
void CopyToLog(DiagnosticsSession& diagnostics, int level, const char* module, const char* text) {
    const std::wstring wideModule = WideFromUtf8(module);
    const std::wstring wideText = WideFromUtf8(text);
    diagnostics.Log(L"VLC_LOG | level=" + std::to_wstring(level) + L" | module=" + wideModule + L" | " + wideText);
    if (Is(module, "direct3d11") && Contains(text, "Direct3D11 Open Succeeded")) {
        diagnostics.Log(L"VLC_VOUT_INITIALIZED | direct3d11 (frame delivery not yet proven)");
    } else if (Is(module, "direct3d9") && Contains(text, "Direct3D9 display adapter successfully initialized")) {
        diagnostics.Log(L"VLC_VOUT_INITIALIZED | direct3d9 (frame delivery not yet proven)");
    } else if (Is(module, "d3d11va") && Contains(text, "Using D3D11VA (")) {
        diagnostics.Log(L"VLC_DECODER_OBSERVED | d3d11va | " + wideText);
    }
}

// Needs non-null Observations and format, which VlcLogCallback checks. An exception from here is
// swallowed by that caller, so steps already done stay done.
void HandleLine(PlayerEventContext& context, int level, const libvlc_log_t* logContext, const char* format,
                va_list arguments) {
    LogObservations& observed = *context.Observations;
    const std::uint64_t session = context.SessionId;
    DiagnosticsSession* const log = observed.Diagnostics;
    const bool diagnostics = IsDiagnosticsOn(log);

    const char* module = nullptr;
    if (logContext != nullptr) {
        const char* file = nullptr;
        unsigned line = 0;
        libvlc_log_get_context(logContext, &module, &file, &line);
    }
    if (module == nullptr) module = "";

    // These are substrings of the module name, so "d3d" covers d3d11va and "direct3d" covers both
    // direct3d9 and direct3d11.
    const bool interesting = ContainsAny(
        module, {"d3d", "vout", "display", "direct3d", "decoder", "avcodec", "filter", "chroma", "scale", "chain"});
    const bool audioModule = Is(module, "waveout") || Is(module, "mmdevice") || Is(module, "wasapi");
    const bool isMain = Is(module, "main");
    // Tested on the unformatted string, which is why "%s" appears literally.
    const bool moduleChoice = isMain && ContainsAny(format, {"using %s module", "using audio output module"});
    const bool audioCore = Is(module, "scaletempo") || Is(module, "aout");
    const bool audioFailure =
        isMain && ContainsAny(format, {"failed to start passthrough audio output", "too low audio sample frequency"});
    const bool direct3d11 = Is(module, "direct3d11");
    const bool prefetchMarker = diagnostics && Is(module, "prefetch") && Contains(format, "Q9_LOCAL_PREFETCH_ACTIVE");

    // The output-failure classifier needs every converter rejection, logging or not; a
    // line the gates drop is counted by its format, which holds the fixed text.
    const bool passes = (diagnostics || direct3d11 || moduleChoice || audioModule || audioFailure) &&
                        (level >= 3 || interesting || audioModule || moduleChoice || audioCore || prefetchMarker);
    if (!passes) {
        if (ContainsAny(format, kConverterRejections)) ++observed.OutputFailureLineCount;
        return;
    }

    char text[kVlcLogLineBytes] = {};
    va_list copy;
    // Formatting consumes a va_list, so it works on a copy and the caller's list stays unread.
    va_copy(copy, arguments);
    const int formatted = std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (formatted < 0) return;
    // vsnprintf returns the length the whole line would have had. A 2000-byte line returns 2000
    // but leaves 1499 bytes and a terminator in the 1500-byte buffer, possibly ending inside a
    // character.
    if (static_cast<std::size_t>(formatted) >= sizeof text) {
        // Cut where a character ends, so the strict conversion keeps the line.
        text[Utf8BoundaryLength(text, std::strlen(text))] = '\0';
    }

    // The same message announces modules of other kinds, so only the audio output choice may
    // change the audio path.
    if (moduleChoice && Contains(text, "using audio output")) {
        if (Contains(text, "wasapi")) {
            observed.AudioPathState = AudioPath::WasapiStreamSelected;
        } else if (Contains(text, "waveout")) {
            observed.AudioPathState = AudioPath::WaveOutSelected;
        } else if (Contains(text, "mmdevice")) {
            // A state at or above WasapiModuleActivity in the enum's order is kept, so a later
            // mmdevice line does not overwrite it.
            if (observed.AudioPathState.load() < AudioPath::WasapiModuleActivity)
                observed.AudioPathState = AudioPath::MmdeviceSelected;
        } else {
            observed.AudioPathState = AudioPath::Unverified;
        }
    }

    if (Is(module, "wasapi")) {
        // Repeated error lines are harmless: the slot refuses a request while one is pending,
        // after the attempt limit, or inside the interval following a recovery.
        if (Contains(text, "0x88890004")) observed.WasapiRecovery.RequestRecovery(session, observed.Time.Now());
        // Lines below warning level count as ordinary activity, but never replace the stronger
        // finding that the wasapi stream was selected.
        if (level < 3 && observed.AudioPathState.load() != AudioPath::WasapiStreamSelected)
            observed.AudioPathState = AudioPath::WasapiModuleActivity;
    } else if (direct3d11) {
        ObserveDirect3D11(observed, text);
    }

    if (Contains(text, "failed to start passthrough audio output, failing back to linear format"))
        observed.PassthroughFallbackSeen = true;

    if (direct3d11) {
        const bool trueHdrUnavailable =
            Contains(text, "TrueHDR processor unavailable; host will fall back to SDR output");
        const bool withVsr =
            ContainsAny(text, {"RTX HDR unavailable for the VSR output dimensions; continuing with VSR only",
                               "RTX HDR unavailable for the VSR output dimensions; SDR/VSR reconfigure required",
                               "RTX HDR processing failed after VSR; SDR/VSR reconfigure required",
                               "Q9_TRUEHDR_CONTRACT_V5: scaled HDR processor failed"});
        const bool contractFailure =
            ContainsAny(text, {"Q9_TRUEHDR_CONTRACT_V5: invalid PQ10 processor/shader/texture contract",
                               "TrueHDR frame processing failed; host will fall back to SDR output"});

        // The session is compared again just before reporting. TryReport comes after the state
        // checks, so a line that fails them does not use up the session's report.
        if (Contains(text, "Q9 SW420 VSR:") && observed.Sw420Active && session != 0 && observed.SessionId == session &&
            observed.Sw420Failure.TryReport(session) && context.HostWindow != nullptr) {
            PostMessageW(context.HostWindow, WM_APP_SW420_VSR_FAILURE, 0, static_cast<LPARAM>(session));
        }
        if ((trueHdrUnavailable || withVsr || contractFailure) && observed.HdrGenerateActive) {
            // When a line matches more than one group, the VSR variant decides the kind.
            // PostMessageW only queues the message, so libVLC's thread does not wait for the
            // window.
            const HdrFailureKind kind = withVsr ? HdrFailureKind::RtxHdrWithVsr : HdrFailureKind::TrueHdr;
            if (observed.HdrFailure.TryReport(session, kind) && context.HostWindow != nullptr)
                PostMessageW(context.HostWindow, WM_APP_HDR_FAILURE, static_cast<WPARAM>(kind),
                             static_cast<LPARAM>(session));
        }
    }

    std::uint32_t rejections = 0;
    // Lines dropped at the gates have already returned, so no rejection is counted twice. The
    // value stays 0 for other lines, which lets them past the thinning below.
    if (ContainsAny(text, kConverterRejections)) rejections = ++observed.OutputFailureLineCount;
    if (!diagnostics) return;
    // Rejections 1 to 12 are logged, then only numbers 100, 200, 300 and so on; the count itself
    // still includes the skipped ones.
    if (rejections > 12 && rejections % 100 != 0) return;
    // fetch_add returns the old value, so 0 to 1799 pass and the 1801st line is dropped. The
    // prefetch marker skips the test and uses none of the budget.
    if (!prefetchMarker && observed.LoggedLineCount.fetch_add(1) >= kVlcLogLinesPerPlayer) return;
    try {
        CopyToLog(*log, level, module, text);
    } catch (...) {
        // A line that cannot be converted or written is dropped; the pipeline goes on.
    }
}

}  // namespace

void VlcLogCallback(void* opaque, int level, const libvlc_log_t* logContext, const char* format, va_list arguments) {
    auto* context = static_cast<PlayerEventContext*>(opaque);
    // A player that outlives its session can still log; its lines are ignored here so they cannot
    // alter the observations of the next session.
    if (context == nullptr || context->Observations == nullptr || format == nullptr ||
        context->SessionId != context->Observations->SessionId)
        return;
    try {
        HandleLine(*context, level, logContext, format, arguments);
    } catch (...) {
        // libVLC's callback: nothing may escape into libVLC, and there is no one to tell.
    }
}

// Example: the bytes 61 E2 82 with length 3 step back over 82 to the lead E2, which needs 3 bytes
// but has 2, so the result is 1 and only "a" is kept.
std::size_t Utf8BoundaryLength(const char* text, std::size_t length) {
    std::size_t start = length;
    // Back over at most three continuation bytes to the lead byte of the last sequence.
    while (start > 0 && length - start < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // Nothing but continuation bytes was found, so there is no sequence start to cut at and the
    // length is returned unchanged.
    if (start == 0) return length;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    std::size_t needed = 1;
    if ((lead & 0xE0) == 0xC0) needed = 2;
    else if ((lead & 0xF0) == 0xE0) needed = 3;
    else if ((lead & 0xF8) == 0xF0) needed = 4;
    const std::size_t have = length - (start - 1);
    return have < needed ? start - 1 : length;
}

// Accepts "upscale resolution 3840x2160" as 3840 and 2160, but rejects "1920x1080p" for its
// trailing letter and "0x1080" for its zero side. On failure width and height keep their previous
// values.
bool ParseUpscaleResolution(const char* text, int& width, int& height) {
    static const char kPrefix[] = "upscale resolution ";
    if (text == nullptr || std::strlen(text) <= 18 || std::strncmp(text, kPrefix, sizeof kPrefix - 1) != 0)
        return false;
    const char* p = text + sizeof kPrefix - 1;
    // Advances the shared position p past the digits and requires at least one.
    auto readNumber = [&p](std::uint32_t& value) {
        if (*p < '0' || *p > '9') return false;
        std::uint64_t number = 0;
        while (*p >= '0' && *p <= '9') {
            number = number * 10 + static_cast<std::uint64_t>(*p - '0');
            // Checked after each digit, so a long run of digits stops well before the 64-bit
            // accumulator could wrap.
            if (number > 0xFFFFFFFFull) return false;
            ++p;
        }
        value = static_cast<std::uint32_t>(number);
        return true;
    };
    std::uint32_t w = 0, h = 0;
    if (!readNumber(w) || *p != 'x') return false;
    ++p;
    if (!readNumber(h)) return false;
    if (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n') return false;
    if (w < 1 || w > 32767 || h < 1 || h > 32767) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}
