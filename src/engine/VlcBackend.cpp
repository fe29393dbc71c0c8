// Engine object, its environment, media tokens and the small player queries.
#include "engine/VlcBackend.h"

#include <utility>

bool IsDiagnosticsOn(DiagnosticsSession* diagnostics) { return diagnostics != nullptr && diagnostics->IsEnabled(); }

std::atomic<std::uint64_t>& EngineEnvironment::ProcessMediaTokens() {
    static std::atomic<std::uint64_t> counter{1};
    return counter;
}

VlcBackend::VlcBackend(EngineEnvironment environment)
    : Environment(std::move(environment)),
      Observed(*Environment.Time),
      Output(*Environment.OutputPlatform, *Environment.Time),
      PreviewMailbox(std::make_shared<TimelinePreviewMailbox>()) {}

VlcBackend::~VlcBackend() {
    try {
        Teardown();
    } catch (...) {
        // A destructor has no caller to report to, and an exception leaving it would end
        // the process: whatever Teardown could not give back stays with its owners below.
    }
}

void VlcBackend::SetDiagnostics(DiagnosticsSession* diagnostics) { Observed.Diagnostics = diagnostics; }

void VlcBackend::Log(const std::wstring& line) const {
    if (DiagnosticsSession* diagnostics = Diagnostics(); IsDiagnosticsOn(diagnostics)) diagnostics->Log(line);
}

std::uint64_t VlcBackend::DrawMediaToken() {
    std::atomic<std::uint64_t>& tokens = *Environment.MediaTokens;
    std::uint64_t token = tokens.fetch_add(1);
    if (token == 0) token = tokens.fetch_add(1);
    return token;
}

int VlcBackend::GetPlayerState() const {
    return Player() != nullptr ? static_cast<int>(libvlc_media_player_get_state(Player())) : -1;
}

std::int64_t VlcBackend::GetTime() const { return Player() != nullptr ? libvlc_media_player_get_time(Player()) : -1; }

std::int64_t VlcBackend::GetLength() const {
    return Player() != nullptr ? libvlc_media_player_get_length(Player()) : -1;
}

std::int64_t VlcBackend::GetAudioDelay() const { return Player() != nullptr ? libvlc_audio_get_delay(Player()) : 0; }

bool VlcBackend::ConsumeMediaConfirmation() {
    if (Switch.TrackedReopenConfirmedToken == 0 || Switch.TrackedReopenConfirmedToken != Switch.CurrentMediaToken)
        return false;
    Switch.TrackedReopenConfirmedToken = 0;
    Switch.TrackedReopenToken = 0;
    return true;
}
