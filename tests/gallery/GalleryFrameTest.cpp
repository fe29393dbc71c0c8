// The gallery compositor's scene frame on the fake composition platform (a real Direct3D 11
// device; the swap chains are real textures read back at every Present): which pass is
// redrawn for which change, the hashes over every input group, the rows retained for the
// tree, the empty state and the highlights by pixels, the chrome pass against the chrome
// scene drawn on a plain texture, and a failing present with its fallback and retry. Then a
// real shown gallery on a display of its own: Wine's own calls fall back and arm the retry
// timer while GDI paints; on the fake platform the frame presents and the children repaint.
#include "gallery/GalleryChromeScene.h"
#include "gallery/GalleryCompositor.h"
#include "gallery/GalleryMessageIds.h"
#include "gallery/GalleryPainter.h"
#include "gallery/GalleryTimerIds.h"
#include "gallery/PlayerGalleryWindow.h"

#include "FakeComposition.h"
#include "ManualClock.h"
#include "ManualGalleryTimers.h"
#include "WindowCapture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <d2d1_1.h>
#include <d3d11.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using chrometest::CompositionScript;
using chrometest::FakeCompositionPlatform;
using chrometest::FakeSwapChain;
using Microsoft::WRL::ComPtr;

namespace {

// The surface every GalleryFrame test draws on. Positions in the tests are chosen against it: a
// button at x 400 or a popup from x 330 lies wholly off it, and a popup from 200 to 400 is cut at
// 320. Changing the size means checking those rectangles and the sampled pixels again.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
// The three channels differ, so a pixel check against 0x10, 0x20 and 0x30 also notices red and
// blue in the wrong order. A COLORREF holds red in its lowest byte, while the pixels Split takes
// apart hold blue there.
constexpr COLORREF kBackground = RGB(0x10, 0x20, 0x30);

// The fake platform, remembering its chains in the order made: main, then overlay.
class ChainPlatform final : public CompositionPlatform {
public:
    explicit ChainPlatform(CompositionScript& script) : Fake(script) {}
    HRESULT CreateD3D11Device(D3D_DRIVER_TYPE type, ID3D11Device** device) const override {
        return Fake.CreateD3D11Device(type, device);
    }
    HRESULT CreateCompositionDevice(IDXGIDevice* device, IDCompositionDevice** composition) const override {
        return Fake.CreateCompositionDevice(device, composition);
    }
    HRESULT CreateSwapChainForComposition(IDXGIFactory2* factory, ID3D11Device* device,
                                          const DXGI_SWAP_CHAIN_DESC1& description,
                                          IDXGISwapChain1** chain) const override {
        const HRESULT hr = Fake.CreateSwapChainForComposition(factory, device, description, chain);
        // A failed call adds nothing, so the list holds made chains alone. Entries stay when a
        // chain is released: a pointer is good only while the compositor still holds that chain,
        // so tests read Main and Overlay after a frame that succeeded.
        if (SUCCEEDED(hr)) Chains.push_back(static_cast<FakeSwapChain*>(*chain));
        return hr;
    }
    void DebugLine(const wchar_t* text) const override { Fake.DebugLine(text); }
    // Counted from the end because a compositor that lets go of its device and makes it again
    // appends a new pair. With four chains recorded, Main is index 2 and Overlay index 3. This
    // relies on chains being made in pairs, main first; with fewer than two recorded both answer
    // null.
    FakeSwapChain* Main() const { return Chains.size() >= 2 ? Chains[Chains.size() - 2] : nullptr; }
    FakeSwapChain* Overlay() const { return Chains.size() >= 2 ? Chains.back() : nullptr; }

    FakeCompositionPlatform Fake;
    // Mutable because the platform's methods are const, yet a successful creation has to be
    // recorded here.
    mutable std::vector<FakeSwapChain*> Chains;  // not owned
};

struct Rgba {
    int A, R, G, B;
};
// Takes a 32-bit pixel as alpha, red, green, blue from the high byte down: 0xFF102030 gives 255,
// 16, 32, 48. The colours are returned as stored, so on the premultiplied overlay they are already
// scaled by alpha.
Rgba Split(std::uint32_t pixel) {
    return {static_cast<int>(pixel >> 24), static_cast<int>((pixel >> 16) & 0xFF),
            static_cast<int>((pixel >> 8) & 0xFF), static_cast<int>(pixel & 0xFF)};
}

// Runs a compositor on the recording platform and a manual clock. Inputs points at Segments,
// Highlights, Buttons and Navigator, so a test edits those members and the next Frame sees the
// change without assigning anything; StatusText is assigned anew after Status changes. The pixels
// are read from the chains, not from the screen, which is why the window can stay hidden.
class GalleryFrame : public ::testing::Test {
protected:
    void SetUp() override {
        Window = CreateWindowExW(0, L"STATIC", L"frame", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(Window, nullptr);
        Segments = {BreadcrumbSegment{L"C:", L"C:\\", 20.0f, 30.0f}, BreadcrumbSegment{L"Videos", L"", 64.0f, 60.0f}};
        Inputs.Client = RECT{0, 0, kWidth, kHeight};
        Inputs.BreadcrumbBar = RECT{12, 8, 300, 36};
        Inputs.Segments = &Segments;
        Inputs.StatusText = Status;
        Inputs.Highlights = &Highlights;
        Inputs.Buttons = &Buttons;
        Inputs.Navigator = &Navigator;
        Inputs.Background = kBackground;
    }
    void TearDown() override {
        // The compositor goes first: its chains and composition objects are counted in
        // Script.Live, which must be back at 0 when it is read on the next line. The window
        // outlives the compositor that rendered for it.
        Compositor.reset();
        EXPECT_EQ(Script.Live, 0) << "a fake composition object was left";
        EXPECT_EQ(Script.OverReleased, 0);
        DestroyWindow(Window);
    }
    GalleryCompositorSystem System() {
        // Starts from the system's own functions and replaces two things, the composition platform
        // and the time source. The retry wait can then be stepped to the millisecond without
        // sleeping.
        GalleryCompositorSystem system = SystemGalleryCompositorSystem();
        system.Composition = &Platform;
        system.TimeSource = &Clock;
        return system;
    }
    bool Frame() { return Compositor->RenderFrame(Window, Painter, Inputs); }

    CompositionScript Script;
    ChainPlatform Platform{Script};
    testsupport::ManualClock Clock;
    GalleryPainter Painter;
    // Must stay below Platform and Clock: this initializer calls System(), which hands out their
    // addresses. Members are destroyed in reverse order, so the compositor would also go before
    // them if TearDown had not already reset it.
    std::unique_ptr<GalleryCompositor> Compositor = std::make_unique<GalleryCompositor>(System());
    HWND Window = nullptr;
    std::vector<BreadcrumbSegment> Segments;
    std::wstring Status = L"3 videos   \u2022   2 folders";
    std::vector<HighlightItem> Highlights;
    std::vector<ChromeButtonItem> Buttons;
    NavigatorFeed Navigator;
    GallerySceneInputs Inputs;
};

TEST_F(GalleryFrame, EachPassIsRedrawnOnlyForItsOwnInputs) {
    ASSERT_TRUE(Frame()) << Compositor->StatusLabel();
    EXPECT_STREQ(Compositor->StatusLabel(), L"ACTIVE");
    EXPECT_EQ(Compositor->ChromePresents(), 1u);
    EXPECT_EQ(Compositor->OverlayPresents(), 1u);
    // Sync interval 0 presents without waiting for a vertical blank, so neither chain holds up the
    // UI thread.
    EXPECT_EQ(Platform.Main()->Interval, 0u);
    EXPECT_EQ(Platform.Overlay()->Interval, 0u);
    // Counts the presents of both chains together. The same number after a second identical frame
    // shows that neither pass was presented, which the two separate counters would have to show
    // one by one.
    const int presents = Script.Count("Present");

    ASSERT_TRUE(Frame());
    EXPECT_EQ(Script.Count("Present"), presents) << "an unchanged scene is presented again";

    Status = L"4 videos   \u2022   2 folders";
    Inputs.StatusText = Status;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Compositor->ChromePresents(), 2u);
    EXPECT_EQ(Compositor->OverlayPresents(), 1u) << "a status change touched the overlay";

