// The timeline preview on the stand-in runtime with real windows and the engine's manual
// clock: the records handed to the parser, the key hash and the pixel checks; the
// mailbox's ids; the cache; the refusals of a busy engine; bad input; the limit on
// stopping workers; and a stress run of hovers, invalidations, seeks, opens and releases
// while the parser calls back, after which nothing of libVLC is left.
#include "common/AppMessageIds.h"
#include "engine/VlcBackend.h"

#include "PlayingEngine.h"
#include "StandinMedia.h"
#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using enginetest::PlayingEngine;

constexpr UINT kPreviewMessage = WM_APP_TIMELINE_PREVIEW_READY;
constexpr UINT kMarkerMessage = WM_APP + 0x70;  // posted by the test after an invalidation

template <typename Function>
Function StandinExport(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"libvlc.dll"), name)));
}
void Hold(const char* point, bool held) { StandinExport<void (*)(const char*, int)>("standin_hold")(point, held); }
int HeldCalls(const char* point) { return StandinExport<int (*)(const char*)>("standin_held_calls")(point); }
long ReleaseFaults() { return StandinExport<long (*)()>("standin_parser_release_faults")(); }
enum Live { Instances = 0, Players = 1, Media = 2, Parsers = 3, Tasks = 4, Pictures = 5 };
long LiveCount(Live kind) { return enginetest::StandinLiveObjects(kind); }

using enginetest::PreviewWorkersEnded;

void ExpectNothingOfLibVlcLeft() {
    for (Live kind : {Instances, Players, Media, Parsers, Tasks, Pictures}) EXPECT_EQ(LiveCount(kind), 0) << kind;
}

// A playing clip whose open lies more than 3 s back on the engine's clock, and the main
// window's side of the preview: serials, requests, and claims by id.
class PreviewRig {
public:
    explicit PreviewRig(const std::string& lines = {}, int (*auxIoMode)() = nullptr, bool diagnostics = false,
                        ThreadStarter start = {})
        : P(diagnostics, [auxIoMode, &start](EngineEnvironment& environment) {
              if (auxIoMode) environment.AuxIoIsolationMode = auxIoMode;
              if (start) environment.StartThread = std::move(start);
          }) {
        Clip = Folder.File(L"clip.standin");
        Ready = standin::WriteStandinMedia(Clip, "duration=120000\nthumbnail_ms=5\n" + lines) && P.Started() &&
                P.OpenAndPlay(Clip);
        P.Clock.Advance(3001);
    }

    bool Ask(std::int64_t timeUs, std::uint64_t sizeBytes = 1000, std::uint64_t writeTicks = 7) {
        return P.Engine.RequestTimelinePreview(Clip, sizeBytes, writeTicks, timeUs, ++Serial, P.Windows.Main(),
                                               kPreviewMessage);
    }
    // Claims every preview message the main window received since the last call.
    std::vector<TimelinePreviewResult> Claim() {
        std::vector<TimelinePreviewResult> results;
        const auto& received = P.Windows.MainMessages();
        for (; Seen < received.size(); ++Seen) {
            const enginetest::PostedMessage& m = received[Seen];
            if (m.Message == kMarkerMessage) Floor = m.WParam;
            if (m.Message != kPreviewMessage) continue;
            EXPECT_EQ(m.WParam, 0u);
            TimelinePreviewResult result;
            if (!P.Engine.ClaimTimelinePreviewResult(static_cast<std::uint64_t>(m.LParam), result)) continue;
            // Nothing of a generation invalidated before the marker was posted arrives after it.
            EXPECT_GT(result.Generation, Floor);
            EXPECT_TRUE(result.Pixels);
            results.push_back(std::move(result));
        }
        return results;
    }
    // The next result, waiting for it.
    bool Next(TimelinePreviewResult& out, DWORD limitMs = 5000) {
        std::vector<TimelinePreviewResult> got;
        const bool arrived = P.PumpUntil(
            [&] {
                for (TimelinePreviewResult& r : Claim()) got.push_back(std::move(r));
                return !got.empty();
            },
            limitMs);
        if (arrived) out = std::move(got.front());
        return arrived;
    }
    // Caches the picture of `second` and claims it, once the parser let go of its task.
    bool Fill(std::int64_t second, std::uint64_t sizeBytes = 1000, std::uint64_t writeTicks = 7) {
        TimelinePreviewResult result;
        return Ask(second * 1000000 + 100000, sizeBytes, writeTicks) && Next(result) &&
               result.Pixels->TimeUs == second * 1000000 && P.PumpUntil([] { return LiveCount(Tasks) == 0; });
    }
    // Whether `second` is cached: on hold a miss is refused and a hit still answered.
    bool Cached(std::int64_t second) {
        P.Engine.SetHold(true);
        const bool hit = Ask(second * 1000000);
        P.Engine.SetHold(false);
        TimelinePreviewResult result;
        return hit && Next(result);
    }
    // Marks the message queue: what follows was posted after everything up to now.
    void Mark() { PostMessageW(P.Windows.Main(), kMarkerMessage, Serial, 0); }

