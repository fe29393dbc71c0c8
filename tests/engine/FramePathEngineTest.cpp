// The frame path through the engine on the stand-in runtime: under Wine's missing texture
// sharing every display attempt fails at update_output and libVLC goes on playing without
// frames; through the test platform's sharing seam frames are presented, counted in the
// renderer statistics, captured, redrawn and forgotten at a media open.
#include "common/AppMessageIds.h"
#include "engine/VlcBackend.h"

#include "../video/VideoTestPlatform.h"
#include "EngineWindows.h"
#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using enginetest::PlayingEngine;
using enginetest::ScopedEnv;

TEST(FramePathEngine, WithoutTextureSharingTheDisplayIsTriedAgainWhilePlaybackGoesOn) {
    // The unset variable expects the keyed mutex and E_NOINTERFACE, the value "0" expects no keyed
    // mutex and E_NOTIMPL, so each way of sharing must report its own error.
    const std::pair<const wchar_t*, HRESULT> cases[] = {{nullptr, E_NOINTERFACE}, {L"0", E_NOTIMPL}};
    for (const auto& [keyed, error] : cases) {
        SCOPED_TRACE(keyed ? "legacy" : "keyed");
        z9test::TempFolder folder;
        ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=60000\nfps=50"));
        ScopedEnv sharing(L"Q9_VIDEO_D3D11_KEYED", keyed);
        PlayingEngine p(true, {}, false);
        ASSERT_TRUE(p.Started());
        ASSERT_FALSE(p.Engine.GetPlayerStatus().NativeOutput);
        ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
        const std::int64_t started = p.Engine.GetTime();
        ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetRendererStatsSnapshot().UpdateFailures >= 4; }));
        // The start time was read before the failures were awaited, so the clock has to advance
        // despite them.
        ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetTime() > started + 100000; }));

        // The counters keep moving during playback; one snapshot keeps the comparisons below
        // consistent with each other.
        const RendererStatsSnapshot stats = p.Engine.GetRendererStatsSnapshot();
        EXPECT_EQ(stats.FaultStage, 1);
        EXPECT_EQ(stats.SharedTextureError, static_cast<std::uint32_t>(error));
        EXPECT_EQ(stats.KeyedMutex, keyed == nullptr);
        EXPECT_GE(stats.UpdateOutputCalls, stats.UpdateFailures);
        // With 4 failures, 4 or 5 calls are accepted.
        EXPECT_LE(stats.UpdateOutputCalls, stats.UpdateFailures + 1);  // one may be under way
        EXPECT_EQ(stats.MakeCurrentCalls, 0u);
        EXPECT_EQ(stats.PresentedFrames, 0u);
        EXPECT_EQ(p.Engine.GetPlayerState(), libvlc_Playing);
        // Find sees only messages already dispatched; one still in the queue would not count here.
        EXPECT_EQ(p.Windows.Find(p.Windows.Main(), WM_APP_VIDEO_OUTPUT_FAULT), nullptr);
        // The wait above asked for 4 failures, so this bound leaves room for one missing line.
        EXPECT_GE(p.LogLines(L"video output display creation failed").size(), 3u);
    }
}

TEST(FramePathEngine, FramesAreCountedCapturedRedrawnAndForgottenAtAMediaOpen) {
    z9test::TempFolder folder;
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"a.mkv"), "duration=60000\nfps=50\nwidth=64\nheight=32"));
    ASSERT_TRUE(standin::WriteStandinMedia(folder.File(L"b.mkv"), "duration=60000\nfps=50\nwidth=32\nheight=32"));
    // Declared before the engine, which is given its address, so that it is destroyed after it.
    z9test::VideoTestPlatform platform;
    platform.ShareOnOneDevice = true;
    platform.RecordPixels = false;
    PlayingEngine p(
        false, [&](EngineEnvironment& environment) { environment.OutputPlatform = &platform; }, false);
    ASSERT_TRUE(p.Started());
    ASSERT_FALSE(p.Engine.GetPlayerStatus().NativeOutput);
    // Capture is switched on before the open, so it already applies to the first frames of a.mkv.
    p.Engine.SetLastFrameCapture(true, 40);
    CapturedFrame frame;
    EXPECT_FALSE(p.Engine.RedrawLastFrame());  // no media
    ASSERT_TRUE(p.OpenAndPlay(folder.File(L"a.mkv")));
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetRendererStatsSnapshot().PresentedFrames >= 3; }));
    // A presented frame does not have to mean a finished capture, so the copy is polled
    // separately.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.CopyLastFrame(frame); }));
    // The captured width is neither the 64 of the source nor the 640 the video window was created
    // with.
    EXPECT_EQ(frame.Width, 960u);

    const RendererStatsSnapshot stats = p.Engine.GetRendererStatsSnapshot();
    EXPECT_EQ(stats.FaultStage, 0);
    EXPECT_EQ(stats.SharedTextureError, 0u);
    // This follows the media's own width, which makes it usable below to tell a.mkv from b.mkv.
    EXPECT_EQ(stats.SharedTextureWidth, 64u);
    EXPECT_EQ(stats.ContentTransfer, 5u);  // the stand-in's BT.709 source
    EXPECT_EQ(stats.OutputTransfer, 1u);
    EXPECT_EQ(stats.FrameFormat, 1u);
    EXPECT_GE(stats.SwapCalls, 3u);
    EXPECT_GE(stats.Presents.Presents, 3u);
    RECT client = {};
    GetClientRect(p.Windows.Video(), &client);
    // The size is packed with the width in the upper 32 bits: 640 by 360 gives 2748779069800.
    // Widening before the shift matters, as a 32-bit value cannot be shifted by 32.
    EXPECT_EQ(stats.Presents.LastPresentedFrameSize,
              static_cast<std::uint64_t>(client.right) << 32 | static_cast<std::uint64_t>(client.bottom));
    // The redraw gives up while libVLC draws; it gets through between two frames.
    EXPECT_TRUE(p.PumpUntil([&] { return p.Engine.RedrawLastFrame(); }));

    ASSERT_TRUE(p.Engine.OpenMedia(folder.File(L"b.mkv")));
    // Nothing is pumped between the open and this check, so the open itself must drop the frame of
    // a.mkv.
    EXPECT_FALSE(p.Engine.CopyLastFrame(frame));
    EXPECT_TRUE(p.Engine.IsOutputFrameInvalid());
    // Both files have height 32, so only the width changing from 64 to 32 shows that frames of
    // b.mkv have arrived. Waiting for it first ties the copy below to the new media.
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.GetRendererStatsSnapshot().SharedTextureWidth == 32u; }));
    ASSERT_TRUE(p.PumpUntil([&] { return p.Engine.CopyLastFrame(frame); }));
    // The invalid mark set by the open must be gone once a new frame can be copied.
    EXPECT_FALSE(p.Engine.IsOutputFrameInvalid());
}

}  // namespace
