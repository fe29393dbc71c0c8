// The settings panel on a real, visible parent window that records the messages it gets
// and answers each settings change with SetAppearance, as the main window does: the card
// by pixels from the layer DIB per page and theme, hit bands at 96 and 144 dpi, keys and
// focus traversal as one table, pointer rows, wheel, life cycle and Destroy twice.
#include "PanelTestAccess.h"

#include "common/AppMessageIds.h"
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <gdiplus.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives a real settings panel through window messages and direct calls, then checks three
// outputs: the pixels kept by the push object, the panel's inner state read through Inside, and
// the messages its parent received. A command from the panel reaches ParentProc, which records it
// in g_parent, updates the settings there and hands them back before the panel's send returns. The
// window procedure and the fake shell and beep functions are plain callbacks, so they share
// globals that the fixture resets before each test. Tests usually call Open first, which lays out
// and shows the panel and then drops the messages this caused. The 144 dpi rows run in a child
// process that exits during static initialization.
struct Message {
    UINT Id;
    WPARAM W;
    LPARAM L;
    bool PanelShownThen;
};

// The parent's record, one test at a time.
struct ParentState {
    std::vector<Message> Messages;
    PlayerSettingsPanel* Answering = nullptr;
    AppearanceSettings Settings;
};
ParentState g_parent;

// Returns a copy, so a list taken at one point in a test does not grow when later steps send more
// messages.
std::vector<Message> SettingsMessages() {
    std::vector<Message> out;
    for (const Message& m : g_parent.Messages) {
        if (m.Id == WM_APP_SETTINGS_COMMAND || m.Id == WM_APP_SETTINGS_VISIBILITY) out.push_back(m);
    }
    return out;
}

// Plays the part of the owner's settings store: the value is taken as sent, without clamping, so a
// number outside the range would show up in the record and in the next appearance. Types without a
// case, such as the choice 1 or the file info command 26, are recorded but change no setting.
void ApplyValue(std::int32_t type, std::int32_t value) {
    AppearanceSettings& s = g_parent.Settings;
    switch (type) {
        case 3:
            s.UiOpacityPercent = value;
            break;
        case 4:
            s.UiSaturationPercent = value;
            break;
        case 5:
            s.UiColorPosition = value;
            break;
        case 9:
            s.UiScalePercent = value;
            break;
        default:
            break;
    }
}

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_SETTINGS_COMMAND || message == WM_APP_SETTINGS_VISIBILITY) {
        PlayerSettingsPanel* panel = g_parent.Answering;
        // Visibility is sampled while the message is being handled, which is what lets a test tell
        // a message sent before the window shows from one sent after. With no answering panel the
        // flag is false.
        g_parent.Messages.push_back({message, wParam, lParam, panel && IsWindowVisible(panel->PanelWindow())});
        if (message == WM_APP_SETTINGS_COMMAND && panel) {
            ApplyValue(static_cast<std::int32_t>(wParam), static_cast<std::int32_t>(lParam));
            // This runs inside the panel's own send, so SetAppearance re-enters the panel while it
            // is still handling the key or mouse message that caused the command.
            panel->SetAppearance(g_parent.Settings);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::vector<std::wstring> g_opened;
// ShellExecute reports success with a value above 32, so 42 stands for an opened link and a test
// sets a small value such as 2 to play a failure.
INT_PTR g_shellResult = 42;
int g_beeps = 0;
HINSTANCE WINAPI FakeShell(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT show) {
    // The whole call is folded into one string so that a single comparison covers every argument
    // but the window: parameters or a directory would append " +", a show mode other than
    // SW_SHOWNORMAL would append " !". A plain link therefore reads "open" and the address, with
    // nothing after it.
    g_opened.push_back(std::wstring(verb) + L" " + file + (parameters || directory ? L" +" : L"") +
                       (show == SW_SHOWNORMAL ? L"" : L" !"));
    return reinterpret_cast<HINSTANCE>(g_shellResult);
}
// Only the warning sound is counted; another beep type would leave g_beeps at its old value.
BOOL WINAPI FakeBeep(UINT type) {
    if (type == MB_ICONWARNING) ++g_beeps;
    return TRUE;
}

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This also clears Answering and restores the default settings, so messages sent during
        // Create are recorded but not answered.
        g_parent = {};
        g_opened.clear();
        g_beeps = 0;
        g_shellResult = 42;
        // A class name can be registered only once per process, so the static initializer does it
        // for the first test and the later ones reuse the atom. The assertion still runs in each
        // test, so a failed registration fails them all.
        static const ATOM registered = [] {
            WNDCLASSEXW c{};
            c.cbSize = sizeof(c);
            c.lpfnWndProc = &ParentProc;
            c.hInstance = GetModuleHandleW(nullptr);
            c.lpszClassName = L"Z9SettingsTestParent";
            return RegisterClassExW(&c);
        }();
        ASSERT_NE(registered, 0);
        Parent = CreateWindowExW(0, L"Z9SettingsTestParent", L"parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 30,
                                 1300, 760, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(Parent, nullptr);
        SettingsPanelEnvironment environment;
        environment.OpenLink = &FakeShell;
        environment.Beep = &FakeBeep;
        environment.Push = &Push;
        Panel = std::make_unique<PlayerSettingsPanel>(environment);
        ASSERT_TRUE(Panel->Create(Parent));
        g_parent.Answering = Panel.get();
    }
    void TearDown() override {
        // The order matters: with Answering cleared first, a message sent while the panel is being
        // destroyed is recorded without calling back into it, and the panel goes before the window
        // it was created on. Parent can be null here after a failed SetUp or when a test has
        // destroyed it itself.
        g_parent.Answering = nullptr;
        Panel.reset();
        if (Parent) DestroyWindow(Parent);
    }

    // Appearance and size are set before the panel is shown, so the first visible frame already
    // has the wanted theme and layout. Other values in g_parent.Settings are kept, and so are the
    // page, focus and scroll, which a test sets through Inside when it needs a known start.
    void Open(int width, int height, bool windowed, bool modern = true) {
        g_parent.Settings.Modern = modern;
        Panel->SetAppearance(g_parent.Settings);
        Panel->Resize(width, height, windowed);
        Panel->Show(true);
        // Showing sends a visibility message of its own; dropping it here lets tests count only
        // what their own steps cause.
        g_parent.Messages.clear();
    }
    // The reference points into the panel's own list, so a test that goes on to send input takes a
    // copy of the region first. An unknown type records a failure and yields an empty region,
    // which lets the test run on to its other checks.
    const SettingsHitRegion& Control(std::int32_t type) const {
        for (const SettingsHitRegion& c : Inside::Controls(*Panel)) {
            if (c.Type == type) return c;
        }
        ADD_FAILURE() << "no control " << type;
        static const SettingsHitRegion none;
        return none;
    }
    // The pixel at a point in layout units.
    std::uint32_t PixelAt(float x, float y) const {
        // Regions are kept in layout units while the DIB is in pixels. Both this and ClientPoint
        // round to the nearest pixel, so a click and a pixel read at the same layout point meet at
        // the same place.
        const float s = Inside::Scale(*Panel);
        return Push.At(static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)));
    }
    LPARAM ClientPoint(float x, float y) const {
        const float s = Inside::Scale(*Panel);
        return MAKELPARAM(static_cast<int>(std::lround(x * s)), static_cast<int>(std::lround(y * s)));
    }
    // Needed only for messages the panel posts; those it sends have arrived by the time
    // SendMessage returns. There is no TranslateMessage, so key messages dispatched here produce
    // no characters.
    void Pump() {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }

    HWND Parent = nullptr;
    // Declared before Panel because the panel's environment holds its address and members are
    // destroyed in reverse order: the panel goes first.
    KeepingPush Push;
    std::unique_ptr<PlayerSettingsPanel> Panel;
};

