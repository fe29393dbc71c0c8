// The chrome luminance sampler of the output: one step per composed frame, under
// RenderMutex, and the switch the main window turns it on and off with.
#include "video/D3D11VideoOutput.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace {

constexpr std::uint64_t kCopySpacingMs = 150;
constexpr std::uint64_t kFailureBackOffMs = 1000;
constexpr std::uint64_t kUnsampleableBackOffMs = 2000;
constexpr std::int32_t kTransferHlg = 3;

// Column j and row i of the source for staging pixel (i, j): the columns at 1/8, 3/8, 5/8
// and 7/8 of the width, the top band at 1/40 and 3/40 of the height, the bottom mirrored.
UINT SampleColumn(UINT j, UINT width) { return std::min(((2 * j + 1) * width) / 8, width - 1); }
UINT SampleRow(UINT i, UINT height) {
    const UINT m = i < 2 ? i : i - 2;
    const UINT k = std::min(((2 * m + 1) * height) / 40, height - 1);
    return i < 2 ? k : height - 1 - k;
}

}  // namespace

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

void D3D11VideoOutput::SampleFrameLuminance() {
    LuminanceSampler& s = Luminance;
    if (!s.SamplingEnabled.load()) {
        if (s.CopyPending || s.Staging != nullptr || s.RetryTick != 0 || s.Measured) ResetLuminanceSampler();
        s.State = LuminanceState::Disabled;
        return;
    }
    if (Devices.HostDevice == nullptr || Devices.HostContext == nullptr || Devices.CompositionTarget == nullptr ||
        Devices.SwapChainWidth == 0 || Devices.SwapChainHeight == 0) {
        if (s.CopyPending || s.Staging != nullptr) ResetLuminanceSampler();
        s.State = LuminanceState::AwaitingOutput;
        return;
    }

    const std::uint32_t contentFormat = Callbacks.ContentFormat.load();
    const std::int32_t inputTransfer = static_cast<std::int32_t>(contentFormat & 0xFF);
    const std::int32_t outputTransfer = static_cast<std::int32_t>((contentFormat >> 8) & 0xFF);
    const bool pqOutput = Devices.IsPq();
    auto recordSource = [&] {
        s.InputTransfer = inputTransfer;
        s.OutputTransfer = outputTransfer;
        s.PqOutput = pqOutput;
    };
    recordSource();

    ID3D11RenderTargetView* view = pqOutput && Devices.BackBufferTarget != nullptr ? Devices.BackBufferTarget.Get()
                                                                                   : Devices.CompositionTarget.Get();
    ComPtr<ID3D11Resource> resource;
    view->GetResource(&resource);
    ComPtr<ID3D11Texture2D> texture;
    const HRESULT viewResult = resource == nullptr ? E_POINTER : resource.As(&texture);
    if (FAILED(viewResult)) {
        if (s.CopyPending || s.Staging != nullptr || s.Measured) ResetLuminanceSampler();
        s.LastResult = viewResult;
        s.State = LuminanceState::AwaitingOutput;
        return;
    }

    D3D11_TEXTURE2D_DESC desc = {};
    texture->GetDesc(&desc);
    auto recordTexture = [&] {
        s.SourceFormat = desc.Format;
        s.SourceWidth = desc.Width;
        s.SourceHeight = desc.Height;
    };
    recordTexture();
    auto unsampleable = [&] {
        ResetLuminanceSampler();
        recordTexture();
        recordSource();
        s.LastResult = E_INVALIDARG;
        s.RetryTick = Ticks.Now() + kUnsampleableBackOffMs;
        s.State = LuminanceState::UnsupportedFormat;
    };
    if (desc.Width == 0 || desc.Height == 0 || desc.SampleDesc.Count != 1) {
        unsampleable();
        return;
    }
    if (s.RetryTick != 0 && Ticks.Now() < s.RetryTick) return;

    LuminanceDecodeMode mode = LuminanceDecodeMode::None;
    DXGI_FORMAT stagingFormat = desc.Format;
    switch (desc.Format) {
        case DXGI_FORMAT_R10G10B10A2_UNORM:
            mode = !pqOutput && outputTransfer == kTransferHlg ? LuminanceDecodeMode::Hlg10 : LuminanceDecodeMode::Pq10;
            stagingFormat = DXGI_FORMAT_R10G10B10A2_TYPELESS;
            break;
        case DXGI_FORMAT_R16G16B16A16_FLOAT:
            mode = LuminanceDecodeMode::LinearFp16;
            break;
        case DXGI_FORMAT_R8G8B8A8_UNORM:
        case DXGI_FORMAT_R8G8B8A8_UNORM_SRGB:
            mode = LuminanceDecodeMode::Srgb8;
            break;
        default:
            unsampleable();
            return;
    }
    if (s.Staging != nullptr && s.StagingFormat != stagingFormat) ResetLuminanceSampler();
    auto recordMode = [&] {
        s.DecodeMode = mode;
        recordTexture();
        recordSource();
    };
    recordMode();

    if (s.CopyPending && s.Staging != nullptr) {
        D3D11_MAPPED_SUBRESOURCE mapped = {};
        const HRESULT mapResult = Platform.Map(Devices.HostContext.Get(), s.Staging.Get(), D3D11_MAP_READ,
                                               D3D11_MAP_FLAG_DO_NOT_WAIT, &mapped);
        s.LastResult = mapResult;
        if (mapResult == DXGI_ERROR_WAS_STILL_DRAWING) {
            s.BusyCount.fetch_add(1);
            s.State = LuminanceState::MapPending;
        } else if (FAILED(mapResult)) {
            s.Failures.fetch_add(1);
            ResetLuminanceSampler();
            recordMode();
            s.LastResult = mapResult;
            s.RetryTick = Ticks.Now() + kFailureBackOffMs;
            s.State = LuminanceState::MapFailed;
            return;
        } else {
            const RegionLuminance bands = MeasureRegionLuminance(mapped.pData, mapped.RowPitch, mode);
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
                s.LastResult = E_INVALIDARG;
                s.Failures.fetch_add(1);
                s.RetryTick = Ticks.Now() + kFailureBackOffMs;
                s.State = LuminanceState::MapFailed;
            }
        }
    }

    const std::uint64_t now = Ticks.Now();
    if (s.CopyPending) {
        s.State = LuminanceState::MapPending;
        return;
    }
    if (s.RetryTick != 0 && now < s.RetryTick) return;
    if (now - s.LastCopyTick < kCopySpacingMs) {
        if (s.Measured) s.State = LuminanceState::Ready;
        return;
    }

    if (s.Staging == nullptr) {
        D3D11_TEXTURE2D_DESC stagingDesc = {};
        stagingDesc.Width = 4;
        stagingDesc.Height = 4;
        stagingDesc.MipLevels = 1;
        stagingDesc.ArraySize = 1;
        stagingDesc.Format = stagingFormat;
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
            return;
        }
        s.StagingFormat = stagingFormat;
    }

    Devices.HostContext->OMSetRenderTargets(0, nullptr, nullptr);
    for (UINT i = 0; i < 4; ++i) {
        const UINT y = SampleRow(i, desc.Height);
        for (UINT j = 0; j < 4; ++j) {
            const UINT x = SampleColumn(j, desc.Width);
            const D3D11_BOX box = {x, y, 0, x + 1, y + 1, 1};
            Devices.HostContext->CopySubresourceRegion(s.Staging.Get(), 0, j, i, 0, texture.Get(), 0, &box);
        }
    }
    s.CopyPending = true;
    s.LastCopyTick = now;
    s.LastResult = S_OK;
    s.State = LuminanceState::MapPending;
}
