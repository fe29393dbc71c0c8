// A settings change of a real main window: WM_APP_SETTINGS_COMMAND with the Interface
// opacity (type 3, what every step of a slider drag sends) until SendMessageW returns,
// against the registry calls of one settings save in the same run (create the key, the
// same 30 DWORD writes, the one delete, close). Goal 1.3; the registry's share of a change
// and the absolute times are reported beside it.
#include "common/AppMessageIds.h"

#include "BenchClock.h"
#include "BenchMainWindow.h"
#include "HostTestAccess.h"

#include <windows.h>

#include <string>

namespace {

constexpr wchar_t kKeyPath[] = L"Software\\Q9\\Z9IzevaVuvida\\Appearance";
constexpr const wchar_t* kValues[] = {L"Volume",
                                      L"PlaybackRatePercent",
                                      L"AudioOutputMode",
                                      L"SubtitleScalePercent",
                                      L"Modern",
                                      L"Explorer",
                                      L"VideoFit",
                                      L"VideoViewMode",
                                      L"GPUChoice",
                                      L"WindowX",
                                      L"WindowY",
                                      L"WindowWidth",
                                      L"WindowHeight",
                                      L"WindowMaximized",
                                      L"VSRRequested",
                                      L"RTXHDRRequested",
                                      L"AutoHideWindowedUi",
                                      L"ShowTooltips",
                                      L"AdaptiveInterface",
                                      L"SmoothFullscreenTransitions",
                                      L"UiCompositorPolicyVersion",
                                      L"RememberCleanView",
                                      L"RememberedCleanViewState",
                                      L"UiOpacityPercent",
                                      L"UiSaturationPercent",
                                      L"UiColorPosition",
                                      L"UiHaloPercent",
                                      L"UiMatteGlassPercent",
                                      L"UiDarkModePercent",
                                      L"UiScalePercent"};

bool BareSave(DWORD opacity) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = true;
    for (const wchar_t* name : kValues) {
        const DWORD value = opacity;
        ok &= RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
              ERROR_SUCCESS;
    }
    RegDeleteValueW(key, L"AudioClockMode");
    RegCloseKey(key);
    return ok;
}

}  // namespace

int main() {
    z9bench::Summary summary;
    const char* name = "settings change (type 3) vs one save's registry calls";
    // Without the viewer chrome and the GPU switcher: they repaint for a new opacity whoever
    // changed it, and those repaints are theirs to measure (bench/chrome).
    MainWindowEnvironment environment;
    environment.MakeViewerChrome = {};
    environment.MakeGpuSwitcher = {};
    z9bench::BenchMainWindow main(environment);
    PlayerHostWindow* host = main.Host();
    if (!host) {
        summary.Invalid(name, "no main window");
        return summary.Finish();
    }
    int step = 0;
    const z9bench::Paired change = z9bench::RunPairs(
        21, 100,
        [&] {
            const int value = 20 + (++step % 80);
            SendMessageW(main.Window, WM_APP_SETTINGS_COMMAND, 3, value);
            return Inside::Settings(*host).UiOpacityPercent == value;
        },
        [&] { return BareSave(static_cast<DWORD>(20 + (++step % 80))); });
    summary.Ratio(name, change, 1.3);
    if (change.Valid()) {
        summary.Figure("settings change, absolute",
                       z9bench::Format("%.1f us a change, ", change.ProductNs / 1e3) +
                           z9bench::Format("%.1f us its registry calls", change.BareNs / 1e3));
        summary.Figure("registry share of a change",
                       z9bench::Format("%.0f %%", 100.0 * change.BareNs / change.ProductNs));
    }
    return summary.Finish();
}
