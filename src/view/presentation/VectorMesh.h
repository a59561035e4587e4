#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>

// Triangles for the scene graph's vertex-coloured geometry: fills of simple polygons and
// strokes as bands of quads, so that a vector drawing becomes a few nodes that the
// renderer batches instead of one picture per drawing.
namespace vectormesh {

// Three corners per triangle.
using Triangles = QList<QPointF>;

enum class Cap { Flat, Round, Square };

// Twice the signed area; positive when the points turn left in the coordinates' own sense.
double signedArea2(const QPolygonF &polygon);

// The polygon without repeated points, its closing point and points on a straight line.
QPolygonF simplified(QPolygonF polygon);

// Corners up to which fill() clips ears and a closed outline is stroked as a band.
constexpr qsizetype kMaxClippedCorners = 1024;

// Triangles covering a simple polygon (convex or not), by ear clipping; one of more than
// kMaxClippedCorners corners is covered as if it were convex.
void fill(const QPolygonF &polygon, Triangles &out);

// The part of a stroke of half width halfWidth on a closed polygon's outline that lies on
// one side: inside when inward, else outside. Joins on the outer side of a turn are
// mitred up to miterLimit half widths from the corner and bevelled beyond. When the band
// would be wider than the figure, the whole figure is covered.
void closedBand(const QPolygonF &polygon, double halfWidth, bool inward, double miterLimit, Triangles &out);

// A stroke along an open polyline with mitred joins and the given caps. Pieces overlap at
// the joins, which shows only for translucent colours.
void openStroke(const QPolygonF &polyline, double halfWidth, Cap cap, double miterLimit, Triangles &out);

// Cuts the triangles from 'from' on to a convex polygon; triangles outside are dropped.
void clipToConvex(Triangles &triangles, qsizetype from, const QPolygonF &convex);

bool isConvex(const QPolygonF &polygon);

} // namespace vectormesh
