// The settings panel on the test's own composition device, swap chain and DirectWrite
// factory over Wine's real Direct3D device (tests/chrome/FakeComposition.h): a parent window,
// a layered push that keeps its pixels, and the fixture that makes and opens the panel.
#pragma once

#include "FakeComposition.h"
#include "PanelTestAccess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using chrometest::CompositionScript;
using chrometest::FakeCompositionPlatform;
using chrometest::FakeSwapChain;

// Drives a real settings panel against scripted graphics objects, so that a test can fail a chosen
// call or count the calls made. The fixture hands the panel its push, its platform and its
// DirectWrite function; the last is a plain function with no object behind it, which is why it
// reaches the script through the two globals. SetUp sets g_script and TearDown clears both
// globals. A test calls Make, then Open, and can then look at the chain, the controls and the
// script's counts.
inline CompositionScript* g_script = nullptr;    // the DirectWrite seam's script, one test at a time
inline IDWriteFactory* g_textFactory = nullptr;  // handed out in place of the real factory when set

// A scripted failure returns before factory is written. QueryInterface adds a reference for the
// caller, so releasing the result leaves the reference behind g_textFactory alone.
inline HRESULT WINAPI ScriptedWriteFactory(DWRITE_FACTORY_TYPE type, REFIID iid, IUnknown** factory) {
    if (g_script) {
        if (const HRESULT hr = g_script->Take("DWriteCreateFactory"); FAILED(hr)) return hr;
    }
    if (g_textFactory) return g_textFactory->QueryInterface(iid, reinterpret_cast<void**>(factory));
    return DWriteCreateFactory(type, iid, factory);
}

inline LRESULT CALLBACK QuietParent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

inline HWND MakeParent() {
    // Registered once per process: a second RegisterClassExW with the same name would fail and
    // return 0.
    static const ATOM registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof(c);
        c.lpfnWndProc = &QuietParent;
        c.hInstance = GetModuleHandleW(nullptr);
        c.lpszClassName = L"Z9SettingsCompositionParent";
        return RegisterClassExW(&c);
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, L"Z9SettingsCompositionParent", L"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                           1000, 700, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

inline LONG_PTR ExStyle(HWND window) { return GetWindowLongPtrW(window, GWL_EXSTYLE); }
inline bool Layered(HWND window) {
    return (ExStyle(window) & WS_EX_LAYERED) != 0 && (ExStyle(window) & WS_EX_NOREDIRECTIONBITMAP) == 0;
}

class ComposedPanel : public ::testing::Test {
protected:
    void SetUp() override {
        g_script = &Script;
        Parent = MakeParent();
        ASSERT_NE(Parent, nullptr);
    }
    void TearDown() override {
        // The panel goes before the checks below, because the references it holds would still
        // count in Live.
        Panel.reset();
        g_script = nullptr;
        g_textFactory = nullptr;
        if (Parent) DestroyWindow(Parent);
        EXPECT_EQ(Script.Live, 0);
        EXPECT_EQ(Script.OverReleased, 0);
    }
    void Make() {
        SettingsPanelEnvironment environment;
        environment.Push = &Push;
        environment.Composition = &Platform;
        environment.CreateWriteFactory = &ScriptedWriteFactory;
        Panel = std::make_unique<PlayerSettingsPanel>(environment);
        // A failed ASSERT leaves Make but not the test that called it.
        ASSERT_TRUE(Panel->Create(Parent));
    }
    void Open(int width, int height, bool modern = true) {
        AppearanceSettings settings;
        settings.Modern = modern;
        Panel->SetAppearance(settings);
        Panel->Resize(width, height, false);
        Panel->Show(true);
    }
    FakeSwapChain* Chain() const { return Platform.Root() ? Platform.Root()->Chain() : nullptr; }
    const SettingsHitRegion* Control(std::int32_t type) const {
        for (const SettingsHitRegion& c : Inside::Controls(*Panel)) {
            if (c.Type == type) return &c;
        }
        return nullptr;
    }
    // Control positions are in layout units, mouse messages in pixels: X 100 and Width 50 at scale
    // 0.5 give 62.5, rounded to 63. A missing control gives 0, the point (0, 0).
    LPARAM CentreOf(std::int32_t type) const {
        const SettingsHitRegion* c = Control(type);
        if (!c) return 0;
        const float s = Inside::Scale(*Panel);
        return MAKELPARAM(static_cast<int>(std::lround((c->X + c->Width / 2) * s)),
                          static_cast<int>(std::lround((c->Y + c->Height / 2) * s)));
    }

    // The order matters: Platform is built from Script, and Panel, declared last, is destroyed
    // before the objects its environment points to.
    CompositionScript Script;
    FakeCompositionPlatform Platform{Script};
    KeepingPush Push;
    HWND Parent = nullptr;
    std::unique_ptr<PlayerSettingsPanel> Panel;
};
