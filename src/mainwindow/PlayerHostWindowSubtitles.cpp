// The main window's side of external subtitles: abandoning them, loading a chosen file,
// the text size, the parsed result's arrival and the overlay's 125 ms timer.
#include "mainwindow/PlayerHostWindow.h"
#include "common/MainWindowTimerIds.h"
#include "common/NextSerial.h"
#include "mainwindow/CommandIds.h"
#include "mainwindow/SubtitleMenu.h"

#include <algorithm>
#include <vector>

namespace {

// Eight updates a second: a cue can appear or vanish up to about an eighth of a second late.
constexpr UINT kSubtitleOverlayMs = 125;
// Counted in wchar_t units, the terminating null included, because nMaxFile expects characters and
// not bytes.
constexpr DWORD kSubtitleDialogUnits = 32768;
// The dialog reads pairs of label and pattern until it meets two nulls in a row. The last one
// written here and the literal's own terminator form that end.
constexpr wchar_t kSubtitleDialogFilter[] = L"Subtitle files\0*.srt;*.vtt;*.ass;*.ssa\0All files\0*.*\0";
constexpr wchar_t kFallbackOk[] = L"SUBTITLE_LOAD_OK | native_libvlc_fallback=1";

const wchar_t* FormatName(SubtitleFormat format) {
    switch (format) {
        case SubtitleFormat::WebVtt:
            return L"WebVTT";
        case SubtitleFormat::Ass:
            return L"plain ASS/SSA";
        default:
            return L"SRT";
    }
}

}  // namespace

// Moving the request id on makes OnSubtitleReady drop a result that was already under way, even if
// Cancel came too late to stop it. The overlay's cues and timer go as well, while the engine's own
// subtitles are turned off only on request.
void PlayerHostWindow::AbandonExternalSubtitles(bool disableEngineSubtitles) {
    Open.SidecarRequestId = NextSerial(Open.SidecarRequestId);
    Sidecar.Cancel();
    if (disableEngineSubtitles) Engine.DisableSubtitles();
    if (Subtitles) Subtitles->Clear();
    KillTimer(MainWindow, TIMER_SUBTITLE_OVERLAY);
}

