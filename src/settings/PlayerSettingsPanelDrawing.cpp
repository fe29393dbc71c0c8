// The card's layout pass and its GDI+ painters (the layered path).
#include "settings/PlayerSettingsPanel.h"

#include "chrome/GlassDrawing.h"
#include "settings/SettingsPageTexts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>

using Gdiplus::Color;

// Draws the card and, in the same pass, rebuilds Controls, the list of regions that can be hit or
// focused. DrawGdiPlus paints the frame, close button and tabs, works out the viewport and scroll
// range, then runs the current page's function under a clip and a scroll offset. The painters
// register a region right where they draw a control, so picture and hit area share the same
// numbers. All coordinates are card units, before Scale. The card rectangle, client size, Scale
// and Page must be set before the pass.
void PlayerSettingsPanel::AddControl(std::int32_t type, float x, float y, float w, float h, std::int32_t minimum,
                                     std::int32_t maximum, bool slider) {
    Controls.push_back(SettingsHitRegion{type, x, y, w, h, minimum, maximum, slider});
}

// The radius follows the height up to a cap: at the 33 units PaintChoice passes, 0.45 of the
// height is 14.85 and the cap of 11 wins, while heights below about 24.4 get rounder ends in
// proportion.
void PlayerSettingsPanel::PaintButton(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, bool checked,
                                      float x, float y, float w, float h, bool withLabel) {
    PaintGlassPill(canvas, x, y, w, h, std::min(h * 0.45f, 11.0f), checked);
    if (withLabel) canvas.DrawLabel(label, x + 4.0f, y, w - 8.0f, h, 13.6f, checked, 1);
    AddControl(id, x, y, w, h);
}

// The row is centred in the card, not in the page's column: with a CardWidth of 600 the track is
// 330 wide and starts 135 right of CardX. Caption and value share the first 18 units and the track
// starts at y + 24, so knob and track fit the 40-unit spacing of the Interface page.
void PlayerSettingsPanel::PaintSlider(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, std::int32_t value,
                                      std::int32_t minimum, std::int32_t maximum, float y) {
    const float l = std::min(CardWidth - 54.0f, 330.0f);
    const float m = CardX + (CardWidth - l) / 2.0f;
    const float t = y + 24.0f;
    canvas.DrawLabel(label, m, y, l * 0.73f, 18.0f, 13.0f, true, 0);
    canvas.DrawLabel(std::to_wstring(value), m + l * 0.75f, y, l * 0.25f, 18.0f, 12.0f, true, 2);
    PaintGlassPill(canvas, m, t, l, 10.0f, 5.0f, false);
    // The lower bound of 1 avoids dividing by zero on an empty range, and the clamp keeps the knob
    // on the track when a value lies outside its limits. A toolbar scale of 90 in 70 to 107 gives
    // 20 / 37, about 0.54, which puts the knob's centre some 178 units along a 330-unit track.
    const double fraction = std::clamp(static_cast<double>(value - minimum) / std::max(1, maximum - minimum), 0.0, 1.0);
    const float f = static_cast<float>(fraction);
    if (id != static_cast<std::int32_t>(SettingsControlType::Color)) {
        canvas.FillRoundedRect(m + 2.0f, t + 2.0f, std::max(2.0f, (l - 4.0f) * f), 6.0f, 3.0f,
                               Color::MakeARGB(100, 212, 228, 242));
    } else {
        // Intersecting keeps the page's own clip in force, so stripes of a half-scrolled slider
        // stay inside the viewport. The saved state has to be restored afterwards, or the knob and
        // later controls would be cut to this narrow track.
        Gdiplus::Graphics& graphics = canvas.Target();
        const Gdiplus::GraphicsState state = graphics.Save();
        {
            std::unique_ptr<Gdiplus::GraphicsPath> clip(
                AddRoundedRectPathAnyRadius(m + 3.0f, t + 2.0f, l - 6.0f, 6.0f, 3.0f));
            if (clip) canvas.Keep(graphics.SetClip(clip.get(), Gdiplus::CombineModeIntersect));
        }
        // Each stripe is one unit wider than its step, 7.6 against 6.6 on a 330-unit track, so
        // that rounding leaves no gaps between neighbours. The clip trims what the last stripe
        // draws past the end.
        for (std::int32_t i = 0; i < 50; ++i) {
            canvas.FillRect(m + l * static_cast<float>(i) / 50.0f, t + 1.0f, 1.0f + l / 50.0f, 8.0f,
                            SettingsColorSliderColumn(i));
        }
        graphics.Restore(state);
    }
    PaintGlassPill(canvas, m + l * f - 7.0f, t - 2.0f, 14.0f, 14.0f, 7.0f, true);
    // The region is taller than the 10-unit track, reaching 8 above it and 6 below, which makes it
    // easier to grab. It carries the range and the slider flag, so a pointer position can be
    // turned back into a value.
    AddControl(id, m, t - 8.0f, l, 24.0f, minimum, maximum, true);
}

