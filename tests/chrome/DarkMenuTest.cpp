// The theme colours, the dark item painters on real DCs, the track items and the
// theming of real menus.
#include "chrome/DarkMenu.h"
#include "chrome/ThemeColors.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// The 0.25 case pins the rounding: each channel goes from 0 to 10, lands on 2.5 and must come out
// as 3, where rounding half to even would give 2.
TEST(ThemeColors, LerpColorClampsTAndRoundsHalfAwayFromZero) {
    struct Case {
        COLORREF From, To;
        double T;
        COLORREF Expected;
    } cases[] = {
        {0x000000, 0xFFFFFF, 2.0, 0xFFFFFF},  {0x102030, 0xFFFFFF, -1.0, 0x102030},
        {0x000000, 0x010101, 0.5, 0x010101},  // 0.5 rounds up
        {0x0000FF, 0x000000, 0.5, 0x000080},  // 127.5 rounds to 128
        {0x000000, 0x0A0A0A, 0.25, 0x030303},
    };
    for (const Case& c : cases) EXPECT_EQ(LerpColor(c.From, c.To, c.T), c.Expected) << c.T;
}

// Levels outside 0 to 1000 take the colour of the nearer end. Level 250 shows that the ramp is not
// a straight blend from level 0 to level 500: their mean would be 127.5, 238, 245, while the
// expected colour is 151.5, 37.5, 255, so another stop lies between them.
TEST(ThemeColors, ColorRampStopsAndTheHalfwayPoint) {
    struct Case {
        int Level;
        float R, G, B;
    } cases[] = {{0, 255, 255, 255},  {-5, 255, 255, 255}, {500, 0, 221, 235},
                 {1000, 255, 48, 48}, {4000, 255, 48, 48}, {250, 151.5f, 37.5f, 255}};
    for (const Case& c : cases) {
        const RampColor color = ColorRampForLevel(c.Level);
        EXPECT_NEAR(color.Red, c.R, 0.01f) << c.Level;
        EXPECT_NEAR(color.Green, c.G, 0.01f) << c.Level;
        EXPECT_NEAR(color.Blue, c.B, 0.01f) << c.Level;
    }
}

TEST(ThemeColors, BackgroundColorFollowsTheThemeAndTheSettings) {
    // Builds settings from the five values that vary here and leaves the other fields at their
    // defaults. Opacity and matte at 100 leave the base colour unchanged, which is why most cases
    // pass those.
    const auto with = [](bool modern, int dark, int position, int opacity, int matte) {
        AppearanceSettings s;
        s.Modern = modern;
        s.UiDarkModePercent = dark;
        s.UiColorPosition = position;
        s.UiOpacityPercent = opacity;
        s.UiMatteGlassPercent = matte;
        return BackgroundColorForSettings(s);
    };
    // A COLORREF is laid out 0x00BBGGRR, so this base colour has red 0x1F, green 0x27 and blue
    // 0x35.
    EXPECT_EQ(with(true, 0, 0, 100, 100), 0x35271Fu);
    EXPECT_EQ(with(false, 0, 0, 100, 100), 0x433B37u);
    // Classic ignores dark mode and colour position.
    EXPECT_EQ(with(false, 80, 700, 100, 100), 0x433B37u);
    // Full dark mode: LerpColor(base, 0x130E0C, 0.72).
    EXPECT_EQ(with(true, 100, 0, 100, 100), LerpColor(0x35271F, 0x130E0C, 0.72));
    // A percentage over 100 must count as 100 and not carry the blend past its end.
    EXPECT_EQ(with(true, 250, 0, 100, 100), with(true, 100, 0, 100, 100));
    // Dark mode wins over the colour position.
    EXPECT_EQ(with(true, 50, 900, 100, 100), with(true, 50, 0, 100, 100));
    // A tint towards red at position 1000 (saturation 100): more red than the base.
    const COLORREF tinted = with(true, 0, 1000, 100, 100);
    EXPECT_GT(GetRValue(tinted), GetRValue(0x35271F));
    // Opacity below 20 % counts as 20 %; matte glass 0 keeps 55 % of the way from the floor.
    EXPECT_EQ(with(true, 0, 0, 0, 100), with(true, 0, 0, 20, 100));
    // Worked through, blue goes from 38 to 53 and 55 % of the way is 46.25, so 46; green gives
    // 31.8, so 32; red gives 24.7, so 25. The result is 0x2E2019.
    EXPECT_EQ(with(true, 0, 0, 100, 0), LerpColor(0x261711, 0x35271F, 0.55));
}

