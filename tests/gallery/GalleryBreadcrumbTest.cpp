// The gallery's path bar: paths into segments, fitting by a fixed-width measurer (10 pixels
// a unit plus the gallery's 9), hit tests, the three ellipses (surrogate pairs on a memory DC
// with a real font, by relations: Wine's replacement fonts have their own widths), and the
// header's update on a real window with the painter's seam.
#include "gallery/GalleryBreadcrumb.h"
#include "gallery/GalleryPaths.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>

#include <string>
#include <vector>

namespace {

// The width grows by 10 for each UTF-16 unit, so a surrogate pair counts as two units and an empty
// text still measures 9. "My computer" has 11 units: 10 x 11 + 9 = 119.
float FixedWidth(std::wstring_view text) { return 10.0f * static_cast<float>(text.size()) + 9; }
const TextMeasurer kFixed = &FixedWidth;

// Joins the labels so that one string comparison checks their number, order and text. A file name
// cannot hold "|", so it cannot blur where one label ends. An empty list gives an empty string.
std::wstring Labels(const std::vector<BreadcrumbSegment>& segments) {
    std::wstring text;
    for (const BreadcrumbSegment& s : segments) text += (text.empty() ? L"" : L"|") + s.Label;
    return text;
}
std::wstring Targets(const std::vector<BreadcrumbSegment>& segments) {
    std::wstring text;
    for (const BreadcrumbSegment& s : segments) text += (text.empty() ? L"" : L"|") + s.TargetPath;
    return text;
}
// The left edges are compared exactly, without tolerance: the fixed measurer and the gap of 14
// give whole numbers, which a float holds exactly.
std::vector<float> Lefts(const std::vector<BreadcrumbSegment>& segments) {
    std::vector<float> lefts;
    for (const BreadcrumbSegment& s : segments) lefts.push_back(s.X);
    return lefts;
}

// No unit of the text is half of a surrogate pair without its other half.
bool PairsWhole(const std::wstring& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
        const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
        // The end of the text is tested before the next unit is read, so a high half in last place
        // fails here. The next line does the same for a low half in first place.
        if (high && (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)) return false;
        if (low && (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF)) return false;
    }
    return true;
}

TEST(BreadcrumbTest, PathsBecomeSegments) {
    const std::wstring pc = kThisPcPath;
    struct Case {
        std::wstring Path;
        std::wstring Labels;
        std::wstring Targets;
    };
    const std::vector<Case> cases = {
        {L"C:\\Videos\\2024", L"My computer|Local disk (C:)|Videos|2024", pc + L"|C:\\|C:\\Videos|C:\\Videos\\2024"},
        {L"C:/Videos/2024", L"My computer|Local disk (C:)|Videos|2024", pc + L"|C:\\|C:\\Videos|C:\\Videos\\2024"},
        {L"C:\\\\Videos\\\\", L"My computer|Local disk (C:)|Videos", pc + L"|C:\\|C:\\\\Videos"},
        {L"\\\\server\\share\\movies", L"My computer|\\\\server\\share\\|movies",
         pc + L"|\\\\server\\share\\|\\\\server\\share\\movies"},
        {L"\\\\?\\C:\\Films", L"My computer|Local disk (C:)|Films", pc + L"|\\\\?\\C:\\|\\\\?\\C:\\Films"},
        {L"\\\\?\\UNC\\srv\\sh\\dir", L"My computer|\\\\?\\UNC\\srv\\sh\\|dir",
         pc + L"|\\\\?\\UNC\\srv\\sh\\|\\\\?\\UNC\\srv\\sh\\dir"},
        {L"\\\\?\\UNC\\", L"My computer|\\\\?\\UNC\\", pc + L"|\\\\?\\UNC\\"},
        {L"\\\\server", L"My computer|\\\\server", pc + L"|\\\\server"},
        {pc, L"My computer", pc},
        {L"films\\2024", L"films|2024", L"films|films\\2024"},
        {L"\\", L"My computer|\\", pc + L"|\\"},
        {L"C:", L"C:", L"C:"},
        {L"", L"", L""},
    };
    for (const Case& c : cases) {
        const std::vector<BreadcrumbSegment> segments = BuildBreadcrumb(c.Path);
        EXPECT_EQ(Labels(segments), c.Labels) << c.Path;
        EXPECT_EQ(Targets(segments), c.Targets) << c.Path;
    }
}