// The id picks the look: the listed ones are drawn as options with a green marker when checked,
// the donation link has its own gold colours, and the rest become plain buttons. An id added as an
// option must be put in this test to show the marker. Each branch registers its control exactly
// once.
void PlayerSettingsPanel::PaintChoice(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, bool checked,
                                      float x, float y, float w) {
    constexpr float h = 33.0f;
    const bool choiceStyle = (id >= 14 && id <= 18) || id == 33 || id == 34;
    if (choiceStyle) {
        PaintGlassPill(canvas, x, y, w, h, 11.0f, checked);
        if (checked) {
            canvas.FillRoundedRect(x, y, w, h, 11.0f, Color::MakeARGB(52, 21, 137, 77));
            canvas.StrokeRoundedRect(x + 1.0f, y + 1.0f, w - 2.0f, 31.0f, 10.0f, Color::MakeARGB(226, 57, 227, 139),
                                     1.6f);
            canvas.FillEllipse(x + w - 28.0f, y + 7.5f, 18.0f, 18.0f, Color::MakeARGB(54, 50, 238, 144));
            canvas.FillEllipse(x + w - 24.0f, y + 11.5f, 10.0f, 10.0f, Color::MakeARGB(250, 65, 238, 145));
        }
        // A checked label gives up 28 units for the marker: it ends at x + w - 32, four units
        // short of the halo that starts at x + w - 28.
        canvas.DrawLabel(label, x + 4.0f, y, checked ? w - 36.0f : w - 8.0f, h, 13.6f, checked, 1);
        AddControl(id, x, y, w, h);
        return;
    }
    if (id == static_cast<std::int32_t>(SettingsControlType::DonationLink)) {
        const bool hovered = HoverControl == id;
        // Being pressed also requires hover, so holding the button and moving off the link drops
        // the pressed colour as soon as HoverControl changes.
        const bool pressed = hovered && PressedControl == id;
        canvas.FillRoundedRect(x, y, w, h, 16.0f,
                               pressed   ? Color::MakeARGB(255, 218, 170, 35)
                               : hovered ? Color::MakeARGB(255, 255, 224, 116)
                                         : Color::MakeARGB(255, 247, 201, 72));
        canvas.StrokeRoundedRect(x + 1.0f, y + 1.0f, w - 2.0f, 31.0f, 15.0f, Color::MakeARGB(250, 255, 243, 184), 1.4f);
        canvas.DrawLabel(label, x + 3.0f, y, w - 6.0f, h, 13.6f, true, 1, Color::MakeARGB(255, 36, 32, 13));
        AddControl(id, x, y, w, h);
        return;
    }
    PaintButton(canvas, id, label, checked, x, y, w, h, true);
}

// The whole row is the hit area, not just the small box. The text shrinks with the row: a width of
// 450 keeps 12.5, 300 gives 271 / 370 of it, about 9.2, and widths under roughly 295 stay at the
// floor of 9.
void PlayerSettingsPanel::PaintCheckbox(SettingsCanvas& canvas, std::int32_t id, const wchar_t* label, bool checked,
                                        float x, float y, float w) {
    PaintGlassPill(canvas, x, y, w, 21.0f, 10.08f, checked);
    PaintGlassPill(canvas, x + 5.0f, y + 3.0f, 15.0f, 15.0f, 4.0f, checked);
    if (checked) {
        canvas.Line(x + 8.0f, y + 11.0f, x + 11.0f, y + 14.0f, Color::MakeARGB(225, 120, 200, 236), 1.8f);
        canvas.Line(x + 11.0f, y + 14.0f, x + 17.0f, y + 7.0f, Color::MakeARGB(225, 120, 200, 236), 1.8f);
    }
    canvas.DrawLabel(label, x + 25.0f, y, w - 29.0f, 21.0f, 12.5f * std::clamp((w - 29.0f) / 370.0f, 0.72f, 1.0f), true,
                     0);
    AddControl(id, x, y, w, 21.0f);
}

