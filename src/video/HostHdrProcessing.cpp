/*
 * Turns host HDR requests into a counter whose lowest bit is the on/off state, and releases the
 * processing objects.
 */
#include "video/HostHdrProcessing.h"

void HostHdrProcessing::SetRequested(bool requested) {
    const std::uint64_t parity = requested ? 1 : 0;
    std::uint64_t generation = RequestGeneration.load();
    // From 4, a request for on gives 5 and repeating it changes nothing. A failed exchange reloads
    // generation, so parity is checked again.
    while ((generation & 1) != parity && !RequestGeneration.compare_exchange_weak(generation, generation + 1)) {
    }
}

void HostHdrProcessing::Release() {
    FrameGeneration = 0;
    ProcessedGeneration = 0;
    PresentedGeneration.store(0);
    FailedGeneration.store(0);
    OutputSrv.Reset();
    OutputView.Reset();
    InputView.Reset();
    OutputTexture.Reset();
    InputTexture.Reset();
    VideoProcessor.Reset();
    VideoProcessorEnumerator.Reset();
    VideoContext.Reset();
}
