/*
 * Turns polygons and polylines into triangles, appended to the caller's list as three points each.
 * The functions share no state; the list is all that passes between them. The filling, banding and
 * clipping functions first run their polygon through simplified() and take its winding from
 * signedArea2(), so either winding works. closedBand() hands over to fill() when an inner band
 * would swallow the figure. clipToConvex() rewrites the list from a given index on, so a caller
 * notes the list's size before adding the triangles it wants cut.
 */
#include "VectorMesh.h"

#include <QLineF>

#include <cmath>

namespace vectormesh {
namespace {

constexpr double kEpsilon = 1e-9;

double cross(QPointF a, QPointF b) { return a.x() * b.y() - a.y() * b.x(); }
double dot(QPointF a, QPointF b) { return a.x() * b.x() + a.y() * b.y(); }

// Gives the zero vector for anything no longer than kEpsilon, which avoids a division by zero.
QPointF unit(QPointF v)
{
    const double length = std::hypot(v.x(), v.y());
    return length > kEpsilon ? v / length : QPointF();
}

void triangle(Triangles &out, QPointF a, QPointF b, QPointF c)
{
    out.append(a);
    out.append(b);
    out.append(c);
}

void quad(Triangles &out, QPointF a, QPointF b, QPointF c, QPointF d)
{
    triangle(out, a, b, c);
    triangle(out, a, c, d);
}

// Compares on which side of each edge p lies. Mixed signs mean outside, so the winding of a, b, c
// does not matter, and a point on an edge counts as inside because zero is neither sign.
bool inTriangle(QPointF p, QPointF a, QPointF b, QPointF c)
{
    const double d1 = cross(b - a, p - a), d2 = cross(c - b, p - b), d3 = cross(a - c, p - c);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

// The points where a band offset by 'offset' (along the inward normals) meets at each
// corner: one point where the offset edges cross, two where the join is bevelled.
struct Corner
{
    QPointF in;  // where the offset of the edge ending here stops
    QPointF out; // where the offset of the edge starting here begins
    bool bevel = false;
};

// The miter point lies at distance 'offset' along both normals. With nIn (0, 1), nOut (-1, 0) and
// offset 2 the denominator is 1, and the point is at + (-2, 2). The normals must have unit length
// for this to hold.
Corner corner(QPointF at, QPointF nIn, QPointF nOut, QPointF dIn, QPointF dOut, double offset,
              double miterLimit, bool leftInward)
{
    Corner c;
    const double denominator = 1 + dot(nIn, nOut);
    // The band lies on the outer side of the turn where it turns away from the band's side.
    const double turn = cross(dIn, dOut);
    const bool turnsLeft = turn > 0;
    // The normals point inward, so a positive offset lies left of the edges exactly when inward is
    // left; a negative offset swaps the sides.
    const bool bandOnLeft = (offset > 0) == leftInward;
    const bool outerSide = std::abs(turn) > kEpsilon && turnsLeft != bandOnLeft;
    if (denominator < 1e-6) {
        // Turning back on itself: no crossing point.
        c.in = at + nIn * offset;
        c.out = at + nOut * offset;
        c.bevel = outerSide;
        return c;
    }
    const QPointF miter = at + (nIn + nOut) * (offset / denominator);
    // The root is the distance from corner to miter point in half widths: 1.41 for a right angle,
    // 2 where the directions turn by 120 degrees (dot -0.5, denominator 0.5). Only the outer side
    // is limited; on the inner side the offset edges really cross.
    if (outerSide && std::sqrt(2 / denominator) > miterLimit) {
        c.in = at + nIn * offset;
        c.out = at + nOut * offset;
        c.bevel = true;
        return c;
    }
    c.in = c.out = miter;
    return c;
}

// One clip step of Sutherland-Hodgman: keeps what lies left of (or on) a->b when
// leftInside, else right of it.
QList<QPointF> clipStep(const QList<QPointF> &polygon, QPointF a, QPointF b, bool leftInside)
{
    QList<QPointF> out;
    const qsizetype n = polygon.size();
    auto side = [&](QPointF p) {
        const double s = cross(b - a, p - a);
        return leftInside ? s : -s;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QPointF cur = polygon[i];
        const QPointF next = polygon[(i + 1) % n];
        const double sc = side(cur), sn = side(next);
        if (sc >= 0)
            out.append(cur);
        // The edge crosses the line where the side value reaches zero: with sc 3 and sn -1 that is
        // 3/4 of the way to next. The values lie on different sides here, so the divisor is never
        // zero.
        if ((sc >= 0) != (sn >= 0))
            out.append(cur + (next - cur) * (sc / (sc - sn)));
    }
    return out;
}

} // namespace

// Sums the cross products of successive points. The modulo adds the closing edge, so the first
// point need not be repeated: (0,0), (1,0), (1,1), (0,1) gives 2 for an area of 1.
double signedArea2(const QPolygonF &polygon)
{
    double area = 0;
    const qsizetype n = polygon.size();
    for (qsizetype i = 0; i < n; ++i)
        area += cross(polygon[i], polygon[(i + 1) % n]);
    return area;
}

QPolygonF simplified(QPolygonF polygon)
{
    QPolygonF out;
    for (const QPointF &p : std::as_const(polygon)) {
        if (out.isEmpty() || QLineF(out.last(), p).length() > 1e-7)
            out.append(p);
    }
    // The outline closes by itself, so an end point that repeats the first would only add an edge
    // without direction.
    while (out.size() > 1 && QLineF(out.first(), out.last()).length() <= 1e-7)
        out.removeLast();
    // Points on a straight line between their neighbours add nothing to a closed outline.
    bool removed = true;
    // Removing a point gives its neighbours a new direction and moves the next point into the slot
    // just tested, so passes repeat until one removes nothing. At least three points stay.
    while (removed && out.size() > 3) {
        removed = false;
        for (qsizetype i = 0; i < out.size() && out.size() > 3; ++i) {
            const QPointF prev = out[(i + out.size() - 1) % out.size()];
            const QPointF next = out[(i + 1) % out.size()];
            const QPointF d1 = unit(out[i] - prev), d2 = unit(next - out[i]);
            // The positive dot product keeps the tip of a spike: there the outline runs straight
            // back, which also gives a cross product of zero.
            if (std::abs(cross(d1, d2)) < 1e-9 && dot(d1, d2) > 0) {
                out.remove(i);
                removed = true;
            }
        }
    }
    return out;
}

// Convex means that all corners turn the same way, whichever way that is. Nearly straight corners
// are passed over, and a polygon with no real turn at all is not convex.
bool isConvex(const QPolygonF &polygon)
{
    const qsizetype n = polygon.size();
    if (n < 3)
        return false;
    int sign = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double c = cross(polygon[(i + 1) % n] - polygon[i],
                               polygon[(i + 2) % n] - polygon[(i + 1) % n]);
        if (std::abs(c) < kEpsilon)
            continue;
        const int s = c > 0 ? 1 : -1;
        if (sign != 0 && s != sign)
            return false;
        sign = s;
    }
    return sign != 0;
}

void fill(const QPolygonF &source, Triangles &out)
{
    const QPolygonF polygon = simplified(source);
    const qsizetype n = polygon.size();
    // Fewer than three corners or no area leaves nothing to cover, and the sign of the area could
    // not tell the winding.
    if (n < 3 || std::abs(signedArea2(polygon)) < kEpsilon)
        return;
    // Ear clipping takes time in the cube of the corners: beyond a bound the fan of a convex
    // polygon stands in for it (right for convex ones, an approximation for the others).
    if (n > kMaxClippedCorners || isConvex(polygon)) {
        for (qsizetype i = 1; i + 1 < n; ++i)
            triangle(out, polygon[0], polygon[i], polygon[i + 1]);
        return;
    }
    const bool left = signedArea2(polygon) > 0;
    // The corners not yet cut off, as positions in polygon. Each ear removes one, so n corners
    // give n - 2 triangles when an ear is found every time.
    QList<qsizetype> index(n);
    for (qsizetype i = 0; i < n; ++i)
        index[i] = i;
    // Counts the corners tried in a row without finding an ear. After a whole round without one
    // the loop ends instead of running forever, and the corners still left add no triangles.
    qsizetype guard = 0;
    qsizetype i = 0;
    while (index.size() > 3 && guard < index.size()) {
        const qsizetype m = index.size();
        const QPointF a = polygon[index[(i + m - 1) % m]], b = polygon[index[i % m]],
                      c = polygon[index[(i + 1) % m]];
        const double turn = cross(b - a, c - b);
        // An ear must turn the way the polygon winds; a corner turning the other way has its
        // triangle outside the figure.
        bool ear = left ? turn > kEpsilon : turn < -kEpsilon;
        for (qsizetype k = 0; ear && k < m; ++k) {
            const QPointF p = polygon[index[k]];
            // Compared by value, so another corner at the same place as a, b or c does not block
            // the ear.
            if (p != a && p != b && p != c && inTriangle(p, a, b, c))
                ear = false;
        }
        if (ear) {
            triangle(out, a, b, c);
            index.remove(i % m);
            guard = 0;
        } else {
            ++i;
            ++guard;
        }
        // When the last position was cut off or passed, the search goes on from the start.
        i %= index.size();
    }
    if (index.size() == 3)
        triangle(out, polygon[index[0]], polygon[index[1]], polygon[index[2]]);
}

// Moves each edge sideways by halfWidth and covers the strip between the edge and its moved copy
// with a quad. corner() decides where neighbouring strips meet, so strips joined by a miter share
// an edge without a gap.
void closedBand(const QPolygonF &source, double halfWidth, bool inward, double miterLimit, Triangles &out)
{
    const QPolygonF polygon = simplified(source);
    const qsizetype n = polygon.size();
    if (n < 3 || halfWidth <= 0)
        return;
    // A polygon with positive area turns left, so its inside is on the left of every edge;
    // otherwise the normals are flipped to keep pointing inward.
    const bool leftInward = signedArea2(polygon) > 0;
    QList<QPointF> d(n), normal(n);
    for (qsizetype i = 0; i < n; ++i) {
        d[i] = unit(polygon[(i + 1) % n] - polygon[i]);
        normal[i] = leftInward ? QPointF(-d[i].y(), d[i].x()) : QPointF(d[i].y(), -d[i].x());
    }
    const double offset = inward ? halfWidth : -halfWidth;
    QList<Corner> corners(n);
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype prev = (i + n - 1) % n;
        corners[i] = corner(polygon[i], normal[prev], normal[i], d[prev], d[i], offset, miterLimit,
                            leftInward);
    }
    // An inner band wider than the figure folds over itself: then it covers all of it.
    if (inward) {
        for (qsizetype i = 0; i < n; ++i) {
            // The moved edge has shrunk to nothing or turned round. In a square of side 10 a
            // halfWidth of 3 leaves 4, while 5 leaves 0 and fills the square. This is tested for
            // all edges before any quad is added, so the figure is not covered twice.
            if (dot(corners[(i + 1) % n].in - corners[i].out, d[i]) <= 0) {
                fill(polygon, out);
                return;
            }
        }
    }
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype next = (i + 1) % n;
        quad(out, polygon[i], polygon[next], corners[next].in, corners[i].out);
        // A bevelled corner leaves a wedge between the two strips that meet there.
        if (corners[i].bevel)
            triangle(out, polygon[i], corners[i].in, corners[i].out);
    }
}

