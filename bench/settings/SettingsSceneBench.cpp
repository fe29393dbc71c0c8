// The composed settings card through the test's composition device and swap chain (no read
// back) at 1280 x 720 and 1920 x 1080: a settings change to a presented frame and a drag step
// on Interface opacity, each against the bare calls of such a frame on the same Direct2D
// context and chain in the same run: the card-sized bitmap's upload, BeginDraw, Clear, per
// control the fills, strokes and one text of its painter with brush and format made once, the
// bitmap's draw, EndDraw, Present and Commit (goal 1.3). Also: the first frame of a size, and
// no format, brush, bitmap or surface made in the steady state (counted at the seam's
// factories over many frames).
#include "../../tests/chrome/FakeComposition.h"
#include "PanelTestAccess.h"
#include "TextFactoryWrapper.h"

#include "common/AppMessageIds.h"

#include "BenchClock.h"
#include "SettingsBenchOwner.h"

#include <windows.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// A global because BenchWriteFactory has no parameter through which main could pass it. It owns
// nothing: main points it at the wrapper of the current size and sets it back to null at the end
// of a measured size.
IDWriteFactory* g_text = nullptr;

// Has the signature of DWriteCreateFactory, so the panel can be given it through its environment.
// The type is ignored and the interface is asked of g_text, whose FormatCalls main reads. g_text
// is used without a check, so it must be set before a panel is created.
HRESULT WINAPI BenchWriteFactory(DWRITE_FACTORY_TYPE, REFIID iid, IUnknown** factory) {
    return g_text->QueryInterface(iid, reinterpret_cast<void**>(factory));
}

// A frame's calls without the panel, on the panel's own context, target and chain.
class BareFrame {
public:
    // Keeps references only, so the composition and the panel must live as long as Run is called.
    // The card's rectangle is read once, so the panel must already have its size and must not be
    // resized afterwards. Results are not tested here: an object that could not be made leaves a
    // null pointer, which Run reports as false.
    BareFrame(const SettingsComposition& c, const PlayerSettingsPanel& panel) : C(c), Panel(panel) {
        const RECT card = panel.CardPixelRect();
        Width = static_cast<UINT32>(card.right - card.left);
        Height = static_cast<UINT32>(card.bottom - card.top);
        Card = D2D1::RectF(static_cast<float>(card.left), static_cast<float>(card.top), static_cast<float>(card.right),
                           static_cast<float>(card.bottom));
        // One 32-bit value per pixel, all zero. The upload moves the same number of bytes whatever
        // the colour.
        Pixels.assign(static_cast<std::size_t>(Width) * Height, 0u);
        const D2D1_BITMAP_PROPERTIES1 properties = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_NONE, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        c.D2DContext->CreateBitmap(D2D1::SizeU(Width, Height), nullptr, 0, &properties, &Bitmap);
        c.D2DContext->CreateSolidColorBrush(D2D1::ColorF(0.9f, 0.95f, 1.0f, 0.5f), &Brush);
        c.WriteFactory->CreateTextFormat(L"Segoe UI", nullptr, DWRITE_FONT_WEIGHT_NORMAL, DWRITE_FONT_STYLE_NORMAL,
                                         DWRITE_FONT_STRETCH_NORMAL, 13.0f, L"en-US", &Format);
    }
    // Draws and presents one whole frame and returns false at the first failure. Nothing is
    // created here, so repeated calls cost only the frame itself.
    bool Run() {
        ID2D1DeviceContext* d = C.D2DContext.Get();
        // The null rectangle means the whole bitmap, and the pitch is four bytes a pixel: a card
        // 400 pixels wide has rows of 1600 bytes.
        if (!Bitmap || !Brush || !Format || FAILED(Bitmap->CopyFromMemory(nullptr, Pixels.data(), Width * 4))) {
            return false;
        }
        const float s = Inside::Scale(Panel);
        // The panel draws on this context too, so the target is set for each frame instead of
        // relying on what the last user left.
        d->SetTarget(C.TargetBitmap.Get());
        d->BeginDraw();
        d->Clear(D2D1::ColorF(0, 0, 0, 0));
        // The card: shadow stack, base, veil, tint, outline, twelve halo rings, title, version.
        for (int i = 0; i < 4; ++i) d->FillRoundedRectangle(D2D1::RoundedRect(Card, 16 * s, 16 * s), Brush.Get());
        // Thirteen strokes stand for the outline and the twelve rings. They share one rectangle,
        // because the number of calls is what has to match, not the picture.
        for (int i = 0; i < 13; ++i) d->DrawRoundedRectangle(D2D1::RoundedRect(Card, 16 * s, 16 * s), Brush.Get());
        d->DrawBitmap(Bitmap.Get(), &Card, 1.0f, D2D1_INTERPOLATION_MODE_LINEAR, nullptr);
        for (int i = 0; i < 2; ++i) d->DrawText(L"Settings", 8, Format.Get(), Card, Brush.Get());
        // Per control: shadow, veil, tint, outline and its text; a slider's track, fill and thumb.
        for (const SettingsHitRegion& r : Inside::Controls(Panel)) {
            // Control regions are in unscaled units while Card is already in pixels. At scale 1.5
            // a region with X 20 and Width 100 runs from 30 to 180.
            const D2D1_RECT_F b = D2D1::RectF(r.X * s, r.Y * s, (r.X + r.Width) * s, (r.Y + r.Height) * s);
            const D2D1_ROUNDED_RECT rounded = D2D1::RoundedRect(b, 10 * s, 10 * s);
            for (int i = 0; i < (r.IsSlider ? 6 : 3); ++i) d->FillRoundedRectangle(rounded, Brush.Get());
            d->DrawRoundedRectangle(rounded, Brush.Get());
            d->DrawText(L"Interface opacity", 17, Format.Get(), b, Brush.Get(), D2D1_DRAW_TEXT_OPTIONS_CLIP);
        }
        // The drawing calls return nothing. Direct2D keeps their first error and gives it back
        // from EndDraw, so this one test covers them all.
        if (FAILED(d->EndDraw())) return false;
        // A sync interval of 0 keeps the wait for the vertical blank out of the measured time.
        return SUCCEEDED(C.SwapChain->Present(0, 0)) && SUCCEEDED(C.CompositionDevice->Commit());
    }

private:
    const SettingsComposition& C;
    const PlayerSettingsPanel& Panel;
    UINT32 Width = 1, Height = 1;
    D2D1_RECT_F Card{};
    std::vector<std::uint32_t> Pixels;
    Microsoft::WRL::ComPtr<ID2D1Bitmap1> Bitmap;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> Brush;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> Format;
};

}  // namespace

