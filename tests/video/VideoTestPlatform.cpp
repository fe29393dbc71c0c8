/*
 * Supplies the out-of-line parts of the video tests: capturing a back buffer into a present
 * record, setting up a display carrier, breaking one shader entry point and opening the windows to
 * render into. The capture runs inside the platform's Present, before the frame is handed on. The
 * carrier setup changes both the given platform and a process-wide environment variable, so it has
 * to come before the session that reads them.
 */
#include "VideoTestPlatform.h"

namespace z9test {

namespace {

const wchar_t* RegisterTestClass() {
    // The static initializer runs once per process, so later windows reuse the class instead of
    // registering its name again.
    static const wchar_t* name = [] {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"Z9VideoTestWindow";
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        RegisterClassW(&windowClass);
        return L"Z9VideoTestWindow";
    }();
    return name;
}

}  // namespace

// Any failure returns the record still empty, with an unknown format and zero size, since those
// fields are filled in only after the copy succeeds.
VideoTestPlatform::PresentCall VideoTestPlatform::ReadBackBuffer(IDXGISwapChain1* swapChain) {
    PresentCall call;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> backBuffer;
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    if (FAILED(swapChain->GetBuffer(0, IID_PPV_ARGS(&backBuffer))) ||
        FAILED(swapChain->GetDevice(IID_PPV_ARGS(&device)))) {
        return call;
    }
    D3D11_TEXTURE2D_DESC desc = {};
    backBuffer->GetDesc(&desc);
    // The CPU cannot map the back buffer itself, and a staging texture may carry no bind flags.
    desc.Usage = D3D11_USAGE_STAGING;
    desc.BindFlags = 0;
    desc.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    desc.MiscFlags = 0;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&desc, nullptr, &staging))) return call;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(&context);
    context->CopyResource(staging.Get(), backBuffer.Get());
    D3D11_MAPPED_SUBRESOURCE mapped = {};
    // Waits for the copy to finish. It calls the context directly, so MapAnswer and MapsThatWait
    // are not involved.
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return call;
    // Half-float pixels take 8 bytes and others count as 4: a 320-pixel row is 2560 or 1280 bytes.
    const UINT rowBytes = desc.Width * (desc.Format == DXGI_FORMAT_R16G16B16A16_FLOAT ? 8 : 4);
    const auto* rows = static_cast<const std::uint8_t*>(mapped.pData);
    for (UINT y = 0; y < desc.Height; ++y) {
        // RowPitch may exceed rowBytes, so stepping by it while copying only rowBytes drops the
        // padding.
        call.Pixels.insert(call.Pixels.end(), rows + y * mapped.RowPitch, rows + y * mapped.RowPitch + rowBytes);
    }
    context->Unmap(staging.Get(), 0);
    call.Format = desc.Format;
    call.Width = desc.Width;
    call.Height = desc.Height;
    return call;
}

const std::set<DXGI_COLOR_SPACE_TYPE>& EveryCarrierSpace() {
    static const std::set<DXGI_COLOR_SPACE_TYPE> spaces = {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                                                           DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709,
                                                           DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709};
    return spaces;
}

void ArrangeCarrier(VideoTestPlatform& platform, OutputCarrier carrier) {
    platform.HdrDisplay = carrier != OutputCarrier::Sdr;
    platform.PresentableSpaces = EveryCarrierSpace();
    // A null value deletes the variable, clearing a "0" left by an earlier scRGB test.
    SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", carrier == OutputCarrier::ScRgb ? L"0" : nullptr);
}

VideoShaderSources WithoutEntry(VideoShaderSource VideoShaderSources::*source, const std::string& entry) {
    VideoShaderSources sources = VideoShaderSources::Product();
    std::string& text = (sources.*source).Text;
    // Resuming at the same position cannot loop forever: "main(" has become "mainGone(", which no
    // longer matches.
    for (std::size_t at = text.find(entry + "("); at != std::string::npos; at = text.find(entry + "(", at)) {
        text.replace(at, entry.size(), entry + "Gone");
    }
    return sources;
}

SurfaceWindow::SurfaceWindow(int width, int height) {
    RECT frame = {0, 0, width, height};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    HostHandle = CreateWindowExW(0, RegisterTestClass(), L"video test", WS_POPUP | WS_VISIBLE, 0, 0,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    SurfaceHandle = CreateWindowExW(0, RegisterTestClass(), L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, HostHandle,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
}

SurfaceWindow::~SurfaceWindow() {
    // Destroying the host also destroys its child surface.
    if (HostHandle != nullptr) DestroyWindow(HostHandle);
}

}  // namespace z9test
