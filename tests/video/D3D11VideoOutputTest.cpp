// The output session on a real Direct3D 11 device under Wine: Initialize and
// Shutdown orders with epochs, adapter choice by preference and the adapter's name,
// device and swap-chain fallbacks, the carriers chosen through the display and
// colour-space answers, the first frame a session shows, shader build failures, the
// fault flags of a new session, contexts unbound at Shutdown and Shutdown against a frame.
#include "VideoTestPlatform.h"

#include "video/D3D11VideoOutput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using z9test::FakeAdapter;
using z9test::SurfaceWindow;
using z9test::VideoTestPlatform;

namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;
// A swap chain that presents every colour space the carriers ask for.
const std::set<DXGI_COLOR_SPACE_TYPE> kAllSpaces = {DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                                                    DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709,
                                                    DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709};
const std::wstring kGpuClassText =
    L"Requested GPU class was not found (UMA iGPU / >=1GiB dedicated dGPU). DXGI ordering alone does not prove GPU "
    L"type; previous adapter is retained.";

DXGI_FORMAT SwapChainFormat(D3D11VideoOutput& output) {
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    output.swapChain->GetDesc1(&desc);
    return desc.Format;
}

void ExpectClosed(D3D11VideoOutput& output) {
    EXPECT_EQ(output.outputEpoch, 0u);
    EXPECT_EQ(output.surfaceWindow, nullptr);
    EXPECT_EQ(output.hostDevice, nullptr);
    EXPECT_EQ(output.vlcDevice, nullptr);
    EXPECT_EQ(output.swapChain, nullptr);
    EXPECT_EQ(output.compositionTarget, nullptr);
    EXPECT_EQ(output.videoVertexShader, nullptr);
    EXPECT_EQ(output.linearClampSampler, nullptr);
    EXPECT_FALSE(output.pqOutput.load());
    EXPECT_FALSE(output.linearComposition);
    EXPECT_TRUE(output.adapterName.empty());
}

TEST(VideoOutputLifecycle, SessionsTakeGrowingEpochsAndShutdownReleasesEverything) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    output.gpuPreference = 0;
    output.viewMode = 2;

    ExpectClosed(output);
    output.Shutdown();  // nothing to release
    ExpectClosed(output);

    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    const std::uint64_t first = output.outputEpoch;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(output.hostWindow, window.Host());
    EXPECT_NE(output.currentMonitor, nullptr);
    EXPECT_FALSE(output.adapterName.empty());
    EXPECT_NE(output.initializedTick, 0u);
    EXPECT_EQ(output.swapChainWidth, 320u);
    EXPECT_EQ(output.swapChainHeight, 180u);
    EXPECT_NE(output.vlcDevice.Get(), output.hostDevice.Get());
    for (auto* shader : {output.videoPixelShader.Get(), output.sdrToScRgbShader.Get(), output.pqToScRgbShader.Get(),
                         output.hlgToScRgbShader.Get(), output.hlgToBackdropShader.Get(),
                         output.pqToBackdropShader.Get(), output.linearToBackdropShader.Get(),
                         output.captionToSdrShader.Get(), output.captionToScRgbShader.Get(),
                         output.glassHorizontalShader.Get(), output.glassVerticalShader.Get(),
                         output.glassCompositeShader.Get()}) {
        EXPECT_NE(shader, nullptr);
    }
    EXPECT_EQ(output.sceneToPqShader, nullptr);  // an SDR carrier has no PQ encoder
    EXPECT_TRUE(output.glassShadersReady);
    EXPECT_EQ(output.glassError.load(), S_OK);
    EXPECT_NE(output.captionBlendState, nullptr);
    EXPECT_NE(output.cropConstants, nullptr);

    // The second session starts only after the first released all it had.
    bool checked = false;
    platform.refuseDevice = [&](const VideoTestPlatform::DeviceCall&) {
        if (!checked) {
            EXPECT_TRUE(platform.ReleaseTracked()) << "the first session outlived its Shutdown";
        }
        checked = true;
        return S_OK;
    };
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    EXPECT_EQ(output.outputEpoch, first + 1);
    platform.refuseDevice = nullptr;

    output.Shutdown();
    ExpectClosed(output);
    EXPECT_EQ(output.viewMode, 2);  // settings outlive the session
    output.Shutdown();
    ExpectClosed(output);
    EXPECT_TRUE(platform.ReleaseTracked());

    // A failed Initialize takes no epoch and leaves nothing behind.
    DestroyWindow(window.Host());
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error, L"The video surface window is not valid.");
    EXPECT_EQ(output.outputEpoch, 0u);
    SurfaceWindow other;
    platform.refuseDevice = [](const VideoTestPlatform::DeviceCall& call) {
        return (call.flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) ? E_OUTOFMEMORY : S_OK;
    };
    EXPECT_FALSE(output.Initialize(other.Surface(), error));
    ExpectClosed(output);
    EXPECT_TRUE(platform.ReleaseTracked());
    platform.refuseDevice = nullptr;
    ASSERT_TRUE(output.Initialize(other.Surface(), error)) << error;
    EXPECT_EQ(output.outputEpoch, first + 2);
}

