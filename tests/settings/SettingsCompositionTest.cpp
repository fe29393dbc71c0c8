// The settings panel's composition surface: the real calls under Wine (layered, with the
// measured reason), then, through the test's own composition device, swap chain and
// DirectWrite factory over a real Direct3D device: every failing step as one table, the
// failures inside a frame, the resize rules, the layout pass painting nothing when composed,
// and hover and pressed through real mouse messages.
#include "ComposedPanel.h"

#include "mainwindow/DiagnosticsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks which of two surfaces the panel draws on, and that it moves from composition to layered
// drawing when a step fails. The surfaces are told apart by counting: a composed frame shows up in
// the script's Present count, a layered one in Push.Count. Failures are scripted before Make,
// because creation already uses up the first ResizeBuffers and the first Commit. Table tests clear
// the script, the platform's device and the push count between rows, since the fixture's members
// live through the whole loop.
TEST(SettingsCompositionUnderWine, TheRealCallsEndLayeredWithTheCompositionDevicesReason) {
    const HWND parent = MakeParent();
    ASSERT_NE(parent, nullptr);
    KeepingPush push;
    SettingsPanelEnvironment environment;
    environment.Push = &push;
    PlayerSettingsPanel panel(environment);
    ASSERT_TRUE(panel.Create(parent));
    EXPECT_FALSE(panel.IsCompositionActive());
    EXPECT_EQ(panel.LastCompositionFailure(), L"DCompositionCreateDevice (0x80004001)");
    EXPECT_TRUE(Layered(panel.PanelWindow()));
    EXPECT_EQ(Inside::Composition(panel), nullptr);

    DiagnosticsTextSource source;
    source.SettingsComposited = panel.IsCompositionActive();
    source.SettingsFailure = panel.LastCompositionFailure();
    EXPECT_NE(BuildDiagnosticsText(source).find(
                  L"Settings surface: Layered HWND fallback | failure=DCompositionCreateDevice (0x80004001)\r\n"),
              std::wstring::npos);

    // The panel still works, layered.
    panel.Resize(1000, 700, false);
    panel.Show(true);
    EXPECT_EQ(push.Count, 1);
    panel.Destroy();
    DestroyWindow(parent);
}

