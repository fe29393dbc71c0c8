// One frame of the gallery scene: the gate, the device action, the chrome pass into the main
// chain and the overlay pass into the topmost chain, each skipped while its input hash and
// valid flag say the chain already shows it; and the rows the overlay retained for the tree.
#include "gallery/GalleryCompositor.h"

#include "chrome/ThemeColors.h"
#include "gallery/GalleryChromeScene.h"
#include "gallery/GalleryPainter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// These two constants fix the hash values, which are compared only with ones held in memory by the
// same compositor.
constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// 64-bit FNV-1a over whole values; text as its length, then every unit.
class SceneHasher {
public:
    // A tag per group keeps equal groups from cancelling in the content hash's exclusive-or.
    explicit SceneHasher(std::uint64_t tag = 0) { Mix(tag); }
    // The whole 64-bit value goes in with one step, not byte by byte. Multiplying after the
    // exclusive-or makes the order of calls count, and even a zero changes the state, so a leading
    // false or an empty count is not lost.
    void Mix(std::uint64_t value) { Hash = (Hash ^ value) * kFnvPrime; }
    // Sign extension keeps negative values distinct: -1 becomes all ones and cannot meet 0 or a
    // large positive int.
    void Signed(std::int64_t value) { Mix(static_cast<std::uint64_t>(value)); }
    // The bit pattern is hashed, so 0.0 and -0.0 count as different. That costs at most one
    // needless redraw.
    void Float(float value) { Mix(std::bit_cast<std::uint32_t>(value)); }
    void Rect(const RECT& rect) {
        Signed(rect.left);
        Signed(rect.top);
        Signed(rect.right);
        Signed(rect.bottom);
    }
    // The length in front keeps neighbouring texts apart: "ab" then "c" gives a different sequence
    // from "a" then "bc".
    void Text(std::wstring_view text) {
        Mix(text.size());
        for (const wchar_t unit : text) Mix(static_cast<std::uint16_t>(unit));
    }
    void Pointer(const void* pointer) { Mix(reinterpret_cast<std::uintptr_t>(pointer)); }
    std::uint64_t Value() const { return Hash; }

private:
    std::uint64_t Hash = kFnvBasis;
};

float Clamp01(float value) { return std::clamp(value, 0.0f, 1.0f); }

// COLORREF carries no usable alpha, so the colour is made fully opaque here.
D2D1_COLOR_F BackgroundColor(COLORREF background) {
    return D2D1::ColorF(GetRValue(background) / 255.0f, GetGValue(background) / 255.0f, GetBValue(background) / 255.0f,
                        1.0f);
}

// An inverted rectangle counts as empty too, so code past this check can rely on a positive width
// and height.
bool Empty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// One bit per flag lets a retained row be compared with a single integer test: selected and hot
// together give 0x01 | 0x04 = 0x05.
std::uint32_t RowStateBits(const NavigatorRowItem& row) {
    return (row.Selected ? kRowStateSelected : 0u) | (row.Focused ? kRowStateFocused : 0u) |
           (row.Hot ? kRowStateHot : 0u) | (row.HasChildren ? kRowStateHasChildren : 0u) |
           (row.Expanded ? kRowStateExpanded : 0u) | (row.Favorite ? kRowStateFavorite : 0u);
}

std::uint64_t AppearanceHash(const GallerySceneInputs& inputs) {
    SceneHasher hash(1);
    const AppearanceSettings& look = inputs.Appearance;
    hash.Mix(inputs.Modern);
    hash.Mix(inputs.Background);
    for (const int value : {look.UiColorPosition, look.UiSaturationPercent, look.UiMatteGlassPercent,
                            look.UiOpacityPercent, look.UiDarkModePercent, look.UiHaloPercent}) {
        hash.Signed(value);
    }
    hash.Signed(inputs.Dpi);
    hash.Signed(inputs.TextScalePercent);
    return hash.Value();
}

// A null list and an empty one hash alike, which is right because both draw nothing.
std::uint64_t ButtonsHash(const std::vector<ChromeButtonItem>* buttons) {
    SceneHasher hash(2);
    hash.Mix(buttons ? buttons->size() : 0);
    if (!buttons) return hash.Value();
    for (const ChromeButtonItem& button : *buttons) {
        hash.Signed(button.Kind);
        // Only the sort button draws a label from SortMode, so a change of it on another kind does
        // not cost a redraw.
        if (button.Kind == kChromeButtonSort) hash.Signed(button.SortMode);
        hash.Rect(button.Rect);
        for (const std::uint8_t flag :
             {button.Toggled, button.Hovered, button.Pressed, button.Enabled, button.Focused}) {
            hash.Mix(flag);
        }
    }
    return hash.Value();
}