TEST(VideoOutputLifecycle, NewSessionForgetsTheFaultOfTheLastOne) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    output.outputFaulted.store(true);
    output.faultPosted.store(true);
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    EXPECT_FALSE(output.outputFaulted.load());
    EXPECT_FALSE(output.faultPosted.load());
}

TEST(VideoOutputLifecycle, DestroyingAnOpenOutputEndsItsSession) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    {
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
    }
    EXPECT_FALSE(platform.tracked.empty());
    EXPECT_TRUE(platform.ReleaseTracked());
}

TEST(VideoOutputLifecycle, KeyedSharingFollowsTheEnvironmentAtEveryInitialize) {
    struct Case {
        const wchar_t* value;  // null: variable absent
        bool keyed;
    };
    const Case cases[] = {{L"0", false}, {L"0x", false}, {L"0000000", false}, {L"1", true},
                          {L"", true},    {nullptr, true}, {L"00000000", true}};
    VideoTestPlatform platform;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    for (const Case& c : cases) {
        SetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", c.value);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(output.keyedSharing, c.keyed) << (c.value ? c.value : L"(absent)");
    }
    SetEnvironmentVariableW(L"Q9_VIDEO_D3D11_KEYED", nullptr);
}

TEST(VideoOutputLifecycle, ShutdownWaitsForAFrameInProgressOnAnotherThread) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;

    // A stand-in for libVLC's thread: frame after frame under renderMutex, as the
    // make-current callback holds it, drawing while the session has a device.
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<int> framesDrawn{0};
    std::thread frames([&] {
        while (!stop.load()) {
            std::lock_guard<std::mutex> lock(output.renderMutex);
            started.store(true);
            if (output.hostContext == nullptr) continue;
            ASSERT_NE(output.compositionTarget, nullptr);
            ASSERT_NE(output.swapChain, nullptr);
            output.ClearTargets();
            output.swapChain->Present(0, 0);
            framesDrawn.fetch_add(1);
        }
    });
    while (!started.load()) std::this_thread::yield();
    output.Shutdown();
    stop.store(true);
    frames.join();
    ExpectClosed(output);
    EXPECT_GT(framesDrawn.load(), 0);
    EXPECT_TRUE(platform.ReleaseTracked());
}