    // The changes pile up: each step adds to the scene the step before left, and none is undone.
    // The chrome counter therefore has to stay at 2 throughout, while the overlay counter goes 2,
    // 3, 4, one present for each change.
    const struct {
        const char* Name;
        std::function<void()> Change;
    } overlayChanges[] = {
        {"highlight",
         [this] {
             Highlights.push_back(HighlightItem{RECT{0, 60, 120, 84}, 1, 1, 0, 0});
         }},
        {"button hover",
         [this] {
             Buttons.push_back(ChromeButtonItem{RECT{8, 40, 40, 72}, kChromeButtonBack, 0, 1});
         }},
        {"empty state",
         [this] {
             Inputs.EmptyStateArea = RECT{0, 40, kWidth, 170};
             Inputs.EmptyTitle = L"No videos here";
         }},
    };
    std::uint64_t overlays = 1;
    for (const auto& change : overlayChanges) {
        change.Change();
        ASSERT_TRUE(Frame()) << change.Name;
        EXPECT_EQ(Compositor->ChromePresents(), 2u) << change.Name;
        EXPECT_EQ(Compositor->OverlayPresents(), ++overlays) << change.Name;
    }

    // A cleared scene redraws both passes and asks the children to repaint.
    EXPECT_FALSE(Compositor->TakeRepaintChildren());
    // The inputs are the same as in the frame before, so the hashes alone would skip both passes.
    // Dropping the retained scene is what forces them, taking the chrome from 2 to 3 and the
    // overlay from 4 to 5.
    Compositor->ClearRetainedScene();
    EXPECT_FALSE(Compositor->HasRetainedContent());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Compositor->ChromePresents(), 3u);
    EXPECT_EQ(Compositor->OverlayPresents(), overlays + 1);
    EXPECT_TRUE(Compositor->TakeRepaintChildren());
    EXPECT_FALSE(Compositor->TakeRepaintChildren()) << "the flag is cleared by its reader";
}

TEST_F(GalleryFrame, NoFrameWithoutWindowOrArea) {
    EXPECT_FALSE(Compositor->RenderFrame(nullptr, Painter, Inputs));
    const HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    EXPECT_FALSE(Compositor->RenderFrame(gone, Painter, Inputs));
    Inputs.Client = RECT{0, 0, kWidth, 0};
    EXPECT_FALSE(Frame());
    // A null window, a destroyed one and a client area of no height are turned down before any
    // platform call. They do not count as failures either: no device is made and no retry is
    // armed, so a later usable frame need not wait.
    EXPECT_TRUE(Script.Calls.empty());
    EXPECT_FALSE(Compositor->HoldsDeviceObjects());
    EXPECT_FALSE(Compositor->RetryPending());
}