// All values start at 1, so each result reads directly as the factor applied to it. A strength of
// -3 must act as the lower limit and 9 as the upper one, where the factor is 1 and nothing
// changes.
TEST(ThemeColors, ScaleColorSetScalesOnlyItsFourValues) {
    GlassOpacitySet set;
    set.Values = {1, 1, 1, 1, 1, 1, 1, 1};
    set.Flags = 7;
    const GlassOpacitySet none = ScaleColorSet(set, -3.0f);
    EXPECT_FLOAT_EQ(none.Values[0], 0.55f);
    EXPECT_FLOAT_EQ(none.Values[1], 0.55f);
    EXPECT_FLOAT_EQ(none.Values[2], 0.75f);
    EXPECT_FLOAT_EQ(none.Values[5], 0.75f);
    for (int i : {3, 4, 6, 7}) EXPECT_FLOAT_EQ(none.Values[i], 1.0f);
    EXPECT_EQ(none.Flags, 7u);
    const GlassOpacitySet full = ScaleColorSet(set, 9.0f);
    for (float v : full.Values) EXPECT_FLOAT_EQ(v, 1.0f);
}

// A real menu themed by a holder: one plain item, one with an accelerator, a separator.
struct ThemedMenu {
    // Declared before Menu because members are destroyed in reverse order: the menu goes first,
    // and the records its item data points at go after it. The second argument ends up as Modern
    // in each record.
    PopupMenuHolder Holder{nullptr, true};
    UniqueMenu Menu{CreatePopupMenu()};
    ThemedMenu() {
        AppendMenuW(Menu.Get(), MF_STRING, 1, L"Fit");
        // The tab splits the text into label and accelerator, which the record keeps as two
        // strings without the tab.
        AppendMenuW(Menu.Get(), MF_STRING | MF_CHECKED, 2, L"File info...\tCtrl+I");
        AppendMenuW(Menu.Get(), MF_SEPARATOR, 0, nullptr);
        AppendMenuW(Menu.Get(), MF_STRING | MF_GRAYED, 3, L"Greyed");
        // Runs last, once all four items are in the menu, so that each of them gets its record.
        ApplyDarkMenuTheme(Holder, Menu.Get());
    }
    const MenuItemRecord& At(std::size_t i) const { return *Holder.Items().at(i); }
    // The item data of a themed item is the address of its record. It stays valid only while the
    // holder keeps that record, so take it again after the holder's items change.
    ULONG_PTR Data(std::size_t i) const { return reinterpret_cast<ULONG_PTR>(Holder.Items().at(i).get()); }
};

