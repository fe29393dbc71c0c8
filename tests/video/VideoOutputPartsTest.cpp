// The output's parts on a real Direct3D 11 device under Wine: the composition targets
// of each carrier and the fallback from HDR10 to scRGB, what a failing optional program
// takes away from its part, and which shared handles are ours to close.
#include "VideoTestPlatform.h"

#include "video/BackdropCapture.h"
#include "video/CaptionPlane.h"
#include "video/GlassPasses.h"
#include "video/SharedTextureHandle.h"
#include "video/VideoOutputDevices.h"

#include <gtest/gtest.h>

using z9test::ArrangeCarrier;
using z9test::SurfaceWindow;
using z9test::VideoTestPlatform;
using z9test::WithoutEntry;

namespace {

// Each carrier gets a platform and devices of its own, so the format and colour space recorded for
// one round cannot satisfy the checks of the next.
TEST(VideoOutputDevicesPart, EachCarrierComposesIntoItsTargets) {
    SurfaceWindow window;
    for (OutputCarrier carrier : {OutputCarrier::Sdr, OutputCarrier::ScRgb, OutputCarrier::Pq}) {
        SCOPED_TRACE(static_cast<int>(carrier));
        VideoTestPlatform platform;
        ArrangeCarrier(platform, carrier);
        VideoOutputDevices devices(platform);
        std::wstring error;
        ASSERT_TRUE(devices.Create(
            window.Surface(), GpuPreference::Automatic, [&platform] { return platform.HdrDisplay; }, error))
            << error;
        EXPECT_EQ(devices.Carrier.load(), carrier);
        // Both HDR carriers expect an HDR display at creation; they differ in how the scene
        // reaches the back buffer, which the checks on the PQ members tell apart.
        EXPECT_EQ(devices.DisplayHdrAtInit, carrier != OutputCarrier::Sdr);
        // PQ composes into an FP16 scene that is encoded into the back buffer.
        const bool pq = carrier == OutputCarrier::Pq;
        EXPECT_NE(devices.CompositionTarget, nullptr);
        EXPECT_EQ(devices.PqSceneTexture != nullptr, pq);
        EXPECT_EQ(devices.PqSceneView != nullptr, pq);
        EXPECT_EQ(devices.BackBufferTarget != nullptr, pq);
        // This call changes the devices when the carrier is PQ, so it has to come after the checks
        // of the PQ scene and its back buffer target. For SDR and scRGB it must answer false.
        EXPECT_EQ(devices.FallBackToScRgb(), pq);  // only the HDR10 carrier falls back
        if (pq) {
            EXPECT_EQ(devices.Carrier.load(), OutputCarrier::ScRgb);
            EXPECT_TRUE(devices.HdrColorSpaceApplied.load());
            EXPECT_EQ(platform.LastSwapChainDesc().Format, DXGI_FORMAT_R16G16B16A16_FLOAT);
            // The last applied space counts here, since creating the PQ carrier came first. Linear
            // BT.709 belongs to the FP16 format checked above; one without the other would show
            // wrong colours.
            EXPECT_EQ(platform.AppliedSpaces.back(), DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709);
            EXPECT_NE(devices.CompositionTarget, nullptr);
            EXPECT_EQ(devices.PqSceneTexture, nullptr);
            EXPECT_EQ(devices.BackBufferTarget, nullptr);
        }
    }
    // The variable belongs to the whole process, so it is removed before other tests create their
    // devices.
    SetEnvironmentVariableW(L"Q9_VIDEO_HDR10_OUTPUT", nullptr);
}

// A session's host device, on which a test builds one part's programs from the product's
// sources or from sources that lack one program.
class ProgramParts : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests may use HostDevice
    // without checking it.
    void SetUp() override {
        std::wstring error;
        ASSERT_TRUE(devices.Create(
            window.Surface(), GpuPreference::Automatic, [] { return false; }, error))
            << error;
    }

    ProgramBuild Build(const VideoShaderSources& sources) const {
        return {compiler, devices.HostDevice.Get(), sources};
    }

    // Members are built in this order and destroyed in reverse: devices is constructed from
    // platform, so platform has to stand before it and outlives it.
    VideoTestPlatform platform;
    SurfaceWindow window;
    VideoOutputDevices devices{platform};
    const ShaderCompiler compiler;
};

// The order of creation shows in what is left after a failure: horizontal, vertical, composite,
// then constants and states. ShadersReady is set when the whole set exists.
TEST_F(ProgramParts, GlassStopsAtTheFirstFailingProgram) {
    GlassPasses glass;
    glass.CreatePrograms(Build(VideoShaderSources::Product()));
    EXPECT_TRUE(glass.ShadersReady);
    EXPECT_EQ(glass.Error.load(), S_OK);
    EXPECT_NE(glass.HorizontalShader, nullptr);
    EXPECT_NE(glass.VerticalShader, nullptr);
    EXPECT_NE(glass.CompositeShader, nullptr);
    EXPECT_NE(glass.Constants, nullptr);
    EXPECT_NE(glass.BlendState, nullptr);
    EXPECT_NE(glass.ScissorRasterizerState, nullptr);
    glass.ReleasePrograms();
    EXPECT_FALSE(glass.ShadersReady);
    EXPECT_EQ(glass.HorizontalShader, nullptr);
    EXPECT_EQ(glass.ScissorRasterizerState, nullptr);

    GlassPasses broken;
    const VideoShaderSources withoutVertical = WithoutEntry(&VideoShaderSources::GpuGlass, "PSGlassVertical");
    broken.CreatePrograms(Build(withoutVertical));
    EXPECT_FALSE(broken.ShadersReady);
    EXPECT_TRUE(FAILED(broken.Error.load()));
    // Compiled before the failure and kept. A non-null shader therefore does not prove the set
    // usable; ShadersReady has to be asked.
    EXPECT_NE(broken.HorizontalShader, nullptr);
    EXPECT_EQ(broken.VerticalShader, nullptr);
    EXPECT_EQ(broken.CompositeShader, nullptr);  // never compiled
    EXPECT_EQ(broken.Constants, nullptr);
    EXPECT_EQ(broken.BlendState, nullptr);
    EXPECT_EQ(broken.ScissorRasterizerState, nullptr);
}