// Every input group moves its own hash; the chrome hash ignores the overlay's inputs and the
// content hash the chrome's own.
TEST(GallerySceneHash, EveryInputMovesItsHash) {
    std::vector<BreadcrumbSegment> segments{BreadcrumbSegment{L"C:", L"", 10.0f, 20.0f}};
    std::vector<HighlightItem> highlights{HighlightItem{RECT{0, 10, 100, 30}, 1, 1, 0, 0}};
    std::vector<ChromeButtonItem> buttons{ChromeButtonItem{RECT{0, 0, 30, 30}, kChromeButtonSort, 0, 0, 0, 1, 0, 2}};
    NavigatorFeed feed;
    feed.Rows.resize(1);
    feed.Rows[0].Rect = RECT{0, 10, 100, 30};
    feed.Rows[0].Text = L"Videos";
    GallerySceneInputs base;
    base.Client = RECT{0, 0, 400, 300};
    base.Segments = &segments;
    base.StatusText = L"status";
    base.Highlights = &highlights;
    base.Buttons = &buttons;
    base.Navigator = &feed;
    base.EmptyTitle = L"title";

    // Which hash a case must move. Neither is for an input that has no effect in the given state,
    // such as the hot row of a popup that is not present.
    enum Pass { Chrome, Content, Both, Neither };
    // A change either edits the copy passed in or, through the captured references, the lists and
    // the feed that copy points to. Several text cases keep the length and alter one letter, as
    // status to statuS, so a hash over lengths alone would fail them. A new scene input needs a
    // row here.
    const struct {
        const char* Name;
        Pass Moves;
        std::function<void(GallerySceneInputs&)> Change;
    } cases[] = {
        {"client", Chrome, [](GallerySceneInputs& in) { in.Client.right = 401; }},
        {"breadcrumb bar", Chrome, [](GallerySceneInputs& in) { in.BreadcrumbBar.bottom = 30; }},
        {"search rect", Chrome, [](GallerySceneInputs& in) { in.Search.right = 5; }},
        {"search focused", Chrome, [](GallerySceneInputs& in) { in.SearchFocused = true; }},
        {"hot segment", Chrome, [](GallerySceneInputs& in) { in.HotSegment = 0; }},
        {"status text", Chrome, [](GallerySceneInputs& in) { in.StatusText = L"statuS"; }},
        {"segment label", Chrome, [&](GallerySceneInputs&) { segments[0].Label = L"D:"; }},
        {"segment x", Chrome, [&](GallerySceneInputs&) { segments[0].X = 11.0f; }},
        {"segment width", Chrome, [&](GallerySceneInputs&) { segments[0].Width = 21.0f; }},
        {"segment count", Chrome, [&](GallerySceneInputs&) { segments.emplace_back(); }},
        {"modern", Both, [](GallerySceneInputs& in) { in.Modern = false; }},
        {"background", Both, [](GallerySceneInputs& in) { in.Background = 1; }},
        {"dpi", Both, [](GallerySceneInputs& in) { in.Dpi = 144; }},
        {"text scale", Both, [](GallerySceneInputs& in) { in.TextScalePercent = 125; }},
        {"matte glass", Both, [](GallerySceneInputs& in) { in.Appearance.UiMatteGlassPercent = 50; }},
        {"colour position", Both, [](GallerySceneInputs& in) { in.Appearance.UiColorPosition = 300; }},
        {"saturation", Both, [](GallerySceneInputs& in) { in.Appearance.UiSaturationPercent = 40; }},
        {"dark mode", Both, [](GallerySceneInputs& in) { in.Appearance.UiDarkModePercent = 20; }},
        {"opacity", Both, [](GallerySceneInputs& in) { in.Appearance.UiOpacityPercent = 80; }},
        {"halo", Content, [](GallerySceneInputs& in) { in.Appearance.UiHaloPercent = 10; }},
        {"button hover", Content, [&](GallerySceneInputs&) { buttons[0].Hovered = 1; }},
        {"button kind", Content, [&](GallerySceneInputs&) { buttons[0].Kind = kChromeButtonUp; }},
        {"sort mode", Content, [&](GallerySceneInputs&) { buttons[0].SortMode = 4; }},
        {"button rect", Content, [&](GallerySceneInputs&) { buttons[0].Rect.left = 1; }},
        {"popup present", Content, [](GallerySceneInputs& in) { in.SortPopup.Present = true; }},
        {"absent popup's rows", Neither, [](GallerySceneInputs& in) { in.SortPopup.HotRow = 0; }},
        {"feed dpi scale", Content, [&](GallerySceneInputs&) { feed.DpiScale = 1.5f; }},
        {"empty area", Content, [](GallerySceneInputs& in) { in.EmptyStateArea.bottom = 9; }},
        {"empty title", Content, [](GallerySceneInputs& in) { in.EmptyTitle = L"titlE"; }},
        {"empty detail", Content, [](GallerySceneInputs& in) { in.EmptyDetail = L"d"; }},
        {"highlight focus", Content, [&](GallerySceneInputs&) { highlights[0].Focused = 1; }},
        {"highlight rect", Content, [&](GallerySceneInputs&) { highlights[0].Rect.top = 11; }},
        {"highlight count", Content, [&](GallerySceneInputs&) { highlights.emplace_back(); }},
        {"tree rect", Content, [&](GallerySceneInputs&) { feed.TreeRect.right = 7; }},
        {"clip rect", Content, [&](GallerySceneInputs&) { feed.ClipRect.right = 7; }},
        {"feed text scale", Content, [&](GallerySceneInputs&) { feed.TextScale = 1.25f; }},
        {"feed complete", Content, [&](GallerySceneInputs&) { feed.Complete = 1; }},
        {"row hot", Content, [&](GallerySceneInputs&) { feed.Rows[0].Hot = 1; }},
        {"row depth", Content, [&](GallerySceneInputs&) { feed.Rows[0].Depth = 2; }},
        {"row item", Content, [&](GallerySceneInputs&) { feed.Rows[0].Item = reinterpret_cast<HTREEITEM>(8); }},
        {"row text", Content, [&](GallerySceneInputs&) { feed.Rows[0].Text = L"Videoz"; }},
        {"row label", Content, [&](GallerySceneInputs&) { feed.Rows[0].Label = L"V"; }},
    };
    for (const auto& c : cases) {
        const auto savedSegments = segments;
        const auto savedHighlights = highlights;
        const auto savedButtons = buttons;
        const NavigatorFeed savedFeed = feed;
        GallerySceneInputs changed = base;
        // Both hashes are taken before the change, because base and changed share the same lists
        // and feed by pointer. After a change such as segments[0].X = 11, hashing base would see
        // the new value too and the difference would vanish.
        const std::uint64_t chrome = ChromeSceneHash(base);
        const std::uint64_t content = ContentSceneHash(base);
        c.Change(changed);
        // Comparing the two truth values checks both directions: a hash that should move and does
        // not, and one that moves without cause. For the halo case the chrome line expects false
        // and the content line true.
        EXPECT_EQ(ChromeSceneHash(changed) != chrome, c.Moves == Chrome || c.Moves == Both) << c.Name;
        EXPECT_EQ(ContentSceneHash(changed) != content, c.Moves == Content || c.Moves == Both) << c.Name;
        // Assigning the saved copies back restores the values while the objects stay at their
        // addresses, so the pointers in base remain good for the next case.
        segments = savedSegments;
        highlights = savedHighlights;
        buttons = savedButtons;
        feed = savedFeed;
    }
    // The content hash's groups do not cancel each other when they are alike.
    GallerySceneInputs bare;
    // The two scenes differ in their pointers alone: null in one, empty vectors in the other.
    // Equal hashes show that neither the address nor the difference between null and empty enters
    // the hash, so switching between them costs no redraw.
    GallerySceneInputs lists = bare;
    std::vector<HighlightItem> none;
    std::vector<ChromeButtonItem> noButtons;
    lists.Highlights = &none;
    lists.Buttons = &noButtons;
    EXPECT_EQ(ContentSceneHash(bare), ContentSceneHash(lists)) << "an absent list is an empty list";
}