// The shift binds tighter than the mask, so this is (pixel >> shift) & 0xFF. For 0xE60A0E16 a
// shift of 24 gives 0xE6, 230, and a shift of 8 gives 0x0E, 14.
int Channel(std::uint32_t pixel, int shift) { return static_cast<int>(pixel >> shift & 0xFF); }
int Alpha(std::uint32_t p) { return Channel(p, 24); }
int Red(std::uint32_t p) { return Channel(p, 16); }
int Green(std::uint32_t p) { return Channel(p, 8); }
int Blue(std::uint32_t p) { return Channel(p, 0); }

// Pixels in the rectangle (layout units) that differ from `background`.
int Differing(const KeepingPush& push, float scale, float x, float y, float w, float h, std::uint32_t background) {
    int count = 0;
    for (int py = static_cast<int>(y * scale); py < static_cast<int>((y + h) * scale); ++py) {
        for (int px = static_cast<int>(x * scale); px < static_cast<int>((x + w) * scale); ++px) {
            if (push.At(px, py) != background) ++count;
        }
    }
    return count;
}

TEST_F(PanelTest, CardByPixelsPerPageAndTheme) {
    const struct Row {
        const char* Name;
        SettingsPage Page;
        bool Modern;
        std::uint32_t Card;  // premultiplied fill beside the content
    } rows[] = {
        {"interface modern", SettingsPage::Interface, true, 0xE60A0E16},
        {"interface classic", SettingsPage::Interface, false, 0xFF111820},
        {"playback", SettingsPage::Playback, true, 0xE60A0E16},
        {"shortcuts", SettingsPage::Shortcuts, true, 0xE60A0E16},
        {"about", SettingsPage::About, true, 0xE60A0E16},
        {"file info", SettingsPage::FileInfo, false, 0xFF111820},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The page is set before Open so that the frame drawn by showing the panel is already the
        // one under test.
        Inside::Page(*Panel) = row.Page;
        Open(1280, 720, true, row.Modern);
        ASSERT_EQ(Push.Width, 1280);
        ASSERT_EQ(Push.Height, 720);
        const int inset = Inside::TopInset(*Panel);
        ASSERT_GT(inset, 0);
        // These three samples pin the edge exactly: the last row above the inset is fully
        // transparent, while a few rows below it the scrim has an alpha of 9.
        EXPECT_EQ(Push.At(640, inset / 2), 0u) << "the band above the inset stays clear";
        EXPECT_EQ(Alpha(Push.At(4, inset + 4)), 9) << "the scrim below it";
        EXPECT_EQ(Alpha(Push.At(4, inset - 1)), 0);
        const float cx = Inside::CardX(*Panel), cy = Inside::CardY(*Panel);
        const float cw = Inside::CardWidth(*Panel), ch = Inside::CardHeight(*Panel);
        // Eight units in from the left edge is always margin: the column below is at most the
        // card's width less 42, so at least 21 units stay free on each side. The pixel serves as
        // the plain background for the text counts.
        const std::uint32_t card = PixelAt(cx + 8, cy + ch / 2);
        for (const int shift : {0, 8, 16, 24}) EXPECT_NEAR(Channel(card, shift), Channel(row.Card, shift), 2) << shift;
        EXPECT_EQ(Inside::Controls(*Panel).size() >= 6, true);
        const float column = std::min(cw - 42, 650.0f);
        const float columnX = cx + (cw - column) / 2;
        const float top = cy + SettingsContentTop(cw);
        switch (row.Page) {
            case SettingsPage::Interface: {
                const SettingsHitRegion& scale = Control(9);  // 100 of 70..107: thumb right of centre
                // The thumb sits at (100 - 70) / (107 - 70) = 30/37, about 0.81 of the track's
                // width.
                const float thumbX = scale.X + scale.Width * 30.0f / 37.0f;
                EXPECT_GT(Red(PixelAt(thumbX, scale.Y + 13)), Red(card) + 40) << "thumb";
                EXPECT_LT(Red(PixelAt(scale.X + scale.Width / 2, scale.Y + 3)), Red(card) + 10) << "above the track";
                // Classic keeps the six controls found on the Shortcuts page as well and adds its
                // own four, which makes 10; Modern adds 13.
                EXPECT_EQ(Inside::Controls(*Panel).size(), row.Modern ? 19u : 10u);
                break;
            }
            case SettingsPage::Playback: {
                const SettingsHitRegion& gpu = Control(17);  // the default choice: the checked dot
                const std::uint32_t dot = PixelAt(gpu.X + gpu.Width - 19, gpu.Y + 16.5f);
                EXPECT_GT(Green(dot), 200);
                EXPECT_LT(Red(dot), 130);
                const SettingsHitRegion& auto_ = Control(16);
                EXPECT_LT(Green(PixelAt(auto_.X + auto_.Width - 19, auto_.Y + 16.5f)), 200) << "no dot unchecked";
                // The output line is longer for libVLC's own output.
                const int custom = Differing(Push, Inside::Scale(*Panel), columnX, top + 251, column, 22, card);
                // Changing the output kind redraws at once, so the second count reads a new frame
                // over the same band.
                Panel->SetRendererStatus(true, false, false, false, false);
                const int native = Differing(Push, Inside::Scale(*Panel), columnX, top + 251, column, 22, card);
                EXPECT_GT(custom, 50);
                EXPECT_GT(native, custom + 50);
                // The panel is shared by all rows, so the flag is put back before the next page is
                // drawn.
                Panel->SetRendererStatus(false, false, false, false, false);
                break;
            }
            case SettingsPage::Shortcuts:
                EXPECT_GT(Differing(Push, Inside::Scale(*Panel), columnX, top, column, 30, card), 50);
                EXPECT_EQ(Inside::Controls(*Panel).size(), 6u);
                break;
            case SettingsPage::About: {
                const SettingsHitRegion& donate = Control(31);
                const std::uint32_t fill = PixelAt(donate.X + 12, donate.Y + 8);
                EXPECT_EQ(Alpha(fill), 255);
                EXPECT_NEAR(Red(fill), 247, 3);
                EXPECT_NEAR(Green(fill), 201, 3);
                EXPECT_NEAR(Blue(fill), 72, 3);
                break;
            }
            case SettingsPage::FileInfo:
                // Every value is empty: "Unavailable" under the name label.
                EXPECT_GT(Differing(Push, Inside::Scale(*Panel), columnX, top + 29 + 16, column, 21, card), 30);
                break;
        }
        Panel->Show(false);
    }
}

