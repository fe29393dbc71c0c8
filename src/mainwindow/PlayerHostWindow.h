// The state object of the main window and the owner of the player's components: one per
// main window, built by its WM_CREATE and deleted by the outermost frame of its window
// procedure after WM_DESTROY (MainWindowProc). A face over parts it owns: the operations
// below are what the window procedure, the message loop and the process entry call; the
// state lives in private parts, one per concern, each header saying its thread and reset.
// Construction reads the settings record and creates the progress writer's shared state;
// it starts no thread, creates no window and touches no libVLC object. UI thread only:
// workers reach parts of it only through the services' shared states.
#pragma once

#include "common/Clock.h"
#include "common/ShellLaunch.h"
#include "common/UniqueGdiObject.h"
#include "diagnostics/DiagnosticsSession.h"
#include "diagnostics/UiMoveWatchdog.h"
#include "engine/PlaybackHealthDetectors.h"
#include "engine/QueuedOpenRequest.h"
#include "engine/VlcBackend.h"
#include "chrome/ChromeMetrics.h"
#include "mainwindow/AspectFitRequest.h"
#include "mainwindow/ChromeView.h"
#include "mainwindow/DeferredResume.h"
#include "mainwindow/DiagnosticsSamples.h"
#include "mainwindow/EngineLife.h"
#include "mainwindow/FirstFrameWatch.h"
#include "mainwindow/FolderListingState.h"
#include "mainwindow/HdrGuardState.h"
#include "mainwindow/HoverPreview.h"
#include "mainwindow/OpenRoadState.h"
#include "mainwindow/OutputWatch.h"
#include "mainwindow/ProgressCapture.h"
#include "mainwindow/RtxControl.h"
#include "mainwindow/StatusLineState.h"
#include "mainwindow/TransportInput.h"
#include "mainwindow/UiPollState.h"
#include "mainwindow/WindowFrameState.h"
#include "mainwindow/WindowLifetime.h"
#include "chrome/DarkMenu.h"
#include "mainwindow/FileInfo.h"
#include "chrome/CustomTitlebar.h"
#include "chrome/GpuSwitcher.h"
#include "chrome/PlayerGpuSwitcher.h"
#include "chrome/PlayerTitlebar.h"
#include "chrome/ViewerChrome.h"
#include "gallery/PlayerGallery.h"
#include "gallery/VideoFolderScanService.h"
#include "settings/PlayerSettingsPanel.h"
#include "settings/SettingsPanel.h"
#include "subtitles/SubtitleOverlay.h"
#include "subtitles/ExternalSubtitleSidecarService.h"
#include "subtitles/PlayerSubtitleOverlay.h"
#include "subtitles/SubtitleFile.h"
#include "mainwindow/SubtitleTrackWatch.h"
#include "mainwindow/FullscreenTransition.h"
#include "mainwindow/HandOffQueue.h"
#include "mainwindow/LayoutPass.h"
#include "mainwindow/NativeFallbackRequest.h"
#include "mainwindow/PlayerSystemMediaControls.h"
#include "mainwindow/RtxGuardRules.h"
#include "chrome/ViewerChromeState.h"
#include "mainwindow/RtxRequestState.h"
#include "mainwindow/SettingsCanvasState.h"
#include "mainwindow/UiPollRules.h"
#include "mainwindow/WindowPlacement.h"
#include "persistence/AppearanceSettings.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackHistoryClearService.h"
#include "persistence/PlaybackHistoryMutationService.h"
#include "persistence/PlaybackProgressWriter.h"