// A row 24 px high. The item is a small number cast to a handle and serves as an identity to
// compare; it is never given to a tree control. An item of 0 becomes a null handle, which the
// retained rows leave out.
NavigatorRowItem Row(std::intptr_t item, int top, const wchar_t* text) {
    NavigatorRowItem row;
    row.Item = reinterpret_cast<HTREEITEM>(item);
    row.Rect = RECT{0, top, 200, top + 24};
    row.Text = text;
    row.Label = text;
    return row;
}

TEST(GalleryRetainedRows, RulesAsTable) {
    NavigatorFeed two;
    two.Rows = {Row(1, 0, L"This PC"), Row(2, 24, L"Videos")};
    NavigatorFeed hot = two;
    hot.Rows[1].Hot = 1;
    NavigatorFeed renamed = two;
    renamed.Rows[1].Text = L"Movies";
    NavigatorFeed moved = two;
    moved.Rows[1].Rect.top = 25;
    NavigatorFeed skipped = two;  // no item, then an empty rect: neither is retained
    skipped.Rows.push_back(Row(0, 48, L"lost"));
    skipped.Rows.push_back(Row(4, 72, L"flat"));
    // Bottom equals top at 72, so the rectangle has no height although its item and text are
    // valid.
    skipped.Rows.back().Rect.bottom = 72;
    NavigatorFeed one = two;
    one.Rows.pop_back();

    // The steps run in order on one compositor, and each is compared with what the step before
    // retained, so they cannot be reordered freely. The first unretainable step counts as changed
    // because row 2 moves back from top 25 to 24 and regains its old name's rect; its repeat is
    // unchanged with 2 rows kept. Once hidden, the feed no longer matters: passing a different one
    // changes nothing.
    const struct {
        const char* Name;
        const NavigatorFeed* Feed;
        bool Shown;
        bool Changed;
        std::size_t Retained;
    } steps[] = {
        {"first shown", &two, true, true, 2},
        {"same again", &two, true, false, 2},
        {"hot bit", &hot, true, true, 2},
        {"text", &renamed, true, true, 2},
        {"rect", &moved, true, true, 2},
        {"unretainable rows", &skipped, true, true, 2},
        {"unretainable rows again", &skipped, true, false, 2},
        {"fewer rows", &one, true, true, 1},
        {"hidden", &one, false, true, 0},
        {"hidden again", &two, false, false, 0},
    };
    CompositionScript script;
    GalleryCompositorSystem system = SystemGalleryCompositorSystem();
    FakeCompositionPlatform platform(script);
    system.Composition = &platform;
    GalleryCompositor compositor(system);
    for (const auto& step : steps) {
        EXPECT_EQ(compositor.RetainNavigatorRows(*step.Feed, step.Shown), step.Changed) << step.Name;
        EXPECT_EQ(compositor.RetainedRows().size(), step.Retained) << step.Name;
        EXPECT_EQ(compositor.NavigatorShown(), step.Shown) << step.Name;
    }
    compositor.RetainNavigatorRows(hot, true);
    // A copy, so the altered rows below are compared with a fixed value. Index 1 is the row whose
    // Hot flag was set, and the check on its bits expects the hot bit and no other.
    const RetainedNavigatorRow kept = compositor.RetainedRows()[1];
    EXPECT_EQ(kept.StateBits, kRowStateHot);
    EXPECT_EQ(kept.Text, L"Videos");
    const struct {
        const char* Name;
        std::function<void(RetainedNavigatorRow&)> Change;
    } differences[] = {
        {"item", [](RetainedNavigatorRow& r) { r.Item = nullptr; }},
        {"rect", [](RetainedNavigatorRow& r) { r.Rect.right += 1; }},
        {"text", [](RetainedNavigatorRow& r) { r.Text += L" "; }},
        {"state", [](RetainedNavigatorRow& r) { r.StateBits |= kRowStateFavorite; }},
    };
    EXPECT_TRUE(kept == compositor.RetainedRows()[1]);
    for (const auto& difference : differences) {
        RetainedNavigatorRow other = kept;
        difference.Change(other);
        EXPECT_FALSE(other == kept) << difference.Name;
    }
}

// Rows of the overlay with any drawn pixel, within x0..x1.
std::pair<int, int> InkRows(const FakeSwapChain& chain, int x0, int x1) {
    // Both stay -1 when nothing is drawn, which the callers use as the test for an empty overlay.
    // Otherwise they are the first and last inked rows, both inclusive, while x1 is exclusive. One
    // lit pixel settles a row, hence the break.
    int first = -1, last = -1;
    for (int y = 0; y < static_cast<int>(chain.Description.Height); ++y) {
        for (int x = x0; x < x1; ++x) {
            if (chain.Alpha(x, y) == 0) continue;
            if (first < 0) first = y;
            last = y;
            break;
        }
    }
    return {first, last};
}