TEST(VideoOutputLifecycle, ShutdownUnbindsBothContexts) {
    VideoTestPlatform platform;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;

    // The session's clear left the composition target bound to the host context; bind
    // a target to libVLC's context as its renderer does.
    const CD3D11_TEXTURE2D_DESC desc(DXGI_FORMAT_B8G8R8A8_UNORM, 16, 16, 1, 1, D3D11_BIND_RENDER_TARGET);
    {
        Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
        Microsoft::WRL::ComPtr<ID3D11RenderTargetView> target;
        ASSERT_HRESULT_SUCCEEDED(output.vlcDevice->CreateTexture2D(&desc, nullptr, &texture));
        ASSERT_HRESULT_SUCCEEDED(output.vlcDevice->CreateRenderTargetView(texture.Get(), nullptr, &target));
        output.vlcContext->OMSetRenderTargets(1, target.GetAddressOf(), nullptr);
    }
    struct Case {
        const char* name;
        Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    };
    const Case cases[] = {{"host", output.hostContext}, {"libVLC", output.vlcContext}};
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
        platform.adapterDescResult = c.result;
        platform.adapterDescription = c.description;
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        if (c.adapterName.empty()) {
            EXPECT_FALSE(output.adapterName.empty());
            EXPECT_NE(output.adapterName, L"Unknown GPU");
        } else {
            EXPECT_EQ(output.adapterName, c.adapterName);
        }
    }
}

TEST(VideoOutputDevices, AdapterIsChosenByPreference) {
    struct Case {
        const char* name;
        std::int32_t preference;
        std::vector<FakeAdapter> adapters;
        int chosen;  // index of the adapter used, -1: default adapter, -2: refused
    };
    const Case cases[] = {
        {"high performance skips small and software", 1, {{512 * kMiB}, {4 * kGiB, true}, {2 * kGiB}}, 2},
        {"exactly 1 GiB is dedicated", 1, {{kGiB}}, 0},
        {"high performance without a large adapter", 1, {{512 * kMiB}, {8 * kGiB, true}}, -2},
        {"power saving skips large and software", 2, {{256 * kMiB, true}, {2 * kGiB}, {kGiB - 1}}, 2},
        {"power saving on a 2 GiB machine", 2, {{2 * kGiB}}, -2},
        {"automatic takes the first hardware", 0, {{64 * kGiB, true}, {2 * kGiB}, {512 * kMiB}}, 1},
        {"automatic with only software uses the default", 0, {{kGiB, true}}, -1},
        {"automatic with no adapter uses the default", 0, {}, -1},
        {"high performance with no adapter", 1, {}, -2},
    };
    SurfaceWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTestPlatform platform;
        platform.adapters = c.adapters;
        D3D11VideoOutput output(platform);
        output.gpuPreference = c.preference;
        std::wstring error;
        const bool opened = output.Initialize(window.Surface(), error);
        ASSERT_FALSE(platform.askedOrders.empty());
        EXPECT_EQ(platform.askedOrders[0], c.preference == 2 ? DXGI_GPU_PREFERENCE_MINIMUM_POWER
                                                             : DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE);
        if (c.chosen == -2) {
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, kGpuClassText);
            EXPECT_TRUE(platform.deviceCalls.empty());
            ExpectClosed(output);
            continue;
        }
        ASSERT_TRUE(opened) << error;
        ASSERT_FALSE(platform.deviceCalls.empty());
        if (c.chosen == -1) {
            EXPECT_FALSE(platform.deviceCalls[0].onAdapter);
            EXPECT_EQ(platform.deviceCalls[0].driverType, D3D_DRIVER_TYPE_HARDWARE);
            EXPECT_EQ(platform.askedIndices.back(), c.adapters.size());  // the search ran to its end
        } else {
            EXPECT_TRUE(platform.deviceCalls[0].onAdapter);
            EXPECT_EQ(platform.deviceCalls[0].driverType, D3D_DRIVER_TYPE_UNKNOWN);
            EXPECT_EQ(platform.askedIndices.back(), static_cast<UINT>(c.chosen));  // and stopped there
        }
    }
}