TEST(DarkMenu, ThemingGivesEveryItemARecordAndMakesItOwnerDrawn) {
    ThemedMenu themed;
    ASSERT_EQ(themed.Holder.Items().size(), 4u);
    EXPECT_EQ(themed.At(0).Label, L"Fit");
    EXPECT_TRUE(themed.At(0).Accelerator.empty());
    EXPECT_EQ(themed.At(1).Label, L"File info...");
    EXPECT_EQ(themed.At(1).Accelerator, L"Ctrl+I");
    EXPECT_TRUE(themed.At(1).Checked);
    EXPECT_TRUE(themed.At(2).Separator);
    EXPECT_TRUE(themed.At(3).Disabled);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(themed.At(i).Tag, kMenuItemRecordTag);
        EXPECT_TRUE(themed.At(i).Modern);
        MENUITEMINFOW info{};
        // GetMenuItemInfoW fails unless cbSize holds the size of the structure.
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        // TRUE looks the item up by position. The separator was appended with id 0, so position is
        // the dependable key for all four.
        ASSERT_TRUE(GetMenuItemInfoW(themed.Menu.Get(), static_cast<UINT>(i), TRUE, &info));
        EXPECT_TRUE(info.fType & MFT_OWNERDRAW);
        // The separator loses its system type when it becomes owner-drawn. From then on only the
        // record's Separator flag tells the painter what it is.
        EXPECT_FALSE(info.fType & MFT_SEPARATOR);
        EXPECT_EQ(info.dwItemData, themed.Data(i));
    }
    // Drops the records as well as the background brush. The menu's item data points at nothing
    // valid afterwards, so this has to follow the loop above.
    themed.Holder.DeleteMenuBrush();
    EXPECT_TRUE(themed.Holder.Items().empty());
    EXPECT_EQ(themed.Holder.Background(), nullptr);
}

TEST(DarkMenu, ALabelOverTheBufferIsCutAndSubmenusAreThemedInTurn) {
    PopupMenuHolder holder(nullptr, false);
    UniqueMenu menu(CreatePopupMenu());
    UniqueMenu sub(CreatePopupMenu());
    AppendMenuW(sub.Get(), MF_STRING, 5, L"Inner");
    const std::wstring longLabel(3000, L'x');
    AppendMenuW(menu.Get(), MF_STRING, 4, longLabel.c_str());
    // Release hands the submenu to the parent menu, which destroys it along with itself. Keeping
    // it in the wrapper too would destroy it twice.
    ASSERT_TRUE(AppendMenuW(menu.Get(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub.Release()), L"Outer"));
    ApplyDarkMenuTheme(holder, menu.Get());
    // Two records for the outer menu come first and the submenu's single item follows them, so the
    // indices below depend on that order.
    ASSERT_EQ(holder.Items().size(), 3u);
    EXPECT_LT(holder.Items()[0]->Label.size(), 1023u);
    EXPECT_GT(holder.Items()[0]->Label.size(), 1000u);
    EXPECT_TRUE(holder.Items()[1]->HasSubmenu);
    EXPECT_EQ(holder.Items()[2]->Label, L"Inner");
    EXPECT_FALSE(holder.Items()[2]->Modern);
}

// The dpi is held between 96 and 384, so 0 and 48 measure like 96, and 500 like 384.
TEST(DarkMenu, MeasuringFollowsTheDpiWithinItsClamps) {
    ThemedMenu themed;
    struct Case {
        UINT Dpi;
        int Scale96;  // the effective dpi
    } cases[] = {{96, 96}, {0, 96}, {48, 96}, {144, 144}, {192, 192}, {500, 384}};
    for (const Case& c : cases) {
        // MulDiv rounds to the nearest integer, which matters for odd sizes: at 144 dpi the
        // separator height of 9 becomes 13.5 and so 14, where plain integer division would give
        // 13.
        const auto s = [&](int n) { return static_cast<UINT>(MulDiv(n, c.Scale96, 96)); };
        MEASUREITEMSTRUCT separator{ODT_MENU, 0, 0, 0, 0, themed.Data(2)};
        ASSERT_TRUE(MeasurePillButton(separator, c.Dpi, &themed.Holder));
        EXPECT_EQ(separator.itemWidth, s(80)) << c.Dpi;
        EXPECT_EQ(separator.itemHeight, s(9)) << c.Dpi;
        MEASUREITEMSTRUCT plain{ODT_MENU, 0, 0, 0, 0, themed.Data(0)};
        ASSERT_TRUE(MeasurePillButton(plain, c.Dpi, &themed.Holder));
        EXPECT_EQ(plain.itemHeight, s(36)) << c.Dpi;
        EXPECT_EQ(plain.itemWidth, s(165)) << c.Dpi;  // "Fit" is short: the minimum
        MEASUREITEMSTRUCT accelerated{ODT_MENU, 0, 0, 0, 0, themed.Data(1)};
        ASSERT_TRUE(MeasurePillButton(accelerated, c.Dpi, &themed.Holder));
        EXPECT_GT(accelerated.itemWidth, s(165)) << c.Dpi;
        EXPECT_LE(accelerated.itemWidth, s(680)) << c.Dpi;
    }
    PopupMenuHolder holder(nullptr, true);
    UniqueMenu menu(CreatePopupMenu());
    AppendMenuW(menu.Get(), MF_STRING, 1, std::wstring(400, L'W').c_str());
    ApplyDarkMenuTheme(holder, menu.Get());
    MEASUREITEMSTRUCT wide{ODT_MENU, 0, 0, 0, 0, reinterpret_cast<ULONG_PTR>(holder.Items()[0].get())};
    ASSERT_TRUE(MeasurePillButton(wide, 96, &holder));
    // Four hundred wide letters need far more than the limit, so the width stops at the maximum of
    // 680.
    EXPECT_EQ(wide.itemWidth, 680u);
}

