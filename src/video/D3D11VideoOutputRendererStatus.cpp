// libVLC's metadata callback, the renderer status it reports and the HDR10 metadata sent
// to the swap chain.
#include "common/AppMessageIds.h"
#include "video/D3D11VideoOutput.h"

#include "diagnostics/DiagnosticsSession.h"
#include "video/VideoResizeStep.h"

#include <cstring>

namespace {

// The types of the shipped libVLC build beyond libVLC 4's HDR10 record.
constexpr int kMetadataHdr10 = 0;           // libvlc_video_frame_hdr10_metadata_t
constexpr int kMetadataRendererStatus = 1;  // two bytes: VSR active, RTX HDR active
constexpr int kMetadataReportByte = 2;      // one byte, forwarded as it came

constexpr std::uint8_t kTransferPq = 2;  // byte 1 of the content format

DXGI_HDR_METADATA_HDR10 ToDxgiMetadata(const libvlc_video_frame_hdr10_metadata_t& in) {
    DXGI_HDR_METADATA_HDR10 out = {};
    std::memcpy(out.RedPrimary, in.RedPrimary, sizeof(out.RedPrimary));
    std::memcpy(out.GreenPrimary, in.GreenPrimary, sizeof(out.GreenPrimary));
    std::memcpy(out.BluePrimary, in.BluePrimary, sizeof(out.BluePrimary));
    std::memcpy(out.WhitePoint, in.WhitePoint, sizeof(out.WhitePoint));
    // Integer division: 10000000 becomes 1000, and anything below 10000 becomes 0. The minimum
    // below keeps its 0.0001 cd/m2 unit, as DXGI takes it that way.
    out.MaxMasteringLuminance = in.MaxMasteringLuminance / 10000;  // 0.0001 cd/m2 to whole cd/m2
    out.MinMasteringLuminance = in.MinMasteringLuminance;
    out.MaxContentLightLevel = in.MaxContentLightLevel;
    out.MaxFrameAverageLightLevel = in.MaxFrameAverageLightLevel;
    return out;
}

}  // namespace

// Only stores what libVLC hands over, under CallbackStatusMutex. Renderer reports wait in Pending
// until PublishRendererReports accepts or drops them with their frame; HDR10 records wait in
// StreamMetadata for ApplyHdr10Metadata.
void D3D11VideoOutput::OutputMetadataCallback(void* opaque, libvlc_video_metadata_type_t type, const void* metadata) {
    if (opaque == nullptr || metadata == nullptr) return;
    auto* self = static_cast<D3D11VideoOutput*>(opaque);
    try {
        const auto* bytes = static_cast<const std::uint8_t*>(metadata);
        // Switched as an int because the values 1 and 2 lie outside libVLC's own enumeration.
        switch (static_cast<int>(type)) {
            case kMetadataHdr10: {
                const DXGI_HDR_METADATA_HDR10 record =
                    ToDxgiMetadata(*static_cast<const libvlc_video_frame_hdr10_metadata_t*>(metadata));
                std::lock_guard<std::mutex> statusLock(self->CallbackStatusMutex);
                // Tested under the lock that ResetContentFormat also takes, so a late record
                // cannot come back after that reset.
                if (self->Callbacks.ContentFormat.load() == 0) return;  // before any format: dropped
                self->Callbacks.StreamMetadata.Metadata = record;
                // A record with all three light levels at zero counts as no metadata, even when
                // its primaries are filled in.
                self->Callbacks.StreamMetadata.Present = record.MaxMasteringLuminance != 0 ||
                                                         record.MaxContentLightLevel != 0 ||
                                                         record.MaxFrameAverageLightLevel != 0;
                return;
            }
            case kMetadataRendererStatus: {
                std::lock_guard<std::mutex> statusLock(self->CallbackStatusMutex);
                CallbackStatus::PendingRendererStatus& pending = self->Callbacks.Pending;
                pending.VsrActive = bytes[0] != 0 ? 1 : 0;
                // An active RTX HDR byte counts only while HdrTransfer is set;
                // NotifyProcessingStatus clears that flag, which masks reports still arriving for
                // the old output.
                pending.HdrActive = bytes[1] != 0 && self->Callbacks.HdrTransfer ? 1 : 0;
                pending.ReportPending = true;
                return;
            }
            case kMetadataReportByte: {
                std::lock_guard<std::mutex> statusLock(self->CallbackStatusMutex);
                self->Callbacks.ReportByte = bytes[0];
                self->Callbacks.Pending.ReportBytePending = true;
                return;
            }
            default:
                return;
        }
    } catch (...) {
        // Nothing may leave a libVLC callback; a lost report is forgotten with the frame.
    }
}

