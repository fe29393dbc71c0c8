// Placement of the picture for fit, fill and original size, with the aspect override.
#include "video/VideoViewportFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Runs a table of sizes, modes and aspect overrides through ComputeVideoViewportFit and compares
// all eight fields of the result; a second test pins down half-pixel placement. Mode 1 crops
// through the scale and offset fields, while mode 0 shrinks the viewport and leaves them at 1 and
// 0. Each row is independent, so rows can be added or reordered freely.
TEST(VideoViewportFit, PlacesAndCropsThePicture) {
    struct Case {
        const char* name;
        std::uint32_t targetWidth, targetHeight, pictureWidth, pictureHeight;
        std::int32_t mode;
        float aspect;
        VideoViewport expected;  // x, y, width, height, uScale, vScale, uOffset, vOffset
    };
    // Infinity passes a plain lower-bound check and NaN compares false either way, so each needs
    // its own row.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rows fill Case by position. In the first fill row, 1.25 / 1.7778 gives uScale 0.703125, and
    // half the remainder, 0.1484375, is uOffset.
    const Case cases[] = {
        {"fit letterboxes", 1280, 1024, 1920, 1080, 0, 0, {0, 152, 1280, 720, 1, 1, 0, 0}},
        {"fill crops the sides", 1280, 1024, 1920, 1080, 1, 0, {0, 0, 1280, 1024, 0.703125f, 1, 0.1484375f, 0}},
        {"fill crops top and bottom", 1920, 1080, 1440, 1440, 1, 0, {0, 0, 1920, 1080, 1, 0.5625f, 0, 0.21875f}},
        {"original crops around the centre", 1280, 720, 1920, 1080, 2, 0,
         {0, 0, 1280, 720, 0.6666667f, 0.6666667f, 0.1666667f, 0.1666667f}},
        {"original smaller than the target", 1920, 1080, 640, 360, 2, 0, {640, 360, 640, 360, 1, 1, 0, 0}},
        {"fit pillarboxes", 1920, 1080, 1440, 1080, 0, 0, {240, 0, 1440, 1080, 1, 1, 0, 0}},
        {"override 16:9 widens 720x576", 1920, 1080, 720, 576, 0, 16.0f / 9.0f, {0, 0, 1920, 1080, 1, 1, 0, 0}},
        {"override of exactly 0.01 is ignored", 1920, 1080, 1440, 1080, 0, 0.01f, {240, 0, 1440, 1080, 1, 1, 0, 0}},
        {"negative override is ignored", 1920, 1080, 1440, 1080, 0, -2.0f, {240, 0, 1440, 1080, 1, 1, 0, 0}},
        {"infinite override is ignored", 1920, 1080, 1440, 1080, 0, inf, {240, 0, 1440, 1080, 1, 1, 0, 0}},
        {"NaN override is ignored", 1920, 1080, 1440, 1080, 0, nan, {240, 0, 1440, 1080, 1, 1, 0, 0}},
        {"zero sizes count as one", 0, 0, 0, 0, 0, 0, {0, 0, 1, 1, 1, 1, 0, 0}},
        {"unknown mode fits", 1280, 1024, 1920, 1080, 7, 0, {0, 152, 1280, 720, 1, 1, 0, 0}},
        {"negative mode fits", 1280, 1024, 1920, 1080, -1, 0, {0, 152, 1280, 720, 1, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VideoViewport v =
            ComputeVideoViewportFit(c.targetWidth, c.targetHeight, c.pictureWidth, c.pictureHeight, c.mode, c.aspect);
        // EXPECT_NEAR doesn't stop the test, so one run reports every wrong field. Pixel values
        // allow 1e-3; the fractions below need the tighter 1e-5.
        EXPECT_NEAR(v.X, c.expected.X, 1e-3);
        EXPECT_NEAR(v.Y, c.expected.Y, 1e-3);
        EXPECT_NEAR(v.Width, c.expected.Width, 1e-3);
        EXPECT_NEAR(v.Height, c.expected.Height, 1e-3);
        EXPECT_NEAR(v.UScale, c.expected.UScale, 1e-5);
        EXPECT_NEAR(v.VScale, c.expected.VScale, 1e-5);
        EXPECT_NEAR(v.UOffset, c.expected.UOffset, 1e-5);
        EXPECT_NEAR(v.VOffset, c.expected.VOffset, 1e-5);
    }
}

// The spare column is split evenly, (1001 - 1000) / 2 = 0.5, so rounding X to a whole pixel would
// fail here.
TEST(VideoViewportFit, ViewportMayStartBetweenPixels) {
    const VideoViewport v = ComputeVideoViewportFit(1001, 1000, 1000, 1000, 0, 0);
    EXPECT_FLOAT_EQ(v.X, 0.5f);
    EXPECT_FLOAT_EQ(v.Width, 1000.0f);
}

}  // namespace
