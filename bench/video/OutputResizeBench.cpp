// The resize path's own cost against the bare calls it must make, paired in the same run:
// a Resize with nothing to change (GetClientRect, MonitorFromWindow) and a forced display
// probe (the DXGI description of the window's output and its display configuration).
// A real resize redraws the last frame, so it is timed where frames run: FramePathBench.cpp.
#include "BenchClock.h"

#include "video/D3D11VideoOutput.h"

#include <windows.h>
#include <dxgi1_6.h>
#include <wrl/client.h>

#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Opens one output session on a 640 x 360 child window and times two kinds of Resize against
// hand-written system calls. MakeSurface returns the child and hands its popup parent back through
// the reference; main destroys the parent, and Windows takes the child down with it. Each timed
// lambda returns a success flag: the output's side reads it from Status after the call, the bare
// side from the system's return values. The factory for BareProbe is made once, before its rounds,
// so the cost of making it stays out of the comparison.
HWND MakeSurface(HWND& host) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Z9ResizeBench";
    RegisterClassW(&windowClass);
    host = CreateWindowExW(0, L"Z9ResizeBench", L"bench", WS_POPUP | WS_VISIBLE, 0, 0, 640, 360, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    return CreateWindowExW(0, L"Z9ResizeBench", L"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 360, host, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// What a probe must ask the system at the least, on a cached factory.
bool BareProbe(IDXGIFactory1* factory, HWND surface) {
    const HMONITOR monitor = MonitorFromWindow(surface, MONITOR_DEFAULTTONEAREST);
    // A DXGI factory keeps the adapter list it was made with, and IsCurrent turns false once that
    // list is out of date. The round then fails instead of timing a new factory.
    if (!factory->IsCurrent()) return false;
    ComPtr<IDXGIAdapter1> adapter;
    ComPtr<IDXGIOutput> output;
    DXGI_OUTPUT_DESC desc = {};
    // The order matters: each call needs the pointer filled by the one before it, and || stops at
    // the first failure. Just output 0 of adapter 0 is tried, so a surface on another monitor
    // returns false.
    if (FAILED(factory->EnumAdapters1(0, &adapter)) || FAILED(adapter->EnumOutputs(0, &output)) ||
        FAILED(output->GetDesc(&desc)) || desc.Monitor != monitor) {
        return false;
    }
    ComPtr<IDXGIOutput6> output6;
    DXGI_OUTPUT_DESC1 desc1 = {};
    if (FAILED(output.As(&output6)) || FAILED(output6->GetDesc1(&desc1))) return false;
    MONITORINFOEXW info = {};
    // The size tells GetMonitorInfoW that this is the EX form, which has room for the device name.
    info.cbSize = sizeof(info);
    UINT32 paths = 0;
    UINT32 modes = 0;
    if (!GetMonitorInfoW(monitor, &info) || GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes) != 0) {
        return false;
    }
    std::vector<DISPLAYCONFIG_PATH_INFO> pathInfo(paths);
    std::vector<DISPLAYCONFIG_MODE_INFO> modeInfo(modes);
    // Both counts go in as capacities and come back as the numbers filled. If the display setup
    // grows after the size query, this call fails and so does the probe.
    if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths, pathInfo.data(), &modes, modeInfo.data(), nullptr) != 0) {
        return false;
    }
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source = {};
    source.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    source.header.size = sizeof(source);
    source.header.adapterId = pathInfo[0].sourceInfo.adapterId;
    source.header.id = pathInfo[0].sourceInfo.id;
    DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO color = {};
    color.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_ADVANCED_COLOR_INFO;
    color.header.size = sizeof(color);
    color.header.adapterId = pathInfo[0].targetInfo.adapterId;
    color.header.id = pathInfo[0].targetInfo.id;
    DISPLAYCONFIG_SDR_WHITE_LEVEL white = {};
    // Copying the header keeps the target's adapter and id; type and size must then be replaced,
    // since they describe the other structure.
    white.header = color.header;
    white.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL;
    white.header.size = sizeof(white);
    DisplayConfigGetDeviceInfo(&color.header);  // both fail under Wine (87), as in the product
    DisplayConfigGetDeviceInfo(&white.header);
    // The source name alone decides the result, so a system without the two colour queries can
    // still complete a round.
    return DisplayConfigGetDeviceInfo(&source.header) == 0;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    HWND host = nullptr;
    const HWND surface = MakeSurface(host);
    D3D11VideoOutput output;
    std::wstring error;
    if (!output.Initialize(surface, error)) {
        summary.Goal("output session", "failed", "opens", false);
        return summary.Finish();
    }
    summary.Goal("probe under Wine", output.Status().Display.ProbeFresh ? "fresh" : "not fresh", "fresh",
                 output.Status().Display.ProbeFresh);

    const z9bench::Paired noop = z9bench::RunPairs(
        31, 2000,
        [&] {
            output.Resize(false);
            return !output.Status().Resize.InProgress;
        },
        [&] {
            RECT client = {};
            return GetClientRect(surface, &client) && MonitorFromWindow(surface, MONITOR_DEFAULTTONEAREST) != nullptr;
        });
    summary.Ratio("Resize with nothing to change vs GetClientRect + MonitorFromWindow", noop, 2.0);

    ComPtr<IDXGIFactory1> factory;
    CreateDXGIFactory1(IID_PPV_ARGS(&factory));
    const z9bench::Paired probe = z9bench::RunPairs(
        21, 50,
        [&] {
            output.Resize(true);
            return output.Status().Display.ProbeFresh;
        },
        [&] { return BareProbe(factory.Get(), surface); });
    summary.Ratio("Resize with a forced probe vs the probe's DXGI and display-configuration calls", probe, 1.3);

    // The session was opened on the child window, so it is closed while that window still exists.
    output.Shutdown();
    DestroyWindow(host);
    return summary.Finish();
}