// The offset counts from the top of the page content, the same origin DrawGdiPlus hands to the
// pages. No region is added, so these fields take neither hits nor focus.
void PlayerSettingsPanel::PaintFileInfoField(SettingsCanvas& canvas, const wchar_t* label, const std::wstring& value,
                                             float x, float offset, float w) {
    const float top = CardY + SettingsContentTop(CardWidth) + offset;
    canvas.DrawLabel(label, x, top, w, 16.0f, 10.5f, true, 0);
    canvas.DrawLabel(FileInfoShownValue(value), x, top + 16.0f, w, 21.0f, 11.7f, false, 0);
}

// Scrolling relies on SettingsPageHeight, not on what is drawn here, so rows added or moved in
// either mode need that height to match or the end of the page cannot be reached.
void PlayerSettingsPanel::DrawInterfacePage(SettingsCanvas& canvas, float top, float columnX, float columnWidth) {
    const AppearanceSettings& a = Appearance;
    const float w = std::min(330.0f, columnWidth);
    const float x0 = CardX + (CardWidth - w) / 2.0f;
    // The two halves leave a gap of 10: at a width of 330 each button is 160 wide and the second
    // starts 170 after the first.
    PaintChoice(canvas, 1, L"Modern", a.Modern, x0, top, (w - 10.0f) / 2.0f);
    PaintChoice(canvas, 2, L"Classic", !a.Modern, x0 + (w + 10.0f) / 2.0f, top, (w - 10.0f) / 2.0f);
    if (!a.Modern) {
        canvas.DrawLabel(kClassicHint, columnX, top + 51.0f, columnWidth, 32.0f, 13.0f, true, 0);
        PaintSlider(canvas, 9, L"Toolbar scale", a.UiScalePercent, 70, 107, top + 95.0f);
        PaintCheckbox(canvas, 12, L"Smooth fullscreen transitions", a.SmoothFullscreenTransitions, columnX,
                      top + 153.0f, columnWidth);
        // Leaving here means the modern-only sliders and checkboxes get no regions either, so they
        // cannot be hit while the classic look is on.
        return;
    }
    PaintSlider(canvas, 3, L"Interface opacity", a.UiOpacityPercent, 20, 100, top + 42.0f);
    PaintSlider(canvas, 5, L"Interface color", a.UiColorPosition, 0, 1000, top + 82.0f);
    PaintSlider(canvas, 4, L"Saturation", a.UiSaturationPercent, 10, 100, top + 122.0f);
    PaintSlider(canvas, 6, L"Halo strength", a.UiHaloPercent, 0, 100, top + 162.0f);
    PaintSlider(canvas, 7, L"Matte glass strength", a.UiMatteGlassPercent, 0, 100, top + 202.0f);
    PaintSlider(canvas, 8, L"Dark mode", a.UiDarkModePercent, 0, 100, top + 242.0f);
    PaintSlider(canvas, 9, L"Toolbar scale", a.UiScalePercent, 70, 107, top + 282.0f);
    const float wo = std::min(CardWidth - 44.0f, 450.0f);
    const float xo = CardX + (CardWidth - wo) / 2.0f;
    PaintCheckbox(canvas, 10, L"Auto-hide interface in windowed mode", a.AutoHideWindowedUi, xo, top + 326.0f, wo);
    PaintCheckbox(canvas, 13, L"Remember Clean View (Tab)", a.RememberCleanView, xo, top + 351.0f, wo);
    PaintCheckbox(canvas, 12, L"Smooth fullscreen transitions", a.SmoothFullscreenTransitions, xo, top + 376.0f, wo);
    PaintCheckbox(canvas, 30, L"Adaptive glass for bright video", a.AdaptiveInterface, xo, top + 401.0f, wo);
}