TEST_F(GalleryFrame, EmptyStateTitleBandAndDetail) {
    Inputs.EmptyStateArea = RECT{0, 40, kWidth, 180};  // mid 110
    Inputs.EmptyTitle = L"No videos in this folder";
    // Text scale 150 enlarges the layout by 1.07, not by 1.5. At factor 1 the title must lie
    // within rows 83 to 113 around the middle at 110, and the detail must end between 114 and 158.
    // At 1.07 the title's band is 81 to 114 and the detail may reach 162.
    const struct {
        int TextScale;
        float S;
    } scales[] = {{100, 1.0f}, {150, 1.07f}};
    for (const auto& scale : scales) {
        Inputs.TextScalePercent = scale.TextScale;
        // Cleared on each pass, since the second would otherwise start with the detail of the
        // first and the title could not be measured alone.
        Inputs.EmptyDetail = {};
        ASSERT_TRUE(Frame());
        const auto [top, bottom] = InkRows(*Platform.Overlay(), 0, kWidth);
        ASSERT_GE(top, 0) << "no title drawn at " << scale.TextScale;
        EXPECT_GE(top, static_cast<int>(std::floor(110 - 27 * scale.S))) << scale.TextScale;
        EXPECT_LE(bottom, static_cast<int>(std::ceil(110 + 3 * scale.S))) << scale.TextScale;
        EXPECT_GT(bottom - top, 8) << "a glyph row, not a speck";

        Inputs.EmptyDetail = L"Add a folder with videos";
        ASSERT_TRUE(Frame());
        const auto [detailTop, detailBottom] = InkRows(*Platform.Overlay(), 0, kWidth);
        EXPECT_EQ(detailTop, top) << "the title moved";
        EXPECT_GE(detailBottom, static_cast<int>(110 + 4 * scale.S)) << "no detail below the title";
        EXPECT_LE(detailBottom, static_cast<int>(std::ceil(110 + 48 * scale.S)));
    }
    // The detail text is still set from the loop, so an overlay without ink shows that the detail
    // depends on a title.
    Inputs.EmptyTitle = {};
    ASSERT_TRUE(Frame());
    EXPECT_EQ(InkRows(*Platform.Overlay(), 0, kWidth).first, -1) << "a detail without a title was drawn";
}

TEST_F(GalleryFrame, HighlightsByPixels) {
    // One row for each state, told apart by the last three flags: selected, hovered, focused. The
    // rows are 16 px apart, so ink found between two of them or below the second can be assigned
    // to its row.
    Highlights = {HighlightItem{RECT{10, 60, 150, 84}, 1, 1, 0, 0}, HighlightItem{RECT{10, 100, 150, 124}, 1, 0, 0, 1},
                  HighlightItem{RECT{10, 140, 150, 164}, 1, 0, 1, 0}};
    ASSERT_TRUE(Frame());
    const FakeSwapChain& overlay = *Platform.Overlay();
    // Selected: the marker bar from x 12.5 to 15.5 around the row's middle (72), in the plain
    // accent at colour position 0: (0.35, 0.77, 1.0) at 0.9, premultiplied.
    const Rgba marker = Split(overlay.At(14, 72));
    // The expected bytes are the colour times alpha times 255: alpha 0.9 gives 229.5, red 0.35
    // gives 80.3, green 0.77 gives 176.7 and blue 1.0 gives 229.5. Pixel 14 lies fully inside the
    // marker's width, so no softened edge enters the value.
    EXPECT_NEAR(marker.A, 230, 2);
    EXPECT_NEAR(marker.R, 80, 3);
    EXPECT_NEAR(marker.G, 177, 3);
    EXPECT_NEAR(marker.B, 230, 3);
    // Fourteen pixels around 72 reach from 65 to 79, so row 64 is the first one above the marker.
    EXPECT_EQ(overlay.Alpha(14, 64), 0) << "the marker is 14 px high";
    EXPECT_EQ(overlay.Alpha(60, 72), 0) << "a selected row is not filled";
    // Focused: a thin ring on the row's edge, nothing inside.
    EXPECT_GT(overlay.Alpha(60, 101), 0);
    EXPECT_EQ(overlay.Alpha(60, 112), 0);
    // Hovered alone draws nothing.
    EXPECT_LT(InkRows(overlay, 0, kWidth).second, 130);
}

// The navigator panel over the chrome copy: drawn and retained for a complete feed, in the
// background colour inside the tree; an incomplete feed leaves the tree to its own drawing.
TEST_F(GalleryFrame, NavigatorPanelDrawsACompleteFeed) {
    Navigator.TreeRect = RECT{0, 50, 160, 190};
    Navigator.ClipRect = RECT{0, 50, 160, 190};
    Navigator.Visible = 1;
    Navigator.Complete = 1;
    Navigator.Modern = 1;
    for (int i = 0; i < 3; ++i) {
        NavigatorRowItem row;
        row.Rect = RECT{0, 60 + 28 * i, 160, 88 + 28 * i};
        row.Label = L"Folder";
        // Numbered from 1, because a row with a null item would not be retained and the count of 3
        // below would fail.
        row.Item = reinterpret_cast<HTREEITEM>(static_cast<std::uintptr_t>(i + 1));
        row.TopLevel = i == 0 ? 1 : 0;
        Navigator.Rows.push_back(row);
    }
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Compositor->NavigatorRowsDrawn(), 3u);
    EXPECT_EQ(Compositor->RetainedRows().size(), 3u);
    // The three rows fill 60 to 144 and the clip ends at 190, so y 180 is bare panel: its colour
    // is the background and no row's text or highlight can disturb it.
    const Rgba panel = Split(Platform.Overlay()->At(80, 180));
    EXPECT_EQ(panel.A, 255);
    EXPECT_NEAR(panel.R, 0x10, 2);
    EXPECT_NEAR(panel.G, 0x20, 2);
    EXPECT_NEAR(panel.B, 0x30, 2);
    EXPECT_EQ(Platform.Overlay()->Alpha(240, 120), 0) << "beyond the tree's clip";

    // The rows and the visible flag stay as they were; this one flag decides. The sampled pixel
    // turns from opaque to fully transparent, so what the tree window paints shows through the
    // overlay.
    Navigator.Complete = 0;
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Compositor->NavigatorRowsDrawn(), 0u);
    EXPECT_EQ(Platform.Overlay()->Alpha(80, 180), 0);
}