TEST_F(PanelTest, FocusRingIsDrawnAroundTheFocusedControl) {
    Open(1280, 720, true);
    // A copy, since the Tab key redraws the panel between the two reads of the same pixel.
    const SettingsHitRegion close = Control(21);
    const std::uint32_t before = PixelAt(close.X + 1, close.Y + 13);
    SendMessageW(Panel->PanelWindow(), WM_KEYDOWN, VK_TAB, 0);
    ASSERT_EQ(Inside::Focus(*Panel), 21);
    const std::uint32_t ring = PixelAt(close.X + 1, close.Y + 13);
    EXPECT_NE(ring, before);
    EXPECT_GT(Blue(ring), 200);
    EXPECT_GT(Green(ring), Red(ring));
}

TEST_F(PanelTest, FileTextsOfFullLengthWithTabsAndBidiMarksDraw) {
    std::wstring text(32767, L'a');
    // Only every seventh index is replaced: even ones, such as 0 and 14, get the right-to-left
    // override and odd ones, such as 7 and 21, a tab.
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = i % 2 ? L'\t' : L'\u202E';
    std::array<std::wstring, 18> texts;
    texts.fill(text);
    Panel->Resize(1280, 720, false);
    // Taken after Resize, so the difference of one belongs to ShowFileInfo alone: filling in the
    // texts, switching the page and showing the panel together push a single frame.
    const int pushes = Push.Count;
    Panel->ShowFileInfo(texts);
    EXPECT_EQ(Push.Count, pushes + 1);
    EXPECT_EQ(Inside::Page(*Panel), SettingsPage::FileInfo);
}

