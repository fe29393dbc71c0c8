// The diagnostics display on a display of its own: its layout as tables (the pure
// placement with a chosen measurement, the real window at 96 dpi, 144 dpi in a child
// with LogPixels, other scales through the platform's DPI), and its picture. Under Wine
// a layered child never shows its pixels in place (they land at its client coordinates
// taken as screen coordinates, unblended), so the picture is read from the bitmap
// handed to UpdateLayeredWindow through the platform; GDI+ draws into the memory DC's
// 32-bpp DIB with its alpha, and finds "Consolas" through the prefix's replacement.
#include "diagnostics/DiagnosticsSession.h"
#include "diagnostics/HudLayout.h"

#include "ChildProcess.h"
#include "LogFileText.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The tests find the display by this name among the parent's children, so it has to equal the
// class name that the display registers.
constexpr wchar_t kHudClass[] = L"Z9IzevaVuvidaViewerDiagnostics";

// The real platform, with a chosen DPI, no screen or failing GDI+ on demand, counting
// screen DCs and keeping the last pushed picture (premultiplied 0xAARRGGBB).
class RecordingPlatform final : public DiagnosticsHudPlatform {
public:
    UINT Dpi = 0;  // 0: the window's own
    bool NoScreen = false;
    bool FailGdiplus = false;
    // Goes up for each DC handed out and down for each one returned, so zero after a call means
    // that none was left open.
    int OpenScreenDcs = 0;
    int Pushes = 0;
    int Width = 0;
    int Height = 0;
    // Holds only the latest picture; Width is also its row length, as 32-bit rows have no padding.
    std::vector<std::uint32_t> Pixels;

    UINT DpiForWindow(HWND window) override { return Dpi ? Dpi : DiagnosticsHudPlatform::DpiForWindow(window); }
    HDC GetScreenDc() override {
        if (NoScreen) return nullptr;
        HDC dc = DiagnosticsHudPlatform::GetScreenDc();
        // A failed request is not counted, since there is nothing to give back.
        if (dc) ++OpenScreenDcs;
        return dc;
    }
    void ReleaseScreenDc(HDC dc) override {
        --OpenScreenDcs;
        DiagnosticsHudPlatform::ReleaseScreenDc(dc);
    }
    // With the failure switched on, the real start is not reached, so no token is made that would
    // need a shutdown.
    bool StartGdiplus(ULONG_PTR& token) override { return !FailGdiplus && DiagnosticsHudPlatform::StartGdiplus(token); }
    bool PushLayered(HWND window, HDC screen, SIZE size, HDC source) override {
        DIBSECTION section{};
        const auto bitmap = static_cast<HBITMAP>(GetCurrentObject(source, OBJ_BITMAP));
        // GetObjectW fills a whole DIBSECTION only for a DIB section; another bitmap gives a
        // smaller size and is neither counted nor copied.
        if (GetObjectW(bitmap, sizeof(section), &section) == sizeof(section) && section.dsBm.bmBits) {
            ++Pushes;
            Width = size.cx;
            Height = size.cy;
            const auto* bits = static_cast<const std::uint32_t*>(section.dsBm.bmBits);
            // Copied before the real push, because the bitmap belongs to the caller and may be
            // gone afterwards. The cast makes the multiplication run in size_t.
            Pixels.assign(bits, bits + static_cast<std::size_t>(size.cx) * size.cy);
        }
        return DiagnosticsHudPlatform::PushLayered(window, screen, size, source);
    }
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// A top-level parent with a client of the given size, a session with its display, and
// diagnostics switched on (the display shown).
struct Hud {
    explicit Hud(int width = 1280, int height = 720, bool enable = true) {
        // The static local registers the class once per process, however many parents the tests
        // create.
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = ParentProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
            windowClass.lpszClassName = L"HudParent";
            return RegisterClassW(&windowClass);
        }();
        EXPECT_NE(atom, 0);
        // A popup without a frame has a client area equal to its window size, so the tests can use
        // width and height directly as client measures.
        Parent = CreateWindowExW(0, L"HudParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        Session.CreateHudWindow(Parent);
        // Looked up after creation and kept as a raw handle; it stays null when no display was
        // made.
        Window = FindWindowExW(Parent, nullptr, kHudClass, nullptr);
        if (enable) Session.ToggleFromHotkey();
        // Stands in for the parent's resize handling: the session is told the client size and does
        // the placement from it.
        Session.LayoutHud(width, height);
    }
    ~Hud() {
        // The session closes its own window while the parent still exists; destroying the parent
        // first would take the child with it.
        Session.Close();
        DestroyWindow(Parent);
    }
    // The display's rectangle in the parent's client coordinates.
    RECT Rect() const {
        RECT rect{};
        GetWindowRect(Window, &rect);
        // The RECT is passed as two points, its top left and bottom right corners, from screen to
        // client coordinates.
        MapWindowPoints(nullptr, Parent, reinterpret_cast<POINT*>(&rect), 2);
        return rect;
    }
    int Width() const { return Rect().right - Rect().left; }
    int Height() const { return Rect().bottom - Rect().top; }
    // SendMessageW returns after the display has handled the message, so a test can check the
    // effect on its next line.
    LRESULT Mouse(UINT message, int x, int y) { return SendMessageW(Window, message, 0, MAKELPARAM(x, y)); }

