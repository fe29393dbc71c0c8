/*
 * Composes the variable texts of the Playback and File info pages from plain values, with no state
 * beyond one constant fallback string.
 */
#include "settings/SettingsPageTexts.h"

std::array<std::wstring, 3> PlaybackStatusLines(const PlaybackStatus& s) {
    return {s.NativeOutput ? L"Output: native LibVLC (GPU/effects controlled by VLC)" : L"Output: custom Direct3D11",
            std::wstring(L"VSR verified: ") + (s.VsrActive ? L"active" : L"not active") + L"  |  FP16 scRGB: " +
                (s.Fp16ScRgbReady ? L"ready" : L"not ready"),
            std::wstring(L"RTX HDR: ") +
                (s.HdrFrameObserved ? L"VP frame observed"
                 : s.SdrFallback    ? L"unavailable / SDR fallback"
                                    : L"not verified") +
                (s.NativeOutput ? L" (native renderer)" : L"")};
}

std::wstring DarkModeValueText(std::int32_t percent) {
    return percent <= 0 ? std::wstring(L"Off \u00b7 Modern UI") : std::to_wstring(percent) + L"%";
}

// Returns the argument itself when it is not empty, so the caller's string must outlive the
// reference; the fallback is static for the same reason.
const std::wstring& FileInfoShownValue(const std::wstring& value) {
    static const std::wstring unavailable = L"Unavailable";
    return value.empty() ? unavailable : value;
}
