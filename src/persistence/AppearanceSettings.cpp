/*
 * Keeps the player's appearance, playback and window settings as DWORD values under one key of the
 * current user. Load starts from the defaults of a fresh object and replaces those values it can
 * read, bringing numbers and codes into range on the way. Save applies the same ranges before
 * writing, so a value outside them neither reaches the registry nor comes back from it. Neither
 * reports an error: without the key Load returns the defaults, and Save writes nothing. Ranges
 * stand in both methods and must be changed together.
 */
#include "persistence/AppearanceSettings.h"

#include "common/UniqueHkey.h"
#include "persistence/RegistryRecord.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Q9\\Z9IzevaVuvida\\Appearance";

using RegistryRecord::ReadRegistryDword;
using RegistryRecord::WriteRegistryDword;

// A missing value, or one of another type or size, leaves the default.
int ReadInt(HKEY key, const wchar_t* name, int fallback) {
    // Negative numbers survive the trip through the unsigned type: -8 is stored as 4294967288 and
    // read back as -8, which a window left of the primary monitor needs.
    DWORD value = 0;
    return ReadRegistryDword(key, name, value) ? static_cast<int>(value) : fallback;
}

// Any number other than 0 counts as true.
bool ReadBool(HKEY key, const wchar_t* name, bool fallback) { return ReadInt(key, name, fallback ? 1 : 0) != 0; }

// A failed write is ignored; the other values are still written.
void WriteInt(HKEY key, const wchar_t* name, int value) { WriteRegistryDword(key, name, static_cast<DWORD>(value)); }

void WriteBool(HKEY key, const wchar_t* name, bool value) { WriteInt(key, name, value ? 1 : 0); }

// A code stored as its number and kept within its first and last values.
template <typename Code>
Code ClampCode(int number, Code first, Code last) {
    // Holds as a check only while the codes between first and last have no gaps; a number above
    // the range becomes last, one below it first.
    return static_cast<Code>(std::clamp(number, static_cast<int>(first), static_cast<int>(last)));
}

template <typename Code>
Code ReadCode(HKEY key, const wchar_t* name, Code fallback, Code first, Code last) {
    // The fallback passes through the same clamp as a stored number.
    return ClampCode(ReadInt(key, name, static_cast<int>(fallback)), first, last);
}

template <typename Code>
void WriteCode(HKEY key, const wchar_t* name, Code value, Code first, Code last) {
    // Clamped on the way out too, so a code outside the range is not stored.
    WriteInt(key, name, static_cast<int>(ClampCode(static_cast<int>(value), first, last)));
}

}  // namespace