#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the main window takes from its process; the defaults are the real ones. Tests
// hand one in as the window's creation parameter.
struct MainWindowEnvironment {
    const Clock* Time = &SystemClock::Instance();  // the shutdown poll's 15 s prompt rule
    // The message boxes: the shutdown poll's force-exit prompt (answers IDYES or IDNO) and
    // the failed history clear's warning.
    int(WINAPI* Prompt)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) = &MessageBoxW;
    EngineEnvironment Engine;
    // The stores and waits of the progress writer; the history services use the same stores.
    PlaybackProgressWriter::Environment Writer;
    // The modal dialogs and the media controls' activation; tests answer in their place.
    BOOL(WINAPI* OpenFileDialog)(LPOPENFILENAMEW dialog) = &GetOpenFileNameW;
    PIDLIST_ABSOLUTE(WINAPI* BrowseForFolder)(LPBROWSEINFOW browse) = &SHBrowseForFolderW;
    ActivationFactoryGetter MediaControlsActivation = &RoGetActivationFactory;
    DriveTypeQuery DriveType = &GetDriveTypeW;  // which drives the file information may query
    // What the chrome's auto-hide and the keys read of the pointer, the focus and the
    // keyboard; tests answer in their place.
    BOOL(WINAPI* CursorPos)(LPPOINT point) = &GetCursorPos;
    HWND(WINAPI* ForegroundWindow)() = &GetForegroundWindow;
    SHORT(WINAPI* KeyState)(int key) = &GetKeyState;
    // The monitors of the fullscreen placement, the window aspect fit, the minimum size and
    // a moved window's kept rectangle; must outlive the window.
    const DisplayMonitors* Monitors = &SystemMonitors();
    // Makes the custom title bar; empty: the window keeps the system caption.
    std::function<std::unique_ptr<CustomTitlebar>()> MakeTitlebar = [] { return std::make_unique<PlayerTitlebar>(); };
    // Make the components over the video; empty: the component is absent.
    std::function<std::unique_ptr<ViewerChrome>()> MakeViewerChrome = &MakeViewerChromeWindows;
    std::function<std::unique_ptr<GpuSwitcher>()> MakeGpuSwitcher = [] {
        return std::make_unique<PlayerGpuSwitcher>();
    };
    // The real panel opens its About links with ShellExecuteW; tests make one with a seam.
    std::function<std::unique_ptr<SettingsPanel>()> MakeSettingsPanel = [] {
        return std::make_unique<PlayerSettingsPanel>();
    };
    std::function<std::unique_ptr<SubtitleOverlay>()> MakeSubtitleOverlay = [] {
        return std::make_unique<PlayerSubtitleOverlay>();
    };
    std::function<std::unique_ptr<PlayerGallery>()> MakeGallery = &MakePlayerGalleryWindow;
    // The window-move watchdog's clock, probe and report file; must outlive the window.
    const UiMoveWatchdogPlatform* MoveWatchdog = &UiMoveWatchdogPlatform::System();
    // The folder scanner's thread start and directory calls.
    FolderScanEnvironment FolderScan;
    // The shell's program start: "Show in Explorer".
    ShellExecuteCall ShellExecuteProgram = &ShellExecuteW;
    // The sidecar subtitle service's worker start and file parse.
    ThreadStarter SubtitleWorkerStart = &StartSystemThread;
    // Starts the thumbnail cache clear's thread (the settings panel's "Clear saved thumbnail cache").
    ThreadStarter ThumbnailCacheClearStart = &StartSystemThread;
    SubtitleFileLoader SubtitleLoad = &LoadSubtitleFile;
    // Starts the history clear's and the history change's workers.
    ThreadStarter HistoryWorkerStart = &StartSystemThread;
};

// Sources of a transport action, as the duplicate filter compares them.
constexpr int kTransportSourceAppCommand = 1;
constexpr int kTransportSourceMediaButton = 2;
// Intervals of the main window's timers.
constexpr UINT kChromeAutoHideMs = 125;
constexpr std::uint64_t kChromeIdleHideMs = 2200;
constexpr UINT kDisplayReconfigureMs = 350;
constexpr UINT kTimelinePreviewMs = 120;
constexpr UINT kAppearanceSaveMs = 750;
constexpr UINT kVlcPrewarmMs = 750;
constexpr UINT kSeekSettleMs = 650;
constexpr UINT kDisplayReconfigureStoppingMs = 1000;  // while the previous media still stops
// The legacy wait badges, children of the main window when they exist.
constexpr int IDC_VSR_WAIT_BADGE = 135;
constexpr int IDC_HDR_WAIT_BADGE = 136;
// Results of EnsureVlcInitialized.
constexpr int kEngineReady = 0;
constexpr int kEngineStarting = 1;
constexpr int kEngineStartFailed = 2;

class PlayerHostWindow;

// Holds the player's own output while the user drags or sizes the window: presents are
// skipped; the release lets it present without waiting for 1500 ms of `clock`, the
// output's clock.
void HoldOffVideoResize(VlcBackend& engine, const Clock& clock, bool hold);
// True when any entry of the list is selected.
bool AnyTrackSelected(const std::vector<TrackListEntry>& tracks);

// The adapter label names an NVIDIA GPU: it contains "NVIDIA" or "GeForce", case-sensitive.
bool IsNvidiaAdapterLabel(const std::wstring& label);

// Hands the video's frame aspect and display aspect (corrected by the sample aspect) of
// `info` to the engine's output; both 0 when a side is 0.
void UpdateDisplayAspect(VlcBackend& engine, const MediaStreamInfo& info);

// Held around every modal call of the main window (popup menus, dialogs, message boxes):
// a close that arrives inside the loop is carried out, posted, once the last one returns.
class ModalScope {
public:
    explicit ModalScope(PlayerHostWindow& host);
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    PlayerHostWindow& Host;
};

class PlayerHostWindow {
public:
    explicit PlayerHostWindow(MainWindowEnvironment environment = {});
    ~PlayerHostWindow();  // stops the watchdog; then members go in reverse order of declaration
    PlayerHostWindow(const PlayerHostWindow&) = delete;
    PlayerHostWindow& operator=(const PlayerHostWindow&) = delete;

    // The message loop's direct keys: a held arrow seeks from its last target or steps the
    // volume (repeats within 145 ms and 55 ms dropped); its key-up ends the hold. Ctrl+Shift+I
    // and Ctrl+Shift+F9 switch diagnostics and the output's sampler.
    void OnArrowKey(WPARAM code, bool repeat, std::uint64_t now);
    void OnArrowKeyUp(WPARAM code);
    void ToggleDiagnostics();
    void ToggleSampler();
    // An open of the command line or a second launch: OpenMediaRequest(path, false, false);
    // a refusal sets and logs `failureNotice`; the captions follow in both cases.
    void OpenWithNotice(const std::wstring& path, const std::wstring& failureNotice);
    // What other code may ask of the window's state. The gallery answers GalleryShown once
    // it exists; until then the saved Explorer flag does.
    bool GalleryShown() const;
    // The gallery's mode flag (its sort popup is open): Esc is then the gallery's.
    bool GalleryHoldsEscape() const;
    // The gallery while it is shown, for the message loop's gallery keys; null otherwise.
    PlayerGallery* ShownGallery() const;
    bool IsFullscreen() const { return Frame.Fullscreen; }
    // The settings panel is open; `panelWindow` is its window then (which may be gone).
    bool SettingsPanelOpen(HWND& panelWindow) const;
    bool CustomTitlebarActive() const { return View.TitlebarActive; }

