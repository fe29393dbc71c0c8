// The composed card's Direct2D scene on the test's composition surface over Wine's real
// Direct3D device, read back by pixels: each page's texts where the page puts them, nothing
// outside the page clip, the focus ring by the scroll rule, Classic's reduced page; the frame
// failures through a DirectWrite factory of ours; the formats' rebuild rules and the brushes
// made once; and the page texts' rules as tables.
#include "ComposedPanel.h"
#include "TextFactoryWrapper.h"

#include "settings/SettingsPageTexts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(SettingsPageTexts, PlaybackStatusLinesFollowTheRendererFlags) {
    const struct {
        const char* Name;
        PlaybackStatus Status;
        const wchar_t *Output, *Vsr, *Hdr;
    } rows[] = {
        {"nothing known",
         {},
         L"Output: custom Direct3D11",
         L"VSR verified: not active  |  FP16 scRGB: not ready",
         L"RTX HDR: not verified"},
        {"native, frame observed",
         {true, false, false, true, false},
         L"Output: native LibVLC (GPU/effects controlled by VLC)",
         L"VSR verified: not active  |  FP16 scRGB: not ready",
         L"RTX HDR: VP frame observed (native renderer)"},
        {"the frame wins over the fallback",
         {false, true, true, true, true},
         L"Output: custom Direct3D11",
         L"VSR verified: active  |  FP16 scRGB: ready",
         L"RTX HDR: VP frame observed"},
        {"SDR fallback",
         {false, false, false, false, true},
         L"Output: custom Direct3D11",
         L"VSR verified: not active  |  FP16 scRGB: not ready",
         L"RTX HDR: unavailable / SDR fallback"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const std::array<std::wstring, 3> lines = PlaybackStatusLines(row.Status);
        EXPECT_EQ(lines[0], row.Output);
        EXPECT_EQ(lines[1], row.Vsr);
        EXPECT_EQ(lines[2], row.Hdr);
    }
}

TEST(SettingsPageTexts, DarkModeValueAndFileInfoValue) {
    const struct {
        std::int32_t Percent;
        const wchar_t* Text;
    } dark[] = {{0, L"Off \u00b7 Modern UI"}, {-5, L"Off \u00b7 Modern UI"}, {1, L"1%"}, {37, L"37%"}, {100, L"100%"}};
    for (const auto& row : dark) EXPECT_EQ(DarkModeValueText(row.Percent), row.Text) << row.Percent;
    EXPECT_EQ(FileInfoShownValue(L""), L"Unavailable");
    EXPECT_EQ(FileInfoShownValue(L" "), L" ");
    EXPECT_EQ(FileInfoShownValue(L"clip.mp4"), L"clip.mp4");
}

