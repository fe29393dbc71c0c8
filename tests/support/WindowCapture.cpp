/*
 * Copies window or screen pixels into a CapturedImage, writes such an image as a PNG, and keeps a
 * test's windows responsive while it waits. Both capture functions check their size, borrow a
 * device context and let CaptureFromDc do the copy, which yields top-down, opaque 32-bit pixels.
 * SavePng relies on that same layout.
 */
#include "WindowCapture.h"

#include <wincodec.h>
#include <wrl/client.h>

namespace z9test {

using Microsoft::WRL::ComPtr;

// Handles the queued messages, then sleeps until new input or the deadline, and repeats. With 0
// milliseconds it still empties the queue once.
void PumpMessagesFor(DWORD milliseconds) {
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const ULONGLONG now = GetTickCount64();
        // Checked before the subtraction below, since the unsigned difference would wrap to a huge
        // wait once the deadline has passed.
        if (now >= end) {
            return;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

namespace {

// Copies width x height pixels from (x, y) of `source`.
bool CaptureFromDc(HDC source, int x, int y, int width, int height, CapturedImage& image) {
    // `image` changes only when the copy succeeds; on failure it keeps its former contents.
    HDC memoryDc = CreateCompatibleDC(source);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (memoryDc && bitmap) {
        HGDIOBJ previous = SelectObject(memoryDc, bitmap);
        copied = BitBlt(memoryDc, 0, 0, width, height, source, x, y, SRCCOPY) != FALSE;
        // GDI may batch its drawing, so the flush must come before the bitmap's memory is read
        // directly.
        GdiFlush();
        if (copied) {
            image.Width = width;
            image.Height = height;
            // Rows of 32-bit pixels need no padding, so the whole bitmap is one run of width *
            // height values.
            image.Pixels.assign(static_cast<const uint32_t*>(bits),
                                static_cast<const uint32_t*>(bits) + static_cast<size_t>(width) * height);
            for (uint32_t& pixel : image.Pixels) {
                // For example 0x00123456 becomes 0xFF123456; otherwise a PNG saved with alpha
                // could look transparent.
                pixel |= 0xFF000000u;  // GDI leaves the alpha byte undefined
            }
        }
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(memoryDc, previous);
    }
    if (bitmap) {
        DeleteObject(bitmap);
    }
    if (memoryDc) {
        DeleteDC(memoryDc);
    }
    return copied;
}

}  // namespace

// Captures the client area only, without frame or title bar; a window whose client area is empty
// gives false.
bool CaptureWindow(HWND window, CapturedImage& image) {
    RECT client{};
    if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0) {
        return false;
    }
    HDC windowDc = GetDC(window);
    if (!windowDc) {
        return false;
    }
    const bool copied = CaptureFromDc(windowDc, 0, 0, client.right, client.bottom, image);
    ReleaseDC(window, windowDc);
    return copied;
}

// Takes screen coordinates and captures whatever is displayed there, whichever window it belongs
// to. An area from (10, 20) to (110, 70) gives 100 x 50 pixels.
bool CaptureScreenArea(const RECT& area, CapturedImage& image) {
    if (area.right <= area.left || area.bottom <= area.top) {
        return false;
    }
    HDC screenDc = GetDC(nullptr);
    if (!screenDc) {
        return false;
    }
    const bool copied =
        CaptureFromDc(screenDc, area.left, area.top, area.right - area.left, area.bottom - area.top, image);
    ReleaseDC(nullptr, screenDc);
    return copied;
}

// COM must already be initialized on the calling thread, as the imaging factory is created through
// it. A failure after the stream has been opened can leave an incomplete file at `path`.
bool SavePng(const CapturedImage& image, const std::wstring& path) {
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_PPV_ARGS(&factory)))) {
        return false;
    }
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    if (FAILED(factory->CreateStream(&stream)) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, nullptr)) ||
        FAILED(frame->Initialize(nullptr)) ||
        FAILED(frame->SetSize(image.Width, image.Height))) {
        return false;
    }
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // SetPixelFormat may replace the requested format with the nearest one the encoder supports,
    // and the raw pixels below fit only BGRA.
    if (FAILED(frame->SetPixelFormat(&format)) || format != GUID_WICPixelFormat32bppBGRA) {
        return false;
    }
    // Bytes per row: a 100 x 50 image has a stride of 400 and a size of 20000.
    const UINT stride = static_cast<UINT>(image.Width) * 4;
    const UINT size = stride * static_cast<UINT>(image.Height);
    auto* bytes = reinterpret_cast<BYTE*>(const_cast<uint32_t*>(image.Pixels.data()));
    // The frame must be committed before the encoder, whose commit completes the file; the &&
    // chain stops at the first failure.
    return SUCCEEDED(frame->WritePixels(image.Height, stride, size, bytes)) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace z9test
