// The product's settings panel: a child of the main window over its whole client, passing
// the mouse through outside a centred card of five pages (Interface, Playback, Shortcuts,
// About, File info). It writes no setting: every control but the tabs, the close button and
// the About links is sent to the main window as WM_APP_SETTINGS_COMMAND, which answers with
// SetAppearance. Composed through its own DirectComposition surface when the system gives one
// (SettingsComposition), else, for the rest of the process, a layered window drawn with GDI+
// into a DIB kept while its size holds.
// The main window owns it; UI thread only. The environment's calls must outlive it.
#pragma once

#include "chrome/ChromeComposition.h"
#include "chrome/LayeredPush.h"
#include "common/ShellLaunch.h"
#include "settings/SettingsCanvas.h"
#include "settings/SettingsComposition.h"
#include "settings/SettingsLayout.h"
#include "settings/SettingsPanel.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// What the panel takes from its process; the defaults are the real ones.
struct SettingsPanelEnvironment {
    ShellExecuteCall OpenLink = &ShellExecuteW;  // the About links; opening one for real starts a browser
    BOOL(WINAPI* Beep)(UINT type) = &MessageBeep;
    const LayeredPush* Push = &SystemLayeredPush::Instance();
    // The composition surface: the device calls Wine lacks, and DirectWrite.
    const CompositionPlatform* Composition = &SystemCompositionPlatform::Instance();
    HRESULT(WINAPI* CreateWriteFactory)
    (DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown** factory) = &DWriteCreateFactory;
};

class PlayerSettingsPanel final : public SettingsPanel {
public:
    explicit PlayerSettingsPanel(const SettingsPanelEnvironment& environment = {});
    ~PlayerSettingsPanel() override;
    PlayerSettingsPanel(const PlayerSettingsPanel&) = delete;
    PlayerSettingsPanel& operator=(const PlayerSettingsPanel&) = delete;

    bool Create(HWND mainWindow) override;
    void Destroy() override;
    void Show(bool show) override;
    bool IsVisible() const override { return Visible; }
    HWND PanelWindow() const override { return Window; }
    void ShowAbout() override;
    void ShowFileInfo(const std::array<std::wstring, 18>& texts) override;
    void SetAppearance(const AppearanceSettings& settings) override;
    void SetRendererStatus(bool nativeOutput, bool scRgbReady, bool vsrActive, bool hdrFrameObserved,
                           bool hdrUnavailable) override;
    void SetGlassActive(bool active) override;
    void InvalidateScene() override {}  // no cached scene on the layered path
    void Resize(std::int32_t width, std::int32_t height, bool windowed) override;
    bool IsCompositionActive() const override { return CompositionActive; }
    std::wstring LastCompositionFailure() const override { return CompositionFailure; }

    void Render();
    RECT CardPixelRect() const;
    void Scroll(std::int32_t delta);
    void ActivateControl(std::int32_t type, std::int32_t value);
    void ActivateFocused(std::int32_t direction);
    void OnPointer(std::int32_t x, std::int32_t y, bool press);

private:
    friend class PlayerSettingsPanelTestAccess;

    struct LayerDib {
        HBITMAP Handle = nullptr;
        void* Bits = nullptr;
        std::int32_t Width = 0;
        std::int32_t Height = 0;
    };

    static LRESULT CALLBACK SettingsPanelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // `window` is the panel's own, also while CreateWindowExW has not returned it yet.
    LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HitTest(HWND window, LPARAM lParam) const;
    void OnKey(WPARAM key);
    void MoveFocus(bool backwards);
    // The composition surface, once from Create; false leaves the reason in CompositionFailure.
    bool InitializeComposition();
    // The swap chain and target bitmap at max(width, 1) x max(height, 1); nothing when unchanged.
    bool ResizeSettingsComposition(std::int32_t width, std::int32_t height);
    // Records "<step> (0x........)"; always false.
    bool CompositionStepFailed(const wchar_t* step, HRESULT hr);
    // Gives composition up for good: a non-empty reason is stored, the record is dropped and
    // the window turns layered.
    void DisableComposition(const wchar_t* reason);
    // The same with `reason` only when none is recorded yet, so that the first one stays.
    void GiveUpComposition(const wchar_t* reason);
    // One composed frame from the layout pass's card-sized pixels; false when not presented.
    bool DrawD2D(const void* pixels, std::int32_t width, std::int32_t height);
    void DeleteLayerBitmap();
    const SettingsHitRegion* FindControl(std::int32_t type) const;
    std::int32_t SliderValue(std::int32_t type) const;

