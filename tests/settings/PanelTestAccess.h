// The settings panel's private state as its tests read and set it, and the push that keeps
// the last picture the panel pushed.
#pragma once

#include "settings/PlayerSettingsPanel.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Gives tests direct access to a panel's private fields and keeps a copy of the last picture
// pushed. Accessors that return a plain reference let a test write the field itself, past the
// panel's own handling, so the write alone draws nothing; the others just read. Returned
// references and pointers lead into the live panel and must not outlive it. The push works apart
// from them: it is given to the panel through its environment and records what arrives.
class PlayerSettingsPanelTestAccess {
public:
    static const std::vector<SettingsHitRegion>& Controls(const PlayerSettingsPanel& p) { return p.Controls; }
    static std::int32_t& Focus(PlayerSettingsPanel& p) { return p.FocusControl; }
    static bool& FocusRing(PlayerSettingsPanel& p) { return p.FocusRingVisible; }
    static std::int32_t& Drag(PlayerSettingsPanel& p) { return p.DragControl; }
    static float& ScrollOffset(PlayerSettingsPanel& p) { return p.ScrollOffset; }
    static float MaxScroll(const PlayerSettingsPanel& p) { return p.MaxScroll; }
    static float ViewportTop(const PlayerSettingsPanel& p) { return p.ViewportTop; }
    static float ViewportHeight(const PlayerSettingsPanel& p) { return p.ViewportHeight; }
    static std::size_t FixedCount(const PlayerSettingsPanel& p) { return p.FixedControlCount; }
    static SettingsPage& Page(PlayerSettingsPanel& p) { return p.Page; }
    static float Scale(const PlayerSettingsPanel& p) { return p.Scale; }
    static std::int32_t TopInset(const PlayerSettingsPanel& p) { return p.TopInset; }
    static ULONG_PTR GdiplusToken(const PlayerSettingsPanel& p) { return p.GdiplusToken; }
    static HBITMAP LayerBitmap(const PlayerSettingsPanel& p) { return p.LayerBitmap.Handle; }
    static const void* LayerBits(const PlayerSettingsPanel& p) { return p.LayerBitmap.Bits; }
    static float CardX(const PlayerSettingsPanel& p) { return p.CardX; }
    static float CardY(const PlayerSettingsPanel& p) { return p.CardY; }
    static float CardWidth(const PlayerSettingsPanel& p) { return p.CardWidth; }
    static float CardHeight(const PlayerSettingsPanel& p) { return p.CardHeight; }
    // Writes NativeOutput alone.
    static void SetRendererStatusFields(PlayerSettingsPanel& p, bool native) { p.NativeOutput = native; }
    static std::int32_t Hover(const PlayerSettingsPanel& p) { return p.HoverControl; }
    static std::int32_t Pressed(const PlayerSettingsPanel& p) { return p.PressedControl; }
    // Null when the panel has no composition surface; the panel keeps ownership.
    static const SettingsComposition* Composition(const PlayerSettingsPanel& p) { return p.Composition.get(); }
};
using Inside = PlayerSettingsPanelTestAccess;

// Keeps the last picture pushed.
class KeepingPush final : public LayeredPush {
public:
    // The pixels belong to the caller, so they are copied: width x height values of 32 bits, with
    // no padding between rows. The members are mutable because Push is const.
    bool Push(HWND, HDC, const void* pixels, int width, int height) const override {
        Width = width;
        Height = height;
        const auto* p = static_cast<const std::uint32_t*>(pixels);
        Pixels.assign(p, p + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        ++Count;
        return true;
    }
    // With Width 900 the pixel (3, 2) is at 2 * 900 + 3 = 1803. The point must lie inside the last
    // picture.
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
    mutable std::vector<std::uint32_t> Pixels;
    // Count keeps rising until a test sets it back to 0; Width and Height describe the last push.
    mutable int Width = 0, Height = 0, Count = 0;
};
