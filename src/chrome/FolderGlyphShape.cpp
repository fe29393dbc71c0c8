/*
 * Builds the folder outline from one table of lines and curves, walked clockwise on screen from
 * the left edge. The closed shapes use the whole table and differ only in whether the figure
 * begins filled or hollow. The tab line takes the leading segments and then its own short end, so
 * editing those segments moves both outlines together.
 */
#include "chrome/FolderGlyphShape.h"

#include "chrome/PathGeometryBuild.h"

#include <array>

namespace {

// One segment: a line to P3 (Bezier false) or a cubic Bezier P1, P2, P3.
struct FolderSegment {
    // For a line only P3 is read; P1 and P2 stay zero.
    bool Bezier;
    D2D1_POINT_2F P1, P2, P3;
};

constexpr D2D1_POINT_2F kStart{-0.5f, -0.296484f};
// The body after its start; the tab line shares the first five segments.
constexpr std::array<FolderSegment, 10> kBody{{
    {true, {-0.5f, -0.353805f}, {-0.458492f, -0.395312f}, {-0.401172f, -0.395312f}},
    {false, {}, {}, {-0.07f, -0.395312f}},
    {true, {-0.045f, -0.395312f}, {-0.052f, -0.268813f}, {0.03f, -0.268813f}},
    {false, {}, {}, {0.401172f, -0.268813f}},
    {true, {0.458492f, -0.268813f}, {0.5f, -0.227305f}, {0.5f, -0.169984f}},
    {false, {}, {}, {0.5f, 0.296484f}},
    {true, {0.5f, 0.353805f}, {0.458492f, 0.395312f}, {0.401172f, 0.395312f}},
    {false, {}, {}, {-0.401172f, 0.395312f}},
    {true, {-0.458492f, 0.395312f}, {-0.5f, 0.353805f}, {-0.5f, 0.296484f}},
    {false, {}, {}, kStart},
}};
// These cover the top-left corner, the tab, its slope, the upper edge and the top-right corner,
// ending at (0.5, -0.169984). kTabEnd then continues straight down the right edge.
constexpr std::size_t kTabSegments = 5;
constexpr D2D1_POINT_2F kTabEnd{0.5f, -0.059297f};

// The sink's add calls return nothing; Direct2D reports their errors when the sink is closed.
void AddSegment(ID2D1GeometrySink& sink, const FolderSegment& segment) {
    if (segment.Bezier) {
        sink.AddBezier(D2D1_BEZIER_SEGMENT{segment.P1, segment.P2, segment.P3});
    } else {
        sink.AddLine(segment.P3);
    }
}

}  // namespace

HRESULT BuildFolderShape(ID2D1Factory* factory, FolderShape shape, ID2D1PathGeometry** path) {
    return BuildPathGeometry(factory, path, [shape](ID2D1GeometrySink& sink) {
        sink.SetFillMode(D2D1_FILL_MODE_ALTERNATE);
        sink.BeginFigure(kStart,
                         shape == FolderShape::FilledBody ? D2D1_FIGURE_BEGIN_FILLED : D2D1_FIGURE_BEGIN_HOLLOW);
        if (shape == FolderShape::TabLine) {
            for (std::size_t i = 0; i < kTabSegments; ++i) AddSegment(sink, kBody[i]);
            sink.AddLine(kTabEnd);
            sink.EndFigure(D2D1_FIGURE_END_OPEN);
        } else {
            for (const FolderSegment& segment : kBody) AddSegment(sink, segment);
            sink.EndFigure(D2D1_FIGURE_END_CLOSED);
        }
    });
}