    // True while the surface shows the welcome art: it carries Z9ER_FirstLaunchWelcome
    // and not Z9ER_FirstFramePresented.
    bool IsWelcomeOverlayShowing() const;
    // The y of the bottom bars' upper edge in a client of this size at the main window's
    // DPI, interface scale, theme and fullscreen state; within 0..height.
    std::int32_t ComputeOverlayInset(std::int32_t width, std::int32_t height) const;
    // The single layout pass: places, shows or hides every child for the current client
    // size, monitor and DPI, then settles the z-order. Whenever placement or visibility
    // changed: the end of creation, size changes.
    void LayoutChildren();
    // Shows the title bar while it is active, windowed, without the gallery or a fullscreen
    // transition, and the chrome is shown (or the theme is Classic); hides it otherwise.
    // A step of the layout pass, and of SetChromeVisible.
    void LayoutTitlebarVisibilityStep();
    // Recomputes the glass behind the chrome into GpuGlass: the layout's last step, and
    // whenever the chrome, the settings or the status change.
    void UpdateGpuGlassRegions();

    // The open road: every way of opening a video ends here. True when the open was
    // accepted, queued or deferred; false when refused (the caller sets its notice).
    bool OpenMediaRequest(const std::wstring& path, bool afterEngineStart, bool keepWindowFit);
    // The lazy engine start: kEngineReady, kEngineStarting (also during a retire) or
    // kEngineStartFailed with the notice set.
    int EnsureVlcInitialized();
    void OnPrewarmTimer();
    void ShowOpenFileDialog();
    void ShowChooseFolderDialog();
    void OpenAdjacentFile(int direction);
    // The gallery's folder scans (PlayerHostWindowFolders.cpp). RequestFolderScan asks the
    // scanner for `folder` (`historyIndex` comes back with the listing, -1 for a new
    // navigation); a folder the same as the one in flight is not asked again unless
    // `force`; the start-up candidates stay active only with `keepCandidates`. False when
    // the folder is empty or the scanner refused. TryNextVideoFolder asks for the next
    // start-up candidate; SyncGalleryNowPlaying hands the listing to the gallery.
    bool RequestFolderScan(const std::wstring& folder, std::int32_t historyIndex, bool keepCandidates, bool force);
    void TryNextVideoFolder();
    void SyncGalleryNowPlaying(std::int32_t historyIndex);
    void QueueSidecarSubtitleLookup(const std::wstring& path);

    // The registry side of playback, never waiting beyond the 25 ms resume read: the
    // resume lookup an open deferred, and the capture of the current position.
    void ApplyDeferredResume();
    void QueuePlaybackProgress(bool force);

    // Transport: media keys and buttons through the dispatcher (duplicates within 175 ms
    // from the other source dropped), the UI's commands directly.
    void DispatchTransportAction(int action, int source);
    void TogglePlayPause();
    void StepVolume(int direction);
    void SeekRelative(int direction);
    // A seek the user asked for: it wins over a waiting resume and is checked once settled.
    void SeekFromUser(std::int64_t target);
    void ArmSeekSettleCheck(std::int64_t targetUs);
    void OnSeekSettleTimer();
    void OnAppearanceSaveTimer();
    // Pushes playback and RTX state to the media controls and repaints the window.
    void RefreshChromeCaptions();

    // Chrome visibility (PlayerHostWindowChrome.cpp). OnUserActivity shows the chrome and
    // the cursor and arms the auto-hide where it applies; SetChromeVisible is the only
    // writer of ChromeHidden; ToggleCleanView is the Tab key's; ReturnToVideoView leaves
    // the gallery before the settings panel opens; CancelPendingResume lets a user seek
    // win over a resume position still waiting. HideLegacyControls hides every legacy child
    // that exists (buttons, track bars, labels, wait badges) again, as creation left them.
    void OnUserActivity();
    void SetChromeVisible(bool visible);
    void HideLegacyControls();
    void ToggleCleanView();
    void ReturnToVideoView();
    void CancelPendingResume();
    // Forgets a hover preview waiting for its timer and makes the engine's requests in
    // flight stale, so the next hover over the same place asks again.
    void DisarmTimelinePreview();
    // The window aspect request of a size change or a view-mode change, and the end of a
    // temporary Fill (PlayerHostWindowFrame.cpp).
    void RequestViewModeApply(const std::wstring& path, bool deferred);
    void ApplyPendingViewMode();

