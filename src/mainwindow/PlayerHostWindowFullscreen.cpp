// Fullscreen transitions of the main window. The presented frame is never erased during
// a switch and the media is never reopened: the window moves once, the animation is a
// window region, and an exit waits for a present at the new windowed size.
#include "mainwindow/PlayerHostWindow.h"

#include "common/MainWindowTimerIds.h"
#include "mainwindow/VideoSurfaceWindow.h"

#include <dwmapi.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// ToggleFullscreen either switches at once or fills in the shared FullscreenTransition record and
// starts a timer. Each tick narrows or widens the window region. An entry has moved the window
// before the first tick, whereas an exit moves it when the animation ends, in
// CommitFullscreenExitEndpoint, and then waits at a present barrier. FinishFullscreenTransition
// cleans up after a run that has started, whether it completed or was interrupted. The saved
// window style must be captured before any style change, because both the fullscreen style and
// each way back are built from it.
constexpr LONG_PTR kOverlappedBits = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
// The window keeps the place Placement gave it. SWP_NOZORDER is left out so that HWND_NOTOPMOST
// takes effect, and SWP_FRAMECHANGED makes Windows recompute the frame after the style change.
constexpr UINT kWindowedEndpointFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_NOOWNERZORDER;

std::wstring SizeText(std::int64_t width, std::int64_t height) {
    return std::to_wstring(width) + L"x" + std::to_wstring(height);
}
std::wstring SizeText(std::uint64_t packed) { return SizeText(PresentWidth(packed), PresentHeight(packed)); }
const wchar_t* Flag(bool value) { return value ? L"1" : L"0"; }
std::wstring Hex(HRESULT hr) {
    // The text needs 11 characters: the prefix, eight digits and the terminator.
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(hr));
    return text;
}
std::wstring Corners(const RECT& rect) {
    return std::to_wstring(rect.left) + L"," + std::to_wstring(rect.top) + L"," + std::to_wstring(rect.right) + L"," +
           std::to_wstring(rect.bottom);
}

}  // namespace

// Built from the saved style and not from the current one, so a rollback can call it after the
// windowed style is already back. SavedWindowStyle must have been read before.
LONG_PTR PlayerHostWindow::FullscreenStyle() const {
    return (Frame.SavedWindowStyle & ~kOverlappedBits) | WS_POPUP | WS_CLIPCHILDREN;
}

// Generation 0: the player is being released (or none runs); odd: libVLC's native output.
bool PlayerHostWindow::OwnOutputInUse(std::uint64_t generation) const { return generation != 0 && generation % 2 == 0; }

bool PlayerHostWindow::FrameReady(std::uint64_t generation) const {
    return Engine.HasCurrentMedia() && OwnOutputInUse(generation);
}

void PlayerHostWindow::SetFullscreenButtonCaption() {
    if (HWND button = GetDlgItem(MainWindow, IDC_FULLSCREEN_BUTTON)) {
        SetWindowTextW(button, Frame.Fullscreen ? L"Window" : L"Fullscreen");
    }
}

// Gives 0 x 0 when there is no surface or its size cannot be read, so callers need no separate
// error path.
void PlayerHostWindow::ReadSurfaceClientSize(std::int32_t& width, std::int32_t& height) const {
    RECT client{};
    if (!VideoSurface || !GetClientRect(VideoSurface, &client)) client = {};
    width = std::max<LONG>(client.right - client.left, 0);
    height = std::max<LONG>(client.bottom - client.top, 0);
}

// What every return to the windowed state hands the engine and the aspect fit.
void PlayerHostWindow::ApplyWindowedViewMode() {
    // Callers clear Frame.Fullscreen first, so the engine and the fit already see a windowed
    // player.
    Engine.SetViewMode(static_cast<std::int32_t>(Settings.VideoViewMode));
    if (Engine.HasCurrentMedia()) RequestViewModeApply(Engine.CurrentMediaPath(), false);
    ApplyWindowAspectEnvelope();
}

