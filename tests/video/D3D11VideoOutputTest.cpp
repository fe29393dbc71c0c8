// The output session on a real Direct3D 11 device under Wine, seen through its status and
// the platform: Initialize and Shutdown orders with epochs and the clock's start tick,
// adapter choice by preference and the adapter's name, device and swap-chain fallbacks,
// the carriers chosen through the display and colour-space answers, the first frame a
// session shows, shader build failures and contexts unbound at Shutdown.
#include "ManualClock.h"
#include "VideoTestPlatform.h"

#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include <algorithm>

using z9test::FakeAdapter;
using z9test::SurfaceWindow;
using z9test::VideoTestPlatform;
using z9test::WithoutEntry;

namespace {

// Runs D3D11VideoOutput on a platform that records device, swap-chain and present calls and can
// refuse them or replace their answers. In the table tests a row arranges the platform, the
// settings or the environment, calls Initialize, and compares Status, the error text and the
// recorded calls with its expectations. ExpectClosed is the shared check that a session has ended
// or never began. The platform is declared before the output, so that it is still alive when the
// output is destroyed. The environment variables some tests set belong to the whole process, so
// those tests remove them at the end.
constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;
const std::set<DXGI_COLOR_SPACE_TYPE>& kAllSpaces = z9test::EveryCarrierSpace();
constexpr GpuPreference kAutomatic = GpuPreference::Automatic;
constexpr GpuPreference kHigh = GpuPreference::HighPerformance;
constexpr GpuPreference kIntegrated = GpuPreference::Integrated;
const std::wstring kGpuClassText =
    L"Requested GPU class was not found (UMA iGPU / >=1GiB dedicated dGPU). DXGI ordering alone does not prove GPU "
    L"type; previous adapter is retained.";

// No session, and none of the devices and swap chains the platform handed out is still
// held: every object the session made on a device holds that device.
void ExpectClosed(const D3D11VideoOutput& output, VideoTestPlatform& platform) {
    const VideoOutputStatus status = output.Status();
    // Successful sessions have a nonzero epoch, so 0 is what marks a closed output. The Sdr
    // carrier below cannot do that, because an open SDR session reports it too.
    EXPECT_EQ(status.OutputEpoch, 0u);
    EXPECT_EQ(status.InitializedTick, 0u);
    EXPECT_EQ(status.SurfaceWindow, nullptr);
    EXPECT_EQ(status.HostWindow, nullptr);
    EXPECT_EQ(status.Carrier, OutputCarrier::Sdr);
    EXPECT_FALSE(status.HdrColorSpaceApplied);
    EXPECT_EQ(status.SwapChainWidth, 0u);
    EXPECT_TRUE(status.AdapterName.empty());
    EXPECT_TRUE(platform.ReleaseTracked()) << "the session outlived its Shutdown";
}

TEST(VideoOutputLifecycle, SessionsTakeGrowingEpochsAndShutdownReleasesEverything) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    // A clock moved by hand makes the start ticks exact: 5000 for the first session and 5250 for
    // the second, after Advance(250).
    testsupport::ManualClock clock(5000);
    D3D11VideoOutput output(platform, clock);
    output.SetGpuPreference(GpuPreference::Automatic);
    // These settings are given before any session exists and are read back after two sessions have
    // ended, so neither Initialize nor Shutdown may reset them.
    output.SetViewMode(2);
    output.SetAspects(1.25f, 1.5f);
    output.SetLastFrameCapture(true, 100);

