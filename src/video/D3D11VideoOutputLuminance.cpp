// The chrome luminance sampler of the output: one step per composed frame, under
// RenderMutex, and the switch the main window turns it on and off with.
#include "video/D3D11VideoOutput.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

// Counted from LastCopyTick, so at most about seven copies start in a second however fast frames
// are composed.
constexpr std::uint64_t kCopySpacingMs = 150;
// The wait after a failed map, an invalid reading or a staging texture that could not be created.
constexpr std::uint64_t kFailureBackOffMs = 1000;
// Longer than the failure wait, as a texture of the wrong format or shape is not likely to change
// by the next frame.
constexpr std::uint64_t kUnsampleableBackOffMs = 2000;
constexpr std::int32_t kTransferHlg = 3;

// Column j and row i of the source for staging pixel (i, j): the columns at 1/8, 3/8, 5/8
// and 7/8 of the width, the top band at 1/40 and 3/40 of the height, the bottom mirrored.
UINT SampleColumn(UINT j, UINT width) { return std::min(((2 * j + 1) * width) / 8, width - 1); }
// Rows 0 and 1 run down from the top edge, rows 2 and 3 up from the bottom one. At a height of
// 1080 they are 27, 81, 1052 and 998, so row 2 is the outermost of the bottom band. The height
// must not be zero, as height - 1 would wrap; FindLuminanceSource turns such a texture away first.
UINT SampleRow(UINT i, UINT height) {
    const UINT m = i < 2 ? i : i - 2;
    const UINT k = std::min(((2 * m + 1) * height) / 40, height - 1);
    return i < 2 ? k : height - 1 - k;
}

}  // namespace

// The exchange shows whether this call is the one that turned sampling on; enabling twice leaves
// the state alone. Turning it off clears the readings at once, and LuminanceOutputReady resets
// what the sampler still holds when the next frame comes.
void D3D11VideoOutput::SetLuminanceSampling(bool enabled) {
    const bool was = Luminance.SamplingEnabled.exchange(enabled);
    if (enabled) {
        if (!was && !Luminance.Measured) Luminance.State = LuminanceState::AwaitingOutput;
        return;
    }
    Luminance.ClearReadings();
    Luminance.State = LuminanceState::Disabled;
}

void D3D11VideoOutput::ResetLuminanceSampler() { Luminance.Reset(); }

// What one sampling step found of the frame: the content's transfer codes, the texture
// it samples and how that texture's pixels decode.
struct D3D11VideoOutput::LuminanceSource {
    std::int32_t InputTransfer = 0;
    std::int32_t OutputTransfer = 0;
    bool PqOutput = false;
    ComPtr<ID3D11Texture2D> Texture;
    D3D11_TEXTURE2D_DESC Desc = {};
    LuminanceDecodeMode Mode = LuminanceDecodeMode::None;
    // Differs from Desc.Format only for the 10-bit texture, whose staging copy is typeless.
    DXGI_FORMAT StagingFormat = DXGI_FORMAT_UNKNOWN;

    // What the sampler reports it sampled; a reset clears it, so each is written again after one.
    void RecordSource(LuminanceSampler& s) const {
        s.InputTransfer = InputTransfer;
        s.OutputTransfer = OutputTransfer;
        s.PqOutput = PqOutput;
    }
    void RecordTexture(LuminanceSampler& s) const {
        s.SourceFormat = Desc.Format;
        s.SourceWidth = Desc.Width;
        s.SourceHeight = Desc.Height;
    }
    void RecordMode(LuminanceSampler& s) const {
        s.DecodeMode = Mode;
        RecordTexture(s);
        RecordSource(s);
    }
};

// Each helper returns false to end the step for this frame. There is one staging texture, so the
// previous copy is read back before a new one may be made, and a reading therefore describes an
// earlier frame than the one just composed. The source and mode come first because the readback
// decodes with them.
void D3D11VideoOutput::SampleFrameLuminance() {
    if (!LuminanceOutputReady()) return;
    LuminanceSource source;
    if (!FindLuminanceSource(source)) return;
    // Tested after FindLuminanceSource, so the reported transfers and texture size stay current
    // during a back-off. Zero means that no back-off is running.
    if (Luminance.RetryTick != 0 && Ticks.Now() < Luminance.RetryTick) return;  // backing off
    if (!ChooseLuminanceDecodeMode(source)) return;
    if (!ReadBackLuminance(source)) return;
    const std::uint64_t now = Ticks.Now();
    if (!LuminanceCopyDue(now)) return;
    if (!EnsureLuminanceStaging(source, now)) return;
    CopyLuminanceSamples(source, now);
}

