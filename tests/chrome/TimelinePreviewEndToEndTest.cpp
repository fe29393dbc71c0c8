// The timeline preview end to end: a main window of the real class with the product's
// chrome playing a stand-in clip, a pointer move on the seek track, the engine's thumbnail
// on the screen, and the leave that takes it down.
#include "chrome/ChromeBarGeometry.h"
#include "chrome/ViewerChromeWindows.h"
#include "common/ChromeCommandIds.h"

#include "ChromeTestWindows.h"
#include "StandinMedia.h"
#include "TestFolders.h"
#include "TestMainWindow.h"
#include "HostTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using z9test::MainWindow;

// The product's push, keeping each window's last picture besides. Under Wine a layered
// child's picture lands at its client coordinates taken as screen ones, so the timeline
// bar, pushed after the popup, covers the popup's place on the screen: the popup's own
// picture is what the user would see.
class KeepingSystemPush final : public LayeredPush {
public:
    bool Push(HWND window, HDC source, const void* pixels, int width, int height) const override {
        Kept.Push(window, source, pixels, width, height);
        return SystemLayeredPush::Instance().Push(window, source, pixels, width, height);
    }
    bool PushAt(HWND window, HDC source, const void* pixels, int width, int height, POINT screen) const override {
        Kept.Push(window, source, pixels, width, height);
        return SystemLayeredPush::Instance().PushAt(window, source, pixels, width, height, screen);
    }
    chrometest::KeepingPush Kept;
};

// The hover commands the main window takes off its queue.
struct HoverCommandsSeen {
    static inline std::vector<WPARAM> Commands;
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (code == HC_ACTION && wParam == PM_REMOVE && message->message == WM_COMMAND &&
            (LOWORD(message->wParam) == IDM_TIMELINE_PREVIEW ||
             LOWORD(message->wParam) == IDM_TIMELINE_PREVIEW_CANCEL)) {
            Commands.push_back(LOWORD(message->wParam));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static int Count(WPARAM command) { return static_cast<int>(std::count(Commands.begin(), Commands.end(), command)); }
};

TEST(TimelinePreviewEndToEnd, AMoveOnTheSeekTrackShowsTheClipsThumbnailAndTheLeaveHidesIt) {
    z9test::TempFolder folder;
    const std::wstring clip = folder.File(L"clip.mkv");
    ASSERT_TRUE(standin::WriteStandinMedia(clip, "duration=600000\nkeyframe=1\n"));
    ViewerChromeWindows* chrome = nullptr;
    KeepingSystemPush push;
    MainWindow main([&](MainWindowEnvironment& environment) {
        environment.Engine.Time = environment.Time;
        environment.MakeViewerChrome = [&] {
            auto made = std::make_unique<ViewerChromeWindows>(push);
            chrome = made.get();
            return made;
        };
    });
    ASSERT_NE(chrome, nullptr);
    PlayerHostWindow& host = *main.Host();
    ASSERT_TRUE(main.Play(clip));
    ASSERT_TRUE(z9test::WaitPlaying(main, clip));
    main.Clock.Advance(3001);  // past the open's transition, which refuses previews
    ASSERT_GT(Inside::Engine(host).GetLength(), 0);

    // A point on the seek track at about a third of it, in the bar's own pixels.
    const ChromeBar& bar = chrome->Bar(kTimelineBar);
    const float scale = chrome->ChromeScale();
    const float width = static_cast<float>(bar.Rect.right - bar.Rect.left) / scale;
    const bool modern = chrome->State().ModernTheme;
    SeekTrack track = ComputeCompactSeekTrack(width);
    if (!IsCompactTimeline(width, modern)) {
        const TimelineBarSlots slots = ComputeTimelineBarSlots(width, modern);
        track = {slots.SeekStart, slots.SeekLength};
    }
    const POINT inBar{static_cast<LONG>((track.Start + track.Length / 3) * scale),
                      static_cast<LONG>((bar.Rect.bottom - bar.Rect.top) * 0.8f)};
    POINT onScreen = inBar;
    ClientToScreen(bar.Window, &onScreen);
    SetCursorPos(onScreen.x, onScreen.y);  // the pointer rests there: no leave of Wine's own

    HoverCommandsSeen::Commands.clear();
    HHOOK hook = SetWindowsHookExW(WH_GETMESSAGE, &HoverCommandsSeen::Hook, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    SendMessageW(bar.Window, WM_MOUSEMOVE, 0, MAKELPARAM(inBar.x, inBar.y));
    ASSERT_TRUE(main.PumpUntil([&] { return chrome->IsPreviewShown() && IsWindowVisible(chrome->PreviewWindow()); }))
        << "6020 seen " << HoverCommandsSeen::Count(IDM_TIMELINE_PREVIEW) << " armed " << Inside::Preview(host).Armed
        << " shown " << chrome->IsPreviewShown() << " hidden " << Inside::View(host).ChromeHidden << " identity "
        << Inside::Open(host).IdentityValid << " waiting " << Inside::Engine(host).TimelinePreviewResultsWaiting();
    EXPECT_GE(HoverCommandsSeen::Count(IDM_TIMELINE_PREVIEW), 1);  // the cursor's own move may repeat it

    // The picture of the hovered time: the stand-in fills it with that second's colour.
    const std::int64_t length = Inside::Engine(host).GetLength();
    const std::int64_t asked =
        static_cast<std::int64_t>(static_cast<double>(length) * Inside::Preview(host).Position / 10000.0);
    const std::uint32_t want = 0xFF000000u | standin::ThumbnailColour(asked);  // opaque: premultiplied alike
    const HWND popup = chrome->PreviewWindow();
    const auto middle = [&] {
        const chrometest::Picture& picture = push.Kept.Last[popup];
        return picture.Pixels.empty() ? 0u : picture.At(picture.Width / 2, picture.Height * 36 / 90);
    };
    EXPECT_TRUE(main.PumpUntil([&] { return middle() == want; }))
        << std::hex << middle() << " for " << want << " at " << std::dec << asked;
    RECT placed{};
    GetWindowRect(popup, &placed);
    EXPECT_EQ(placed.right - placed.left, push.Kept.Last[popup].Width);
    EXPECT_EQ(placed.bottom - placed.top, push.Kept.Last[popup].Height);

    // Leaving the bar posts one cancel, which hides the popup and drops the picture.
    SetCursorPos(onScreen.x, placed.top - 20 > 0 ? placed.top - 20 : 0);
    SendMessageW(bar.Window, WM_MOUSELEAVE, 0, 0);
    SendMessageW(bar.Window, WM_MOUSELEAVE, 0, 0);  // a second leave has nothing to cancel
    EXPECT_TRUE(main.PumpUntil([&] { return HoverCommandsSeen::Count(IDM_TIMELINE_PREVIEW_CANCEL) > 0; }));
    MSG message;  // the leaves posted at once: whatever else they posted is queued already
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(HoverCommandsSeen::Count(IDM_TIMELINE_PREVIEW_CANCEL), 1);
    EXPECT_FALSE(Inside::Preview(host).Armed);
    EXPECT_FALSE(chrome->IsPreviewShown());
    EXPECT_FALSE(IsWindowVisible(chrome->PreviewWindow()));
}

}  // namespace