    ExpectClosed(output, platform);
    output.Shutdown();  // nothing to release
    ExpectClosed(output, platform);

    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    VideoOutputStatus status = output.Status();
    // Later epochs are compared with this one, so the test does not depend on the number at which
    // counting starts.
    const std::uint64_t first = status.OutputEpoch;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(status.SurfaceWindow, window.Surface());
    EXPECT_EQ(status.HostWindow, window.Host());
    EXPECT_NE(status.Monitor, nullptr);
    EXPECT_FALSE(status.AdapterName.empty());
    EXPECT_EQ(status.InitializedTick, 5000u);  // the clock when Initialize began
    EXPECT_EQ(status.SwapChainWidth, 320u);
    EXPECT_EQ(status.SwapChainHeight, 180u);
    EXPECT_EQ(status.Carrier, OutputCarrier::Sdr);
    EXPECT_TRUE(status.Glass.ShadersReady);
    EXPECT_EQ(status.Glass.Error, S_OK);
    // Two devices, the second video-capable for libVLC, on one swap chain.
    ASSERT_EQ(platform.Devices.size(), 2u);
    EXPECT_NE(platform.LastDevice(true), platform.LastDevice(false));
    EXPECT_EQ(platform.SwapChains.size(), 1u);

    // The second session starts only after the first released all it had.
    clock.Advance(250);
    // The hook runs at every device creation, but only its first call comes before the second
    // session owns anything. From the second call on, the platform is rightly holding the new
    // session's own device, so the check must not be repeated.
    bool checked = false;
    platform.RefuseDevice = [&](const VideoTestPlatform::DeviceCall&) {
        if (!checked) {
            EXPECT_TRUE(platform.ReleaseTracked()) << "the first session outlived its Shutdown";
        }
        checked = true;
        return S_OK;
    };
    // There is no Shutdown before this call: Initialize has to end the open session itself, and it
    // must do so before it creates its first device.
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    EXPECT_EQ(output.Status().OutputEpoch, first + 1);
    EXPECT_EQ(output.Status().InitializedTick, 5250u);
    platform.RefuseDevice = nullptr;

    output.Shutdown();
    ExpectClosed(output, platform);
    // Settings outlive the session.
    status = output.Status();
    EXPECT_EQ(status.ViewMode, 2);
    EXPECT_EQ(status.StorageAspect, 1.25f);
    EXPECT_EQ(status.DisplayAspect, 1.5f);
    EXPECT_TRUE(status.CaptureEnabled);
    EXPECT_EQ(status.CaptureIntervalMs, 100u);
    // Shutdown on an output that is already closed must change nothing.
    output.Shutdown();
    ExpectClosed(output, platform);

    // A failed Initialize takes no epoch and leaves nothing behind.
    DestroyWindow(window.Host());
    // The surface was destroyed along with its host, so the handle passed here no longer names a
    // window.
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error, L"The video surface window is not valid.");
    EXPECT_EQ(output.Status().OutputEpoch, 0u);
    SurfaceWindow other;
    // Refusing only the video-capable device makes Initialize fail halfway, when the host device
    // already exists. ExpectClosed then shows that the half-built session was released.
    platform.RefuseDevice = [](const VideoTestPlatform::DeviceCall& call) {
        return (call.Flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) ? E_OUTOFMEMORY : S_OK;
    };
    EXPECT_FALSE(output.Initialize(other.Surface(), error));
    ExpectClosed(output, platform);
    platform.RefuseDevice = nullptr;
    ASSERT_TRUE(output.Initialize(other.Surface(), error)) << error;
    // Two failed calls lie between this session and the one with epoch first + 1, yet the number
    // grows by just one.
    EXPECT_EQ(output.Status().OutputEpoch, first + 2);
}

TEST(VideoOutputLifecycle, DestroyingAnOpenOutputEndsItsSession) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    {
        // The inner scope ends with the session still open, so the destructor alone has to release
        // it while the platform is still there to be asked.
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    }
    // Without this the next check could pass simply because the platform had never tracked
    // anything.
    EXPECT_FALSE(platform.Tracked.empty());
    EXPECT_TRUE(platform.ReleaseTracked());
}

