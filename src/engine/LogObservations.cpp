/*
 * State is kept for three lifetimes, instance, player and media, and each Begin operation resets
 * what belongs to its own. The session number ties them together: BeginPlayer stores it,
 * BeginMedia arms the slots with it again, and EndPlayer sets it to 0. BeginPlayer must therefore
 * come before BeginMedia for reports to be accepted.
 */
#include "engine/LogObservations.h"

void LogObservations::BeginInstance(bool hdrGenerate, bool sw420Vsr) {
    // Clearing disarms the slot as well, so HDR reports are refused until BeginPlayer arms it.
    HdrFailure.Clear();
    Sw420Failure.Clear();
    Sw420Active = sw420Vsr;
    HdrGenerateActive = hdrGenerate;
}

void LogObservations::BeginPlayer(std::uint64_t session) {
    LoggedLineCount = 0;
    OutputFailureLineCount = 0;
    SessionId = session;
    Sw420Failure.Arm(session);
    HdrFailure.Arm(session);
    WasapiRecovery.Arm(session);
}

void LogObservations::BeginMedia() {
    // Read once so that all three slots get the same session. Arming again lets a player that has
    // already reported a failure report one for the new media too; session 0 leaves the HDR slot
    // disarmed.
    const std::uint64_t session = SessionId.load();
    Sw420Failure.Arm(session);
    HdrFailure.Arm(session);
    WasapiRecovery.Arm(session);
    ClearVsrObservations();
    PassthroughFallbackSeen = false;
    Sw420BridgeSeen = false;
    HostHdrFallbackSeen = false;
}

void LogObservations::EndPlayer() {
    AudioPathState = AudioPath::Unverified;
    HdrGenerateActive = false;
    Sw420Active = false;
    SessionId = 0;
    // Under their own mutexes: the log callback may use them until the player is gone.
    WasapiRecovery.Clear();
    Sw420Failure.Clear();
    HdrFailure.Clear();
}

void LogObservations::ClearVsrObservations() {
    VsrUpscaleWidth = 0;
    VsrUpscaleHeight = 0;
    LiveVsrReported = false;
    D3d11OpenSeen = false;
    Hdr10ColorspaceSeen = false;
    VsrUnsupportedChroma = 0;
}

LogEvidence LogObservations::Evidence() const {
    // Each atomic is loaded separately, so the fields may come from slightly different moments
    // while libVLC is logging.
    LogEvidence evidence;
    evidence.VsrUpscaleWidth = VsrUpscaleWidth.load();
    evidence.VsrUpscaleHeight = VsrUpscaleHeight.load();
    evidence.LiveVsrReported = LiveVsrReported.load();
    evidence.D3d11OpenSeen = D3d11OpenSeen.load();
    evidence.Hdr10ColorspaceSeen = Hdr10ColorspaceSeen.load();
    evidence.VsrUnsupportedChroma = VsrUnsupportedChroma.load();
    evidence.PassthroughFallbackSeen = PassthroughFallbackSeen.load();
    evidence.Sw420BridgeSeen = Sw420BridgeSeen.load();
    evidence.HostHdrFallbackSeen = HostHdrFallbackSeen.load();
    evidence.Audio = AudioPathState.load();
    evidence.LoggedLineCount = LoggedLineCount.load();
    evidence.OutputFailureLineCount = OutputFailureLineCount.load();
    evidence.HdrGenerateActive = HdrGenerateActive.load();
    evidence.Sw420Active = Sw420Active.load();
    // One snapshot supplies both recovery fields.
    const WasapiRecoverySlot::State recovery = WasapiRecovery.Snapshot();
    evidence.WasapiRecoveryPending = recovery.Pending;
    evidence.WasapiRecoveryAttempts = recovery.Attempts;
    return evidence;
}

const wchar_t* AudioPathLabel(AudioPath path) {
    switch (path) {
        case AudioPath::WaveOutSelected:
            return L"waveout_selected";
        case AudioPath::MmdeviceSelected:
            return L"mmdevice_selected";
        case AudioPath::WasapiModuleActivity:
            return L"wasapi_module_activity";
        case AudioPath::WasapiStreamSelected:
            return L"wasapi_stream_selected";
        default:
            return L"unverified";
    }
}

std::wstring ChromaText(std::uint32_t fourcc) {
    if (fourcc == 0) return {};
    std::wstring text;
    for (int i = 0; i < 4; ++i) {
        // 0x30323449 yields 0x49, 0x34, 0x32, 0x30, which reads "I420". A code padded with spaces
        // gives an empty text, since a space is 32.
        const std::uint32_t byte = (fourcc >> (8 * i)) & 0xFF;
        if (byte < 33 || byte > 126) return {};
        text.push_back(static_cast<wchar_t>(byte));
    }
    return text;
}
