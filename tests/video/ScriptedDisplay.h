// A video test platform whose display probe answers from a script: the monitor under the
// window, the output's description, the factory's answers and the display configuration
// (paths, advanced colour, SDR white level), each call counted. The DXGI objects stay the
// real ones; only their answers change. Also the swap chain's resize and back-buffer
// answers, and a log capture that turns diagnostics on and reads the lines back.
#pragma once

#include "../diagnostics/LogFileText.h"
#include "ManualClock.h"
#include "VideoTestPlatform.h"

#include "diagnostics/DiagnosticsSession.h"

#include <cstring>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace z9test {

inline HMONITOR FakeMonitor(std::uintptr_t value) { return reinterpret_cast<HMONITOR>(value); }

class ScriptedDisplay : public VideoTestPlatform {
public:
    struct Monitor {
        DXGI_COLOR_SPACE_TYPE ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709;
        float MaxLuminance = 270.0f;
        UINT BitsPerColor = 8;
        UINT32 AdvancedColorValue = 0x1;  // bit 0 supported, bit 1 enabled
        ULONG SdrWhiteLevel = 1000;
    };

    HMONITOR Under = FakeMonitor(0x51);           // MonitorFromWindow's answer; null: none
    Monitor Display;                              // the description of whichever monitor is probed
    std::function<Monitor(HMONITOR)> PerMonitor;  // when set, the answer for each monitor
    bool OutputMatches = true;                    // the output reports Under as its monitor
    BOOL FactoryCurrent = TRUE;
    HRESULT FactoryResult = S_OK;
    HRESULT Output6Result = S_OK;
    HRESULT Desc1Result = S_OK;
    bool Desc1Throws = false;
    std::uint64_t Desc1AdvancesClockBy = 0;
    testsupport::ManualClock* Clock = nullptr;
    std::function<void()> OnIsCurrent;  // runs inside the probe, with the factory lock held

    UINT32 PathCount = 1;
    UINT32 ModeCount = 2;
    LONG QueryResult = ERROR_SUCCESS;
    LONG AdvancedColorResult = ERROR_SUCCESS;
    LONG SdrWhiteResult = ERROR_SUCCESS;
    UINT32 MatchingPath = 0;  // the path whose source is the monitor's device

    int FactoriesMade = 0;
    int ConfigQueries = 0;  // QueryDisplayConfig calls

    std::deque<HRESULT> ResizeResults;  // answers of the next ResizeBuffers calls; empty: real
    std::vector<std::pair<UINT, UINT>> Resizes;
    HRESULT BackBufferResult = S_OK;  // a failure refuses GetBuffer (the views)
    std::vector<std::pair<DXGI_HDR_METADATA_TYPE, DXGI_HDR_METADATA_HDR10>> MetadataSent;

    // Host RTX HDR: the adapter's vendor, and a video processor of ours whose blit fills
    // the output with one 10-bit code per channel (the real calls when FakeTrueHdr is off).
    std::optional<UINT> VendorId;
    bool FakeTrueHdr = false;
    HRESULT TrueHdrOpenResult = S_OK;
    std::deque<HRESULT> BltResults;  // answers of the next blits; empty: success
    UINT PqCode = 700;
    int TrueHdrOpens = 0;
    int Blts = 0;

    HMONITOR MonitorFromWindow(HWND) override { return Under; }
    BOOL ReadMonitorInfo(HMONITOR, MONITORINFOEXW* info) override {
        wcscpy_s(info->szDevice, L"\\\\.\\DISPLAY7");
        return TRUE;
    }
    BOOL IsCurrent(IDXGIFactory1*) override {
        if (OnIsCurrent) std::exchange(OnIsCurrent, nullptr)();
        return FactoryCurrent;
    }
    HRESULT CreateDxgiFactory(IDXGIFactory1** factory) override {
        ++FactoriesMade;
        if (FAILED(FactoryResult)) return FactoryResult;
        return SystemVideoOutputPlatform::CreateDxgiFactory(factory);
    }
    HRESULT GetOutputDesc(IDXGIOutput* output, DXGI_OUTPUT_DESC* desc) override {
        const HRESULT hr = SystemVideoOutputPlatform::GetOutputDesc(output, desc);
        if (SUCCEEDED(hr)) desc->Monitor = OutputMatches ? Under : FakeMonitor(0x99);
        return hr;
    }
    HRESULT QueryOutput6(IDXGIOutput* output, IDXGIOutput6** output6) override {
        if (FAILED(Output6Result)) return Output6Result;
        return SystemVideoOutputPlatform::QueryOutput6(output, output6);
    }
    HRESULT GetOutputDesc1(IDXGIOutput6* output, DXGI_OUTPUT_DESC1* desc) override {
        if (Desc1Throws) throw std::runtime_error("scripted");
        if (Clock != nullptr) Clock->Advance(Desc1AdvancesClockBy);
        if (FAILED(Desc1Result)) return Desc1Result;
        const HRESULT hr = SystemVideoOutputPlatform::GetOutputDesc1(output, desc);
        const Monitor m = Probed();
        desc->ColorSpace = m.ColorSpace;
        desc->MaxLuminance = m.MaxLuminance;
        desc->BitsPerColor = m.BitsPerColor;
        if (HdrDisplay) desc->ColorSpace = DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020;  // ArrangeCarrier's HDR
        return hr;
    }
    LONG GetDisplayConfigBufferSizes(UINT32* pathCount, UINT32* modeCount) override {
        *pathCount = PathCount;
        *modeCount = ModeCount;
        return ERROR_SUCCESS;
    }
    LONG QueryDisplayConfig(UINT32* pathCount, DISPLAYCONFIG_PATH_INFO* paths, UINT32*,
                            DISPLAYCONFIG_MODE_INFO*) override {
        ++ConfigQueries;
        if (QueryResult != ERROR_SUCCESS) return QueryResult;
        for (UINT32 i = 0; i < *pathCount; ++i) {
            paths[i].sourceInfo.id = i;
            paths[i].targetInfo.id = 100 + i;
        }
        return ERROR_SUCCESS;
    }
    LONG DisplayConfigGetDeviceInfo(DISPLAYCONFIG_DEVICE_INFO_HEADER* request) override {
        switch (request->type) {
            case DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME: {
                auto* source = reinterpret_cast<DISPLAYCONFIG_SOURCE_DEVICE_NAME*>(request);
                if (request->size != 84) return ERROR_INVALID_PARAMETER;
                wcscpy_s(source->viewGdiDeviceName,
                         request->id == MatchingPath ? L"\\\\.\\display7" : L"\\\\.\\DISPLAY2");
                return ERROR_SUCCESS;
            }
            case DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO:
                if (request->size != 32 || request->id != 100 + MatchingPath) return ERROR_INVALID_PARAMETER;
                if (AdvancedColorResult != ERROR_SUCCESS) return AdvancedColorResult;
                reinterpret_cast<DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO*>(request)->value = Probed().AdvancedColorValue;
                return ERROR_SUCCESS;
            case DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL:
                if (request->size != 24 || request->id != 100 + MatchingPath) return ERROR_INVALID_PARAMETER;
                if (SdrWhiteResult != ERROR_SUCCESS) return SdrWhiteResult;
                reinterpret_cast<DISPLAYCONFIG_SDR_WHITE_LEVEL*>(request)->SDRWhiteLevel = Probed().SdrWhiteLevel;
                return ERROR_SUCCESS;
            default:
                return ERROR_INVALID_PARAMETER;
        }
    }