// Takes over the pending reports if their frame was presented and drops them otherwise. Returns
// whether the visible status changed, with the generation read under the same lock so that the two
// belong together. The byte report does not count as a change.
bool D3D11VideoOutput::PublishRendererReports(bool presented, std::uint64_t& generation) {
    std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
    CallbackStatus::PendingRendererStatus& pending = Callbacks.Pending;
    bool changed = false;
    if (presented && pending.ReportPending) {
        // Compared before the old values are overwritten. The first report is a change whatever it
        // says, since nothing was known; a second identical one is not.
        changed = !Callbacks.StatusKnown || pending.VsrActive != Callbacks.StatusVsrActive ||
                  pending.HdrActive != Callbacks.StatusHdrActive;
        Callbacks.StatusVsrActive = pending.VsrActive;
        Callbacks.StatusHdrActive = pending.HdrActive;
        Callbacks.StatusKnown = true;
    }
    if (presented && pending.ReportBytePending) Callbacks.ReportBytePublished = true;
    // A report never outlives the frame it came with.
    pending.ReportPending = false;
    pending.ReportBytePending = false;
    generation = Callbacks.StatusGeneration.load();
    return changed;
}

// A null window, a zero epoch or a zero generation means there is nobody to tell. PostMessageW
// only queues the message, so the calling thread does not wait for the window to handle it.
void D3D11VideoOutput::PostRendererStatus(const PostTarget& target, std::uint64_t generation) {
    if (target.Surface == nullptr || target.Host == nullptr || target.Epoch == 0 || generation == 0) return;
    PostMessageW(target.Host, WM_APP_RTX_STATUS, static_cast<WPARAM>(target.Epoch), static_cast<LPARAM>(generation));
}

// The user-interface thread owns the session: it reads it without RenderMutex.
void D3D11VideoOutput::NotifyProcessingStatus() { NotifyProcessingStatus(SessionTarget()); }

// Sets the status back to known and inactive and starts a new generation. The message is posted
// only if that changes what was known, while the generation rises in either case.
void D3D11VideoOutput::NotifyProcessingStatus(const PostTarget& target) {
    std::uint64_t generation = 0;
    bool changed = false;
    RunVideoResizeStep(Configured.Diagnostics, Ticks, target.Epoch, "processing_status_mutex_acquire", [&] {
        std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
        // fetch_add returns the old value, so one is added to get the new one: from 4 the counter
        // goes to 5, and 5 is posted.
        generation = Callbacks.StatusGeneration.fetch_add(1) + 1;
        // Must be worked out before the fields below are cleared.
        changed = !Callbacks.StatusKnown || Callbacks.StatusVsrActive != 0 || Callbacks.StatusHdrActive != 0;
        Callbacks.StatusVsrActive = 0;
        Callbacks.StatusHdrActive = 0;
        Callbacks.Pending = CallbackStatus::PendingRendererStatus{};
        Callbacks.ReportBytePublished = false;
        Callbacks.HdrTransfer = false;  // RTX HDR reports count again after the next update_output
        Callbacks.StatusKnown = true;
    });
    // Posted after the lambda has released CallbackStatusMutex.
    if (changed) PostRendererStatus(target, generation);
}