TEST(SettingsSceneFormats, AGroupIsRebuiltOnlyWhenMissingOrPastTheTolerance) {
    const struct {
        bool Missing;
        float BuiltFor, Wanted;
        bool Stale;
    } rows[] = {
        {true, 1.0f, 1.0f, true},     {false, 1.0f, 1.0f, false}, {false, 1.0f, 1.005f, false},
        {false, 1.0f, 0.995f, false}, {false, 1.0f, 1.02f, true}, {false, 1.0f, 0.98f, true},
        {false, 0.0f, 13.6f, true},   {false, 1.0f, NAN, true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(SceneFormatsStale(row.Missing, row.BuiltFor, row.Wanted), row.Stale)
            << row.Missing << " " << row.BuiltFor << " " << row.Wanted;
    }
}

// The panel composed through the seam with our DirectWrite factory.
class ComposedScene : public ComposedPanel {
protected:
    void SetUp() override {
        ComposedPanel::SetUp();
        ASSERT_EQ(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                      reinterpret_cast<IUnknown**>(RealText.GetAddressOf())),
                  S_OK);
        Text = std::make_unique<TextFactoryWrapper>(RealText.Get());
        g_textFactory = Text.get();
    }
    void TearDown() override {
        ComposedPanel::TearDown();
        Text.reset();
    }
    void OpenOn(SettingsPage page, int width, int height, bool modern = true) {
        Make();
        ASSERT_TRUE(Panel->IsCompositionActive());
        Inside::Page(*Panel) = page;
        Open(width, height, modern);
    }
    // The current frame again, as after a state change.
    void Redraw() { Panel->Render(); }
    const std::vector<std::uint32_t>& Frame() const { return Chain()->Frame; }

    float ColumnWidth() const { return std::max(1.0f, std::min(Inside::CardWidth(*Panel) - 42.0f, 650.0f)); }
    float ColumnX() const { return Inside::CardX(*Panel) + (Inside::CardWidth(*Panel) - ColumnWidth()) / 2.0f; }
    float PageTop() const { return Inside::ViewportTop(*Panel) - Inside::ScrollOffset(*Panel); }
    // Pixels of near-white text (every channel above 150) in a layout rectangle.
    int TextPixels(float left, float top, float right, float bottom) const {
        const float s = Inside::Scale(*Panel);
        const FakeSwapChain* chain = Chain();
        int count = 0;
        const int x0 = std::max(0, static_cast<int>(left * s)), y0 = std::max(0, static_cast<int>(top * s));
        const int x1 = std::min(static_cast<int>(chain->Description.Width), static_cast<int>(right * s));
        const int y1 = std::min(static_cast<int>(chain->Description.Height), static_cast<int>(bottom * s));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t p = chain->At(x, y);
                if ((p & 0xFF) > 150 && ((p >> 8) & 0xFF) > 150 && ((p >> 16) & 0xFF) > 150) ++count;
            }
        }
        return count;
    }
    // Text pixels in the column's band at +offset of the page, `height` high.
    int ColumnText(float offset, float height) const {
        return TextPixels(ColumnX(), PageTop() + offset, ColumnX() + ColumnWidth(), PageTop() + offset + height);
    }
    std::vector<std::int32_t> PageTypes() const {
        std::vector<std::int32_t> types;
        const auto& controls = Inside::Controls(*Panel);
        for (std::size_t i = Inside::FixedCount(*Panel); i < controls.size(); ++i) types.push_back(controls[i].Type);
        return types;
    }

    Microsoft::WRL::ComPtr<IDWriteFactory> RealText;
    std::unique_ptr<TextFactoryWrapper> Text;
};

