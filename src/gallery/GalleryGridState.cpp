#include "gallery/GalleryGridState.h"

#include <cwchar>

std::wstring FormatGridStateText(const GalleryGridState& state) {
    if (!state.Shown) return L"HIDDEN";
    if (state.Ready) {
        // The fields written as 0 belong to drawing paths this gallery does not have.
        return L"DComp BGRA8 ACTIVE: chrome=" + std::to_wstring(state.ChromePresents) + L", highlight=" +
               std::to_wstring(state.OverlayPresents) +
               L", decoding=0, native bypass pictures=0, captions=0, P21 GPU navigator rows=" +
               std::to_wstring(state.NavigatorRowsDrawn) +
               L", GPU images=0 (0 KiB), GPU retry=0, unavailable=0, next=0ms; native child alpha=" +
               (state.CompositionActive ? L"list=194/tree=194" : L"opaque") +
               L"; grid_owner=native_d2d; ListView fallback retained";
    }
    if (state.RetryPending) {
        wchar_t result[20]{};
        std::swprintf(result, 20, L"0x%08lX", static_cast<unsigned long>(state.LastResult));
        // Rounded up: a retry that is due but not yet run still reads 1s.
        const std::uint32_t seconds = state.RetryDelayMs > 1000u ? (state.RetryDelayMs + 999u) / 1000u : 1u;
        return std::wstring(L"D2D/DC fallback; DComp ") + (state.StatusLabel ? state.StatusLabel : L"") + L" (" +
               result + L"), next retry in " + std::to_wstring(seconds) + L"s";
    }
    return L"D2D/DC pending first frame";
}