std::uint64_t SortPopupHash(const SortPopupOverlay& popup) {
    SceneHasher hash(3);
    hash.Mix(popup.Present);
    // While the popup is absent its other fields stay out of the hash, so leftover row or mode
    // values cannot trigger a redraw.
    if (popup.Present) {
        hash.Rect(popup.Rect);
        hash.Signed(popup.SortMode);
        hash.Mix(popup.Ascending);
        // Widening before the addition keeps the largest 32-bit row from overflowing. Row -1,
        // meaning none, becomes 0.
        hash.Signed(static_cast<std::int64_t>(popup.HotRow) + 1);
        hash.Signed(static_cast<std::int64_t>(popup.FocusedRow) + 1);
    }
    return hash.Value();
}

std::uint64_t EmptyStateHash(const GallerySceneInputs& inputs) {
    SceneHasher hash(4);
    hash.Rect(inputs.EmptyStateArea);
    hash.Text(inputs.EmptyTitle);
    hash.Text(inputs.EmptyDetail);
    return hash.Value();
}

std::uint64_t HighlightsHash(const std::vector<HighlightItem>* highlights) {
    SceneHasher hash(5);
    hash.Mix(highlights ? highlights->size() : 0);
    if (!highlights) return hash.Value();
    for (const HighlightItem& item : *highlights) {
        hash.Rect(item.Rect);
        for (const std::uint8_t flag : {item.NavigatorRow, item.Selected, item.Hovered, item.Focused}) hash.Mix(flag);
    }
    return hash.Value();
}

std::uint64_t NavigatorHash(const NavigatorFeed* feed) {
    SceneHasher hash(6);
    if (!feed) return hash.Value();
    hash.Rect(feed->TreeRect);
    hash.Rect(feed->ClipRect);
    // Scales are compared in steps of 1/10000, so 1.25 hashes as 12500 and float noise below that
    // step does not cause a redraw.
    hash.Signed(std::llround(static_cast<double>(feed->DpiScale) * 10000.0));
    hash.Signed(std::llround(static_cast<double>(feed->TextScale) * 10000.0));
    hash.Mix(feed->Visible);
    hash.Mix(feed->Modern);
    hash.Mix(feed->Complete);
    hash.Mix(feed->Rows.size());
    for (const NavigatorRowItem& row : feed->Rows) {
        hash.Rect(row.Rect);
        hash.Signed(row.Depth);
        for (const std::uint8_t flag : {row.TopLevel, row.Expanded, row.Selected, row.HasChildren, row.Favorite,
                                        row.Hot, row.Focused, row.ThisPc}) {
            hash.Mix(flag);
        }
        // The handle is hashed although it changes no pixel. If the tree is rebuilt with the same
        // labels, the overlay pass must still run so that the retained rows carry the new handles.
        hash.Pointer(row.Item);
        hash.Text(row.Label);
        hash.Text(row.Text);
    }
    return hash.Value();
}

// A static vector gives callers a reference that stays valid, where a temporary would have to
// outlive the expression using it.
const std::vector<BreadcrumbSegment>& NoSegments() {
    static const std::vector<BreadcrumbSegment> none;
    return none;
}

}  // namespace

// The text comparison comes last, so rows that differ in handle, place or state are told apart
// without reading strings.
bool RetainedNavigatorRow::operator==(const RetainedNavigatorRow& other) const {
    return Item == other.Item && EqualRect(&Rect, &other.Rect) && StateBits == other.StateBits && Text == other.Text;
}