    // RTX requests, their failures, GPU and display changes (PlayerHostWindowRtx.cpp).
    // SetRtxModes applies the user's VSR and RTX HDR choice to the running engine (in
    // place when it can, else by a rebuild that keeps the position), deferred while the
    // engine starts. ObserveRtxFirstActive logs a feature's first confirmed frame once per
    // open, output epoch and player session. The failure handlers claim a failure the
    // log callback reported (by message or by the poll) once and rebuild without the
    // failed feature, handing over to the native output when that fails. SwitchGpu moves
    // the renderer to another adapter; ReconfigureForDisplayChange follows a display's HDR
    // change, run by OnDisplayReconfigureTimer (TIMER_DISPLAY_RECONFIGURE).
    void SetRtxModes(bool vsr, bool hdr);
    void ObserveRtxFirstActive(bool vsrActive, bool hdrActive, const wchar_t* source);
    void HideRtxWaitBadges();
    void OnHdrFailure(std::uint64_t sessionId, int kind, bool fromPoll);
    void OnSw420VsrFailure(std::uint64_t sessionId, bool fromPoll);
    void SwitchGpu(int choice);
    void ReconfigureForDisplayChange();
    void OnDisplayReconfigureTimer();
    // The messages of the media engine and the video output (PlayerHostWindowMessages.cpp).
    // Each is taken only while it still belongs to the current player, media or output;
    // anything else is dropped. WM_APP_VLC_STARTUP_DONE attaches the started engine and
    // opens what waits; the preview message's id is claimed in every case.
    void OnPlayerStateMessage(WPARAM postedState, LPARAM session);
    void OnPlayerErrorMessage(WPARAM token, LPARAM session);
    void OnRtxStatusMessage(WPARAM epoch, LPARAM generation);
    void OnVideoOutputFault(WPARAM epoch);
    void OnDisplayReconfigureMessage(WPARAM epoch);
    void OnEngineStartupDone(WPARAM taskId);
    void OnTimelinePreviewReady(LPARAM id);
    void OnEndOfStreamMessage(WPARAM token, LPARAM session);
    void OnMediaChangedMessage(WPARAM token, LPARAM session);
    // The 300 ms poll (PlayerHostWindowPoll.cpp), for ticks its gate lets through: one
    // pass, or nothing when a pass is already on the stack (a modal loop inside it).
    // WatchRetiredEngine is the only work of a tick while a stuck engine retires.
    void RunUiPoll();
    void WatchRetiredEngine();
    // WM_APP_HISTORY_CLEAR_FAILED: the failed clear's box, once per posted failure.
    void ShowHistoryClearFailure();

    // The diagnostics texts (PlayerHostWindowDiagnostics.cpp). RefreshDiagnosticsText
    // hands the display its text while diagnostics are on and no stuck engine is being
    // retired; UpdateStreamInfoText rebuilds the status line's stream description at most
    // every 2500 ms per file (unless forced); SampleResolution stores the resolution line
    // and logs "RESOLUTION_SAMPLE" while diagnostics are on.
    void RefreshDiagnosticsText();
    void UpdateStreamInfoText(bool force);
    void SampleResolution();

    // The chrome state, the file information and the theme colour
    // (PlayerHostWindowStatus.cpp). UpdateStatusText rebuilds ChromeState whole and switches
    // the output's chrome-luminance sampling for adaptive glass, after every change the
    // chrome shows; it does nothing while a stuck engine is being retired. CollectFileInfo
    // builds the eighteen texts of the File info page, which ShowFileInfo hands over.
    void UpdateStatusText();
    FileInfoTexts CollectFileInfo();
    void ShowFileInfo();
    COLORREF ComputeBackgroundColor() const;

    // The popup menus (PlayerHostWindowMenus.cpp), each built fresh, shown modally and its
    // choice run after the menu is gone. SelectTrack resolves a track item's identifier
    // against the list the menu was built from and ignores one outside it.
    void ShowContextMenu(POINT screen);
    void ShowTrackMenu(bool subtitles);
    void ShowSpeedMenu();
    void SelectTrack(TrackKind kind, UINT id, const std::vector<TrackListEntry>& tracks, UINT first);

