/*
 * Computes outlines for the Direct2D drawing of a settings card. The corner strokes share one
 * form, a straight tail, a quarter-circle Bezier and a second tail, placed at the top-left or
 * bottom-right corner. BuildTabPathGeometry writes that form into a path, while
 * ComputeCardHighlightPoints returns its points for the caller to use.
 */
#include "settings/SettingsGeometry.h"

#include "chrome/FolderGlyphShape.h"
#include "chrome/PathGeometryBuild.h"

#include <algorithm>

namespace {

D2D1_BEZIER_SEGMENT Bezier(float x1, float y1, float x2, float y2, float x3, float y3) {
    return D2D1_BEZIER_SEGMENT{D2D1::Point2F(x1, y1), D2D1::Point2F(x2, y2), D2D1::Point2F(x3, y3)};
}

}  // namespace

// Corner 0 runs from the top edge round to the left edge; any other value runs from the right edge
// round to the bottom. The figure stays hollow and open, as closing it would join the two tail
// ends with a line.
HRESULT BuildTabPathGeometry(ID2D1Factory* factory, int corner, const CornerSheenMetrics& m, ID2D1PathGeometry** path) {
    return BuildPathGeometry(factory, path, [&](ID2D1GeometrySink& sink) {
        const float i = m.Inset, c = m.Corner, k = m.Corner * m.Kappa, w = m.InnerWidth, h = m.InnerHeight;
        if (corner == 0) {
            sink.BeginFigure(D2D1::Point2F(i + c + m.TailX, i), D2D1_FIGURE_BEGIN_HOLLOW);
            sink.AddLine(D2D1::Point2F(i + c, i));
            sink.AddBezier(Bezier(i + c - k, i, i, i + c - k, i, i + c));
            sink.AddLine(D2D1::Point2F(i, i + c + m.TailY));
        } else {
            sink.BeginFigure(D2D1::Point2F(i + w, i + h - c - m.TailY), D2D1_FIGURE_BEGIN_HOLLOW);
            sink.AddLine(D2D1::Point2F(i + w, i + h - c));
            sink.AddBezier(Bezier(i + w, i + h - c + k, i + w - c + k, i + h, i + w - c, i + h));
            sink.AddLine(D2D1::Point2F(i + w - c - m.TailX, i + h));
        }
        sink.EndFigure(D2D1_FIGURE_END_OPEN);
    });
}

HRESULT BuildChevronGeometry(ID2D1Factory* factory, bool outline, ID2D1PathGeometry** path) {
    return BuildFolderShape(factory, outline ? FolderShape::TabLine : FolderShape::FilledBody, path);
}

// Each set holds tail end, arc start, two control points, arc end, tail end. For a 100 x 50 card
// at the origin with radius 12 and tailCap 4, c is 10.82 and the tails are 4.76, so TopLeft starts
// at x = 16.76.
CardHighlightPoints ComputeCardHighlightPoints(const D2D1_RECT_F& card, float radius, float tailCap) {
    constexpr float kInset = 1.18f;
    const float l = card.left + kInset, t = card.top + kInset, r = card.right - kInset, b = card.bottom - kInset;
    // A card smaller than twice the inset degenerates to points.
    const float w = std::max(r - l, 0.0f), h = std::max(b - t, 0.0f);
    // Taking the inset off the radius keeps the arc concentric with the card's corner; the limit
    // of half the shorter side stops opposite arcs from overlapping.
    const float c = std::min(std::max(radius - kInset, 0.0f), std::min(w / 2.0f, h / 2.0f));
    const float cap = std::max(0.44f * c, tailCap);
    // A tail gets no more than the straight stretch between the arcs, and shrinks to zero where
    // they meet.
    const float tailX = std::min(std::max(w - 2.0f * c, 0.0f), cap);
    const float tailY = std::min(std::max(h - 2.0f * c, 0.0f), cap);
    // The usual factor for approximating a quarter circle with one cubic Bezier.
    const float k = c * 0.5522848f;
    CardHighlightPoints points;
    points.TopLeft = {D2D1::Point2F(l + c + tailX, t), D2D1::Point2F(l + c, t), D2D1::Point2F(l + c - k, t),
                      D2D1::Point2F(l, t + c - k),     D2D1::Point2F(l, t + c), D2D1::Point2F(l, t + c + tailY)};
    points.BottomRight = {D2D1::Point2F(r, b - c - tailY), D2D1::Point2F(r, b - c), D2D1::Point2F(r, b - c + k),
                          D2D1::Point2F(r - c + k, b),     D2D1::Point2F(r - c, b), D2D1::Point2F(r - c - tailX, b)};
    return points;
}
