// A BGRA render-target texture of Wine's real D3D11 device with a Direct2D 1.1 context on it,
// read back through a staging copy after each frame: the pixels of the tests that draw with
// Direct2D where the compositions do (the gallery's and the settings panel's painters).
#pragma once

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>
#include <dxgi.h>
#include <wrl/client.h>

#include "TextureReadBack.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

struct TexturePixel {
    int B = 0, G = 0, R = 0, A = 0;
};

class TextureTarget {
public:
    TextureTarget(int width, int height) : Width(width), Height(height) {
        const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0};
        Ok = SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                         levels, 1, D3D11_SDK_VERSION, &Device, nullptr, &Immediate));
        D3D11_TEXTURE2D_DESC description{};
        description.Width = static_cast<UINT>(width);
        description.Height = static_cast<UINT>(height);
        description.MipLevels = 1;
        description.ArraySize = 1;
        description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
        description.SampleDesc.Count = 1;
        description.Usage = D3D11_USAGE_DEFAULT;
        description.BindFlags = D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE;
        Ok = Ok && SUCCEEDED(Device->CreateTexture2D(&description, nullptr, &Texture));
        Ok = Ok && SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory1), nullptr,
                                               reinterpret_cast<void**>(Factory.GetAddressOf())));
        Microsoft::WRL::ComPtr<IDXGIDevice> dxgi;
        Ok = Ok && SUCCEEDED(Device.As(&dxgi));
        Ok = Ok && SUCCEEDED(Factory->CreateDevice(dxgi.Get(), &Device2D));
        Ok = Ok && MakeContext(Context);
        Ok = Ok && SUCCEEDED(Context->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &Brush));
    }

    // A further context drawing into the same texture.
    bool MakeContext(Microsoft::WRL::ComPtr<ID2D1DeviceContext>& context) {
        if (FAILED(Device2D->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context))) return false;
        Microsoft::WRL::ComPtr<IDXGISurface> surface;
        if (FAILED(Texture.As(&surface))) return false;
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
        Microsoft::WRL::ComPtr<ID2D1Bitmap1> bitmap;
        if (FAILED(context->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &bitmap))) return false;
        context->SetTarget(bitmap.Get());
        return true;
    }

    // One frame on a target cleared to `clear`; answers EndDraw's result and reads the texture back.
    HRESULT Frame(const std::function<void()>& draw, D2D1_COLOR_F clear = D2D1::ColorF(0, 0, 0, 0)) {
        Context->BeginDraw();
        Context->SetTransform(D2D1::Matrix3x2F::Identity());
        Context->Clear(clear);
        draw();
        const HRESULT hr = Context->EndDraw();
        ReadBack();
        return hr;
    }

    TexturePixel At(int x, int y) const {
        const std::uint32_t value =
            Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x)];
        return TexturePixel{static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                            static_cast<int>((value >> 16) & 0xFF), static_cast<int>(value >> 24)};
    }
    bool AllClear() const {
        return std::all_of(Pixels.begin(), Pixels.end(), [](std::uint32_t value) { return value == 0; });
    }
    // Every pixel outside (0, 0, right, bottom) still holds `value`.
    bool OutsideEquals(int right, int bottom, std::uint32_t value) const {
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                if ((x >= right || y >= bottom) &&
                    Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                           static_cast<std::size_t>(x)] != value) {
                    return false;
                }
        return true;
    }

    int Width = 0, Height = 0;
    bool Ok = false;
    Microsoft::WRL::ComPtr<ID3D11Device> Device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> Immediate;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> Texture;
    Microsoft::WRL::ComPtr<ID2D1Factory1> Factory;
    Microsoft::WRL::ComPtr<ID2D1Device> Device2D;
    Microsoft::WRL::ComPtr<ID2D1DeviceContext> Context;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> Brush;
    std::vector<std::uint32_t> Pixels;  // 0xDEADBEEF each where the read back failed

    // The texture into Pixels, top row first (Frame calls it).
    void ReadBack() {
        Pixels.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0xDEADBEEF);
        ReadTexturePixels(Device.Get(), Texture.Get(), Pixels);
    }
};