TEST(VideoOutputDevices, DeviceCreationFallsBackAndReportsItsFailures) {
    using Call = VideoTestPlatform::DeviceCall;
    auto host = [](const Call& call) { return (call.flags & D3D11_CREATE_DEVICE_VIDEO_SUPPORT) == 0; };
    struct Case {
        const char* name;
        std::int32_t preference;
        std::function<HRESULT(const Call&)> refuse;
        std::vector<UINT> levelCounts;  // feature levels of each creation call, in order
        std::wstring error;             // empty: the session opens
    };
    const Case cases[] = {
        {"host without 11_1", 0,
         [&](const Call& call) { return host(call) && call.levelCount == 4 ? E_INVALIDARG : S_OK; },
         {4, 3, 4},
         L""},
        {"host refused on every list falls to the default adapter", 0,
         [&](const Call& call) { return host(call) && call.onAdapter ? E_INVALIDARG : S_OK; },
         {4, 3, 4, 4},
         L""},
        {"host refused everywhere", 0, [&](const Call& call) { return host(call) ? E_INVALIDARG : S_OK; },
         {4, 3, 4, 3},
         L"D3D11CreateDevice (host) failed (HRESULT 0x80070057)."},
        {"other host failures are final for a chosen class", 1,
         [&](const Call& call) { return host(call) ? E_OUTOFMEMORY : S_OK; },
         {4},
         L"D3D11CreateDevice (host) failed (HRESULT 0x8007000E)."},
        {"video device retries the short list after any failure", 0,
         [&](const Call& call) { return !host(call) && call.levelCount == 4 ? DXGI_ERROR_UNSUPPORTED : S_OK; },
         {4, 4, 3},
         L""},
        {"video device refused", 0, [&](const Call& call) { return host(call) ? S_OK : E_FAIL; },
         {4, 4, 3},
         L"Video-capable D3D11CreateDevice (VLC) failed (HRESULT 0x80004005)."},
    };
    SurfaceWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoTestPlatform platform;
        platform.refuseDevice = c.refuse;
        D3D11VideoOutput output(platform);
        output.gpuPreference = c.preference;
        std::wstring error;
        const bool opened = output.Initialize(window.Surface(), error);
        std::vector<UINT> levelCounts;
        for (const Call& call : platform.deviceCalls) {
            levelCounts.push_back(call.levelCount);
            EXPECT_TRUE(call.flags & D3D11_CREATE_DEVICE_BGRA_SUPPORT);
        }
        EXPECT_EQ(levelCounts, c.levelCounts);
        EXPECT_EQ(opened, c.error.empty()) << error;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
            ExpectClosed(output);
        }
        output.Shutdown();
        EXPECT_TRUE(platform.ReleaseTracked());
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
        bool linear;
        std::vector<DXGI_COLOR_SPACE_TYPE> applied;
    };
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
        SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", c.hdr10Variable);
        VideoTestPlatform platform;
        platform.hdrDisplay = c.hdrDisplay;
        platform.refusedFormats = c.refusedFormats;
        platform.presentableSpaces = c.spaces;
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(SwapChainFormat(output), c.format);
        EXPECT_EQ(output.pqOutput.load(), c.pq);
        EXPECT_EQ(output.linearComposition, c.linear);
        EXPECT_EQ(output.displayHdrAtInit, c.hdrDisplay);
        EXPECT_EQ(output.hdrColorSpaceApplied.load(), c.linear);
        EXPECT_EQ(platform.appliedSpaces, c.applied);
        if (!c.hdrDisplay) {
            for (DXGI_COLOR_SPACE_TYPE space : platform.checkedSpaces) {
                EXPECT_EQ(space, DXGI_COLOR_SPACE_RGB_FULL_G22_NONE_P709);
            }
        }
        // PQ composes into an FP16 scene that is encoded into the back buffer.
        EXPECT_EQ(output.pqSceneTexture != nullptr, c.pq);
        EXPECT_EQ(output.backBufferTarget != nullptr, c.pq);
        EXPECT_EQ(output.sceneToPqShader != nullptr, c.pq);
        EXPECT_NE(output.compositionTarget, nullptr);
        output.Shutdown();
        EXPECT_TRUE(platform.ReleaseTracked());
    }
    SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", nullptr);
}