    // Declared before Session, which is built from it and goes on calling it; members are
    // destroyed in reverse order, so the platform outlives the session.
    RecordingPlatform Platform;
    DiagnosticsSession Session{Platform};
    HWND Parent = nullptr;
    HWND Window = nullptr;
};

std::wstring Lines(int count, const wchar_t* prefix = L"Line ") {
    std::wstring text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_wstring(i) + L" of the diagnostics text\r\n";
    return text;
}

struct PlacementRow {
    UINT Dpi;  // 0: the real one
    int ParentWidth;
    int ParentHeight;
    int X;
    int Y;
    // Only a lower limit, because the real height follows the installed font.
    int Width;
    int MinHeight;
};

// Rows at the window's real DPI and through the platform's DPI.
void ExpectPlacements(UINT realDpi, const std::vector<PlacementRow>& rows) {
    for (const PlacementRow& row : rows) {
        // The display stays hidden here: placement has to work without showing or drawing it.
        Hud hud(row.ParentWidth, row.ParentHeight, false);
        ASSERT_NE(hud.Window, nullptr);
        hud.Platform.Dpi = row.Dpi;
        if (row.Dpi == 0) {
            EXPECT_EQ(GetDpiForWindow(hud.Parent), realDpi);
        }
        // The constructor has already laid it out at the real DPI; this second layout applies the
        // row's DPI.
        hud.Session.LayoutHud(row.ParentWidth, row.ParentHeight);
        const RECT rect = hud.Rect();
        const std::string where = "dpi " + std::to_string(row.Dpi ? row.Dpi : realDpi) + ", client " +
                                  std::to_string(row.ParentWidth) + " x " + std::to_string(row.ParentHeight);
        EXPECT_EQ(rect.left, row.X) << where;
        EXPECT_EQ(rect.top, row.Y) << where;
        EXPECT_EQ(rect.right - rect.left, row.Width) << where;
        EXPECT_GE(rect.bottom - rect.top, row.MinHeight) << where;
        // The display is at least one pixel high, so the limit is 1 even if the parent's height
        // were 0.
        EXPECT_LE(rect.bottom, std::max(row.ParentHeight, 1)) << where;
        EXPECT_EQ(hud.Platform.OpenScreenDcs, 0) << where;
    }
}

}  // namespace