TEST_F(PanelTest, VisibilityMessagesBracketTheShowingAndTheHiding) {
    ASSERT_EQ(Inside::LayerBitmap(*Panel), nullptr) << "never shown, no bitmap";
    Panel->Show(false);
    EXPECT_TRUE(SettingsMessages().empty()) << "hiding a hidden panel sends nothing";
    Panel->Resize(800, 600, false);
    Panel->Show(true);
    // The second call finds the panel already shown and must send nothing, which is why two
    // messages are expected after three calls.
    Panel->Show(true);
    Panel->Show(false);
    const std::vector<Message> m = SettingsMessages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].Id, WM_APP_SETTINGS_VISIBILITY);
    EXPECT_EQ(m[0].W, 1u);
    EXPECT_FALSE(m[0].PanelShownThen) << "sent before the window shows";
    EXPECT_EQ(m[1].W, 0u);
    // The hiding is announced after the window has gone, the showing before it appears, so in
    // neither message does the parent see a visible panel.
    EXPECT_FALSE(m[1].PanelShownThen);
    EXPECT_NE(Inside::LayerBitmap(*Panel), nullptr);

    // A panel without a window ignores Show: it stays invisible and sends nothing, so the count is
    // still 2.
    PlayerSettingsPanel uncreated;
    uncreated.Show(true);
    EXPECT_FALSE(uncreated.IsVisible());
    EXPECT_EQ(SettingsMessages().size(), 2u);
}

TEST_F(PanelTest, SizesFromNothingToHugeDrawOrSkipWithoutLosingTheNextRender) {
    Open(800, 600, false);
    // An empty client is drawn as a single pixel rather than skipped.
    Panel->Resize(0, 0, false);
    EXPECT_EQ(Push.Width, 1);
    EXPECT_EQ(Push.Height, 1);
    const int pushes = Push.Count;
    // At four bytes a pixel, 32767 x 32767 needs 4,294,705,156 bytes, just under 2^32. The old
    // bitmap is gone and nothing is pushed, yet the panel must recover at the next usable size.
    Panel->Resize(32767, 32767, false);
    EXPECT_EQ(Inside::LayerBitmap(*Panel), nullptr) << "no 4 GiB bitmap";
    EXPECT_EQ(Push.Count, pushes);
    Panel->Resize(640, 480, true);
    EXPECT_EQ(Push.Count, pushes + 1);
    EXPECT_EQ(Push.Width, 640);
}

TEST_F(PanelTest, RendererStatusRendersOnlyForWhatTheCurrentPageShows) {
    Open(800, 600, false);
    int pushes = Push.Count;
    Panel->SetRendererStatus(false, false, false, false, false);
    EXPECT_EQ(Push.Count, pushes) << "unchanged";
    Panel->SetRendererStatus(false, true, false, false, false);
    EXPECT_EQ(Push.Count, pushes) << "not shown on the Interface page";
    Panel->SetRendererStatus(true, true, false, false, false);
    EXPECT_EQ(Push.Count, ++pushes) << "the output kind renders on any page";
    // Written straight into the state, which draws nothing, so the push counted next comes from
    // the changed third flag.
    Inside::Page(*Panel) = SettingsPage::Playback;
    Panel->SetRendererStatus(true, true, true, false, false);
    EXPECT_EQ(Push.Count, ++pushes);
}

