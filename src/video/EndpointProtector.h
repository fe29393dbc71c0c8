// The GPU endpoint protector: a short-lived child window laid exactly over the video
// surface that shows a copy of the current frame from a swap chain of its own, in the
// output's format, colour space and HDR10 metadata, while the main window leaves
// fullscreen. It takes no input: hit tests pass through it. D3D11VideoOutput makes, aligns
// and destroys it on the user-interface thread; one exists at a time.
#pragma once

#include <windows.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>

// The protector window's procedure: nothing is erased or painted, every hit test answers
// HTTRANSPARENT.
LRESULT CALLBACK GpuEndpointProtectorWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Registers the protector's window class once per process; false for the rest of the
// process when that failed.
bool RegisterEndpointProtectorClass();
inline constexpr wchar_t kEndpointProtectorClass[] = L"Z9IzevaVuvidaGpuEndpointProtector";

struct EndpointProtector {
    HWND Window = nullptr;  // null when there is none
    Microsoft::WRL::ComPtr<IDXGISwapChain1> SwapChain;
    bool Occluded = false;           // its last present reported DXGI_STATUS_OCCLUDED
    std::uint32_t PresentCount = 0;  // presents made again by alignment
};