// Forgets the format together with the reports and metadata that belong to it. The zero format
// makes the metadata callback drop HDR10 records until a new format is stored; the VSR and RTX HDR
// status is left as it is.
void D3D11VideoOutput::ResetContentFormat() {
    std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
    Callbacks.ContentFormat.store(0);
    Callbacks.Pending.ReportBytePending = false;
    Callbacks.ReportBytePublished = false;
    Callbacks.StreamMetadata = CallbackStatus::StreamHdr10Metadata{};
}

// Brings the output swap chain's HDR10 metadata in line with the current frame, calling DXGI only
// when something differs from the last call. The stream's record is sent only if it describes the
// picture as shown: PQ output transfer, no host HDR frame and no active RTX HDR. In other cases
// the metadata is cleared.
void D3D11VideoOutput::ApplyHdr10Metadata(bool hostHdrFrame) {
    if (!Devices.IsPq() || Devices.SwapChain == nullptr) return;
    bool send = false;
    DXGI_HDR_METADATA_HDR10 record = {};
    {
        // The lock covers only the decision and the copy of the record, so the DXGI call does not
        // hold up libVLC's callback.
        std::lock_guard<std::mutex> statusLock(CallbackStatusMutex);
        const std::uint8_t outputTransfer = static_cast<std::uint8_t>(Callbacks.ContentFormat.load() >> 8);
        send = Callbacks.StreamMetadata.Present && !hostHdrFrame && Callbacks.StatusHdrActive == 0 &&
               outputTransfer == kTransferPq;
        if (send) record = Callbacks.StreamMetadata.Metadata;
    }
    Session::AppliedMetadata& applied = Current.Applied;
    // When nothing is to be sent the records are not compared: one clearing call is enough. Once
    // is false before the first call, which therefore always goes through.
    if (applied.Once && applied.Sent == send && (!send || std::memcmp(&record, &applied.Record, sizeof(record)) == 0)) {
        return;
    }
    const HRESULT hr =
        send ? Platform.SetHdrMetadata(Devices.SwapChain.Get(), DXGI_HDR_METADATA_TYPE_HDR10, sizeof(record), &record)
             : Platform.SetHdrMetadata(Devices.SwapChain.Get(), DXGI_HDR_METADATA_TYPE_NONE, 0, nullptr);
    // A failed call is remembered too, so the same record is not sent again on every frame. Valid
    // then stays false, and CopyHdr10MetadataTo clears the metadata of its swap chain.
    applied.Once = true;
    applied.Sent = send;
    applied.Valid = send && SUCCEEDED(hr);
    applied.Record = record;
    if (Configured.Diagnostics != nullptr && Configured.Diagnostics->IsEnabled()) {
        Configured.Diagnostics->Log(L"HDR10_METADATA | present=" + std::wstring(send ? L"1" : L"0") +
                                    L" | max_mastering_nits=" + std::to_wstring(record.MaxMasteringLuminance) +
                                    L" | maxcll=" + std::to_wstring(record.MaxContentLightLevel) + L" | maxfall=" +
                                    std::to_wstring(record.MaxFrameAverageLightLevel) + L" | hr=" +
                                    std::to_wstring(static_cast<std::uint32_t>(hr)));
    }
}

// Repeats what the output swap chain last accepted, not the newest stream record, so that the
// copied picture carries the same metadata as its source.
void D3D11VideoOutput::CopyHdr10MetadataTo(IDXGISwapChain1* swapChain) {
    if (!Devices.IsPq() || swapChain == nullptr) return;
    Session::AppliedMetadata& applied = Current.Applied;
    if (applied.Valid) {
        Platform.SetHdrMetadata(swapChain, DXGI_HDR_METADATA_TYPE_HDR10, sizeof(applied.Record), &applied.Record);
    } else {
        Platform.SetHdrMetadata(swapChain, DXGI_HDR_METADATA_TYPE_NONE, 0, nullptr);
    }
}