// Every field goes through one running hash, so the order of the calls is part of the result. An
// input newly read by the chrome drawing has to be mixed in here, or its change will not reach the
// screen.
std::uint64_t ChromeSceneHash(const GallerySceneInputs& inputs) {
    SceneHasher hash;
    hash.Rect(inputs.Client);
    hash.Rect(inputs.BreadcrumbBar);
    hash.Rect(inputs.Search);
    hash.Mix(inputs.SearchFocused);
    hash.Signed(inputs.HotSegment);
    hash.Text(inputs.StatusText);
    hash.Mix(inputs.Modern);
    hash.Mix(inputs.Background);
    hash.Signed(inputs.Dpi);
    hash.Signed(inputs.TextScalePercent);
    const AppearanceSettings& look = inputs.Appearance;
    for (const int value : {look.UiMatteGlassPercent, look.UiColorPosition, look.UiSaturationPercent,
                            look.UiDarkModePercent, look.UiOpacityPercent}) {
        hash.Signed(value);
    }
    const std::vector<BreadcrumbSegment>& segments = inputs.Segments ? *inputs.Segments : NoSegments();
    hash.Mix(segments.size());
    for (const BreadcrumbSegment& segment : segments) {
        hash.Float(segment.X);
        hash.Float(segment.Width);
        hash.Text(segment.Label);
    }
    return hash.Value();
}

// Each group is hashed alone and the results are combined by exclusive-or. When one group's hash
// changes and the others stay, the combined value is certain to change. A new group needs a tag of
// its own.
std::uint64_t ContentSceneHash(const GallerySceneInputs& inputs) {
    return ButtonsHash(inputs.Buttons) ^ SortPopupHash(inputs.SortPopup) ^ EmptyStateHash(inputs) ^
           HighlightsHash(inputs.Highlights) ^ NavigatorHash(inputs.Navigator) ^ AppearanceHash(inputs);
}

// The order is fixed: gate, device, chrome, overlay. The chrome goes first because the overlay
// takes pieces from its copy, and because a chrome redraw may clear ContentValid, which the
// overlay pass then reads in the same frame.
bool GalleryCompositor::RenderFrame(HWND window, GalleryPainter& painter, const GallerySceneInputs& inputs) {
    if (!window || !IsWindow(window) || Empty(inputs.Client)) return false;
    if (RetryPendingFlag) {
        // Before the due time the frame ends here without touching a device. Once due, the flag is
        // dropped and the device action below makes the new attempt.
        if (!IsRetryDue(true, System.TimeSource->Now(), RetryTick)) return false;
        RetryPendingFlag = false;
    }
    const auto width = static_cast<std::uint32_t>(inputs.Client.right - inputs.Client.left);
    const auto height = static_cast<std::uint32_t>(inputs.Client.bottom - inputs.Client.top);
    switch (ChooseDeviceAction(ReadyFlag, window != Window, Width, Height, width, height)) {
        case DeviceAction::None:
            return false;
        case DeviceAction::Create:
            // Create can also be chosen while a device is ready, as the other-window argument
            // allows. What was bound earlier is released before new objects are made.
            if (ReadyFlag) ReleaseDeviceResources();
            if (!CreateDeviceResources(window, width, height)) return false;
            break;
        case DeviceAction::Resize:
            if (!Resize(width, height)) return false;
            break;
        case DeviceAction::Keep:
            break;
    }
    // A failing pass has entered the fallback and released everything.
    if (!ChromePass(painter, inputs) || !OverlayPass(painter, inputs)) return false;
    // Failures is reset only after both passes have succeeded. A device that can be created but
    // fails while drawing therefore keeps its count, and the back-off is not restarted by creation
    // alone.
    LastHr = S_OK;
    Status = L"ACTIVE";
    Failures = 0;
    RetryTick = 0;
    return true;
}