TEST(VideoOutputLifecycle, KeyedSharingFollowsTheEnvironmentAtEveryInitialize) {
    struct Case {
        const wchar_t* value;  // null: variable absent
        bool keyed;
    };
    // The rows mark the edges of the rule. A leading 0 turns sharing off even when something
    // follows it, as in 0x, but the length counts as well: seven zeros turn it off and eight leave
    // it on. An absent variable means on.
    const Case cases[] = {{L"0", false}, {L"0x", false}, {L"0000000", false}, {L"1", true},
                          {L"", true},    {nullptr, true}, {L"00000000", true}};
    VideoTestPlatform platform;
    SurfaceWindow window;
    // One output serves all the rows, so each Initialize has to read the variable again instead of
    // keeping the earlier answer.
    D3D11VideoOutput output(platform);
    for (const Case& c : cases) {
        SetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", c.value);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(output.Status().KeyedSharing, c.keyed) << (c.value ? c.value : L"(absent)");
    }
    // Passing null removes the variable, so later tests in this process start without it.
    SetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", nullptr);
}

TEST(VideoOutputLifecycle, ShutdownUnbindsBothContexts) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;

    // The session's clear left the composition target bound to the host context; bind
    // a target to libVLC's context as its renderer does.
    ID3D11Device* host = platform.LastDevice(false);
    ID3D11Device* video = platform.LastDevice(true);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(video, nullptr);
    struct Case {
        const char* name;
        Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    };
    Case cases[] = {{"host", nullptr}, {"libVLC", nullptr}};
    // The test holds its own references to both contexts, so it can still ask them for their
    // bindings after the session has gone.
    host->GetImmediateContext(&cases[0].context);
    video->GetImmediateContext(&cases[1].context);
    // The render-target flag must be given: this helper otherwise describes a shader resource, for
    // which no render-target view can be created.
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, 16, 16, 1, 1, D3D11_BIND_RENDER_TARGET);
    {
        Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> target;
        ASSERT_HRESULT_SUCCEEDED(video->CreateTexture2D(&desc, nullptr, &texture));
        ASSERT_HRESULT_SUCCEEDED(video->CreateRenderTargetView(texture.Get(), nullptr, &target));
        // Once bound, the view is held by the context, and the view holds its texture. Both
        // therefore outlive the local pointers of this scope, which is the kind of leftover
        // Shutdown has to clear.
        cases[1].context->OMSetRenderTargets(1, target.GetAddressOf(), nullptr);
    }
    // This pass shows that each context really has a target bound; otherwise finding none after
    // Shutdown would prove nothing. The getter adds a reference to the view, so the pointer lives
    // inside the loop and is released before Shutdown.
    for (const Case& c : cases) {
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> bound;
        c.context->OMGetRenderTargets(1, &bound, nullptr);
        ASSERT_NE(bound, nullptr) << c.name;
    }
    output.Shutdown();
    for (const Case& c : cases) {
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> bound;
        c.context->OMGetRenderTargets(1, &bound, nullptr);
        EXPECT_EQ(bound, nullptr) << c.name << " context still holds a view of the ended session";
    }
}

TEST(VideoOutputDevices, AdapterNameIsUnknownWithoutADescription) {
    struct Case {
        const char* name;
        HRESULT result;
        std::optional<std::wstring> description;  // none: the real one
        std::wstring adapterName;                 // empty: the real description
    };
    // DXGI's description field holds 128 wide characters. A name of exactly that length leaves no
    // room for a terminator, so reading it must stop at the end of the array and still keep all
    // 128.
    const std::wstring full(128, L'G');
    const Case cases[] = {
        {"real description", S_OK, std::nullopt, L""},
        {"description refused", E_FAIL, std::nullopt, L"Unknown GPU"},
        {"empty description", S_OK, L"", L"Unknown GPU"},
        {"description without a terminator", S_OK, full, full},
        {"one character", S_OK, L"X", L"X"},
    };
    SurfaceWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTestPlatform platform;
        platform.AdapterDescResult = c.result;
        platform.AdapterDescription = c.description;
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        const std::wstring name = output.Status().AdapterName;
        // The real name depends on the machine, so it is only required to exist and to differ from
        // the placeholder.
        if (c.adapterName.empty()) {
            EXPECT_FALSE(name.empty());
            EXPECT_NE(name, L"Unknown GPU");
        } else {
            EXPECT_EQ(name, c.adapterName);
        }
    }
}

