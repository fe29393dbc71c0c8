// The gallery navigator panel the composed overlay draws with the settings painter: the
// rounded panel behind the folder tree and every row of the render feed.
#include "settings/ChromePainter.h"

#include "gallery/GalleryGeometry.h"
#include "gallery/GalleryRenderFeed.h"

#include <algorithm>

// Paints the navigator panel and then its rows in feed order, under two nested clips: the feed's
// clip rectangle around everything and, inside it, the visible part of each row. The early returns
// come before the first clip is pushed, so each push meets its pop. Row content is placed from the
// full row rectangle, so a half-scrolled row is cut off instead of squeezed. Fills, lines and
// glyphs share one brush, which makes the order of colour changes and draws matter.
HRESULT ChromePainter::DrawCaptionBlock(const NavigatorFeed& feed, const D2D1_COLOR_F& panelColour) {
    const HRESULT ensured = EnsureTextFormats();
    if (FAILED(ensured)) return ensured;
    const RECT& tree = feed.TreeRect;
    if (!feed.Visible || tree.left >= tree.right || tree.top >= tree.bottom) return 1;
    // Panel corners and border follow s alone, while row content follows u. With DpiScale 1.5 and
    // TextScale 1.07, the corner radius is 27 and one indent step is 14 * 1.605 = 22.47.
    const float s = std::clamp(feed.DpiScale, 0.1f, 3.0f);
    const float t = std::clamp(feed.TextScale, 0.7f, 1.07f);
    const float u = s * t;
    const RECT& clip = feed.ClipRect;
    if (clip.right <= clip.left || clip.bottom <= clip.top) return 1;
    const auto toFloat = [](const RECT& rect) {
        return D2D1::RectF(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                           static_cast<float>(rect.bottom));
    };
    ContextRef->PushAxisAlignedClip(toFloat(clip), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
    FillRounded(toFloat(tree), 18 * s, panelColour);
    StrokeRounded(toFloat(tree), 18 * s, 0.85f * s, D2D1::ColorF(1.0f, 1.0f, 1.0f, 0.17f));
    constexpr float g = 208.0f / 255.0f;
    for (const NavigatorRowItem& row : feed.Rows) {
        RECT shown{};
        // Rows outside the clip are skipped before their own push, so this continue leaves no clip
        // behind.
        if (row.Rect.right <= row.Rect.left || row.Rect.bottom <= row.Rect.top ||
            !IntersectRect(&shown, &row.Rect, &clip)) {
            continue;
        }
        ContextRef->PushAxisAlignedClip(toFloat(shown), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE);
        const D2D1_RECT_F r = toFloat(row.Rect);
        const float cy = (r.top + r.bottom) / 2;
        if (row.Hot) FillRounded(r, 4 * s, D2D1::ColorF(g, g, g, 0.14f));
        if (row.Selected) {
            FillRounded(D2D1::RectF(r.left + 2 * u, cy - 7 * u, r.left + 4.5f * u, cy + 7 * u), 2 * u,
                        D2D1::ColorF(g, g, g, 0.65f));
        }
        if (row.Focused) {
            // The ring is inset because a stroke straddles its path and the row clip would cut the
            // outer half. The max calls stop a tiny row from turning the rectangle inside out.
            const float w = 0.8f * u;
            StrokeRounded(D2D1::RectF(r.left + w, r.top + w, std::max(r.left + w, r.right - w),
                                      std::max(r.top + w, r.bottom - w)),
                          4 * u, std::max(w, 1.0f), D2D1::ColorF(g, g, g, 0.45f));
        }
        // The cap bounds the indent of very deep trees. At u = 1, depth 2 gives an indent of 28,
        // so the arrow centres 37 from the row's left edge, the icon 55, and the text starts at
        // 68.
        const float indent = 14 * u * static_cast<float>(std::min(row.Depth, 128));
        const float xc = r.left + indent + 9 * u, xi = r.left + indent + 27 * u;
        const D2D1_COLOR_F text =
            feed.Modern ? D2D1::ColorF(0.91f, 0.95f, 1.0f, 1.0f) : D2D1::ColorF(0.87f, 0.90f, 0.94f, 1.0f);
        Colour(text);
        const float line = std::max(u, 1.0f);
        if (row.HasChildren) {
            const float a = 2.7f * u;
            const D2D1_POINT_2F p0 =
                row.Expanded ? D2D1::Point2F(xc - a, cy - a / 2) : D2D1::Point2F(xc - a / 2, cy - a);
            const D2D1_POINT_2F p1 = row.Expanded ? D2D1::Point2F(xc, cy + a / 2) : D2D1::Point2F(xc + a / 2, cy);
            const D2D1_POINT_2F p2 =
                row.Expanded ? D2D1::Point2F(xc + a, cy - a / 2) : D2D1::Point2F(xc - a / 2, cy + a);
            ContextRef->DrawLine(p0, p1, BrushRef.Get(), line);
            ContextRef->DrawLine(p1, p2, BrushRef.Get(), line);
        }
        if (!row.TopLevel) {
            if (row.ThisPc) {
                ContextRef->DrawRoundedRectangle(
                    D2D1::RoundedRect(D2D1::RectF(xi - 6 * u, cy - 5 * u, xi + 6 * u, cy + 3 * u), s, s),
                    BrushRef.Get(), line);
                ContextRef->DrawLine(D2D1::Point2F(xi, cy + 3 * u), D2D1::Point2F(xi, cy + 6 * u), BrushRef.Get(),
                                     line);
            } else if (FolderGlyphFilledRef) {
                // The glyph is scaled by f, about 11.89 at u = 1, and its stroke is scaled with
                // it. Dividing the width by f therefore keeps it in pixels: 0.25 at u = 1, 0.98 at
                // u = 2.
                const float f = 24 * u * 0.64f * 0.86f * 0.9f;
                D2D1_MATRIX_3X2_F previous{};
                ContextRef->GetTransform(&previous);
                ContextRef->SetTransform(D2D1::Matrix3x2F::Scale(f, f) * D2D1::Matrix3x2F::Translation(xi, cy) *
                                         previous);
                ContextRef->DrawGeometry(FolderGlyphFilledRef.Get(), BrushRef.Get(),
                                         std::max(std::max(0.99f * u, 1.0f) - 1.0f, 0.25f) / std::max(f, 1.0f));
                ContextRef->SetTransform(previous);
            }
        }
        // The right 24 * u is kept free for the star even when none is drawn, so a label does not
        // move on hover.
        const float textLeft = r.left + indent + (row.TopLevel ? 18 : 40) * u, textRight = r.right - 24 * u;
        if (textRight > textLeft) {
            DrawFittedText(row.Label, D2D1::RectF(textLeft, r.top, textRight, r.bottom),
                           NavigatorFontSize(row.TopLevel != 0, s, t), text, false);
        }
        if (!row.TopLevel && !row.ThisPc && (row.Hot || row.Favorite)) {
            const float k = std::max(std::min(r.bottom - r.top - 6 * u, 24 * u), 1.0f);
            if (row.Favorite) {
                FillRounded(D2D1::RectF(r.right - 24 * u, r.top + 3 * u, r.right, r.bottom - 3 * u), 4 * u,
                            D2D1::ColorF(0.75f, 0.80f, 0.88f, 0.20f));
            }
            // The favourite's background fill uses the same brush, so the text colour is set again
            // before the star.
            Colour(text);
            const float q = 0.26f * k;
            const auto points = NavigatorStarPoints(r.right - 12 * u, cy + 0.0955f * q, q);
            for (std::size_t i = 0; i + 1 < points.size(); ++i) {
                ContextRef->DrawLine(D2D1::Point2F(points[i].X, points[i].Y),
                                     D2D1::Point2F(points[i + 1].X, points[i + 1].Y), BrushRef.Get(),
                                     std::max(0.047f * k, 1.0f));
            }
        }
        ContextRef->PopAxisAlignedClip();
    }
    ContextRef->PopAxisAlignedClip();
    return S_OK;
}