// The toolbar buttons and the sort popup, each laid over its piece of the chrome copy; a
// button under 2 px and whatever lies off the surface are skipped.
TEST_F(GalleryFrame, ChromeButtonsAndSortPopupOverTheChromeCopy) {
    const auto button = [](RECT rect, std::int32_t kind) {
        ChromeButtonItem item;
        item.Rect = rect;
        item.Kind = kind;
        item.Enabled = 1;
        item.SortMode = 1;
        return item;
    };
    // In order: a plain button, one only 1 px wide, one starting at 400 beyond the 320 px surface,
    // and the two kinds whose labels are looked for below. The second and third must be skipped
    // without failing the frame.
    Buttons = {button(RECT{40, 60, 88, 100}, kChromeButtonBack), button(RECT{100, 60, 101, 100}, kChromeButtonUp),
               button(RECT{400, 60, 448, 100}, kChromeButtonClose), button(RECT{110, 60, 190, 100}, kChromeButtonSort),
               button(RECT{110, 120, 190, 150}, kChromeButtonLibraryTab)};
    ASSERT_TRUE(Frame());
    // Bound once and read again after the later frames, so the compositor has to keep its chains
    // from frame to frame while size and device stay the same.
    const FakeSwapChain& overlay = *Platform.Overlay();
    EXPECT_EQ(overlay.Alpha(42, 80), 255) << "no chrome copy under the button";
    EXPECT_EQ(overlay.Alpha(64, 80), 255);
    EXPECT_EQ(overlay.Alpha(94, 80), 0) << "drawn between the buttons";
    EXPECT_EQ(overlay.Alpha(100, 80), 0) << "a 1 px button was drawn";
    // The sort label and the tab's label: ink in the buttons' middles.
    const auto inked = [&](int x0, int x1, int y) {
        // Counts bright pixels by green above 200. The background's green is 32, so the chrome
        // copy under a button stays far below that and only light label strokes are counted.
        int lit = 0;
        for (int x = x0; x < x1; ++x) lit += Split(overlay.At(x, y)).G > 200;
        return lit;
    };
    EXPECT_GE(inked(120, 180, 80), 3) << "no sort label";
    EXPECT_GE(inked(120, 180, 135), 3) << "no tab label";

    // A popup partly off the surface is drawn where it lies on it, over the chrome copy.
    Buttons.clear();
    Inputs.SortPopup = SortPopupOverlay{true, RECT{200, 40, 400, 210}, 0, true, 1, 1};
    ASSERT_TRUE(Frame());
    EXPECT_EQ(overlay.Alpha(260, 100), 255);
    EXPECT_EQ(overlay.Alpha(190, 100), 0) << "drawn left of the popup";
    EXPECT_EQ(overlay.Alpha(260, 30), 0) << "drawn above the popup";
    // The popup stays present each time and its place alone rules it out: right of the surface,
    // wholly above it with its bottom at -10, or 1 px wide. With the buttons cleared nothing else
    // draws, so the overlay must have no ink.
    const struct {
        RECT Rect;
    } skipped[] = {{RECT{330, 0, 400, 50}}, {RECT{100, -80, 200, -10}}, {RECT{100, 100, 101, 160}}};
    for (const auto& c : skipped) {
        Inputs.SortPopup.Rect = c.Rect;
        ASSERT_TRUE(Frame());
        EXPECT_EQ(InkRows(overlay, 0, kWidth).first, -1) << c.Rect.left << "," << c.Rect.top;
    }
}

// The chrome pass shows what the chrome scene draws on a plain texture with the same inputs.
TEST_F(GalleryFrame, ChromePassMatchesTheChromeScene) {
    ASSERT_TRUE(Frame());
    const FakeSwapChain& main = *Platform.Main();

    ComPtr<ID3D11Device> device;
    ASSERT_HRESULT_SUCCEEDED(
        SystemCompositionPlatform::Instance().CreateD3D11Device(D3D_DRIVER_TYPE_HARDWARE, &device));
    const DXGI_SWAP_CHAIN_DESC1 description = CompositionSwapChainDescription(kWidth, kHeight);
    // A script of its own keeps this extra chain out of the fixture's counts, which TearDown
    // expects to return to 0.
    CompositionScript script;
    FakeSwapChain plain(script, device.Get(), description);
    // The chain lives on the stack and must not be deleted by its own reference count. This
    // reference is not given back, so the references the COM pointers below take and return cannot
    // bring the count to zero.
    plain.AddRef();
    ComPtr<IDXGISurface> surface;
    ASSERT_HRESULT_SUCCEEDED(plain.GetBuffer(0, IID_PPV_ARGS(&surface)));
    ComPtr<ID2D1Factory1> factory;
    ASSERT_HRESULT_SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, factory.GetAddressOf()));
    ComPtr<IDXGIDevice> dxgi;
    ASSERT_HRESULT_SUCCEEDED(device.As(&dxgi));
    ComPtr<ID2D1Device> d2d;
    ASSERT_HRESULT_SUCCEEDED(factory->CreateDevice(dxgi.Get(), &d2d));
    ComPtr<ID2D1DeviceContext> context;
    ASSERT_HRESULT_SUCCEEDED(d2d->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context));
    // Format and alpha mode have to agree with the surface for the bitmap to be created on it. At
    // 96 DPI one Direct2D unit is one pixel, so the scene's coordinates and the sampled points are
    // the same numbers.
    const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
        D2D1_BITMAP_OPTIONS_TARGET | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f);
    ComPtr<ID2D1Bitmap1> target;
    ASSERT_HRESULT_SUCCEEDED(context->CreateBitmapFromDxgiSurface(surface.Get(), &properties, &target));
    context->SetTarget(target.Get());
    ComPtr<ID2D1SolidColorBrush> brush;
    ASSERT_HRESULT_SUCCEEDED(context->CreateSolidColorBrush(D2D1::ColorF(1, 1, 1, 1), &brush));
    context->BeginDraw();
    context->Clear(D2D1::ColorF(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1.0f));
    // The literal arguments stand for unfocused search, no hot segment, modern look, 96 DPI and
    // text scale 100. They must equal what Inputs holds for the compositor's frame, or the two
    // pictures differ for a reason that is not the compositor's.
    ASSERT_TRUE(DrawGalleryChrome(Painter, context.Get(), brush.Get(), Inputs.Client, Inputs.BreadcrumbBar,
                                  Inputs.Search, false, Segments, -1, Status, Inputs.Appearance, true, kBackground, 96,
                                  100));
    ASSERT_HRESULT_SUCCEEDED(context->EndDraw());
    // Lets the context drop the back buffer once EndDraw has finished the drawing. The Present
    // that follows is needed although nothing is shown: it reads the texture back, and At has no
    // picture before it.
    context->SetTarget(nullptr);
    ASSERT_HRESULT_SUCCEEDED(plain.Present(0, 0));
    // Away from text: the header band, the path bar's edge and fill, the body, the status band.
    const POINT points[] = {{4, 4}, {300, 20}, {13, 22}, {150, 120}, {310, 190}, {4, 196}};
    for (const POINT& point : points) {
        EXPECT_EQ(main.At(point.x, point.y), plain.At(point.x, point.y)) << point.x << "," << point.y;
        EXPECT_EQ(main.Alpha(point.x, point.y), 255) << "the chrome is opaque";
    }
}

