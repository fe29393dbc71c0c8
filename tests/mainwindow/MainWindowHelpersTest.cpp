// The main window's environment switches, display aspect and media time text.
#include "mainwindow/ChromeMetrics.h"
#include "mainwindow/EnvironmentSwitches.h"
#include "mainwindow/StatusText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

namespace {

TEST(MainWindowHelpers, EnvFlagIsOneReadsShortValuesStartingWithOne) {
    const struct {
        const wchar_t* Value;
        bool On;
    } cases[] = {{nullptr, false}, {L"", false},        {L"0", false},        {L"1", true},
                 {L"10", true},    {L"1x", true},       {L"01", false},       {L"1234567", true},
                 {L"12345678", false}};
    for (const auto& c : cases) {
        SetEnvironmentVariableW(L"Z9_TEST_FLAG", c.Value);
        EXPECT_EQ(EnvFlagIsOne(L"Z9_TEST_FLAG"), c.On) << (c.Value ? c.Value : L"unset");
    }
    SetEnvironmentVariableW(L"Z9_TEST_FLAG", nullptr);
}

TEST(MainWindowHelpers, AuxIoIsolationModeIsReadOncePerProcess) {
    SetEnvironmentVariableW(L"Z9_IVARE_RAV_IR_ARIROVEVE", L"2");
    EXPECT_EQ(GetAuxIoIsolationMode(), 2);
    SetEnvironmentVariableW(L"Z9_IVARE_RAV_IR_ARIROVEVE", L"3");
    EXPECT_EQ(GetAuxIoIsolationMode(), 2);
}

TEST(MainWindowHelpers, DisplayAspect) {
    const struct {
        std::uint32_t W, H, N, D;
        double Aspect;
    } cases[] = {{1920, 1080, 0, 0, 1920.0 / 1080.0}, {720, 576, 16, 15, 720.0 / 576.0 * 16.0 / 15.0},
                 {720, 576, 16, 0, 1.25},              {1, 200, 1, 1, 0.0},
                 {200, 1, 1, 1, 0.0},                  {0, 1080, 1, 1, 0.0},
                 {1920, 0, 1, 1, 0.0},                 {100, 1, 1, 1, 0.0}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ComputeDisplayAspect(c.W, c.H, c.N, c.D), c.Aspect) << c.W << "x" << c.H;
}

TEST(MainWindowHelpers, MediaTimeText) {
    const struct {
        std::int64_t Us;
        const wchar_t* Text;
    } cases[] = {{-1, L"--:--"},           {0, L"00:00"},          {59999999, L"00:59"},
                 {3599000000, L"59:59"},   {3600000000, L"1:00:00"}, {36000000000, L"10:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatMediaTime(c.Us), c.Text) << c.Us;
}

}  // namespace