    // The poll's HDR and RTX guard (PlayerHostWindowGuard.cpp). PollRtxFailureRelay hands
    // the failures the log callback left in the engine's slots to their handlers;
    // PollSw420VsrOffRepair turns a software VSR path off that runs with VSR off;
    // PollHostHdrFallback turns
    // a rejected host HDR request back to SDR; PollLuminanceGuard samples presented frames
    // (an SDR reference on an HDR swap chain, or RTX HDR output against it) and answers
    // false when the near-black guard took RTX HDR back, which ends the pass;
    // LogRtxFirstPresent writes RTX_FIRST_PRESENT once per (player session, output epoch).
    void PollRtxFailureRelay();
    void PollSw420VsrOffRepair();
    void PollHostHdrFallback();
    bool PollLuminanceGuard(bool mediaPresented);
    void LogRtxFirstPresent(std::uint64_t sessionId, std::uint64_t epoch, bool firstFrameBefore,
                            std::uint64_t outputStartTick);
    // The RTX state on new presents: the renderer status into RtxRequestState, unless an
    // urgent fallback or an error is pending or the player or output changed in the pass.
    void PollRtxState(std::uint64_t sessionId, std::uint64_t epoch);
    // The bars repainted on every pass (twice for a new player's theme), and the report of a
    // chrome compositor that changed since the poll last saw it.
    void PollChromeRepaint();
    void PollCompositorTransition();
    // The bars composed once the first frame shows, when creation, a resize's end or the
    // smooth-fullscreen setting left that switch waiting.
    void PollCompositorAfterFirstFrame();
    // While the settings panel is open: a gallery shown over it retired again, and the
    // last video frame presented once more behind the card.
    void PollSettingsCanvas();
    // The poll's diagnostics samples (PlayerHostWindowSamples.cpp), each only while
    // diagnostics are on: GPU_HUD_GLASS every 5 s, the five-second samples, and the 800 ms
    // playback sample (frame-rate line, backward clock, pacing, PLAYBACK_SAMPLE, adaptive
    // glass, the transport acknowledgement) ending in the diagnostics display's text.
    void PollGpuGlassReport();
    void PollFiveSecondDiagnostics();
    void PollPlaybackSample();
    // Fullscreen (PlayerHostWindowFullscreen.cpp): a one-step restyle, or a smooth switch
    // that animates the window region for 240 ms on timer 7 and, on exit, waits for a
    // present at the new windowed size. Callers run LayoutChildren after ToggleFullscreen.
    void ToggleFullscreen();
    void OnFullscreenTransitionTick();  // TIMER_FULLSCREEN_TRANSITION
    bool CommitFullscreenExitEndpoint();
    void FinishFullscreenTransition(bool interrupted);
    // Repaints the Classic host's client area outside the video window; `path` names the caller.
    void RefreshHostUnderlay(const wchar_t* path);
    HRESULT FlushDwmTimed(const wchar_t* stage);
    // The window region: `rect` made relative to the transition's region origin.
    bool SetClientRegion(const RECT& rect);

    // The window aspect fit (PlayerHostWindowAspect.cpp). ApplyWindowAspectEnvelope decides
    // the request RequestViewModeApply armed when the window allows it (else it stays armed
    // for the next call).
    void ApplyWindowAspectEnvelope();
    std::int32_t ComputeChromeHeight(std::int32_t width, std::int32_t height) const;
    void ResetTemporaryAspectFill();
    // The window follows the current video's aspect: the fit's lasting conditions hold and
    // a request is armed or was decided for the current media. Its minimum size then holds.
    bool AspectFitInForce() const;

private:
    // The window procedure is the object's message entry and ModalScope counts its modal
    // loops; tests look inside through one type of their own.
    friend LRESULT CALLBACK PlayerHostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    friend struct PlayerHostWindowTestAccess;
    friend class ModalScope;

    const MainWindowEnvironment Environment;

    // Members in the order of their owners' dependencies: destruction runs backwards.
    HWND MainWindow = nullptr;
    HWND VideoSurface = nullptr;
    HWND WelcomeOverlay = nullptr;
    HWND SettingsBackdrop = nullptr;
    HWND SeekSlider = nullptr;  // the hidden legacy track bars, 0..1000 and 0..100
    HWND VolumeSlider = nullptr;
    HandOffQueue HandedOffPaths;
    DiagnosticsSession Diagnostics;
    UiMoveWatchdog MoveWatchdog{*Environment.MoveWatchdog};  // runs from WM_CREATE to WM_DESTROY
    // The components over the video, each null while absent (no factory, or its Create failed).
    // Declared in the order their destructors may run backwards.
    std::unique_ptr<ViewerChrome> Chrome;
    std::unique_ptr<CustomTitlebar> Titlebar;  // null without one; CustomTitlebarActive says it was created
    std::unique_ptr<GpuSwitcher> Switcher;
    std::unique_ptr<PlayerGallery> Gallery;
    std::unique_ptr<SettingsPanel> Panel;
    std::unique_ptr<SubtitleOverlay> Subtitles;
    ExternalSubtitleSidecarService Sidecar{Environment.SubtitleWorkerStart, Environment.SubtitleLoad};
    UniqueGdiObject<HFONT> UiFont;
    UniqueGdiObject<HBRUSH> ThemeBrush;
    UniqueGdiObject<HBRUSH> BackgroundBrush;  // of ComputeBackgroundColor
    WindowPlacement Placement{*Environment.Monitors};
    AppearanceSettings Settings;
    VlcBackend Engine;
    ::FullscreenTransition FullscreenTransition;
    PlaybackProgressWriter ProgressWriter;
    PlaybackHistoryClearService HistoryClear;
    PlaybackHistoryMutationService HistoryMutation;
    VideoFolderScanService FolderScanner{Environment.FolderScan};  // started in WM_CREATE, shut down in WM_DESTROY
    // The popup menu on screen; the owner-draw answers accept only its item records.
    PopupMenuHolder* ShownPopupMenu = nullptr;
    PlayerSystemMediaControls MediaControls{Environment.MediaControlsActivation};

    NativeFallbackRequest NativeFallback;  // the poll's switch to the native output, asked by a failure
    RtxRequestState RtxRequest;            // the user's two RTX requests and how far each was confirmed