TEST_F(GalleryFrame, FailedPresentsFallBackAndRetry) {
    // The chrome chain's present: a new device draws both passes, the chrome first. The
    // overlay's: after a shown frame only the overlay has something new.
    const struct {
        const char* Name;
        bool OverlayOnly;
        const wchar_t* Label;
    } cases[] = {{"chrome", false, L"Present"}, {"overlay", true, L"OverlayPresent"}};
    for (const auto& c : cases) {
        // Each case starts without devices, so the chrome case has a full scene to draw. It also
        // ends the wait left by the case before: the overlay case gets a successful frame at once,
        // though the clock has not moved.
        Compositor->ReleaseDeviceResources();
        Highlights.clear();
        if (c.OverlayOnly) {
            ASSERT_TRUE(Frame());
            // The chrome was shown by the frame just before and has not changed, so its present is
            // skipped. The first present to meet the failing result is then the overlay's, and the
            // label names it.
            Highlights.push_back(HighlightItem{RECT{0, 60, 120, 84}, 1, 1, 0, 0});
        }
        Script.PresentResult = DXGI_ERROR_DEVICE_REMOVED;
        EXPECT_FALSE(Frame()) << c.Name;
        Script.PresentResult = S_OK;
        EXPECT_STREQ(Compositor->StatusLabel(), c.Label);
        EXPECT_EQ(Compositor->LastResult(), DXGI_ERROR_DEVICE_REMOVED);
        EXPECT_TRUE(Compositor->RetryPending());
        EXPECT_FALSE(Compositor->HoldsDeviceObjects()) << "a half-drawn frame kept its devices";
        EXPECT_EQ(Compositor->RetryDelayMs(), 1500u);
        EXPECT_NE(Script.Debugged().find(c.Label), std::wstring::npos);
    }
    Script.Failures.clear();
    // Before the retry tick nothing is touched; from it on the device is made again.
    const std::size_t calls = Script.Calls.size();
    // The delay is 1500 ms and the clock stands where the last failure left it. At 1499 the frame
    // is refused without one platform call; the single millisecond after it reaches the limit,
    // which itself counts as due.
    Clock.Advance(1499);
    EXPECT_FALSE(Frame());
    EXPECT_EQ(Script.Calls.size(), calls);
    Clock.Advance(1);
    ASSERT_TRUE(Frame());
    EXPECT_TRUE(Compositor->Ready());
    EXPECT_FALSE(Compositor->RetryPending());
    // One good frame clears the whole failure state, the count and the delay included, so a later
    // failure starts from the first step again.
    EXPECT_EQ(Compositor->FailureCount(), 0u);
    EXPECT_EQ(Compositor->RetryDelayMs(), 0u);
    EXPECT_STREQ(Compositor->StatusLabel(), L"ACTIVE");
}

// A chrome scene that cannot be drawn (no body format without a text factory) is a failed frame.
TEST_F(GalleryFrame, UndrawnChromeFallsBack) {
    GalleryPainterSystem broken = SystemGalleryPainterSystem();
    broken.CreateTextFactory = [](IDWriteFactory** factory) {
        *factory = nullptr;
        return E_OUTOFMEMORY;
    };
    GalleryPainter painter(broken);
    EXPECT_FALSE(Compositor->RenderFrame(Window, painter, Inputs));
    EXPECT_STREQ(Compositor->StatusLabel(), L"DrawChromeScene");
    // The chrome scene reports only whether it was drawn, so the factory's E_OUTOFMEMORY does not
    // come through and a general failure is recorded in its place. The label is what tells the
    // step.
    EXPECT_EQ(Compositor->LastResult(), E_FAIL);
    EXPECT_TRUE(Compositor->RetryPending());
    EXPECT_EQ(Compositor->ChromePresents(), 0u);
    EXPECT_EQ(Script.Count("Present"), 0) << "a half-drawn chrome was shown";
}

