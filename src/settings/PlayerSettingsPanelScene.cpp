// The composed card's Direct2D scene: one frame from the control table and content geometry
// the layout pass leaves, drawn by the painter and DirectWrite into the composition surface,
// then presented and committed.
#include "settings/PlayerSettingsPanel.h"

#include "settings/SettingsPageTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

using Microsoft::WRL::ComPtr;

namespace {

constexpr DWRITE_FONT_WEIGHT kRegular = DWRITE_FONT_WEIGHT_NORMAL;
constexpr DWRITE_FONT_WEIGHT kSemiBold = DWRITE_FONT_WEIGHT_SEMI_BOLD;
constexpr DWRITE_FONT_WEIGHT kBold = DWRITE_FONT_WEIGHT_BOLD;

// DirectWrite takes 32-bit lengths; a longer string is cut at the limit instead of wrapping round.
// The text must be non-null and terminated.
UINT32 TextLength(const wchar_t* text) {
    return static_cast<UINT32>(std::min<std::size_t>(std::wcslen(text), std::numeric_limits<UINT32>::max()));
}

// Creates a brush once and keeps it. Later calls return at once and ignore the colour arguments,
// so a brush slot must be used with a single colour. Direct2D brushes belong to the device that
// made them and must be dropped together with it.
HRESULT MakeBrush(ID2D1DeviceContext* context, ComPtr<ID2D1SolidColorBrush>& brush, int r, int g, int b, float alpha) {
    if (brush) return S_OK;
    const HRESULT hr = context->CreateSolidColorBrush(D2D1::ColorF(r / 255.0f, g / 255.0f, b / 255.0f, alpha),
                                                      brush.ReleaseAndGetAddressOf());
    if (FAILED(hr)) brush.Reset();
    return hr;
}

// One text format before scaling: its base size, its weight, and whether lines wrap. The position
// in a spec array is also the index of the finished format in its group.
struct FormatSpec {
    float Base;
    DWRITE_FONT_WEIGHT Weight;
    bool Wrap;
};

// Builds every format of the group when it is stale; the first failure leaves the group
// missing, so that the next frame tries again.
template <std::size_t N>
HRESULT EnsureGroup(IDWriteFactory* factory, const SettingsTextScale& scale, SettingsSceneFormatGroup<N>& group,
                    const FormatSpec (&specs)[N]) {
    // One missing format is enough to rebuild the whole group. BuiltFor holds the panel scale in
    // groups built here, whereas the title, tab and version groups store a font size in it.
    bool missing = false;
    for (const auto& format : group.Formats) missing = missing || !format;
    if (!SceneFormatsStale(missing, group.BuiltFor, scale.PanelScale)) return S_OK;
    for (std::size_t i = 0; i < N; ++i) {
        const HRESULT hr = CreateScaledTextFormat(factory, scale, specs[i].Base, specs[i].Weight, specs[i].Wrap,
                                                  group.Formats[i].ReleaseAndGetAddressOf());
        if (FAILED(hr)) {
            for (auto& format : group.Formats) format.Reset();
            return hr;
        }
    }
    // Recorded only after all N formats exist, so a failed rebuild is not mistaken for a finished
    // one at this scale.
    group.BuiltFor = scale.PanelScale;
    return S_OK;
}

// Gives 1.0 at 96 DPI and 1.5 at 144. A null window or a DPI of 0 counts as 96.
float DpiScaleOf(HWND window) {
    const UINT dpi = window ? GetDpiForWindow(window) : 0;
    return static_cast<float>(dpi ? dpi : 96) / 96.0f;
}

}  // namespace

// Text uses the DPI of the panel's own window, while ScenePaintContext takes the owner's.
SettingsTextScale PlayerSettingsPanel::SceneTextScale() const { return {Scale, DpiScaleOf(Window)}; }

// Collects what the painter needs for one frame. The panel's scale is split into a DPI part and a
// layout part whose product is the panel scale again while neither limit applies: at 144 DPI with
// Scale 1.2 they are 1.5 and 0.8. With Scale 0.6 the layout part would be 0.4 and is raised to
// 0.52.
SettingsPaintContext PlayerSettingsPanel::ScenePaintContext() const {
    SettingsPaintContext context;
    context.Scale = std::clamp(DpiScaleOf(OwnerWindow), 0.75f, 3.0f);
    context.LayoutFactor = std::clamp(Scale / context.Scale, 0.52f, 1.0f);
    const RECT card = CardPixelRect();
    context.CardRect = D2D1::RectF(static_cast<float>(card.left), static_cast<float>(card.top),
                                   static_cast<float>(card.right), static_cast<float>(card.bottom));
    context.Modern = Appearance.Modern ? 1 : 0;
    context.GlassActive = GlassActive ? 1 : 0;
    context.ColorPosition = Appearance.UiColorPosition;
    context.SaturationPercent = Appearance.UiSaturationPercent;
    context.DarkModePercent = Appearance.UiDarkModePercent;
    context.HaloPercent = Appearance.UiHaloPercent;
    context.MatteGlassPercent = Appearance.UiMatteGlassPercent;
    return context;
}

