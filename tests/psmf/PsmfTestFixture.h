// Shared by the PSMF plug-in tests: loads the plug-in once, and after every test
// checks that nothing the plug-in allocated (C runtime blocks, frames, stream and
// demuxer objects) is still alive.
#pragma once

#include "PsmfFileWriter.h"
#include "PsmfHost.h"
#include "psmfhost.h"

#include <gtest/gtest.h>

#include <string>

namespace psmftest {

class PsmfTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(PsmfHost::Start(error)) << error;
        AllocationTracker::Reset();
        psmfhost_FailFrameAlloc(0);
        LiveBlocks = AllocationTracker::Live();
        LiveFrames = psmfhost_LiveFrames();
        LiveObjects = psmfhost_LiveObjects();
    }
    void TearDown() override {
        AllocationTracker::Reset();
        EXPECT_EQ(AllocationTracker::Live(), LiveBlocks) << "the plug-in leaked C runtime blocks";
        EXPECT_EQ(psmfhost_LiveFrames(), LiveFrames) << "frames leaked";
        EXPECT_EQ(psmfhost_LiveObjects(), LiveObjects) << "stream or demuxer objects leaked";
    }

    // The log line of Open that starts with `prefix`, or "".
    static std::string LogLine(const std::string& prefix) {
        for (const std::string& line : PsmfHost::Log())
            if (line.rfind(prefix, 0) == 0) return line;
        return "";
    }

    size_t LiveBlocks = 0;
    long LiveFrames = 0;
    long LiveObjects = 0;
};

// A video stream with a three-entry map, an ATRAC3plus and a stereo LPCM stream,
// two marks, one minute long, and a program stream of 64 sectors.
inline PsmfFileWriter BasicFile() {
    PsmfFileWriter file;
    file.streams = {{0xE0}, {0xBD, 0x00}, {0xBD, 0x10, 0, 0, 2, 2}};
    file.AddEntryPointMap(0, {{90000, 0}, {90000 + 10 * 90000, 16}, {90000 + 20 * 90000, 32}});
    file.marks = {{0x05, "Opening", 90000}, {0x10, "", 90000 + 30 * 90000}};
    file.programStream = std::string(64 * 2048, '\xFF');
    return file;
}

}  // namespace psmftest
