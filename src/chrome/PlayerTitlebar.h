// The product's title bar: two layered child strips of the main window drawn with GDI+ in
// place of the system caption. The drag strip (icon and title, top left) turns a press into
// the main window's caption drag and a double click into maximize/restore; the buttons
// strip (top right) posts SC_MINIMIZE, SC_MAXIMIZE/SC_RESTORE and SC_CLOSE on the press.
// The main window owns it; UI thread only. The picture goes out through the push handed
// in; the program icon (101) is loaded from `iconModule`. Both must outlive the title bar.
#pragma once

#include "chrome/CustomTitlebar.h"
#include "chrome/LayeredPush.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstdint>

class PlayerTitlebar;

// One strip's window and its pointer state.
struct TitlebarStrip {
    HWND Window = nullptr;
    PlayerTitlebar* Owner = nullptr;  // null when destroyed
    bool Buttons = false;             // false: the drag strip
    std::int32_t HoveredSlot = -1;    // 0..2 under the mouse in the buttons strip, else -1
    bool TrackingLeave = false;
};

// The button slot (0 minimize, 1 maximize/restore, 2 close) of a signed client x.
std::int32_t TitlebarSlotAt(std::int32_t x, std::int32_t clientWidth);

class PlayerTitlebar final : public CustomTitlebar {
public:
    explicit PlayerTitlebar(const LayeredPush& push = SystemLayeredPush::Instance(),
                            HINSTANCE iconModule = GetModuleHandleW(nullptr));
    ~PlayerTitlebar() override;
    PlayerTitlebar(const PlayerTitlebar&) = delete;
    PlayerTitlebar& operator=(const PlayerTitlebar&) = delete;

    bool Create(HWND mainWindow) override;
    void Destroy() override;
    void Show(bool visible) override;
    void BringToTop() override;
    void SetModernTheme(bool modern) override;
    void Layout(std::int32_t clientWidth, std::int32_t clientHeight, std::int32_t uiScalePercent) override;

    void Paint(TitlebarStrip& strip);
    HWND DragStripWindow() const { return DragStrip.Window; }
    HWND ButtonsStripWindow() const { return ButtonsStrip.Window; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(TitlebarStrip& strip, UINT message, WPARAM wParam, LPARAM lParam);
    bool CreateStrip(TitlebarStrip& strip, bool buttons);
    void PaintDragStrip(Gdiplus::Graphics& graphics, float width, float height, float scale) const;
    void PaintButtonsStrip(const TitlebarStrip& strip, Gdiplus::Graphics& graphics, float width, float height) const;
    void PostMaximizeOrRestore() const;

    const LayeredPush& Push;
    HINSTANCE IconModule;
    HWND OwnerWindow = nullptr;  // null until Create
    TitlebarStrip DragStrip;
    TitlebarStrip ButtonsStrip;
    ULONG_PTR GdiplusToken = 0;  // 0 while GDI+ is not started by this title bar
    std::int32_t EffectiveDpi = 96;
    bool Visible = true;
    bool Modern = true;
};
