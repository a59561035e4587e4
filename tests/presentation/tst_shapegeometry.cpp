// Vector shapes on a hardware scene graph (OpenGL on a private X server), where they are
// drawn as triangles instead of pictures.

#include "ShapeRecords.h"
#include "Xvfb.h"
#include "presentation/VectorDrawingItem.h"
#include "presentation/WhiteBoard.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtTest>

using namespace records;

namespace {

bool g_hardware = false;

SVGVOPtr flat(const QString &id, const QString &type, QRgb color, double x, double y, double w, double h)
{
    SVGVOPtr r = vector(id, type, x, y, w, h);
    r->fillStartColor = int(color & 0xFFFFFF);
    r->fillEndColor = int(color & 0xFFFFFF);
    r->lineWidth = 0;
    return r;
}

bool near(QColor a, QColor b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestShapeGeometry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!g_hardware)
            QSKIP("no X server for an OpenGL scene graph");
    }

    // The border's outer half and the box corners stay empty, as the painted drawing's do.
    void ellipseClippedAsTriangles()
    {
        QQuickWindow window;
        SVGShape *shape = borderedEllipse(window);
        const QImage shot = drawnOnScreen(window, shape);
        QVERIFY(!shot.isNull());
        QVERIFY(!shape->svgDrawing()->rasterised());
        QVERIFY(shape->svgDrawing()->image().isNull());
        QCOMPARE(shot.pixelColor(72, 72), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(55, 55), QColor(Qt::white));
        QVERIFY2(near(shot.pixelColor(150, 55), QColor(0xE7, 0x24, 0x3B)),
                 qPrintable(shot.pixelColor(150, 55).name()));
        // The gradient from the start colour at the left to the end colour at the right.
        QVERIFY(near(shot.pixelColor(75, 150), QColor(0x5A, 0x93, 0xE2), 40));
        QVERIFY(near(shot.pixelColor(225, 150), QColor(0xD8, 0xE8, 0xFF), 40));
        delete shape;
    }

    // Views stack in the order they came; a view resized or turned is drawn at its new
    // size and angle.
    void stackedResizedAndTurned()
    {
        QQuickWindow window;
        window.resize(400, 300);
        window.setColor(Qt::white);
        BindableList list;
        WhiteBoard board(window.contentItem());
        board.setSize(QSizeF(400, 300));
        board.setShapes(&list);
        list.addItem(v(flat("red", SVGShape::RECTANGLE, 0xFF0000, 20, 20, 200, 200)));
        list.addItem(v(flat("blue", SVGShape::RECTANGLE, 0x0000FF, 100, 100, 200, 150)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *blue = qobject_cast<SVGShape *>(board.shapeViews().last());
        QSignalSpy drawn(blue->svgDrawing(), &VectorDrawingItem::documentDrawn);
        QTRY_VERIFY(near(window.grabWindow().pixelColor(150, 150), Qt::blue));
        QVERIFY(near(window.grabWindow().pixelColor(50, 50), Qt::red));
        QVERIFY(near(window.grabWindow().pixelColor(280, 230), Qt::blue));

        drawn.clear();
        blue->Draw(140, 140);
        QTRY_VERIFY(drawn.count() > 0);
        QTRY_VERIFY(near(window.grabWindow().pixelColor(150, 150), Qt::red));
        QVERIFY(near(window.grabWindow().pixelColor(120, 120), Qt::blue));
        QCOMPARE(window.grabWindow().pixelColor(280, 230), QColor(Qt::white));

        // Turned a quarter about its corner (100, 100): it now lies left of it.
        SVGVOPtr turned = flat("blue", SVGShape::RECTANGLE, 0x0000FF, 100, 100, 40, 40);
        turned->rotation = 90;
        list.setItemAt(v(turned), 1);
        QTRY_VERIFY(near(window.grabWindow().pixelColor(80, 120), Qt::blue));
        QVERIFY(near(window.grabWindow().pixelColor(120, 120), Qt::red));
    }
};

ZV_TEST_MAIN_ON_XVFB(TestShapeGeometry, g_hardware)

#include "tst_shapegeometry.moc"