TEST_F(ProgramParts, CaptionsNeedBothProgramsAndTheirBlend) {
    CaptionPlane captions;
    captions.CreatePrograms(Build(VideoShaderSources::Product()));
    EXPECT_NE(captions.ToSdrShader, nullptr);
    EXPECT_NE(captions.ToScRgbShader, nullptr);
    EXPECT_NE(captions.BlendState, nullptr);

    // Whichever of the two programs is missing, all three members end up null, also the program
    // that could be built. This differs from the glass, which keeps what came before the failure.
    for (const char* entry : {"PSCaptionToSdr", "PSCaptionToScRgb"}) {
        SCOPED_TRACE(entry);
        CaptionPlane broken;
        const VideoShaderSources sources = WithoutEntry(&VideoShaderSources::CaptionOverlay, entry);
        broken.CreatePrograms(Build(sources));
        EXPECT_EQ(broken.ToSdrShader, nullptr);
        EXPECT_EQ(broken.ToScRgbShader, nullptr);
        EXPECT_EQ(broken.BlendState, nullptr);
    }
}

TEST_F(ProgramParts, BackdropKeepsThePqAndLinearProgramsTogether) {
    struct Case {
        const char* missing;
        bool hlg;
        bool pqAndLinear;
    };
    // Losing either the linear or the PQ program removes both, while HLG stands alone in both
    // directions. The last row is the control: with no program missing, all three must exist, so
    // the nulls above come from the missing entry.
    const Case cases[] = {{"PSLinearToBackdrop", true, false},
                          {"PSPqToBackdrop", true, false},
                          {"PSHlgToBackdrop", false, true},
                          {"PSNothingIsMissing", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        BackdropCapture backdrop;
        const VideoShaderSources sources = WithoutEntry(&VideoShaderSources::VideoOutput, c.missing);
        backdrop.CreatePrograms(Build(sources));
        EXPECT_EQ(backdrop.HlgToBackdropShader != nullptr, c.hlg);
        EXPECT_EQ(backdrop.PqToBackdropShader != nullptr, c.pqAndLinear);
        EXPECT_EQ(backdrop.LinearToBackdropShader != nullptr, c.pqAndLinear);
    }
}

// GetHandleInformation fails for a closed handle. Windows may reuse a closed value for a new
// handle, so the tests ask right after the close, before they create another one.
bool IsOpenHandle(HANDLE handle) {
    DWORD flags = 0;
    return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(SharedTextureHandleOwnership, OnlyAnNtHandleIsClosed) {
    // An event is enough, because ownership here is about CloseHandle, which works on any kernel
    // handle.
    const HANDLE nt = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(IsOpenHandle(nt));
    {
        SharedTextureHandle shared = SharedTextureHandle::Nt(nt);
        EXPECT_EQ(shared.Get(), nt);
        SharedTextureHandle moved = std::move(shared);
        // The move has to empty its source, otherwise both destructors would close the same
        // handle.
        EXPECT_EQ(shared.Get(), nullptr);
        EXPECT_EQ(moved.Get(), nt);
        EXPECT_TRUE(IsOpenHandle(nt));
    }
    EXPECT_FALSE(IsOpenHandle(nt)) << "the NT handle outlived its owner";

    // A legacy handle belongs to its texture: forgetting it leaves it open.
    const HANDLE legacy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    {
        SharedTextureHandle shared = SharedTextureHandle::Legacy(legacy);
        EXPECT_EQ(shared.Get(), legacy);
        // Reset and, after the handle is taken again, the destructor are the two ways of letting
        // go; neither may close a legacy handle.
        shared.Reset();
        EXPECT_EQ(shared.Get(), nullptr);
        shared = SharedTextureHandle::Legacy(legacy);
    }
    EXPECT_TRUE(IsOpenHandle(legacy));

    // Taking a legacy handle in place of an NT one closes the NT one only.
    const HANDLE replaced = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SharedTextureHandle shared = SharedTextureHandle::Nt(replaced);
    // The assignment lets go of the old handle by the old handle's kind, not by that of the new
    // one: replaced is closed although a legacy handle comes in.
    shared = SharedTextureHandle::Legacy(legacy);
    EXPECT_FALSE(IsOpenHandle(replaced));
    EXPECT_EQ(shared.Get(), legacy);
    shared.Reset();
    EXPECT_TRUE(IsOpenHandle(legacy));
    // No SharedTextureHandle closed it, so the test that created the event does.
    CloseHandle(legacy);
}

}  // namespace