// Turns layout units into pixels. Text formats are already scaled when they are created, so just
// the positions pass through here.
D2D1_RECT_F PlayerSettingsPanel::ScenePixels(float left, float top, float right, float bottom) const {
    return D2D1::RectF(left * Scale, top * Scale, right * Scale, bottom * Scale);
}

// Draws and presents one frame, and returns true only after the commit succeeded. The pixels must
// be premultiplied BGRA rows covering just the clipped card, packed without padding, because the
// upload uses a row pitch of card width times 4.
bool PlayerSettingsPanel::DrawD2D(const void* pixels, std::int32_t width, std::int32_t height) {
    if (!CompositionActive || !Composition || !Composition->D2DContext || !pixels) return false;
    if (!ResizeSettingsComposition(width, height)) return false;
    SettingsComposition& c = *Composition;
    const RECT card = CardPixelRect();
    // Clips the card to the surface. Right and bottom are held at or above left and top, so the
    // size can't go negative: on a surface 800 wide, a card from -10 to 900 becomes 0 to 800.
    const LONG left = std::clamp<LONG>(card.left, 0, width);
    const LONG top = std::clamp<LONG>(card.top, 0, height);
    const LONG right = std::clamp<LONG>(card.right, left, width);
    const LONG bottom = std::clamp<LONG>(card.bottom, top, height);
    // An empty card (a minimised window) has nothing to present.
    if (right == left || bottom == top) return false;
    const auto cardWidth = static_cast<UINT32>(right - left);
    const auto cardHeight = static_cast<UINT32>(bottom - top);
    // A Direct2D bitmap can't change size, so a new card size needs a new bitmap. At an unchanged
    // size it is reused and just refilled.
    if (c.ControlsBitmap) {
        const D2D1_SIZE_U size = c.ControlsBitmap->GetPixelSize();
        if (size.width != cardWidth || size.height != cardHeight) c.ControlsBitmap.Reset();
    }
    if (!c.ControlsBitmap) {
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
            96.0f, 96.0f);
        if (const HRESULT hr = c.D2DContext->CreateBitmap(D2D1::SizeU(cardWidth, cardHeight), nullptr, 0, &properties,
                                                          c.ControlsBitmap.GetAddressOf());
            FAILED(hr)) {
            c.ControlsBitmap.Reset();
            return CompositionStepFailed(L"CreateSettingsControlsBitmap", hr);
        }
    }
    if (const HRESULT hr = c.ControlsBitmap->CopyFromMemory(nullptr, pixels, cardWidth * 4); FAILED(hr)) {
        return CompositionStepFailed(L"UploadSettingsControlsBitmap", hr);
    }
    const SettingsTextScale text = SceneTextScale();
    // This size is the key that tells whether the title format is stale. Its base of 14.6 must
    // stay equal to the one passed to CreateScaledTextFormat below, or a change of size could go
    // unnoticed.
    const float titleSize = SettingsFontSize(14.6f, Scale, text.DpiScale);
    if (SceneFormatsStale(!c.Formats.Title.Formats[0], c.Formats.Title.BuiltFor, titleSize)) {
        if (const HRESULT hr = CreateScaledTextFormat(c.WriteFactory.Get(), text, 14.6f, kBold, false,
                                                      c.Formats.Title.Formats[0].ReleaseAndGetAddressOf());
            FAILED(hr)) {
            return CompositionStepFailed(L"SettingsTitleTextFormat", hr);
        }
        c.Formats.Title.BuiltFor = titleSize;
    }
    // This brush serves more than the title: the version text and everything drawn through
    // DrawSceneText use it too, so it has to exist before the layers are drawn.
    if (const HRESULT hr = MakeBrush(c.D2DContext.Get(), c.Brushes.Title, 239, 245, 252, 242.0f / 255.0f); FAILED(hr)) {
        return CompositionStepFailed(L"SettingsTitleBrush", hr);
    }

    // Taken once per frame, so that the painter calls of this frame work from the same settings.
    SceneContext = ScenePaintContext();
    c.D2DContext->SetTarget(c.TargetBitmap.Get());
    c.D2DContext->SetTransform(D2D1::Matrix3x2F::Identity());
    c.D2DContext->BeginDraw();
    // Starts fully transparent, so nothing left in the target shows around the card.
    c.D2DContext->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
    const D2D1_RECT_F destination = D2D1::RectF(static_cast<float>(left), static_cast<float>(top),
                                                static_cast<float>(right), static_cast<float>(bottom));
    const SceneFailure failure = DrawSceneLayers(width, destination);
    // EndDraw has to close BeginDraw even when a layer failed. It also reports errors from calls
    // such as DrawText, which return nothing themselves.
    const HRESULT ended = c.D2DContext->EndDraw();
    // A layer's own failure is reported ahead of EndDraw's. If it carries no name for the step,
    // the general draw label is used.
    if (failure.Reason) return CompositionStepFailed(failure.Reason, failure.Result);
    if (FAILED(failure.Result)) return CompositionStepFailed(L"SettingsD2DDraw", failure.Result);
    if (FAILED(ended)) return CompositionStepFailed(L"SettingsD2DDraw", ended);
    // A failed draw has returned by now, so an incomplete frame is not presented. The sync
    // interval of 0 means no wait for the vertical blank.
    if (const HRESULT hr = c.SwapChain->Present(0, 0); FAILED(hr)) {
        return CompositionStepFailed(L"SettingsSwapChainPresent", hr);
    }
    // DirectComposition changes take effect on commit, so this comes last.
    if (const HRESULT hr = c.CompositionDevice->Commit(); FAILED(hr)) {
        return CompositionStepFailed(L"SettingsDCompCommit", hr);
    }
    return true;
}

