#pragma once

#include <QColor>
#include <QGradientStops>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QPainterPath>
#include <QPointF>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>

#include "VectorMesh.h"

#include <QRgb>

class QPainter;

// A parsed SVG document of the subset the vector shapes use: root size, linear gradients,
// clip paths made by <use> of a figure, groups with clip-path, rect, ellipse, polygon and
// paths of move-to and line-to steps; fill, stroke, widths and opacities from style
// attributes, and stroke-linecap. Unlike QtSvg it honours clip paths. Immutable once
// parsed, so views with the same document may share one.
class VectorDrawing
{
public:
    // Null when the text is not a well-formed SVG document.
    static QSharedPointer<const VectorDrawing> parse(const QString &svgText);

    VectorDrawing() = default;
    // Everything but the triangles, which the copy builds anew.
    VectorDrawing(const VectorDrawing &other);
    VectorDrawing &operator=(const VectorDrawing &) = delete;

    // The root's width and height attributes (0 when absent or not a number).
    QSizeF size() const { return m_size; }
    // Whether a document of the size shows anything: stretched to a box, one of a tiny size
    // would be scaled beyond any number.
    static bool drawable(QSizeF size) { return size.width() >= 1e-3 && size.height() >= 1e-3; }

    // Draws the document stretched to target (independently in width and height).
    void render(QPainter &painter, const QRectF &target) const;

    // The document as coloured triangles in its own coordinates, the same figures that
    // render() paints (without edge smoothing), curves flattened for a unit of the document
    // shown on pixelsPerUnit device pixels; built on first use of each step of fineness,
    // then shared until another step is asked for. Clip paths that are a figure's own outline or convex are honoured, others
    // clip nothing; fills of subpaths with holes and gradients of more than two stops are
    // approximated.
    struct Vertex
    {
        QPointF pos;
        QRgb color = 0; // premultiplied
    };
    QList<Vertex> triangles(double pixelsPerUnit = 4) const;
    // The flattening steps: pixelsPerUnit rounded up to a power of two within these.
    static constexpr double kCoarsestFineness = 1;
    static constexpr double kFinestFineness = 16;
    static double finenessFor(double pixelsPerUnit);

    struct Paint
    {
        enum Kind { None, Color, Gradient };
        Kind kind = None;
        QColor color;
        QString gradientId;
    };
    struct Figure
    {
        QString id;
        QPainterPath path;
        Paint fill;
        Paint stroke;
        double fillOpacity = 1;
        double strokeOpacity = 1;
        double opacity = 1;
        double strokeWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        // Clip paths of the enclosing groups, outermost first.
        QStringList clipRefs;
    };
    struct Gradient
    {
        double x1 = 0, y1 = 0, x2 = 1, y2 = 0; // fractions of the figure's bounding box
        QGradientStops stops;
    };

    // For a document made from a parsed template, changed before it is shared: the root's
    // size, the first drawn figure with an id, the gradient of an id (null when absent).
    void setSize(QSizeF size) { m_size = size; }
    Figure *figure(const QString &id);
    Gradient *gradient(const QString &id);
    // The figure's outline, also where clip paths use it.
    void setPath(const QString &id, const QPainterPath &path);

private:
    void paintFigure(QPainter &painter, const Figure &figure) const;
    QBrush brushFor(const Paint &paint, double opacity, const QRectF &bounds) const;
    // A paint's premultiplied colour at each point: a flat colour, or a linear gradient.
    struct ColorAt
    {
        QList<QPair<double, QRgb>> stops; // offsets and unpremultiplied colours; empty: nothing shows
        QPointF start;
        QPointF axis;
        double length2 = 0;
        explicit operator bool() const { return !stops.isEmpty(); }
        QRgb operator()(QPointF p) const;
    };
    ColorAt colorFor(const Paint &paint, double opacity, const QRectF &bounds) const;
    struct Outline;
    Outline outlineOf(const Figure &figure, bool filled, bool stroked, double fineness) const;
    void appendFigureTriangles(const Figure &figure, double fineness, QList<Vertex> &out) const;

    QSizeF m_size;
    QList<Figure> m_figures;
    QHash<QString, Gradient> m_gradients;
    // clip path id -> id of the figure it uses
    QHash<QString, QString> m_clipUses;
    QHash<QString, QPainterPath> m_pathsById;
    mutable QMutex m_trianglesLock;
    // fineness -> triangles, of the step last asked for
    mutable QHash<double, QList<Vertex>> m_triangles;
};
