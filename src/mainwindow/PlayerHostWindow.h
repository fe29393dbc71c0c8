// The state object of the main window and the owner of the player's components: one per
// main window, built by its WM_CREATE and deleted by its WM_DESTROY (MainWindowProc).
// Construction reads the settings record and creates the progress writer's shared state;
// it starts no thread, creates no window and touches no libVLC object. UI thread only:
// workers reach parts of it only through the services' shared states.
#pragma once

#include "common/Clock.h"
#include "common/UniqueGdiObject.h"
#include "diagnostics/DiagnosticsSession.h"
#include "diagnostics/UiMoveWatchdog.h"
#include "engine/QueuedOpenRequest.h"
#include "engine/VlcBackend.h"
#include "mainwindow/ChromeMetrics.h"
#include "mainwindow/HandOffQueue.h"
#include "mainwindow/LayoutPass.h"
#include "mainwindow/WindowPlacement.h"
#include "persistence/AppearanceSettings.h"
#include "persistence/MediaFileIdentity.h"
#include "persistence/PlaybackHistoryClearService.h"
#include "persistence/PlaybackHistoryMutationService.h"
#include "persistence/PlaybackProgressWriter.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What the main window takes from its process; the defaults are the real ones. Tests
// hand one in as the window's creation parameter.
struct MainWindowEnvironment {
    const Clock* Time = &SystemClock::Instance();  // the shutdown poll's 15 s prompt rule
    // The force-exit prompt of the shutdown poll; answers IDYES or IDNO.
    int(WINAPI* Prompt)(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags) = &MessageBoxW;
    EngineEnvironment Engine;
};

// The media of a stuck engine, kept for the replacement engine to reopen.
struct EngineRetireRequest {
    std::optional<QueuedOpenRequest> Request;
    void Reset() { Request.reset(); }
};

// The terminal record waiting to be written once the writer can take it.
struct HistoryEntryDraft {
    std::optional<ProgressRecord> Record;
    void Reset() { Record.reset(); }
};

// A listed folder and its entries.
template <typename Entry>
struct NamedList {
    std::wstring Name;
    std::vector<Entry> Entries;
    // Moves both in, releasing what was held; the arguments are left empty.
    void Assign(std::wstring&& name, std::vector<Entry>&& entries) {
        Name = std::exchange(name, std::wstring());
        Entries = std::exchange(entries, std::vector<Entry>());
    }
};

// Hands the video's frame aspect and display aspect (corrected by the sample aspect) of
// `info` to the engine's output; both 0 when a side is 0.
void UpdateDisplayAspect(VlcBackend& engine, const MediaStreamInfo& info);

class PlayerHostWindow {
public:
    explicit PlayerHostWindow(MainWindowEnvironment environment = {});
    ~PlayerHostWindow();  // stops the watchdog; then members go in reverse order of declaration
    PlayerHostWindow(const PlayerHostWindow&) = delete;
    PlayerHostWindow& operator=(const PlayerHostWindow&) = delete;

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
    // Recomputes the glass behind the chrome into GpuGlass: the layout's last step, and
    // whenever the chrome, the settings or the status change.
    void UpdateGpuGlassRegions();

    // The diagnostics texts (PlayerHostWindowDiagnostics.cpp). RefreshDiagnosticsText
    // hands the display its text while diagnostics are on and no stuck engine is being
    // retired; UpdateStreamInfoText rebuilds the status line's stream description at most
    // every 2500 ms per file (unless forced); SampleResolution stores the resolution line
    // and logs "RESOLUTION_SAMPLE" while diagnostics are on.
    void RefreshDiagnosticsText();
    void UpdateStreamInfoText(bool force);
    void SampleResolution();

    const MainWindowEnvironment Environment;

    // Members in the order of their owners' dependencies: destruction runs backwards.
    HWND MainWindow = nullptr;
    HWND VideoSurface = nullptr;
    HWND WelcomeOverlay = nullptr;
    HWND SettingsBackdrop = nullptr;
    HandOffQueue HandedOffPaths;
    DiagnosticsSession Diagnostics;
    UiMoveWatchdog MoveWatchdog;  // runs from WM_CREATE to WM_DESTROY
    float CurrentRate = 1.0f;
    std::int32_t CurrentVolume = 75;
    bool Closing = false;             // WM_CLOSE started the release; never cleared
    bool ShutdownPromptOpen = false;  // the force-exit prompt is on screen
    std::uint64_t ShutdownStartTick = 0;
    bool PlaybackHalted = true;
    bool EngineReady = false;
    bool EngineStarting = false;
    std::int32_t EngineRetireState = 0;  // 0 none, 1 retiring, 2 replacement starting
    EngineRetireRequest RetireRequest;
    std::wstring PendingOpenPath;
    std::wstring LastOutputFaultReason = L"D3D11 device loss";
    UniqueGdiObject<HFONT> UiFont;
    UniqueGdiObject<HBRUSH> ThemeBrush;
    WindowPlacement Placement;
    AppearanceSettings Settings;
    VlcBackend Engine;
    bool Fullscreen = false;
    RECT WindowRect{};  // kept for saving the placement
    bool WindowRectValid = false;
    bool CustomTitlebarActive = false;
    bool CleanView = false;
    bool CleanViewAtStart = false;
    bool CursorShown = true;
    PlaybackProgressWriter ProgressWriter;
    PlaybackHistoryClearService HistoryClear;
    PlaybackHistoryMutationService HistoryMutation;
    bool DeferredResumePending = false;
    std::wstring DeferredResumePath;
    HistoryEntryDraft PendingTerminalRecord;
    std::uint64_t WatchSessionSerial = 1;
    MediaFileIdentity CurrentIdentity;
    std::int64_t DeferredResumeTargetUs = -1;
    std::wstring LastNotice;
    std::wstring NoticeShown;
    std::uint64_t NoticeExpiryTick = 0;
    // The arrow keys of the message loop: held Left or Right seeks from the last target
    // rather than from the player's reported time, which may lag behind.
    std::uint64_t LastArrowTick = 0;
    std::uint64_t LastArrowKey = 0;  // 0 after its key-up
    std::int64_t PendingSeekTargetUs = -1;
    std::wstring SeekAnchorPath;  // the media for which the pending target holds
    // The stream description of the status line and the video's aspects; an open request
    // clears path, text, decode label and tick, so the next poll rebuilds them.
    std::wstring StreamInfoPath;  // the media they were built for
    std::wstring StreamInfoText;
    std::wstring DecodeLabel;
    std::uint64_t StreamInfoTick = 0;  // of the last rebuild; 0 forces the next one
    float StorageAspect = 0.0f;
    float DisplayAspect = 0.0f;
    // The last resolution sample's display line and the media it was taken for.
    std::wstring ResolutionLine;
    std::wstring ResolutionPath;
    // The layout pass: logged passes so far, and the inputs of the last one (all zero
    // until the first, so the first pass after diagnostics start is always logged).
    std::uint64_t LayoutSerial = 0;
    LayoutInputs LastLoggedLayout;
    GlassRequest GpuGlass;  // the glass last computed for the player's own output
};
