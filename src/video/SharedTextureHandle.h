// The handle through which a texture is shared between the output's two devices. An NT
// handle (IDXGIResource1::CreateSharedHandle) is ours and is closed when let go; a legacy
// handle (IDXGIResource::GetSharedHandle) belongs to the texture and is never closed, only
// forgotten. Move-only; it belongs to whoever owns the texture.
#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>

#include <utility>

class SharedTextureHandle {
public:
    SharedTextureHandle() = default;
    static SharedTextureHandle Nt(HANDLE handle) {
        SharedTextureHandle shared;
        shared.Owned.Reset(handle);
        return shared;
    }
    static SharedTextureHandle Legacy(HANDLE handle) {
        SharedTextureHandle shared;
        shared.Borrowed = handle;
        return shared;
    }
    SharedTextureHandle(SharedTextureHandle&& other) noexcept
        : Owned(std::move(other.Owned)), Borrowed(std::exchange(other.Borrowed, nullptr)) {}
    SharedTextureHandle& operator=(SharedTextureHandle&& other) noexcept {
        if (this != &other) {
            Owned = std::move(other.Owned);
            Borrowed = std::exchange(other.Borrowed, nullptr);
        }
        return *this;
    }

    HANDLE Get() const { return Owned ? Owned.Get() : Borrowed; }
    void Reset() {
        Owned.Reset();
        Borrowed = nullptr;
    }

private:
    UniqueHandle Owned;          // an NT handle
    HANDLE Borrowed = nullptr;   // a legacy handle, owned by its texture
};
