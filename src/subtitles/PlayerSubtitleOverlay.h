// The product's subtitle overlay: a click-through, per-pixel-alpha layered child of the
// main window (class "Q9PlayerExternalSubtitleOverlay") showing the active cue text as
// near-white, dark-outlined bold "Segoe UI" drawn with GDI+, centred above the bars.
// UI thread only. The clock stamps the last update that found text (the 220 ms bridge);
// the upload is UpdateLayeredWindow, which tests wrap to read the pushed pixels.
#pragma once

#include "subtitles/SubtitleOverlay.h"

#include "common/Clock.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

inline constexpr wchar_t kSubtitleOverlayClass[] = L"Q9PlayerExternalSubtitleOverlay";
inline constexpr std::uint64_t kSubtitleBridgeMs = 220;
inline constexpr std::int32_t kSubtitleMinClientWidth = 220;
inline constexpr std::int32_t kSubtitleMinClientHeight = 180;
inline constexpr std::uint32_t kSubtitleFillArgb = 0xFFF7FAFF;
inline constexpr std::uint32_t kSubtitleOutlineArgb = 0xEB000000;

using LayeredUpload = BOOL(WINAPI*)(HWND window, HDC screen, POINT* destination, SIZE* size, HDC source,
                                    POINT* sourceOrigin, COLORREF key, BLENDFUNCTION* blend, DWORD flags);

LRESULT CALLBACK SubtitleOverlayWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class PlayerSubtitleOverlay final : public SubtitleOverlay {
public:
    explicit PlayerSubtitleOverlay(const Clock& clock = SystemClock::Instance(),
                                   LayeredUpload upload = &UpdateLayeredWindow);
    ~PlayerSubtitleOverlay() override;
    PlayerSubtitleOverlay(const PlayerSubtitleOverlay&) = delete;
    PlayerSubtitleOverlay& operator=(const PlayerSubtitleOverlay&) = delete;

    bool Create(HWND mainWindow) override;
    void Destroy() override;
    void Clear() override;
    bool HasCues() const override { return !Cues.empty(); }
    bool SetCues(std::vector<SubtitleCue>&& cues) override;
    void Update(std::int64_t timeUs, std::int32_t clientWidth, std::int32_t clientHeight, bool allowed,
                std::int32_t bottomLimit, std::int32_t gap) override;
    void RaiseZOrder() override;
    void SetTextScale(float scale) override;
    // Draws `text` into a width x height bitmap and uploads it; false on any failure.
    bool RenderText(const std::wstring& text, std::int32_t width, std::int32_t height);

    HWND OverlayWindow() const { return Window; }
    bool IsShown() const { return Visible; }
    float TextScaleFactor() const { return TextScale; }
    const std::wstring& RenderedTextNow() const { return RenderedText; }

private:
    void Hide();

    const Clock& Time;
    LayeredUpload Upload;
    HWND Window = nullptr;
    std::vector<SubtitleCue> Cues;  // sorted by start; empty while no external subtitles are active
    std::wstring RenderedText;      // empty when nothing is rendered or a re-render is due
    std::int32_t RenderedWidth = 0;
    std::int32_t RenderedHeight = 0;
    std::int32_t LastX = 0;  // the position last given, in the main window's client pixels
    std::int32_t LastY = 0;
    bool Visible = false;
    std::uint64_t LastActiveTick = 0;  // of the last update that found text; 0 after Clear
    float TextScale = 0.85f;
};
