#include "hostpage/RecordingHostPage.h"

#include <QtTest>

using hostpage::HostPage;
using hostpage::RecordingHostPage;

class TestHostPage : public QObject
{
    Q_OBJECT
private slots:
    void absentByDefault()
    {
        QVERIFY(!HostPage::available());
        QVERIFY(HostPage::callIfAvailable("SetTitle", {"x"}).isNull());
    }

    void doubleRecordsCalls()
    {
        RecordingHostPage page;
        QVERIFY(HostPage::available());
        QCOMPARE(HostPage::current(), &page);
        HostPage::callIfAvailable("onWebinarConnected");
        HostPage::current()->call("SetTitle", {QString::fromUtf8("Вебинар \"Room\" - Ann")});
        HostPage::current()->call("eval('window.location.reload()')");
        QCOMPARE(page.functions(),
                 (QStringList{"onWebinarConnected", "SetTitle", "eval('window.location.reload()')"}));
        QCOMPARE(page.calls().at(1).args, QVariantList{QString::fromUtf8("Вебинар \"Room\" - Ann")});
        QVERIFY(page.calls().at(0).args.isEmpty());
        page.setReturnValue("probe", 5);
        QCOMPARE(page.call("probe").toInt(), 5);
        page.clearCalls();
        QVERIFY(page.calls().isEmpty());
    }

    void pageCallsRegisteredCallbacks()
    {
        RecordingHostPage page;
        QVariantList received;
        HostPage::current()->addCallback("onScreenShareWindowStatus",
                                         [&](const QVariantList &a) { received = a; });
        QVERIFY(page.hasCallback("onScreenShareWindowStatus"));
        QVERIFY(page.invokeCallback("onScreenShareWindowStatus", {true}));
        QCOMPARE(received, QVariantList{true});
        QVERIFY(!page.invokeCallback("unknown"));
    }

    void uninstallsWhenDestroyed()
    {
        {
            RecordingHostPage page;
            QVERIFY(HostPage::available());
        }
        QVERIFY(!HostPage::available());
        RecordingHostPage notInstalled(false);
        QVERIFY(!HostPage::available());
    }
};

QTEST_GUILESS_MAIN(TestHostPage)
#include "tst_hostpage.moc"
