// The whiteboard following the model's shapes, and the presentation tab's states and zoom,
// on an offscreen window.

#include "presentation/PresentationViewBase.h"
#include "ShapeRecords.h"
#include "TestMain.h"
#include "presentation/WhiteBoard.h"
#include "model/DataLocator.h"
#include "runtime/Runtime.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QtQml/qqmlextensionplugin.h>

// Runs WhiteBoard in two settings: alone, fed a BindableList directly, and inside a Tab, which
// loads the QML PresentationView on its own engine and window and takes list and status from the
// DataLocator singleton. Record helpers build the shapes, and cids() turns the resulting views
// back into ids, so that most list tests compare plain string lists. The singleton outlives each
// test, so init() empties it first. Status 1 is what makes a Tab create its whiteboard, so a test
// chooses whether to set it before or after building the Tab. The plugin imports let the Tab's QML
// find its modules when they are linked statically.
Q_IMPORT_QML_PLUGIN(Zelvane_PresentationPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Zelvane_ModelPlugin)

using namespace records;

namespace {

// Keeps the order of shapeViews() and any repeats, so two views that share one id show up as two
// entries.
QStringList cids(const WhiteBoard &board)
{
    QStringList out;
    for (Shape *view : board.shapeViews())
        out << view->cid();
    return out;
}

// Starts from a rectangle that would be drawn and changes only its class name, so when no view
// appears, the class name is the reason.
ShapeVOPtr withClass(const QString &id, const QString &className)
{
    SVGVOPtr r = vector(id, SVGShape::RECTANGLE);
    r->shapeClassName = className;
    return r;
}

} // namespace

// The test bodies can use Tab although it is declared at the end, because member function bodies
// are compiled once the class is complete. Slots ending in _data supply the rows for the slot of
// the same name, and init() runs again before each row.
class TestWhiteBoard : public QObject
{
    Q_OBJECT

private slots:
    // Status 0 also puts a Tab built afterwards in BaseState, without a whiteboard, which several
    // tests rely on as their starting point.
    void init()
    {
        DataLocator *model = DataLocator::getInstance();
        model->setShapes(nullptr);
        model->setPresentationStatus(0);
    }

    void drawsAListInOrderSkippingWhatNamesNoView()
    {
        // Of the six entries three give no view: the null, the class name that no shape answers to
        // and the empty class name. The remaining a, b and c keep their relative order, with no
        // gaps left for the skipped ones.
        BindableList list;
        list.addItem(v(vector("a", SVGShape::RECTANGLE)));
        list.addItem(QVariant::fromValue(nullptr));
        list.addItem(
            v(withClass("unknown", QStringLiteral("dv.view.presentation.whiteboard.graphics::Pointer"))));
        list.addItem(v(withClass("noclass", QString())));
        list.addItem(v(text("b", "<p>x</p>")));
        list.addItem(v(vector("c", SVGShape::ELLIPSE)));
        WhiteBoard board;
        board.setShapes(&list);
        QCOMPARE(cids(board), QStringList({"a", "b", "c"}));
        // The record decides the class of its view: a vector record becomes an SVGShape, a text
        // record a TextBox.
        QVERIFY(qobject_cast<SVGShape *>(board.shapeViews().at(0)));
        QVERIFY(qobject_cast<TextBox *>(board.shapeViews().at(1)));
    }

    void followsTheModelsListCreatedLaterOrReplaced()
    {
        // Set before the Tab is built, so the whiteboard already exists while the model's list is
        // still null; the first check shows that it is then empty.
        DataLocator::getInstance()->setPresentationStatus(1);
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        WhiteBoard *board = tab.view->whiteBoard();
        QVERIFY(board->shapeViews().isEmpty());
        // On the heap because the model goes on holding the list after this function returns,
        // until the next init().
        auto *list = new BindableList();
        list->addItem(v(vector("a", SVGShape::STAR)));
        DataLocator::getInstance()->setShapes(list);
        QCOMPARE(cids(*board), QStringList({"a"}));
        // This addition goes through the list alone, without another setShapes(), so the board
        // must be listening to the list it was given.
        list->addItem(v(vector("b", SVGShape::HEXAGON)));
        QCOMPARE(cids(*board), QStringList({"a", "b"}));
    }