TEST(VideoOutputDevices, AdapterIsChosenByPreference) {
    struct Case {
        const char* name;
        GpuPreference preference;
        std::vector<FakeAdapter> adapters;
        int chosen;  // index of the adapter used, -1: default adapter, -2: refused
    };
    // Each adapter is given as its memory size and whether it is software. In the first row index
    // 0 is too small with 512 MiB and index 1 is software despite its 4 GiB, so index 2 with 2 GiB
    // is used. The limit lies at 1 GiB: kGiB is enough for high performance, and kGiB - 1 still
    // counts as integrated. A chosen class that no adapter fits is refused, while automatic falls
    // back to the default adapter.
    const Case cases[] = {
        {"high performance skips small and software", kHigh, {{512 * kMiB}, {4 * kGiB, true}, {2 * kGiB}}, 2},
        {"exactly 1 GiB is dedicated", kHigh, {{kGiB}}, 0},
        {"high performance without a large adapter", kHigh, {{512 * kMiB}, {8 * kGiB, true}}, -2},
        {"power saving skips large and software", kIntegrated, {{256 * kMiB, true}, {2 * kGiB}, {kGiB - 1}}, 2},
        {"power saving on a 2 GiB machine", kIntegrated, {{2 * kGiB}}, -2},
        {"automatic takes the first hardware", kAutomatic, {{64 * kGiB, true}, {2 * kGiB}, {512 * kMiB}}, 1},
        {"automatic with only software uses the default", kAutomatic, {{kGiB, true}}, -1},
        {"automatic with no adapter uses the default", kAutomatic, {}, -1},
        {"high performance with no adapter", kHigh, {}, -2},
    };
    SurfaceWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTestPlatform platform;
        platform.Adapters = c.adapters;
        D3D11VideoOutput output(platform);
        output.SetGpuPreference(c.preference);
        std::wstring error;
        const bool opened = output.Initialize(window.Surface(), error);
        ASSERT_FALSE(platform.AskedOrders.empty());
        // Automatic asks for the high-performance order too, so the first hardware adapter it
        // meets is the first one in that order.
        EXPECT_EQ(platform.AskedOrders[0], c.preference == kIntegrated ? DXGI_GPU_PREFERENCE_MINIMUM_POWER
                                                                   : DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE);
        if (c.chosen == -2) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, kGpuClassText);
            // The refusal comes while adapters are being chosen, before any device creation is
            // tried.
            EXPECT_TRUE(platform.DeviceCalls.empty());
            ExpectClosed(output, platform);
            continue;
        }
        ASSERT_TRUE(opened) << error;
        ASSERT_FALSE(platform.DeviceCalls.empty());
        if (c.chosen == -1) {
            // Without an adapter, the hardware driver type lets Direct3D pick the default one.
            // With an explicit adapter, D3D11CreateDevice requires the unknown type, which the
            // other branch checks.
            EXPECT_FALSE(platform.DeviceCalls[0].OnAdapter);
            EXPECT_EQ(platform.DeviceCalls[0].DriverType, D3D_DRIVER_TYPE_HARDWARE);
            // The last index asked for is one past the list: 1 in the row with a single software
            // adapter and 0 in the row with none.
            EXPECT_EQ(platform.AskedIndices.back(), c.adapters.size());  // the search ran to its end
        } else {
            EXPECT_TRUE(platform.DeviceCalls[0].OnAdapter);
            EXPECT_EQ(platform.DeviceCalls[0].DriverType, D3D_DRIVER_TYPE_UNKNOWN);
            EXPECT_EQ(platform.AskedIndices.back(), static_cast<UINT>(c.chosen));  // and stopped there
        }
    }
}