bool GalleryCompositor::ChromePass(GalleryPainter& painter, const GallerySceneInputs& inputs) {
    const std::uint64_t hash = ChromeSceneHash(inputs);
    // The flag is needed beside the hash: after the retained scene is cleared the inputs may hash
    // the same, yet the pass has to run.
    if (ChromeValid && hash == ChromeHash) return true;
    Context->SetTarget(MainTargetBitmap.Get());
    Context->BeginDraw();
    Context->Clear(BackgroundColor(inputs.Background));
    StatusBuffer.assign(inputs.StatusText);  // keeps its capacity from frame to frame
    const bool drawn = DrawGalleryChrome(
        painter, Context.Get(), SolidBrush.Get(), inputs.Client, inputs.BreadcrumbBar, inputs.Search,
        inputs.SearchFocused, inputs.Segments ? *inputs.Segments : NoSegments(), inputs.HotSegment, StatusBuffer,
        inputs.Appearance, inputs.Modern, inputs.Background, inputs.Dpi, inputs.TextScalePercent);
    // EndDraw is called even if the drawing reported failure, since it must close BeginDraw. Its
    // result is tested first so that a real device error is recorded instead of the general
    // E_FAIL.
    if (const HRESULT hr = Context->EndDraw(); FAILED(hr)) return EnterFallback(L"EndDraw", hr);
    if (!drawn) return EnterFallback(L"DrawChromeScene", E_FAIL);
    // From here until the new copy is made the old one no longer matches the chrome, so it must
    // not be offered to the overlay.
    ChromeCopyValid = false;
    if (BackBufferTexture && ChromeCopyTexture && ChromeCopyBitmap) {
        // The back buffer is unbound from Direct2D before Direct3D copies it. The copy has to
        // precede Present, after which the buffer may no longer hold this frame.
        Context->SetTarget(nullptr);
        DeviceContext->CopyResource(ChromeCopyTexture.Get(), BackBufferTexture.Get());
        Context->SetTarget(MainTargetBitmap.Get());
        ChromeCopyValid = true;
    }
    if (const HRESULT hr = MainChain->Present(0, 0); FAILED(hr)) return EnterFallback(L"Present", hr);
    // Hash and flag are stored only after Present succeeded, so a frame that never reached the
    // chain is not taken for a shown one.
    ChromeHash = hash;
    ChromeValid = true;
    ++ChromePresentCount;
    // The overlay shows pieces of the old chrome.
    if (OverlayUsesChromeCopy) ContentValid = false;
    return true;
}

// Steps paint over one another in call order, from the navigator panel at the bottom to the sort
// popup on top. The results are collected in locals and stored only once the frame has been
// presented.
bool GalleryCompositor::OverlayPass(GalleryPainter& painter, const GallerySceneInputs& inputs) {
    const std::uint64_t hash = ContentSceneHash(inputs);
    // An equal hash is not enough here: the chrome pass clears the flag when the overlay holds
    // pieces of chrome that was just redrawn.
    if (ContentValid && hash == ContentHash) return true;
    Context->SetTarget(OverlayTargetBitmap.Get());
    // A failed attach only drops the navigator panel, whose step reads it.
    const bool attached = SUCCEEDED(Chrome.AttachContext(Context.Get(), TextFactory.Get()));
    Context->BeginDraw();
    // The context is shared with the chrome pass, so the transform is set afresh instead of
    // relying on what that pass left behind.
    Context->SetTransform(D2D1::Matrix3x2F::Identity());
    // ClearType needs an opaque ground to blend its subpixels; this surface starts transparent, so
    // text uses grayscale.
    Context->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    // Whatever the steps below leave untouched stays transparent and lets the child windows and
    // the chrome show through.
    Context->Clear(D2D1::ColorF(0.0f, 0.0f, 0.0f, 0.0f));
    bool copyUsed = false;  // the steps that lay down chrome pieces set these
    const bool shown = DrawNavigatorPanel(inputs, attached, copyUsed);
    DrawHighlights(inputs);
    DrawChromeButtons(painter, inputs);
    // The title decides: a detail text without a title draws nothing.
    if (!inputs.EmptyTitle.empty() && !Empty(inputs.EmptyStateArea)) DrawEmptyState(inputs);
    if (inputs.SortPopup.Present) DrawSortPopupOverlay(painter, inputs, copyUsed);
    const HRESULT drawn = Context->EndDraw();
    // The main target is bound again before the result is looked at, so the overlay bitmap is no
    // longer the context's target when its chain is presented.
    Context->SetTarget(MainTargetBitmap.Get());
    if (FAILED(drawn)) return EnterFallback(L"OverlayEndDraw", drawn);
    if (const HRESULT hr = OverlayChain->Present(0, 0); FAILED(hr)) return EnterFallback(L"OverlayPresent", hr);
    static const NavigatorFeed noFeed;
    // The rows are retained only after Present, otherwise the tree could skip rows that never
    // appeared. The flag is only ever raised here and not lowered, so a request the window has not
    // yet read survives an unchanged frame.
    if (RetainNavigatorRows(inputs.Navigator ? *inputs.Navigator : noFeed, shown)) RepaintChildren = true;
    ContentHash = hash;
    OverlayUsesChromeCopy = copyUsed;
    NavigatorRowsDrawnCount = shown && inputs.Navigator ? inputs.Navigator->Rows.size() : 0;
    ContentValid = true;
    ++OverlayPresentCount;
    return true;
}