// A shown gallery in its owner, its timers on a manual clock; `composition` null for the
// system's own calls.
class ShownGallery {
public:
    explicit ShownGallery(const CompositionPlatform* composition) : Gallery(Environment(composition)) {
        Owner = CreateWindowExW(0, L"STATIC", L"frame owner", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
        EXPECT_TRUE(Gallery.Create(Owner));
        Gallery.RefreshTheme(false);
        SetWindowPos(Gallery.GalleryWindow(), nullptr, 0, 0, 800, 600, SWP_NOZORDER);
        Gallery.Layout(800, 600);
        Gallery.Show(true);
        Gallery.ApplyListing(L"C:\\frame", {}, -1);
        // This is real time spent on messages. The gallery's timers follow Clock, which nothing
        // here advances, so an armed retry stays armed for the tests to read.
        z9test::PumpMessagesFor(1000);  // the screen catches up with the shown controls
    }
    ~ShownGallery() {
        // The gallery takes its windows down itself before the owner goes, since destroying a
        // window also destroys its children and the windows it owns.
        Gallery.Destroy();
        DestroyWindow(Owner);
    }
    PlayerGalleryEnvironment Environment(const CompositionPlatform* composition) {
        PlayerGalleryEnvironment environment;
        environment.Timers = &Timers;
        if (composition) environment.Compositor.Composition = composition;
        return environment;
    }
    // Paints the gallery alone now, its children left valid before.
    void PaintGalleryOnly() {
        const GalleryControls& controls = Gallery.ControlHandles();
        InvalidateRect(Gallery.GalleryWindow(), nullptr, FALSE);
        // Validated after the parent was invalidated, so both controls enter the paint with
        // nothing to update. If they are invalid afterwards, the gallery's own painting asked for
        // it.
        ValidateRect(controls.Tree, nullptr);
        ValidateRect(controls.List, nullptr);
        // UpdateWindow would paint the children too.
        RedrawWindow(Gallery.GalleryWindow(), nullptr, nullptr, RDW_UPDATENOW | RDW_NOCHILDREN);
    }
    bool ChildrenInvalid() const {
        const GalleryControls& controls = Gallery.ControlHandles();
        // With a null rectangle GetUpdateRect just tells whether there is an update region, and
        // FALSE keeps it from sending an erase. The answer is true only when both the tree and the
        // list wait to be painted.
        return GetUpdateRect(controls.Tree, nullptr, FALSE) && GetUpdateRect(controls.List, nullptr, FALSE);
    }

    // Clock, Timers and Gallery must keep this order: the constructor builds Gallery from an
    // environment holding the address of Timers, and Timers refers to Clock. On destruction the
    // gallery goes first.
    testsupport::ManualClock Clock;
    ManualTimers Timers{Clock};
    HWND Owner = nullptr;
    PlayerGalleryWindow Gallery;
};

TEST(GalleryFrameWindow, WineFallsBackToGdiAndArmsTheRetry) {
    ShownGallery shown(nullptr);
    const GalleryCompositor& compositor = shown.Gallery.SceneCompositor();
    EXPECT_FALSE(compositor.Ready());
    ASSERT_TRUE(compositor.RetryPending());
    EXPECT_STREQ(compositor.StatusLabel(), L"CreateSwapChainForComposition");
    EXPECT_EQ(compositor.LastResult(), E_NOTIMPL);
    EXPECT_FALSE(compositor.HoldsDeviceObjects());
    const UINT armed = shown.Timers.Period(TIMER_GALLERY_COMPOSITOR_RETRY);
    // The period is checked as a range: the compositor keeps its default time source here, and the
    // first wait is at most 1500 ms.
    EXPECT_GT(armed, 0u);
    EXPECT_LE(armed, 1500u);
    // The window painted itself: the classic status band at the bottom, by the DC painter
    // (0.14, 0.16, 0.19) or by GDI (#262A31).
    z9test::CapturedImage image;
    ASSERT_TRUE(z9test::CaptureWindow(shown.Gallery.GalleryWindow(), image));
    const Rgba band = Split(image.At(400, image.Height - 3));
    // The painter's colour in bytes is 35.7, 40.8 and 48.5, hence 36, 41 and 48 with one step for
    // rounding. GDI's is exactly 38, 42 and 49; its red lies outside that tolerance, so the two
    // conditions cannot both hold.
    const bool painter = std::abs(band.R - 36) <= 1 && std::abs(band.G - 41) <= 1 && std::abs(band.B - 48) <= 1;
    const bool gdi = band.R == 0x26 && band.G == 0x2A && band.B == 0x31;
    EXPECT_TRUE(painter || gdi) << band.R << "," << band.G << "," << band.B;
}

// Without the composition the tree's rows come from the painter: the caret row's marker is
// its grey bar over the background, not the GDI fallback's #ABCDEC bar (blue 65 above red);
// read through WM_PRINTCLIENT.
TEST(GalleryFrameWindow, TreeRowsArePaintedByThePainter) {
    ShownGallery shown(nullptr);
    const HWND tree = shown.Gallery.ControlHandles().Tree;
    HTREEITEM caret = TreeView_GetSelection(tree);
    if (!caret) {
        caret = TreeView_GetRoot(tree);
        ASSERT_NE(caret, nullptr);
        TreeView_SelectItem(tree, caret);
    }
    RECT row{};
    ASSERT_TRUE(TreeView_GetItemRect(tree, caret, &row, FALSE));
    RECT client{};
    GetClientRect(tree, &client);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = client.right;
    // A negative height makes the bitmap top-down, so row y starts at y times the width. At 32
    // bits per pixel the rows have no padding, which the index into bits relies on.
    info.bmiHeader.biHeight = -client.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::uint32_t* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    SendMessageW(tree, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    // Three pixels in from the left, halfway down the caret row. In a tree 250 px wide with the
    // row from 0 to 24 that is 12 times 250 plus 3, element 3003.
    const Rgba bar = Split(bits[static_cast<std::size_t>((row.top + row.bottom) / 2) * client.right + 3]);
    // The bitmap has to leave the DC before it is deleted, and the pixel was copied out above
    // because bits goes with the bitmap.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    EXPECT_GT(bar.G, 100) << "no caret marker";
    EXPECT_LT(bar.B - bar.R, 25) << "the GDI focus bar";
}

TEST(GalleryFrameWindow, FakePlatformPresentsAndTheChildrenRepaint) {
    CompositionScript script;
    {
        // The inner block ends the gallery and then the platform before script.Live is read, so
        // the final check sees whatever they failed to release.
        FakeCompositionPlatform platform(script);
        ShownGallery shown(&platform);
        const GalleryCompositor& compositor = shown.Gallery.SceneCompositor();
        ASSERT_TRUE(compositor.Ready()) << compositor.StatusLabel();
        EXPECT_GE(compositor.ChromePresents(), 1u);
        EXPECT_EQ(shown.Timers.Period(TIMER_GALLERY_COMPOSITOR_RETRY), 0u);
        // The first paint brings the picture up to date with whatever setting up left pending; the
        // count taken after it is the baseline for the unchanged paint.
        shown.PaintGalleryOnly();
        const std::uint64_t presents = compositor.ChromePresents();
        shown.PaintGalleryOnly();
        EXPECT_EQ(compositor.ChromePresents(), presents) << "an unchanged window presented again";
        EXPECT_FALSE(shown.ChildrenInvalid());
        // A layer sync drops the retained scene: the next paint redraws and repaints the children.
        SendMessageW(shown.Gallery.GalleryWindow(), WM_APP_GALLERY_SYNC_CHILD_LAYERS, 0, 0);
        shown.PaintGalleryOnly();
        // The scene itself is the same as before, so the extra present comes from the dropped
        // scene alone. The message is sent, not posted, so it has been handled before the paint
        // begins.
        EXPECT_EQ(compositor.ChromePresents(), presents + 1);
        EXPECT_TRUE(shown.ChildrenInvalid());
    }
    EXPECT_EQ(script.Live, 0);
}

}  // namespace