// Draws the layers from back to front: page background, uploaded controls, title, tabs, close
// button, clipped page, focus ring, version text. It must run between BeginDraw and EndDraw, after
// DrawD2D has made the bitmap, the title format and the title brush. A returned Reason names the
// failed step.
PlayerSettingsPanel::SceneFailure PlayerSettingsPanel::DrawSceneLayers(std::int32_t width,
                                                                       const D2D1_RECT_F& controlsRect) {
    SettingsComposition& c = *Composition;
    ID2D1DeviceContext* context = c.D2DContext.Get();
    ChromePainter& painter = c.Painter;
    if (const HRESULT hr = painter.DrawSettingsPage(SceneContext); FAILED(hr)) return {hr};
    // The bitmap has the same pixel size as the destination, so it is copied without stretching.
    context->DrawBitmap(c.ControlsBitmap.Get(), &controlsRect, 1.0f, D2D1_INTERPOLATION_MODE_LINEAR, nullptr);
    context->DrawText(L"Settings", 8, c.Formats.Title.Formats[0].Get(),
                      ScenePixels(CardX + 22.0f, CardY + 10.0f, CardX + CardWidth - 22.0f, CardY + 45.0f),
                      c.Brushes.Title.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);

    const SettingsTextScale text = SceneTextScale();
    const float tabSize = SettingsFontSize(13.6f, Scale, text.DpiScale);
    SettingsSceneFormatGroup<2>& tabs = c.Formats.Tabs;
    // The two formats are a pair, index 0 for ordinary tabs and 1 for the active one. If either
    // can't be created both are dropped, so the next frame builds the pair again.
    if (SceneFormatsStale(!tabs.Formats[0] || !tabs.Formats[1], tabs.BuiltFor, tabSize)) {
        HRESULT hr =
            CreateTabTextFormat(c.WriteFactory.Get(), tabSize, kRegular, tabs.Formats[0].ReleaseAndGetAddressOf());
        if (SUCCEEDED(hr)) {
            hr =
                CreateTabTextFormat(c.WriteFactory.Get(), tabSize, kSemiBold, tabs.Formats[1].ReleaseAndGetAddressOf());
        }
        if (FAILED(hr)) {
            tabs.Formats[0].Reset();
            tabs.Formats[1].Reset();
            return {hr, L"SettingsTabTextFormat"};
        }
        tabs.BuiltFor = tabSize;
    }
    if (const HRESULT hr = MakeBrush(context, c.Brushes.Tab, 239, 245, 252, 0.72f); FAILED(hr)) {
        return {hr, L"SettingsTabTextBrush"};
    }
    if (const HRESULT hr = MakeBrush(context, c.Brushes.ActiveTab, 239, 245, 252, 0.98f); FAILED(hr)) {
        return {hr, L"SettingsActiveTabTextBrush"};
    }
    const auto current = static_cast<std::int32_t>(Page);
    // Types 22 to 26 belong to tabs 0 to 4, the same mapping ActivateControl reverses. These rows
    // all go down before the names, so no row can cover a name.
    for (std::int32_t i = 0; i < 5; ++i) {
        if (const HRESULT hr = DrawSceneControl(22 + i, L"", i == current, false); FAILED(hr)) return {hr};
    }
    const std::int32_t columns = SettingsTabColumns(CardWidth);
    for (std::int32_t i = 0; i < 5; ++i) {
        // The name's rectangle is worked out from the card's geometry, not taken from the control
        // table. An inset of 4 units on each side keeps text off the tab's edges.
        const SettingsRect tab = SettingsTabRect(CardX, CardY, CardWidth, i, columns);
        const wchar_t* name = kSettingsTabNames[static_cast<std::size_t>(i)];
        const bool active = i == current;
        context->DrawText(name, TextLength(name), tabs.Formats[active ? 1 : 0].Get(),
                          ScenePixels(tab.Left + 4.0f, tab.Top, tab.Right - 4.0f, tab.Bottom),
                          active ? c.Brushes.ActiveTab.Get() : c.Brushes.Tab.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP,
                          DWRITE_MEASURING_MODE_NATURAL);
    }

    const auto close = static_cast<std::int32_t>(SettingsControlType::Close);
    if (const SettingsHitRegion* button = FindControl(close)) {
        const bool hovered = HoverControl == close;
        const HRESULT hr = painter.DrawSettingsCloseButton(
            SceneContext, ScenePixels(button->X, button->Y, button->X + button->Width, button->Y + button->Height),
            hovered, hovered && PressedControl == close);
        if (FAILED(hr)) return {hr, L"SettingsP21CloseButtonDraw"};
    }

    // The content column leaves 42 units of the card free but stops growing at 650. A card 600
    // wide gives 558; a card 800 wide gives 650, centred with 75 on each side. The page scenes
    // read these members, so they must be set before the switch below.
    SceneColumnWidth = std::max(1.0f, std::min(CardWidth - 42.0f, 650.0f));
    SceneColumnX = CardX + (CardWidth - SceneColumnWidth) / 2.0f;
    // The page's origin moves up as the offset grows. With the viewport at 100 and an offset of 60
    // the origin is 40, so an item at page position 80 appears at 120.
    ScenePageTop = ViewportTop - ScrollOffset;
    // Page scenes draw all their content, visible or not, and this clip hides what has scrolled
    // out.
    context->PushAxisAlignedClip(
        D2D1::RectF(0.0f, ViewportTop * Scale, static_cast<float>(width), (ViewportTop + ViewportHeight) * Scale),
        D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    HRESULT page = S_OK;
    switch (Page) {
        case SettingsPage::Interface:
            page = DrawInterfaceScene();
            break;
        case SettingsPage::Playback:
            page = DrawPlaybackScene();
            break;
        case SettingsPage::Shortcuts:
            page = DrawShortcutsScene();
            break;
        case SettingsPage::About:
            page = DrawAboutScene();
            break;
        case SettingsPage::FileInfo:
            page = DrawFileInfoScene();
            break;
    }
    // The clip is popped before the page's result is checked, because an unbalanced push makes
    // EndDraw fail.
    context->PopAxisAlignedClip();
    if (FAILED(page)) return {page};

    // Searched here instead of through FindControl because the position in the table matters: an
    // index of FixedControlCount or more marks page content.
    const auto focused = std::find_if(Controls.begin(), Controls.end(),
                                      [&](const SettingsHitRegion& r) { return r.Type == FocusControl; });
    if (FocusRingVisible && focused != Controls.end()) {
        const bool pageContent = static_cast<std::size_t>(focused - Controls.begin()) >= FixedControlCount;
        const float viewportBottom = ViewportTop + ViewportHeight;
        // A control that just touches the viewport's edge counts as scrolled out. Fixed controls
        // skip this test, as they lie outside the scrolling area.
        const bool scrolledOut = focused->Y + focused->Height <= ViewportTop || focused->Y >= viewportBottom;
        if (!pageContent || !scrolledOut) {
            if (pageContent) {
                // The page's clip is already gone, so a partly visible control needs one of its
                // own; otherwise its ring would run over the tabs or the bottom of the card.
                context->PushAxisAlignedClip(
                    ScenePixels(CardX + 16.0f, ViewportTop, CardX + CardWidth - 16.0f, viewportBottom),
                    D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
            }
            const HRESULT hr = painter.DrawSettingsRow(
                SceneContext,
                ScenePixels(focused->X, focused->Y, focused->X + focused->Width, focused->Y + focused->Height));
            if (pageContent) context->PopAxisAlignedClip();
            if (FAILED(hr)) return {hr};
        }
    }

    const float versionSize = SettingsFontSize(11.2f, Scale, text.DpiScale);
    SettingsSceneFormatGroup<1>& version = c.Formats.Version;
    if (SceneFormatsStale(!version.Formats[0], version.BuiltFor, versionSize)) {
        // Far paragraph alignment together with trailing text alignment places the version text at
        // the bottom right of its box.
        if (const HRESULT hr = CreateScaledTextFormatAligned(c.WriteFactory.Get(), text, 11.2f, kRegular, false,
                                                             DWRITE_PARAGRAPH_ALIGNMENT_FAR,
                                                             version.Formats[0].ReleaseAndGetAddressOf());
            FAILED(hr)) {
            return {hr};
        }
        version.Formats[0]->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_TRAILING);
        version.BuiltFor = versionSize;
    }
    context->DrawText(kSettingsVersion, TextLength(kSettingsVersion), version.Formats[0].Get(),
                      ScenePixels(CardX + CardWidth - 190.0f, CardY + CardHeight - 29.0f, CardX + CardWidth - 16.0f,
                                  CardY + CardHeight - 9.0f),
                      c.Brushes.Title.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    return {};
}

// Draws a button or checkbox row at the place the layout gave it. A type missing from the table is
// skipped and counts as success, so a scene can carry on without it.
HRESULT PlayerSettingsPanel::DrawSceneControl(std::int32_t type, const wchar_t* label, bool checked,
                                              bool checkboxStyle) {
    const SettingsHitRegion* control = FindControl(type);
    if (!control) return S_OK;
    SettingsControlVisual visual;
    visual.Bounds = ScenePixels(control->X, control->Y, control->X + control->Width, control->Y + control->Height);
    visual.Label = label;
    visual.Hovered = HoverControl == type ? 1 : 0;
    // Dragging the pointer off a pressed control removes the pressed look, since hover is required
    // as well.
    visual.Pressed = visual.Hovered && PressedControl == type ? 1 : 0;
    visual.Checked = checked ? 1 : 0;
    // Badges depend on the type number: 14 and 15 get one kind, 16 to 18, 33 and 34 the other. A
    // new control needs its number added here to get one.
    visual.RtxBadge = type == 14 || type == 15 ? 1 : 0;
    visual.ChoiceBadge = (type >= 16 && type <= 18) || type == 33 || type == 34 ? 1 : 0;
    visual.Emphasised = type == static_cast<std::int32_t>(SettingsControlType::DonationLink) ? 1 : 0;
    return Composition->Painter.DrawControlRow(SceneContext, visual, checkboxStyle);
}

HRESULT PlayerSettingsPanel::DrawSliderRow(std::int32_t type, const wchar_t* label, std::int32_t value,
                                           std::int32_t minimum, std::int32_t maximum) {
    const SettingsHitRegion* control = FindControl(type);
    // 1 is S_FALSE, which still passes SUCCEEDED, so a missing slider doesn't stop the rows after
    // it.
    if (!control) return 1;
    // The limits given here place the knob, while the pointer and keys use Minimum and Maximum
    // from the control table. The two must agree, or the knob would not sit under the pointer. The
    // row stays highlighted during a drag because OnPointer doesn't update hover then.
    return Composition->Painter.DrawValueSliderRow(
        SceneContext, ScenePixels(control->X, control->Y, control->X + control->Width, control->Y + control->Height),
        label, value, minimum, maximum, HoverControl == type || DragControl == type, std::wstring());
}

// Draws text across the full content column, cut off at the box. The top is in layout units and
// must already include the scroll, as positions based on ScenePageTop do. A null format or brush
// means nothing is drawn, and no error is reported.
void PlayerSettingsPanel::DrawSceneLiteral(const wchar_t* text, float top, float height, IDWriteTextFormat* format,
                                           ID2D1SolidColorBrush* brush) {
    if (!format || !brush) return;
    Composition->D2DContext->DrawText(text, TextLength(text), format,
                                      ScenePixels(SceneColumnX, top, SceneColumnX + SceneColumnWidth, top + height),
                                      brush, D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
}

void PlayerSettingsPanel::DrawSceneText(const wchar_t* text, float top, float height, IDWriteTextFormat* format) {
    DrawSceneLiteral(text, top, height, format, Composition->Brushes.Title.Get());
}

// Draws one text in a box, cut off between characters if it is too long. Position and size are in
// layout units. The file information brush must exist, which DrawFileInfoScene sees to.
HRESULT PlayerSettingsPanel::DrawTrimmedValue(const std::wstring& text, float x, float y, float width, float height,
                                              IDWriteTextFormat* format) {
    const float w = width * Scale, h = height * Scale;
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    // The result is S_FALSE, so the caller goes on with the next text.
    if (!format || !(w > 0.0f) || !(h > 0.0f)) return 1;
    SettingsComposition& c = *Composition;
    const std::wstring& shown = FileInfoShownValue(text);
    ComPtr<IDWriteTextLayout> layout;
    const auto length = static_cast<UINT32>(std::min<std::size_t>(shown.size(), std::numeric_limits<UINT32>::max()));
    if (const HRESULT hr = c.WriteFactory->CreateTextLayout(shown.c_str(), length, format, w, h, &layout); FAILED(hr)) {
        return hr;
    }
    const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    // No trimming sign is supplied, so long text ends without an ellipsis.
    layout->SetTrimming(&trimming, nullptr);
    c.D2DContext->DrawTextLayout(D2D1::Point2F(x * Scale, y * Scale), layout.Get(), c.Brushes.FileInfo.Get(),
                                 D2D1_DRAW_TEXT_OPTIONS_CLIP);
    return S_OK;
}

// Stacks a label 16 units high over a value 21 high, 37 in all. The offset y is relative to the
// page, and the scroll is added here through ScenePageTop.
HRESULT PlayerSettingsPanel::DrawFileInfoPair(const wchar_t* label, const std::wstring& value, float x, float y,
                                              float width) {
    SettingsSceneFormatGroup<3>& f = Composition->Formats.FileInfo;
    const float top = ScenePageTop + y;
    // The label becomes a temporary string that lives until this call has returned, long enough
    // for the layout to be made and drawn.
    if (const HRESULT hr = DrawTrimmedValue(label, x, top, width, 16.0f, f.Formats[1].Get()); FAILED(hr)) return hr;
    return DrawTrimmedValue(value, x, top + 16.0f, width, 21.0f, f.Formats[2].Get());
}

// Each step runs only if the previous ones succeeded, so the first failure passes through
// unchanged to the end. Positions come from the control table, and the order here is just the
// drawing order.
HRESULT PlayerSettingsPanel::DrawInterfaceScene() {
    const AppearanceSettings& a = Appearance;
    SettingsComposition& c = *Composition;
    HRESULT hr = DrawSceneControl(1, L"Modern", a.Modern, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(2, L"Classic", !a.Modern, false);
    // The hint belongs to Classic alone, so its format is first created when that look is on.
    if (SUCCEEDED(hr) && !a.Modern) {
        const FormatSpec hint[] = {{13.0f, kSemiBold, false}};
        hr = EnsureGroup(c.WriteFactory.Get(), SceneTextScale(), c.Formats.ClassicHint, hint);
        if (SUCCEEDED(hr))
            DrawSceneText(kClassicHint, ScenePageTop + 51.0f, 32.0f, c.Formats.ClassicHint.Formats[0].Get());
    }
    if (SUCCEEDED(hr)) hr = DrawSceneControl(10, L"Auto-hide interface in windowed mode", a.AutoHideWindowedUi, true);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(13, L"Remember Clean View (Tab)", a.RememberCleanView, true);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(12, L"Smooth fullscreen transitions", a.SmoothFullscreenTransitions, true);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(30, L"Adaptive glass for bright video", a.AdaptiveInterface, true);
    if (SUCCEEDED(hr)) hr = DrawSliderRow(3, L"Interface opacity", a.UiOpacityPercent, 20, 100);
    if (SUCCEEDED(hr)) hr = DrawSliderRow(4, L"Saturation", a.UiSaturationPercent, 10, 100);
    if (SUCCEEDED(hr)) {
        // The colour row has its own painter call because it also needs the saturation.
        if (const SettingsHitRegion* color = FindControl(5)) {
            hr = c.Painter.DrawColorSliderRow(
                SceneContext, ScenePixels(color->X, color->Y, color->X + color->Width, color->Y + color->Height),
                a.UiColorPosition, a.UiSaturationPercent, HoverControl == 5 || DragControl == 5);
        }
    }
    if (SUCCEEDED(hr)) hr = DrawSliderRow(6, L"Halo strength", a.UiHaloPercent, 0, 100);
    if (SUCCEEDED(hr)) hr = DrawSliderRow(7, L"Matte glass strength", a.UiMatteGlassPercent, 0, 100);
    if (SUCCEEDED(hr)) {
        // Dark mode bypasses DrawSliderRow so that it can supply its own value text.
        if (const SettingsHitRegion* dark = FindControl(8)) {
            hr = c.Painter.DrawValueSliderRow(
                SceneContext, ScenePixels(dark->X, dark->Y, dark->X + dark->Width, dark->Y + dark->Height),
                L"Dark mode", a.UiDarkModePercent, 0, 100, HoverControl == 8 || DragControl == 8,
                DarkModeValueText(a.UiDarkModePercent));
        }
    }
    if (SUCCEEDED(hr)) hr = DrawSliderRow(9, L"Toolbar scale", a.UiScalePercent, 70, 107);
    // Turns the S_FALSE of a missing slider into a plain S_OK.
    return FAILED(hr) ? hr : S_OK;
}

// Draws the option rows first, then the headings and notes at fixed offsets from the page's top.
// GPU choices 0, 1 and 2 tick Auto, GPU and iGPU. For audio, 2 ticks WASAPI and 1 ticks WaveOut;
// with another value neither is ticked.
HRESULT PlayerSettingsPanel::DrawPlaybackScene() {
    const AppearanceSettings& a = Appearance;
    SettingsComposition& c = *Composition;
    const auto gpu = static_cast<std::int32_t>(a.GPUChoice);
    const auto audio = static_cast<std::int32_t>(a.AudioOutputMode);
    HRESULT hr = DrawSceneControl(16, L"Auto", gpu == 0, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(17, L"GPU", gpu == 1, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(18, L"iGPU", gpu == 2, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(14, L"RTX Video Super Resolution", a.VSRRequested, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(15, L"RTX Video HDR", a.RTXHDRRequested, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(34, L"WASAPI (default)", audio == 2, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(33, L"WaveOut", audio == 1, false);
    if (SUCCEEDED(hr)) hr = DrawSceneControl(32, L"Clear saved thumbnail cache", false, false);
    if (FAILED(hr)) return hr;
    const FormatSpec specs[] = {{15.0f, kBold, false}, {12.0f, kRegular, true}, {11.5f, kRegular, false}};
    if (hr = EnsureGroup(c.WriteFactory.Get(), SceneTextScale(), c.Formats.Playback, specs); FAILED(hr)) return hr;
    IDWriteTextFormat* heading = c.Formats.Playback.Formats[0].Get();
    IDWriteTextFormat* note = c.Formats.Playback.Formats[1].Get();
    IDWriteTextFormat* status = c.Formats.Playback.Formats[2].Get();
    DrawSceneText(L"Video output", ScenePageTop, 28.0f, heading);
    DrawSceneText(kPlaybackNote, ScenePageTop + 194.0f, 37.0f, note);
    // Built again on each draw from the current playback flags, so the lines change only when the
    // panel is redrawn.
    const std::array<std::wstring, 3> lines =
        PlaybackStatusLines({NativeOutput, Fp16ScRgbReady, VsrActive, HdrFrameObserved, HdrUnavailable});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Lines are 24 units apart. The third starts at 251 + 48 = 299 and ends at 321, above the
        // audio heading at 343.
        DrawSceneText(lines[i].c_str(), ScenePageTop + 251.0f + 24.0f * static_cast<float>(i), 22.0f, status);
    }
    DrawSceneText(L"Audio output", ScenePageTop + 343.0f, 24.0f, note);
    return S_OK;
}

HRESULT PlayerSettingsPanel::DrawShortcutsScene() {
    SettingsComposition& c = *Composition;
    const FormatSpec specs[] = {{12.5f, kRegular, false}};
    if (const HRESULT hr = EnsureGroup(c.WriteFactory.Get(), SceneTextScale(), c.Formats.Shortcuts, specs);
        FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = MakeBrush(c.D2DContext.Get(), c.Brushes.Shortcuts, 239, 245, 252, 242.0f / 255.0f);
        FAILED(hr)) {
        return hr;
    }
    for (std::size_t i = 0; i < kShortcutLines.size(); ++i) {
        DrawSceneLiteral(kShortcutLines[i], ScenePageTop + 32.0f * static_cast<float>(i), 30.0f,
                         c.Formats.Shortcuts.Formats[0].Get(), c.Brushes.Shortcuts.Get());
    }
    return S_OK;
}

HRESULT PlayerSettingsPanel::DrawAboutScene() {
    SettingsComposition& c = *Composition;
    // The text below picks formats by index, and not in reading order: 0 is the page title, 3 the
    // section names, 4 the wrapped paragraphs, and 5 the version line.
    const FormatSpec specs[] = {{20.0f, kBold, false}, {12.5f, kRegular, false}, {11.5f, kBold, false},
                                {17.0f, kBold, false}, {13.0f, kRegular, true},  {11.5f, kRegular, true}};
    HRESULT hr = EnsureGroup(c.WriteFactory.Get(), SceneTextScale(), c.Formats.About, specs);
    if (SUCCEEDED(hr)) hr = MakeBrush(c.D2DContext.Get(), c.Brushes.AboutText, 231, 240, 250, 245.0f / 255.0f);
    if (SUCCEEDED(hr)) hr = MakeBrush(c.D2DContext.Get(), c.Brushes.AboutMuted, 185, 204, 221, 230.0f / 255.0f);
    if (SUCCEEDED(hr)) hr = MakeBrush(c.D2DContext.Get(), c.Brushes.AboutSeparator, 158, 187, 212, 85.0f / 255.0f);
    if (FAILED(hr)) return hr;
    const AboutPageTexts& t = kAboutTexts;
    ID2D1SolidColorBrush* text = c.Brushes.AboutText.Get();
    ID2D1SolidColorBrush* muted = c.Brushes.AboutMuted.Get();
    const float top = ScenePageTop;
    const auto format = [&](int i) { return c.Formats.About.Formats[i].Get(); };
    DrawSceneLiteral(t.Title, top, 38.0f, format(0), text);
    DrawSceneLiteral(t.Subtitle, top + 44.0f, 24.0f, format(1), muted);
    DrawSceneLiteral(t.Version, top + 67.0f, 18.0f, format(5), muted);
    DrawSceneLiteral(t.SupportHeading, top + 89.0f, 33.0f, format(3), text);
    // This box and the description further down use the wrapping format and have fixed heights of
    // 65 and 96 units. Longer text is clipped; it doesn't push the following items down.
    DrawSceneLiteral(t.SupportSentence, top + 123.0f, 65.0f, format(4), text);
    if (hr = DrawSceneControl(31, t.SupportButton, false, false); FAILED(hr)) return hr;
    // DrawLine works in pixels, so the ends are scaled by hand. A width of Scale makes the line
    // one layout unit thick.
    c.D2DContext->DrawLine(D2D1::Point2F(SceneColumnX * Scale, (top + 235.0f) * Scale),
                           D2D1::Point2F((SceneColumnX + SceneColumnWidth) * Scale, (top + 235.0f) * Scale),
                           c.Brushes.AboutSeparator.Get(), Scale);
    DrawSceneLiteral(t.OtherHeading, top + 252.0f, 22.0f, format(2), text);
    DrawSceneLiteral(t.OtherName, top + 279.0f, 34.0f, format(3), text);
    DrawSceneLiteral(t.OtherDescription, top + 319.0f, 96.0f, format(4), text);
    if (hr = DrawSceneControl(29, t.StoreButton, false, false); FAILED(hr)) return hr;
    if (hr = DrawSceneControl(28, t.Licenses, false, false); FAILED(hr)) return hr;
    return S_OK;
}

HRESULT PlayerSettingsPanel::DrawFileInfoScene() {
    SettingsComposition& c = *Composition;
    const FormatSpec specs[] = {{17.0f, kBold, false}, {10.5f, kBold, false}, {11.7f, kRegular, false}};
    HRESULT hr = EnsureGroup(c.WriteFactory.Get(), SceneTextScale(), c.Formats.FileInfo, specs);
    if (SUCCEEDED(hr)) hr = MakeBrush(c.D2DContext.Get(), c.Brushes.FileInfo, 239, 245, 252, 242.0f / 255.0f);
    if (FAILED(hr)) return hr;
    DrawSceneLiteral(L"Current video", ScenePageTop, 32.0f, c.Formats.FileInfo.Formats[0].Get(),
                     c.Brushes.FileInfo.Get());
    // Two halves share the column with a gap of 14. A column of 650 gives halves of 318, and the
    // right one starts 332 from the column's left edge.
    const float half = (SceneColumnWidth - 14.0f) / 2.0f;
    for (const FileInfoField& field : kFileInfoFields) {
        // Half 2 is the right side, and other values start at the left. Half 0 also takes the full
        // column width, so a field sharing its offset would be drawn over it.
        const float x = field.Half == 2 ? SceneColumnX + half + 14.0f : SceneColumnX;
        if (hr = DrawFileInfoPair(field.Label, FileInfo[field.Text], x, field.Offset,
                                  field.Half == 0 ? SceneColumnWidth : half);
            FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}