    // The layout pass and, on the layered path, the painters.
    void DrawGdiPlus(SettingsCanvas& canvas);
    void AddControl(std::int32_t type, float x, float y, float w, float h, std::int32_t minimum = 0,
                    std::int32_t maximum = 1, bool slider = false);
    void PaintButton(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, bool checked, float x, float y,
                     float w, float h, bool withLabel);
    void PaintSlider(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, std::int32_t value,
                     std::int32_t minimum, std::int32_t maximum, float y);
    void PaintChoice(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, bool checked, float x, float y,
                     float w);
    void PaintCheckbox(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, bool checked, float x, float y,
                       float w);
    void PaintFileInfoField(SettingsCanvas& canvas, const wchar_t* label, const std::wstring& value, float x,
                            float offset, float w);
    void DrawInterfacePage(SettingsCanvas& canvas, float top, float columnX, float columnWidth);
    void DrawPlaybackPage(SettingsCanvas& canvas, float top, float columnX, float columnWidth);
    void DrawAboutPage(SettingsCanvas& canvas, float top, float columnX, float columnWidth);
    void DrawFileInfoPage(SettingsCanvas& canvas, float top, float columnX, float columnWidth);

    // The composed card's scene (PlayerSettingsPanelScene.cpp): the frame's painters and texts,
    // each answering the painter's rule (0 drew, 1 nothing to draw, else the failing HRESULT).
    struct SceneFailure {
        HRESULT Result = S_OK;
        const wchar_t* Reason = nullptr;  // a reason of its own; null gives "SettingsD2DDraw"
    };
    SceneFailure DrawSceneLayers(std::int32_t width, const D2D1_RECT_F& controlsRect);
    SettingsPaintContext ScenePaintContext() const;
    SettingsTextScale SceneTextScale() const;
    D2D1_RECT_F ScenePixels(float left, float top, float right, float bottom) const;
    HRESULT DrawSliderRow(std::int32_t type, const wchar_t* label, std::int32_t value, std::int32_t minimum,
                          std::int32_t maximum);
    HRESULT DrawSceneControl(std::int32_t type, const wchar_t* label, bool checked, bool checkboxStyle);
    void DrawSceneText(const wchar_t* text, float top, float height, IDWriteTextFormat* format);
    void DrawSceneLiteral(const wchar_t* text, float top, float height, IDWriteTextFormat* format,
                          ID2D1SolidColorBrush* brush);
    HRESULT DrawTrimmedValue(const std::wstring& text, float x, float y, float width, float height,
                             IDWriteTextFormat* format);
    HRESULT DrawFileInfoPair(const wchar_t* label, const std::wstring& value, float x, float y, float width);
    HRESULT DrawInterfaceScene();
    HRESULT DrawPlaybackScene();
    HRESULT DrawShortcutsScene();
    HRESULT DrawAboutScene();
    HRESULT DrawFileInfoScene();
    SettingsPaintContext SceneContext;  // the frame's, rebuilt by each one
    float SceneColumnX = 0.0f, SceneColumnWidth = 1.0f, ScenePageTop = 0.0f;

    SettingsPanelEnvironment Environment;
    HWND Window = nullptr;  // the panel's own child window
    HWND OwnerWindow = nullptr;
    ULONG_PTR GdiplusToken = 0;  // 0 while GDI+ is not started by this panel
    AppearanceSettings Appearance;
    std::vector<SettingsHitRegion> Controls;
    bool Visible = false;
    SettingsPage Page = SettingsPage::Interface;
    std::int32_t DragControl = 0;
    std::int32_t FocusControl = 0;
    std::int32_t HoverControl = 0;
    std::int32_t PressedControl = 0;
    bool TrackingLeave = false;
    bool FocusRingVisible = false;
    std::array<std::wstring, 18> FileInfo;
    bool NativeOutput = false;
    bool Fp16ScRgbReady = false;
    bool VsrActive = false;
    bool HdrFrameObserved = false;
    bool HdrUnavailable = false;
    float Scale = 1.0f;
    float ScrollOffset = 0.0f;
    float MaxScroll = 0.0f;
    float ViewportTop = 0.0f;
    float ViewportHeight = 0.0f;
    std::size_t FixedControlCount = 0;
    std::int32_t ClientWidth = 0;
    std::int32_t ClientHeight = 0;
    std::int32_t TopInset = 0;
    float CardX = 0.0f, CardY = 0.0f, CardWidth = 0.0f, CardHeight = 0.0f;
    LayerDib LayerBitmap;
    bool GlassActive = false;
    bool CompositionActive = false;  // stays false until the composition surface is built
    std::wstring CompositionFailure;
    std::unique_ptr<SettingsComposition> Composition;  // null on the layered path
};
