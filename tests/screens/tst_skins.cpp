// The button skins as a participant sees them: pixels of a grabbed window at known points of
// each state (up, over, down, disabled), reached by moving and pressing the mouse; corner
// radius 2 and 0; a palette ("chrome colour") that leaves the look alone; the minimum sizes.
#include "ScreenFixture.h"
#include "TestMain.h"

#include <QImage>
#include <QQmlProperty>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Zelvane_ViewPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {

// The window's colour around the button.
const QColor kBackground(0x80, 0x80, 0x80);
// The button's place and size in the window.
const QRect kButton(40, 40, 120, 100);

QColor mix(QColor under, QColor over, double alpha)
{
    auto channel = [&](int u, int o) { return int(u + (o - u) * alpha + 0.5); };
    return QColor(channel(under.red(), over.red()), channel(under.green(), over.green()),
                  channel(under.blue(), over.blue()));
}

QString describe(QColor c) { return c.name(); }

bool near(QColor a, QColor b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

int lightness(QColor c) { return c.red() + c.green() + c.blue(); }

} // namespace

#define EXPECT_NEAR_COLOUR(actual, expected, tolerance)                                                      \
    QVERIFY2(                                                                                                \
        near(actual, expected, tolerance),                                                                   \
        qPrintable(                                                                                          \
            QStringLiteral("%1 is %2, expected %3").arg(#actual, describe(actual), describe(expected))))

class TestSkins : public QObject
{
    Q_OBJECT

    QQmlEngine engine;
    std::unique_ptr<ScreenWindow> screen;

    QQuickItem *button() const { return screen->find("button"); }
    QQuickItem *skin() const { return screen->find("skin"); }
    QPoint centre() const { return kButton.center(); }
    // A pixel of the grabbed window, at a point of the button.
    QColor at(const QImage &shot, int x, int y) const
    {
        return QColor(shot.pixel(kButton.x() + x, kButton.y() + y));
    }
    QImage grab()
    {
        screen->window.requestUpdate();
        QTest::qWait(50);
        return screen->window.grabWindow().convertToFormat(QImage::Format_RGB32);
    }
    void showButton(const QByteArray &skinType = "ButtonSkin")
    {
        screen = std::make_unique<ScreenWindow>(
            engine,
            "Rectangle {\n"
            "  color: \""
                + kBackground.name().toLatin1()
                + "\"\n"
                  "  Button {\n"
                  "    id: b; objectName: \"button\"; hoverEnabled: true; padding: 0\n"
                  "    x: "
                + QByteArray::number(kButton.x()) + "; y: " + QByteArray::number(kButton.y())
                + "\n"
                  "    width: "
                + QByteArray::number(kButton.width()) + "; height: " + QByteArray::number(kButton.height())
                + "\n"
                  "    background: "
                + skinType
                + " { objectName: \"skin\"; host: b }\n"
                  "  }\n"
                  "}\n",
            QSize(400, 300));
        QVERIFY(screen->root);
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        // The pointer starts away from the button.
        QTest::mouseMove(&screen->window, QPoint(5, 5));
    }
    // Puts the button into a state the way a participant does; "down" holds the press.
    void enter(const QString &state)
    {
        if (state == QLatin1String("over")) {
            QTest::mouseMove(&screen->window, centre());
            QTRY_VERIFY(button()->property("hovered").toBool());
        } else if (state == QLatin1String("down")) {
            QTest::mouseMove(&screen->window, centre());
            QTest::mousePress(&screen->window, Qt::LeftButton, {}, centre());
            QTRY_VERIFY(button()->property("down").toBool());
        } else if (state == QLatin1String("disabled")) {
            button()->setEnabled(false);
        }
        QCOMPARE(skin()->property("skinState").toString(), state);
    }
    void leave(const QString &state)
    {
        if (state == QLatin1String("down"))
            QTest::mouseRelease(&screen->window, Qt::LeftButton, {}, centre());
        button()->setEnabled(true);
        QTest::mouseMove(&screen->window, QPoint(5, 5));
    }

private slots:
    void cleanup() { screen.reset(); }

    // The fill of the over and down states, from the top of the button to its bottom, under
    // the highlight (white at 0.25 over the upper half) and the lowlight (black at 0.04 over
    // the lower half); the up state is the base look, unlike both.
    void fillOfEachState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("bottom");
        QTest::newRow("over") << "over" << QColor(0xBB, 0xBD, 0xBD) << QColor(0x9F, 0xA0, 0xA1);
        QTest::newRow("down") << "down" << QColor(0xAA, 0xAA, 0xAA) << QColor(0x92, 0x94, 0x96);
    }
    void fillOfEachState()
    {
        QFETCH(QString, state);
        QFETCH(QColor, top);
        QFETCH(QColor, bottom);
        showButton();
        const QImage up = grab();
        enter(state);
        const QImage shot = grab();
        const int x = kButton.width() / 2;
        const int h = kButton.height();
        EXPECT_NEAR_COLOUR(at(shot, x, 4), mix(mix(top, bottom, 4.5 / h), Qt::white, 0.25), 6);
        EXPECT_NEAR_COLOUR(at(shot, x, h - 5), mix(mix(top, bottom, (h - 4.5) / h), Qt::black, 0.04), 6);
        QVERIFY(!near(at(up, x, 4), at(shot, x, 4), 6));
        QVERIFY(!near(at(up, x, h - 5), at(shot, x, h - 5), 6));
        leave(state);
        QCOMPARE(grab(), up);
    }

    // The shadow shows one row below the button: dark while up, over and disabled, white at
    // 0.5 (its second entry) while down.
    void shadowOfEachState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("white");
        QTest::newRow("up") << "up" << false;
        QTest::newRow("over") << "over" << false;
        QTest::newRow("down") << "down" << true;
    }
    void shadowOfEachState()
    {
        QFETCH(QString, state);
        QFETCH(bool, white);
        showButton();
        enter(state);
        const QImage shot = grab();
        const QColor below = at(shot, kButton.width() / 2, kButton.height());
        if (white)
            EXPECT_NEAR_COLOUR(below, mix(kBackground, Qt::white, 0.5), 10);
        else
            QVERIFY2(lightness(below) < lightness(kBackground) - 30, qPrintable(describe(below)));
        leave(state);
    }

    // The state strokes inside the border: a light stroke while up or over, two dark ones
    // while down; the border itself in every state.
    void strokesOfEachState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("down");
        QTest::newRow("up") << "up" << false;
        QTest::newRow("over") << "over" << false;
        QTest::newRow("down") << "down" << true;
    }
    void strokesOfEachState()
    {
        QFETCH(QString, state);
        QFETCH(bool, down);
        showButton();
        enter(state);
        const QImage shot = grab();
        const int y = kButton.height() / 4;
        const QColor inside = at(shot, 10, y);
        EXPECT_NEAR_COLOUR(at(shot, 0, y), QColor(0x7D, 0x85, 0x90), 6);
        EXPECT_NEAR_COLOUR(at(shot, kButton.width() - 1, y), QColor(0x7D, 0x85, 0x90), 6);
        const QColor first = at(shot, 1, y);
        const QColor second = at(shot, 2, y);
        if (down) {
            EXPECT_NEAR_COLOUR(first, mix(inside, Qt::black, 0.25), 6);
            EXPECT_NEAR_COLOUR(second, mix(inside, Qt::black, 0.09), 6);
        } else {
            EXPECT_NEAR_COLOUR(first, mix(inside, Qt::white, 0.6), 6);
            EXPECT_NEAR_COLOUR(second, inside, 3);
        }
        leave(state);
    }

    // Disabled, the whole look is drawn at half opacity over what lies below it.
    void disabledAtHalfOpacity()
    {
        showButton();
        const QImage up = grab();
        enter(QStringLiteral("disabled"));
        const QImage shot = grab();
        QCOMPARE(skin()->opacity(), 0.5);
        for (const QPoint p :
             {QPoint(kButton.width() / 2, 4), QPoint(kButton.width() / 2, kButton.height() - 5),
              QPoint(0, kButton.height() / 4)}) {
            const QColor was = at(up, p.x(), p.y());
            const QColor now = at(shot, p.x(), p.y());
            EXPECT_NEAR_COLOUR(now, mix(kBackground, was, 0.5), 12);
        }
        leave(QStringLiteral("disabled"));
    }

    // Radius 2 rounds only the outermost pixels; radius 0 gives square corners on every
    // layer, with the strokes of the state shown running into the corner.
    void cornerRadius_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<double>("radius");
        for (const char *state : {"up", "down"}) {
            QTest::addRow("%s, radius 2", state) << state << 2.0;
            QTest::addRow("%s, radius 0", state) << state << 0.0;
        }
    }
    void cornerRadius()
    {
        QFETCH(QString, state);
        QFETCH(double, radius);
        showButton();
        if (radius != 2)
            skin()->setProperty("cornerRadius", radius);
        enter(state);
        const QImage shot = grab();
        const int w = kButton.width();
        // Each layer runs along the top edge unchanged, so a pixel on the diagonal of a square
        // corner matches the top edge's pixel at the same depth.
        for (const auto &[x0, step] : {std::pair{0, 1}, std::pair{w - 1, -1}}) {
            for (int d = 0; d < 4; ++d) {
                const QColor corner = at(shot, x0 + step * d, d);
                const QColor edge = at(shot, w / 2, d);
                if (radius == 0 || d == 3)
                    EXPECT_NEAR_COLOUR(corner, edge, 4);
            }
            // Radius 2: the very corner is rounded off.
            if (radius == 2)
                QVERIFY(!near(at(shot, x0, 0), at(shot, w / 2, 0), 4));
        }
        leave(state);
    }

    // A palette on the host (what the toolkit tints by) leaves the look as it was.
    void paletteDoesNotTint()
    {
        showButton();
        const QImage plain = grab();
        QVERIFY(QQmlProperty::write(button(), QStringLiteral("palette.button"), QColor(Qt::red)));
        QVERIFY(QQmlProperty::write(button(), QStringLiteral("palette.buttonText"), QColor(Qt::green)));
        QVERIFY(QQmlProperty::write(button(), QStringLiteral("palette.light"), QColor(Qt::blue)));
        QVERIFY(QQmlProperty::write(button(), QStringLiteral("palette.dark"), QColor(Qt::yellow)));
        QCOMPARE(grab(), plain);
    }

    // Without a size of its own, a button measures at least the skin's minimum, whatever its
    // label; the minimum is in layout units.
    void minimumSize_data()
    {
        QTest::addColumn<QByteArray>("skin");
        QTest::addColumn<double>("unit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("minimum");
        for (const auto &[skin, minimum] :
             {std::pair{"ButtonSkin", 21.0}, std::pair{"SendMessageButtonSkin", 110.0},
              std::pair{"ButtonZoomInSkin", 90.0}, std::pair{"ButtonZoomOutSkin", 90.0}}) {
            QTest::addRow("%s, no label", skin) << QByteArray(skin) << 1.0 << QString() << minimum;
            QTest::addRow("%s, a short label", skin)
                << QByteArray(skin) << 1.0 << QStringLiteral("i") << minimum;
            QTest::addRow("%s, unit 2", skin) << QByteArray(skin) << 2.0 << QString() << minimum * 2;
        }
    }
    void minimumSize()
    {
        QFETCH(QByteArray, skin);
        QFETCH(double, unit);
        QFETCH(QString, label);
        QFETCH(double, minimum);
        screen = std::make_unique<ScreenWindow>(
            engine,
            "Item {\n  Button {\n    id: b; objectName: \"button\"; padding: 0; text: \"" + label.toUtf8()
                + "\"\n    background: " + skin + " { host: b; unit: " + QByteArray::number(unit)
                + " }\n  }\n}\n",
            QSize(400, 300));
        QVERIFY(screen->root);
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        QVERIFY2(button()->width() >= minimum && button()->height() >= minimum,
                 qPrintable(QStringLiteral("%1 x %2").arg(button()->width()).arg(button()->height())));
    }
};

ZV_TEST_MAIN(TestSkins)
#include "tst_skins.moc"