// A record is accepted by looking for its address among the shown holder's items, before anything
// is read through it. The number 12345 is too small an object to read as a record, and 0xDEADBEEF
// is no address to read at all, so following either pointer could crash. No shown holder or a
// control other than a menu also means refusal.
TEST(DarkMenu, OnlyTheShownHoldersRecordsAreMeasuredOrPainted) {
    ThemedMenu themed;
    ThemedMenu other;
    MenuItemRecord forged;  // carries the tag but belongs to no shown menu
    const std::uint32_t notARecord = 12345;
    struct Case {
        UINT Type;
        ULONG_PTR Data;
        PopupMenuHolder* Shown;
        bool Expected;
    } cases[] = {
        {ODT_MENU, themed.Data(0), &themed.Holder, true},
        {ODT_MENU, other.Data(0), &themed.Holder, false},
        {ODT_MENU, reinterpret_cast<ULONG_PTR>(&forged), &themed.Holder, false},
        {ODT_MENU, reinterpret_cast<ULONG_PTR>(&notARecord), &themed.Holder, false},
        {ODT_MENU, 0xDEADBEEF, &themed.Holder, false},
        {ODT_MENU, themed.Data(0), nullptr, false},
        {ODT_BUTTON, themed.Data(0), &themed.Holder, false},
    };
    // The accepted case really paints, so it needs a working DC; a memory DC does without a
    // window.
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        MEASUREITEMSTRUCT measure{c.Type, 0, 0, 0, 0, c.Data};
        EXPECT_EQ(MeasurePillButton(measure, 96, c.Shown), c.Expected);
        DRAWITEMSTRUCT draw{c.Type, 0, 0, ODA_DRAWENTIRE, 0, nullptr, dc, {0, 0, 10, 10}, c.Data};
        EXPECT_EQ(PaintPillButton(draw, 96, c.Shown), c.Expected);
    }
    DeleteDC(dc);
}