void PlayerSettingsPanel::DrawPlaybackPage(SettingsCanvas& canvas, float top, float columnX, float columnWidth) {
    const AppearanceSettings& a = Appearance;
    canvas.DrawLabel(L"Video output", columnX, top, columnWidth, 28.0f, 15.0f, true, 0);
    // Each button is 6 narrower than its third of the column, so a 600-unit column gives 194-unit
    // buttons starting every 200.
    const float third = columnWidth / 3.0f - 6.0f;
    const auto gpu = static_cast<std::int32_t>(a.GPUChoice);
    PaintChoice(canvas, 16, L"Auto", gpu == 0, columnX, top + 35.0f, third);
    PaintChoice(canvas, 17, L"GPU", gpu == 1, columnX + columnWidth / 3.0f, top + 35.0f, third);
    PaintChoice(canvas, 18, L"iGPU", gpu == 2, columnX + 2.0f * columnWidth / 3.0f, top + 35.0f, third);
    PaintChoice(canvas, 14, L"RTX Video Super Resolution", a.VSRRequested, columnX, top + 92.0f, columnWidth);
    PaintChoice(canvas, 15, L"RTX Video HDR", a.RTXHDRRequested, columnX, top + 142.0f, columnWidth);
    canvas.DrawLabel(L"Audio output", columnX, top + 343.0f, columnWidth, 24.0f, 13.0f, true, 0);
    const float half = columnWidth / 2.0f - 6.0f;
    const auto audio = static_cast<std::int32_t>(a.AudioOutputMode);
    // A mode other than 1 or 2 leaves both audio choices unchecked.
    PaintChoice(canvas, 34, L"WASAPI (default)", audio == 2, columnX, top + 374.0f, half);
    PaintChoice(canvas, 33, L"WaveOut", audio == 1, columnX + columnWidth / 2.0f, top + 374.0f, half);
    // This is an action and holds no state, hence the constant false.
    PaintChoice(canvas, 32, L"Clear saved thumbnail cache", false, columnX, top + 425.0f,
                std::min(columnWidth, 330.0f));
    canvas.DrawLabel(kPlaybackNote, columnX, top + 194.0f, columnWidth, 37.0f, 12.0f, false, 0);
    const std::array<std::wstring, 3> lines =
        PlaybackStatusLines({NativeOutput, Fp16ScRgbReady, VsrActive, HdrFrameObserved, HdrUnavailable});
    // The lines start at 251, 275 and 299 and the last ends at 321, clear of the audio heading at
    // 343. A fourth line would run into it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        canvas.DrawLabel(lines[i], columnX, top + 251.0f + 24.0f * static_cast<float>(i), columnWidth, 22.0f, 11.5f,
                         false, 0);
    }
}

void PlayerSettingsPanel::DrawAboutPage(SettingsCanvas& canvas, float top, float columnX, float columnWidth) {
    const Gdiplus::ARGB kAboutText = Color::MakeARGB(245, 231, 240, 250);
    const AboutPageTexts& t = kAboutTexts;
    canvas.DrawLabel(t.Title, columnX, top, columnWidth, 38.0f, 20.0f, true, 0, kAboutText);
    canvas.DrawWrappedText(t.Subtitle, columnX, top + 44.0f, columnWidth, 24.0f, 12.5f, true);
    canvas.DrawLabel(t.Version, columnX, top + 67.0f, columnWidth, 18.0f, 11.5f, false, 0);
    canvas.DrawLabel(t.SupportHeading, columnX, top + 89.0f, columnWidth, 33.0f, 17.0f, true, 0, kAboutText);
    canvas.DrawWrappedText(t.SupportSentence, columnX, top + 147.0f, columnWidth, 65.0f, 13.0f, false);
    canvas.FillRect(columnX, top + 235.0f, columnWidth, 1.0f, Color::MakeARGB(85, 158, 187, 212));
    canvas.DrawLabel(t.OtherHeading, columnX, top + 276.0f, columnWidth, 22.0f, 11.5f, true, 0, kAboutText);
    canvas.DrawLabel(t.OtherName, columnX, top + 303.0f, columnWidth, 34.0f, 17.0f, true, 0, kAboutText);
    canvas.DrawWrappedText(t.OtherDescription, columnX, top + 343.0f, columnWidth, 96.0f, 12.7f, false);
    const float w = std::min(columnWidth, 310.0f);
    // The buttons are painted after the texts because two text boxes reach under them: the support
    // sentence's box runs to top + 212 and its button starts at top + 187, the description's runs
    // to top + 439 and the next button starts at top + 433.
    PaintChoice(canvas, 31, t.SupportButton, false, columnX, top + 187.0f, w);
    PaintChoice(canvas, 29, t.StoreButton, false, columnX, top + 433.0f, w);
    PaintChoice(canvas, 28, t.Licenses, false, columnX, top + 478.0f, w);
}

