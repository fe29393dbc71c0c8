// What the engine learns from libVLC's log, and the only engine state libVLC's log
// threads touch. VlcLogCallback reaches it through the player's PlayerEventContext: it
// writes the atomics with plain stores and uses the three report slots under their own
// mutexes. The engine, on the user-interface thread, arms and resets it with the
// operations below and reads the atomics as hints. Owned by VlcBackend, which outlives
// every player whose log callback points here.
#pragma once

#include "common/Clock.h"
#include "diagnostics/DiagnosticsSession.h"
#include "engine/EngineStateRecords.h"
#include "engine/HdrFailureSlot.h"
#include "engine/Sw420FailureSlot.h"
#include "engine/WasapiRecoverySlot.h"

#include <atomic>
#include <cstdint>
#include <string>

struct LogObservations {
    explicit LogObservations(const Clock& clock) : Time(clock) {}
    LogObservations(const LogObservations&) = delete;
    LogObservations& operator=(const LogObservations&) = delete;

    // User-interface thread.
    // A new argument list: its two decisions, and no HDR or software-VSR report left.
    void BeginInstance(bool hdrGenerate, bool sw420Vsr);
    // A new player: its session, line counters from 0 and the three slots armed for it.
    void BeginPlayer(std::uint64_t session);
    // A new media: the slots armed again for the session and the media's evidence cleared.
    void BeginMedia();
    // The player is gone: no session, nothing active, no audio path, the slots cleared.
    void EndPlayer();
    void ClearVsrObservations();
    LogEvidence Evidence() const;

    const Clock& Time;  // the engine's clock; the WASAPI recovery's ticks come from it
    std::atomic<DiagnosticsSession*> Diagnostics{nullptr};  // the main window's; null means no logging
    std::atomic<std::uint64_t> SessionId{0};                // of the current player; 0 none
    std::atomic<bool> HdrGenerateActive{false};
    std::atomic<bool> Sw420Active{false};
    std::atomic<AudioPath> AudioPathState{AudioPath::Unverified};
    std::atomic<std::uint32_t> LoggedLineCount{0};         // lines copied for the current player
    std::atomic<std::uint32_t> OutputFailureLineCount{0};  // converter rejections of the current player
    // The current media's evidence, cleared by every open.
    std::atomic<bool> PassthroughFallbackSeen{false};
    std::atomic<bool> Sw420BridgeSeen{false};
    std::atomic<bool> HostHdrFallbackSeen{false};
    // The VSR observation block, cleared by every open and every start.
    std::atomic<std::int32_t> VsrUpscaleWidth{0};
    std::atomic<std::int32_t> VsrUpscaleHeight{0};
    std::atomic<bool> LiveVsrReported{false};
    std::atomic<bool> D3d11OpenSeen{false};
    std::atomic<bool> Hdr10ColorspaceSeen{false};
    std::atomic<std::uint32_t> VsrUnsupportedChroma{0};
    HdrFailureSlot HdrFailure;
    Sw420FailureSlot Sw420Failure;
    WasapiRecoverySlot WasapiRecovery;
};

// The label of an audio path for the diagnostics text; "unverified" for any other value.
const wchar_t* AudioPathLabel(AudioPath path);

// A FourCC as its four characters, lowest byte first; empty for 0 or when a byte is
// outside 33..126.
std::wstring ChromaText(std::uint32_t fourcc);