// A 32-bit top-down DIB on a memory DC for the painter.
class Canvas {
public:
    Canvas(int width, int height) : Width(width) {
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, so row 0 is the top one. At 32 bits a
        // pixel the rows have no padding, which lets At index with y * Width + x.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB};
        Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&Bits), nullptr, 0);
        Dc = CreateCompatibleDC(nullptr);
        Previous = SelectObject(Dc, Bitmap);
        RECT all = {0, 0, width, height};
        // White marks the pixels no painter has touched, and the checks below rely on that.
        FillRect(Dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        // The old bitmap goes back first, because a bitmap still selected into a DC cannot be
        // deleted.
        SelectObject(Dc, Previous);
        DeleteDC(Dc);
        DeleteObject(Bitmap);
    }
    COLORREF At(int x, int y) const {
        // GDI may batch its drawing, so it must be flushed before the bits are read directly.
        GdiFlush();
        const std::uint32_t p = Bits[y * Width + x];
        // The DIB stores 0x00RRGGBB and a COLORREF is 0x00BBGGRR, so red and blue change places:
        // the pixel 0x1E2A38 is returned as 0x382A1E.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
    // Right and bottom are exclusive, as in GDI. Nothing checks the bounds, so the area must lie
    // inside the bitmap.
    bool Has(COLORREF color, const RECT& area) const {
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (At(x, y) == color) return true;
            }
        }
        return false;
    }
    HDC Dc = nullptr;

private:
    int Width;
    HBITMAP Bitmap = nullptr;
    HGDIOBJ Previous = nullptr;
    std::uint32_t* Bits = nullptr;
};

// A failed ASSERT leaves only this helper; the calling test carries on with its pixel checks.
void Paint(Canvas& canvas, ThemedMenu& themed, std::size_t item, UINT state, RECT box, UINT dpi = 96) {
    DRAWITEMSTRUCT draw{ODT_MENU, 0, 0, ODA_DRAWENTIRE, state, nullptr, canvas.Dc, box, themed.Data(item)};
    ASSERT_TRUE(PaintPillButton(draw, dpi, &themed.Holder));
}

TEST(DarkMenu, PaintingDrawsBackgroundHighlightCheckSeparatorAndDisabledText) {
    ThemedMenu themed;
    Canvas canvas(300, 200);
    // Item 1 (checked, accelerator) selected at y 0..36: background corners, fill, outline, check.
    Paint(canvas, themed, 1, ODS_SELECTED, {0, 0, 300, 36});
    // The corner pixel lies outside the highlight and keeps the menu background, while the pixel
    // at 60, 18 is inside it.
    EXPECT_EQ(canvas.At(1, 1), 0x382A1Eu);
    EXPECT_EQ(canvas.At(60, 18), 0x71573Eu);
    EXPECT_TRUE(canvas.Has(0xBD976C, {4, 2, 296, 3}));
    EXPECT_TRUE(canvas.Has(0xF8DBB8, {14, 12, 30, 24}));
    // No white may be left, which proves that the whole item rectangle was covered.
    EXPECT_FALSE(canvas.Has(0xFFFFFF, {0, 0, 300, 36}));
    // Separator at y 40..49: a line at the middle from 14 to 286.
    Paint(canvas, themed, 2, 0, {0, 40, 300, 49});
    // The middle of 40 and 49 is 44 in whole pixels. The line's right end, 286, is exclusive, so
    // 285 is its last pixel.
    EXPECT_EQ(canvas.At(14, 44), 0x6C5B49u);
    EXPECT_EQ(canvas.At(285, 44), 0x6C5B49u);
    EXPECT_EQ(canvas.At(13, 44), 0x382A1Eu);
    EXPECT_EQ(canvas.At(150, 41), 0x382A1Eu);
    // The greyed item, selected, is not highlighted and its label is the disabled colour.
    Paint(canvas, themed, 3, ODS_SELECTED, {0, 60, 300, 96});
    EXPECT_FALSE(canvas.Has(0x71573E, {0, 60, 300, 96}));
    EXPECT_FALSE(canvas.Has(0xF9F3ED, {0, 60, 300, 96}));
    EXPECT_TRUE(canvas.Has(0x9B9086, {36, 60, 286, 96}));
    // An empty rectangle is accepted and nothing is painted.
    Paint(canvas, themed, 0, 0, {0, 150, 300, 150});
    EXPECT_EQ(canvas.At(10, 150), 0xFFFFFFu);
}

