// Host RTX HDR: the TrueHDR video processor that turns libVLC's SDR frame into PQ BT.2020
// on the host device, once per requested generation. Runs where the frame is composed,
// under RenderMutex.
#include "video/D3D11VideoOutput.h"

#include "diagnostics/DiagnosticsSession.h"

using Microsoft::WRL::ComPtr;

namespace {

constexpr UINT kNvidiaVendor = 0x10DE;

}  // namespace

bool D3D11VideoOutput::RunHostHdr(std::uint64_t generation) {
    // An even generation means host HDR isn't requested. A generation that failed once is refused
    // from then on, so a broken setup isn't tried again for each frame; only a new generation
    // gives another try.
    if ((generation & 1) == 0 || !Devices.HdrColorSpaceApplied.load() || !Display.ProbeFresh.load() ||
        !Display.DisplayHdr.load() || Backdrop.FrameInvalid.load() || generation == HostHdr.FailedGeneration.load()) {
        return false;
    }
    const std::uint32_t contentFormat = Callbacks.ContentFormat.load();
    // The lowest byte holds the transfer of the input and the next byte that of the output: 0x0201
    // would give input 1 and output 2.
    const auto input = static_cast<TransferCode>(contentFormat & 0xFF);
    const auto output = static_cast<TransferCode>((contentFormat >> 8) & 0xFF);
    if (input == TransferCode::Pq || input == TransferCode::Hlg || output != TransferCode::Srgb ||
        Shared.Format != DXGI_FORMAT_R8G8B8A8_UNORM || !Shared.KeyedSharing) {
        // Only plain SDR in keyed mode is processed; not worth a line.
        HostHdr.Error.store(E_NOINTERFACE);
        HostHdr.FailedGeneration.store(generation);
        return false;
    }
    // The processor is built with the first frame that needs it and kept for later ones. The flag
    // also selects the stage name in the log if the first conversion fails.
    const bool created = HostHdr.OutputSrv == nullptr;
    if (created) {
        const HRESULT hr = CreateHostHdrProcessor();
        if (FAILED(hr)) return FailHostHdr(generation, hr, L"initialize_or_first_blt");
    }
    ID3D11DeviceContext* context = Devices.HostContext.Get();
    ID3D11ShaderResourceView* none = nullptr;
    // A texture can't be read by a shader and written as a render target at once, so the shader
    // slot and the targets are unbound before the copy and the conversion.
    context->PSSetShaderResources(0, 1, &none);
    context->OMSetRenderTargets(0, nullptr, nullptr);
    context->CopyResource(HostHdr.InputTexture.Get(), Shared.Texture.Get());
    const HRESULT blt = Platform.BltTrueHdr(HostHdr);
    // Any result but S_OK is a failure here, including other success codes; FailHostHdr stores
    // those as E_FAIL.
    if (blt != S_OK) return FailHostHdr(generation, blt, created ? L"initialize_or_first_blt" : L"blt");
    if (created && Configured.Diagnostics != nullptr && Configured.Diagnostics->IsEnabled()) {
        Configured.Diagnostics->Log(
            L"HOST_HDR_FIRST_BLT | input=RGB8 | output=RGB10_PQ_BT2020 | nvidia_extension=accepted | "
            L"pixels=unverified");
    }
    // If another generation was requested during the conversion, the result is refused, though the
    // processor is kept.
    return generation == HostHdr.RequestGeneration.load();
}

// Ends host HDR for this generation and returns false, so RunHostHdr can return the call directly.
bool D3D11VideoOutput::FailHostHdr(std::uint64_t generation, HRESULT hr, const wchar_t* stage) {
    ReleaseHostHdrProcessor();
    const HRESULT error = FAILED(hr) ? hr : E_FAIL;
    HostHdr.Error.store(error);
    HostHdr.FailedGeneration.store(generation);
    if (Configured.Diagnostics != nullptr && Configured.Diagnostics->IsEnabled()) {
        // The cast to unsigned logs the code as a positive decimal number: E_FAIL, 0x80004005,
        // appears as 2147500037.
        Configured.Diagnostics->Log(std::wstring(L"HOST_HDR_FAILURE | stage=") + stage + L" | hr=" +
                                    std::to_wstring(static_cast<std::uint32_t>(error)) + L" | sdr_retained=1");
    }
    return false;
}

// Checks the device and the frame, then creates the input copy, the output texture and its view
// before opening the processor. A failure part way leaves earlier pieces in HostHdr; RunHostHdr
// passes each failure to FailHostHdr, which releases them.
HRESULT D3D11VideoOutput::CreateHostHdrProcessor() {
    if (Devices.HostDevice == nullptr || Devices.HostContext == nullptr || Shared.Texture == nullptr ||
        Frames.PqToScRgbShader == nullptr || Backdrop.PqToBackdropShader == nullptr ||
        !Devices.HdrColorSpaceApplied.load()) {
        return E_NOINTERFACE;
    }
    ComPtr<IDXGIDevice> dxgiDevice;
    ComPtr<IDXGIAdapter> adapter;
    DXGI_ADAPTER_DESC adapterDesc = {};
    // The adapter is reached through the host device, so the vendor checked is that of the GPU
    // doing the work, even on a machine with several.
    if (FAILED(Devices.HostDevice.As(&dxgiDevice)) || FAILED(dxgiDevice->GetAdapter(&adapter)) ||
        FAILED(Platform.GetAdapterDesc(adapter.Get(), &adapterDesc)) || adapterDesc.VendorId != kNvidiaVendor) {
        return E_NOINTERFACE;
    }
    D3D11_TEXTURE2D_DESC frame = {};
    Shared.Texture->GetDesc(&frame);
    if (frame.Format != DXGI_FORMAT_R8G8B8A8_UNORM || frame.Width == 0 || frame.Height == 0 ||
        frame.SampleDesc.Count != 1) {
        return E_INVALIDARG;
    }
    // Starts from the shared texture's own description, because CopyResource needs equal
    // dimensions and compatible formats. The sharing flags are dropped, as this copy stays on the
    // host device.
    D3D11_TEXTURE2D_DESC inputDesc = frame;
    inputDesc.MipLevels = 1;
    inputDesc.ArraySize = 1;
    inputDesc.Usage = D3D11_USAGE_DEFAULT;
    inputDesc.BindFlags = D3D11_BIND_RENDER_TARGET;
    inputDesc.CPUAccessFlags = 0;
    inputDesc.MiscFlags = 0;
    // Copied after the input changes, so both textures have the same size. Only the output is read
    // by a shader afterwards, hence the extra bind flag.
    D3D11_TEXTURE2D_DESC outputDesc = inputDesc;
    outputDesc.Format = DXGI_FORMAT_R10G10B10A2_UNORM;
    outputDesc.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
    HRESULT hr = Devices.HostDevice->CreateTexture2D(&inputDesc, nullptr, &HostHdr.InputTexture);
    if (SUCCEEDED(hr)) hr = Devices.HostDevice->CreateTexture2D(&outputDesc, nullptr, &HostHdr.OutputTexture);
    if (SUCCEEDED(hr))
        hr = Devices.HostDevice->CreateShaderResourceView(HostHdr.OutputTexture.Get(), nullptr, &HostHdr.OutputSrv);
    if (FAILED(hr)) return hr;
    return Platform.OpenTrueHdrProcessor(Devices.HostDevice.Get(), Devices.HostContext.Get(), HostHdr);
}

void D3D11VideoOutput::ReleaseHostHdrProcessor() { HostHdr.Release(); }