// Toggles in either direction. The smooth path falls back to the immediate one if its region or
// its timer cannot be set up, so a failed animation still ends in a switch.
void PlayerHostWindow::ToggleFullscreen() {
    ::FullscreenTransition& t = FullscreenTransition;
    // A second toggle during a running transition is ignored rather than queued; the record can
    // describe just one.
    if (t.Active) return;
    RECT windowRect{};
    GetWindowRect(MainWindow, &windowRect);
    // With the gallery or the settings panel open, or the window minimized, the switch is
    // immediate.
    const bool smooth =
        Settings.SmoothFullscreenTransitions && !GalleryShown() && !SettingsPanelVisible() && !IsIconic(MainWindow);
    const bool wasFullscreen = Frame.Fullscreen;

    if (!Frame.Fullscreen) {
        // Read before anything is changed. The rollback below and the later exit both restore
        // exactly this value.
        Frame.SavedWindowStyle = GetWindowLongPtrW(MainWindow, GWL_STYLE);
        RECT target{};
        if (!Placement.EnterFullscreen(target)) return;
        if (smooth && !IsRectEmpty(&windowRect) && !IsRectEmpty(&target)) {
            t = {};
            t.Active = true;
            t.StartRect = windowRect;
            // Window regions are relative to the window's top-left corner, and after the move that
            // corner is the target's. With a target at left 1920, a start edge at 2120 becomes
            // 200.
            t.TargetRect = t.RegionOrigin = target;
            t.StartTick = Now();
            // The count and the generation are taken before the move, so the ticks can compare
            // later presents with the state at the start.
            t.StartPresentCount = Engine.VideoOutput().ReadPresentCounts().Total;
            t.BeginGeneration = Engine.OutputGeneration();
            SetChromeVisible(false);
            // After the move only the old window area shows.
            if (!SetClientRegion(t.StartRect)) t.Active = false;
        }
        SetWindowLongPtrW(MainWindow, GWL_STYLE, FullscreenStyle());
        if (!Placement.ApplyRect(target)) {
            // The move failed, so region, record, style and placement are all put back. Otherwise
            // the window would stay clipped, with a fullscreen style at its windowed size.
            SetWindowRgn(MainWindow, nullptr, TRUE);
            t = {};
            SetWindowLongPtrW(MainWindow, GWL_STYLE, Frame.SavedWindowStyle);
            Placement.ExitFullscreen();
            OnUserActivity();
            return;
        }
        // A new style takes full effect with SWP_FRAMECHANGED, so the target rectangle is passed
        // once more together with that flag.
        SetWindowPos(MainWindow, nullptr, target.left, target.top, target.right - target.left,
                     target.bottom - target.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
        Frame.Fullscreen = true;
        Engine.SetViewMode(static_cast<std::int32_t>(Settings.VideoViewMode));
        if (t.Active) {
            ReadSurfaceClientSize(t.ExpectedClientWidth, t.ExpectedClientHeight);
            // With no timer there would be no ticks to widen the region. Finishing at once removes
            // it and clears the record, and the code below then reports the toggle as not
            // animated.
            if (!SetTimer(MainWindow, TIMER_FULLSCREEN_TRANSITION, kFullscreenTransitionTickMs, nullptr)) {
                FinishFullscreenTransition(true);
            }
        }
        if (t.Active) {
            LogLine(L"FULLSCREEN_TRANSITION_BEGIN | ENTRY | mode=SMOOTH | duration_ms=240");
            return;
        }
        FinishNonAnimatedToggle(wasFullscreen, smooth);
        return;
    }

    if (smooth) {
        // Read while the window still covers the screen. The region shrinks towards this
        // rectangle, and the real move comes at the end of the animation.
        const RECT windowed = Placement.GetTargetRect();
        if (!IsRectEmpty(&windowRect) && !IsRectEmpty(&windowed)) {
            t = {};
            t.Active = true;
            t.Exiting = true;
            t.BeginGeneration = Engine.OutputGeneration();
            t.StartRect = windowRect;
            t.TargetRect = windowed;
            // The window has not moved yet, so the region is measured from the fullscreen corner.
            // The commit sets this anew after the move.
            t.RegionOrigin = windowRect;
            t.StartTick = Now();
            t.StartPresentCount = Engine.VideoOutput().ReadPresentCounts().Total;
            SetChromeVisible(false);
            // The protector is created only while the player's own output is in use. If it is not
            // ready, the exit goes on with the region alone.
            const bool primed = OwnOutputInUse(t.BeginGeneration) && Engine.VideoOutput().CreateEndpointProtector();
            LogLine(std::wstring(L"FULLSCREEN_GPU_PROTECTOR_PRIME | ") +
                    (primed ? L"ready=1 | source=processed_video_gpu_frame | hdr_contract=preserved"
                            : L"ready=0 | fallback=legacy_visibility_region"));
            if (SetTimer(MainWindow, TIMER_FULLSCREEN_TRANSITION, kFullscreenTransitionTickMs, nullptr)) {
                LogLine(L"FULLSCREEN_TRANSITION_BEGIN | EXIT | mode=SMOOTH | duration_ms=240");
                return;
            }
            // Without a timer the record and the protector are dropped, and control falls through
            // to the immediate exit.
            t = {};
            Engine.VideoOutput().DestroyEndpointProtector();
        }
    }

    // The style goes back before the placement, so the window is restored with its normal frame
    // bits.
    SetWindowLongPtrW(MainWindow, GWL_STYLE, Frame.SavedWindowStyle);
    if (!Placement.ExitFullscreen()) {
        // Placement refused, so the fullscreen style returns and Frame.Fullscreen stays true.
        // SWP_FRAMECHANGED makes the frame match that style again.
        SetWindowLongPtrW(MainWindow, GWL_STYLE, FullscreenStyle());
        SetWindowPos(MainWindow, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        LogLine(L"FULLSCREEN_IMMEDIATE_EXIT_ROLLBACK | host_windowed_endpoint_failed");
        return;
    }
    SetWindowPos(MainWindow, HWND_NOTOPMOST, 0, 0, 0, 0, kWindowedEndpointFlags);
    Frame.Fullscreen = false;
    // Removes the region as a precaution; one left behind would go on clipping the restored
    // window.
    SetWindowRgn(MainWindow, nullptr, TRUE);
    ApplyWindowedViewMode();
    LayoutChildren();
    // Comes after the layout, so the output is resized to the surface's final size.
    if (Engine.HasCurrentMedia()) Engine.ResizeVideoOutput(true);
    if (Titlebar) Titlebar->BringToTop();
    LogLine(L"FULLSCREEN_FAST_EXIT_VIEWPORT_COMMITTED | media_reopen=0");
    FinishNonAnimatedToggle(wasFullscreen, smooth);
}

void PlayerHostWindow::FinishNonAnimatedToggle(bool wasFullscreen, bool smooth) {
    OnUserActivity();
    SetFullscreenButtonCaption();
    UpdateStatusText();
    if (wasFullscreen && !Frame.Fullscreen) {
        RefreshHostUnderlay(L"fast_exit");
        FlushDwmTimed(L"fast_exit_underlay");
    }
    LogLine(std::wstring(L"VIEWER_HOST_FULLSCREEN | ") + (Frame.Fullscreen ? L"ON" : L"OFF") +
            (smooth ? L" | SMOOTH_FALLBACK" : L" | FAST") + L" | flash_policy=retain_presented_frame_no_erase");
}

// One timer tick. It first makes sure the output is still the one the transition began with, then
// runs either the animation or, once an exit is committed, the present barrier.
void PlayerHostWindow::OnFullscreenTransitionTick() {
    ::FullscreenTransition& t = FullscreenTransition;
    if (!t.Active) return;
    D3D11VideoOutput& output = Engine.VideoOutput();
    const std::uint64_t generation = Engine.OutputGeneration();
    // The protector is aligned on each tick of an exit, before anything else can end the
    // transition.
    if (t.Exiting && OwnOutputInUse(generation) && output.HasEndpointProtector()) output.AlignEndpointProtector();
    // The saved present counts belong to the old output. Compared with those of a new one they
    // would mean nothing, so the transition is broken off.
    if (generation != t.BeginGeneration) {
        if (Diagnostics.IsEnabled()) {
            Diagnostics.Log(L"FULLSCREEN_TRANSITION_EPOCH_ABORT | expected=" + std::to_wstring(t.BeginGeneration) +
                            L" | actual=" + std::to_wstring(generation));
        }
        FinishFullscreenTransition(true);
        return;
    }
    const std::uint64_t now = Now();
    // A clock that went back counts as 0 elapsed; the unsigned subtraction would otherwise give a
    // huge value and end the animation at once.
    const std::uint64_t elapsed = now >= t.StartTick ? now - t.StartTick : 0;

    if (!(t.Exiting && t.ExitCommitted)) {
        float progress = 0.0f;
        // The region is set before the progress test, so the last step is applied even when the
        // animation is over.
        if (!SetClientRegion(AnimatedTransitionRect(t.StartRect, t.TargetRect, elapsed, progress))) {
            FinishFullscreenTransition(true);
            return;
        }
        if (progress < 1.0f) return;
        if (t.Exiting) {
            // The commit runs in the tick that completes the animation, and the barrier starts
            // with the next one. A refused commit ends the transition as interrupted.
            if (!CommitFullscreenExitEndpoint()) FinishFullscreenTransition(true);
            return;
        }
        // An entry may stay at full size for several ticks until IsEntryDone accepts the presents;
        // the timer keeps running meanwhile.
        if (IsEntryDone(t, output.ReadPresentCounts(), elapsed, FrameReady(generation))) {
            FinishFullscreenTransition(false);
        }
        return;
    }

    // The exit's present barrier.
    std::int32_t surfaceWidth = 0;
    std::int32_t surfaceHeight = 0;
    if (VideoSurface && IsWindow(VideoSurface)) ReadSurfaceClientSize(surfaceWidth, surfaceHeight);
    std::int32_t oldWidth = 0;
    std::int32_t oldHeight = 0;
    // The rebase stands first in the condition so that it runs even with diagnostics off. It
    // precedes the barrier step, which works with the size stored in the record.
    if (RebaseExitBarrier(t, surfaceWidth, surfaceHeight, oldWidth, oldHeight) && Diagnostics.IsEnabled()) {
        Diagnostics.Log(L"FULLSCREEN_EXIT_FINAL_CLIENT_REBASE | old=" + SizeText(oldWidth, oldHeight) + L" | final=" +
                        SizeText(surfaceWidth, surfaceHeight));
    }
    // Asks again for a resize that is still pending, spaced by kFullscreenResizeRetryMs so that
    // not every tick repeats it. The commit sets the first deadline to its own time, so the first
    // barrier tick may already ask.
    if (OwnOutputInUse(generation) && Engine.IsOutputResizePending() && now >= t.NextOutputResizeTick) {
        t.NextOutputResizeTick = now + kFullscreenResizeRetryMs;
        Engine.ResizeVideoOutput(false);
    }
    // Read once, so the decision and the log lines describe the same moment.
    const PresentCounts presents = output.ReadPresentCounts();
    const ExitBarrierStep step = StepExitBarrier(t, presents, generation, FrameReady(generation), now);
    if (step.Outcome == ExitBarrierOutcome::GenerationChanged) {
        LogLine(L"FULLSCREEN_EXIT_EPOCH_ABORT | after_snapshot=1");
        FinishFullscreenTransition(true);
        return;
    }
    const bool logs = Diagnostics.IsEnabled();
    if (step.FirstMatch && logs) {
        Diagnostics.Log(L"FULLSCREEN_EXIT_MATCHING_PRESENT | surface=" + SizeText(presents.LastSize) + L" | present=" +
                        std::to_wstring(presents.Total) + L" | vlc_media_presents=" + std::to_wstring(presents.Media) +
                        L" | cached_resize_presents=" + std::to_wstring(presents.CachedResize) + L" | media_required=" +
                        Flag(t.MediaRequired) + L" | frame_source=" +
                        (presents.Media > t.MediaPresentBaseline ? L"vlc_media" : L"cached_resize") +
                        L" | media_surface=" + SizeText(presents.LastMediaSize) + L" | guard_surface=" +
                        SizeText(presents.LastCachedResizeSize));
    }
    // The region and the protector stay in place, and the next tick looks again.
    if (step.Outcome == ExitBarrierOutcome::Wait) return;
    if (logs) {
        // The deltas count from the commit: with a media baseline of 500, a count of 503 is logged
        // as 3.
        Diagnostics.Log(
            L"FULLSCREEN_EXIT_PRESENT_BARRIER | frame_ready=" + std::wstring(Flag(step.FrameReadyNow)) +
            L" | source_ready=" + Flag(step.SourceReady) + L" | matching_source_surface=" + Flag(step.MatchingSurface) +
            L" | generic_present_surface=" + SizeText(presents.LastSize) + L" | vlc_media_delta=" +
            std::to_wstring(presents.Media - t.MediaPresentBaseline) + L" | cached_resize_delta=" +
            std::to_wstring(presents.CachedResize - t.CachedResizePresentBaseline) + L" | media_required=" +
            Flag(t.MediaRequired) + L" | settled=" + Flag(step.Settled) + L" | timed_out=" + Flag(step.TimedOut));
    }
    FinishFullscreenTransition(step.Outcome == ExitBarrierOutcome::Interrupted);
}

// Turns the finished exit animation into a real windowed state, then leaves the record ready for
// the barrier. It returns false before the move when the window could not be restored, or after it
// when the region failed; ExitCommitted tells the two apart.
bool PlayerHostWindow::CommitFullscreenExitEndpoint() {
    ::FullscreenTransition& t = FullscreenTransition;
    // Refuses an entry, and refuses to commit the same exit twice.
    if (!t.Exiting || t.ExitCommitted) return false;
    const std::uint64_t generation = Engine.OutputGeneration();
    if (generation != t.BeginGeneration) {
        LogLine(L"FULLSCREEN_EXIT_COMMIT_REJECTED | renderer_epoch_changed | begin=" +
                std::to_wstring(t.BeginGeneration) + L" | now=" + std::to_wstring(generation));
        return false;
    }
    // The baselines are taken before the window changes size, so a present caused by that change
    // counts as new.
    const PresentCounts presents = Engine.VideoOutput().ReadPresentCounts();
    t.CommitGeneration = generation;
    t.StartPresentCount = presents.Total;
    t.MediaPresentBaseline = presents.Media;
    t.CachedResizePresentBaseline = presents.CachedResize;
    // A paused player may deliver no new media frame, so one is demanded only while it plays.
    t.MediaRequired = Engine.IsPlaying();

    SetWindowLongPtrW(MainWindow, GWL_STYLE, Frame.SavedWindowStyle);
    if (!Placement.ExitFullscreen()) {
        // ExitCommitted is still false here, so FinishFullscreenTransition makes one more attempt
        // to restore the window.
        SetWindowLongPtrW(MainWindow, GWL_STYLE, FullscreenStyle());
        LogLine(L"FULLSCREEN_EXIT_COMMIT_FAILED | retained_old_guard=1");
        return false;
    }
    SetWindowPos(MainWindow, HWND_NOTOPMOST, 0, 0, 0, 0, kWindowedEndpointFlags);
    Frame.Fullscreen = false;
    ApplyWindowedViewMode();
    LayoutChildren();
    // Done after the layout, so that the protector is aligned with the surface in its new place.
    if (OwnOutputInUse(generation)) Engine.VideoOutput().AlignEndpointProtector();

    // The window's corner has moved, so later regions must be measured from the new one.
    GetWindowRect(MainWindow, &t.RegionOrigin);
    // Set before the region is tried. If that fails, FinishFullscreenTransition knows the window
    // is already restored and does not leave fullscreen a second time.
    t.ExitCommitted = true;
    t.CommitTick = t.NextOutputResizeTick = Now();
    // A ready count of 0 stands for no accepted present yet; FinishFullscreenTransition then skips
    // the compositor flush before the region goes.
    t.FirstMatchTick = t.ReadyPresentCount = 0;
    // A region over the whole window; the barrier then decides when it goes.
    if (!SetClientRegion(t.RegionOrigin)) {
        LogLine(L"FULLSCREEN_EXIT_REGION_FAILED | host_already_windowed=1 | retry_commit=0");
        return false;
    }
    // Measured after the layout: this is the client size the barrier starts out with.
    ReadSurfaceClientSize(t.ExpectedClientWidth, t.ExpectedClientHeight);
    LogLine(L"FULLSCREEN_EXIT_ENDPOINT_COMMIT | awaiting_new_windowed_surface=1 | expected=" +
            SizeText(t.ExpectedClientWidth, t.ExpectedClientHeight) + L" | output_epoch=" +
            std::to_wstring(t.CommitGeneration));
    return true;
}

// Ends a transition from whatever state it has reached. An exit that never committed is restored
// here, a committed one has its controls laid out behind the region, and an entry just loses its
// region. A call with no active transition does nothing, so overlapping failure paths do no harm.
void PlayerHostWindow::FinishFullscreenTransition(bool interrupted) {
    ::FullscreenTransition& t = FullscreenTransition;
    if (!t.Active) return;
    KillTimer(MainWindow, TIMER_FULLSCREEN_TRANSITION);
    // Copied first, because the fields are cleared before the work that depends on them.
    const bool wasExit = t.Exiting;
    const bool committed = t.ExitCommitted;
    const std::uint64_t readyPresent = t.ReadyPresentCount;
    // The window calls below send messages while they run. With Active already false, their
    // handlers do not treat the transition as still going on.
    t.Active = false;
    t.Exiting = false;
    t.ExpectedClientWidth = t.ExpectedClientHeight = 0;
    bool uiPrepared = false;

    // The animation was broken off before the window moved, so the move is made now. If it fails,
    // the fullscreen style returns and Frame.Fullscreen stays true.
    if (wasExit && !committed) {
        SetWindowLongPtrW(MainWindow, GWL_STYLE, Frame.SavedWindowStyle);
        if (Placement.ExitFullscreen()) {
            SetWindowPos(MainWindow, HWND_NOTOPMOST, 0, 0, 0, 0, kWindowedEndpointFlags);
            Frame.Fullscreen = false;
            ApplyWindowedViewMode();
        } else {
            SetWindowLongPtrW(MainWindow, GWL_STYLE, FullscreenStyle());
            LogLine(L"FULLSCREEN_TRANSITION_ROLLBACK | failed_to_restore_host");
        }
    } else if (wasExit) {
        // The controls are laid out while the region is still set, so they are in place when it is
        // removed.
        OnUserActivity();
        SetFullscreenButtonCaption();
        LayoutChildren();
        if (Titlebar) Titlebar->BringToTop();
        UpdateStatusText();
        LogLine(L"FULLSCREEN_EXIT_UI_PREPARED | visibility_guard=retained | chrome=laid_out");
        uiPrepared = true;
        // The flush is worth its wait only if a frame of the new size was presented. After an
        // interruption, or with no accepted present, the region goes at once.
        if (!interrupted && readyPresent != 0) {
            const HRESULT hr = FlushDwmTimed(L"before_region_release");
            LogLine(L"FULLSCREEN_EXIT_DWM_BARRIER | hr=" + Hex(hr) + L" | ready_present=" +
                    std::to_wstring(readyPresent) + L" | chrome_prepared=1");
        }
    }

    // FALSE asks for no redraw, which leaves the presented video frame in place; the area around
    // it is repainted separately.
    SetWindowRgn(MainWindow, nullptr, FALSE);
    if (wasExit) RefreshHostUnderlay(L"smooth_exit");
    // After a completed exit this waits for the composition without the region, before the
    // protector goes. A window that is not Modern waits after each exit, because its underlay may
    // just have been repainted.
    if ((uiPrepared && !interrupted && readyPresent != 0) || (wasExit && !Settings.Modern)) {
        FlushDwmTimed(L"after_region_release");
    }
    D3D11VideoOutput& output = Engine.VideoOutput();
    // The generation is read again, since the output may have changed since the last tick.
    if (OwnOutputInUse(Engine.OutputGeneration()) && output.HasEndpointProtector()) {
        output.DestroyEndpointProtector();
        LogLine(L"FULLSCREEN_GPU_PROTECTOR_RELEASE | after_window_region_and_dwm=1");
    }
    t = {};
    // An entry or an uncommitted exit has not updated its controls yet. A committed exit did so
    // above, before its region was removed.
    if (!uiPrepared) {
        OnUserActivity();
        SetFullscreenButtonCaption();
        LayoutChildren();
        if (Titlebar) Titlebar->BringToTop();
        UpdateStatusText();
    }
    if (Diagnostics.IsEnabled()) {
        Diagnostics.Log(std::wstring(L"FULLSCREEN_VISUAL_ENDPOINT | ") + (wasExit ? L"EXIT" : L"ENTRY") +
                        (interrupted ? L" | interrupted" : L" | completed") +
                        L" | guard=primed_gpu_frame_or_bounded_timeout | video_reinit=0");
    }
}

// Repaints the host's own area around the video after an exit. It builds the client region, cuts
// the video out of it and paints the rest at once, so the presented frame is not painted over.
// Modern windows and fullscreen are skipped.
void PlayerHostWindow::RefreshHostUnderlay(const wchar_t* path) {
    if (Settings.Modern || Frame.Fullscreen) return;
    RECT client{};
    if (!MainWindow || !IsWindow(MainWindow) || !GetClientRect(MainWindow, &client) || IsRectEmpty(&client)) return;
    UniqueGdiObject<HRGN> region(CreateRectRgnIndirect(&client));
    if (!region) return;
    RECT video{};
    bool videoExcluded = false;
    RECT surface{};
    if (VideoSurface && IsWindow(VideoSurface) && GetClientRect(VideoSurface, &surface) && surface.right > 0 &&
        surface.bottom > 0) {
        // The surface's corners are converted to host client coordinates. A mirrored window can
        // swap left and right, hence the minimum and maximum that follow.
        POINT corners[2] = {{0, 0}, {surface.right, surface.bottom}};
        MapWindowPoints(VideoSurface, MainWindow, corners, 2);
        video = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                 std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
        UniqueGdiObject<HRGN> cut(CreateRectRgnIndirect(&video));
        // If the video cannot be cut out, the repaint is given up, as it would cover the picture.
        // For a client of 1000 x 700 with video in rows 40 to 640, the strips 0 to 40 and 640 to
        // 700 remain.
        if (!cut || CombineRgn(region.Get(), region.Get(), cut.Get(), RGN_DIFF) == ERROR) return;
        videoExcluded = true;
    }
    RECT dirty{};
    bool refreshed = false;
    // The region is empty when the video fills the client. The second test also covers a failed
    // read, which leaves the rectangle empty.
    if (GetRgnBox(region.Get(), &dirty) != NULLREGION && !IsRectEmpty(&dirty)) {
        constexpr UINT kFlags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN;
        const LONG_PTR style = GetWindowLongPtrW(MainWindow, GWL_STYLE);
        // Children clip the parent's paint; the underlay lies around them.
        if (style & WS_CLIPCHILDREN) SetWindowLongPtrW(MainWindow, GWL_STYLE, style & ~WS_CLIPCHILDREN);
        // RDW_UPDATENOW paints before the call returns, which is needed because the clipping style
        // is put back right after it.
        refreshed = RedrawWindow(MainWindow, nullptr, region.Get(), kFlags) != FALSE;
        if (style & WS_CLIPCHILDREN) SetWindowLongPtrW(MainWindow, GWL_STYLE, style);
    }
    region.Reset();
    if (!videoExcluded) video = {};
    LogLine(std::wstring(L"FULLSCREEN_EXIT_HOST_UNDERLAY_REFRESH | path=") + path + L" | refreshed=" + Flag(refreshed) +
            L" | region=client_minus_video | parent_only=1 | no_children=1 | "
            L"clip_children_temporarily_disabled=1 | video_excluded=" +
            Flag(videoExcluded) + L" | client=" + SizeText(client.right - client.left, client.bottom - client.top) +
            L" | video=" + Corners(video) + L" | dirty=" + Corners(dirty));
}

// DwmFlush blocks the calling thread until the compositor's next pass, so each call costs waiting
// time; the log shows how much. `stage` is used for the log lines alone.
HRESULT PlayerHostWindow::FlushDwmTimed(const wchar_t* stage) {
    const bool logs = Diagnostics.IsEnabled();
    const std::uint64_t begin = Now();
    if (logs) {
        Diagnostics.Log(std::wstring(L"FULLSCREEN_DWM_FLUSH_BEGIN | stage=") + stage + L" | thread=" +
                        std::to_wstring(GetCurrentThreadId()));
    }
    const HRESULT hr = DwmFlush();
    if (logs) {
        const std::uint64_t end = Now();
        Diagnostics.Log(std::wstring(L"FULLSCREEN_DWM_FLUSH_END | stage=") + stage + L" | hr=" + Hex(hr) +
                        L" | elapsed_ms=" + std::to_wstring(end >= begin ? end - begin : 0));
    }
    return hr;
}

// Takes a rectangle in screen coordinates and clips the window to it. With the origin at (1920,
// 0), the rectangle (2020, 100)-(2820, 700) becomes (100, 100)-(900, 700). RegionOrigin must
// therefore match the window's real corner at the time the region is shown.
bool PlayerHostWindow::SetClientRegion(const RECT& rect) {
    const RECT& origin = FullscreenTransition.RegionOrigin;
    const RECT relative{rect.left - origin.left, rect.top - origin.top, rect.right - origin.left,
                        rect.bottom - origin.top};
    // An empty region would make the whole window vanish, so it is refused and the caller ends or
    // skips the animation.
    if (relative.right <= relative.left || relative.bottom <= relative.top) return false;
    UniqueGdiObject<HRGN> region(CreateRectRgnIndirect(&relative));
    // On failure the region still belongs to this function, and the wrapper deletes it.
    if (!region || !SetWindowRgn(MainWindow, region.Get(), FALSE)) return false;
    static_cast<void>(region.Release());  // the window owns it now
    return true;
}