    z9test::TempFolder Folder;
    PlayingEngine P;
    std::wstring Clip;
    bool Ready = false;
    std::uint64_t Serial = 0;

private:
    size_t Seen = 0;
    std::uint64_t Floor = 0;
};

TEST(TimelinePreviewParts, TheParserRecordsTheKeyHashAndThePictureChecks) {
    const libvlc_thumbnailer_request_t request =
        MakeTimelineThumbnailRequest(reinterpret_cast<libvlc_media_t*>(0x1122334455667788ull), 0x0102030405060708ll);
    unsigned char expected[64] = {};
    const auto put = [&](size_t offset, std::uint64_t value, size_t width) {
        for (size_t i = 0; i < width; ++i) expected[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(8, 0x1122334455667788ull, 8);
    put(16, 202, 4);
    put(28, 4, 4);
    put(32, 1, 4);
    put(40, 0x0102030405060708ull, 8);
    put(48, 1, 4);
    EXPECT_EQ(std::memcmp(&request, expected, 64), 0);
    const libvlc_parser_cfg config = MakeTimelinePreviewParserConfig();
    std::uint64_t words[3];
    std::memcpy(words, &config, sizeof words);
    EXPECT_EQ(words[0], 0u);
    EXPECT_EQ(words[1], 1u);
    EXPECT_EQ(words[2], 12000000u);

    // FNV-1a of L"ab", then 1, 2 and 3 combined.
    EXPECT_EQ(TimelinePreviewKeyHash{}(TimelinePreviewKey{L"ab", 1, 2, 3}), 0xa99fc493870b0dd6ull);

    // A padded row of two pixels, alpha 128 and 255: premultiplied B, G, R, A, padding dropped.
    const unsigned char padded[] = {200, 100, 50, 128, 10, 20, 30, 255, 0xEE, 0xEE, 0xEE, 0xEE};
    auto pixels = BuildTimelinePreviewPixels(padded, sizeof padded, 2, 1, 12, 4000000);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->Stride, 8u);
    EXPECT_EQ(pixels->TimeUs, 4000000);
    EXPECT_EQ(pixels->Bytes, (std::vector<std::uint8_t>{25, 50, 100, 128, 30, 20, 10, 255}));

    // Refused, also where the numbers wrap in 32 bits.
    std::vector<unsigned char> buffer(64);
    struct Case {
        const char* what;
        unsigned width, height, stride;
        size_t size;
    };
    const Case refused[] = {{"0 wide", 0, 4, 16, 64},
                            {"0 high", 4, 0, 16, 64},
                            {"stride below width x 4", 4, 4, 12, 64},
                            {"short buffer", 4, 5, 16, 64},
                            {"over 2 MiB", 1024, 513, 4096, 64},
                            {"height x stride wraps", 1, 0x40000001u, 4, 64},
                            {"width x height x 4 wraps", 0x10000u, 0x4000u, 0x40000u, 64}};
    for (const Case& c : refused)
        EXPECT_FALSE(BuildTimelinePreviewPixels(buffer.data(), c.size, c.width, c.height, c.stride, 0)) << c.what;
    EXPECT_FALSE(BuildTimelinePreviewPixels(nullptr, 64, 1, 1, 4, 0));
}

TEST(TimelinePreviewMailbox, IdsAreNeverReusedAndTheSeventeenthEvictsTheOldest) {
    TimelinePreviewMailbox mailbox;
    auto pixels = std::make_shared<const TimelinePreviewPixels>();
    std::vector<std::uint64_t> ids;
    for (std::uint64_t g = 1; g <= 17; ++g) ids.push_back(mailbox.Put(TimelinePreviewResult{g, 0, pixels}));
    EXPECT_EQ(ids.front(), 1u);
    EXPECT_EQ(mailbox.Waiting(), 16u);
    TimelinePreviewResult result;
    EXPECT_FALSE(mailbox.Claim(ids[0], result));  // evicted
    ASSERT_TRUE(mailbox.Claim(ids[5], result));
    EXPECT_EQ(result.Generation, 6u);
    EXPECT_FALSE(mailbox.Claim(ids[5], result));  // claimed already
    EXPECT_FALSE(mailbox.Claim(0, result));
    EXPECT_FALSE(mailbox.Claim(999, result));  // forged
    mailbox.Clear();
    EXPECT_EQ(mailbox.Waiting(), 0u);
    EXPECT_EQ(mailbox.Put(TimelinePreviewResult{1, 0, pixels}), 18u);
}

TEST(TimelinePreview, ARealWindowClaimsThePremultipliedPictureOnceAndForgedIdsNothing) {
    {
        PreviewRig rig("thumbnail_alpha=128\nkeyframe=2000");
        ASSERT_TRUE(rig.Ready);
        ASSERT_TRUE(rig.Ask(13500000));
        TimelinePreviewResult result;
        ASSERT_TRUE(rig.Next(result));
        EXPECT_EQ(result.Generation, rig.Serial);
        EXPECT_EQ(result.RequestTimeUs, 13500000);
        const TimelinePreviewPixels& pixels = *result.Pixels;
        EXPECT_EQ(pixels.TimeUs, 12000000);  // the keyframe the fast seek reached
        EXPECT_EQ(pixels.Width, 202u);
        EXPECT_EQ(pixels.Height, 113u);
        EXPECT_EQ(pixels.Stride, 808u);
        ASSERT_EQ(pixels.Bytes.size(), 808u * 113);
        const std::uint32_t colour = standin::ThumbnailColour(12000000);
        const auto premultiplied = [](std::uint32_t c) { return static_cast<std::uint8_t>((c * 128 + 127) / 255); };
        const std::vector<std::uint8_t> pixel{premultiplied(colour & 0xFF), premultiplied((colour >> 8) & 0xFF),
                                              premultiplied((colour >> 16) & 0xFF), 128};
        for (size_t offset : {size_t{0}, size_t{807 - 3}, pixels.Bytes.size() - 4})
            EXPECT_EQ(std::vector<std::uint8_t>(pixels.Bytes.begin() + offset, pixels.Bytes.begin() + offset + 4),
                      pixel)
                << offset;

        // The same id again, and forged ones, claim nothing.
        const auto& received = rig.P.Windows.MainMessages();
        std::uint64_t id = 0;
        for (const auto& m : received)
            if (m.Message == kPreviewMessage) id = static_cast<std::uint64_t>(m.LParam);
        EXPECT_FALSE(rig.P.Engine.ClaimTimelinePreviewResult(id, result));
        PostMessageW(rig.P.Windows.Main(), kPreviewMessage, 0, static_cast<LPARAM>(id + 1));
        PostMessageW(rig.P.Windows.Main(), kPreviewMessage, 0, static_cast<LPARAM>(0x7FFF0000));
        rig.P.PumpUntil([] { return false; }, 100);
        EXPECT_TRUE(rig.Claim().empty());
        EXPECT_EQ(rig.P.Engine.TimelinePreviewResultsWaiting(), 0u);
    }
    ASSERT_TRUE(PreviewWorkersEnded());
    ExpectNothingOfLibVlcLeft();
}

TEST(TimelinePreview, TheCacheAnswersASecondSeenWithoutLibVlcAndKeepsItsBounds) {
    {
        PreviewRig rig;
        ASSERT_TRUE(rig.Ready);
        // 48 pictures fit; second 0 shown again is the newest, so the 49th evicts second 1.
        for (std::int64_t second = 0; second < 48; ++second) ASSERT_TRUE(rig.Fill(second)) << second;
        EXPECT_TRUE(rig.Cached(0));
        ASSERT_TRUE(rig.Fill(60));
        EXPECT_TRUE(rig.Cached(0));
        EXPECT_TRUE(rig.Cached(60));
        EXPECT_TRUE(rig.Cached(2));
        EXPECT_FALSE(rig.Cached(1));

        // A hit in the same second: posted before the call returns, with its own request
        // time and the picture's time, and no parser task.
        ASSERT_TRUE(rig.Ask(12900000));
        EXPECT_EQ(rig.P.Engine.TimelinePreviewResultsWaiting(), 1u);
        EXPECT_EQ(LiveCount(Tasks), 0);
        TimelinePreviewResult result;
        ASSERT_TRUE(rig.Next(result));
        EXPECT_EQ(result.RequestTimeUs, 12900000);
        EXPECT_EQ(result.Pixels->TimeUs, 12000000);
        // A changed size or write time misses: the parser makes the picture.
        for (auto [size, write] : {std::pair<std::uint64_t, std::uint64_t>{1001, 7}, {1000, 8}}) {
            ASSERT_TRUE(rig.Ask(12500000, size, write));
            EXPECT_EQ(rig.P.Engine.TimelinePreviewResultsWaiting(), 0u);
            ASSERT_TRUE(rig.Next(result));
            EXPECT_EQ(result.RequestTimeUs, 12500000);
        }
    }
    {
        // A tall video: 202 x 359 pictures of 290 072 bytes; 8 MiB holds 28 of them.
        PreviewRig rig("width=360\nheight=640");
        ASSERT_TRUE(rig.Ready);
        for (std::int64_t second = 0; second < 30; ++second) ASSERT_TRUE(rig.Fill(second)) << second;
        int cached = 0;
        for (std::int64_t second = 29; second >= 0; --second) cached += rig.Cached(second) ? 1 : 0;
        EXPECT_EQ(cached, 28);
        EXPECT_FALSE(rig.Cached(0));
        EXPECT_FALSE(rig.Cached(1));
    }
    ASSERT_TRUE(PreviewWorkersEnded());
    ExpectNothingOfLibVlcLeft();
}

TEST(TimelinePreview, ABusyEngineRefusesAMissAndStillAnswersAHit) {
    struct Case {
        const char* what;
        void (*arrange)(PreviewRig& rig, const std::wstring& other);
    };
    const Case cases[] = {
        {"an open less than 3000 ms ago", [](PreviewRig& rig, const std::wstring&) { rig.P.OpenAndPlay(rig.Clip); }},
        {"a seek less than 3000 ms ago", [](PreviewRig& rig, const std::wstring&) { rig.P.Engine.Seek(30000000); }},
        {"a restore pending", [](PreviewRig& rig, const std::wstring&) { rig.P.Engine.ResetRestoreState(30000000); }},
        {"hold", [](PreviewRig& rig, const std::wstring&) { rig.P.Engine.SetHold(true); }},
        {"opening",
         [](PreviewRig& rig, const std::wstring& other) {
             rig.P.Engine.OpenMedia(other);
             rig.P.PumpUntil([&] {
                 return !rig.P.Engine.IsMediaSwitchPending() && rig.P.Engine.GetPlayerState() == libvlc_Opening;
             });
             rig.P.Clock.Advance(3001);
         }},
        {"stopping",
         [](PreviewRig& rig, const std::wstring&) {
             Hold("stopping", true);
             rig.P.Engine.Stop();
             rig.P.PumpUntil([&] { return rig.P.Engine.GetPlayerState() == libvlc_Stopping; });
         }},
        {"a switch pending",
         [](PreviewRig& rig, const std::wstring& other) {
             Hold("stopping", true);
             rig.P.Engine.OpenMedia(other);
             rig.P.Clock.Advance(3001);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            PreviewRig rig;
            ASSERT_TRUE(rig.Ready);
            const std::wstring slow = rig.Folder.File(L"slow.standin");
            ASSERT_TRUE(standin::WriteStandinMedia(slow, "slow_start=5000"));
            ASSERT_TRUE(rig.Fill(2));
            c.arrange(rig, slow);
            EXPECT_TRUE(rig.P.Engine.IsTransitionActive());
            EXPECT_TRUE(rig.Ask(2500000));
            EXPECT_EQ(rig.P.Engine.TimelinePreviewResultsWaiting(), 1u);
            EXPECT_FALSE(rig.Ask(7000000));
            EXPECT_EQ(LiveCount(Tasks), 0);
            Hold("stopping", false);
        }
        ASSERT_TRUE(PreviewWorkersEnded());
        ExpectNothingOfLibVlcLeft();
    }
}

TEST(TimelinePreview, AResultOvertakenByANewerRequestASeekOrAStopIsNeitherCachedNorPosted) {
    struct Case {
        const char* what;
        void (*overtake)(PreviewRig& rig);
    };
    const Case cases[] = {
        {"a newer request", [](PreviewRig& rig) { ASSERT_TRUE(rig.Ask(9000000)); }},
        {"a user seek", [](PreviewRig& rig) { rig.P.Engine.Seek(40000000); }},
        {"a stop", [](PreviewRig& rig) { rig.P.Engine.Stop(); }},
        {"the player's release", [](PreviewRig& rig) { rig.P.Engine.ReleasePlayer(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            PreviewRig rig;
            ASSERT_TRUE(rig.Ready);
            // The callback has found its request current and reads the picture when the
            // request is overtaken.
            Hold("picture", true);
            ASSERT_TRUE(rig.Ask(5000000));
            ASSERT_TRUE(rig.P.PumpUntil([] { return HeldCalls("picture") == 1; }));
            rig.Mark();
            c.overtake(rig);
            Hold("picture", false);
            TimelinePreviewResult result;
            while (rig.Next(result, 500)) EXPECT_EQ(result.Pixels->TimeUs, 9000000);  // only the newer one
            if (rig.P.Engine.MediaPlayer() != nullptr) {
                rig.P.Clock.Advance(3001);
                EXPECT_FALSE(rig.Cached(5));
            }
        }
        Hold("picture", false);
        ASSERT_TRUE(PreviewWorkersEnded());
        ExpectNothingOfLibVlcLeft();
    }
}

TEST(TimelinePreview, BadInputIsDroppedWithoutALeakOrAWait) {
    {
        PreviewRig rig("thumbnail_ms=150");
        ASSERT_TRUE(rig.Ready);
        VlcBackend& engine = rig.P.Engine;
        const HWND main = rig.P.Windows.Main();
        // Refused without invalidating the request in flight.
        ASSERT_TRUE(rig.Ask(3000000));
        const std::uint64_t serial = rig.Serial;
        EXPECT_FALSE(engine.RequestTimelinePreview(L"", 1, 1, 1000000, 99, main, kPreviewMessage));
        EXPECT_FALSE(engine.RequestTimelinePreview(rig.Clip, 1, 1, -1, 99, main, kPreviewMessage));
        EXPECT_FALSE(engine.RequestTimelinePreview(rig.Clip, 1, 1, 1000000, 0, main, kPreviewMessage));
        EXPECT_FALSE(engine.RequestTimelinePreview(rig.Clip, 1, 1, 1000000, 99, nullptr, kPreviewMessage));
        EXPECT_FALSE(engine.RequestTimelinePreview(rig.Clip, 1, 1, 1000000, 99, main, 0));
        TimelinePreviewResult result;
        ASSERT_TRUE(rig.Next(result));
        EXPECT_EQ(result.Generation, serial);

        // Accepted, and ending without a result: paths libVLC cannot read, and pictures of
        // another type, with a short buffer or over 2 MiB (202 x 4040).
        ASSERT_TRUE(z9test::WriteFileBytes(rig.Folder.File(L"broken.standin"), "not a video"));
        ASSERT_TRUE(standin::WriteStandinMedia(rig.Folder.File(L"argb.standin"), "thumbnail_type=0"));
        ASSERT_TRUE(standin::WriteStandinMedia(rig.Folder.File(L"short.standin"), "thumbnail_short=1"));
        ASSERT_TRUE(standin::WriteStandinMedia(rig.Folder.File(L"tall.standin"), "width=100\nheight=2000"));
        for (const std::wstring& path : {rig.Folder.File(L"\xD800.standin"), rig.Folder.File(L"missing.standin"),
                                         rig.Folder.File(L"broken.standin"), rig.Folder.File(L"argb.standin"),
                                         rig.Folder.File(L"short.standin"), rig.Folder.File(L"tall.standin")}) {
            EXPECT_TRUE(engine.RequestTimelinePreview(path, 1, 1, 1000000, ++rig.Serial, main, kPreviewMessage));
            EXPECT_FALSE(rig.Next(result, 600));
        }
        // A time past the length gives the last picture.
        ASSERT_TRUE(rig.Ask(500000000));
        ASSERT_TRUE(rig.Next(result));
        EXPECT_EQ(result.Pixels->TimeUs, 120000000);

        // The window is gone before the post: the result is taken back.
        const HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(engine.RequestTimelinePreview(rig.Clip, 1, 1, 9000000, ++rig.Serial, gone, kPreviewMessage));
        DestroyWindow(gone);
        rig.P.PumpUntil([] { return false; }, 600);
        EXPECT_EQ(engine.TimelinePreviewResultsWaiting(), 0u);
    }
    for (int (*mode)() : {+[] { return 2; }, +[] { return 3; }}) {
        PreviewRig rig({}, mode);
        ASSERT_TRUE(rig.Ready);
        EXPECT_FALSE(rig.Ask(3000000));
        EXPECT_EQ(LiveCount(Tasks), 0);
        TimelinePreviewResult result;
        EXPECT_FALSE(rig.Next(result, 300));
    }
    ASSERT_TRUE(PreviewWorkersEnded());
    ExpectNothingOfLibVlcLeft();
}

TEST(TimelinePreview, WhileThreeWorkersAreStoppingTheNextPlayerHasNoPreviews) {
    {
        PreviewRig rig({}, nullptr, true);
        ASSERT_TRUE(rig.Ready);
        ASSERT_EQ(TimelinePreviewState::StoppingWorkers(), 0);
        Hold("thumbnail", true);  // a decoder that never ends keeps each worker in its parser's destroy
        std::wstring error;
        for (int stuck = 1; stuck <= 3; ++stuck) {
            ASSERT_TRUE(rig.Ask(5000000)) << stuck;
            ASSERT_TRUE(rig.P.PumpUntil([&] { return HeldCalls("thumbnail") == stuck; })) << stuck;
            rig.P.Engine.ReleasePlayer();
            EXPECT_EQ(TimelinePreviewState::StoppingWorkers(), stuck);
            ASSERT_TRUE(rig.P.Engine.CreateInstance(error)) << error;  // with its player
            rig.P.Clock.Advance(3001);
        }
        EXPECT_FALSE(rig.Ask(5000000));
        Hold("thumbnail", false);
        ASSERT_TRUE(PreviewWorkersEnded());
        const std::vector<std::wstring> lines = rig.P.LogLines(L"TIMELINE_PREVIEW_UNAVAILABLE");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(L"TIMELINE_PREVIEW_UNAVAILABLE | parser_or_worker_failed=1"), std::wstring::npos);
    }
    ASSERT_TRUE(PreviewWorkersEnded());
    ExpectNothingOfLibVlcLeft();
}

// The close hands the preview to the shutdown release, whose worker stops it only when it
// runs: a thumbnail already past its first check posts nothing once the close has begun.
TEST(TimelinePreview, AThumbnailInFlightPostsNothingOnceTheCloseHasBegun) {
    enginetest::HeldThreads held;
    bool holdThreads = false;
    {
        PreviewRig rig({}, nullptr, false, [&](std::function<void()> work) {
            return holdThreads ? held.Starter()(std::move(work)) : StartSystemThread(std::move(work));
        });
        ASSERT_TRUE(rig.Ready);
        Hold("picture", true);
        ASSERT_TRUE(rig.Ask(5000000));
        ASSERT_TRUE(rig.P.PumpUntil([] { return HeldCalls("picture") == 1; }));
        holdThreads = true;
        ASSERT_TRUE(rig.P.Engine.BeginAsyncShutdown());
        rig.Mark();
        Hold("picture", false);
        TimelinePreviewResult result;
        EXPECT_FALSE(rig.Next(result, 500));
        held.RunAll();  // the release worker, on this thread
        ASSERT_TRUE(rig.P.PumpUntil([&] { return rig.P.Engine.IsAsyncReleaseDone(); }));
        rig.P.Engine.Teardown();
    }
    Hold("picture", false);
    ASSERT_TRUE(PreviewWorkersEnded());
    ExpectNothingOfLibVlcLeft();
}

// Plays the clip, then asks for `other` while the clip's stop is held and lets 3 s pass:
// the switch a retirement takes over.
bool StuckSwitch(PreviewRig& rig, const std::wstring& other) {
    Hold("stopping", true);
    if (!rig.P.Engine.OpenMedia(other)) return false;
    if (!rig.P.PumpUntil([] { return HeldCalls("stopping") > 0; })) return false;
    rig.P.Clock.Advance(3000);
    rig.P.Engine.PumpPendingMediaSwitch();
    return rig.P.Engine.GetSwitchStatus().SwitchStopTimedOut;
}

TEST(TimelinePreview, StressOfHoversInvalidationsAndReleasesLeavesNothingBehind) {
    const long faults = ReleaseFaults();
    enginetest::ScopedEnv sometimesInline(L"STANDIN_VLC_PARSER_SYNC_EVERY", L"3");
    {
        PreviewRig rig;
        ASSERT_TRUE(rig.Ready);
        const std::wstring other = rig.Folder.File(L"other.standin");
        ASSERT_TRUE(standin::WriteStandinMedia(other, "duration=60000\nthumbnail_ms=3"));
        VlcBackend& engine = rig.P.Engine;
        std::mt19937 random(25);
        std::wstring error;
        size_t results = 0;
        const auto settle = [&](DWORD ms) {
            rig.P.PumpUntil([] { return false; }, ms);
            results += rig.Claim().size();
        };
        for (int round = 0; round < 400; ++round) {
            const unsigned pick = random() % 100;
            if (pick < 60) {
                rig.Ask(static_cast<std::int64_t>(random() % 120) * 1000000 + random() % 1000000);
            } else if (pick < 72) {
                engine.InvalidateTimelinePreview(++rig.Serial);
                rig.Mark();
            } else if (pick < 82) {
                // A seek refused while a switch or stop runs invalidates nothing: no mark.
                engine.Seek(static_cast<std::int64_t>(random() % 100) * 1000000);
            } else if (pick < 90) {
                if (engine.OpenMedia(random() % 2 ? other : rig.Clip)) rig.Mark();
            } else if (pick < 96) {
                engine.ReleasePlayer();
                rig.Mark();
                ASSERT_TRUE(engine.CreateInstance(error)) << error;
                engine.OpenMedia(rig.Clip);
            } else {
                engine.SetHold(true);
                rig.Mark();
                engine.SetHold(false);
            }
            rig.P.Clock.Advance(3001);
            settle(random() % 8);
        }
        // A retirement with the stand-in's stop held.
        ASSERT_TRUE(rig.P.OpenAndPlay(rig.Clip));
        rig.P.Clock.Advance(3001);
        for (int i = 0; i < 5; ++i) rig.Ask(i * 7000000);
        ASSERT_TRUE(StuckSwitch(rig, other));
        for (int i = 0; i < 5; ++i) rig.Ask(i * 9000000);
        RetiredPlayback retired;
        ASSERT_TRUE(engine.RetireStuckPlayer(retired));
        EXPECT_FALSE(rig.Ask(1000000));
        Hold("stopping", false);
        ASSERT_TRUE(rig.P.PumpUntil([&] { return engine.IsAsyncReleaseDone(); }));
        rig.Mark();
        ASSERT_TRUE(engine.ReapAsyncRelease());
        settle(50);
        EXPECT_GT(results, 0u);
        engine.Teardown();
        EXPECT_EQ(engine.TimelinePreviewResultsWaiting(), 0u);  // every posted id claimed or freed
    }
    {
        // The close hands a preview with requests in flight to the shutdown release.
        PreviewRig rig;
        ASSERT_TRUE(rig.Ready);
        for (int i = 0; i < 5; ++i) {
            rig.Ask(i * 11000000);
            rig.P.PumpUntil([] { return false; }, 3);
            rig.Claim();
        }
        ASSERT_TRUE(rig.P.Engine.BeginAsyncShutdown());
        rig.Mark();
        EXPECT_FALSE(rig.Ask(1000000));
        ASSERT_TRUE(rig.P.PumpUntil([&] { return rig.P.Engine.IsAsyncReleaseDone(); }));
        ASSERT_TRUE(PreviewWorkersEnded());
        rig.P.PumpUntil([] { return false; }, 50);
        rig.Claim();
        rig.P.Engine.Teardown();
        EXPECT_EQ(rig.P.Engine.TimelinePreviewResultsWaiting(), 0u);
    }
    ASSERT_TRUE(PreviewWorkersEnded());
    ExpectNothingOfLibVlcLeft();
    EXPECT_EQ(ReleaseFaults(), faults);
}

}  // namespace
