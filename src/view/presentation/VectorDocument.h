#pragma once

#include "VectorDrawing.h"
#include "vo/Forward.h"

#include <QList>
#include <QPointF>
#include <QSharedPointer>
#include <QString>

// What a vector shape draws: the template of its type filled with a record's colours,
// border, opacity and points, as the document's text and as a drawing made from the parsed
// template. Apart from the views, so that it can be fed on its own.
namespace vectordocument {

// What a document is made of: the template and the values put into it, each within its
// bound.
struct Values
{
    QString type;
    int fillStartColor = 0;
    int fillEndColor = 0;
    uint lineColor = 0;
    double lineWidth = 0;
    double opacity = 0;
    // The drawn points only: those with numbers, within the bounds.
    QList<QPointF> points;
    // The shape's size when the document was built (a free line's size).
    double width = 0;
    double height = 0;
};

// 0xRRGGBB as six upper-case hex digits (only the six lowest digits of larger values).
QString colorText(qint64 value);
// Shortest decimal form ("2", "0.5", "102").
QString numberText(double value);
// One of the six shape types.
bool knownType(const QString &type);

// The document's text.
QString documentText(const Values &values);
// The document that documentText() describes; documents of closed figures that are the same
// are shared. Null for a type that is none of the six.
QSharedPointer<const VectorDrawing> drawing(const Values &values);

// The points a free line is drawn through: those with numbers, within the bounds, at most
// limit of them.
QList<QPointF> drawnPoints(const QList<PointVOPtr> &points, qsizetype limit);

} // namespace vectordocument