// A selected item gets a small bar at its left edge and a focused one a thin ring; an item can
// have both. Items that are only hovered get no mark in this step.
void GalleryCompositor::DrawHighlights(const GallerySceneInputs& inputs) {
    if (!inputs.Highlights || inputs.Highlights->empty()) return;
    const AppearanceSettings& look = inputs.Appearance;
    const RampColor ramp = ColorRampForLevel(look.UiColorPosition);
    // v is the share of the ramp colour, at most 0.6; the rest is a fixed light blue. Saturation
    // 50 gives v = 0.3, so a ramp red of 255 yields 0.3 + 0.7 * 0.35 = 0.545. In the classic look
    // or at colour position 0 the fixed blue stands alone.
    const float v =
        inputs.Modern && look.UiColorPosition > 0 ? Clamp01(look.UiSaturationPercent / 100.0f) * 0.6f : 0.0f;
    const D2D1_COLOR_F marker = D2D1::ColorF(Clamp01(ramp.Red / 255.0f * v + (1.0f - v) * 0.35f),
                                             Clamp01(ramp.Green / 255.0f * v + (1.0f - v) * 0.77f),
                                             Clamp01(ramp.Blue / 255.0f * v + (1.0f - v)), 0.9f);
    const D2D1_COLOR_F ring = D2D1::ColorF(0.89f, 0.95f, 1.0f, 0.55f);
    const auto originX = static_cast<float>(inputs.Client.left);
    const auto originY = static_cast<float>(inputs.Client.top);
    for (const HighlightItem& item : *inputs.Highlights) {
        if (Empty(item.Rect)) continue;
        // The inset of 1.5 keeps the ring's stroke inside the item. With the client at 0, an item
        // from 10 to 110 across and 10 to 40 down gives 11.5 to 108.5 and 11.5 to 38.5, so the bar
        // covers 12.5 to 15.5 across and 18 to 32 down.
        const D2D1_RECT_F rr{item.Rect.left - originX + 1.5f, item.Rect.top - originY + 1.5f,
                             item.Rect.right - originX - 1.5f, item.Rect.bottom - originY - 1.5f};
        if (item.Selected) {
            const float mid = (rr.top + rr.bottom) / 2.0f;
            SolidBrush->SetColor(marker);
            Context->FillRoundedRectangle(
                D2D1::RoundedRect(D2D1::RectF(rr.left + 1.0f, mid - 7.0f, rr.left + 4.0f, mid + 7.0f), 2.0f, 2.0f),
                SolidBrush.Get());
        }
        if (item.Focused) {
            // One brush serves all colours, so the colour is set before each use; the bar above
            // may just have changed it.
            SolidBrush->SetColor(ring);
            Context->DrawRoundedRectangle(D2D1::RoundedRect(rr, 5.0f, 5.0f), SolidBrush.Get(), 0.75f);
        }
    }
}