TEST_F(PanelTest, DestroyTwiceShutsGdiplusDownOnce) {
    // The test holds its own GDI+ start beside the panel's. Starts are counted per process, so one
    // shutdown too many by the panel would take the library away from this holder, and the drawing
    // below would fail.
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR own = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&own, &input, nullptr), Gdiplus::Ok);
    Open(400, 300, false);
    const HWND window = Panel->PanelWindow();
    ASSERT_NE(Inside::GdiplusToken(*Panel), 0u);
    Panel->Destroy();
    EXPECT_EQ(Inside::GdiplusToken(*Panel), 0u);
    EXPECT_EQ(Panel->PanelWindow(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(Inside::LayerBitmap(*Panel), nullptr);
    Panel->Destroy();
    Panel.reset();  // the destructor's Destroy: nothing more
    {
        // The inner block ends the lifetime of the bitmap, graphics and brush before
        // GdiplusShutdown; GDI+ objects must not outlive it.
        Gdiplus::Bitmap bitmap(8, 8, PixelFormat32bppARGB);
        Gdiplus::Graphics graphics(&bitmap);
        Gdiplus::SolidBrush brush(Gdiplus::Color(255, 1, 2, 3));
        EXPECT_EQ(graphics.FillRectangle(&brush, 0, 0, 8, 8), Gdiplus::Ok) << "another user's GDI+ still runs";
        Gdiplus::Color colour;
        bitmap.GetPixel(4, 4, &colour);
        EXPECT_EQ(colour.GetValue(), 0xFF010203u);
    }
    Gdiplus::GdiplusShutdown(own);
}

TEST_F(PanelTest, ParentGoneFirstLeavesAPanelThatDoesNothing) {
    Open(400, 300, false);
    DestroyWindow(Parent);
    // Cleared so that TearDown does not destroy a handle that is no longer valid. The calls below
    // check only that the panel, its window gone with the parent, gets through them.
    Parent = nullptr;
    EXPECT_EQ(Panel->PanelWindow(), nullptr);
    Panel->Show(true);
    Panel->Resize(500, 400, false);
    Panel->Destroy();
}

// The hit bands for a panel on a client of the given size, as WM_NCHITTEST answers them.
struct HitRow {
    int Width, Height;
    bool Windowed;
    int X, Y;  // client pixels; negative: from the right or bottom edge
    // HTTRANSPARENT hands the mouse to the window beneath on the same thread, which is how the
    // parent gets its sizing border back; HTCLIENT keeps it for the panel.
    LRESULT Expected;
};

void ExpectHitBands(HWND parent, PlayerSettingsPanel& panel, const std::vector<HitRow>& rows) {
    for (const HitRow& row : rows) {
        panel.Resize(row.Width, row.Height, row.Windowed);
        // Negative coordinates count from the far edge: -7 at a width of 200 becomes 193.
        POINT point{row.X < 0 ? row.Width + row.X : row.X, row.Y < 0 ? row.Height + row.Y : row.Y};
        // WM_NCHITTEST carries screen coordinates, and the parent does not sit at the screen's
        // origin.
        ClientToScreen(panel.PanelWindow(), &point);
        const LRESULT hit = SendMessageW(panel.PanelWindow(), WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y));
        EXPECT_EQ(hit, row.Expected) << row.Width << "x" << row.Height << " at " << row.X << "," << row.Y;
    }
    (void)parent;
}

// At 96 dpi the border is 8 pixels; a 200 x 300 card spans 6.24..193.76 x 4.16..296.16.
const std::vector<HitRow> kHitRows96{
    {200, 300, false, 7, 150, HTTRANSPARENT},  // inside the card, in the border band
    {200, 300, false, 9, 150, HTCLIENT},         {200, 300, false, 193, 150, HTTRANSPARENT},  // the right band
    {200, 300, false, 191, 150, HTCLIENT},       {200, 300, false, 100, 294, HTTRANSPARENT},  // the bottom band
    {200, 300, false, 100, 290, HTCLIENT},       {200, 300, false, 100, 5, HTCLIENT},  // no top band in fullscreen
    {1280, 720, false, 114, 360, HTTRANSPARENT},  // beside the card (its left edge is 115.2 px)
    {1280, 720, false, 116, 360, HTCLIENT},      {1280, 720, false, 1165, 360, HTTRANSPARENT},  // its right edge is out
};

TEST_F(PanelTest, HitBandsAt96Dpi) {
    Open(400, 300, false);
    ExpectHitBands(Parent, *Panel, kHitRows96);
    // Windowed: the band above the card belongs to the command bar.
    Panel->Resize(1280, 720, true);
    // Read after the windowed Resize, because the rows below need the inset that belongs to that
    // size and mode.
    const int inset = Inside::TopInset(*Panel);
    ExpectHitBands(Parent, *Panel,
                   {{1280, 720, true, 640, inset - 1, HTTRANSPARENT}, {1280, 720, true, 640, inset + 20, HTCLIENT}});
}

