// The one table of video file extensions.
#include "common/VideoFileName.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoFileName, ComparesTheLastComponentsExtensionWithoutCase) {
    const struct {
        const wchar_t* Path;
        bool Video;
    } cases[] = {{L"C:\\clips\\a.mp4", true},
                 {L"C:\\clips\\a.MKV", true},
                 {L"a.M2Ts", true},
                 {L"C:\\clips\\a.vob", true},
                 {L"a.3g2", true},
                 {L"C:\\clips\\a.txt", false},
                 {L"C:\\clips.mp4\\a", false},
                 {L"C:\\clips\\a.mp4.part", false},
                 {L"C:\\clips\\a", false},
                 {L"", false},
                 {L"C:\\clips\\.mkv", false},
                 {L"a.mp", false}};
    for (const auto& c : cases) EXPECT_EQ(IsVideoFileName(c.Path), c.Video) << c.Path;
}

}  // namespace