TEST(VideoOutputDevices, DeviceCreationFallsBackAndReportsItsFailures) {
    using Call = VideoTestPlatform::DeviceCall;
    // Only the device for libVLC is created with the video-support flag, so a call without that
    // flag is for the host device.
    auto host = [](const Call& call) { return (call.Flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) == 0; };
    struct Case {
        const char* name;
        GpuPreference preference;
        std::function<HRESULT(const Call&)> refuse;
        std::vector<UINT> levelCounts;  // feature levels of each creation call, in order
        std::wstring error;             // empty: the session opens
    };
    // The counts follow the calls in order, 4 for the full list of feature levels and 3 for the
    // short one. In the first row the host is refused with 4 and accepted with 3, and then the
    // video device is accepted with 4, giving {4, 3, 4}. In the second row both lists fail on the
    // adapter, the default adapter accepts 4, and the video device adds the last 4. A refused host
    // ends the sequence, so no video call follows it.
    const Case cases[] = {
        {"host without 11_1", kAutomatic,
         [&](const Call& call) { return host(call) && call.LevelCount == 4 ? E_INVALIDARG : S_OK; },
         {4, 3, 4},
         L""},
        {"host refused on every list falls to the default adapter", kAutomatic,
         [&](const Call& call) { return host(call) && call.OnAdapter ? E_INVALIDARG : S_OK; },
         {4, 3, 4, 4},
         L""},
        {"host refused everywhere", kAutomatic, [&](const Call& call) { return host(call) ? E_INVALIDARG : S_OK; },
         {4, 3, 4, 3},
         L"D3D11CreateDevice (host) failed (HRESULT 0x80070057)."},
        {"other host failures are final for a chosen class", kHigh,
         [&](const Call& call) { return host(call) ? E_OUTOFMEMORY : S_OK; },
         {4},
         L"D3D11CreateDevice (host) failed (HRESULT 0x8007000E)."},
        {"video device retries the short list after any failure", kAutomatic,
         [&](const Call& call) { return !host(call) && call.LevelCount == 4 ? DXGI_ERROR_UNSUPPORTED : S_OK; },
         {4, 4, 3},
         L""},
        {"video device refused", kAutomatic, [&](const Call& call) { return host(call) ? S_OK : E_FAIL; },
         {4, 4, 3},
         L"Video-capable D3D11CreateDevice (VLC) failed (HRESULT 0x80004005)."},
    };
    SurfaceWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTestPlatform platform;
        platform.RefuseDevice = c.refuse;
        D3D11VideoOutput output(platform);
        // The platform's own adapter list is used here, and the high-performance row needs a
        // fitting adapter in it. Without one, Initialize would stop with the GPU class text and
        // make no device call.
        output.SetGpuPreference(c.preference);
        std::wstring error;
        const bool opened = output.Initialize(window.Surface(), error);
        std::vector<UINT> levelCounts;
        for (const Call& call : platform.DeviceCalls) {
            levelCounts.push_back(call.LevelCount);
            // A fallback may change the adapter or the level list, but each attempt has to keep
            // BGRA support.
            EXPECT_TRUE(call.Flags & D3D11_CREATE_DEVICE_BGRA_SUPPORT);
        }
        EXPECT_EQ(levelCounts, c.levelCounts);
        EXPECT_EQ(opened, c.error.empty()) << error;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
        // For the rows that failed, this also checks that Shutdown is harmless after an
        // unsuccessful Initialize.
        output.Shutdown();
        ExpectClosed(output, platform);
    }
}