    void addInTheMiddleGoesOnTop()
    {
        BindableList list;
        list.addItem(v(vector("a", SVGShape::RECTANGLE)));
        list.addItem(v(vector("b", SVGShape::RECTANGLE)));
        WhiteBoard board;
        board.setShapes(&list);
        // In the list the order becomes a, m, b, but the board appends the new view, giving a, b,
        // m. List index and view index can therefore differ, and a view must not be looked up by
        // its record's index.
        list.addItemAt(v(vector("m", SVGShape::ELLIPSE)), 1);
        QCOMPARE(cids(board), QStringList({"a", "b", "m"}));
        // Stacking follows the child order of the shapes layer.
        const QList<QQuickItem *> children = board.shapesArea()->childItems();
        QCOMPARE(qobject_cast<Shape *>(children.last())->cid(), QStringLiteral("m"));
        // Qt Quick paints siblings in child order only while their z values are equal; a single
        // nonzero z would override the order checked above.
        for (QQuickItem *child : children)
            QCOMPARE(child->z(), 0.0);
    }

    void twoRecordsWithOneId()
    {
        // Views are matched to records by id and not by index, so whatever happens to one of the
        // two "same" records happens to both of their views.
        BindableList list;
        list.addItem(v(vector("same", SVGShape::RECTANGLE, 10, 10, 50, 50)));
        list.addItem(v(vector("other", SVGShape::RECTANGLE)));
        list.addItem(v(vector("same", SVGShape::ELLIPSE, 20, 20, 60, 60)));
        WhiteBoard board;
        board.setShapes(&list);
        QCOMPARE(cids(board), QStringList({"same", "other", "same"}));

        // A replace reaches both views; neither is rebuilt nor moved in the stack.
        const QList<Shape *> before = board.shapeViews();
        list.setItemAt(v(vector("same", SVGShape::STAR, 300, 200, 40, 30)), 0);
        // Compares pointers, so a view deleted and built anew would fail here even with the same
        // id and position.
        QCOMPARE(board.shapeViews(), before);
        for (Shape *view : {before.at(0), before.at(2)}) {
            QCOMPARE(view->model()->x(), 300.0);
            QCOMPARE(view->model()->width(), 40.0);
        }
        // The record between the two has another id and keeps its own x of 0.
        QCOMPARE(before.at(1)->model()->x(), 0.0);

        // Removing one record takes out both views.
        list.removeItemAt(0);
        // The list still holds the second "same" record at this point, yet its view is gone too,
        // since removal goes by id.
        QCOMPARE(cids(board), QStringList({"other"}));
    }

    void removeAndReplaceOfUnknownIdsChangeNothing()
    {
        BindableList list;
        list.addItem(v(vector("a", SVGShape::RECTANGLE, 5, 5)));
        list.addItem(QVariant::fromValue(nullptr));
        WhiteBoard board;
        board.setShapes(&list);
        // Puts a drawable record where the null was. A replace only updates existing views, and
        // none has the id "zzz", so no view appears; removing the record again then finds nothing
        // to take out.
        list.setItemAt(v(vector("zzz", SVGShape::RECTANGLE, 99, 99)), 1);
        list.removeItemAt(1);
        list.itemUpdated(0);
        QCOMPARE(cids(board), QStringList({"a"}));
        // Still 5, so neither the 99 of the unknown record nor the update notice for index 0 has
        // disturbed the one view.
        QCOMPARE(board.shapeViews().at(0)->model()->x(), 5.0);
    }

