// The gallery's keys: a WM_KEYDOWN dispatched to the gallery's splitter (its subclass, then
// HandleKey, which leaves the key to the control) against the same message dispatched to a
// bare window whose procedure is DefWindowProcW; and the slowest single dispatch of the keys
// HandleKey acts on (F5, Backspace, Alt+Left, Alt+Up, Ctrl+L), whose requests a main window
// stand-in answers at once.
#include "BenchClock.h"

#include "gallery/PlayerGalleryWindow.h"

#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// main deletes this tree under HKEY_CURRENT_USER before the gallery is created and again at the
// end, so a completed run leaves nothing there for the next one to start from.
constexpr wchar_t kExplorerKey[] = L"Software\\Q9\\Z9IzevaVuvida\\Explorer";
constexpr wchar_t kBareClass[] = L"Z9GalleryKeysBenchBare";

// Serves both the bare window and the main window. A request the gallery sends to main therefore
// gets DefWindowProcW's answer straight away, which keeps a real main window's work out of the
// timings.
LRESULT CALLBACK Bare(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// The folder comes without a trailing backslash, since one is added here: C:\bench gives
// C:\bench\clip0.mp4 up to C:\bench\clip199.mp4.
std::vector<GalleryEntry> Clips(const std::wstring& folder) {
    std::vector<GalleryEntry> entries(200);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].Name = L"clip" + std::to_wstring(i) + L".mp4";
        entries[i].FullPath = folder + L"\\" + entries[i].Name;
    }
    return entries;
}

// Sets the thread's modifier state as a held key would.
void HoldModifiers(bool ctrl, bool alt) {
    // SetKeyboardState replaces all 256 states, so the current ones are read first and only the
    // three modifiers change. 0x80 is the bit GetKeyState reports as held. Messages built by hand
    // don't update this table, so without this step code that asks for Ctrl or Alt would see
    // neither.
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    keys[VK_MENU] = alt ? 0x80 : 0;
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

}  // namespace

int main() {
    z9bench::Summary summary;
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    WNDCLASSW bareClass{};
    bareClass.lpfnWndProc = &Bare;
    bareClass.hInstance = GetModuleHandleW(nullptr);
    bareClass.lpszClassName = kBareClass;
    RegisterClassW(&bareClass);
    // Created without WS_VISIBLE and never shown. It is the parent of both the gallery and the
    // bare window, so destroying it at the end takes the bare window with it.
    const HWND main = CreateWindowExW(0, kBareClass, L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 1200, 800, nullptr, nullptr,
                                      nullptr, nullptr);
    const HWND bare = CreateWindowExW(0, kBareClass, L"", WS_CHILD, 0, 0, 8, 200, main, nullptr, nullptr, nullptr);
    PlayerGalleryWindow gallery;
    if (!main || !bare || !gallery.Create(main)) {
        summary.Invalid("HandleKey", "no gallery window");
        return summary.Finish();
    }
    gallery.Layout(1200, 800);
    gallery.Show(true);
    gallery.ApplyListing(L"C:\\bench", Clips(L"C:\\bench"), -1);
    // The second listing is of a folder inside the first, so when the keys arrive the current
    // folder has a parent and another listing came before it.
    gallery.ApplyListing(L"C:\\bench\\inner", Clips(L"C:\\bench\\inner"), -1);
    const HWND splitter = gallery.ControlHandles().Splitter;
    HoldModifiers(false, false);
    // Both messages carry the same key and a repeat count of 1, and differ only in their target.
    // They go straight to DispatchMessageW without TranslateMessage, so no WM_CHAR follows to add
    // to either side.
    MSG toSplitter{splitter, WM_KEYDOWN, 'X', 1, 0, {}};
    MSG toBare{bare, WM_KEYDOWN, 'X', 1, 0, {}};
    summary.Ratio("a key the gallery leaves, dispatched, vs bare DefWindowProcW",
                  z9bench::RunPairs(
                      11, 2000, [&] { return DispatchMessageW(&toSplitter), true; },
                      [&] { return DispatchMessageW(&toBare), true; }),
                  1.5);

    const struct {
        const char* Name;
        WPARAM Key;
        bool Ctrl, Alt;
    } keys[] = {{"F5", VK_F5, false, false},
                {"Backspace", VK_BACK, false, false},
                {"Alt+Left", VK_LEFT, false, true},
                {"Alt+Up", VK_UP, false, true},
                {"Ctrl+L", 'L', true, false}};
    double slowest = 0;
    std::string slowestName;
    const HWND list = gallery.ControlHandles().List;
    // 200 rounds of five keys make 1,000 dispatches, and the worst single one is kept, so a cost
    // paid only on a key's first use counts too.
    for (int round = 0; round < 200; ++round) {
        for (const auto& key : keys) {
            HoldModifiers(key.Ctrl, key.Alt);
            // Windows reports a key pressed with Alt as WM_SYSKEYDOWN, so the message follows the
            // Alt flag: Alt+Left arrives that way and F5 as WM_KEYDOWN.
            MSG message{list, key.Alt ? UINT(WM_SYSKEYDOWN) : UINT(WM_KEYDOWN), key.Key, 1, 0, {}};
            const LONGLONG start = z9bench::Ticks();
            DispatchMessageW(&message);
            const double ns = z9bench::NanosOf(start, z9bench::Ticks());
            if (ns > slowest) {
                slowest = ns;
                slowestName = key.Name;
            }
            // Done after the clock is read, so closing the path edit isn't charged to the key, and
            // the next key doesn't start with the edit still open.
            if (gallery.PathEditShown()) gallery.HidePathEdit(true);
        }
    }
    HoldModifiers(false, false);
    summary.Goal("slowest key HandleKey acts on (" + slowestName + ")", z9bench::Ms(slowest), "<= 2 ms",
                 slowest <= 2e6);
    // The gallery goes before its parent, so it is still whole when it tears itself down.
    gallery.Destroy();
    DestroyWindow(main);
    RegDeleteTreeW(HKEY_CURRENT_USER, kExplorerKey);
    return summary.Finish();
}
