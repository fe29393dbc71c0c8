// The status text, the 800 ms playback sample and the dark menu item painter of a real
// main window playing a stand-in clip, each against the bare calls it makes in the same
// run: UpdateStatusText against its engine queries, the luminance switch, GetTickCount64
// and the calls of the glass step it ends with (each product call checked to have built
// the state); the sample (diagnostics on) against its statistics
// queries and two DiagnosticsSession::Log calls of lines as long as its own; PaintPillButton
// against FillRect, RoundRect, the check mark's Polyline and two DrawTextW on the same DC
// (goal 1.5 each). Also: the sample's UI-thread time (goal under 1 ms; the diagnostics
// display is hidden, so its text is only stored) and, with diagnostics off, a sample that
// returns before building anything.
#include "chrome/DarkMenu.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "StandinMedia.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

namespace {

using z9bench::NanosOf;
using z9bench::PumpFor;
using z9bench::Ticks;

// The window's clock, moved on by the benchmark so that every sample is due.
class SteppingClock final : public Clock {
public:
    std::uint64_t Now() const override { return Value.load(); }
    void SleepFor(std::uint32_t milliseconds) const override { Sleep(milliseconds); }
    void Advance(std::uint64_t milliseconds) { Value.fetch_add(milliseconds); }

private:
    std::atomic<std::uint64_t> Value{100000};
};

bool PumpUntilPlaying(PlayerHostWindow& host, const std::wstring& path) {
    const ULONGLONG end = GetTickCount64() + 30000;
    while (GetTickCount64() < end) {
        Inside::Engine(host).PumpPendingMediaSwitch();
        if (Inside::Engine(host).CurrentMediaPath() == path && Inside::Engine(host).IsPlaying()) return true;
        PumpFor(10);
    }
    return false;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* statusName = "UpdateStatusText vs its engine queries, clock and glass step";
    const char* sampleName = "800 ms playback sample (diagnostics on) vs its queries and two Log calls";
    const char* paintName = "PaintPillButton vs FillRect, RoundRect, Polyline, DrawTextW";
    SetEnvironmentVariableW(L"Q9_VIDEO_NATIVE_OUTPUT", L"1");
    SteppingClock clock;
    MainWindowEnvironment environment;
    environment.Time = &clock;
    z9bench::BenchMainWindow main(environment);
    PlayerHostWindow* host = main.Host();
    const std::wstring clip = z9bench::TempPath(L"z9_status_bench.mkv");
    if (!host || !standin::WriteStandinMedia(clip, "duration=3600000\naudio=1|English|en|mp4a\n") ||
        !host->OpenMediaRequest(clip, false, false) || !PumpUntilPlaying(*host, clip)) {
        for (const char* name : {statusName, sampleName, paintName}) summary.Invalid(name, "the clip did not play");
        return summary.Finish();
    }
    VlcBackend& engine = Inside::Engine(*host);
    std::atomic<std::uint64_t> sink{0};  // keeps the bare rounds' reads

    // UpdateStatusText.
    const z9bench::Paired status = z9bench::RunPairs(
        21, 200,
        [&] {
            // Marks a skipped build would leave behind.
            Inside::View(*host).ChromeState.MediaLoaded = false;
            Inside::View(*host).ChromeState.Progress = -1.0f;
            host->UpdateStatusText();
            return Inside::View(*host).ChromeState.MediaLoaded && Inside::View(*host).ChromeState.Progress >= 0.0f &&
                   !Inside::View(*host).ChromeState.TimeText.empty();
        },
        [&] {
            const PlayerStatus player = engine.GetPlayerStatus();
            engine.VideoOutput().SetLuminanceSampling(false);
            const VideoOutputStatus output = engine.VideoOutput().Status();
            const bool playing = engine.IsPlaying();
            const std::wstring path = engine.CurrentMediaPath();
            const std::int64_t time = engine.GetTime();
            const std::int64_t length = engine.GetLength();
            const std::wstring label = engine.OutputLabel();
            const ULONGLONG now = GetTickCount64();
            // The glass step: its window and media checks, and no glass on libVLC's output.
            const bool windows = IsWindow(main.Window) && IsWindow(Inside::VideoSurface(*host));
            const bool media = engine.HasCurrentMedia();
            const std::uint64_t frames = engine.VideoOutput().Status().PresentedFrames;
            const bool native = engine.GetPlayerStatus().NativeOutput;
            engine.VideoOutput().SetGlassRegions({}, false, Inside::Settings(*host).UiMatteGlassPercent);
            sink += windows + media + frames + native + now + static_cast<std::uint64_t>(time + length) +
                    output.OutputEpoch + playing + output.Luminance.Measured;
            return !path.empty() && player.HasPlayer && !label.empty();
        });
    summary.Ratio(statusName, status, 1.5);

    // The sample with diagnostics off: nothing past the first check.
    const std::uint64_t untouched = Inside::Samples(*host).LastPlaybackSampleTick;
    const LONGLONG offStart = Ticks();
    for (int i = 0; i < 1000; ++i) {
        clock.Advance(800);
        host->PollPlaybackSample();
    }
    const double offNs = NanosOf(offStart, Ticks()) / 1000.0;
    summary.Goal("diagnostics off: a playback sample builds nothing",
                 std::to_string(static_cast<long long>(offNs)) + " ns, sample tick " +
                     (Inside::Samples(*host).LastPlaybackSampleTick == untouched ? "unchanged" : "moved"),
                 "sample tick unchanged", Inside::Samples(*host).LastPlaybackSampleTick == untouched);

    Inside::Diagnostics(*host).ToggleFromHotkey();
    Inside::Diagnostics(*host).ToggleFromHotkey();  // logging stays on; the display's own repaint is not the sample's
    clock.Advance(800);
    host->PollPlaybackSample();  // the first sample: a record to compare with
    const std::wstring line(1400, L'x');
    const std::wstring glassLine(420, L'y');
    double slowest = 0;
    const z9bench::Paired sample = z9bench::RunPairs(
        21, 20,
        [&] {
            clock.Advance(800);
            const LONGLONG start = Ticks();
            host->PollPlaybackSample();
            slowest = std::max(slowest, NanosOf(start, Ticks()));
            return !Inside::Samples(*host).FrameRateLine.empty();
        },
        [&] {
            const std::int32_t state = engine.GetPlayerState();
            engine.LogTransportAck(state);
            const PlayerStatus player = engine.GetPlayerStatus();
            const TransportStatus transport = engine.GetTransportStatus();
            const RendererStatsSnapshot renderer = engine.GetRendererStatsSnapshot();
            const MediaStatsSnapshot stats = engine.GetMediaStats();
            const MediaStreamInfo media = engine.CollectMediaInfo();
            const std::int64_t time = engine.GetTime();
            const MediaSwitchStatus media2 = engine.GetSwitchStatus();
            const RestoreStatus restore = engine.GetRestoreStatus();
            const LogEvidence evidence = engine.GetLogEvidence();
            const GlassLuminanceSnapshot glass = engine.GetGlassLuminanceSnapshot();
            const VideoOutputStatus output = engine.VideoOutput().Status();
            const std::wstring audio = engine.DescribeAudioPath();
            Inside::Diagnostics(*host).Log(line);
            Inside::Diagnostics(*host).Log(glassLine);
            sink += transport.SeekSerial + renderer.SetupCalls + stats.DisplayedPictures + media.Width +
                    static_cast<std::uint64_t>(time + restore.ResumeTargetUs) + evidence.LoggedLineCount +
                    glass.Samples + output.OutputEpoch;
            return player.HasPlayer && media2.CurrentMediaToken != 0 && !audio.empty();
        });
    summary.Ratio(sampleName, sample, 1.5);
    summary.Goal("800 ms playback sample, UI-thread time", std::to_string(sample.ProductNs / 1e6) + " ms median",
                 "< 1 ms", sample.ProductNs < 1e6);

    // PaintPillButton on a memory DC against the GDI calls it makes.
    PopupMenuHolder holder(main.Window, true);
    UniqueMenu menu(CreatePopupMenu());
    AppendMenuW(menu.Get(), MF_STRING | MF_CHECKED, 1, L"File info...\tCtrl+I");
    ApplyDarkMenuTheme(holder, menu.Get());
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 320, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    const RECT box = {0, 0, 320, 36};
    DRAWITEMSTRUCT item{ODT_MENU,
                        0,
                        1,
                        ODA_DRAWENTIRE,
                        ODS_SELECTED,
                        nullptr,
                        dc,
                        box,
                        reinterpret_cast<ULONG_PTR>(holder.Items().front().get())};
    HFONT font = holder.FontFor(-13);
    const z9bench::Paired paint = z9bench::RunPairs(
        21, 200, [&] { return PaintPillButton(item, 96, &holder); },
        [&] {
            UniqueGdiObject<HBRUSH> background(CreateSolidBrush(0x382A1E));
            FillRect(dc, &box, background.Get());
            UniqueGdiObject<HBRUSH> fill(CreateSolidBrush(0x71573E));
            UniqueGdiObject<HPEN> outline(CreatePen(PS_SOLID, 1, 0xBD976C));
            HGDIOBJ oldBrush = SelectObject(dc, fill.Get());
            HGDIOBJ oldPen = SelectObject(dc, outline.Get());
            RoundRect(dc, 4, 2, 316, 34, 10, 10);
            SelectObject(dc, oldPen);
            SelectObject(dc, oldBrush);
            UniqueGdiObject<HPEN> check(CreatePen(PS_SOLID, 2, 0xF8DBB8));
            oldPen = SelectObject(dc, check.Get());
            const POINT mark[3] = {{18, 18}, {21, 21}, {27, 14}};
            Polyline(dc, mark, 3);
            SelectObject(dc, oldPen);
            HGDIOBJ oldFont = SelectObject(dc, font);
            SetBkMode(dc, TRANSPARENT);
            RECT text = {36, 0, 306, 36};
            SetTextColor(dc, 0xCFB9A0);
            DrawTextW(dc, L"Ctrl+I", 6, &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_RIGHT);
            SIZE size{};
            GetTextExtentPoint32W(dc, L"Ctrl+I", 6, &size);
            text.right -= size.cx + 22;
            SetTextColor(dc, 0xF9F3ED);
            const bool drawn = DrawTextW(dc, L"File info...", 12, &text,
                                         DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS) != 0;
            SelectObject(dc, oldFont);
            return drawn;
        });
    summary.Ratio(paintName, paint, 1.5);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return summary.Finish();
}