// At 144 dpi the border is 12 pixels.
const bool kChild144 = [] {
    // In the ordinary test run this returns at once and the tests go on. In the child the rest
    // runs before main and ends in ExitProcess, so no test is ever started there.
    if (!z9test::ChildArguments(L"--settings-144")) return false;
    int failures = 0;
    {
        HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                      nullptr, nullptr);
        PlayerSettingsPanel panel;
        // Exit code 3 marks a setup that failed, including a process that did not get 144 dpi; 1
        // marks a wrong hit answer and 0 success.
        if (!parent || !panel.Create(parent) || GetDpiForWindow(parent) != 144) ExitProcess(3);
        panel.Show(true);
        // A 300 x 450 card spans 9.36..290.64 x 6.24..444.24 pixels.
        const std::vector<HitRow> rows{
            {300, 450, false, 11, 225, HTTRANSPARENT},  {300, 450, false, 13, 225, HTCLIENT},
            {300, 450, false, 289, 225, HTTRANSPARENT}, {300, 450, false, 286, 225, HTCLIENT},
            {300, 450, false, 150, 440, HTTRANSPARENT}, {300, 450, false, 150, 436, HTCLIENT}};
        // The bands start 12 pixels from each edge: on the right at 300 - 12 = 288, so 289 is in
        // and 286 is out; at the bottom at 450 - 12 = 438, so 440 is in and 436 is out.
        for (const HitRow& row : rows) {
            panel.Resize(row.Width, row.Height, row.Windowed);
            POINT point{row.X < 0 ? row.Width + row.X : row.X, row.Y < 0 ? row.Height + row.Y : row.Y};
            ClientToScreen(panel.PanelWindow(), &point);
            if (SendMessageW(panel.PanelWindow(), WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)) != row.Expected) {
                ++failures;
            }
        }
        // ExitProcess runs no destructors for locals, so the panel and its parent are taken down
        // by hand, in that order.
        panel.Destroy();
        DestroyWindow(parent);
    }
    ExitProcess(failures == 0 ? 0 : 1);
}();

TEST(PanelAt144Dpi, HitBandsScaleWithTheOwnersDpi) {
    // Starts at a value the child never exits with, so a code that was not filled in cannot pass
    // for success.
    DWORD code = 99;
    ASSERT_TRUE(z9test::RunChildAtDpi(L"--settings-144", 144, 60000, code));
    EXPECT_EQ(code, 0u);
}