TEST(DarkMenu, TrackItemsNumberTheEntriesUpToNinetySix) {
    const auto texts = [](const std::vector<TrackListEntry>& tracks, UINT first) {
        UniqueMenu menu(CreatePopupMenu());
        AppendTrackMenuItems(menu.Get(), tracks, first);
        std::vector<std::pair<UINT, std::wstring>> items;
        for (int i = 0; i < GetMenuItemCount(menu.Get()); ++i) {
            wchar_t text[256] = {};
            GetMenuStringW(menu.Get(), static_cast<UINT>(i), text, 256, MF_BYPOSITION);
            items.emplace_back(GetMenuItemID(menu.Get(), i), text);
        }
        // The menu is returned with the texts to keep it alive, as the callers still ask it for
        // item states.
        return std::make_pair(std::move(menu), items);
    };
    {
        auto [menu, items] = texts({}, 8100);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], std::make_pair(0u, std::wstring(L"No tracks available yet")));
        EXPECT_TRUE(GetMenuState(menu.Get(), 0, MF_BYPOSITION) & MF_GRAYED);
    }
    {
        std::vector<TrackListEntry> tracks(3);
        tracks[0] = {L"Commentary", L"AAC \u00b7 Stereo", false, 4};
        // A tab in a menu string starts the accelerator column, so the one in this name must turn
        // into a space.
        tracks[1] = {L"Tab\tand & sign", L"", true, 5};
        tracks[2] = {L"English", L"", false, 6};
        auto [menu, items] = texts(tracks, 8200);
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].second, L"1. Commentary \u2014 AAC \u00b7 Stereo");
        EXPECT_EQ(items[1].second, L"2. Tab and & sign");
        EXPECT_EQ(items[2], std::make_pair(8202u, std::wstring(L"3. English")));
        EXPECT_TRUE(GetMenuState(menu.Get(), 1, MF_BYPOSITION) & MF_CHECKED);
        EXPECT_FALSE(GetMenuState(menu.Get(), 0, MF_BYPOSITION) & MF_CHECKED);
    }
    {
        std::vector<TrackListEntry> many(120);
        for (std::size_t i = 0; i < many.size(); ++i) many[i].Name = L"t" + std::to_wstring(i);
        auto [menu, items] = texts(many, 8200);
        ASSERT_EQ(items.size(), 96u);
        // Entry 96 has index 95, so its id is 8200 + 95 = 8295, while its printed number starts
        // counting at 1.
        EXPECT_EQ(items.back().first, 8295u);
        EXPECT_EQ(items.back().second, L"96. t95");
    }
}

TEST(DarkMenu, LegacyControlsAreOwnerDrawnButtonsAndPlainLabels) {
    // The parent is never shown, and the built-in STATIC class saves registering one for the test.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    HWND button = CreateChromeButton(parent, 110, L"Open");
    HWND label = CreateChromeLabel(parent, 130, L"a & b");
    ASSERT_NE(button, nullptr);
    ASSERT_NE(label, nullptr);
    const auto size = [](HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return std::make_pair(r.right - r.left, r.bottom - r.top);
    };
    EXPECT_EQ(size(button), std::make_pair(60L, 36L));
    EXPECT_EQ(size(label), std::make_pair(120L, 25L));
    EXPECT_EQ(GetDlgCtrlID(button), 110);
    // The button types are numbers and not single flags, so the type bits are masked out and
    // compared as a whole.
    EXPECT_EQ(GetWindowLongW(button, GWL_STYLE) & BS_TYPEMASK, BS_OWNERDRAW);
    // Without SS_NOPREFIX the label would take the ampersand as a mnemonic mark and not show it.
    EXPECT_TRUE(GetWindowLongW(label, GWL_STYLE) & SS_NOPREFIX);
    EXPECT_EQ(GetWindowLongPtrW(label, GWLP_HINSTANCE), reinterpret_cast<LONG_PTR>(GetModuleHandleW(nullptr)));
    // Destroying the parent destroys both child windows too.
    DestroyWindow(parent);
}

}  // namespace
