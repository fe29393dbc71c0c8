// The timeline preview's operations on the engine: its creation with each player, the
// requests and invalidations of the main window and the claim of a posted result.
#include "engine/VlcBackend.h"

#include <new>
#include <utility>

void VlcBackend::CreateTimelinePreview() {
    // The release of the previous player stopped it already; a worker left running would
    // never end.
    if (TimelinePreview) TimelinePreview->Stop();
    TimelinePreview.reset();
    std::shared_ptr<TimelinePreviewState> preview;
    try {
        preview = std::make_shared<TimelinePreviewState>(PreviewMailbox, Environment.AuxIoIsolationMode);
    } catch (const std::bad_alloc&) {
        if (LogsOn()) Log(L"TIMELINE_PREVIEW_UNAVAILABLE | allocation_failed=1");
        return;
    }
    libvlc_instance_t* const instance = Objects.Instance.Get();
    if (preview->CreateParser(instance) && preview->Start(instance)) {
        TimelinePreview = std::move(preview);
        return;
    }
    preview.reset();  // destroys a parser the worker never took over
    if (LogsOn()) Log(L"TIMELINE_PREVIEW_UNAVAILABLE | parser_or_worker_failed=1");
}

void VlcBackend::InvalidateTimelinePreview(std::uint64_t generation) {
    if (TimelinePreview) TimelinePreview->Invalidate(generation);
}

bool VlcBackend::RequestTimelinePreview(const std::wstring& path, std::uint64_t sizeBytes, std::uint64_t lastWriteTicks,
                                        std::int64_t timeUs, std::uint64_t generation, HWND window, UINT message) {
    if (!TimelinePreview || path.empty() || timeUs < 0 || generation == 0 || window == nullptr || message == 0)
        return false;
    // The state may be replaced by a call below only through a player release, which
    // these steps never make; a local reference keeps it anyway.
    const std::shared_ptr<TimelinePreviewState> preview = TimelinePreview;
    if (!preview->IsAccepting()) return false;
    // One signal for the cancels and the new request: the worker serves cancels first.
    const bool cancelsQueued = preview->Invalidate(generation, false);
    const auto wakeForCancels = [&] {
        if (cancelsQueued) preview->WakeWorker();
    };
    std::shared_ptr<TimelinePreviewState::RequestContext> request;
    try {
        request = preview->MakeRequest(TimelinePreviewKey{path, sizeBytes, lastWriteTicks, timeUs / 1000000}, timeUs,
                                       generation, window, message);
    } catch (const std::bad_alloc&) {
    }
    if (!request) {
        wakeForCancels();
        return false;
    }
    if (std::shared_ptr<const TimelinePreviewPixels> cached = preview->FindCached(request->Key)) {
        wakeForCancels();
        PostTimelinePreviewResult(*request, std::move(cached));
        return true;
    }
    if ((Environment.AuxIoIsolationMode() & 2) != 0 || IsTransitionActive() || !preview->Admit(std::move(request))) {
        wakeForCancels();
        return false;
    }
    return true;
}

bool VlcBackend::ClaimTimelinePreviewResult(std::uint64_t id, TimelinePreviewResult& result) {
    return PreviewMailbox->Claim(id, result);
}

std::size_t VlcBackend::TimelinePreviewResultsWaiting() const { return PreviewMailbox->Waiting(); }