// A sent WM_KEYDOWN does not change the thread's key state, so Shift has to be written there for
// code that asks GetKeyState, which reads the high bit, 0x80. The other keys are read first and
// written back unchanged.
void SetShift(bool down) {
    BYTE keys[256]{};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

TEST_F(PanelTest, KeysAndFocusTraversal) {
    const struct Row {
        const char* Name;
        SettingsPage Page;
        int Width, Height;
        std::int32_t Focus;
        float Scroll;
        UINT Key;
        bool Shift;
        std::int32_t FocusAfter;
        bool Ring;
        float ScrollAfter;            // -1: in view of the focused control, -2: the maximum
        std::int32_t Command, Value;  // 0: none sent
    } rows[] = {
        {"tab from none: close", SettingsPage::Interface, 1280, 720, 0, 0, VK_TAB, false, 21, true, 0, 0, 0},
        {"shift+tab from none: last", SettingsPage::Interface, 1280, 720, 0, 0, VK_TAB, true, 30, true, -1, 0, 0},
        {"shift+tab scrolls the last into view", SettingsPage::Interface, 1280, 300, 0, 0, VK_TAB, true, 30, true, -1,
         0, 0},
        {"tab scrolls back up to the first", SettingsPage::Interface, 1280, 300, 26, 150, VK_TAB, false, 1, true, 0, 0,
         0},
        {"tab after the last wraps", SettingsPage::Interface, 1280, 720, 30, 0, VK_TAB, false, 21, true, 0, 0, 0},
        {"tab to the first page control", SettingsPage::Interface, 1280, 720, 26, 120, VK_TAB, false, 1, true, 0, 0, 0},
        {"left steps a slider down", SettingsPage::Interface, 1280, 720, 3, 0, VK_LEFT, false, 3, true, 0, 3, 99},
        {"enter steps colour up by 10", SettingsPage::Interface, 1280, 720, 5, 0, VK_RETURN, false, 5, true, 0, 5, 10},
        {"right at the top stays", SettingsPage::Interface, 1280, 720, 3, 0, VK_RIGHT, false, 3, true, 0, 3, 100},
        {"right on a choice: ring only", SettingsPage::Interface, 1280, 720, 1, 0, VK_RIGHT, false, 1, true, 0, 0, 0},
        {"space on a choice acts", SettingsPage::Interface, 1280, 720, 1, 0, VK_SPACE, false, 1, true, 0, 1, 1},
        {"enter on a tab switches inside", SettingsPage::Interface, 1280, 720, 23, 50, VK_RETURN, false, 23, true, 0, 0,
         0},
        {"a focused type gone", SettingsPage::Interface, 1280, 720, 16, 0, VK_RETURN, false, 16, false, 0, 0, 0},
        {"down scrolls 60", SettingsPage::Interface, 1280, 300, 0, 0, VK_DOWN, false, 0, false, 60, 0, 0},
        {"page down past the end", SettingsPage::Playback, 1280, 300, 0, 0, VK_NEXT, false, 0, false, -2, 0, 0},
        {"up from 200", SettingsPage::Playback, 1280, 300, 0, 200, VK_UP, false, 0, false, 140, 0, 0},
        {"end", SettingsPage::Playback, 1280, 300, 0, 0, VK_END, false, 0, false, -2, 0, 0},
        {"home", SettingsPage::Playback, 1280, 300, 0, 100, VK_HOME, false, 0, false, 0, 0, 0},
        {"a short page does not scroll", SettingsPage::Shortcuts, 1920, 1080, 0, 0, VK_NEXT, false, 0, false, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Sliders step from the current value, so each row needs the defaults again: opacity goes
        // from 100 to 99 on the left key only if an earlier row has not already lowered it.
        g_parent.Settings = {};
        Inside::Page(*Panel) = row.Page;
        Open(row.Width, row.Height, true);
        Inside::Focus(*Panel) = row.Focus;
        Inside::FocusRing(*Panel) = false;
        Inside::ScrollOffset(*Panel) = row.Scroll;
        // Focus and scroll were written directly, so this render brings the control positions in
        // line with the scroll before the key is handled.
        Panel->Render();
        SetShift(row.Shift);
        SendMessageW(Panel->PanelWindow(), WM_KEYDOWN, row.Key, 0);
        // Released at once; otherwise the next row's Tab would go backwards.
        SetShift(false);
        EXPECT_EQ(Inside::Focus(*Panel), row.FocusAfter);
        EXPECT_EQ(Inside::FocusRing(*Panel), row.Ring);
        const float scroll = Inside::ScrollOffset(*Panel);
        if (row.ScrollAfter == -2) {
            // Without this check a page that cannot scroll would pass, with 0 equal to 0.
            EXPECT_GT(Inside::MaxScroll(*Panel), 0.0f);
            EXPECT_FLOAT_EQ(scroll, Inside::MaxScroll(*Panel));
        } else if (row.ScrollAfter == -1) {
            const SettingsHitRegion& c = Control(row.FocusAfter);
            const float top = Inside::ViewportTop(*Panel);
            // The control must lie wholly inside the viewport with a gap of about 6 units above
            // and below; the 0.1 less leaves room for float rounding.
            EXPECT_GE(c.Y, top + 5.9f);
            EXPECT_LE(c.Y + c.Height, top + Inside::ViewportHeight(*Panel) - 5.9f);
        } else {
            EXPECT_FLOAT_EQ(scroll, row.ScrollAfter);
        }
        const std::vector<Message> m = SettingsMessages();
        if (row.Command == 0) {
            EXPECT_TRUE(m.empty());
        } else {
            // A slider already at its end still sends its value, so the row for the right key at
            // the top expects one message with 100.
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].W, static_cast<WPARAM>(row.Command));
            EXPECT_EQ(m[0].L, row.Value);
        }
        Panel->Show(false);
    }
    // Escape closes: the hiding's message only.
    Open(800, 600, false);
    SendMessageW(Panel->PanelWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(Panel->IsVisible());
    ASSERT_EQ(SettingsMessages().size(), 1u);
    EXPECT_EQ(SettingsMessages()[0].Id, WM_APP_SETTINGS_VISIBILITY);
}

TEST_F(PanelTest, PressActsReleaseAddsNothingAndEachDragStepSendsOne) {
    Open(1280, 720, true);
    const HWND window = Panel->PanelWindow();
    const SettingsHitRegion modern = Control(1);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(modern.X + 10, modern.Y + 10));
    SendMessageW(window, WM_LBUTTONUP, 0, ClientPoint(modern.X + 10, modern.Y + 10));
    std::vector<Message> m = SettingsMessages();
    // One message after both press and release shows that the press alone acts.
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].W, 1u);
    EXPECT_EQ(m[0].L, 1);
    EXPECT_EQ(Inside::Focus(*Panel), 1);

    g_parent.Messages.clear();
    const SettingsHitRegion opacity = Control(3);
    const float y = opacity.Y + 12;
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(opacity.X + opacity.Width / 2, y));
    EXPECT_EQ(GetCapture(), window);
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(opacity.X - 200, y));  // past the left end
    // The pointer is also 300 units below the slider here: during a drag only the horizontal
    // position counts.
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(opacity.X + opacity.Width + 200, y + 300));
    SendMessageW(window, WM_LBUTTONUP, 0, ClientPoint(opacity.X + opacity.Width / 4, y));
    m = SettingsMessages();
    ASSERT_EQ(m.size(), 4u);
    // The track runs from 20 to 100, so the value is 20 + 80 times the fraction of the width: the
    // middle gives 60, beyond the ends 20 and 100, a quarter 40. The release sends too, at its own
    // position, which makes four. Points are rounded to whole pixels, hence the tolerance of 1.
    const LPARAM expected[] = {60, 20, 100, 40};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].W, 3u);
        EXPECT_NEAR(static_cast<double>(m[i].L), static_cast<double>(expected[i]), 1.0) << i;
    }
    EXPECT_EQ(Inside::Drag(*Panel), 0);
    EXPECT_NE(GetCapture(), window);

    // Losing the capture ends the drag: the next move changes nothing.
    g_parent.Messages.clear();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(opacity.X + 2, y));
    // Windows sends WM_CAPTURECHANGED from inside this call, so the drag has ended by the time it
    // returns. The one message counted below is the press.
    ReleaseCapture();
    EXPECT_EQ(Inside::Drag(*Panel), 0);
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, ClientPoint(opacity.X + opacity.Width, y));
    EXPECT_EQ(SettingsMessages().size(), 1u);

    // Beside every control: nothing.
    g_parent.Messages.clear();
    // Three units inside the card lies in its side margin, left of the content column.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(Inside::CardX(*Panel) + 3, y));
    EXPECT_TRUE(SettingsMessages().empty());
}