    void slideJumpResetsThenRefills()
    {
        BindableList list;
        list.addItem(v(vector("old1", SVGShape::RECTANGLE)));
        list.addItem(v(vector("old2", SVGShape::RECTANGLE)));
        WhiteBoard board;
        board.setShapes(&list);
        // A QPointer turns null when its object is destroyed, which lets the last check tell a
        // deleted view from one merely taken off the board.
        QPointer<Shape> old = board.shapeViews().at(0);
        list.removeAll();
        QVERIFY(board.shapeViews().isEmpty());
        list.addItem(v(text("t", "<p>x</p>")));
        list.addItem(v(vector("n", SVGShape::CURVE)));
        QCOMPARE(cids(board), QStringList({"t", "n"}));
        // The board is empty at once, but the old view may live until the event loop runs, so this
        // check retries while events are processed.
        QTRY_VERIFY(old.isNull());
    }

    void nullListIsIgnored()
    {
        BindableList list;
        list.addItem(v(vector("a", SVGShape::RECTANGLE)));
        WhiteBoard board;
        board.setShapes(&list);
        // A null list leaves the board attached to the previous one: shapes() still returns it,
        // and the addition below still gets its view.
        board.setShapes(nullptr);
        QCOMPARE(board.shapes(), &list);
        list.addItem(v(vector("b", SVGShape::RECTANGLE)));
        QCOMPARE(cids(board), QStringList({"a", "b"}));
    }

