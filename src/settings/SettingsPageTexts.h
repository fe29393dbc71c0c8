// The settings card's fixed texts and the rules that compose its variable ones, shared by the
// layered painters and the Direct2D scene so that both show the same words. Pure; any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr wchar_t kSettingsVersion[] = L"2.15.1";
inline constexpr std::array<const wchar_t*, 5> kSettingsTabNames{L"Interface", L"Playback", L"Shortcuts", L"About",
                                                                 L"File info"};
inline constexpr wchar_t kClassicHint[] = L"Classic \u00b7 opaque borderless Viewer controls";
inline constexpr wchar_t kPlaybackNote[] = L"Adapter and RTX choices apply only where the active renderer allows them.";
inline constexpr std::array<const wchar_t*, 12> kShortcutLines{L"Double click / F / F11   \u2014   Fullscreen",
                                                               L"Escape   \u2014   Exit fullscreen or Gallery",
                                                               L"Tab   \u2014   Clean View",
                                                               L"G   \u2014   Gallery / Explorer",
                                                               L"Space   \u2014   Play / Pause",
                                                               L"Ctrl+Shift+I   \u2014   Diagnostic HUD",
                                                               L"Left / Right   \u2014   Seek 30 seconds",
                                                               L"Up / Down   \u2014   Volume +/- 5",
                                                               L"Shift+V   \u2014   RTX VSR on/off",
                                                               L"Shift+H   \u2014   RTX HDR on/off",
                                                               L"Ctrl+O   \u2014   Open video",
                                                               L"Ctrl+Wheel   \u2014   Gallery zoom"};

// The About page's words by role; the buttons open the addresses of AboutLinks.h.
struct AboutPageTexts {
    const wchar_t* Title = L"About Z9 Izeva Vuvida";
    const wchar_t* Subtitle = L"Free video player for Windows";
    const wchar_t* Version = L"Version 2.15.1";
    const wchar_t* SupportHeading = L"Support the player";
    const wchar_t* SupportSentence = L"If the player is useful to you, a voluntary donation helps keep it going.";
    const wchar_t* SupportButton = L"Donate";
    const wchar_t* OtherHeading = L"ALSO FROM THE SAME DEVELOPERS";
    const wchar_t* OtherName = L"Z9 Izeva Companion";
    const wchar_t* OtherDescription =
        L"A small companion for keeping video folders in order. The button below opens its store page.";
    const wchar_t* StoreButton = L"View in Store";
    const wchar_t* Licenses = L"Third-party licenses & privacy";
};
inline constexpr AboutPageTexts kAboutTexts{};

// The File info fields: offset below the content top, label, index into the panel's
// eighteen texts, and 0 full width, 1 left half, 2 right half.
struct FileInfoField {
    float Offset;
    const wchar_t* Label;
    std::size_t Text;
    int Half;
};
inline constexpr std::array<FileInfoField, 18> kFileInfoFields{{{29, L"Name", 0, 0},
                                                                {69, L"Path", 1, 0},
                                                                {110, L"Size", 7, 1},
                                                                {110, L"Modified (local)", 8, 2},
                                                                {150, L"Resolution", 10, 1},
                                                                {150, L"Frame rate", 11, 2},
                                                                {190, L"Video codec", 9, 1},
                                                                {190, L"Audio codec", 12, 2},
                                                                {230, L"Audio format", 13, 1},
                                                                {230, L"Streams (V/A/S)", 14, 2},
                                                                {270, L"Position / duration", 3, 1},
                                                                {270, L"Renderer", 4, 2},
                                                                {310, L"Selected GPU", 2, 0},
                                                                {350, L"RTX VSR", 5, 1},
                                                                {350, L"RTX HDR", 6, 2},
                                                                {393, L"Video bitrate", 15, 1},
                                                                {393, L"Audio bitrate", 16, 2},
                                                                {435, L"Decoded audio output", 17, 0}}};

// The renderer's state as the Playback page reports it.
struct PlaybackStatus {
    bool NativeOutput = false;
    bool Fp16ScRgbReady = false;
    bool VsrActive = false;
    bool HdrFrameObserved = false;
    bool SdrFallback = false;
};
// The output, VSR and RTX HDR lines, in that order.
std::array<std::wstring, 3> PlaybackStatusLines(const PlaybackStatus& status);
// The dark-mode slider's value: "Off · Modern UI" at 0 and below, else the percentage.
std::wstring DarkModeValueText(std::int32_t percent);
// A File info value as shown: "Unavailable" when empty.
const std::wstring& FileInfoShownValue(const std::wstring& value);