void GalleryCompositor::DrawEmptyState(const GallerySceneInputs& inputs) {
    // DPI and text scale are limited first, which keeps s between 0.7 and 4.28. At 144 DPI and 100
    // percent s is 1.5, giving a 27 pixel title and an 18.75 pixel detail.
    const float s = std::clamp(inputs.Dpi, 96, 384) / 96.0f * (std::clamp(inputs.TextScalePercent, 70, 107) / 100.0f);
    const bool detail = !inputs.EmptyDetail.empty();
    EnsureEmptyStateFormat(EmptyTitleFormat, EmptyTitleSize, 18.0f * s, DWRITE_WORD_WRAPPING_NO_WRAP);
    if (detail) EnsureEmptyStateFormat(EmptyDetailFormat, EmptyDetailSize, 12.5f * s, DWRITE_WORD_WRAPPING_WRAP);
    const RECT& area = inputs.EmptyStateArea;
    const auto x0 = static_cast<float>(area.left - inputs.Client.left);
    const auto x1 = static_cast<float>(area.right - inputs.Client.left);
    const auto y1 = static_cast<float>(area.bottom - inputs.Client.top);
    // The vertical centre of the area is the anchor: the title's box ends 3 * s below it and the
    // detail's begins 4 * s below it, so the two do not overlap.
    const float mid = (area.top + area.bottom) / 2.0f - static_cast<float>(inputs.Client.top);
    // The format can still be null if none was ever created; the text is then left out and the
    // frame goes on.
    if (EmptyTitleFormat) {
        SolidBrush->SetColor(inputs.Modern ? D2D1::ColorF(0.91f, 0.95f, 1.0f, 0.94f)
                                           : D2D1::ColorF(0.90f, 0.92f, 0.95f, 0.96f));
        Context->DrawText(inputs.EmptyTitle.data(), static_cast<UINT32>(inputs.EmptyTitle.size()),
                          EmptyTitleFormat.Get(), D2D1::RectF(x0 + 16 * s, mid - 27 * s, x1 - 16 * s, mid + 3 * s),
                          SolidBrush.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    }
    if (detail && EmptyDetailFormat) {
        SolidBrush->SetColor(inputs.Modern ? D2D1::ColorF(0.76f, 0.83f, 0.91f, 0.76f)
                                           : D2D1::ColorF(0.75f, 0.78f, 0.82f, 0.82f));
        // The box's lower edge stops 8 * s above the area's end. With s = 1, an area 80 high
        // starting at 0 has mid = 40, so the edge is min(88, 72) = 72 and longer text is clipped.
        Context->DrawText(inputs.EmptyDetail.data(), static_cast<UINT32>(inputs.EmptyDetail.size()),
                          EmptyDetailFormat.Get(),
                          D2D1::RectF(x0 + 20 * s, mid + 4 * s, x1 - 20 * s, std::min(mid + 48 * s, y1 - 8 * s)),
                          SolidBrush.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    }
}

// Keeps one format per slot and remakes it only when the size changes. The wrapping is not part of
// the test, so a slot must be asked for with the same wrapping every time, as both callers do.
void GalleryCompositor::EnsureEmptyStateFormat(Microsoft::WRL::ComPtr<IDWriteTextFormat>& format, float& heldSize,
                                               float size, DWRITE_WORD_WRAPPING wrapping) {
    if (format && std::fabs(heldSize - size) <= 0.01f) return;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> made;
    // After a failed creation the previous format stays in use.
    if (!TextFactory ||
        FAILED(TextFactory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                             DWRITE_FONT_STRETCH_NORMAL, size, L"en-US", &made))) {
        return;
    }
    made->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    made->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    made->SetWordWrapping(wrapping);
    // The held size changes together with the format. After a failure both stay as they were, so
    // the next draw sees the mismatch and tries again.
    format = std::move(made);
    heldSize = size;
}

// Updates the list in place, position by position, so entries and their string buffers are reused
// from frame to frame. It answers true if the panel's visibility, a row or the number of rows
// changed, which makes the caller ask for a repaint of the children.
bool GalleryCompositor::RetainNavigatorRows(const NavigatorFeed& feed, bool shown) {
    bool changed = shown != NavigatorShownFlag;
    std::size_t count = 0;
    if (shown) {
        for (const NavigatorRowItem& row : feed.Rows) {
            // Rows without a handle or without an area are not retained, so the tree goes on
            // drawing them itself.
            if (!row.Item || Empty(row.Rect)) continue;
            // An appended entry has a null handle and the row's is not null, so the comparison
            // below always fails and the new row counts as a change.
            if (count == RetainedRowsList.size()) RetainedRowsList.emplace_back();
            RetainedNavigatorRow& kept = RetainedRowsList[count++];
            const std::uint32_t bits = RowStateBits(row);
            if (kept.Item == row.Item && EqualRect(&kept.Rect, &row.Rect) && kept.StateBits == bits &&
                kept.Text == row.Text) {
                continue;
            }
            changed = true;
            kept.Item = row.Item;
            kept.Rect = row.Rect;
            kept.Text.assign(row.Text);
            kept.StateBits = bits;
        }
    }
    // Cuts off rows the feed no longer has: three retained and two fed leaves count at 2 and drops
    // the last. A hidden panel leaves count at 0, which empties the list.
    if (count != RetainedRowsList.size()) {
        changed = true;
        RetainedRowsList.resize(count);
    }
    NavigatorShownFlag = shown;
    return changed;
}

// Only the record of what is on screen is dropped; device, chains and the stored hashes stay. The
// cleared flags alone force the redraw, and without retained rows the tree has nothing to skip.
void GalleryCompositor::ClearRetainedScene() {
    RetainedRowsList.clear();
    NavigatorShownFlag = false;
    ChromeValid = false;
    ContentValid = false;
    RepaintChildren = true;
}

// Makes the same test as the gate in RenderFrame but leaves the pending flag set, so asking does
// not use up the retry.
bool GalleryCompositor::RetryWaiting() const {
    return RetryPendingFlag && !IsRetryDue(true, System.TimeSource->Now(), RetryTick);
}
