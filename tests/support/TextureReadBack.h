// A Direct3D 11 texture's 32-bit pixels read back through a staging copy on the device's
// immediate context: what the pixel tests of the compositions and painters compare. The
// thread that uses the device.
#pragma once

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// Top row first, width x height values; false, `pixels` untouched, when the staging copy
// cannot be made or mapped.
inline bool ReadTexturePixels(ID3D11Device* device, ID3D11Texture2D* texture, std::vector<std::uint32_t>& pixels) {
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> staging;
    if (FAILED(device->CreateTexture2D(&description, nullptr, &staging))) return false;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    device->GetImmediateContext(&context);
    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    if (FAILED(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped))) return false;
    pixels.resize(static_cast<std::size_t>(description.Width) * description.Height);
    for (UINT y = 0; y < description.Height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(mapped.pData) +
                                                                 static_cast<std::size_t>(y) * mapped.RowPitch);
        std::copy(row, row + description.Width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * description.Width);
    }
    context->Unmap(staging.Get(), 0);
    return true;
}
