// The main window's display aspect and media time text.
#include "mainwindow/ChromeMetrics.h"
#include "mainwindow/StatusText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>

namespace {

TEST(MainWindowHelpers, DisplayAspect) {
    const struct {
        std::uint32_t W, H, N, D;
        double Aspect;
    } cases[] = {{1920, 1080, 0, 0, 1920.0 / 1080.0},
                 {720, 576, 16, 15, 720.0 / 576.0 * 16.0 / 15.0},
                 {720, 576, 16, 0, 1.25},
                 {1, 200, 1, 1, 0.0},
                 {200, 1, 1, 1, 0.0},
                 {0, 1080, 1, 1, 0.0},
                 {1920, 0, 1, 1, 0.0},
                 {100, 1, 1, 1, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ComputeDisplayAspect(c.W, c.H, c.N, c.D), c.Aspect) << c.W << "x" << c.H;
}

TEST(MainWindowHelpers, MediaTimeText) {
    const struct {
        std::int64_t Us;
        const wchar_t* Text;
    } cases[] = {{-1, L"--:--"},           {0, L"00:00"},
                 {59999999, L"00:59"},     {3599000000, L"59:59"},
                 {3600000000, L"1:00:00"}, {36000000000, L"10:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatMediaTime(c.Us), c.Text) << c.Us;
}

}  // namespace
