// The one way tests look inside the main window's state object: a friend of
// PlayerHostWindow that hands out its parts and components by reference. Tests arrange
// state through operations and seams first; this is for what those cannot reach.
#pragma once

#include "mainwindow/PlayerHostWindow.h"

// Every member is static, so no object is needed. Most parts have two overloads: a changeable host
// gives a changeable reference, a const host a const one. The references point into the host, so
// they must not outlive it, and a write through one skips whatever the host would do around such a
// change. A new accessor needs no change to the host, because the friendship covers the whole
// struct.
struct PlayerHostWindowTestAccess {
    // Offered only as const, so a test can read the environment but cannot swap it once the host
    // exists.
    static const MainWindowEnvironment& Environment(const PlayerHostWindow& host) { return host.Environment; }
    // A reference to the stored handle, not to the window. Assigning to it changes only what the
    // host remembers and neither creates nor destroys a window, so a test that puts in its own
    // handle still has to destroy that window.
    static HWND& MainWindow(PlayerHostWindow& host) { return host.MainWindow; }
    // The const covers the stored handle only. Win32 calls made with it can still change the
    // window.
    static const HWND& MainWindow(const PlayerHostWindow& host) { return host.MainWindow; }
    static HWND& VideoSurface(PlayerHostWindow& host) { return host.VideoSurface; }
    static const HWND& VideoSurface(const PlayerHostWindow& host) { return host.VideoSurface; }
    static HWND& WelcomeOverlay(PlayerHostWindow& host) { return host.WelcomeOverlay; }
    static const HWND& WelcomeOverlay(const PlayerHostWindow& host) { return host.WelcomeOverlay; }
    static HWND& SettingsBackdrop(PlayerHostWindow& host) { return host.SettingsBackdrop; }
    static const HWND& SettingsBackdrop(const PlayerHostWindow& host) { return host.SettingsBackdrop; }
    static HWND& SeekSlider(PlayerHostWindow& host) { return host.SeekSlider; }
    static const HWND& SeekSlider(const PlayerHostWindow& host) { return host.SeekSlider; }
    static HWND& VolumeSlider(PlayerHostWindow& host) { return host.VolumeSlider; }
    static const HWND& VolumeSlider(const PlayerHostWindow& host) { return host.VolumeSlider; }
    // The same queue type that HandOffTest.cpp checks by itself, here as the host holds it. Taking
    // a path out through this reference leaves any message already posted for it in the window's
    // queue.
    static HandOffQueue& HandedOffPaths(PlayerHostWindow& host) { return host.HandedOffPaths; }
    static const HandOffQueue& HandedOffPaths(const PlayerHostWindow& host) { return host.HandedOffPaths; }
    static DiagnosticsSession& Diagnostics(PlayerHostWindow& host) { return host.Diagnostics; }
    static const DiagnosticsSession& Diagnostics(const PlayerHostWindow& host) { return host.Diagnostics; }
    static UiMoveWatchdog& MoveWatchdog(PlayerHostWindow& host) { return host.MoveWatchdog; }
    static const UiMoveWatchdog& MoveWatchdog(const PlayerHostWindow& host) { return host.MoveWatchdog; }
    // Gives the smart pointer itself, so a test can check for null, reset it or put another object
    // in. The host stays the owner unless the test moves the pointer out.
    static std::unique_ptr<CustomTitlebar>& Titlebar(PlayerHostWindow& host) { return host.Titlebar; }
    // A const unique_ptr cannot be pointed elsewhere, yet the titlebar behind it can still be
    // changed through this overload.
    static const std::unique_ptr<CustomTitlebar>& Titlebar(const PlayerHostWindow& host) { return host.Titlebar; }
    // Hands out the wrapper rather than the bare HFONT, so the test works on the host's own
    // object. The two brushes below follow the same pattern.
    static UniqueGdiObject<HFONT>& UiFont(PlayerHostWindow& host) { return host.UiFont; }
    static const UniqueGdiObject<HFONT>& UiFont(const PlayerHostWindow& host) { return host.UiFont; }
    static UniqueGdiObject<HBRUSH>& ThemeBrush(PlayerHostWindow& host) { return host.ThemeBrush; }
    static const UniqueGdiObject<HBRUSH>& ThemeBrush(const PlayerHostWindow& host) { return host.ThemeBrush; }
    static UniqueGdiObject<HBRUSH>& BackgroundBrush(PlayerHostWindow& host) { return host.BackgroundBrush; }
    static const UniqueGdiObject<HBRUSH>& BackgroundBrush(const PlayerHostWindow& host) { return host.BackgroundBrush; }
    static WindowPlacement& Placement(PlayerHostWindow& host) { return host.Placement; }
    static const WindowPlacement& Placement(const PlayerHostWindow& host) { return host.Placement; }
    // Bind the result with auto&. A plain auto would ask for a copy, and changes to a copy never
    // reach the host.
    static AppearanceSettings& Settings(PlayerHostWindow& host) { return host.Settings; }
    static const AppearanceSettings& Settings(const PlayerHostWindow& host) { return host.Settings; }
    static VlcBackend& Engine(PlayerHostWindow& host) { return host.Engine; }
    static const VlcBackend& Engine(const PlayerHostWindow& host) { return host.Engine; }
    // The leading :: is needed because this function has the same name as its return type. Inside
    // the struct the bare name finds the function, so the type has to be named from the global
    // scope.
    static ::FullscreenTransition& FullscreenTransition(PlayerHostWindow& host) { return host.FullscreenTransition; }
    static const ::FullscreenTransition& FullscreenTransition(const PlayerHostWindow& host) {
        return host.FullscreenTransition;
    }
    static PlaybackProgressWriter& ProgressWriter(PlayerHostWindow& host) { return host.ProgressWriter; }
    static const PlaybackProgressWriter& ProgressWriter(const PlayerHostWindow& host) { return host.ProgressWriter; }
    // Returns the service and starts nothing; a clear happens only if the test goes on to call it.
    // The same holds for HistoryMutation, which is a separate member with its own type.
    static PlaybackHistoryClearService& HistoryClear(PlayerHostWindow& host) { return host.HistoryClear; }
    static const PlaybackHistoryClearService& HistoryClear(const PlayerHostWindow& host) { return host.HistoryClear; }
    static PlaybackHistoryMutationService& HistoryMutation(PlayerHostWindow& host) { return host.HistoryMutation; }
    static const PlaybackHistoryMutationService& HistoryMutation(const PlayerHostWindow& host) {
        return host.HistoryMutation;
    }
    // A reference to a raw pointer, so a test can set it as well as read it, null included.
    // Assigning frees nothing and passes no ownership. There is no const overload, so a const host
    // does not compile here.
    static PopupMenuHolder*& ShownPopupMenu(PlayerHostWindow& host) { return host.ShownPopupMenu; }
    static PlayerSystemMediaControls& MediaControls(PlayerHostWindow& host) { return host.MediaControls; }
    static const PlayerSystemMediaControls& MediaControls(const PlayerHostWindow& host) { return host.MediaControls; }
    static NativeFallbackRequest& NativeFallback(PlayerHostWindow& host) { return host.NativeFallback; }
    static const NativeFallbackRequest& NativeFallback(const PlayerHostWindow& host) { return host.NativeFallback; }
    // Not to be confused with Rtx further down: this is the RtxRequestState member, that one the
    // RtxControl member.
    static RtxRequestState& RtxRequest(PlayerHostWindow& host) { return host.RtxRequest; }
    static const RtxRequestState& RtxRequest(const PlayerHostWindow& host) { return host.RtxRequest; }
    // Lifetime and Life differ by one word but are separate members, WindowLifetime and
    // EngineLife. Binding the result to its named type instead of auto lets the compiler catch a
    // mix-up.
    static WindowLifetime& Lifetime(PlayerHostWindow& host) { return host.Lifetime; }
    static const WindowLifetime& Lifetime(const PlayerHostWindow& host) { return host.Lifetime; }
    static EngineLife& Life(PlayerHostWindow& host) { return host.Life; }
    static const EngineLife& Life(const PlayerHostWindow& host) { return host.Life; }
    // Reads like a command but opens nothing: it returns the OpenRoadState member. Resume and
    // Capture below are likewise plain access to state.
    static OpenRoadState& Open(PlayerHostWindow& host) { return host.Open; }
    static const OpenRoadState& Open(const PlayerHostWindow& host) { return host.Open; }
    static DeferredResume& Resume(PlayerHostWindow& host) { return host.Resume; }
    static const DeferredResume& Resume(const PlayerHostWindow& host) { return host.Resume; }
    static ProgressCapture& Capture(PlayerHostWindow& host) { return host.Capture; }
    static const ProgressCapture& Capture(const PlayerHostWindow& host) { return host.Capture; }
    static TransportInput& Transport(PlayerHostWindow& host) { return host.Transport; }
    static const TransportInput& Transport(const PlayerHostWindow& host) { return host.Transport; }
    static HoverPreview& Preview(PlayerHostWindow& host) { return host.Preview; }
    static const HoverPreview& Preview(const PlayerHostWindow& host) { return host.Preview; }
    static RtxControl& Rtx(PlayerHostWindow& host) { return host.Rtx; }
    static const RtxControl& Rtx(const PlayerHostWindow& host) { return host.Rtx; }
    static HdrGuardState& Guard(PlayerHostWindow& host) { return host.Guard; }
    static const HdrGuardState& Guard(const PlayerHostWindow& host) { return host.Guard; }
    // This is the OutputWatch member. First frames, subtitle tracks and the move watchdog each
    // have their own accessor.
    static OutputWatch& Watch(PlayerHostWindow& host) { return host.Watch; }
    static const OutputWatch& Watch(const PlayerHostWindow& host) { return host.Watch; }
    static FirstFrameWatch& FirstFrames(PlayerHostWindow& host) { return host.FirstFrames; }
    static const FirstFrameWatch& FirstFrames(const PlayerHostWindow& host) { return host.FirstFrames; }
    static UiPollState& Poll(PlayerHostWindow& host) { return host.Poll; }
    static const UiPollState& Poll(const PlayerHostWindow& host) { return host.Poll; }
    static WindowFrameState& Frame(PlayerHostWindow& host) { return host.Frame; }
    static const WindowFrameState& Frame(const PlayerHostWindow& host) { return host.Frame; }
    static AspectFitRequest& Aspect(PlayerHostWindow& host) { return host.Aspect; }
    static const AspectFitRequest& Aspect(const PlayerHostWindow& host) { return host.Aspect; }
    static ChromeView& View(PlayerHostWindow& host) { return host.View; }
    static const ChromeView& View(const PlayerHostWindow& host) { return host.View; }
    static StatusLineState& Status(PlayerHostWindow& host) { return host.Status; }
    static const StatusLineState& Status(const PlayerHostWindow& host) { return host.Status; }
    // Only a changeable host is accepted here, while the listing state in Folders can also be read
    // from a const one.
    static VideoFolderScanService& FolderScanner(PlayerHostWindow& host) { return host.FolderScanner; }
    static FolderListingState& Folders(PlayerHostWindow& host) { return host.Folders; }
    static const FolderListingState& Folders(const PlayerHostWindow& host) { return host.Folders; }
    static DiagnosticsSamples& Samples(PlayerHostWindow& host) { return host.Samples; }
    static const DiagnosticsSamples& Samples(const PlayerHostWindow& host) { return host.Samples; }
    // External subtitles: the service, the overlay, the track watch and the menu's choices.
    static ExternalSubtitleSidecarService& Sidecar(PlayerHostWindow& host) { return host.Sidecar; }
    // The pointer may be tested for null before use, which a reference to the overlay itself would
    // not allow.
    static std::unique_ptr<SubtitleOverlay>& Subtitles(PlayerHostWindow& host) { return host.Subtitles; }
    static SubtitleTrackWatch& SubtitleWatch(PlayerHostWindow& host) { return host.SubtitleWatch; }
    // The one member that runs host code instead of returning a reference. It passes the menu id
    // to the host's own method and hands back its bool unchanged, so any effects of the choice
    // land in the host under test.
    static bool RunSubtitleChoice(PlayerHostWindow& host, UINT id) { return host.RunSubtitleChoice(id); }
    static SettingsCanvasState& Canvas(PlayerHostWindow& host) { return host.Canvas; }
    // As with Titlebar, the owning pointer is exposed, so resetting it destroys the host's gallery
    // at once and leaves earlier references to it dangling.
    static std::unique_ptr<PlayerGallery>& Gallery(PlayerHostWindow& host) { return host.Gallery; }
};

using Inside = PlayerHostWindowTestAccess;
