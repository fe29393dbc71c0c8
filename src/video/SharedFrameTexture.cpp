/*
 * Empties the shared frame: its size and format, then views, mutexes, textures and handle.
 */
#include "video/SharedFrameTexture.h"

void SharedFrameTexture::Release() {
    Format = DXGI_FORMAT_UNKNOWN;
    Width = 0;
    Height = 0;
    View.Reset();
    VlcRenderTarget.Reset();
    KeyedMutex.Reset();
    VlcKeyedMutex.Reset();
    VlcTexture.Reset();
    Texture.Reset();
    Handle.Reset();
}
