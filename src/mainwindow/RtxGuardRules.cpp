/*
 * Holds the rules behind luminance checks and the labels given to backward jumps and poor frame
 * pacing. TakeSdrReference fills a caller-owned reference that IsSdrReferenceFresh later judges
 * against a new moment; the other functions depend only on their arguments.
 */
#include "mainwindow/RtxGuardRules.h"

#include <algorithm>

namespace {

constexpr std::uint64_t kMinimumSamples = 64;
constexpr std::uint32_t kReferenceCountLimit = 100;
constexpr std::uint32_t kFreshCount = 3;
constexpr std::int64_t kFreshMediaSpanUs = 3000000;
constexpr std::uint64_t kFreshAgeMs = 12000;
constexpr double kPacingShortfall = 0.75;

const wchar_t* StateCause(const PacingInputs& in) {
    if (in.ResizePending) return L"resize_settling";
    if (in.SettingsVisible) return L"settings_visible";
    return L"unattributed";
}

}  // namespace

LuminanceMode ChooseLuminanceMode(const LuminanceModeInputs& in) {
    const bool live = in.OwnOutput && in.HasPlayer;
    // A host HDR request selects RTX sampling even with the failure latch set; the latch blocks
    // only the path through HdrGenerateActive.
    if (in.RtxHdrRequested && live && (in.HostHdrRequested || (in.HdrGenerateActive && !in.FailureLatch))) {
        return LuminanceMode::RtxSampling;
    }
    if (live && in.HdrSwapChain && !in.HdrGenerateActive && !in.HostHdrRequested && in.MediaPresented) {
        return LuminanceMode::SdrReference;
    }
    return LuminanceMode::None;
}

bool TakeSdrReference(SdrReference& reference, const FrameLumaStats& stats, std::uint64_t frameSequence,
                      const GuardMoment& moment) {
    // A rejected sample leaves the stored reference untouched.
    if (stats.Samples < kMinimumSamples || moment.RestorePending) return false;
    // Samples from before a seek do not count towards freshness, so the count restarts and this
    // sample becomes number one.
    if (moment.SeekSerial != reference.SeekSerial) reference.Count = 0;
    reference.SeekSerial = moment.SeekSerial;
    reference.MediaTimeUs = moment.MediaTimeUs;
    reference.Stats = stats;
    reference.CaptureTick = moment.Now;
    reference.FrameSequence = frameSequence;
    reference.OpenSerial = moment.OpenSerial;
    reference.Count = std::min(reference.Count + 1, kReferenceCountLimit);
    return true;
}

// Fresh means at least three samples since the last seek, from the same open, within 3 s of media
// time in either direction and at most 12 s old.
bool IsSdrReferenceFresh(const SdrReference& reference, const GuardMoment& moment) {
    if (reference.Count < kFreshCount || moment.RestorePending || moment.SeekSerial != reference.SeekSerial) {
        return false;
    }
    if (moment.MediaTimeUs < 0 || reference.MediaTimeUs < 0) return false;
    const std::int64_t span = moment.MediaTimeUs - reference.MediaTimeUs;
    if (span > kFreshMediaSpanUs || span < -kFreshMediaSpanUs) return false;
    if (moment.OpenSerial == 0 || moment.OpenSerial != reference.OpenSerial) return false;
    if (reference.Stats.Samples < kMinimumSamples) return false;
    // The capture tick must not lie ahead of now, or the unsigned age would wrap.
    return reference.CaptureTick != 0 && reference.CaptureTick <= moment.Now &&
           moment.Now - reference.CaptureTick <= kFreshAgeMs;
}

// The first match wins, so a changed seek serial is named even if the player session changed as
// well.
const wchar_t* BackwardJumpCause(const SampleIdentity& previous, const SampleIdentity& current, bool recentUserSeek) {
    if (current.UserSeekSerial != previous.UserSeekSerial) return L"user_seek";
    if (current.MediaToken != previous.MediaToken || current.SessionId != previous.SessionId ||
        current.OutputEpoch != previous.OutputEpoch) {
        return L"player_generation_change";
    }
    if (current.RestorePending || previous.RestorePending) return L"position_restore";
    if (recentUserSeek) return L"recent_user_seek";
    return L"undetermined";
}

// Returns the first matching cause in order of precedence, or null when pacing needs no
// explanation.
const wchar_t* FramePacingCause(const PacingInputs& in) {
    if (in.MoveSkips != 0) return L"interactive_move_skip";
    if (in.DxgiDrops != 0) return L"dxgi_backpressure";
    if (in.LongGaps != 0) return StateCause(in);
    // Both sides are scaled by 1000 to avoid a division. At 24 fps and normal rate over 5000 ms
    // the limit is 90,000: 89 presents fall short, 90 do not.
    if (in.OwnOutput && in.SourceFps > 0.0 &&
        static_cast<double>(in.Presents) * 1000.0 <
            static_cast<double>(in.IntervalMs) * in.SourceFps * in.PlaybackRate * kPacingShortfall) {
        return StateCause(in);
    }
    return nullptr;
}