    // The main window's state, one part per concern, all of the UI thread; each is reset by
    // assigning its initial value or, where an open clears it in steps, field by field there.
    WindowLifetime Lifetime;      // procedure and modal depth, close and destroy
    EngineLife Life;              // engine ready, starting, retiring; the path that waits
    OpenRoadState Open;           // serials, identity and end of the current media
    DeferredResume Resume;        // the resume position an open could not apply yet
    ProgressCapture Capture;      // what the capture owes the progress writer
    TransportInput Transport;     // rate, volume, duplicate filter, seek settle, arrow keys
    HoverPreview Preview;         // the timeline preview the pointer asked for
    RtxControl Rtx;               // start-up deferrals, first active frames, claimed failure
    HdrGuardState Guard;          // the poll's near-black guard and first-present record
    OutputWatch Watch;            // the output of this media and player generation
    FirstFrameWatch FirstFrames;  // the first presented frame of this media
    UiPollState Poll;             // the 300 ms poll's own state
    WindowFrameState Frame;       // fullscreen, rectangles, size-move loop, resize commit
    AspectFitRequest Aspect;      // the window aspect request and its last decision
    ChromeView View;              // chrome hidden, clean view, cursor, glass, layout log
    StatusLineState Status;       // notices and the stream description
    DiagnosticsSamples Samples;   // the poll's diagnostics samples and display lines
    FolderListingState Folders;   // the listing, the scan in flight, the adjacent step, start-up folders
    SettingsCanvasState Canvas;   // the canvas behind an open settings panel, the deferred compositor switch

    // libVLC's own subtitle track kept off for a while after external cues arrived.
    SubtitleTrackWatch SubtitleWatch;

private:
    // The window procedure's handlers, by file. The static ones also answer for a window
    // without a state object (before WM_CREATE, after WM_DESTROY).
    // MainWindowProc.cpp
    static LRESULT OnCreate(HWND window, const CREATESTRUCTW& create);
    bool OnDrawItem(HWND window, const DRAWITEMSTRUCT& item);
    void PollEngineShutdown(HWND window);
    void SavePlacement(HWND window);
    void OnTimer(HWND window, UINT_PTR timer);
    // MainWindowProc.cpp
    static LRESULT OnClose(HWND window, PlayerHostWindow* host);
    static LRESULT OnDestroy(HWND window, PlayerHostWindow* host);
    static LRESULT OnCopyData(HWND window, PlayerHostWindow* host, LPARAM lParam);
    static LRESULT DispatchHostMessage(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam);
    // PlayerHostWindowFrame.cpp
    static void Paint(HWND window, PlayerHostWindow* host);
    static LRESULT MinMaxInfo(HWND window, const PlayerHostWindow* host, LPARAM lParam);
    static bool HandleNonClient(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam,
                                LRESULT& result);
    static bool HandleFrameMessage(HWND window, PlayerHostWindow* host, UINT message, WPARAM wParam, LPARAM lParam,
                                   LRESULT& result);
    // LayoutPass.cpp
    void WriteLayoutBegin(const LayoutStepContext& context, const LayoutInputs& inputs) noexcept;
    void WriteLayoutEnd(const LayoutStepContext& context, std::uint64_t elapsedMs, bool resizePending) noexcept;
    void LayoutVideoChildStep(std::int32_t width, std::int32_t height, std::uint32_t dpi);
    // MainWindowProc.cpp
    void ChooseDefaultAudioOutput();
    void CreateTrackBars();
    void CreateTitlebar();
    // The chrome's compositor at creation: known to the poll, and one UI_COMPOSITOR_INITIAL line.
    void LogInitialCompositor();
    void CreateSurfaces();
    void CreateLegacyControls();
    void OpenQueuedPath();
    void OnVideoClick(WPARAM clickTick, LPARAM clickWait);
    // PlayerHostWindowFolders.cpp: WM_CREATE's scanner start and first candidate,
    // WM_APP_FOLDER_SCAN_RESULT, and WM_DESTROY's shutdown with the queue drained.
    void StartFolderScans();
    void OnFolderScanResult(LPARAM id);
    void StopFolderScans(HWND window);
    void ScanListingParent();
    // PlayerHostWindowGalleryMessages.cpp: the gallery's requests and the first-frame
    // message. A payload arrives as an id claimed through the gallery; an id it does not
    // hold reads nothing. The sent ones answer as their messages say.
    void OnGalleryActivateEntry(WPARAM index);
    void OnGalleryClose();
    LRESULT OnGalleryNavigate(UINT message, WPARAM wParam, LPARAM id);
    void OnGalleryOpenRequest(LPARAM id);
    void OnGalleryStopRecursiveScan();
    void OnGalleryClearHistory();
    LRESULT OnGalleryHistoryMutation(LPARAM id);
    LRESULT OnGalleryCancelFolderScan();
    void OnFirstFrameMessage();
    // Explorer off and saved, captions, layout: what an accepted gallery open leaves.
    void HideGalleryAfterOpen();
    // Progress records of the current media are held back (a history clear, the resume A/B mode).
    bool HistoryWritesSuspended() const { return Resume.AbActive || Capture.HistoryWritesSuspended; }
    // MessageLoop.cpp
    // PlayerHostWindowChrome.cpp
    void ScheduleAppearanceSave();
    // PlayerHostWindowCommands.cpp
    void Repost(WORD identifier);
    void ToggleGallery();
    void ToggleTheme();
    void SetViewModeCommand(std::int32_t mode);
    void SetRateCommand(WORD identifier);
    void SetVolumeCommand(LPARAM value);
    void ArmTimelinePreview(LPARAM value);
    void CancelTimelinePreview();
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    // PlayerHostWindowFrame.cpp
    bool ArmResizeCommit(UINT delayMs);
    bool HasMedia() const;
    void LogIfOn(const std::wstring& line);
    void OnDpiChanged(LPARAM lParam);
    void FollowDragWithoutLayout();
    void OnSize(WPARAM kind);
    void OnEnterSizeMove();
    void EndLoopAndArmCommit(const wchar_t* failureLine);
    void OnExitSizeMove();
    void OnResizeCommitTimer();
    // PlayerHostWindowInput.cpp
    bool KeyDown(int key) const;
    void ToggleFullscreenAndLayout();
    bool OnKeyDown(WPARAM key, LPARAM lParam);
    void OnDropFiles(HDROP drop);
    void OnSeekSlider(int code);
    void OnVolumeSlider(int code);
    bool HandleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // PlayerHostWindowRetire.cpp
    void SetRetireNotice(const wchar_t* notice);
    // PlayerHostWindowTimers.cpp
    void OnChromeAutoHideTimer();
    void OnTimelinePreviewTimer();
    void OnSettingsStackTimer();
    // The settings panel's messages (PlayerHostWindowSettings.cpp). OnSettingsCommand applies
    // one control type, saves and hands the panel a fresh copy; OnSettingsVisibility follows
    // the panel opening or closing. The backdrop is the opaque window behind an open panel;
    // LogSettingsStack writes the z-order of the main window's children while diagnostics are on.
    void OnSettingsCommand(WPARAM type, LPARAM value);
    void OnSettingsVisibility(bool opened);
    void UpdateSettingsBackdrop(bool show);
    bool HasStaticSettingsBackdrop() const;
    void LogSettingsStack(const wchar_t* stage);
    void SwitchChromeCompositor();
    void AskThumbnailCacheClear();
    bool SwitchAudioOutput(std::int32_t mode);  // false when the engine refused
    void SettingsCommandTail(WPARAM type);
    void LogSettingsVideoUnderlay();  // the five-second sample's line while the panel is open