int main() {
    z9bench::Summary summary;
    Microsoft::WRL::ComPtr<IDWriteFactory> real;
    DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                        reinterpret_cast<IUnknown**>(real.GetAddressOf()));
    for (const SIZE size : {SIZE{1280, 720}, SIZE{1920, 1080}}) {
        const std::string at = std::to_string(size.cx) + " x " + std::to_string(size.cy);
        chrometest::CompositionScript script;
        script.ReadBackFrames = false;
        const chrometest::FakeCompositionPlatform platform(script);
        // Declared before the panel, so it is destroyed after it on every way out of the loop
        // body, including the two continue statements.
        TextFactoryWrapper text(real.Get());
        g_text = &text;
        SettingsPanelEnvironment environment;
        environment.Composition = &platform;
        environment.CreateWriteFactory = &BenchWriteFactory;
        z9bench::SettingsBenchOwner host(L"Z9BenchSettingsSceneOwner", size.cx, size.cy);
        const HWND owner = host.Window;
        auto panel = std::make_unique<PlayerSettingsPanel>(environment);
        // The order matters: Create is not called without an owner window, and a panel that is not
        // composing is reported as invalid, since its times would not be comparable with
        // BareFrame.
        if (!owner || !panel->Create(owner) || !panel->IsCompositionActive()) {
            summary.Invalid("composed settings card at " + at, "the panel did not compose");
            continue;
        }
        host.Attach(*panel);
        // The size is set before the clock starts, so the first-frame figure covers only the Show
        // call.
        panel->Resize(size.cx, size.cy, false);
        LONGLONG start = z9bench::Ticks();
        panel->Show(true);
        summary.Figure("first composed frame at " + at, z9bench::Ms(z9bench::NanosOf(start, z9bench::Ticks())));
        const SettingsComposition* c = Inside::Composition(*panel);
        if (!c || !panel->IsCompositionActive()) {
            summary.Invalid("composed settings card at " + at, "the first frame failed");
            continue;
        }
        // Makes its own format, bitmap and brush, so it is built before the counts below are
        // taken. Its destructor runs after panel.reset() but touches only its own members, not the
        // two references.
        BareFrame bare(*c, *panel);
        const int formats = text.FormatCalls;
        // Present and Commit belong to every frame, so they are taken out and the rest should
        // stand still. With 100 calls, 20 of them Present and 20 Commit, this is 60; at 400 calls
        // with 170 of each it is 60 again, a difference of 0.
        const std::size_t calls = script.Calls.size() - static_cast<std::size_t>(script.Count("Present")) -
                                  static_cast<std::size_t>(script.Count("Commit"));
        // Plain addresses, held without a reference and used only for comparison at the end.
        ID2D1SolidColorBrush* brush = c->Brushes.Title.Get();
        ID2D1Bitmap1* bitmap = c->ControlsBitmap.Get();

        int value = 20;
        const z9bench::Paired change = z9bench::RunPairs(
            9, 3,
            [&] {
                // Runs 21, 22 and so on to 100, then starts again at 20, so two calls in a row
                // never send the same value and each is a real change.
                value = value == 100 ? 20 : value + 1;
                // Sent, not posted: SendMessageW returns after the owner's window procedure has
                // handled the message, so that work falls inside the timed call.
                return SendMessageW(owner, WM_APP_SETTINGS_COMMAND, 3, value) == 0 && panel->IsCompositionActive();
            },
            [&] { return bare.Run(); });
        summary.Ratio("composed settings change to a presented frame at " + at + " vs the bare frame", change, 1.3);
        summary.Figure("settings change at " + at + ", absolute",
                       z9bench::Ms(change.ProductNs) + " vs bare " + z9bench::Ms(change.BareNs));

        SettingsHitRegion opacity{};
        for (const SettingsHitRegion& r : Inside::Controls(*panel)) {
            if (r.Type == 3) opacity = r;
        }
        const float s = Inside::Scale(*panel);
        // Turns a place along the slider into the packed client position of a mouse message; 0 is
        // the left edge and 1 the right. With X 40, Width 200, scale 1.5 and fraction 0.5, x is
        // (40 + 100) * 1.5 = 210.
        const auto point = [&](float fraction) {
            return MAKELPARAM(static_cast<int>(std::lround((opacity.X + opacity.Width * fraction) * s)),
                              static_cast<int>(std::lround((opacity.Y + 12) * s)));
        };
        const HWND window = panel->PanelWindow();
        // The press comes before the pairs, so a timed call is one mouse move within a drag
        // already begun. The check of Inside::Drag fails the run if that drag is lost.
        SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, point(0.5f));
        float fraction = 0.0f;
        const z9bench::Paired drag = z9bench::RunPairs(
            9, 3,
            [&] {
                // Steps of 0.05 are not exact in binary, so the turn back to 0 is tested with >=
                // and not with equality.
                fraction = fraction >= 1.0f ? 0.0f : fraction + 0.05f;
                SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, point(fraction));
                return Inside::Drag(*panel) == 3 && panel->IsCompositionActive();
            },
            [&] { return bare.Run(); });
        SendMessageW(window, WM_LBUTTONUP, 0, point(fraction));
        summary.Ratio("composed drag step at " + at + " vs the bare frame", drag, 1.3);
        summary.Figure("drag step at " + at + ", absolute",
                       z9bench::Ms(drag.ProductNs) + " vs bare " + z9bench::Ms(drag.BareNs));

        const int newFormats = text.FormatCalls - formats;
        const std::size_t newCalls = script.Calls.size() - static_cast<std::size_t>(script.Count("Present")) -
                                     static_cast<std::size_t>(script.Count("Commit")) - calls;
        // The brush and the bitmap are checked by identity, so a replacement shows as a different
        // address.
        const bool same = c->Brushes.Title.Get() == brush && c->ControlsBitmap.Get() == bitmap;
        summary.Goal("formats, surfaces and platform objects made in the steady state at " + at,
                     std::to_string(newFormats) + " formats, " + std::to_string(newCalls) + " platform calls" +
                         (same ? "" : ", brush or bitmap replaced"),
                     "0", newFormats == 0 && newCalls == 0 && same);
        // The owner is detached while the panel still exists, and g_text is cleared only after the
        // panel is gone.
        host.Detach();
        panel.reset();
        g_text = nullptr;
    }
    return summary.Finish();
}
