// The process environment switches that several subsystems read.
#include "common/EnvironmentSwitches.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// A value is on when it starts with 1 and has at most seven characters: 1234567 is on, the eight
// characters of 12345678 are off.
TEST(EnvironmentSwitches, EnvFlagIsOneReadsShortValuesStartingWithOne) {
    const struct {
        const wchar_t* Value;
        bool On;
    } cases[] = {{nullptr, false}, {L"", false},   {L"0", false},      {L"1", true},        {L"10", true},
                 {L"1x", true},    {L"01", false}, {L"1234567", true}, {L"12345678", false}};
    for (const auto& c : cases) {
        // A null value deletes the variable, so the first row covers an unset name.
        SetEnvironmentVariableW(L"Z9_TEST_FLAG", c.Value);
        EXPECT_EQ(EnvFlagIsOne(L"Z9_TEST_FLAG"), c.On) << (c.Value ? c.Value : L"unset");
    }
    SetEnvironmentVariableW(L"Z9_TEST_FLAG", nullptr);
}

TEST(EnvironmentSwitches, AuxIoIsolationModeIsReadOncePerProcess) {
    SetEnvironmentVariableW(L"Z9_IVARE_RAV_IR_ARIROVEVE", L"2");
    // This must be the first reading in the process: its answer is kept, so the later change to 3
    // still gives 2.
    EXPECT_EQ(GetAuxIoIsolationMode(), 2);
    SetEnvironmentVariableW(L"Z9_IVARE_RAV_IR_ARIROVEVE", L"3");
    EXPECT_EQ(GetAuxIoIsolationMode(), 2);
}

TEST(EnvironmentSwitches, ResumeAbModeMatchesCaseAndIsReadOncePerProcess) {
    SetEnvironmentVariableW(L"Q9_VIDEO_RESUME_AB", L"Resume");
    // The capital R does not match, and this 0 is then kept, so the exact spelling below gives 0
    // too.
    EXPECT_EQ(GetResumeAbMode(), 0);
    SetEnvironmentVariableW(L"Q9_VIDEO_RESUME_AB", L"resume");
    EXPECT_EQ(GetResumeAbMode(), 0);
}

}  // namespace