// The scene's text formats: the size rule per kind, wrapping and alignments, and the format
// replaced released.
TEST(SettingsTextFormats, SizeAndAlignmentFollowTheKind) {
    // The builders take a plain factory, so this test uses the real one and needs neither panel
    // nor fixture.
    Microsoft::WRL::ComPtr<IDWriteFactory> factory;
    ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                  reinterpret_cast<IUnknown**>(factory.GetAddressOf())),
              S_OK);
    enum Kind { Scaled, Aligned, Tab, Field };
    const struct {
        const char* Name;
        Kind Of;
        // Scaled kinds multiply Size by PanelScale, capped at 8, and go no lower than 10.4 times
        // DpiScale. So 12 * 0.6 = 7.2 becomes 10.4, 2 * 10 becomes 2 * 8 = 16, and 12 at 144 dpi
        // becomes 10.4 * 1.5 = 15.6. A tab format takes Size as pixels: 5 stays 5 even at a
        // DpiScale of 3.
        float PanelScale, DpiScale, Size;
        // Passed to the Scaled and Aligned builders alone. In the Scaled rows wrapped text starts
        // at the top and a single line is centred vertically; Aligned takes its paragraph
        // alignment from the caller.
        bool Wrap;
        float Pixels;
        DWRITE_WORD_WRAPPING Wrapping;
        DWRITE_TEXT_ALIGNMENT Text;
        DWRITE_PARAGRAPH_ALIGNMENT Paragraph;
    } rows[] = {
        {"scaled, wrapped", Scaled, 1.0f, 1.0f, 12.0f, true, 12.0f, DWRITE_WORD_WRAPPING_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {"scaled, one line, floor", Scaled, 0.6f, 1.0f, 12.0f, false, 10.4f, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
        {"scaled, panel scale capped at 8", Scaled, 10.0f, 1.0f, 2.0f, false, 16.0f, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
        {"scaled, floor at 144 dpi", Scaled, 1.0f, 1.5f, 12.0f, true, 15.6f, DWRITE_WORD_WRAPPING_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_NEAR},
        {"aligned far", Aligned, 1.0f, 1.0f, 20.0f, true, 20.0f, DWRITE_WORD_WRAPPING_WRAP,
         DWRITE_TEXT_ALIGNMENT_LEADING, DWRITE_PARAGRAPH_ALIGNMENT_FAR},
        {"tab keeps its pixels", Tab, 1.0f, 3.0f, 5.0f, false, 5.0f, DWRITE_WORD_WRAPPING_NO_WRAP,
         DWRITE_TEXT_ALIGNMENT_CENTER, DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
        {"field", Field, 2.0f, 1.0f, 11.7f, false, 23.4f, DWRITE_WORD_WRAPPING_NO_WRAP, DWRITE_TEXT_ALIGNMENT_LEADING,
         DWRITE_PARAGRAPH_ALIGNMENT_CENTER},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        IDWriteTextFormat* format = nullptr;
        // Gives the builder under test a format to replace. Its size 9 and normal weight differ
        // from what the rows expect, so a format left in place would fail the checks below.
        ASSERT_EQ(CreateTabTextFormat(factory.Get(), 9.0f, DWRITE_FONT_WEIGHT_NORMAL, &format), S_OK);
        IDWriteTextFormat* replaced = format;
        // This extra reference keeps the old format alive after the builder drops the one held
        // through format, so its count can be read afterwards.
        replaced->AddRef();
        const SettingsTextScale scale{row.PanelScale, row.DpiScale};
        // Starts as a failure, so a kind without a case could not pass for a success.
        HRESULT hr = E_FAIL;
        switch (row.Of) {
            case Scaled:
                hr = CreateScaledTextFormat(factory.Get(), scale, row.Size, DWRITE_FONT_WEIGHT_BOLD, row.Wrap, &format);
                break;
            case Aligned:
                hr = CreateScaledTextFormatAligned(factory.Get(), scale, row.Size, DWRITE_FONT_WEIGHT_BOLD, row.Wrap,
                                                   DWRITE_PARAGRAPH_ALIGNMENT_FAR, &format);
                break;
            case Tab:
                hr = CreateTabTextFormat(factory.Get(), row.Size, DWRITE_FONT_WEIGHT_BOLD, &format);
                break;
            case Field:
                hr = CreateFieldTextFormat(factory.Get(), scale, row.Size, DWRITE_FONT_WEIGHT_BOLD, &format);
                break;
        }
        ASSERT_EQ(hr, S_OK);
        EXPECT_EQ(replaced->Release(), 0u);  // ours was the last reference
        ASSERT_NE(format, nullptr);
        EXPECT_NEAR(format->GetFontSize(), row.Pixels, 1e-4f);
        EXPECT_EQ(format->GetWordWrapping(), row.Wrapping);
        EXPECT_EQ(format->GetTextAlignment(), row.Text);
        EXPECT_EQ(format->GetParagraphAlignment(), row.Paragraph);
        EXPECT_EQ(format->GetFontWeight(), DWRITE_FONT_WEIGHT_BOLD);
        wchar_t family[32] = {}, locale[16] = {};
        format->GetFontFamilyName(family, 32);
        format->GetLocaleName(locale, 16);
        EXPECT_STREQ(family, L"Segoe UI");
        EXPECT_EQ(_wcsicmp(locale, L"en-US"), 0) << locale;  // Wine gives it in lower case
        format->Release();
    }
}

TEST_F(ComposedPanel, BuildsTheSurfaceComposedAndTopmostOnThePanelWindow) {
    Make();
    ASSERT_TRUE(Panel->IsCompositionActive());
    EXPECT_TRUE(Panel->LastCompositionFailure().empty());
    const HWND window = Panel->PanelWindow();
    // The two styles stand for the two paths: a layered window has the first and not the second, a
    // composed one the reverse.
    EXPECT_EQ(ExStyle(window) & WS_EX_LAYERED, 0);
    EXPECT_NE(ExStyle(window) & WS_EX_NOREDIRECTIONBITMAP, 0);
    EXPECT_EQ(Platform.Device->TargetWindow, window);
    EXPECT_TRUE(Platform.Device->Topmost);
    // The hardware device was created, so the software one was not asked for.
    EXPECT_EQ(Script.Count("D3D11CreateDevice WARP"), 0);
    ASSERT_NE(Chain(), nullptr);
    const DXGI_SWAP_CHAIN_DESC1& d = Platform.LastDescription;
    EXPECT_EQ(d.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    // A flip-model swap chain needs at least two buffers.
    EXPECT_EQ(d.BufferCount, 2u);
    EXPECT_EQ(d.SwapEffect, DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL);
    // With premultiplied alpha the surface can stay transparent around the card and show what lies
    // behind it.
    EXPECT_EQ(d.AlphaMode, DXGI_ALPHA_MODE_PREMULTIPLIED);
    EXPECT_EQ(d.Scaling, DXGI_SCALING_STRETCH);
    // The panel has no size yet when it is created, so the surface starts at 1 x 1.
    EXPECT_EQ(Inside::Composition(*Panel)->SurfaceWidth, 1u);
    EXPECT_EQ(Inside::Composition(*Panel)->SurfaceHeight, 1u);
    // The 1 x 1 surface of the creation needs no resize; the initial commit follows it.
    EXPECT_EQ(Script.Count("ResizeBuffers"), 1);
    EXPECT_EQ(Script.Count("Commit"), 1);
}

// Each failing step of the creation: its reason, layered at once, never tried again.
TEST_F(ComposedPanel, EachFailingCreationStepLeavesItsReasonAndTheLayeredPath) {
    const struct {
        const char* Call;
        HRESULT Result;
        // The reason names the step and, in brackets, the HRESULT as eight hex digits:
        // E_OUTOFMEMORY gives 0x8007000E. The GetBuffer row expects the name without a code.
        const wchar_t* Reason;
    } rows[] = {
        {"D3D11CreateDevice hardware", DXGI_ERROR_UNSUPPORTED, L"D3D11CreateDevice (0x887A0004)"},
        {"DCompositionCreateDevice", E_NOTIMPL, L"DCompositionCreateDevice (0x80004001)"},
        {"CreateTargetForHwnd", E_ACCESSDENIED, L"CreateSettingsTargetForHwnd (0x80070005)"},
        {"CreateVisual", E_OUTOFMEMORY, L"CreateSettingsVisual (0x8007000E)"},
        {"CreateSwapChainForComposition", E_NOTIMPL, L"CreateSettingsSwapChain (0x80004001)"},
        {"SetContent", E_INVALIDARG, L"SettingsVisualSetContent (0x80070057)"},
        {"SetRoot", E_FAIL, L"SettingsTargetSetRoot (0x80004005)"},
        {"DWriteCreateFactory", E_FAIL, L"DWriteCreateFactory (0x80004005)"},
        {"ResizeBuffers", DXGI_ERROR_DEVICE_REMOVED, L"ResizeSettingsSwapChain (0x887A0005)"},
        {"GetBuffer", E_FAIL, L"GetSettingsBackBuffer"},
        {"Commit", E_UNEXPECTED, L"SettingsDCompInitialCommit (0x8000FFFF)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Call);
        // Must come before Fail, or it would wipe the failure just scripted. It assigns in place,
        // so g_script and Platform still refer to the same object, and the call counts start again
        // from zero.
        Script = {};
        Platform.Device = nullptr;
        // The last argument picks which call of that name fails; 1 is the first, which falls
        // inside Make.
        Script.Fail(row.Call, row.Result, 1);
        Make();
        EXPECT_FALSE(Panel->IsCompositionActive());
        EXPECT_EQ(Panel->LastCompositionFailure(), row.Reason);
        EXPECT_TRUE(Layered(Panel->PanelWindow()));
        EXPECT_EQ(Inside::Composition(*Panel), nullptr);
        // Opened, resized and drawn, it stays layered and asks the platform for nothing.
        const std::size_t calls = Script.Calls.size();
        Open(900, 600);
        Panel->Resize(800, 500, false);
        EXPECT_EQ(Script.Calls.size(), calls);
        // Open gives one picture and the Resize of the visible panel a second.
        EXPECT_EQ(Push.Count, 2);
        EXPECT_EQ(Panel->LastCompositionFailure(), row.Reason);
        // Destroyed here so that Live can be checked per row: whatever the steps before the
        // failing one created must be released too.
        Panel.reset();
        Push.Count = 0;
        EXPECT_EQ(Script.Live, 0);
    }
}

// A failure while open: layered within the same render, the panel still open, the first
// reason kept.
TEST_F(ComposedPanel, AFailureWhileOpenFinishesTheSameRenderLayered) {
    const struct {
        const char* Name;
        const char* Call;
        // Counts calls from the creation on. Commit 1 and ResizeBuffers 1 belong to Make, so the
        // second of each is the first one made while opening; Present is not used by the creation,
        // so its first call is the first frame.
        int Nth;
        const wchar_t* Reason;
    } rows[] = {
        {"present", "Present", 1, L"SettingsSwapChainPresent (0x887A0005)"},
        {"commit", "Commit", 2, L"SettingsDCompCommit (0x887A0005)"},
        {"resize at show", "ResizeBuffers", 2, L"ResizeSettingsSwapChain (0x887A0005)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Script = {};
        Platform.Device = nullptr;
        Push.Count = 0;
        Script.Fail(row.Call, DXGI_ERROR_DEVICE_REMOVED, row.Nth);
        if (std::string(row.Call) == "Present") Script.PresentResult = DXGI_ERROR_DEVICE_REMOVED;
        Make();
        // Proves that the scripted failure did not already strike during creation, which would
        // make this the previous test again.
        ASSERT_TRUE(Panel->IsCompositionActive());
        Open(900, 600);
        EXPECT_FALSE(Panel->IsCompositionActive());
        EXPECT_TRUE(Panel->IsVisible());
        EXPECT_EQ(Panel->LastCompositionFailure(), row.Reason);
        EXPECT_TRUE(Layered(Panel->PanelWindow()));
        EXPECT_EQ(Push.Count, 1);  // the layered picture of the same render
        // 900 is the width given to Open, so the fallback picture has the opened size and not that
        // of the 1 x 1 start.
        EXPECT_EQ(Push.Width, 900);
        Panel.reset();
        EXPECT_EQ(Script.Live, 0);
    }
}

// A minimised window with the panel open lays the card out at 1 x 1: the card is empty and
// the frame fails without a reason of its own, which gives composition up for good.
TEST_F(ComposedPanel, AnEmptyCardGivesCompositionUpWithTheDrawReason) {
    Make();
    Open(900, 600);
    ASSERT_TRUE(Panel->IsCompositionActive());
    Panel->Resize(0, 0, false);
    EXPECT_FALSE(Panel->IsCompositionActive());
    // No call failed here, so the reason has no HRESULT.
    EXPECT_EQ(Panel->LastCompositionFailure(), L"Settings DComp draw failed");
    // Losing the surface does not close the panel.
    EXPECT_TRUE(Panel->IsVisible());
}

TEST_F(ComposedPanel, ResizeFollowsTheOpenPanelOnlyAndSkipsTheSameSize) {
    Make();
    Panel->Resize(900, 600, false);  // hidden: the surface keeps its size
    EXPECT_EQ(Script.Count("ResizeBuffers"), 1);
    // Open repeats the size set while hidden, yet the surface is resized now: the hidden Resize
    // stored the size and showing the panel applied it.
    Open(900, 600);
    EXPECT_EQ(Script.Count("ResizeBuffers"), 2);
    // The surface takes the size of the whole panel, not that of the card.
    EXPECT_EQ(Chain()->Description.Width, 900u);
    EXPECT_EQ(Chain()->Description.Height, 600u);
    // The surface already has this size, so the count stays at 2; the next call changes the size
    // and brings it to 3.
    Panel->Resize(900, 600, false);
    EXPECT_EQ(Script.Count("ResizeBuffers"), 2);
    Panel->Resize(700, 500, false);
    EXPECT_EQ(Script.Count("ResizeBuffers"), 3);
    EXPECT_EQ(Chain()->Description.Width, 700u);
    EXPECT_TRUE(Panel->IsCompositionActive());
}

// Composed, the layout pass leaves its bitmap transparent yet builds the table the layered
// path builds; the scene alone draws the card, opaque in Classic, nothing around it.
TEST_F(ComposedPanel, TheLayoutPassPaintsNothingWhenComposedAndTheSceneDrawsTheCard) {
    Make();
    Open(1000, 700, false);
    ASSERT_TRUE(Panel->IsCompositionActive());
    FakeSwapChain* chain = Chain();
    ASSERT_NE(chain, nullptr);
    // One value per pixel of the 1000 x 700 client. The ASSERT guards the Alpha reads further
    // down.
    ASSERT_EQ(chain->Frame.size(), 1000u * 700u);
    const RECT card = Panel->CardPixelRect();
    EXPECT_EQ(Push.Count, 0);
    const auto* bits = static_cast<const std::uint32_t*>(Inside::LayerBits(*Panel));
    ASSERT_NE(bits, nullptr);
    const std::size_t count = static_cast<std::size_t>(card.right - card.left) * (card.bottom - card.top);
    // Zero is a fully transparent pixel, so a count equal to the card's area means that nothing
    // was painted there.
    EXPECT_EQ(std::count(bits, bits + count, 0u), static_cast<std::ptrdiff_t>(count));

    // Composition is left unset, so this panel makes the real calls.
    SettingsPanelEnvironment real;  // Wine's composition device fails: layered
    real.Push = &Push;
    PlayerSettingsPanel layered(real);
    ASSERT_TRUE(layered.Create(Parent));
    ASSERT_FALSE(layered.IsCompositionActive());
    AppearanceSettings classic;
    // Same look and same client size as the composed panel, or the two control tables could not be
    // compared.
    classic.Modern = false;
    layered.SetAppearance(classic);
    layered.Resize(1000, 700, false);
    layered.Show(true);
    // Both panels share Push. It stood at 0 after the composed one, so this picture comes from the
    // layered panel.
    ASSERT_EQ(Push.Count, 1);
    const std::vector<SettingsHitRegion>& composed = Inside::Controls(*Panel);
    const std::vector<SettingsHitRegion>& painted = Inside::Controls(layered);
    // An ASSERT, because the loop indexes both tables by the size of the first.
    ASSERT_EQ(composed.size(), painted.size());
    for (std::size_t i = 0; i < composed.size(); ++i) {
        EXPECT_EQ(composed[i].Type, painted[i].Type);
        EXPECT_EQ(composed[i].X, painted[i].X);
        EXPECT_EQ(composed[i].Y, painted[i].Y);
        EXPECT_EQ(composed[i].Width, painted[i].Width);
    }
    // Sampled at half the client's height, midway between the client's edge and the card, first on
    // the left and then on the right. The third sample lies 40 pixels inside the card's corner.
    EXPECT_EQ(chain->Alpha(card.left / 2, 350), 0);
    EXPECT_EQ(chain->Alpha((card.right + 1000) / 2, 350), 0);
    EXPECT_EQ(chain->Alpha(card.left + 40, card.top + 40), 255);
    layered.Destroy();
}

TEST_F(ComposedPanel, HoverAndPressedFollowRealMouseMessagesWhileComposed) {
    Make();
    Open(1000, 700);
    const HWND window = Panel->PanelWindow();
    // Taken after Open, so the frames drawn by opening do not count below.
    const int presents = Script.Count("Present");
    // SendMessageW returns after the window procedure has run, so the result can be checked at
    // once. CentreOf needs the control table, which is why Open comes first.
    SendMessageW(window, WM_MOUSEMOVE, 0, CentreOf(21));
    EXPECT_EQ(Inside::Hover(*Panel), 21);
    EXPECT_EQ(Script.Count("Present"), presents + 1);
    SendMessageW(window, WM_MOUSEMOVE, 0, CentreOf(21));
    EXPECT_EQ(Script.Count("Present"), presents + 1);  // the same control: no frame

    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, CentreOf(2));  // "Classic", a choice
    EXPECT_EQ(Inside::Pressed(*Panel), 2);
    // No move was sent to this control: the button press itself takes the hover from 21 to 2.
    EXPECT_EQ(Inside::Hover(*Panel), 2);
    // Read after the press, so that the next check counts the frame of the release alone.
    const int pressedFrames = Script.Count("Present");
    SendMessageW(window, WM_LBUTTONUP, 0, CentreOf(2));
    // 0 stands for no control, here and for the hover below.
    EXPECT_EQ(Inside::Pressed(*Panel), 0);
    EXPECT_EQ(Script.Count("Present"), pressedFrames + 1);
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(Inside::Hover(*Panel), 0);
    EXPECT_TRUE(Panel->IsCompositionActive());
}

}  // namespace
