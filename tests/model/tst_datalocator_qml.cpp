#include "model/DataLocator.h"
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

// The model as QML bindings see it, in a test of its own: the model's own tests need no
// QML engine.
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

class TestDataLocatorQml : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void qmlBindings();

private:
    DataLocator *m = nullptr;
};

void TestDataLocatorQml::initTestCase()
{
    m = DataLocator::getInstance();
    QVERIFY(m);
}

void TestDataLocatorQml::qmlBindings()
{
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("dl"), m);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        QtObject {
            property string status: dl.statusText
            property real start: dl.roomStartTime
            property string userName: dl.user ? "user" : "none"
            property bool manager: dl.user ? dl.user.isManager : false
            property int userCount: dl.users.length
            property bool hasChat: dl.chatMessages !== null
            property int statusChanges: 0
            property int startChanges: 0
            onStatusChanged: statusChanges++
            onStartChanged: startChanges++
        }
    )",
                      QUrl());
    std::unique_ptr<QObject> view(component.create());
    QVERIFY2(view, qPrintable(component.errorString()));

    const QString before = m->statusText();
    QCOMPARE(view->property("status").toString(), before);
    QVERIFY(std::isnan(view->property("start").toDouble()));
    QCOMPARE(view->property("userName").toString(), QStringLiteral("user"));
    QCOMPARE(view->property("hasChat").toBool(), false);

    // Counted from here: creation may run the handlers for the first values.
    const int statusBase = view->property("statusChanges").toInt();
    const int startBase = view->property("startChanges").toInt();
    m->setStatusText(before);
    QCOMPARE(view->property("statusChanges").toInt(), statusBase);
    m->setStatusText(QStringLiteral("Connected"));
    QCOMPARE(view->property("statusChanges").toInt(), statusBase + 1);
    QCOMPARE(view->property("status").toString(), QStringLiteral("Connected"));

    m->setRoomStartTime(NaN);
    QCOMPARE(view->property("startChanges").toInt(), startBase);
    m->setRoomStartTime(5);
    QCOMPARE(view->property("startChanges").toInt(), startBase + 1);
    QCOMPARE(view->property("start").toDouble(), 5.0);

    m->users()->addItem(QStringLiteral("u"));
    QCOMPARE(view->property("userCount").toInt(), 1);
    m->users()->removeAll();

    // A record field: QML follows both the record's own notices and its replacement.
    const QSharedPointer<User> own = m->user();
    QCOMPARE(view->property("manager").toBool(), false);
    own->setIsManager(true);
    QCOMPARE(view->property("manager").toBool(), true);
    m->setUser(QSharedPointer<User>(new User));
    QCOMPARE(view->property("manager").toBool(), false);
    m->setUser(own);
    QCOMPARE(view->property("manager").toBool(), true);
    own->setIsManager(false);

    auto *chat = new BindableList;
    m->setChatMessages(chat);
    QCOMPARE(view->property("hasChat").toBool(), true);

    m->setChatMessages(nullptr);
    m->setStatusText(before);
    m->setRoomStartTime(NaN);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_GUILESS_MAIN(TestDataLocatorQml)
#include "tst_datalocator_qml.moc"
