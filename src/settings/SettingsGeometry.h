// Path geometry of the settings card's Direct2D painter: the two open corner-sheen paths
// of a control, the folder glyph in unit coordinates (the gallery's artwork block draws it
// too), and the points of the card's corner highlight. Free functions over a Direct2D
// factory the caller owns; no state. UI thread (the factory is single-threaded).
#pragma once

#include <windows.h>
#include <d2d1.h>

#include <array>

// Pixels relative to the control's top-left corner.
struct CornerSheenMetrics {
    float Inset = 1.18f;
    float Corner = 0.0f;
    float TailX = 0.0f;
    float Kappa = 0.5522848f;
    float TailY = 0.0f;
    float InnerWidth = 0.0f;
    float InnerHeight = 0.0f;
};

// An open path along corner 0 (top left) or 1 (bottom right). On success `path` holds the
// new geometry (the old one released); on failure it is left as it was.
HRESULT BuildTabPathGeometry(ID2D1Factory* factory, int corner, const CornerSheenMetrics& metrics,
                             ID2D1PathGeometry** path);
// The folder glyph, 1 unit wide and 0.790624 high around the origin: the closed filled
// figure, or (outline) its open top edge ending at (0.5, -0.0592969). Stored as above.
HRESULT BuildChevronGeometry(ID2D1Factory* factory, bool outline, ID2D1PathGeometry** path);

// One corner's highlight: a line p0-p1, a Bezier p1 (Handle1, Handle2) p2, a line p2-p3.
struct CardCornerHighlight {
    D2D1_POINT_2F P0{}, P1{}, Handle1{}, Handle2{}, P2{}, P3{};
};
struct CardHighlightPoints {
    CardCornerHighlight TopLeft{};
    CardCornerHighlight BottomRight{};
};
// For the card `card` with corner radius `radius` and tail cap `tailCap`.
CardHighlightPoints ComputeCardHighlightPoints(const D2D1_RECT_F& card, float radius, float tailCap);
