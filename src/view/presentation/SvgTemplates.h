#pragma once

#include <QString>

// The SVG templates of the vector shapes, one per shape type; "" for any other type.
// Kept apart from every Q_OBJECT class: moc skips files whose raw strings hold quotes.
namespace svgtemplates {
QString forType(const QString &type);
}
