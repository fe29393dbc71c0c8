/*
 * Checks how AppearanceSettings moves between the registry and memory. Most tests plant raw values
 * under the Appearance key with RawKey, call Load and compare fields, so what was stored may be
 * out of range, of another registry type or missing. The save tests go the other way: they fill a
 * struct, call Save, then look at the raw values and at a fresh Load. Tables delete the product
 * key before each row, because what one row leaves in the registry would otherwise be read by the
 * next.
 */
#include "persistence/AppearanceSettings.h"

#include "RegistryFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

using z9test::RawKey;

// A field read as its stored number, for tables that mix numbers and codes.
template <typename Field>
std::function<int(const AppearanceSettings&)> Number(Field AppearanceSettings::*field) {
    // The member pointer is captured by value, so the returned reader can outlive this call. The
    // cast to int lets enum fields such as AudioOutputMode and plain numbers such as Volume share
    // one Expected column.
    return [field](const AppearanceSettings& s) { return static_cast<int>(s.*field); };
}

class AppearanceSettingsTest : public z9test::RegistryTest {};

// With no key at all, Load still returns a full set of settings. The same defaults stand in for a
// single unusable value, as WrongTypeReadsAsMissing shows for Volume, WindowWidth and Modern.
TEST_F(AppearanceSettingsTest, MissingKeyGivesDefaults) {
    const AppearanceSettings s = AppearanceSettings::Load();
    EXPECT_TRUE(s.Modern);
    EXPECT_FALSE(s.Explorer);
    EXPECT_TRUE(s.VideoFit);
    EXPECT_EQ(VideoScaling::Fit, s.VideoViewMode);
    EXPECT_EQ(70, s.WindowX);
    EXPECT_EQ(70, s.WindowY);
    EXPECT_EQ(1320, s.WindowWidth);
    EXPECT_EQ(820, s.WindowHeight);
    EXPECT_EQ(GpuPreference::HighPerformance, s.GPUChoice);
    EXPECT_EQ(75, s.Volume);
    EXPECT_EQ(100, s.PlaybackRatePercent);
    EXPECT_EQ(AudioOutputKind::Wasapi, s.AudioOutputMode);
    EXPECT_EQ(85, s.SubtitleScalePercent);
    EXPECT_TRUE(s.SmoothFullscreenTransitions);
    EXPECT_EQ(0, s.UiColorPosition);
    EXPECT_EQ(100, s.UiScalePercent);
    EXPECT_EQ(100, s.UiOpacityPercent);
    EXPECT_EQ(0, s.UiDarkModePercent);
}

TEST_F(AppearanceSettingsTest, StoredValuesAreClampedOnLoad) {
    // Two kinds of correction are mixed here. Numbers move to the nearest limit, so a
    // UiScalePercent of 200 becomes 107 and one of 5 becomes 70. AudioOutputMode does not: 0, 3
    // and 0xFFFFFFFF all become 2, although 1 is accepted and is nearer to 0. WindowX may be
    // negative, so -5000 survives the trip through an unsigned DWORD.
    struct Case {
        const wchar_t* Value;
        DWORD Stored;
        std::function<int(const AppearanceSettings&)> Read;
        int Expected;
    } cases[] = {
        {L"Volume", 150, Number(&AppearanceSettings::Volume), 100},
        {L"Volume", 0xFFFFFFFF, Number(&AppearanceSettings::Volume), 0},  // top bit set reads as negative
        {L"PlaybackRatePercent", 10, Number(&AppearanceSettings::PlaybackRatePercent), 25},
        {L"PlaybackRatePercent", 900, Number(&AppearanceSettings::PlaybackRatePercent), 400},
        {L"AudioOutputMode", 0, Number(&AppearanceSettings::AudioOutputMode), 2},
        {L"AudioOutputMode", 3, Number(&AppearanceSettings::AudioOutputMode), 2},
        {L"AudioOutputMode", 0xFFFFFFFF, Number(&AppearanceSettings::AudioOutputMode), 2},
        {L"AudioOutputMode", 1, Number(&AppearanceSettings::AudioOutputMode), 1},
        {L"SubtitleScalePercent", 20, Number(&AppearanceSettings::SubtitleScalePercent), 65},
        {L"GPUChoice", 5, Number(&AppearanceSettings::GPUChoice), 2},
        {L"WindowX", static_cast<DWORD>(-5000), Number(&AppearanceSettings::WindowX), -5000},
        {L"WindowWidth", 200, Number(&AppearanceSettings::WindowWidth), 400},
        {L"WindowWidth", 12000, Number(&AppearanceSettings::WindowWidth), 10000},
        {L"WindowHeight", 100, Number(&AppearanceSettings::WindowHeight), 300},
        {L"UiOpacityPercent", 5, Number(&AppearanceSettings::UiOpacityPercent), 20},
        {L"UiSaturationPercent", 0, Number(&AppearanceSettings::UiSaturationPercent), 10},
        {L"UiHaloPercent", 101, Number(&AppearanceSettings::UiHaloPercent), 100},
        {L"UiScalePercent", 200, Number(&AppearanceSettings::UiScalePercent), 107},
        {L"UiScalePercent", 5, Number(&AppearanceSettings::UiScalePercent), 70},
        {L"UiColorPosition", 5000, Number(&AppearanceSettings::UiColorPosition), 1000},
    };
    for (const Case& c : cases) {
        // Starting from an empty product key means the row's value is the sole one stored, and the
        // other fields take their defaults.
        z9test::DeleteProductKey();
        RawKey(L"Appearance").SetDword(c.Value, c.Stored);
        EXPECT_EQ(c.Expected, c.Read(AppearanceSettings::Load())) << c.Value << " = " << c.Stored;
    }
}