    // The tab on a window: states by status, the whiteboard created once, the zoom rule.
    void viewStateByStatus_data()
    {
        // Each row lists the statuses to apply in turn. Codes 2 and 3 keep the presentation on
        // show only if it was shown before: {1, 3} stays in PresentationState, while {3} alone
        // never leaves BaseState. Codes 0 and 4 and the unknown 7 lead back to BaseState.
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("state");
        QTest::newRow("none") << QList<int>{0} << "BaseState";
        QTest::newRow("normal") << QList<int>{1} << "PresentationState";
        QTest::newRow("uploading while shown") << QList<int>{1, 2} << "PresentationState";
        QTest::newRow("processing while shown") << QList<int>{1, 3} << "PresentationState";
        QTest::newRow("processing first") << QList<int>{3} << "BaseState";
        QTest::newRow("error") << QList<int>{1, 4} << "BaseState";
        QTest::newRow("none again") << QList<int>{1, 2, 0} << "BaseState";
        QTest::newRow("unknown code") << QList<int>{1, 7} << "BaseState";
    }
    void viewStateByStatus()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, state);
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        QCOMPARE(tab.view->state(), QStringLiteral("BaseState"));
        for (int s : statuses)
            DataLocator::getInstance()->setPresentationStatus(s);
        QCOMPARE(tab.view->state(), state);
        // The status itself is stored even when the state does not move, as in the row {3}.
        QCOMPARE(tab.view->presentationStatus(), statuses.last());
    }

    void statusAtCreationAppliesAtOnce()
    {
        // Here the status is set first and no change follows, so the view must read it while it is
        // being created and not only react to later changes.
        DataLocator::getInstance()->setPresentationStatus(1);
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        QCOMPARE(tab.view->state(), QStringLiteral("PresentationState"));
        QVERIFY(tab.view->whiteBoard());
    }

    void whiteBoardCreatedOnceAndKept()
    {
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        // With status 0 no whiteboard exists yet; the first status 1 below creates it.
        QVERIFY(!tab.view->whiteBoard());
        auto *list = new BindableList();
        list->addItem(v(vector("a", SVGShape::RECTANGLE)));
        DataLocator::getInstance()->setShapes(list);
        DataLocator::getInstance()->setPresentationStatus(1);
        QPointer<WhiteBoard> board = tab.view->whiteBoard();
        QVERIFY(board);
        QCOMPARE(cids(*board), QStringList({"a"}));
        // Neither the Tab nor the test sets a layout density, hence the 0.
        QCOMPARE(board->scale(), WhiteBoard::initialScale(0));
        DataLocator::getInstance()->setPresentationStatus(4);
        QVERIFY(!board->isVisible());
        // Hidden, it still follows the list.
        list->addItem(v(vector("b", SVGShape::RECTANGLE)));
        DataLocator::getInstance()->setPresentationStatus(1);
        // The same object comes back after the error status, with the shape that was added while
        // it was hidden.
        QCOMPARE(tab.view->whiteBoard(), board.data());
        QVERIFY(board->isVisible());
        QCOMPARE(cids(*board), QStringList({"a", "b"}));
    }

    // On a desktop the phone-sized window, not the whole screen, is what the whiteboard fits.
    void initialScaleFitsTheWindow_data()
    {
        // The expected scale is the window width, times layout density over screen density when a
        // density is given, divided by the board's 720. At 460 with 192 over 192 that is 460 /
        // 720, about 0.64; at 360 with 384 over 192 it is 720 / 720, or 1.
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<double>("runtimeDPI");
        QTest::addColumn<double>("scale");
        QTest::newRow("phone-sized window") << 460 << 0.0 << 460 / 720.0;
        QTest::newRow("window as wide as the board") << 720 << 0.0 << 1.0;
        QTest::newRow("layout density of the screen's") << 460 << 192.0 << 460 / 720.0;
        QTest::newRow("layout density twice the screen's") << 360 << 384.0 << 1.0;
    }
    void initialScaleFitsTheWindow()
    {
        QFETCH(int, windowWidth);
        QFETCH(double, runtimeDPI);
        QFETCH(double, scale);
        runtime::Runtime *rt = runtime::Runtime::instance();
        // Much wider than the windows in the rows: fitting the screen would give 1280 / 720, about
        // 1.78, which no row expects.
        rt->setScreenResolution(QSize(1280, 900));
        rt->setScreenDPI(192);
        // A failing check returns from the function early, and the guard still resets the Runtime
        // singleton for the tests that follow.
        auto restore = qScopeGuard([rt] {
            rt->setScreenResolution(QSize());
            rt->setScreenDPI(0);
        });
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        // Width and density are set before status 1 because that status creates the whiteboard,
        // and its initial scale has to see both.
        tab.window.resize(windowWidth, 768);
        tab.view->setRuntimeDPI(runtimeDPI);
        DataLocator::getInstance()->setPresentationStatus(1);
        WhiteBoard *board = tab.view->whiteBoard();
        QVERIFY(board);
        QCOMPARE(board->scale(), scale);
    }

    void ownersNameShowsAsText()
    {
        auto *list = new BindableList();
        TextBoxVOPtr r = text("t", QStringLiteral("<p>x</p>"), 10, 10);
        r->ownerName = QStringLiteral("<b>Анна</b>");
        list->addItem(v(r));
        DataLocator::getInstance()->setShapes(list);
        DataLocator::getInstance()->setPresentationStatus(1);
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        // The click needs a window that is really shown, so its exposure is awaited first.
        QVERIFY(QTest::qWaitForWindowExposed(&tab.window));
        Shape *shape = tab.view->whiteBoard()->shapeViews().at(0);
        // The point (20, 20) is in the shape's own coordinates and is mapped to the scene, so the
        // click lands on the shape wherever the board's scale has put it.
        QTest::mouseClick(&tab.window, Qt::LeftButton, {}, shape->mapToScene(QPointF(20, 20)).toPoint());
        QCOMPARE(tab.view->whiteBoard()->hoveredShape(), shape);
        auto *tip = tab.view->findChild<QObject *>(QStringLiteral("shapeToolTip"));
        QVERIFY(tip);
        QTRY_VERIFY(tip->property("visible").toBool());
        auto *label = tip->property("contentItem").value<QQuickItem *>();
        QVERIFY(label);
        QCOMPARE(label->property("text").toString(), QStringLiteral("<b>Анна</b>"));
        // The text property returns the same string in any format, so only this check shows that
        // the tags appear as characters and are not taken as markup.
        QCOMPARE(label->property("textFormat").toInt(), int(Qt::PlainText));
    }

    void zoomOutStopsAtPointSix_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("above") << 0.61 << true;
        QTest::newRow("exactly 0.6") << 0.6 << false;
        QTest::newRow("below") << 0.5 << false;
        QTest::newRow("one") << 1.0 << true;
    }
    void zoomOutStopsAtPointSix()
    {
        QFETCH(double, scale);
        QFETCH(bool, enabled);
        DataLocator::getInstance()->setPresentationStatus(1);
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        // Sets the scale on the item itself and not through a zoom button, so the button states
        // have to be refreshed by hand.
        tab.view->whiteBoard()->setScale(scale);
        tab.view->updateButtons();
        QCOMPARE(tab.button("reduceWhiteBoardButton")->isEnabled(), enabled);
        QVERIFY(tab.button("enlargeWhiteBoardButton")->isEnabled());
    }

    // The zoom buttons pressed with the mouse: zooming out until the scale is 0.6 or less
    // disables the button, which then takes no press; zooming in enables it again.
    void zoomButtonsScaleAndUpdate()
    {
        DataLocator::getInstance()->setPresentationStatus(1);
        Tab tab;
        QVERIFY2(tab.view, qPrintable(tab.error));
        QVERIFY(QTest::qWaitForWindowExposed(&tab.window));
        WhiteBoard *board = tab.view->whiteBoard();
        // Starts above the 0.6 limit, so at least one press outwards is possible.
        board->setScale(0.9);
        tab.view->updateButtons();
        QQuickItem *reduce = tab.button("reduceWhiteBoardButton");
        QVERIFY(reduce->isVisible());
        // The bound of ten ends the test with a failure, not an endless loop, if the button never
        // became disabled.
        for (int i = 0; i < 10 && reduce->isEnabled(); ++i) {
            const double before = board->scale();
            tab.press(reduce);
            // Waits for the scale to drop and the animation to end; pressing again halfway would
            // mix two zoom steps.
            QTRY_VERIFY(board->scale() < before && !tab.animating());
        }
        QVERIFY(!reduce->isEnabled());
        QVERIFY(board->scale() <= 0.6);
        const double least = board->scale();
        tab.press(reduce);
        // Gives an animation time to start, so the two checks below would notice a press that got
        // through to the disabled button.
        QTest::qWait(100);
        QVERIFY(!tab.animating());
        QCOMPARE(board->scale(), least);
        tab.press(tab.button("enlargeWhiteBoardButton"));
        QTRY_VERIFY(!tab.animating() && board->scale() > 0.6);
        QVERIFY(reduce->isEnabled());
    }

