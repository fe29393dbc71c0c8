// The bare program the cold-start benchmark compares the player with: the least any
// faithful start must do before its first paint. It imports the DLLs the player imports,
// decodes the same 2048 x 1152 PNG (its resource 201) with GDI+, shows one window with a
// layered child over its client and renders the picture into that child three times, as
// the player renders its welcome art, before its message loop; it ends when the window is
// closed.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <d3d11.h>
#include <dwmapi.h>
#include <dxgi.h>
#include <roapi.h>
#include <shellapi.h>
#include <synchapi.h>
#include <winstring.h>
#include <winver.h>

#include <algorithm>
#include <gdiplus.h>

#include "common/TopDownDib.h"
#include "vlc/libvlc.h"

#include <cstdint>
#include <cstring>

namespace {

// One function of each DLL the player imports, so that the loader maps them all at start;
// volatile, so that the compiler keeps every entry.
const void* volatile kImports[] = {
    reinterpret_cast<const void*>(&RegCloseKey),
    reinterpret_cast<const void*>(&InitCommonControlsEx),
    reinterpret_cast<const void*>(&GetOpenFileNameW),
    reinterpret_cast<const void*>(&D3D11CreateDevice),
    reinterpret_cast<const void*>(&DwmFlush),
    reinterpret_cast<const void*>(&CreateDXGIFactory1),
    reinterpret_cast<const void*>(&Gdiplus::GdiplusStartup),
    reinterpret_cast<const void*>(&CoInitializeEx),
    reinterpret_cast<const void*>(&RoInitialize),
    reinterpret_cast<const void*>(&WindowsCreateString),
    reinterpret_cast<const void*>(&ShellExecuteW),
    reinterpret_cast<const void*>(&WaitOnAddress),
    reinterpret_cast<const void*>(&GetFileVersionInfoSizeW),
    reinterpret_cast<const void*>(&libvlc_get_version),
};

LRESULT CALLBACK BareProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The PNG bytes on a stream GDI+ may read lazily.
IStream* ResourceStream(HINSTANCE instance) {
    HRSRC found = FindResourceW(instance, MAKEINTRESOURCEW(201), RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    const DWORD size = found ? SizeofResource(instance, found) : 0;
    HGLOBAL block = bytes && size ? GlobalAlloc(GMEM_MOVEABLE, size) : nullptr;
    void* copy = block ? GlobalLock(block) : nullptr;
    if (!copy) return nullptr;
    std::memcpy(copy, bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) GlobalFree(block);
    return stream;
}

// The picture fitted into a window-sized top-down DIB, made opaque and pushed to `layered`.
bool RenderLayered(HWND layered, Gdiplus::Bitmap& picture) {
    RECT client{};
    GetClientRect(layered, &client);
    const int width = client.right, height = client.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = TopDownDibInfo(width, height);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool pushed = false;
    if (dib && bits) {
        HGDIOBJ previous = SelectObject(memory, dib);
        {
            Gdiplus::Graphics graphics(memory);
            graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
            graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
            const double scale = std::min(static_cast<double>(width) / picture.GetWidth(),
                                          static_cast<double>(height) / picture.GetHeight());
            const int drawnWidth = static_cast<int>(picture.GetWidth() * scale);
            const int drawnHeight = static_cast<int>(picture.GetHeight() * scale);
            graphics.Clear(Gdiplus::Color(0xFF060B18));
            graphics.DrawImage(
                &picture, Gdiplus::Rect((width - drawnWidth) / 2, (height - drawnHeight) / 2, drawnWidth, drawnHeight));
        }
        GdiFlush();
        auto* pixel = static_cast<std::uint32_t*>(bits);
        for (std::size_t i = 0, count = static_cast<std::size_t>(width) * height; i < count; ++i) {
            pixel[i] |= 0xFF000000u;
        }
        SIZE size{width, height};
        POINT origin{0, 0};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        pushed = UpdateLayeredWindow(layered, screen, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA) != FALSE;
        SelectObject(memory, previous);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pushed;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    for (const void* volatile& import : kImports) {
        if (import == nullptr) return 1;
    }
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return 1;
    IStream* stream = ResourceStream(instance);
    if (!stream) return 1;
    auto* picture = new Gdiplus::Bitmap(stream);
    if (picture->GetLastStatus() != Gdiplus::Ok || picture->GetWidth() == 0) return 1;

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = BareProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"Z9BareBenchWindow";
    if (!RegisterClassExW(&windowClass)) return 1;
    HWND window = CreateWindowExW(0, L"Z9BareBenchWindow", L"Bare", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  CW_USEDEFAULT, CW_USEDEFAULT, 1089, 678, nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    RECT client{};
    GetClientRect(window, &client);
    HWND layered = CreateWindowExW(WS_EX_LAYERED, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                   client.bottom, window, nullptr, instance, nullptr);
    for (int render = 0; render < 3; ++render) {
        if (!layered || !RenderLayered(layered, *picture)) return 1;
    }
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    delete picture;
    stream->Release();
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
