#pragma once

// Shape records as the server sends them, for the whiteboard's tests.

#include "presentation/ImageShape.h"
#include "presentation/OnlineVideo.h"
#include "presentation/SVGShape.h"
#include "presentation/TextBox.h"
#include "vo/VO.h"
#include "vo/graphics/ImageVO.h"
#include "vo/graphics/SVGVO.h"
#include "vo/graphics/TextBoxVO.h"
#include "vo/graphics/VideoVO.h"

#include "presentation/VectorDrawingItem.h"

#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

namespace records {

inline SVGVOPtr vector(const QString &id, const QString &type, double x = 0, double y = 0, double w = 0,
                       double h = 0)
{
    auto r = SVGVOPtr::create();
    r->ID = id;
    r->type = type;
    r->shapeClassName = SVGShape::kShapeClassName;
    r->x = x;
    r->y = y;
    r->width = w;
    r->height = h;
    r->lineWidth = 2;
    r->lineColor = 0xE7243B;
    r->fillStartColor = 0x5A93E2;
    r->fillEndColor = 0xD8E8FF;
    r->opacity = 1;
    return r;
}

inline SVGVOPtr curve(const QString &id, const QList<QPointF> &points, double w, double h, double lineWidth)
{
    SVGVOPtr r = vector(id, SVGShape::CURVE, 0, 0, w, h);
    r->lineWidth = lineWidth;
    for (const QPointF &p : points) {
        auto point = PointVOPtr::create();
        point->x = p.x();
        point->y = p.y();
        r->points.append(point);
    }
    return r;
}

inline TextBoxVOPtr text(const QString &id, const QString &html, double x = 0, double y = 0)
{
    auto r = TextBoxVOPtr::create();
    r->ID = id;
    r->shapeClassName = TextBox::kShapeClassName;
    r->text = html;
    r->x = x;
    r->y = y;
    return r;
}

inline ImageVOPtr image(const QString &id, const QString &fileId, double w = 0, double h = 0)
{
    auto r = ImageVOPtr::create();
    r->ID = id;
    r->shapeClassName = ImageShape::kShapeClassName;
    r->fileID = fileId;
    r->width = w;
    r->height = h;
    return r;
}

inline VideoVOPtr video(const QString &id, const QString &quality, bool playing = false, double position = 0)
{
    auto r = VideoVOPtr::create();
    r->ID = id;
    r->shapeClassName = OnlineVideo::kShapeClassName;
    r->source = QStringLiteral("http://127.0.0.1:9/media/lecture.mp4");
    r->quality = quality;
    r->playing = playing;
    r->position = position;
    r->width = 320;
    r->height = 180;
    return r;
}

// A 200 x 200 ellipse with a border 10 wide at (50, 50) of a white 300 x 300 window.
inline SVGShape *borderedEllipse(QQuickWindow &window)
{
    window.resize(300, 300);
    window.setColor(Qt::white);
    SVGVOPtr r = vector("e", SVGShape::ELLIPSE, 50, 50, 200, 200);
    r->lineWidth = 10;
    auto *shape = new SVGShape();
    shape->SetShapeData(r);
    shape->setParentItem(window.contentItem());
    return shape;
}

// The window shown once the shape has drawn its document; null when it did not in time.
inline QImage drawnOnScreen(QQuickWindow &window, SVGShape *shape)
{
    QSignalSpy drawn(shape->svgDrawing(), &VectorDrawingItem::documentDrawn);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitFor([&] { return drawn.count() > 0; }, 10000))
        return QImage();
    return window.grabWindow();
}

template <class T>
QVariant v(const QSharedPointer<T> &record)
{
    return vo::toVariant(record);
}

} // namespace records