TEST(DiagnosticsHud, PlacementFollowsTheScaleTheMarginsAndTheMeasuredHeight) {
    // Text of 30 pixels per 12-pixel size, in proportion.
    const HudTextMeasure measure = [](float pixels, float) { return pixels * 2.5f; };
    // A measured height of zero means that measuring failed, and the placement must then fall back
    // to the estimate from the line count.
    const HudTextMeasure failing = [](float, float) { return 0.0f; };
    const struct {
        int W, H;
        float Scale;
        // An offset added to the default corner before limiting: -20 takes X from 12 to -8 and so
        // to 0, 30 takes Y from 82 to 112, and 90000 stops at 1280 - 1000 = 280.
        POINT Drag;
        const HudTextMeasure* Measure;
        int Lines;
        // The available height is the client's less the top 82 and a margin of 12, so 140 leaves
        // 46. Size 12 needs 18 + 30 = 48, hence 11. A client of 130 leaves 36, where even size 8
        // needs 38, so the smallest size and all the space are used. At scale 1.5 the full width
        // would be 1500, so it becomes 1280 - 2 x 18 = 1244.
        HudPlacement Expected;
    } rows[] = {
        {1280, 720, 1.0f, {0, 0}, &measure, 2, {12, 82, 1000, 48, 12.0f}},  // 18 + 30 = 48
        {1280, 720, 1.0f, {0, 0}, nullptr, 3, {12, 82, 1000, 66, 12.0f}},   // estimate 3 x 16 + 18
        {1280, 720, 1.0f, {0, 0}, &failing, 3, {12, 82, 1000, 66, 12.0f}},  // no height: estimate
        {1280, 130, 1.0f, {0, 0}, &measure, 2, {12, 82, 1000, 36, 8.0f}},   // nothing fits: all of it
        {1280, 140, 1.0f, {0, 0}, &measure, 2, {12, 82, 1000, 46, 11.0f}},  // 18 + 27.5 <= 46
        {40, 720, 1.0f, {0, 0}, nullptr, 1, {0, 82, 28, 48, 12.0f}},        // margin 0
        {10, 10, 1.0f, {0, 0}, nullptr, 1, {0, 0, 1, 1, 12.0f}},
        {0, 0, 1.0f, {0, 0}, nullptr, 1, {0, 0, 1, 1, 12.0f}},
        {1280, 720, 1.5f, {0, 0}, nullptr, 1, {18, 123, 1244, 72, 12.0f}},  // R(48 s) = 72
        {1280, 720, 2.5f, {0, 0}, nullptr, 1, {30, 205, 1220, 120, 12.0f}},
        {1280, 720, 0.75f, {0, 0}, nullptr, 1, {9, 62, 750, 36, 12.0f}},  // R(61.5) = 62
        {1280, 720, 1.0f, {90000, -90000}, nullptr, 1, {280, 0, 1000, 48, 12.0f}},
        {1280, 720, 1.0f, {-20, 30}, nullptr, 1, {0, 112, 1000, 48, 12.0f}},
    };
    for (const auto& row : rows) {
        const HudPlacement placement = ComputeHudPlacement({row.W, row.H, row.Scale, row.Drag, row.Lines}, row.Measure);
        const std::string where = std::to_string(row.W) + " x " + std::to_string(row.H) + " at " +
                                  std::to_string(row.Scale) + ", drag " + std::to_string(row.Drag.x);
        EXPECT_EQ(placement.X, row.Expected.X) << where;
        EXPECT_EQ(placement.Y, row.Expected.Y) << where;
        EXPECT_EQ(placement.Width, row.Expected.Width) << where;
        EXPECT_EQ(placement.Height, row.Expected.Height) << where;
        EXPECT_EQ(placement.FontSize, row.Expected.FontSize) << where;
    }
    // The scale is the DPI divided by 96, held between 0.75 and 2.5: 48 would be 0.5 and is
    // raised, 288 would be 3 and is lowered, 120 gives 1.25 unchanged.
    EXPECT_EQ(HudScale(0), 0.75f);
    EXPECT_EQ(HudScale(48), 0.75f);
    EXPECT_EQ(HudScale(288), 2.5f);
    EXPECT_EQ(HudScale(480), 2.5f);
    EXPECT_EQ(HudScale(120), 1.25f);
}

TEST(DiagnosticsHud, RealWindowSitsInsideItsParentAt96DpiAndThroughTheDpiSeam) {
    // DPI 0 takes the window's own value. 1 and 480 reach the two ends of the scale: at 0.75 the
    // left edge is 9 and the top 61.5, rounded to 62; at 2.5 they are 30 and 205.
    ExpectPlacements(96, {{0, 1280, 720, 12, 82, 1000, 48},
                          {0, 40, 720, 0, 82, 28, 48},
                          {0, 10, 720, 0, 82, 1, 48},
                          {0, 1, 1, 0, 0, 1, 1},
                          {1, 1280, 720, 9, 62, 750, 36},
                          {480, 1280, 720, 30, 205, 1220, 120}});
}

namespace {

// The child's part at 144 dpi: exit 0 when the real rows hold.
const bool kChildStarted = [] {
    // Runs while the program's globals are set up, before main. In the child process the placement
    // check happens here and the process ends, so the child does not run the other tests; a normal
    // run just gets false.
    if (z9test::ChildArguments(L"--hud-144")) {
        ExpectPlacements(144, {{0, 1280, 720, 18, 123, 1244, 72}, {0, 40, 720, 0, 123, 22, 72}});
        // The failures recorded by the expectations become the exit code, the one result that the
        // parent test checks.
        ExitProcess(testing::Test::HasFailure() ? 1 : 0);
    }
    return false;
}();

}  // namespace

