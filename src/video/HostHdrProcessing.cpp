#include "video/HostHdrProcessing.h"

void HostHdrProcessing::SetRequested(bool requested) {
    const std::uint64_t parity = requested ? 1 : 0;
    std::uint64_t generation = RequestGeneration.load();
    while ((generation & 1) != parity && !RequestGeneration.compare_exchange_weak(generation, generation + 1)) {
    }
}

void HostHdrProcessing::Release() {
    VideoProcessorEnumerator.Reset();
    VideoProcessor.Reset();
    VideoContext.Reset();
    InputView.Reset();
    OutputView.Reset();
    OutputSrv.Reset();
    InputTexture.Reset();
    OutputTexture.Reset();
    PresentedGeneration.store(0);
    FailedGeneration = 0;
    ProcessedGeneration = 0;
    FrameGeneration = 0;
}
