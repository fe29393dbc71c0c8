// The GALLERY_GRID_STATE line: how the gallery is drawn right now (hidden, waiting for its
// first composed frame, composed with its counters, or in fallback with the failing step and
// the time to the retry). PlayerGalleryWindow::GridStateText fills the snapshot from its
// compositor; pure, any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

struct GalleryGridState {
    bool Shown = false;
    bool Ready = false;              // the compositor shows the frames
    bool RetryPending = false;       // it failed and waits to retry
    bool CompositionActive = false;  // the composed scene took over the list and tree
    std::uint64_t ChromePresents = 0;
    std::uint64_t OverlayPresents = 0;
    std::uint64_t NavigatorRowsDrawn = 0;
    const wchar_t* StatusLabel = L"OK";  // the failing step
    HRESULT LastResult = S_OK;
    std::uint32_t RetryDelayMs = 0;
};

std::wstring FormatGridStateText(const GalleryGridState& state);
