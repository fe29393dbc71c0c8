// The viewer chrome: the control bars over the video, drawn on layered windows or composed
// with DirectComposition, and the timeline preview popup above the seek bar. PlayerHostWindow
// owns one (WM_CREATE creates it, WM_DESTROY and the destructor destroy it) and feeds it
// whole values; the bars answer with WM_COMMAND to the main window. UI thread only.
// Destroy may be called twice.
#pragma once

#include "chrome/ViewerChromeState.h"
#include "engine/TimelinePreviewMailbox.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

class ViewerChrome {
public:
    virtual ~ViewerChrome() = default;
    virtual bool Create(HWND mainWindow) = 0;
    virtual void Destroy() = 0;
    virtual void Layout(std::int32_t clientWidth, std::int32_t clientHeight) = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void BringToTop() = 0;
    virtual void InvalidateAndRepaint() = 0;
    // Repaints or re-lays out what differs from the state applied last.
    virtual void ApplyState(const ViewerChromeState& state) = 0;
    // Whether a main-window client point lies on a visible bar.
    virtual bool HitTestBars(std::int32_t x, std::int32_t y) const = 0;
    // `picture` is the claimed record (the chrome copies its bytes); `fraction` its place on
    // the seek bar, 0..1; `timeText` its media time.
    virtual void ShowTimelinePreview(const std::shared_ptr<const TimelinePreviewPixels>& picture, float fraction,
                                     const std::wstring& timeText) = 0;
    virtual void HideTimelinePreview() = 0;
    // True when the mode in force afterwards is the one asked for.
    virtual bool SetCompositionMode(bool composited) = 0;
    virtual bool IsCompositionActive() const = 0;  // "dcomp" rather than "layered" in the logs
    // The environment allows composition and does not force layered windows.
    virtual bool IsCompositionAllowed() const = 0;
    virtual bool IsLayeredForced() const = 0;
    virtual std::wstring LastCompositionFailure() const = 0;
};

// The product's chrome: the bars on layered windows, presented with UpdateLayeredWindow.
std::unique_ptr<ViewerChrome> MakeViewerChromeWindows();
