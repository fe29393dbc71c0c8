// The one table of video file extensions.
#include "common/VideoFileName.h"

#include <gtest/gtest.h>

namespace {

// Only the last component counts, so a folder named clips.mp4 does not make its file a video. The
// extension needs a name before it: .mp4 is refused and a..mp4 accepted. A stream name after a
// colon is ignored, whereas a trailing space is part of the extension and spoils the match.
TEST(VideoFileName, ComparesTheLastComponentsExtensionWithoutCase) {
    // The near misses guard the comparison itself: a.mp is only the start of an extension, and the
    // two Unicode letters would match if the case were folded by wider rules than ASCII.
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
                 {L"a.mp", false},
                 {L"Movie.MP4", true},
                 {L"C:\\Videos\\a.b.mkv", true},
                 {L"clip.WebM", true},
                 {L"notes.txt", false},
                 {L"movie.mp4 ", false},
                 {L".mp4", false},
                 {L"a..mp4", true},
                 {L"D:\\dir.mp4\\", false},
                 {L"D:movie.ts", true},
                 {L"clip.mp4:Zone.Identifier", true},
                 {L"C:\\v\\clip.mp4:Zone.Identifier", true},
                 {L"\\\\server.mp4", false},  // a server name, not a file
                 {L"\\\\server\\share\\a.mov", true},
                 {L"\\\\?\\C:\\v\\a.avi", true},
                 {L"\\\\.\\a.ts", true},
                 {L"\\??\\C:\\a.ogv", true},
                 {L"C:", false},
                 {L"a.", false},
                 {L"..", false},
                 {L"a.MK\u212A", false},    // Kelvin sign: not folded to 'k'
                 {L"a.D\u0130VX", false}};  // dotted capital I: not folded to 'i'

    // The path is printed on failure, since the rows share one line.
    for (const auto& c : cases) EXPECT_EQ(IsVideoFileName(c.Path), c.Video) << c.Path;
}

}  // namespace