TEST_F(AppearanceSettingsTest, ViewModeAndFitAgree) {
    struct Case {
        // The two flags keep a value that is missing apart from one stored as 0. VideoFit decides
        // the mode when VideoViewMode is absent; once a mode is stored, it decides, and 7 is
        // brought down to ActualSize.
        bool HasFit;
        DWORD Fit;
        bool HasMode;
        DWORD Mode;
        VideoScaling ExpectedMode;
    } cases[] = {
        {true, 0, false, 0, VideoScaling::Fill},  // older record: not fit means fill
        {true, 1, false, 0, VideoScaling::Fit},         {true, 0, true, 7, VideoScaling::ActualSize},
        {true, 0, true, 0xFFFFFFFF, VideoScaling::Fit},  // -1 clamps to fit
        {false, 0, true, 2, VideoScaling::ActualSize},
    };
    for (const Case& c : cases) {
        z9test::DeleteProductKey();
        RawKey key(L"Appearance");
        if (c.HasFit) key.SetDword(L"VideoFit", c.Fit);
        if (c.HasMode) key.SetDword(L"VideoViewMode", c.Mode);
        const AppearanceSettings s = AppearanceSettings::Load();
        EXPECT_EQ(c.ExpectedMode, s.VideoViewMode);
        // VideoFit is derived from the final mode and not from its own stored value. In the fourth
        // row the stored fit is 0, but the mode ends as Fit, so the field must read true.
        EXPECT_EQ(c.ExpectedMode == VideoScaling::Fit, s.VideoFit);
    }
}

TEST_F(AppearanceSettingsTest, SmoothTransitionsHonouredOnlyFromPolicyVersionTwo) {
    // The 0 is stored without a UiCompositorPolicyVersion beside it, so Load ignores it and keeps
    // the default of true. Save writes version 2 together with the flag, and from then on a stored
    // false is believed. Dropping the version from Save would turn the user's choice back on at
    // the next load.
    RawKey(L"Appearance").SetDword(L"SmoothFullscreenTransitions", 0);
    AppearanceSettings s = AppearanceSettings::Load();
    EXPECT_TRUE(s.SmoothFullscreenTransitions);

    s.SmoothFullscreenTransitions = false;
    s.Save();
    EXPECT_EQ(2u, RawKey(L"Appearance").Dword(L"UiCompositorPolicyVersion"));
    EXPECT_FALSE(AppearanceSettings::Load().SmoothFullscreenTransitions);
}

TEST_F(AppearanceSettingsTest, ColourPositionFallsBackToTheOlderTint) {
    // UiColorPosition runs to 1000 and the older UiTintPercent to 100, so a tint of 42 becomes 420
    // and one of 150 ends at the limit of 1000. The tint counts when the position is absent or not
    // a REG_DWORD; a proper DWORD of 333 wins over a tint of 42. With neither stored the position
    // is 0.
    struct Case {
        DWORD Type;  // of UiColorPosition, 0 for none
        bool HasTint;
        DWORD Tint;
        int Expected;
    } cases[] = {
        {REG_SZ, true, 42, 420}, {REG_QWORD, true, 42, 420}, {REG_QWORD, true, 150, 1000},
        {0, false, 0, 0},        {REG_DWORD, true, 42, 333},
    };
    for (const Case& c : cases) {
        z9test::DeleteProductKey();
        RawKey key(L"Appearance");
        if (c.Type == REG_SZ) key.SetString(L"UiColorPosition", L"333");
        if (c.Type == REG_QWORD) key.SetQword(L"UiColorPosition", 333);
        if (c.Type == REG_DWORD) key.SetDword(L"UiColorPosition", 333);
        if (c.HasTint) key.SetDword(L"UiTintPercent", c.Tint);
        EXPECT_EQ(c.Expected, AppearanceSettings::Load().UiColorPosition) << c.Type << " " << c.Tint;
    }
}