TEST(VideoOutputDevices, CarrierFollowsTheDisplayAndFallsBackTowardsSdr) {
    struct Case {
        const char* name;
        bool hdrDisplay;
        const wchar_t* hdr10Variable;
        std::set<DXGI_FORMAT> refusedFormats;
        std::optional<std::set<DXGI_COLOR_SPACE_TYPE>> spaces;  // none: the real (Wine) answers
        DXGI_FORMAT format;
        bool pq;
        // True for both HDR carriers, so PQ rows set it as well as FP16 rows.
        bool linear;
        // Colour spaces actually set on a swap chain, in order. A refused space does not appear:
        // with PQ refused, only the G10 space is listed.
        std::vector<DXGI_COLOR_SPACE_TYPE> applied;
    };
    // The carrier falls from 10-bit PQ through FP16 to 8-bit SDR, and either a refused swap-chain
    // format or a refused colour space pushes it down. With both HDR formats refused, for example,
    // it ends at R8G8B8A8 with the G22 space applied. In the last row no colour space can be set
    // at all, so even an HDR display ends in SDR with nothing applied.
    const Case cases[] = {
        {"SDR display", false, nullptr, {}, kAllSpaces, DXGI_FORMAT_R8G8B8A8_UNORM, false, false,
         {DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709}},
        {"SDR display ignores the variable", false, L"1", {}, kAllSpaces, DXGI_FORMAT_R8G8B8A8_UNORM, false, false,
         {DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709}},
        {"HDR display", true, nullptr, {}, kAllSpaces, DXGI_FORMAT_R10G10B10A2_UNORM, true, true,
         {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020}},
        {"HDR10 turned off", true, L"0", {}, kAllSpaces, DXGI_FORMAT_R16G16B16A16_FLOAT, false, true,
         {DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709}},
        {"only exactly 0 turns HDR10 off", true, L"00", {}, kAllSpaces, DXGI_FORMAT_R10G10B10A2_UNORM, true, true,
         {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020}},
        {"10-bit swap chain refused", true, nullptr, {DXGI_FORMAT_R10G10B10A2_UNORM}, kAllSpaces,
         DXGI_FORMAT_R16G16B16A16_FLOAT, false, true, {DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709}},
        {"10-bit and FP16 swap chains refused", true, nullptr,
         {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT}, kAllSpaces, DXGI_FORMAT_R8G8B8A8_UNORM,
         false, false, {DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709}},
        {"PQ colour space refused", true, nullptr, {},
         std::set<DXGI_COLOR_SPACE_TYPE>{DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709}, DXGI_FORMAT_R16G16B16A16_FLOAT,
         false, true, {DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709}},
        {"no HDR colour space", true, nullptr, {},
         std::set<DXGI_COLOR_SPACE_TYPE>{DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709}, DXGI_FORMAT_R8G8B8A8_UNORM, false,
         false, {DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709}},
        {"no IDXGISwapChain3, as under Wine", true, nullptr, {}, std::nullopt, DXGI_FORMAT_R8G8B8A8_UNORM, false,
         false, {}},
    };
    SurfaceWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value deletes the variable, so a row without one is not affected by the value of
        // the row before it.
        SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", c.hdr10Variable);
        VideoTestPlatform platform;
        platform.HdrDisplay = c.hdrDisplay;
        platform.RefusedFormats = c.refusedFormats;
        platform.PresentableSpaces = c.spaces;
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        const VideoOutputStatus status = output.Status();
        // A fallback can ask for several swap chains, and the last description is the one the
        // session ended up with.
        EXPECT_EQ(platform.LastSwapChainDesc().Format, c.format);
        // The HDR10 carrier kept after the programs were built: its PQ encoder exists.
        EXPECT_EQ(status.Carrier == OutputCarrier::Pq, c.pq);
        EXPECT_EQ(status.Carrier != OutputCarrier::Sdr, c.linear);
        // SDR rows can apply a colour space too, yet this flag stays false for them: it speaks
        // only of the HDR spaces.
        EXPECT_EQ(status.HdrColorSpaceApplied, c.linear);
        EXPECT_EQ(platform.AppliedSpaces, c.applied);
        if (!c.hdrDisplay) {
            // On an SDR display the output must not even ask whether an HDR colour space is
            // supported.
            for (DXGI_COLOR_SPACE_TYPE space : platform.CheckedSpaces) {
                EXPECT_EQ(space, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
            }
        }
        output.Shutdown();
        ExpectClosed(output, platform);
    }
    SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", nullptr);
}