    std::uint64_t Now() const { return Environment.Time->Now(); }
    void ResetForFreshOpen(const std::wstring& path, bool keepWindowFit);
    // Puts back what a refused fresh open took from the file that keeps playing; nothing
    // when the engine let that file go (a failed renderer re-arm releases its player).
    struct OutgoingMedia {
        std::wstring Path;  // the engine's current media at the open
        std::uint64_t WatchSession = 0;
        bool IdentityValid = false;
        MediaFileIdentity Identity;
        std::int64_t AppliedResumeUs = -1;
        bool DeferredPending = false;
        std::wstring DeferredPath;
        std::uint64_t DeferredSession = 0;
        bool WelcomeShowing = false;
    };
    void RestoreOutgoingMedia(const OutgoingMedia& outgoing);
    void ShowWelcomeArt(bool show);
    // The resume lookup of an accepted open; false when no record was read.
    bool ApplyStoredResume(const std::wstring& path, bool deferredPending);
    void ApplyLibraryResume(const std::wstring& path, bool deferredPending);
    // Hands a stored track choice to the engine; true when it names a subtitle choice, so
    // no sidecar file is looked up.
    bool ApplyResumeTracks(const TrackSelection& tracks);
    // The current file's record at this position: identity, watch session, the track
    // choice and the two detection flags. May throw std::bad_alloc.
    ProgressRecord CurrentProgressRecord(std::int64_t positionUs, std::int64_t durationUs);
    void LogLine(const std::wstring& line);  // only while diagnostics are on
    // Runs a subtitles-off, load-subtitles or text-size choice; false for any other.
    bool RunSubtitleChoice(UINT id);
    // External subtitles (PlayerHostWindowSubtitles.cpp). Abandoning moves the request id
    // on, cancels the service's request, clears the overlay and stops its timer.
    void AbandonExternalSubtitles(bool disableEngineSubtitles);
    void LoadExternalSubtitles();
    void SetSubtitleScale(UINT id);  // 8310 to 8314; others ignored
    void OnSubtitleReady(WPARAM requestId);
    void OnSubtitleOverlayTimer();
    // The overlay for this moment, at the client size, then on top of its siblings.
    void UpdateSubtitleOverlay(std::int32_t width, std::int32_t height);
    GuardMoment CurrentGuardMoment();
    // The open road's RTX steps for an engine that is ready: the first media's reconcile,
    // then RTX HDR off or on for the next media; false when the open must be refused.
    bool ReconcileRtxForOpen(const std::wstring& path);
    // What the engine's start-up owes: the GPU choice and RTX switch made meanwhile.
    void ApplyStartupDeferrals();
    bool TrueHdrPq10Available() const;
    // RTX HDR can be generated for `hdr`: own output, NVIDIA adapter, PQ10 runtime, and a
    // fresh display probe that reports HDR.
    bool IsRtxHdrEligible(bool hdr) const;
    // A rebuild with `hdr`, then in SDR when RTX HDR came up without PQ10 or (with
    // `retryInSdr`) when the build failed: at most three rebuilds. The texts head what a
    // failed fallback appends to the error.
    struct RtxRebuild {
        bool Ok = false;             // a renderer was built (the engine restores the previous one otherwise)
        bool InSdrFallback = false;  // it is one of the SDR fallbacks
        std::wstring Error;
    };
    RtxRebuild RebuildWithSdrFallbacks(bool vsr, bool hdr, bool retryInSdr, bool force, const wchar_t* sdrFallbackText,
                                       const wchar_t* retryText);
    // SetRtxModes' renderer rebuild (its last step).
    void RebuildForRtxModes(bool vsr, bool hdr, bool vsrOnlyToggle);
    // No feature counts as active until the output reports it again.
    void ClearRtxActivity();
    // Asks the poll for the native output with `reason`; true when the preflight was scheduled.
    bool RequestNativeFallback(const wchar_t* reason, std::wstring& detail);
    // Fullscreen helpers: the popup style, the output's state as a transition reads it,
    // the legacy button's caption and the surface's client size (negatives as 0).
    LONG_PTR FullscreenStyle() const;
    bool OwnOutputInUse(std::uint64_t generation) const;
    bool FrameReady(std::uint64_t generation) const;
    void SetFullscreenButtonCaption();
    void ReadSurfaceClientSize(std::int32_t& width, std::int32_t& height) const;
    void ApplyWindowedViewMode();
    void FinishNonAnimatedToggle(bool wasFullscreen, bool smooth);
    // The aspect fit's decisions other than the reshape: view mode Fit and disarm.
    void DisarmAspectRequest(double aspect);
    // The identity checks of the engine's and the output's messages.
    bool IsCurrentPlayerMessage(LPARAM session) const;
    bool IsCurrentMediaMessage(WPARAM token, LPARAM session) const;
    bool IsCurrentOutputMessage(WPARAM epoch) const;
    // The media stopped for good: halted, RTX activity cleared, captions refreshed.
    void HaltPlayback();
    // The first-frame watch starts over for the current media token, as after an open.
    void ResetFirstFrameWatch();