AppearanceSettings AppearanceSettings::Load() {
    AppearanceSettings s;
    UniqueHkey key;
    // On this early return the defaults stay entirely as they are; the policy-version and tint
    // steps further down do not run.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return s;
    }
    const HKEY k = key.Get();
    s.Volume = std::clamp(ReadInt(k, L"Volume", s.Volume), 0, 100);
    s.PlaybackRatePercent = std::clamp(ReadInt(k, L"PlaybackRatePercent", s.PlaybackRatePercent), 25, 400);
    const auto output =
        static_cast<AudioOutputKind>(ReadInt(k, L"AudioOutputMode", static_cast<int>(s.AudioOutputMode)));
    // Not a clamp: any number other than WaveOut's selects Wasapi.
    s.AudioOutputMode = output == AudioOutputKind::WaveOut ? AudioOutputKind::WaveOut : AudioOutputKind::Wasapi;
    s.SubtitleScalePercent = std::clamp(ReadInt(k, L"SubtitleScalePercent", s.SubtitleScalePercent), 65, 115);
    s.Modern = ReadBool(k, L"Modern", s.Modern);
    s.Explorer = ReadBool(k, L"Explorer", s.Explorer);
    s.VideoFit = ReadBool(k, L"VideoFit", s.VideoFit);
    // VideoFit has to be read first, because it picks the mode when VideoViewMode is missing: Fit
    // for true, Fill for false.
    s.VideoViewMode = ReadCode(k, L"VideoViewMode", s.VideoFit ? VideoScaling::Fit : VideoScaling::Fill,
                               VideoScaling::Fit, VideoScaling::ActualSize);
    // The mode wins over the stored flag. With VideoFit 1 and VideoViewMode set to Fill, the flag
    // ends up false.
    s.VideoFit = s.VideoViewMode == VideoScaling::Fit;
    s.GPUChoice = ReadCode(k, L"GPUChoice", s.GPUChoice, GpuPreference::Automatic, GpuPreference::Integrated);
    // The position is taken as stored, without a range, since valid coordinates depend on the
    // monitors present; ClampRectToMonitors and similar helpers deal with those.
    s.WindowX = ReadInt(k, L"WindowX", s.WindowX);
    s.WindowY = ReadInt(k, L"WindowY", s.WindowY);
    s.WindowWidth = std::clamp(ReadInt(k, L"WindowWidth", s.WindowWidth), 400, 10000);
    s.WindowHeight = std::clamp(ReadInt(k, L"WindowHeight", s.WindowHeight), 300, 10000);
    s.WindowMaximized = ReadBool(k, L"WindowMaximized", s.WindowMaximized);
    s.VSRRequested = ReadBool(k, L"VSRRequested", s.VSRRequested);
    s.RTXHDRRequested = ReadBool(k, L"RTXHDRRequested", s.RTXHDRRequested);
    s.AutoHideWindowedUi = ReadBool(k, L"AutoHideWindowedUi", s.AutoHideWindowedUi);
    s.AdaptiveInterface = ReadBool(k, L"AdaptiveInterface", s.AdaptiveInterface);
    s.SmoothFullscreenTransitions = ReadBool(k, L"SmoothFullscreenTransitions", s.SmoothFullscreenTransitions);
    // Older versions saved this switch off by default; their value is not the user's choice.
    if (static_cast<unsigned>(ReadInt(k, L"UiCompositorPolicyVersion", 0)) < 2) {
        // Replaces the value read just above. A missing version reads as 0 and lands here; Save
        // writes 2, so from then on the stored switch counts.
        s.SmoothFullscreenTransitions = true;
    }
    s.RememberCleanView = ReadBool(k, L"RememberCleanView", s.RememberCleanView);
    s.RememberedCleanViewState = ReadBool(k, L"RememberedCleanViewState", s.RememberedCleanViewState);
    s.UiOpacityPercent = std::clamp(ReadInt(k, L"UiOpacityPercent", s.UiOpacityPercent), 20, 100);
    s.UiSaturationPercent = std::clamp(ReadInt(k, L"UiSaturationPercent", s.UiSaturationPercent), 10, 100);
    s.UiHaloPercent = std::clamp(ReadInt(k, L"UiHaloPercent", s.UiHaloPercent), 0, 100);
    s.UiMatteGlassPercent = std::clamp(ReadInt(k, L"UiMatteGlassPercent", s.UiMatteGlassPercent), 0, 100);
    s.UiDarkModePercent = std::clamp(ReadInt(k, L"UiDarkModePercent", s.UiDarkModePercent), 0, 100);
    // The same 70 to 107 that ChromeHeightFor applies to its toolbar scale.
    s.UiScalePercent = std::clamp(ReadInt(k, L"UiScalePercent", s.UiScalePercent), 70, 107);

    DWORD position = 0;
    // Read directly rather than through ReadInt, because the code must know whether the value
    // exists, not just get a default.
    if (ReadRegistryDword(k, L"UiColorPosition", position)) {
        // A DWORD above the int range turns negative in the cast and is clamped to 0.
        s.UiColorPosition = std::clamp(static_cast<int>(position), 0, 1000);
    } else {
        // The older tint scale ran 0..100.
        const long long tint = ReadInt(k, L"UiTintPercent", 0);
        // A tint of 35 becomes position 350. The product is computed in 64 bits because a stray
        // stored number such as 300000000 would overflow an int when multiplied by 10. With
        // neither value stored the position is 0.
        s.UiColorPosition = static_cast<int>(std::clamp(tint * 10, 0LL, 1000LL));
    }
    return s;
}