TEST(VideoOutputDevices, RefusedSwapChainsFailTheSession) {
    VideoTestPlatform platform;
    // An HDR display makes the search begin at the PQ format, so the recorded attempts cover the
    // whole way down to SDR.
    platform.HdrDisplay = true;
    platform.RefuseEverySwapChain = true;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error, L"CreateSwapChainForHwnd failed (HRESULT 0x887A0004).");
    const std::vector<DXGI_FORMAT> tried = {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                            DXGI_FORMAT_R8G8B8A8_UNORM};
    // Each format is tried once, in this order, and the session fails only after the SDR format
    // has been refused as well.
    EXPECT_EQ(platform.SwapChainFormats, tried);
    ExpectClosed(output, platform);
}

TEST(VideoOutputDevices, FirstPresentedFrameIsOpaqueBlackInEveryCarrier) {
    struct Case {
        const char* name;
        OutputCarrier carrier;
        DXGI_FORMAT format;
        std::vector<std::uint8_t> black;  // one opaque black pixel in that format
    };
    // Opaque black differs in its alpha bits. The 8-bit format ends with a full alpha byte. FP16
    // stores alpha 1.0 as the half float 0x3C00, low byte first. The 10-bit format keeps two alpha
    // bits at the top of its 32-bit pixel, so its last byte is 0xC0.
    const Case cases[] = {
        {"SDR", OutputCarrier::Sdr, DXGI_FORMAT_R8G8B8A8_UNORM, {0, 0, 0, 0xFF}},
        {"scRGB", OutputCarrier::ScRgb, DXGI_FORMAT_R16G16B16A16_FLOAT, {0, 0, 0, 0, 0, 0, 0x00, 0x3C}},
        {"HDR10", OutputCarrier::Pq, DXGI_FORMAT_R10G10B10A2_UNORM, {0, 0, 0, 0xC0}},
    };
    SurfaceWindow window(40, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTestPlatform platform;
        z9test::ArrangeCarrier(platform, c.carrier);
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(output.Status().Carrier, c.carrier);
        // The session shows exactly one frame of its own, and shows it at once.
        ASSERT_EQ(platform.Presents.size(), 1u);
        const VideoTestPlatform::PresentCall& shown = platform.Presents[0];
        EXPECT_EQ(shown.SyncInterval, 0u);
        EXPECT_EQ(shown.Flags, 0u);
        ASSERT_EQ(shown.Format, c.format);
        // The pixels are expected without row padding: 40 * 24 pixels take 3840 bytes at 4 bytes
        // each and 7680 in FP16. This has to stop the test on a mismatch, because the loop below
        // steps by whole pixels and could otherwise compare past the end.
        ASSERT_EQ(shown.Pixels.size(), 40u * 24u * c.black.size());
        // Counting the matches gives a single failure showing how many pixels were right, instead
        // of one failure for each wrong pixel.
        std::size_t blackPixels = 0;
        for (std::size_t at = 0; at < shown.Pixels.size(); at += c.black.size()) {
            blackPixels += std::equal(c.black.begin(), c.black.end(), shown.Pixels.begin() + at);
        }
        EXPECT_EQ(blackPixels, 40u * 24u);
    }
    SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", nullptr);
}

TEST(VideoOutputDevices, ZeroSizedSurfaceGetsOneByOneSwapChain) {
    VideoTestPlatform platform;
    SurfaceWindow window(0, 0);
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    const DXGI_SWAP_CHAIN_DESC1 desc = platform.LastSwapChainDesc();
    // A texture cannot have a zero dimension, so an empty client area is raised to one pixel each
    // way, and Status reports the raised size.
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    // Flip-model swap effects need at least two buffers.
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_FLIP_DISCARD);
    EXPECT_EQ(desc.Scaling, DXGI_SCALING_STRETCH);
    EXPECT_EQ(desc.AlphaMode, DXGI_ALPHA_MODE_IGNORE);
    EXPECT_EQ(output.Status().SwapChainWidth, 1u);
    EXPECT_EQ(output.Status().SwapChainHeight, 1u);
}