bool D3D11VideoOutput::LuminanceOutputReady() {
    LuminanceSampler& s = Luminance;
    if (!s.SamplingEnabled.load()) {
        // Resets only when something is held, so frames with sampling off cost no more than these
        // tests.
        if (s.CopyPending || s.Staging != nullptr || s.RetryTick != 0 || s.Measured) ResetLuminanceSampler();
        s.State = LuminanceState::Disabled;
        return false;
    }
    if (Devices.HostDevice == nullptr || Devices.HostContext == nullptr || Devices.CompositionTarget == nullptr ||
        Devices.SwapChainWidth == 0 || Devices.SwapChainHeight == 0) {
        if (s.CopyPending || s.Staging != nullptr) ResetLuminanceSampler();
        s.State = LuminanceState::AwaitingOutput;
        return false;
    }
    return true;
}

// The low byte of the content format is the input transfer and the next byte the output transfer:
// 0x0302 gives input 2 and output 3, the HLG value.
bool D3D11VideoOutput::FindLuminanceSource(LuminanceSource& source) {
    LuminanceSampler& s = Luminance;
    const std::uint32_t contentFormat = Callbacks.ContentFormat.load();
    source.InputTransfer = static_cast<std::int32_t>(contentFormat & 0xFF);
    source.OutputTransfer = static_cast<std::int32_t>((contentFormat >> 8) & 0xFF);
    source.PqOutput = Devices.IsPq();
    source.RecordSource(s);

    // With PQ output the back buffer is sampled when it has a target; otherwise the composition
    // target is.
    ID3D11RenderTargetView* view = source.PqOutput && Devices.BackBufferTarget != nullptr
                                       ? Devices.BackBufferTarget.Get()
                                       : Devices.CompositionTarget.Get();
    ComPtr<ID3D11Resource> resource;
    view->GetResource(&resource);
    // A missing resource becomes E_POINTER, so it takes the same failure path as a resource that
    // is no 2D texture.
    const HRESULT viewResult = resource == nullptr ? E_POINTER : resource.As(&source.Texture);
    if (FAILED(viewResult)) {
        if (s.CopyPending || s.Staging != nullptr || s.Measured) ResetLuminanceSampler();
        s.LastResult = viewResult;
        s.State = LuminanceState::AwaitingOutput;
        return false;
    }

    source.Texture->GetDesc(&source.Desc);
    source.RecordTexture(s);
    // A zero size would make the sample positions wrap, and single pixels cannot be copied out of
    // a multisampled texture into the single-sampled staging one.
    if (source.Desc.Width == 0 || source.Desc.Height == 0 || source.Desc.SampleDesc.Count != 1) {
        MarkLuminanceUnsampleable(source);
        return false;
    }
    return true;
}

void D3D11VideoOutput::MarkLuminanceUnsampleable(const LuminanceSource& source) {
    LuminanceSampler& s = Luminance;
    // The reset must come first: it clears the source fields that are recorded next, and the
    // result, retry time and state set below have to outlast it.
    ResetLuminanceSampler();
    source.RecordTexture(s);
    source.RecordSource(s);
    s.LastResult = E_INVALIDARG;
    s.RetryTick = Ticks.Now() + kUnsampleableBackOffMs;
    s.State = LuminanceState::UnsupportedFormat;
}

bool D3D11VideoOutput::ChooseLuminanceDecodeMode(LuminanceSource& source) {
    source.StagingFormat = source.Desc.Format;
    switch (source.Desc.Format) {
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            // HLG is chosen only when the output is not PQ and the content's output transfer is 3.
            // With PQ output the same transfer value still decodes as PQ.
            source.Mode = !source.PqOutput && source.OutputTransfer == kTransferHlg ? LuminanceDecodeMode::Hlg10
                                                                                    : LuminanceDecodeMode::Pq10;
            // A copy may cross formats of one typeless family, so the 10-bit pixels arrive bit for
            // bit.
            source.StagingFormat = DXGI_FORMAT_R10G10B10A2_TYPELESS;
            break;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            source.Mode = LuminanceDecodeMode::LinearFp16;
            break;
        // Mapped memory holds the stored bytes without any sRGB conversion, so both formats decode
        // alike.
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            source.Mode = LuminanceDecodeMode::Srgb8;
            break;
        default:
            MarkLuminanceUnsampleable(source);
            return false;
    }
    // A pending copy in another format must not be decoded with the new mode, and
    // EnsureLuminanceStaging creates a texture only when there is none.
    if (Luminance.Staging != nullptr && Luminance.StagingFormat != source.StagingFormat) ResetLuminanceSampler();
    source.RecordMode(Luminance);
    return true;
}