    HRESULT ResizeBuffers(IDXGISwapChain1* swapChain, UINT width, UINT height) override {
        Resizes.emplace_back(width, height);
        if (!ResizeResults.empty()) {
            const HRESULT scripted = ResizeResults.front();
            ResizeResults.pop_front();
            if (scripted != S_OK) return scripted;
        }
        return SystemVideoOutputPlatform::ResizeBuffers(swapChain, width, height);
    }
    HRESULT GetBackBuffer(IDXGISwapChain1* swapChain, ID3D11Texture2D** buffer) override {
        if (FAILED(BackBufferResult)) return BackBufferResult;
        return SystemVideoOutputPlatform::GetBackBuffer(swapChain, buffer);
    }
    HRESULT SetHdrMetadata(IDXGISwapChain1*, DXGI_HDR_METADATA_TYPE type, UINT size, void* metadata) override {
        DXGI_HDR_METADATA_HDR10 record = {};
        if (metadata != nullptr && size == sizeof(record)) std::memcpy(&record, metadata, sizeof(record));
        MetadataSent.emplace_back(type, record);
        return S_OK;
    }

    HRESULT GetAdapterDesc(IDXGIAdapter* adapter, DXGI_ADAPTER_DESC* desc) override {
        const HRESULT hr = VideoTestPlatform::GetAdapterDesc(adapter, desc);
        if (SUCCEEDED(hr) && VendorId) desc->VendorId = *VendorId;
        return hr;
    }
    HRESULT OpenTrueHdrProcessor(ID3D11Device* device, ID3D11DeviceContext* context,
                                 HostHdrProcessing& processor) override {
        ++TrueHdrOpens;
        if (!FakeTrueHdr) return SystemVideoOutputPlatform::OpenTrueHdrProcessor(device, context, processor);
        return TrueHdrOpenResult;
    }
    HRESULT BltTrueHdr(HostHdrProcessing& processor) override {
        ++Blts;
        if (!FakeTrueHdr) return SystemVideoOutputPlatform::BltTrueHdr(processor);
        if (!BltResults.empty()) {
            const HRESULT scripted = BltResults.front();
            BltResults.pop_front();
            if (scripted != S_OK) return scripted;
        }
        Microsoft::WRL::ComPtr<ID3D11Device> device;
        processor.OutputTexture->GetDevice(&device);
        Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
        device->GetImmediateContext(&context);
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> target;
        const HRESULT hr = device->CreateRenderTargetView(processor.OutputTexture.Get(), nullptr, &target);
        if (FAILED(hr)) return hr;
        const float code = static_cast<float>(PqCode) / 1023.0f;
        const float value[4] = {code, code, code, 1.0f};
        context->ClearRenderTargetView(target.Get(), value);
        return S_OK;
    }

private:
    Monitor Probed() const { return PerMonitor ? PerMonitor(Under) : Display; }
};

// Diagnostics switched on for one test; Lines closes the session and reads its log.
class LogCapture {
public:
    LogCapture() { Session.ToggleFromHotkey(); }
    DiagnosticsSession* Get() { return &Session; }
    std::vector<std::wstring> Lines(const std::wstring& part) {
        const std::wstring path = Session.GetLogPath();
        Session.Close();
        std::vector<std::wstring> found;
        for (const std::wstring& line : ReadLogLines(path)) {
            const std::size_t at = line.find(part);
            if (at != std::wstring::npos) found.push_back(line.substr(at));
        }
        return found;
    }

private:
    DiagnosticsSession Session;
};

inline std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace z9test