// Adds a quad as wide as the whole stroke for each segment, then the outer wedge at each turn,
// then round caps. Square caps need no triangles of their own, since they lengthen the first and
// last quad.
void openStroke(const QPolygonF &source, double halfWidth, Cap cap, double miterLimit, Triangles &out)
{
    if (halfWidth <= 0)
        return;
    QPolygonF line;
    for (const QPointF &p : source) {
        if (line.isEmpty() || QLineF(line.last(), p).length() > 1e-7)
            line.append(p);
    }
    if (line.size() == 1) {
        // A line of zero length shows only as its caps.
        if (source.size() < 2)
            return;
        const QPointF at = line.first();
        if (cap == Cap::Square)
            quad(out, at + QPointF(-halfWidth, -halfWidth), at + QPointF(halfWidth, -halfWidth),
                 at + QPointF(halfWidth, halfWidth), at + QPointF(-halfWidth, halfWidth));
        if (cap != Cap::Round)
            return;
        constexpr int kSteps = 24;
        for (int k = 0; k < kSteps; ++k) {
            const double a0 = 2 * M_PI * k / kSteps, a1 = 2 * M_PI * (k + 1) / kSteps;
            triangle(out, at, at + QPointF(std::cos(a0), std::sin(a0)) * halfWidth,
                     at + QPointF(std::cos(a1), std::sin(a1)) * halfWidth);
        }
        return;
    }
    const qsizetype n = line.size();
    QList<QPointF> d(n - 1), normal(n - 1);
    for (qsizetype i = 0; i + 1 < n; ++i) {
        d[i] = unit(line[i + 1] - line[i]);
        normal[i] = QPointF(-d[i].y(), d[i].x());
    }
    for (qsizetype i = 0; i + 1 < n; ++i) {
        QPointF a = line[i], b = line[i + 1];
        if (cap == Cap::Square) {
            if (i == 0)
                a -= d[i] * halfWidth;
            // The last segment. With two points it is also the first one, and both ends are
            // lengthened.
            if (i + 2 == n)
                b += d[i] * halfWidth;
        }
        const QPointF nv = normal[i] * halfWidth;
        quad(out, a + nv, b + nv, b - nv, a - nv);
    }
    // Joins: the wedge on the outer side of each turn.
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double turn = cross(d[i - 1], d[i]);
        if (std::abs(turn) < kEpsilon)
            continue;
        // The outer side lies right of a left turn.
        const double side = turn > 0 ? -1 : 1;
        const QPointF at = line[i];
        const QPointF p1 = at + normal[i - 1] * (side * halfWidth);
        const QPointF p2 = at + normal[i] * (side * halfWidth);
        const double denominator = 1 + dot(normal[i - 1], normal[i]);
        // The first test avoids dividing by nearly zero where the line turns almost straight back.
        // Such a turn, or one past the miter limit, gets the flat triangle below.
        if (denominator > 1e-6 && std::sqrt(2 / denominator) <= miterLimit) {
            const QPointF miter = at + (normal[i - 1] + normal[i]) * (side * halfWidth / denominator);
            quad(out, at, p1, miter, p2);
        } else {
            triangle(out, at, p1, p2);
        }
    }
    if (cap == Cap::Round) {
        constexpr int kSteps = 12;
        const QPointF ends[2] = {line.first(), line.last()};
        const QPointF outward[2] = {-d.first(), d.last()};
        for (int e = 0; e < 2; ++e) {
            // Starts a quarter turn before the outward direction, so the half circle is centred on
            // it: outward (1, 0) runs from -90 to 90 degrees in 12 steps of 15.
            const double base = std::atan2(outward[e].y(), outward[e].x()) - M_PI / 2;
            for (int k = 0; k < kSteps; ++k) {
                const double a0 = base + M_PI * k / kSteps, a1 = base + M_PI * (k + 1) / kSteps;
                triangle(out, ends[e], ends[e] + QPointF(std::cos(a0), std::sin(a0)) * halfWidth,
                         ends[e] + QPointF(std::cos(a1), std::sin(a1)) * halfWidth);
            }
        }
    }
}