TEST(VideoOutputShaders, FatalFailuresCarryTheCompilerMessageAndCloseTheSession) {
    VideoTestPlatform platform;
    platform.Sources = VideoShaderSources::Product();
    // The added line spoils the whole source text, so even its vertex shader VSMain fails to
    // compile, and that is the program the error names.
    platform.Sources->VideoOutput.Text += "\nthis is not HLSL\n";
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    // Finding the text at position 0 means the message starts with it. The digits of the HRESULT
    // are left open.
    EXPECT_EQ(error.rfind(L"D3DCompile(VSMain/vs_4_0) failed (HRESULT 0x", 0), 0u) << error;
    EXPECT_NE(error.find(L" | FXC: "), std::wstring::npos) << error;
    EXPECT_NE(error.find(L"Q9VideoOutput"), std::wstring::npos) << error;
    // The compiler's message can span several lines, but the error text must come out as one line
    // without tabs.
    EXPECT_EQ(error.find_first_of(L"\r\n\t"), std::wstring::npos);
    ExpectClosed(output, platform);

    // This replaces the spoiled sources. Only one entry point is missing now, so the error has to
    // name that program, and the session needs it although no HDR display was arranged.
    platform.Sources = WithoutEntry(&VideoShaderSources::VideoOutput, "PSPqToScRgb");
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error.rfind(L"D3DCompile(PSPqToScRgb/ps_4_0) failed (HRESULT 0x", 0), 0u) << error;
    ExpectClosed(output, platform);

    platform.Sources.reset();
    // After two failed attempts the same output must still open once the sources are usable again.
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
}

// What each optional program takes away is checked on the parts themselves
// (video.output_parts); here, what the session shows of it.
TEST(VideoOutputShaders, OptionalFailuresLeaveTheSessionOpen) {
    SurfaceWindow window;
    {
        SCOPED_TRACE("glass");
        VideoTestPlatform platform;
        platform.Sources = WithoutEntry(&VideoShaderSources::GpuGlass, "PSGlassVertical");
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_FALSE(output.Status().Glass.ShadersReady);
        EXPECT_TRUE(FAILED(output.Status().Glass.Error));
    }
    // Each pair names the source to change through a member pointer, and the entry point to take
    // out of it. Two of them come from VideoOutput, the source in which a missing PSPqToScRgb is
    // fatal, so whether a failure is fatal depends on the program and not on its source.
    const std::pair<VideoShaderSource VideoShaderSources::*, const char*> optional[] = {
        {&VideoShaderSources::CaptionOverlay, "PSCaptionToScRgb"},
        {&VideoShaderSources::VideoOutput, "PSLinearToBackdrop"},
        {&VideoShaderSources::VideoOutput, "PSHlgToScRgb"}};
    for (const auto& [source, entry] : optional) {
        SCOPED_TRACE(entry);
        VideoTestPlatform platform;
        platform.Sources = WithoutEntry(source, entry);
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        // Losing one of these programs must not take the glass shaders with it.
        EXPECT_TRUE(output.Status().Glass.ShadersReady);
    }
    {
        SCOPED_TRACE("PQ encoder");
        VideoTestPlatform platform;
        platform.HdrDisplay = true;
        // Both HDR colour spaces are presentable here, so the missing encoder is the only reason
        // left to give up PQ.
        platform.PresentableSpaces = std::set<DXGI_COLOR_SPACE_TYPE>{DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                                                                     DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709};
        platform.Sources = WithoutEntry(&VideoShaderSources::Hdr10Present, "PSSceneToPq");
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(output.Status().Carrier, OutputCarrier::ScRgb);
        EXPECT_TRUE(output.Status().HdrColorSpaceApplied);
        EXPECT_EQ(platform.LastSwapChainDesc().Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
        // Only the last applied space is checked, because the PQ space may have been set before
        // the output fell back to scRGB.
        EXPECT_EQ(platform.AppliedSpaces.back(), DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709);
    }
}

}  // namespace