TEST(VideoOutputDevices, RefusedSwapChainsFailTheSession) {
    VideoTestPlatform platform;
    platform.hdrDisplay = true;
    platform.refuseEverySwapChain = true;
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error, L"CreateSwapChainForHwnd failed (HRESULT 0x887A0004).");
    const std::vector<DXGI_FORMAT> tried = {DXGI_FORMAT_R10G10B10A2_UNORM, DXGI_FORMAT_R16G16B16A16_FLOAT,
                                            DXGI_FORMAT_R8G8B8A8_UNORM};
    EXPECT_EQ(platform.swapChainFormats, tried);
    ExpectClosed(output);
    EXPECT_TRUE(platform.ReleaseTracked());
}

TEST(VideoOutputDevices, FirstPresentedFrameIsOpaqueBlackInEveryCarrier) {
    struct Case {
        const char* name;
        bool hdrDisplay;
        const wchar_t* hdr10Variable;
        DXGI_FORMAT format;
        std::vector<std::uint8_t> black;  // one opaque black pixel in that format
    };
    const Case cases[] = {
        {"SDR", false, nullptr, DXGI_FORMAT_R8G8B8A8_UNORM, {0, 0, 0, 0xFF}},
        {"scRGB", true, L"0", DXGI_FORMAT_R16G16B16A16_FLOAT, {0, 0, 0, 0, 0, 0, 0x00, 0x3C}},
        {"HDR10", true, nullptr, DXGI_FORMAT_R10G10B10A2_UNORM, {0, 0, 0, 0xC0}},
    };
    SurfaceWindow window(40, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", c.hdr10Variable);
        VideoTestPlatform platform;
        platform.hdrDisplay = c.hdrDisplay;
        platform.presentableSpaces = kAllSpaces;
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        // The session shows exactly one frame of its own, and shows it at once.
        ASSERT_EQ(platform.presents.size(), 1u);
        const VideoTestPlatform::PresentCall& shown = platform.presents[0];
        EXPECT_EQ(shown.syncInterval, 0u);
        EXPECT_EQ(shown.flags, 0u);
        ASSERT_EQ(shown.format, c.format);
        ASSERT_EQ(shown.pixels.size(), 40u * 24u * c.black.size());
        std::size_t blackPixels = 0;
        for (std::size_t at = 0; at < shown.pixels.size(); at += c.black.size()) {
            blackPixels += std::equal(c.black.begin(), c.black.end(), shown.pixels.begin() + at);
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
    DXGI_SWAP_CHAIN_DESC1 desc = {};
    output.swapChain->GetDesc1(&desc);
    EXPECT_EQ(desc.Width, 1u);
    EXPECT_EQ(desc.Height, 1u);
    EXPECT_EQ(desc.BufferCount, 2u);
    EXPECT_EQ(desc.SwapEffect, DXGI_SWAP_EFFECT_FLIP_DISCARD);
    EXPECT_EQ(desc.Scaling, DXGI_SCALING_STRETCH);
    EXPECT_EQ(desc.AlphaMode, DXGI_ALPHA_MODE_IGNORE);
    EXPECT_EQ(output.backBufferWidth, 1u);
}

// Sources with one entry point renamed away, so exactly that program fails.
VideoShaderSources WithoutEntry(VideoShaderSource VideoShaderSources::*source,
                                const std::string& entry) {
    VideoShaderSources sources = VideoShaderSources::Product();
    std::string& text = (sources.*source).text;
    for (std::size_t at = text.find(entry + "("); at != std::string::npos; at = text.find(entry + "(", at)) {
        text.replace(at, entry.size(), entry + "Gone");
    }
    return sources;
}

TEST(VideoOutputShaders, FatalFailuresCarryTheCompilerMessageAndCloseTheSession) {
    VideoTestPlatform platform;
    platform.sources = VideoShaderSources::Product();
    platform.sources->videoOutput.text += "\nthis is not HLSL\n";
    SurfaceWindow window;
    D3D11VideoOutput output(platform);
    std::wstring error;
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error.rfind(L"D3DCompile(VSMain/vs_4_0) failed (HRESULT 0x", 0), 0u) << error;
    EXPECT_NE(error.find(L" | FXC: "), std::wstring::npos) << error;
    EXPECT_NE(error.find(L"Q9VideoOutput"), std::wstring::npos) << error;
    EXPECT_EQ(error.find_first_of(L"\r\n\t"), std::wstring::npos);
    ExpectClosed(output);
    EXPECT_TRUE(platform.ReleaseTracked());

    platform.sources = WithoutEntry(&VideoShaderSources::videoOutput, "PSPqToScRgb");
    EXPECT_FALSE(output.Initialize(window.Surface(), error));
    EXPECT_EQ(error.rfind(L"D3DCompile(PSPqToScRgb/ps_4_0) failed (HRESULT 0x", 0), 0u) << error;

    platform.sources.reset();
    ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
}

TEST(VideoOutputShaders, OptionalFailuresOnlyRemoveTheirFeature) {
    SurfaceWindow window;
    {
        SCOPED_TRACE("glass");
        VideoTestPlatform platform;
        platform.sources = WithoutEntry(&VideoShaderSources::gpuGlass, "PSGlassVertical");
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_FALSE(output.glassShadersReady);
        EXPECT_TRUE(FAILED(output.glassError.load()));
        EXPECT_NE(output.glassHorizontalShader, nullptr);
        EXPECT_EQ(output.glassVerticalShader, nullptr);
        EXPECT_EQ(output.glassCompositeShader, nullptr);  // the build stopped at the failure
        EXPECT_EQ(output.glassBlendState, nullptr);
        EXPECT_EQ(output.scissorRasterizerState, nullptr);
    }
    {
        SCOPED_TRACE("captions");
        VideoTestPlatform platform;
        platform.sources = WithoutEntry(&VideoShaderSources::captionOverlay, "PSCaptionToScRgb");
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(output.captionToSdrShader, nullptr);
        EXPECT_EQ(output.captionToScRgbShader, nullptr);
        EXPECT_TRUE(output.glassShadersReady);
    }
    for (const char* entry : {"PSLinearToBackdrop", "PSPqToBackdrop"}) {
        SCOPED_TRACE(entry);
        VideoTestPlatform platform;
        platform.sources = WithoutEntry(&VideoShaderSources::videoOutput, entry);
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_EQ(output.pqToBackdropShader, nullptr);
        EXPECT_EQ(output.linearToBackdropShader, nullptr);
        EXPECT_NE(output.hlgToBackdropShader, nullptr);
    }
    {
        SCOPED_TRACE("PQ encoder");
        VideoTestPlatform platform;
        platform.hdrDisplay = true;
        platform.presentableSpaces = std::set<DXGI_COLOR_SPACE_TYPE>{DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020,
                                                                     DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709};
        platform.sources = WithoutEntry(&VideoShaderSources::hdr10Present, "PSSceneToPq");
        D3D11VideoOutput output(platform);
        std::wstring error;
        ASSERT_TRUE(output.Initialize(window.Surface(), error)) << error;
        EXPECT_FALSE(output.pqOutput.load());
        EXPECT_TRUE(output.linearComposition);
        EXPECT_TRUE(output.hdrColorSpaceApplied.load());
        EXPECT_EQ(SwapChainFormat(output), DXGI_FORMAT_R16G16B16A16_FLOAT);
        EXPECT_EQ(output.pqSceneTexture, nullptr);
        EXPECT_NE(output.compositionTarget, nullptr);
        EXPECT_EQ(platform.appliedSpaces.back(), DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709);
    }
}

}  // namespace