// Entries before 'from' are left alone. The clipping outline may wind either way but has to be
// convex, because each of its edges is used as a whole line.
void clipToConvex(Triangles &triangles, qsizetype from, const QPolygonF &source)
{
    const QPolygonF convex = simplified(source);
    if (convex.size() < 3) {
        // An outline without three distinct corners encloses nothing, so every triangle from
        // 'from' on goes.
        triangles.resize(from);
        return;
    }
    const bool left = signedArea2(convex) > 0;
    auto inside = [&](QPointF p) {
        for (qsizetype e = 0; e < convex.size(); ++e) {
            const double s = cross(convex[(e + 1) % convex.size()] - convex[e], p - convex[e]);
            if (left ? s < 0 : s > 0)
                return false;
        }
        return true;
    };
    // Most triangles lie wholly inside: they stay where they are.
    qsizetype write = from;
    // Collected apart because one cut triangle can become several, which would overwrite triangles
    // still to be read. They are appended last, so the order of the triangles can change.
    Triangles cut;
    for (qsizetype t = from; t + 2 < triangles.size(); t += 3) {
        if (inside(triangles[t]) && inside(triangles[t + 1]) && inside(triangles[t + 2])) {
            triangles[write++] = triangles[t];
            triangles[write++] = triangles[t + 1];
            triangles[write++] = triangles[t + 2];
            continue;
        }
        QList<QPointF> piece{triangles[t], triangles[t + 1], triangles[t + 2]};
        for (qsizetype e = 0; e < convex.size() && piece.size() >= 3; ++e)
            piece = clipStep(piece, convex[e], convex[(e + 1) % convex.size()], left);
        // Cutting a triangle by straight lines leaves a convex piece, so a fan from its first
        // point covers it; fewer than three points add nothing.
        for (qsizetype k = 1; k + 1 < piece.size(); ++k)
            triangle(cut, piece[0], piece[k], piece[k + 1]);
    }
    triangles.resize(write);
    triangles.append(cut);
}

} // namespace vectormesh