void PlayerSettingsPanel::DrawFileInfoPage(SettingsCanvas& canvas, float top, float columnX, float columnWidth) {
    canvas.DrawLabel(L"Current video", columnX, top, columnWidth, 32.0f, 17.0f, true, 0);
    const float half = (columnWidth - 14.0f) / 2.0f;
    for (const FileInfoField& field : kFileInfoFields) {
        // Half 0 spans the column, 2 is the right half, and other values fall to the left half.
        // With a 600-unit column a half is 293 wide and the right one starts at 307. Text indexes
        // FileInfo unchecked and must stay below 18.
        const float x = field.Half == 2 ? columnX + half + 14.0f : columnX;
        PaintFileInfoField(canvas, field.Label, FileInfo[field.Text], x, field.Offset,
                           field.Half == 0 ? columnWidth : half);
    }
}

void PlayerSettingsPanel::DrawGdiPlus(SettingsCanvas& canvas) {
    // Every pass starts the list afresh, so pointers and iterators into Controls do not outlive a
    // redraw.
    Controls.clear();
    const bool modern = Appearance.Modern;
    const float radius = modern ? 16.0f : 5.0f;
    canvas.FillRoundedRect(CardX, CardY, CardWidth, CardHeight, radius,
                           modern ? Color::MakeARGB(230, 11, 16, 25) : Color::MakeARGB(255, 17, 24, 32));
    canvas.StrokeRoundedRect(CardX + 1.0f, CardY + 1.0f, CardWidth - 2.0f, CardHeight - 2.0f, radius,
                             Color::MakeARGB(53, 255, 255, 255), canvas.HairlineWidth());
    if (modern)
        StrokeSettingsGlassHighlights(canvas, CardX + 1.0f, CardY + 1.0f, CardWidth - 2.0f, CardHeight - 2.0f, radius);
    canvas.DrawLabel(L"Settings", CardX + 22.0f, CardY + 10.0f, CardWidth - 44.0f, 35.0f, 14.6f, true, 0);

    const float closeX = CardX + CardWidth - 44.0f, closeY = CardY + 13.0f;
    PaintGlassPill(canvas, closeX, closeY, 26.0f, 26.0f, 13.0f, false);
    canvas.Line(closeX + 8.0f, closeY + 8.0f, closeX + 18.0f, closeY + 18.0f, Color::MakeARGB(235, 250, 250, 253),
                1.5f);
    canvas.Line(closeX + 18.0f, closeY + 8.0f, closeX + 8.0f, closeY + 18.0f, Color::MakeARGB(235, 250, 250, 253),
                1.5f);
    AddControl(static_cast<std::int32_t>(SettingsControlType::Close), closeX, closeY, 26.0f, 26.0f);

    const std::int32_t columns = SettingsTabColumns(CardWidth);
    // The loop index serves as tab position, name index and page number at once, so the names must
    // follow the numeric order of SettingsPage. The tabs take ids 22 to 26.
    for (std::int32_t i = 0; i < 5; ++i) {
        const SettingsRect tab = SettingsTabRect(CardX, CardY, CardWidth, i, columns);
        const bool current = i == static_cast<std::int32_t>(Page);
        PaintGlassPill(canvas, tab.Left, tab.Top, tab.Right - tab.Left, 34.0f, 11.0f, current);
        canvas.DrawLabel(kSettingsTabNames[static_cast<std::size_t>(i)], tab.Left + 4.0f, tab.Top,
                         tab.Right - tab.Left - 8.0f, 34.0f, 13.6f, current, 1);
        AddControl(22 + i, tab.Left, tab.Top, tab.Right - tab.Left, 34.0f);
    }

    // The close button and the five tabs make this 6. Regions from this index on belong to the
    // page and scroll, so a fixed control must be added before this line.
    FixedControlCount = Controls.size();
    const float contentTop = CardY + SettingsContentTop(CardWidth);
    ViewportTop = contentTop;
    // The page ends at the card's bottom edge or the client's, whichever comes first. With a
    // client of 900 pixels at scale 1.5, a card bottom of 580 and content from 120, the limits are
    // 592 and 571, leaving 451; a page 500 high could then scroll by 49.
    ViewportHeight = std::max(
        0.0f, std::min(static_cast<float>(ClientHeight) / Scale - 8.0f, CardY + CardHeight - 9.0f) - contentTop);
    MaxScroll = std::max(0.0f, SettingsPageHeight(Page, modern) - ViewportHeight);
    // The page, its mode or the window size may have changed since the offset was set, and an old
    // offset could otherwise show a shorter page scrolled past its end.
    ScrollOffset = std::clamp(ScrollOffset, 0.0f, MaxScroll);

    Gdiplus::Graphics& graphics = canvas.Target();
    const Gdiplus::RectF pageClip(CardX + 16.0f, contentTop, CardWidth - 32.0f, ViewportHeight);
    const float columnWidth = std::max(1.0f, std::min(CardWidth - 42.0f, 650.0f));
    const float columnX = CardX + (CardWidth - columnWidth) / 2.0f;
    {
        const Gdiplus::GraphicsState state = graphics.Save();
        // The clip is set before the translation, so it stays fixed while the content moves
        // beneath it; in the other order the viewport would scroll away with the page. Prepending
        // applies the offset in card units, ahead of the transform already in place.
        canvas.Keep(graphics.SetClip(pageClip, Gdiplus::CombineModeIntersect));
        canvas.Keep(graphics.TranslateTransform(0.0f, -ScrollOffset, Gdiplus::MatrixOrderPrepend));
        switch (Page) {
            case SettingsPage::Interface:
                DrawInterfacePage(canvas, contentTop, columnX, columnWidth);
                break;
            case SettingsPage::Playback:
                DrawPlaybackPage(canvas, contentTop, columnX, columnWidth);
                break;
            case SettingsPage::Shortcuts:
                for (std::size_t i = 0; i < kShortcutLines.size(); ++i) {
                    canvas.DrawLabel(kShortcutLines[i], columnX, contentTop + 32.0f * static_cast<float>(i),
                                     columnWidth, 30.0f, 12.5f, false, 0);
                }
                break;
            case SettingsPage::About:
                DrawAboutPage(canvas, contentTop, columnX, columnWidth);
                break;
            case SettingsPage::FileInfo:
                DrawFileInfoPage(canvas, contentTop, columnX, columnWidth);
                break;
        }
        graphics.Restore(state);
    }
    canvas.DrawLabel(kSettingsVersion, CardX + CardWidth - 185.0f, CardY + CardHeight - 29.0f, 168.0f, 20.0f, 11.2f,
                     false, 0);
    // The page functions register their regions without knowing the scroll, so the offset is taken
    // off here: with 40 scrolled, a control recorded at 300 is hit at 260, where it was drawn.
    // Regions scrolled out of the viewport stay in the list.
    for (std::size_t i = FixedControlCount; i < Controls.size(); ++i) Controls[i].Y -= ScrollOffset;

    if (!FocusRingVisible || Controls.empty()) return;
    const auto focused = std::find_if(Controls.begin(), Controls.end(),
                                      [&](const SettingsHitRegion& c) { return c.Type == FocusControl; });
    if (focused == Controls.end()) return;
    const bool pageContent = static_cast<std::size_t>(focused - Controls.begin()) >= FixedControlCount;
    // A control wholly above or below the viewport gets no ring; one partly in view gets a ring
    // cut by the same clip. No translation is needed, because the region's Y already has the
    // scroll taken off.
    if (pageContent && (focused->Y + focused->Height <= contentTop || focused->Y >= contentTop + ViewportHeight))
        return;
    const Gdiplus::GraphicsState state = graphics.Save();
    if (pageContent) canvas.Keep(graphics.SetClip(pageClip, Gdiplus::CombineModeIntersect));
    canvas.StrokeRoundedRect(focused->X + 1.0f, focused->Y + 1.0f, focused->Width - 2.0f, focused->Height - 2.0f, 8.0f,
                             Color::MakeARGB(235, 156, 215, 255), 2.0f);
    graphics.Restore(state);
}