    // Steps of one poll pass, in their order; a step returning false ends the pass.
    void PollOutputResizeUpkeep(std::uint64_t now);
    void PollBackgroundResults();
    void PollUrgentFallback();
    bool PollMediaSwitchWaiting();
    void PollGallerySuspension();
    void PollHealthSample();
    void PollProgress();
    void PollPersistFailures();
    void PollGenerationChange();
    // The output watch starts over from the engine's counters now: at a player generation
    // change and at every fresh open, since a file on the same player counts from its own open.
    void ResetOutputWatch();
    void PollNativeFirstFrame();
    void PollCustomPresents(std::int64_t timeUs);
    void PollHdrIntegrity();
    void PollOutputFailure(std::int64_t timeUs, std::int64_t lengthUs);
    void PollTransportMirror();
    // Begins the urgent fallback: the request's reason, snapshot and ticks, and the budget.
    void BeginUrgentFallback(const wchar_t* reason);
    bool RestoreOrSeekPending() const;
    // A preparation of the native output exists and has not finished.
    bool IsNativePreflightRunning() const;
    // Step 10's start of a retirement; true when it started (the pass ends).
    bool StartEngineRetirement();

    // The steps of PollPlaybackSample, in their order, over what the sample read once.
    struct PlaybackSampleContext;
    PlaybackSampleContext ReadPlaybackSample(std::uint64_t now, std::int32_t state);
    void WriteFrameRateLine(PlaybackSampleContext& sample);
    void CheckPlaybackClockBackward(PlaybackSampleContext& sample);
    void CheckFramePacing(const PlaybackSampleContext& sample);  // steady samples only
    void WritePlaybackSampleLine(PlaybackSampleContext& sample);
    void WriteAdaptiveGlassSample(const PlaybackSampleContext& sample);

    // The components over the video (PlayerHostWindowComponents.cpp): one member per event
    // that reaches several of them, each calling the present ones in their fixed order.
    // Create makes each from its factory on the main window and drops one whose Create
    // fails; Destroy runs WM_DESTROY's order (the subtitle overlay goes earlier, with its
    // timer).
    void CreateComponents();
    void DestroyComponents();
    // The layout pass's component steps: gallery to title bar (before the diagnostics
    // display), then the settings panel's raise and the subtitle overlay (after it).
    void LayOutComponents(const LayoutStepContext& context, std::int32_t width, std::int32_t height);
    void LayOutOverlays(const LayoutStepContext& context, std::int32_t width, std::int32_t height);
    // The z-order over the static settings backdrop: the bars, the switcher and the title
    // bar shown and raised unless the gallery shows or a fullscreen transition runs, the
    // settings panel on top of all.
    void RaiseOverlays();
    // The bars, the title bar and the switcher after SetChromeVisible; an open settings
    // panel keeps the bars and the switcher up.
    void ShowChromeComponents(bool visible);
    // ChromeState was rebuilt: the bars take it, then the glass, then the switcher.
    void OnStatusStateChanged();
    void SuspendGallery(bool suspended);
    void OnPlaybackHistoryChanged();
    // The gallery left the view: the gallery, the bars and the panel repaint for the theme.
    void OnThemeChanged();
    // The GPU switcher's mode and its switch feedback.
    void SetGpuMode(std::int32_t mode);
    void FlashGpu();
    void PulseGpu(bool success);
    // What the components answer; an absent panel is closed, an absent chrome layered.
    bool SettingsPanelVisible() const;
    bool ChromeComposited() const;
    const wchar_t* CompositorName() const;  // "dcomp" or "layered", as the logs write it
};
