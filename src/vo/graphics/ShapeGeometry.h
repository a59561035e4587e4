#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

#include "vo/Forward.h"

// Where the server's numbers for the whiteboard and the video tiles become drawable: every
// coordinate, size, angle, width, opacity and count passes here before it is laid out, drawn
// or sizes an allocation. A value that is no number takes the field's default, one out of
// range the nearest bound.
namespace shapegeometry {

// Positions of shapes and of a free line's points, in whiteboard units either way of the
// origin: many times a slide (720 wide) and far beyond any screen at the largest zoom.
constexpr double kMaxPosition = 32768;
// Widths and heights of shapes and tiles: the same reach.
constexpr double kMaxSize = 32768;
// A border or line width: a brush far wider than any slide.
constexpr double kMaxLineWidth = 1024;
// Points a free line keeps: minutes of drawing at the pointer's event rate.
constexpr qsizetype kMaxPoints = 20000;
// Shapes one slide holds (and views one whiteboard shows): twice the largest slides seen,
// a whole lesson's drawing on one slide; and points all free lines of a whiteboard hold.
constexpr int kMaxShapeViews = 2000;
constexpr qsizetype kMaxSlidePoints = 200000;
// A tile's width over its height: from a phone held upright (9:16) well past a wide screen
// (32:9).
constexpr double kMinAspectRatio = 0.125;
constexpr double kMaxAspectRatio = 8;
// A picture drawn for a view is at most this many pixels on a side, and all such pictures
// together at most kPictureBudget pixels: a large screen covered several times over. Beyond
// them pictures are drawn at a lower resolution and shown stretched.
constexpr int kMaxPictureSide = 4096;
constexpr qint64 kPictureBudget = 8 << 20;

inline double position(double v) { return std::isfinite(v) ? std::clamp(v, -kMaxPosition, kMaxPosition) : 0; }
inline double size(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxSize) : 0; }
// Degrees in (-360, 360): the same turn as v.
inline double rotation(double v) { return std::isfinite(v) ? std::fmod(v, 360.0) : 0; }
inline double opacity(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }
inline double lineWidth(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, kMaxLineWidth) : 0; }
inline bool finitePoint(double x, double y) { return std::isfinite(x) && std::isfinite(y); }
inline QPointF point(double x, double y) { return QPointF(position(x), position(y)); }
// A tile's width over its height; a size that gives no shape takes a camera's usual 4:3.
double aspectRatio(double width, double height);

// What the record's geometry is drawable as: its fields brought within the bounds above, in
// place, its free line cut to kMaxPoints and cleared of points that are no numbers. Returns
// what was changed ("width NaN"), empty when nothing was. The record keeps the kept values, so
// that the views and the slide's later visits see them too.
QStringList sanitize(ShapeVO &record);
// sanitize(), and one line in the log naming the record and what was changed. Floods are
// summed up: past 100 lines in a second, only their number is logged.
void sanitizeAndLog(ShapeVO &record);
// The shapes of a slide as it arrives: each drawable, and at most kMaxShapeViews of them
// (the empty places of deleted shapes kept and not counted); what is dropped is logged.
void keepSlideShapes(const QString &slideId, QList<ShapeVOPtr> &shapes);
// Whether a slide that holds these shapes may take one more; logs a refusal.
bool roomForShape(const QList<ShapeVOPtr> &shapes, const ShapeVO &shape);
// One line in the log about something refused, flood-limited as above.
void logRefused(const QString &what);

} // namespace shapegeometry