TEST(BreadcrumbTest, LayoutCollapsesDropsAndShortensToFit) {
    // Widths: "My computer" 119, "Local disk (C:)" 159, one letter 19, the ellipsis 19.
    struct Case {
        const char* What;
        std::wstring Path;
        float Available;
        std::wstring Labels;
        std::vector<float> Lefts;
    };
    // With gaps of 14, "fits" puts its lefts at 119 + 14 = 133, then 133 + 159 + 14 = 306. At 300
    // the row with "b" ends at 284; showing "a" too would end it at 317. At 100 the row with the
    // last three levels ends at 251, without "My computer" at 118, and without the ellipsis as
    // well at 85. For four labels in 200, the three gaps leave 158, or 39.5 each, and "My" plus
    // the ellipsis takes 39.
    const std::vector<Case> cases = {
        {"fits", L"C:\\Videos\\2024", 1000, L"My computer|Local disk (C:)|Videos|2024", {0, 133, 306, 389}},
        {"collapsed, as many levels as fit",
         L"C:\\a\\b\\c\\d\\e",
         300,
         L"My computer|\u2026|b|c|d|e",
         {0, 133, 166, 199, 232, 265}},
        {"collapsed to the last three, then leading ones dropped", L"C:\\a\\b\\c\\d\\e", 100, L"c|d|e", {0, 33, 66}},
        {"four levels never collapsed, labels cut to one cap",
         L"C:\\Movies\\Holidays",
         200,
         L"My\u2026|Lo\u2026|Mo\u2026|Ho\u2026",
         {0, 53, 106, 159}},
        {"narrower than the ellipsis", L"C:\\Movies\\Holidays", 18, L"", {}},
        {"no width", L"C:\\Movies", 0, L"", {}},
        {"no path", L"", 500, L"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<BreadcrumbSegment> segments = LayoutBreadcrumb(c.Path, c.Available, 14, kFixed);
        EXPECT_EQ(Labels(segments), c.Labels);
        EXPECT_EQ(Lefts(segments), c.Lefts);
        // back() on an empty vector is undefined, hence the guard. The last segment's right edge
        // bounds the whole row, because the lefts only grow.
        if (!segments.empty()) EXPECT_LE(segments.back().X + segments.back().Width, c.Available);
    }
    // The ellipsis leads to the deepest hidden level.
    EXPECT_EQ(LayoutBreadcrumb(L"C:\\a\\b\\c\\d\\e", 300, 14, kFixed)[1].TargetPath, L"C:\\a");
    // Asked to keep a single trailing level, the call still returns this path's four segments
    // whole.
    EXPECT_EQ(Labels(CollapseBreadcrumb(BuildBreadcrumb(L"C:\\a\\b"), 1)), L"My computer|Local disk (C:)|a|b");
}

TEST(BreadcrumbTest, LayoutSurvivesOddMeasurersAndPaths) {
    // Close to the longest path Windows accepts (32767 units): each pass adds three units, so
    // there are 10920 levels below the drive. Every label ends in half a pair.
    std::wstring longPath = L"C:";
    while (longPath.size() < 32760) longPath += L"\\d\xD83D";  // lone high surrogates
    const std::vector<BreadcrumbSegment> fitted = LayoutBreadcrumb(longPath, 500, 14, kFixed);
    ASSERT_FALSE(fitted.empty());
    EXPECT_LE(fitted.back().X + fitted.back().Width, 500);
    // The row is 119 + 14 + 19 + 14 + 8 x 29 + 7 x 14 = 496 wide; a ninth level would add 43 and
    // pass 500.
    EXPECT_EQ(fitted.size(), 10u);  // My computer, the ellipsis, the eight deepest levels (29 each)
    EXPECT_EQ(fitted[1].Label, L"\u2026");

    // Five segments of -1 with four gaps of 14 make 51, just over 50, so one is dropped and 38
    // remains. In the elision below, -1 is within the maximum of 1, so the text comes back uncut.
    const TextMeasurer failing = [](std::wstring_view) { return -1.0f; };
    // Negative widths still end: collapsed to five, the first dropped.
    EXPECT_EQ(LayoutBreadcrumb(L"C:\\a\\b\\c\\d\\e", 50, 14, failing).size(), 4u);
    EXPECT_EQ(ElideTextToWidth(L"abc", 1, failing), L"abc");
}

TEST(BreadcrumbTest, HitTestsSegmentsGapsAndOutside) {
    std::vector<BreadcrumbSegment> segments = {{L"a", L"", 0, 10}, {L"b", L"", 30, 10}};
    // Segment i answers 2i and the gap after it 2i + 1, with -1 outside the row. The tolerance of
    // 2 widens "a" to [-2, 12] and "b" to [28, 42], both ends included, which narrows the gap
    // between them.
    const std::vector<std::pair<float, int>> cases = {
        {-3, -1}, {-2, 0}, {5, 0}, {12, 0}, {12.5f, 1}, {27.5f, 1}, {28, 2}, {42, 2}, {43, -1},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(BreadcrumbHitTest(segments, x, 2), expected) << x;
    EXPECT_EQ(BreadcrumbHitTest({}, 0, 2), -1);
}

TEST(BreadcrumbTest, ElisionByMeasurerKeepsPairsWhole) {
    const std::wstring faces = L"\U0001F600\U0001F601\U0001F602\U0001F603";  // four pairs, eight units
    for (float maximum = 0; maximum <= 100; maximum += 1) {
        const std::wstring elided = ElideTextToWidth(faces, maximum, kFixed);
        SCOPED_TRACE(maximum);
        EXPECT_TRUE(PairsWhole(elided));
        if (!elided.empty()) EXPECT_LE(FixedWidth(elided), std::max(maximum, FixedWidth(L"\u2026")));
    }
    // Eight units measure exactly 89, so a text as wide as the maximum is not cut.
    EXPECT_EQ(ElideTextToWidth(faces, 89, kFixed), faces);
    EXPECT_EQ(ElideTextToWidth(faces, 18, kFixed), L"");
    EXPECT_EQ(ElideTextToWidth(faces, 19, kFixed), L"\u2026");
    // Three units and the ellipsis would measure 49 and fit in 58, but the third unit is the first
    // half of the second face, so the cut moves back to two.
    EXPECT_EQ(ElideTextToWidth(faces, 58, kFixed), faces.substr(0, 2) + L"\u2026");  // not 3 units
}

TEST(BreadcrumbTest, ElisionOnAMemoryDcFitsAndKeepsPairsWhole) {
    // Measuring text needs only a device context and its font, so the memory DC keeps its default
    // bitmap.
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Segoe UI");
    const HGDIOBJ previous = SelectObject(dc, font);
    const std::wstring text = L"ab\U0001F600cd\U0001F601\U0001F602ef\U0001F603gh\U0001F604";
    const float full = MeasureTextOnDc(dc, text);
    const float ellipsis = MeasureTextOnDc(dc, L"\u2026");
    ASSERT_GT(full, 0);
    // 32768 is the answer for a context that cannot measure, so a smaller width shows that the
    // font really was measured.
    ASSERT_LT(full, 32768);
    // The sweep runs from below zero to past the full width, so it meets all three outcomes:
    // empty, shortened and whole.
    for (float maximum = -1; maximum <= full + 1; maximum += 1) {
        SCOPED_TRACE(maximum);
        const std::wstring end = ElideTextEndOnDc(text, maximum, dc);
        const std::wstring middle = ElideTextMiddleOnDc(text, maximum, dc);
        for (const std::wstring& elided : {end, middle}) {
            EXPECT_TRUE(PairsWhole(elided));
            if (maximum >= full) {
                EXPECT_EQ(elided, text);
            } else if (maximum < ellipsis) {
                EXPECT_EQ(elided, L"");
            } else {
                EXPECT_LE(MeasureTextOnDc(dc, elided), maximum);
                EXPECT_NE(elided.find(L'\u2026'), std::wstring::npos);
            }
        }
        // Only in this range are both results non-empty and cut, which back() and the search for
        // the ellipsis rely on.
        if (maximum >= ellipsis && maximum < full) {
            EXPECT_EQ(end.back(), L'\u2026');
            EXPECT_EQ(text.compare(0, end.size() - 1, end, 0, end.size() - 1), 0);
            // The source text holds no ellipsis of its own, so the first one found is the cut, and
            // the rest splits into a head and a tail to match against the text's two ends.
            const std::size_t cut = middle.find(L'\u2026');
            const std::wstring head = middle.substr(0, cut);
            const std::wstring tail = middle.substr(cut + 1);
            EXPECT_EQ(text.compare(0, head.size(), head), 0);
            EXPECT_EQ(text.compare(text.size() - tail.size(), tail.size(), tail), 0);
            EXPECT_GE(head.size() + 1, tail.size());  // the head keeps the odd unit
        }
    }
    EXPECT_EQ(ElideTextEndOnDc(L"", 100, dc), L"");
    // The old font goes back first: GDI does not delete a font properly while it is selected into
    // a DC.
    SelectObject(dc, previous);
    DeleteObject(font);
    DeleteDC(dc);

    // A context that cannot measure counts every text as too wide.
    EXPECT_EQ(MeasureTextOnDc(nullptr, L"a"), 32768);
    // Even the ellipsis counts as 32768 wide here, more than the 1000 allowed, so nothing is left
    // to show.
    EXPECT_EQ(ElideTextEndOnDc(L"abc", 1000, nullptr), L"");
    EXPECT_EQ(ElideTextMiddleOnDc(L"abc", 1000, nullptr), L"");
}

class HeaderWindowTest : public testing::Test {
protected:
    void SetUp() override {
        // STATIC is a system class, so no registration is needed. The window is never shown; it
        // only supplies a real handle for the DPI and the device context.
        Window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 800, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(Window, nullptr);
    }
    void TearDown() override { DestroyWindow(Window); }

    BreadcrumbView View(bool library, LONG headerWidth) const {
        BreadcrumbView view;
        view.Window = Window;
        view.HeaderRect = {50, 10, 50 + headerWidth, 40};
        view.LibraryMode = library;
        view.CurrentFolder = L"C:\\Videos\\2024";
        view.LibraryTitle = L"Recently watched";
        view.Painter = [this](std::wstring_view text, UINT dpi, int scale) {
            LastDpi = dpi;
            LastScale = scale;
            return FixedWidth(text);
        };
        view.TextScalePercent = 125;
        return view;
    }

    HWND Window = nullptr;
    mutable UINT LastDpi = 0;
    mutable int LastScale = 0;
};

TEST_F(HeaderWindowTest, FolderAndLibraryHeaders) {
    // Folder: the fitted segments moved 11 pixels into the bar.
    const std::vector<BreadcrumbSegment> folder = UpdateBreadcrumb(View(false, 1000));
    EXPECT_EQ(Labels(folder), L"My computer|Local disk (C:)|Videos|2024");
    // The bar starts at 50, so the first left is 50 + 11 = 61, and the others are the plain
    // layout's 133, 306 and 389 plus 61.
    EXPECT_EQ(Lefts(folder), (std::vector<float>{61, 194, 367, 450}));
    EXPECT_EQ(LastDpi, 96u);
    EXPECT_EQ(LastScale, 125);

    // Library, 178 available: "Video Library" (139) leaves 25 for the title, cut to the
    // ellipsis; its width stays the whole title's.
    const std::vector<BreadcrumbSegment> library = UpdateBreadcrumb(View(true, 200));
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].Label, L"Video Library");
    // The expected path is looked up on the machine running the test, since the Videos folder
    // differs between users and systems.
    EXPECT_EQ(library[0].TargetPath, ProbeKnownFolderPath(FOLDERID_Videos));
    EXPECT_EQ(library[1].Label, L"\u2026");
    EXPECT_EQ(library[1].TargetPath, L"");
    EXPECT_EQ(library[1].X, 61 + 139 + 14);
    // The title has 16 units, so its width stays 169 although the ellipsis drawn for it takes 19.
    EXPECT_EQ(library[1].Width, FixedWidth(L"Recently watched"));
    // At most "Video Library" plus the gap: the title is left out.
    EXPECT_EQ(Labels(UpdateBreadcrumb(View(true, 175))), L"Video Library");

    BreadcrumbView none = View(false, 1000);
    none.CurrentFolder.clear();
    EXPECT_TRUE(UpdateBreadcrumb(none).empty());
    // Library mode does not depend on the current folder, so here it is the null window alone that
    // empties the result.
    none.Window = nullptr;
    none.LibraryMode = true;
    EXPECT_TRUE(UpdateBreadcrumb(none).empty());
}

TEST_F(HeaderWindowTest, WithoutThePainterTheFontMeasures) {
    BreadcrumbView view = View(true, 1000);
    // A negative width is the painter's refusal, which sends the measuring on to the window's own
    // device context and font.
    view.Painter = [](std::wstring_view, UINT, int) { return -1.0f; };
    const std::vector<BreadcrumbSegment> library = UpdateBreadcrumb(view);
    ASSERT_EQ(library.size(), 2u);
    EXPECT_GT(library[0].Width, 9 + 13);  // some pixels a letter, plus the allowance
    EXPECT_EQ(library[1].Label, L"Recently watched");
    const HDC dc = GetDC(Window);
    // The DC must hold the same font as the header used, or the two widths below would not agree.
    // A stock font is not deleted afterwards.
    const HGDIOBJ previous = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));  // the header's font without UiFont
    // An empty text has no pixels of its own, which leaves just the allowance of 9.
    EXPECT_EQ(MeasureGalleryText(Window, dc, L"", view.Painter, 100), 9);
    EXPECT_EQ(MeasureGalleryText(Window, dc, L"Video Library", view.Painter, 100), library[0].Width);
    SelectObject(dc, previous);
    ReleaseDC(Window, dc);
}

}  // namespace