// Each page's texts land where the page puts them; the title and version on every page.
TEST_F(ComposedScene, EachPageDrawsItsTextsInTheirPlaces) {
    const struct {
        const char* Name;
        SettingsPage Page;
        float Offset, Height;  // a text of the page: its band in the column
    } rows[] = {
        {"Playback heading", SettingsPage::Playback, 0.0f, 28.0f},
        {"Playback status", SettingsPage::Playback, 251.0f, 22.0f},
        {"first shortcut", SettingsPage::Shortcuts, 0.0f, 30.0f},
        {"last shortcut", SettingsPage::Shortcuts, 352.0f, 30.0f},
        {"About title", SettingsPage::About, 0.0f, 38.0f},
        {"About other application", SettingsPage::About, 279.0f, 34.0f},
        {"File info heading", SettingsPage::FileInfo, 0.0f, 32.0f},
        {"File info value, Unavailable", SettingsPage::FileInfo, 45.0f, 21.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        OpenOn(row.Page, 1300, 900);
        ASSERT_TRUE(Panel->IsCompositionActive());
        EXPECT_GT(ColumnText(row.Offset, row.Height), 20);
        const float x = Inside::CardX(*Panel), y = Inside::CardY(*Panel);
        const float w = Inside::CardWidth(*Panel), h = Inside::CardHeight(*Panel);
        EXPECT_GT(TextPixels(x + 22.0f, y + 10.0f, x + 120.0f, y + 45.0f), 20) << "title";
        EXPECT_GT(TextPixels(x + w - 190.0f, y + h - 29.0f, x + w - 16.0f, y + h - 9.0f), 5) << "version";
        // Between the shortcut lines' boxes, and right of the column: nothing of the page.
        if (row.Page == SettingsPage::Shortcuts) {
            EXPECT_EQ(ColumnText(30.5f, 1.0f), 0);
        }
        Panel.reset();
    }
}

// The About page: the support button emphasised in its place and the separator across the
// column.
TEST_F(ComposedScene, AboutShowsTheSupportButtonAndTheSeparator) {
    OpenOn(SettingsPage::About, 1300, 900);
    const SettingsHitRegion* support = Control(31);
    ASSERT_NE(support, nullptr);
    const float s = Inside::Scale(*Panel);
    const std::uint32_t centre = Chain()->At(static_cast<int>((support->X + 6.0f) * s),
                                             static_cast<int>((support->Y + support->Height / 2.0f) * s));
    EXPECT_GT((centre >> 16) & 0xFF, 200u);  // the painter's yellow
    EXPECT_LT(centre & 0xFF, 120u);
    const int line = static_cast<int>(std::lround((PageTop() + 235.0f) * s));
    const int x = static_cast<int>((ColumnX() + ColumnWidth() / 2.0f) * s);
    EXPECT_NE(Chain()->At(x, line), Chain()->At(x, line - 6));
}

// Classic's Interface page: the theme buttons, the hint, the toolbar scale and the smooth
// fullscreen row, and nothing below them where Modern draws its rows.
TEST_F(ComposedScene, ClassicInterfaceDrawsItsReducedSet) {
    OpenOn(SettingsPage::Interface, 1300, 900, false);
    EXPECT_EQ(PageTypes(), (std::vector<std::int32_t>{1, 2, 9, 12}));
    EXPECT_GT(ColumnText(51.0f, 32.0f), 20);  // "Classic · opaque borderless Viewer controls"
    EXPECT_GT(ColumnText(95.0f, 20.0f), 20);  // "Toolbar scale"
    EXPECT_EQ(ColumnText(180.0f, 250.0f), 0);
    Panel.reset();

    OpenOn(SettingsPage::Interface, 1300, 900, true);
    EXPECT_GT(ColumnText(180.0f, 250.0f), 100);
}

// Scrolled, the page's first line would cover the band above the content top: the clip keeps
// the band as the unscrolled frame had it.
TEST_F(ComposedScene, NothingOfThePageOutsideItsClip) {
    OpenOn(SettingsPage::Shortcuts, 1000, 250);
    ASSERT_GT(Inside::MaxScroll(*Panel), 25.0f);
    const float top = Inside::ViewportTop(*Panel);
    const std::vector<std::uint32_t> unscrolled = Frame();
    EXPECT_GT(ColumnText(0.0f, 30.0f), 20);
    Inside::ScrollOffset(*Panel) = 25.0f;
    Redraw();
    EXPECT_EQ(TextPixels(ColumnX(), top - 25.0f, ColumnX() + ColumnWidth(), top), 0);
    const float s = Inside::Scale(*Panel);
    for (int y = static_cast<int>((top - 25.0f) * s) + 1; y < static_cast<int>(top * s) - 1; ++y) {
        for (int x = static_cast<int>(ColumnX() * s); x < static_cast<int>((ColumnX() + ColumnWidth()) * s); x += 3) {
            ASSERT_EQ(Chain()->At(x, y), unscrolled[static_cast<std::size_t>(y) * Chain()->Description.Width + x])
                << x << "," << y;
        }
    }
}

// The focus ring: drawn around a tab and a page control in view, not around a page control
// scrolled wholly out of the viewport.
TEST_F(ComposedScene, TheFocusRingFollowsTheScrollRule) {
    OpenOn(SettingsPage::Interface, 1000, 250);
    ASSERT_GT(Inside::MaxScroll(*Panel), 50.0f);
    const std::vector<std::uint32_t> plain = Frame();
    const float bottom = Inside::ViewportTop(*Panel) + Inside::ViewportHeight(*Panel);
    const SettingsHitRegion* last = Control(30);
    ASSERT_NE(last, nullptr);
    ASSERT_GE(last->Y, bottom);  // wholly below the viewport
    const struct {
        const char* Name;
        std::int32_t Focus;
        bool Ring;
    } rows[] = {{"tab", 23, true}, {"modern button in view", 1, true}, {"row scrolled out", 30, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Inside::Focus(*Panel) = row.Focus;
        Inside::FocusRing(*Panel) = true;
        Redraw();
        EXPECT_EQ(Frame() != plain, row.Ring);
    }
}

// A failing text format: before the draw its own reason, inside it "SettingsD2DDraw" with the
// HRESULT; nothing of that frame presented, the same render layered, the panel open.
TEST_F(ComposedScene, AFailingFormatFailsTheFrameWithItsReason) {
    const struct {
        const char* Name;
        SettingsPage Page;
        bool Modern;
        int Nth;  // CreateTextFormat calls of the first frame: title, two tabs, the page's, version
        const wchar_t* Reason;
    } rows[] = {
        {"title", SettingsPage::Interface, true, 1, L"SettingsTitleTextFormat (0x8007000E)"},
        {"normal tab", SettingsPage::Interface, true, 2, L"SettingsTabTextFormat (0x8007000E)"},
        {"active tab", SettingsPage::Interface, true, 3, L"SettingsTabTextFormat (0x8007000E)"},
        {"version", SettingsPage::Interface, true, 4, L"SettingsD2DDraw (0x8007000E)"},
        {"Classic hint", SettingsPage::Interface, false, 4, L"SettingsD2DDraw (0x8007000E)"},
        {"Playback note", SettingsPage::Playback, true, 5, L"SettingsD2DDraw (0x8007000E)"},
        {"Shortcuts", SettingsPage::Shortcuts, true, 4, L"SettingsD2DDraw (0x8007000E)"},
        {"About body", SettingsPage::About, true, 8, L"SettingsD2DDraw (0x8007000E)"},
        {"File info value", SettingsPage::FileInfo, true, 6, L"SettingsD2DDraw (0x8007000E)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        Script = {};
        Platform.Device = nullptr;
        Push.Count = 0;
        Make();
        ASSERT_TRUE(Panel->IsCompositionActive());
        Text->FailFormatCall = Text->FormatCalls + row.Nth;
        Inside::Page(*Panel) = row.Page;
        Open(1300, 900, row.Modern);
        EXPECT_EQ(Panel->LastCompositionFailure(), row.Reason);
        EXPECT_EQ(Script.Count("Present"), 0);
        EXPECT_FALSE(Panel->IsCompositionActive());
        EXPECT_TRUE(Layered(Panel->PanelWindow()));
        EXPECT_TRUE(Panel->IsVisible());
        EXPECT_EQ(Push.Count, 1);
        Panel.reset();
        Text->FailFormatCall = 0;
    }
}

// Formats keyed to their size are rebuilt past 0.01 of it, the page's keyed to the panel
// scale past 0.01 of that; brushes and the controls bitmap are never made again.
TEST_F(ComposedScene, FormatsAreRebuiltPastTheToleranceAndBrushesNever) {
    OpenOn(SettingsPage::Shortcuts, 1300, 900);
    const SettingsComposition* c = Inside::Composition(*Panel);
    ASSERT_NE(c, nullptr);
    ID2D1SolidColorBrush* title = c->Brushes.Title.Get();
    ID2D1SolidColorBrush* shortcuts = c->Brushes.Shortcuts.Get();
    ID2D1Bitmap1* controls = c->ControlsBitmap.Get();
    ASSERT_NE(title, nullptr);
    ASSERT_NE(shortcuts, nullptr);
    const struct {
        const char* Name;
        int Width;
        int NewFormats;
    } rows[] = {
        {"same size", 1300, 0},
        {"scale +0.005: title and tabs (the version stays at the 10.4 floor)", 1307, 3},
        {"scale +0.015 from the page's: the Shortcuts format too", 1322, 4},
        {"same again", 1322, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const int before = Text->FormatCalls;
        const int presents = Script.Count("Present");
        Panel->Resize(row.Width, 900, false);
        EXPECT_EQ(Script.Count("Present"), presents + 1);
        EXPECT_EQ(Text->FormatCalls - before, row.NewFormats);
        EXPECT_EQ(c->Brushes.Title.Get(), title);
        EXPECT_EQ(c->Brushes.Shortcuts.Get(), shortcuts);
    }
    EXPECT_NE(c->ControlsBitmap.Get(), controls);  // a new card size, a new bitmap
    controls = c->ControlsBitmap.Get();
    Redraw();
    EXPECT_EQ(c->ControlsBitmap.Get(), controls);
    EXPECT_TRUE(Panel->IsCompositionActive());
}

}  // namespace