void AppearanceSettings::Save() const {
    UniqueHkey key;
    // Opens the key or creates it when missing, so a first save needs no preparation.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, key.Put(),
                        nullptr) != ERROR_SUCCESS) {
        return;
    }
    const HKEY k = key.Get();
    WriteInt(k, L"Volume", std::clamp(Volume, 0, 100));
    WriteInt(k, L"PlaybackRatePercent", std::clamp(PlaybackRatePercent, 25, 400));
    // Written as one of the two known codes, whatever number the field holds.
    WriteInt(k, L"AudioOutputMode",
             static_cast<int>(AudioOutputMode == AudioOutputKind::Wasapi ? AudioOutputKind::Wasapi
                                                                         : AudioOutputKind::WaveOut));
    // Load does not read this value. The result is ignored, as the value is usually absent after
    // the first save.
    RegDeleteValueW(k, L"AudioClockMode");
    WriteInt(k, L"SubtitleScalePercent", std::clamp(SubtitleScalePercent, 65, 115));
    WriteBool(k, L"Modern", Modern);
    WriteBool(k, L"Explorer", Explorer);
    // Derived from the mode, not from the VideoFit field, so the two stored values always agree.
    WriteBool(k, L"VideoFit", VideoViewMode == VideoScaling::Fit);
    WriteCode(k, L"VideoViewMode", VideoViewMode, VideoScaling::Fit, VideoScaling::ActualSize);
    WriteCode(k, L"GPUChoice", GPUChoice, GpuPreference::Automatic, GpuPreference::Integrated);
    WriteInt(k, L"WindowX", WindowX);
    WriteInt(k, L"WindowY", WindowY);
    // Width and height are written as they are; Load brings them to at least 400 x 300 and at most
    // 10000 each.
    WriteInt(k, L"WindowWidth", WindowWidth);
    WriteInt(k, L"WindowHeight", WindowHeight);
    WriteBool(k, L"WindowMaximized", WindowMaximized);
    WriteBool(k, L"VSRRequested", VSRRequested);
    WriteBool(k, L"RTXHDRRequested", RTXHDRRequested);
    WriteBool(k, L"AutoHideWindowedUi", AutoHideWindowedUi);
    // A constant, not a setting: no field stands behind it and Load does not read it.
    WriteInt(k, L"ShowTooltips", 0);
    WriteBool(k, L"AdaptiveInterface", AdaptiveInterface);
    WriteBool(k, L"SmoothFullscreenTransitions", SmoothFullscreenTransitions);
    // Must go with the switch above: without this mark the next Load would turn
    // SmoothFullscreenTransitions on again and lose a user's "off".
    WriteInt(k, L"UiCompositorPolicyVersion", 2);
    WriteBool(k, L"RememberCleanView", RememberCleanView);
    WriteBool(k, L"RememberedCleanViewState", RememberedCleanViewState);
    WriteInt(k, L"UiOpacityPercent", std::clamp(UiOpacityPercent, 20, 100));
    WriteInt(k, L"UiSaturationPercent", std::clamp(UiSaturationPercent, 10, 100));
    // Once this is stored, Load no longer looks at UiTintPercent, which is not written here.
    WriteInt(k, L"UiColorPosition", std::clamp(UiColorPosition, 0, 1000));
    WriteInt(k, L"UiHaloPercent", std::clamp(UiHaloPercent, 0, 100));
    WriteInt(k, L"UiMatteGlassPercent", std::clamp(UiMatteGlassPercent, 0, 100));
    WriteInt(k, L"UiDarkModePercent", std::clamp(UiDarkModePercent, 0, 100));
    WriteInt(k, L"UiScalePercent", std::clamp(UiScalePercent, 70, 107));
}