// Returns true also when there is nothing to read or the GPU is still busy; only a failed map ends
// the step. LuminanceCopyDue then decides whether another copy may follow.
bool D3D11VideoOutput::ReadBackLuminance(const LuminanceSource& source) {
    LuminanceSampler& s = Luminance;
    if (!s.CopyPending || s.Staging == nullptr) return true;
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // DO_NOT_WAIT makes a busy GPU answer with WAS_STILL_DRAWING; without it the map would stall
    // the frame while RenderMutex is held.
    const HRESULT mapResult =
        Platform.Map(Devices.HostContext.Get(), s.Staging.Get(), D3D11_MAP_READ, D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
    s.LastResult = mapResult;
    if (mapResult == DXGI_ERROR_WAS_STILL_DRAWING) {
        s.BusyCount.fetch_add(1);
        s.State = LuminanceState::MapPending;
        // CopyPending stays set, so the same copy is tried again on the next frame.
        return true;
    }
    if (FAILED(mapResult)) {
        s.Failures.fetch_add(1);
        ResetLuminanceSampler();
        source.RecordMode(s);
        // Written a second time because the reset came between.
        s.LastResult = mapResult;
        s.RetryTick = Ticks.Now() + kFailureBackOffMs;
        s.State = LuminanceState::MapFailed;
        return false;
    }
    // RowPitch goes along because the driver may pad the rows beyond four pixels.
    const RegionLuminance bands = MeasureRegionLuminance(mapped.pData, mapped.RowPitch, source.Mode);
    // Needed before the next copy, since the GPU cannot write to a mapped texture.
    Devices.HostContext->Unmap(s.Staging.Get(), 0);
    s.CopyPending = false;
    if (bands.Valid) {
        s.LastResult = S_OK;
        s.Top = SmoothLuminance(s.Top, bands.Top);
        s.Bottom = SmoothLuminance(s.Bottom, bands.Bottom);
        s.Measured = true;
        s.Samples.fetch_add(1);
        s.RetryTick = 0;
        s.State = LuminanceState::Ready;
    } else {
        // Unlike a failed map this keeps the staging texture and the earlier smoothed bands; only
        // the retry time holds back the next copy.
        s.LastResult = E_INVALIDARG;
        s.Failures.fetch_add(1);
        s.RetryTick = Ticks.Now() + kFailureBackOffMs;
        s.State = LuminanceState::MapFailed;
    }
    return true;
}

bool D3D11VideoOutput::LuminanceCopyDue(std::uint64_t now) {
    LuminanceSampler& s = Luminance;
    if (s.CopyPending) {
        s.State = LuminanceState::MapPending;
        return false;
    }
    // Catches a back-off that ReadBackLuminance set in this same step, after the earlier test had
    // passed.
    if (s.RetryTick != 0 && now < s.RetryTick) return false;
    // With the last copy at tick 1000, tick 1149 is too early and tick 1150 is due.
    if (now - s.LastCopyTick < kCopySpacingMs) {
        if (s.Measured) s.State = LuminanceState::Ready;
        return false;
    }
    return true;
}

// The texture is kept from copy to copy until a reset, so creation is normally paid once for each
// format.
bool D3D11VideoOutput::EnsureLuminanceStaging(const LuminanceSource& source, std::uint64_t now) {
    LuminanceSampler& s = Luminance;
    if (s.Staging != nullptr) return true;
    D3D11_TEXTURE2D_DESC stagingDesc = {};
    // One pixel for each sample: four columns by four rows.
    stagingDesc.Width = 4;
    stagingDesc.Height = 4;
    stagingDesc.MipLevels = 1;
    stagingDesc.ArraySize = 1;
    stagingDesc.Format = source.StagingFormat;
    stagingDesc.SampleDesc.Count = 1;
    stagingDesc.Usage = D3D11_USAGE_STAGING;
    stagingDesc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    const HRESULT hr = Devices.HostDevice->CreateTexture2D(&stagingDesc, nullptr, &s.Staging);
    if (FAILED(hr)) {
        s.Staging.Reset();
        s.LastResult = hr;
        s.Failures.fetch_add(1);
        s.RetryTick = now + kFailureBackOffMs;
        s.State = LuminanceState::StagingCreateFailed;
        return false;
    }
    s.StagingFormat = source.StagingFormat;
    return true;
}

void D3D11VideoOutput::CopyLuminanceSamples(const LuminanceSource& source, std::uint64_t now) {
    LuminanceSampler& s = Luminance;
    // Unbinds the texture about to be read in case it is still the render target. Whatever draws
    // next must bind its own target.
    Devices.HostContext->OMSetRenderTargets(0, nullptr, nullptr);
    for (UINT i = 0; i < 4; ++i) {
        const UINT y = SampleRow(i, source.Desc.Height);
        for (UINT j = 0; j < 4; ++j) {
            const UINT x = SampleColumn(j, source.Desc.Width);
            // The right, bottom and back edges are exclusive, so the box holds exactly one pixel.
            const D3D11_BOX box = {x, y, 0, x + 1, y + 1, 1};
            // Sample (j, i) lands in staging column j, row i: rows 0 and 1 hold the top band, rows
            // 2 and 3 the bottom.
            Devices.HostContext->CopySubresourceRegion(s.Staging.Get(), 0, j, i, 0, source.Texture.Get(), 0, &box);
        }
    }
    // The copies are only queued here; ReadBackLuminance collects them on a later frame.
    s.CopyPending = true;
    s.LastCopyTick = now;
    s.LastResult = S_OK;
    s.State = LuminanceState::MapPending;
}