TEST_F(AppearanceSettingsTest, WrongTypeReadsAsMissing) {
    RawKey key(L"Appearance");
    key.SetString(L"Volume", L"30");
    key.SetQword(L"WindowWidth", 900);
    // Four zero bytes have the size of a DWORD and would read as false, so this row shows that the
    // registry type is checked and not just the length. The string and the 64-bit number are
    // likewise not converted.
    key.SetBytes(L"Modern", REG_BINARY, "\0\0\0\0", 4);
    const AppearanceSettings s = AppearanceSettings::Load();
    EXPECT_EQ(75, s.Volume);
    EXPECT_EQ(1320, s.WindowWidth);
    EXPECT_TRUE(s.Modern);
}

TEST_F(AppearanceSettingsTest, SaveWritesEveryValueClampedAndRoundTrips) {
    // Save treats these two leftovers differently: it removes AudioClockMode but leaves
    // UiTintPercent in place.
    RawKey(L"Appearance").SetDword(L"AudioClockMode", 3);
    RawKey(L"Appearance").SetDword(L"UiTintPercent", 42);

    AppearanceSettings s;
    s.Modern = false;
    s.VideoFit = true;  // contradicts the view mode; the view mode wins
    s.VideoViewMode = VideoScaling::ActualSize;
    s.WindowX = -1200;
    s.WindowWidth = 12000;
    s.WindowMaximized = true;
    s.GPUChoice = GpuPreference::Automatic;
    s.Volume = 33;
    // A code outside the known ones is replaced when saving, and by another value than when
    // loading: Save turns 7 into 1, which loads as WaveOut, while Load turns a stored 3 into 2.
    s.AudioOutputMode = AudioOutputKind{7};
    s.UiScalePercent = 5;
    s.UiColorPosition = 640;
    s.RememberCleanView = true;
    s.RTXHDRRequested = true;
    s.Save();

    RawKey key(L"Appearance");
    DWORD count = 0;
    // The count covers the values directly under the key. A setting added to Save, or one dropped
    // from it, changes the total, so the number below must move with it.
    RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                     nullptr);
    EXPECT_EQ(31u, count);  // 30 written values plus the older tint, which is kept
    EXPECT_FALSE(key.Has(L"AudioClockMode"));
    EXPECT_EQ(0u, key.Dword(L"ShowTooltips"));
    EXPECT_EQ(0u, key.Dword(L"VideoFit"));
    // The window width is stored as given and limited to 10000 when it is loaded, whereas
    // UiScalePercent is already raised from 5 to 70 on the way into the registry.
    EXPECT_EQ(12000u, key.Dword(L"WindowWidth"));
    EXPECT_EQ(70u, key.Dword(L"UiScalePercent"));
    EXPECT_EQ(1u, key.Dword(L"AudioOutputMode"));

    const AppearanceSettings loaded = AppearanceSettings::Load();
    EXPECT_FALSE(loaded.Modern);
    EXPECT_EQ(VideoScaling::ActualSize, loaded.VideoViewMode);
    EXPECT_FALSE(loaded.VideoFit);
    EXPECT_EQ(-1200, loaded.WindowX);
    EXPECT_EQ(10000, loaded.WindowWidth);
    EXPECT_TRUE(loaded.WindowMaximized);
    EXPECT_EQ(GpuPreference::Automatic, loaded.GPUChoice);
    EXPECT_EQ(33, loaded.Volume);
    EXPECT_EQ(AudioOutputKind::WaveOut, loaded.AudioOutputMode);
    EXPECT_EQ(70, loaded.UiScalePercent);
    EXPECT_EQ(640, loaded.UiColorPosition);
    EXPECT_TRUE(loaded.RememberCleanView);
    EXPECT_TRUE(loaded.RTXHDRRequested);
    EXPECT_FALSE(loaded.VSRRequested);
}

}  // namespace