TEST_F(PanelTest, TabsCloseAndLinksActInsideThePanel) {
    Open(1280, 720, true);
    const HWND window = Panel->PanelWindow();
    const SettingsHitRegion about = Control(25);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(about.X + 5, about.Y + 5));
    EXPECT_EQ(Inside::Page(*Panel), SettingsPage::About);
    EXPECT_EQ(Inside::Focus(*Panel), 25);
    const struct {
        std::int32_t Type;
        const wchar_t* Opened;
    } links[] = {{28, L"open https://www.videolan.org/legal.html"},
                 {29, L"open https://apps.microsoft.com/search?query=Z9IzevaVuvida"},
                 {31, L"open https://www.videolan.org/contribute.html"}};
    for (const auto& link : links) {
        const SettingsHitRegion c = Control(link.Type);
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(c.X + 5, c.Y + 5));
        SendMessageW(window, WM_LBUTTONUP, 0, ClientPoint(c.X + 5, c.Y + 5));
        // Fatal on purpose, because back() on an empty vector is undefined.
        ASSERT_FALSE(g_opened.empty());
        EXPECT_EQ(g_opened.back(), link.Opened);
    }
    EXPECT_EQ(g_beeps, 0);
    g_shellResult = 2;  // file not found
    Panel->ActivateControl(28, 1);
    EXPECT_EQ(g_beeps, 1);
    EXPECT_TRUE(SettingsMessages().empty()) << "links, tabs and close are never sent";

    const SettingsHitRegion fileInfo = Control(26);
    // The request reaches the parent only once the queue is pumped, after the panel has finished
    // with the click.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(fileInfo.X + 5, fileInfo.Y + 5));
    EXPECT_TRUE(SettingsMessages().empty()) << "posted, not sent";
    Pump();
    ASSERT_EQ(SettingsMessages().size(), 1u);
    EXPECT_EQ(SettingsMessages()[0].W, 26u);
    EXPECT_EQ(SettingsMessages()[0].L, 0);

    const SettingsHitRegion close = Control(21);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, ClientPoint(close.X + 13, close.Y + 13));
    EXPECT_FALSE(Panel->IsVisible());
}

TEST_F(PanelTest, WheelScrollsInsideTheCardOnly) {
    Inside::Page(*Panel) = SettingsPage::Playback;
    Open(1280, 300, true);  // a low card: the page scrolls
    const HWND window = Panel->PanelWindow();
    POINT inCard{640, 200}, beside{20, 200};
    ClientToScreen(window, &inCard);
    ClientToScreen(window, &beside);
    // The delta travels as a signed 16-bit number in the high word, so it passes through WORD to
    // keep its sign. The position is in screen coordinates, unlike that of the button messages.
    const auto wheel = [&](short delta, POINT at) {
        SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(at.x, at.y));
    };
    wheel(-120, inCard);
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), 60);
    // Half a unit is scrolled per unit of delta, so a notch of 120 gives 60 and a delta of 1 gives
    // 0.5. Small steps from fine wheels add up instead of being rounded away.
    wheel(-1, inCard);
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), 60.5f);
    wheel(1, inCard);
    wheel(-120, beside);
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), 60);
    // The extremes of the 16-bit delta would scroll by about 16384 units; the offset is held
    // between 0 and the page's maximum.
    wheel(-32768, inCard);
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), Inside::MaxScroll(*Panel));
    wheel(32767, inCard);
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), 0);
    // Page controls move up with the scroll; the close button and the tabs stay.
    const SettingsHitRegion closeBefore = Control(21), choiceBefore = Control(16);
    wheel(-80, inCard);
    EXPECT_FLOAT_EQ(Control(21).Y, closeBefore.Y);
    EXPECT_FLOAT_EQ(Control(16).Y, choiceBefore.Y - 40);
}

TEST_F(PanelTest, AboutAndFileInfoResetScrollAndFocusWhileTheSettingsCommandKeepsThem) {
    Inside::Page(*Panel) = SettingsPage::Playback;
    Open(1280, 300, true);
    Inside::Focus(*Panel) = 17;
    Inside::FocusRing(*Panel) = true;
    // A delta of -120 scrolls 60 units, the offset that must survive the hiding and showing below.
    Panel->Scroll(-120);
    Panel->Show(false);
    Panel->Show(true);
    EXPECT_EQ(Inside::Focus(*Panel), 17);
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), 60);
    // Called while the panel is already open, so the reset cannot come from the showing itself.
    Panel->ShowAbout();
    EXPECT_EQ(Inside::Page(*Panel), SettingsPage::About);
    EXPECT_EQ(Inside::Focus(*Panel), 0);
    EXPECT_FALSE(Inside::FocusRing(*Panel));
    EXPECT_FLOAT_EQ(Inside::ScrollOffset(*Panel), 0);
}

}  // namespace
