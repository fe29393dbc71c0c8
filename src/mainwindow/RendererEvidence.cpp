/*
 * Judges output epochs and RTX HDR evidence purely from the values passed in, with no state kept
 * between calls.
 */
#include "mainwindow/RendererEvidence.h"

namespace {

constexpr std::uint32_t kTransferPq = 2;
constexpr std::uint32_t kFormatRgb10A2 = 2;

}  // namespace

bool IsSameActiveHandle(std::uint64_t pendingEpoch, std::uint64_t activeEpoch, bool nativeOutput,
                        bool mediaPlayerExists) {
    // Zero has to be excluded explicitly, since two unset epochs would otherwise compare as equal.
    return !nativeOutput && mediaPlayerExists && pendingEpoch != 0 && pendingEpoch == activeEpoch;
}

bool IsRuntimeRtxHdrConfirmed(const RtxHdrRuntimeEvidence& evidence) {
    return evidence.HdrRequested && evidence.HdrGenerateActive && evidence.HdrColorSpaceActive &&
           evidence.TrueHdrPq10Available && evidence.StatusKnown && evidence.StatusHdrActive &&
           evidence.CallbackTransfer == kTransferPq && evidence.SurfaceFormat == kFormatRgb10A2;
}