// Offers the chosen file to the background parser first and to libVLC if the request cannot be
// queued. Cancelling the dialog returns before AbandonExternalSubtitles, so the current subtitles
// stay.
void PlayerHostWindow::LoadExternalSubtitles() {
    std::vector<wchar_t> buffer(kSubtitleDialogUnits, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = MainWindow;
    dialog.lpstrFilter = kSubtitleDialogFilter;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = kSubtitleDialogUnits;
    // OFN_NOCHANGEDIR keeps the dialog from moving the process's current directory, on which
    // relative paths depend.
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
    {
        const ModalScope modal(*this);
        if (!Environment.OpenFileDialog(&dialog)) return;
    }
    buffer.back() = L'\0';
    const std::wstring path = buffer.data();
    // Must come before the request, which carries the new SidecarRequestId. The engine's subtitles
    // stay on for now; OnSubtitleReady disables them once the parsed cues are in place.
    AbandonExternalSubtitles(false);
    if (Sidecar.RequestExplicit(MainWindow, Open.SidecarRequestId, path)) {
        LogLine(L"SUBTITLE_LOAD_QUEUED | background_parse=1");
        return;
    }
    if (Engine.AddSubtitleFile(path)) {
        if (Subtitles) Subtitles->Clear();
        KillTimer(MainWindow, TIMER_SUBTITLE_OVERLAY);
        LogLine(kFallbackOk);
        return;
    }
    Status.LastNotice = L"SUBTITLE_LOAD_FAILED | worker unavailable and LibVLC rejected file";
    LogLine(L"SUBTITLE_LOAD_FAILED | worker_unavailable=1");
    RefreshChromeCaptions();
}

// A percent of 0 marks an id that is no subtitle size, and nothing changes. Otherwise both
// renderers get the same factor, for example 125 becomes 1.25, so the size holds whichever of them
// draws the text.
void PlayerHostWindow::SetSubtitleScale(UINT id) {
    const std::int32_t percent = SubtitleSizePercent(id);
    if (percent == 0) return;
    Settings.SubtitleScalePercent = percent;
    Settings.Save();
    const float scale = static_cast<float>(percent) / 100.0f;
    Engine.SetSubtitleScale(scale);
    if (Subtitles) Subtitles->SetTextScale(scale);
    LogLine(L"SUBTITLE_TEXT_SCALE | percent=" + std::to_wstring(percent) + L" | applies_without_reopen=1");
}

void PlayerHostWindow::OnSubtitleReady(WPARAM requestId) {
    if (Lifetime.Closing) return;  // the result stays in the service until its shutdown
    std::unique_ptr<SubtitleLoadResult> result = Sidecar.TakeResult(static_cast<std::uint64_t>(requestId));
    // The result has left the service by now, so a stale one is freed on return and leaves the
    // current subtitles alone.
    if (!result || result->RequestId != Open.SidecarRequestId) return;
    // The order matters: the engine's subtitles are disabled only after the cues are accepted and
    // the timer runs, so a failure before that leaves them on. The cues are moved out here, and
    // the code below uses just the path, the format and the flags.
    const bool shown = result->Ok && Subtitles && Subtitles->SetCues(std::move(result->Cues)) &&
                       SetTimer(MainWindow, TIMER_SUBTITLE_OVERLAY, kSubtitleOverlayMs, nullptr) != 0 &&
                       Engine.DisableSubtitles();
    if (shown) {
        // A last check of 0 makes the track check due at an early tick instead of a full interval
        // after loading.
        SubtitleWatch = {Now() + kSubtitleTrackWatchMs, 0};
        LogLine(std::wstring(result->Explicit ? L"EXTERNAL_SUBTITLE_MANUAL" : L"EXTERNAL_SUBTITLE_AUTO") +
                L" | layer=separate | format=" + FormatName(result->Format));
        RECT client{};
        GetClientRect(MainWindow, &client);
        UpdateSubtitleOverlay(client.right - client.left, client.bottom - client.top);
        return;
    }
    // The chain above may have stopped halfway, with cues set or the timer running, so both are
    // undone before the fallback.
    KillTimer(MainWindow, TIMER_SUBTITLE_OVERLAY);
    if (Subtitles) Subtitles->Clear();
    SubtitleWatch = {};
    if (!result->Explicit) return;  // an automatic file never goes to libVLC
    if (Engine.AddSubtitleFile(result->SubtitlePath)) {
        LogLine(kFallbackOk);
        return;
    }
    Status.LastNotice = L"SUBTITLE_LOAD_FAILED | background parse and LibVLC fallback rejected file";
    LogLine(L"SUBTITLE_LOAD_FAILED | fallback=libvlc");
    RefreshChromeCaptions();
}

void PlayerHostWindow::OnSubtitleOverlayTimer() {
    // The timer ends itself once the cues are gone, so clearing them elsewhere is enough to stop
    // the ticks.
    if (!Subtitles || !Subtitles->HasCues()) {
        KillTimer(MainWindow, TIMER_SUBTITLE_OVERLAY);
        return;
    }
    const std::uint64_t now = Now();
    // Until the deadline the engine is asked at intervals whether a subtitle track has become
    // selected, since that text would be drawn as well as the overlay's. After the deadline a
    // selected track is left alone.
    if (now < SubtitleWatch.Deadline && now - SubtitleWatch.LastCheck >= kSubtitleTrackCheckMs) {
        SubtitleWatch.LastCheck = now;
        if (AnyTrackSelected(Engine.ListTracks(TrackKind::Subtitle))) {
            Engine.DisableSubtitles();
            LogLine(L"EXTERNAL_SUBTITLE_VLC_AUTOTRACK_SUPPRESSED | separate_layer=1");
        }
    }
    RECT client{};
    GetClientRect(MainWindow, &client);
    UpdateSubtitleOverlay(client.right - client.left, client.bottom - client.top);
}

void PlayerHostWindow::UpdateSubtitleOverlay(std::int32_t width, std::int32_t height) {
    if (!Subtitles) return;
    // The gap is 12 pixels at 96 DPI and grows with it, so 144 DPI gives 18. The floor of 6 also
    // covers a DPI of 0, which GetDpiForWindow returns for an invalid window.
    const std::int32_t gap = std::max(MulDiv(12, static_cast<int>(GetDpiForWindow(MainWindow)), 96), 6);
    // Update is called even while the gallery or the settings panel covers the video. The flag is
    // then false, so the overlay learns that it should not show.
    Subtitles->Update(Engine.GetTime(), width, height, !Settings.Explorer && !SettingsPanelVisible(),
                      ComputeOverlayInset(width, height), gap);
}