TEST(DiagnosticsHud, RealWindowAt144DpiThroughLogPixels) {
    // A starting value that the child does not return, so an exit code left unset cannot pass for
    // success.
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--hud-144", 144, 60000, code));
    EXPECT_EQ(code, 0u);
}

TEST(DiagnosticsHud, CompactModeKeepsTheFirstSevenKeyLinesAndOnlyWhatCanShowIsMeasured) {
    std::wstring text = L"File: a.mp4\r\nAudio: x\r\n" + Lines(10, L"FPS: ") + L"RTX VSR: requested NO";
    // The heading and seven key lines make eight. Audio is no key line and is dropped; File and
    // FPS 0 to 5 fill the seven places, so the later FPS lines and the RTX VSR line are cut off.
    const std::vector<std::wstring> compact = SplitLines(BuildHudText(text, true));
    ASSERT_EQ(compact.size(), 8u);
    EXPECT_EQ(compact[0], L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS");
    EXPECT_EQ(compact[1], L"File: a.mp4");
    EXPECT_EQ(compact[7], L"FPS: 5 of the diagnostics text");
    // RTXVSR without the space is not recognised as a key line, while text after a known key, as
    // in the Resolution line, does no harm.
    EXPECT_EQ(BuildHudText(L"RTXVSR\nD3D11 Present\nResolution (5s): x\n", true),
              L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS\nD3D11 Present\nResolution (5s): x\n");
    EXPECT_EQ(BuildHudText(L"a\r\n", false), L"Z9 IZEVA VUVIDA   |   DIAGNOSTICS   Ctrl+Shift+I\na\r\n");
    // Splits at the line feed, removes one carriage return before it and drops lines that are then
    // empty. So two returns leave one: the third piece becomes a single return, and x keeps one.
    EXPECT_EQ(SplitLines(L"\r\n\n\r\r\nx\r\r\ny"), (std::vector<std::wstring>{L"\r", L"x\r", L"y"}));
    EXPECT_TRUE(SplitLines(std::wstring(1000, L'\n')).empty());

    // At scale 1 a 24-pixel width holds at most 11 characters and an 8-pixel height 3 lines.
    const std::wstring many(1000, L'\n');
    EXPECT_EQ(HudVisibleText(many, 24.0f, 8.0f, 1.0f, true), std::wstring(3, L'\n'));
    // With wrapping, one long line may fill the whole area: 3 lines of 11 characters keep 33 of
    // the 10000.
    EXPECT_EQ(HudVisibleText(std::wstring(10000, L'a'), 24.0f, 8.0f, 1.0f, true), std::wstring(33, L'a'));
    // Without wrapping each line is cut by itself: 16 letters become 11, and the lines after it
    // still show.
    EXPECT_EQ(HudVisibleText(L"abcdefghijklmnop\nqr\n", 24.0f, 8.0f, 1.0f, false), L"abcdefghijk\nqr\n");
    // With wrapping, the 16 letters take two of the three lines and qr the third, so st is left
    // out.
    EXPECT_EQ(HudVisibleText(L"abcdefghijklmnop\nqr\nst", 24.0f, 8.0f, 1.0f, true), L"abcdefghijklmnop\nqr\n");
    EXPECT_EQ(HudVisibleText(L"short\ntext", 924.0f, 626.0f, 1.0f, true), L"short\ntext");
}

namespace {

std::uint32_t Premultiplied(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    // Layered windows expect colours already multiplied by alpha. For alpha 42 and red 0x23, 35 x
    // 42 / 255 is 5.76, rounded to 6.
    const auto scale = [&](std::uint32_t c) { return static_cast<std::uint32_t>(std::lround(c * alpha / 255.0)); };
    return alpha << 24 | scale(red) << 16 | scale(green) << 8 | scale(blue);
}

// Each channel within `tolerance`.
::testing::AssertionResult Near(std::uint32_t actual, std::uint32_t expected, int tolerance) {
    // Takes the four bytes one at a time, blue first and alpha last, so that a difference in one
    // cannot hide in another.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>(actual >> shift & 0xFF);
        const int e = static_cast<int>(expected >> shift & 0xFF);
        if (std::abs(a - e) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof(text), "0x%08X, expected 0x%08X", actual, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

std::uint32_t Channel(std::uint32_t pixel, int shift) { return pixel >> shift & 0xFF; }

}  // namespace

TEST(DiagnosticsHud, PanelButtonsGlyphsAndTextAsPushedToTheLayeredWindow) {
    Hud hud;
    // The prefix maps "Consolas" to an installed family, so the text is measured and drawn.
    const Gdiplus::FontFamily consolas(L"Consolas");
    ASSERT_EQ(consolas.GetLastStatus(), Gdiplus::Ok);
    // Some text is needed before the styles are tried, so that the bright pixel count below has
    // something to find.
    hud.Session.SetHudText(Lines(3));
    ASSERT_GT(hud.Platform.Pushes, 0);
    const struct {
        bool Modern;
        // Opacity is limited before use: -5 must give the same panel as 20, and 500 the same as
        // 100. The classic style has its own, much denser fill.
        int Opacity;
        std::uint32_t Fill;
    } rows[] = {
        {true, 20, Premultiplied(42, 0x23, 0x27, 0x2C)},   {true, 50, Premultiplied(51, 0x23, 0x27, 0x2C)},
        {true, 100, Premultiplied(103, 0x23, 0x27, 0x2C)}, {true, -5, Premultiplied(42, 0x23, 0x27, 0x2C)},
        {true, 500, Premultiplied(103, 0x23, 0x27, 0x2C)}, {false, 50, Premultiplied(212, 0x05, 0x06, 0x07)},
    };
    for (const auto& row : rows) {
        // Reset for each row, so the check after the style change proves exactly one redraw.
        hud.Platform.Pushes = 0;
        hud.Session.SetHudStyle(row.Modern, row.Opacity);
        ASSERT_EQ(hud.Platform.Pushes, 1) << row.Opacity;
        const RecordingPlatform& p = hud.Platform;
        ASSERT_EQ(p.Width, 1000);
        ASSERT_GE(p.Height, 48);
        // A point near the lower right corner, below the buttons and right of the text, where only
        // the panel's fill is drawn.
        const std::uint32_t fill = p.At(p.Width - 30, p.Height - 10);
        EXPECT_TRUE(Near(fill, row.Fill, 1)) << "panel, opacity " << row.Opacity << " modern " << row.Modern;
        EXPECT_EQ(p.At(0, 0), 0u) << "the corner outside the rounded panel stays transparent";
        // Button faces: 0x18F0F2FC over the panel, at the top of each square, clear of its glyph.
        const std::uint32_t fillAlpha = fill >> 24;
        // Alpha of the face laid over the panel: its own 24 plus the part of the panel that shows
        // through. For a panel alpha of 42 that is 24 + 42 x 231 / 255 = 62, with the division
        // rounded down.
        const std::uint32_t faceAlpha = 0x18 + fillAlpha * (255 - 0x18) / 255;
        // Left edges of the two button squares, measured from the right side: at width 1000, hide
        // starts at 976 and compact at 954.
        const int hide = p.Width - 24;
        const int compact = hide - 22;
        for (const int left : {compact, hide}) {
            const std::uint32_t face = p.At(left + 9, 8);
            EXPECT_NEAR(static_cast<int>(Channel(face, 24)), static_cast<int>(faceAlpha), 2) << "face at " << left;
            EXPECT_GT(Channel(face, 16), Channel(fill, 16) + 15) << "face at " << left;
        }
        // Glyphs: the compact bar at y 15, the hide cross meeting at its centre.
        for (const POINT glyph : {POINT{compact + 9, 15}, POINT{hide + 9, 15}}) {
            std::uint32_t brightest = 0;
            // Takes the brightest of three rows, since smoothing may spread a thin line over its
            // neighbours.
            for (int dy = -1; dy <= 1; ++dy) brightest = std::max(brightest, Channel(p.At(glyph.x, glyph.y + dy), 16));
            EXPECT_GT(brightest, 0x90u) << "glyph at " << glyph.x;
        }
        EXPECT_LT(Channel(p.At(compact + 9, 21), 16), 0x90u) << "below the compact bar is face";
        // Text: bright pixels inside the text rectangle, none right of it.
        int bright = 0;
        // Leaves out the buttons' columns, so their glyphs do not count as text. The panel's red
        // stays far below 0xA0, so only drawn letters reach it.
        for (int y = 8; y < p.Height - 8; ++y) {
            for (int x = 10; x < p.Width - 66; ++x) bright += Channel(p.At(x, y), 16) > 0xA0;
        }
        EXPECT_GT(bright, 200) << "text drawn";
    }
}

TEST(DiagnosticsHud, CompactIsShorterAndTheButtonsCompactAndHide) {
    Hud hud;
    hud.Session.SetHudText(L"File: a.mp4\r\n" + Lines(30));
    const int full = hud.Height();
    // At width 1000 this is x 965, inside the compact button, which starts at 954; 12 from the
    // right is 988, inside the hide button.
    hud.Mouse(WM_LBUTTONDOWN, hud.Width() - 35, 15);
    EXPECT_NE(GetCapture(), hud.Window) << "a press on a button starts no drag";
    hud.Mouse(WM_LBUTTONUP, hud.Width() - 35, 15);
    // The button acts on the release, and the display is laid out again before the message
    // returns.
    EXPECT_LT(hud.Height(), full);
    EXPECT_TRUE(IsWindowVisible(hud.Window));
    hud.Mouse(WM_LBUTTONUP, hud.Width() - 12, 15);
    EXPECT_FALSE(IsWindowVisible(hud.Window));
    // The path is fetched first and the session closed before reading, so the log is complete when
    // its lines are compared.
    const std::wstring log = hud.Session.GetLogPath();
    hud.Session.Close();
    std::vector<std::wstring> found;
    for (const std::wstring& line : z9test::ReadLogLines(log)) {
        // Cuts off whatever stands before the tag, so the comparison does not depend on the start
        // of the line.
        if (line.find(L"DIAG_HUD | ") != std::wstring::npos) found.push_back(line.substr(line.find(L"DIAG_HUD")));
    }
    // An exact list, so it also shows that switching diagnostics on and closing the session write
    // no line with this tag.
    EXPECT_EQ(found, (std::vector<std::wstring>{L"DIAG_HUD | compact=1", L"DIAG_HUD | state=HIDDEN"}));
}

TEST(DiagnosticsHud, ADragFarOutsideStaysInsideAndKeepsItsOffset) {
    Hud hud;
    // The drag follows the real cursor and not the message's coordinates, which stay at 100, 10
    // throughout; the cursor therefore needs a known start.
    SetCursorPos(10, 10);
    hud.Mouse(WM_LBUTTONDOWN, 100, 10);
    ASSERT_EQ(GetCapture(), hud.Window);
    SetCursorPos(20000, 20000);  // Wine keeps the cursor on the screen's last pixel
    hud.Mouse(WM_MOUSEMOVE, 100, 10);
    RECT rect = hud.Rect();
    // The right and bottom edges stop at the client's edges, without the margin used for the
    // default place.
    EXPECT_EQ(rect.right, 1280);
    EXPECT_EQ(rect.bottom, 720);
    hud.Mouse(WM_LBUTTONUP, 100, 10);
    EXPECT_NE(GetCapture(), hud.Window);
    // The stored offset was not limited: a second drag back starts from all of it.
    POINT reached{};
    // The position is read back because the screen's size limits it; the expected values below are
    // worked out from what was really reached.
    GetCursorPos(&reached);
    hud.Mouse(WM_LBUTTONDOWN, 100, 10);
    SetCursorPos(reached.x - 1900, reached.y - 1000);
    hud.Mouse(WM_MOUSEMOVE, 100, 10);
    hud.Mouse(WM_LBUTTONUP, 100, 10);
    rect = hud.Rect();
    // The first drag stored the whole way from 10 to the reached point. With a last pixel of 1919
    // that gives 12 + 1909 - 1900 = 21; had the offset been cut to the visible 268, the second
    // drag would end at 0.
    EXPECT_EQ(rect.left, std::clamp(12 + static_cast<int>(reached.x) - 10 - 1900, 0, 280));
    EXPECT_EQ(rect.top, std::clamp(82 + static_cast<int>(reached.y) - 10 - 1000, 0, 720 - hud.Height()));
}

TEST(DiagnosticsHud, TextBeforeTheWindowWhileHiddenAndAfterClose) {
    Hud hud(1280, 720, false);
    hud.Session.SetHudText(Lines(20));  // logging off: not stored
    hud.Session.ToggleFromHotkey();
    // The height with the heading alone, as the earlier text was not stored; it is the measure for
    // the comparison below.
    const int oneLine = hud.Height();
    hud.Session.ToggleFromHotkey();  // hidden
    hud.Platform.Pushes = 0;
    // While the display is hidden but was switched on before, the text is stored without being
    // drawn, and showing it again brings it up.
    hud.Session.SetHudText(Lines(20));
    hud.Session.LayoutHud(1280, 720);
    EXPECT_EQ(hud.Platform.Pushes, 0) << "nothing is drawn while hidden";
    hud.Session.ToggleFromHotkey();
    EXPECT_GT(hud.Height(), oneLine + 100) << "the text stored while hidden shows";
    EXPECT_GT(hud.Platform.Pushes, 0);
    hud.Platform.Pushes = 0;
    // The same text as before, so there is nothing new to draw.
    hud.Session.SetHudText(Lines(20));
    EXPECT_EQ(hud.Platform.Pushes, 0) << "an unchanged text is not drawn again";
    hud.Session.Close();
    EXPECT_FALSE(IsWindow(hud.Window));
    // From here on each call comes after Close and must do nothing: no window is made again, no
    // picture pushed and no screen DC kept.
    hud.Session.SetHudText(L"after");
    hud.Session.LayoutHud(100, 100);
    hud.Session.ToggleCompact();
    hud.Session.SetHudStyle(false, 30);
    hud.Session.CreateHudWindow(hud.Parent);
    EXPECT_EQ(FindWindowExW(hud.Parent, nullptr, kHudClass, nullptr), nullptr);
    EXPECT_EQ(hud.Platform.Pushes, 0);
    EXPECT_EQ(hud.Platform.OpenScreenDcs, 0);
}

TEST(DiagnosticsHud, WithoutAScreenTheLineCountGivesTheHeightAndNothingIsDrawn) {
    Hud hud;
    // Switched on after the display exists, so only the measuring and drawing that follow find no
    // screen.
    hud.Platform.NoScreen = true;
    hud.Platform.Pushes = 0;
    hud.Session.SetHudText(L"a\nb\nc");
    // The heading and three lines make four lines of 16 pixels, plus 18 for the padding: 82.
    EXPECT_EQ(hud.Height(), 18 + 4 * 16);
    EXPECT_EQ(hud.Platform.Pushes, 0);
}

TEST(DiagnosticsHud, HugeAndEmptyTextsAndAClassAlreadyRegistered) {
    Hud first;
    std::wstring huge;
    while (huge.size() < 1000000) huge += L"Synchronous GPU HUD blur: requested, shaders=ready, frames=1\r\n";
    first.Session.SetHudText(huge);
    // The bottom edge stops one margin of 12 above the client's end, at 708.
    EXPECT_EQ(first.Rect().bottom, 720 - 12) << "a text that does not fit takes the whole height";
    first.Session.SetHudText(std::wstring(5000, L'\n'));
    // Blank lines may add nothing to the height, yet it does not fall below the minimum of 48.
    EXPECT_GE(first.Height(), 48);
    EXPECT_EQ(first.Platform.OpenScreenDcs, 0);
    // Created while the first display still exists, so its class is registered already and that
    // must count as success.
    Hud second;  // registers the class again
    EXPECT_NE(second.Window, nullptr);
    EXPECT_TRUE(IsWindowVisible(second.Window));
}

TEST(DiagnosticsHud, WithoutGdiplusThereIsNoDisplayAndLoggingGoesOn) {
    // Supplies the parent window; being declared first, it is destroyed after the failing platform
    // and its session.
    Hud hud;
    RecordingPlatform failing;
    failing.FailGdiplus = true;
    DiagnosticsSession session(failing);
    session.CreateHudWindow(hud.Parent);
    session.ToggleFromHotkey();
    session.SetHudText(L"text");
    session.LayoutHud(1280, 720);
    session.ToggleCompact();
    EXPECT_EQ(failing.Pushes, 0);
    // The search starts after the first session's display, which has the same parent and class and
    // would otherwise be found.
    EXPECT_EQ(FindWindowExW(hud.Parent, hud.Window, kHudClass, nullptr), nullptr);
    const std::wstring log = session.GetLogPath();
    // A log path exists although no display could be made, so switching on the log does not depend
    // on GDI+.
    ASSERT_FALSE(log.empty());
    session.Close();
    const std::vector<std::wstring> lines = z9test::ReadLogLines(log);
    ASSERT_FALSE(lines.empty());
    // Closing writes the final line, so finding it last shows that the log went on to a regular
    // end.
    EXPECT_NE(lines.back().find(L"SESSION | shutdown"), std::wstring::npos);
}