private:
    // Members are destroyed in reverse order, so the QML object goes first, then the window and
    // last the engine it was created with. The view pointer only points into root.
    struct Tab
    {
        QQmlEngine engine;
        QQuickWindow window;
        QScopedPointer<QObject> root;
        PresentationViewBase *view = nullptr;
        QString error;

        // A QML error leaves view null and its text in error, which is why the tests check
        // tab.view before using it.
        Tab()
        {
            window.resize(800, 600);
            QQmlComponent c(&engine);
            c.setData(
                "import QtQuick\nimport Zelvane.Presentation\nPresentationView { width: 800; height: 600 }",
                QUrl(QStringLiteral("qrc:/tab.qml")));
            root.reset(c.create());
            error = c.errorString();
            view = qobject_cast<PresentationViewBase *>(root.data());
            if (view)
                view->setParentItem(window.contentItem());
            window.show();
        }
        QQuickItem *button(const char *name) const
        {
            // Searches by objectName at any depth below the view and gives null when nothing has
            // that name.
            return view->findChild<QQuickItem *>(QString::fromLatin1(name));
        }
        // A click at the control's centre, as a participant presses it.
        void press(QQuickItem *control)
        {
            QTest::mouseClick(
                &window, Qt::LeftButton, {},
                control->mapToScene(QPointF(control->width() / 2, control->height() / 2)).toPoint());
        }
        bool animating() const
        {
            // Looks only at the view's direct children, so an animation nested deeper would not be
            // seen. The class is matched by name because Qt keeps this type private.
            for (QObject *o : view->children()) {
                if (o->inherits("QQuickNumberAnimation") && o->property("running").toBool())
                    return true;
            }
            return false;
        }
    };
};

ZV_TEST_MAIN(TestWhiteBoard)
#include "tst_whiteboard.moc"
