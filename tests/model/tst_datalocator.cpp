/*
 * Checks the contract of the application's single model object: the defaults of its fields, one
 * change notice per real change, who owns the lists, timers and devices it points at, and the
 * refusal of a second instance. The plain fields are driven by a table through Qt's property
 * system, while fields with rules of their own go through the typed getters and setters. Every
 * case works on the same instance, fetched once in initTestCase(), so a case that changes a field
 * has to put the default back. Change notices are counted with signal spies, and deferred
 * deletions are forced by hand to see what the model releases.
 */
#include "Lang.h"
#include "model/DataLocator.h"
#include "rtmp/SharedObject.h"
#include "store/LocalStore.h"

#include "http/XmlAnswer.h"
#include <QMetaProperty>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

// NaN is unequal to itself under ==, so rows that use it need the comparison in sameField().
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Equal as the model's fields count equality, and a null text is not "".
bool sameField(const QVariant &a, const QVariant &b)
{
    // QVariant's own == converts between number types and would take int 2 for double 2.0.
    // Checking the type first makes a row fail when the field's type differs from the literal in
    // the table.
    if (a.metaType() != b.metaType())
        return false;
    if (a.metaType().id() == QMetaType::Double)
        return valuechange::same(a.toDouble(), b.toDouble());
    // QString's == counts a null text and "" as equal, which would hide the change in rows such as
    // currentState and companyId.
    if (a.metaType().id() == QMetaType::QString)
        return valuechange::same(a.toString(), b.toString());
    return a == b;
}

QString describe(const QVariant &v)
{
    // QDebug prints a null text as "", so without this a failed null-against-empty comparison
    // would show two identical values.
    if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("null");
    QString s;
    // The temporary QDebug is destroyed at the end of this statement, which flushes its text into
    // s before the return.
    QDebug(&s) << v;
    return s;
}

// An unknown name gives index -1 and from that an invalid property, whose read() returns an
// invalid QVariant. simpleField() checks for this before it goes on.
QMetaProperty field(const char *name)
{
    const QMetaObject &mo = DataLocator::staticMetaObject;
    return mo.property(mo.indexOfProperty(name));
}

// An item without the key yields an empty text instead of being dropped, so positions and size
// match the list. The list itself must not be null.
QStringList labels(BindableList *list, const char *key)
{
    QStringList out;
    for (const QVariant &item : list->toList())
        out << item.toMap().value(QString::fromLatin1(key)).toString();
    return out;
}

} // namespace

class TestDataLocator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void simpleField_data();
    void simpleField();
    void everyFieldNotifies();
    void textDefaultsLookedUpOnce();

    void recordFields();
    void nullLists_data();
    void nullLists();
    void emptyLists_data();
    void emptyLists();
    void optionLists();
    void replacingLists();
    void timers();
    void platformObjects();
    void xmlLists();

    void secondInstanceRefused();

private:
    // Points at the shared instance and does not own it; set in initTestCase() before the other
    // slots run.
    DataLocator *m = nullptr;
};

void TestDataLocator::initTestCase()
{
    m = DataLocator::getInstance();
    QVERIFY(m);
    QCOMPARE(DataLocator::getInstance(), m);
}

// One row per plain field: its default and a different value to assign.
void TestDataLocator::simpleField_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("other");

    // The C++ type of each literal counts, because sameField() compares types: 60000 is an int
    // row, 5.0 a double and 0u an unsigned int.
    auto row = [](const char *name, const QVariant &initial, const QVariant &other) {
        QTest::newRow(name) << QByteArray(name) << initial << other;
    };
    const QString nullText;
    const QString empty = QStringLiteral("");
    const QString word = QStringLiteral("x");

    // Start and connection
    row("version", QStringLiteral("3.1"), QStringLiteral("3.2"));
    row("appInitialized", false, true);
    row("currentState", empty, nullText); // "" and null are different values
    // Looked up while the table is built, whereas the model took its text at creation. The two
    // agree as long as the locale has not changed in between.
    row("statusText", Lang::getConstant(QStringLiteral("app_l__status_connecting")) + QStringLiteral("..."),
        word);
    row("extConnect", false, true);
    row("wasConnected", false, true);
    row("reconnectServer", false, true);
    row("allowSwitchToReserveServer", false, true);
    row("closeStatus", empty, QStringLiteral("NetConnection.Connect.Closed"));
    row("captureCameraImages", false, true);
    row("loginWithCameraOnly", false, true);
    row("captureCameraInterval", 60000, 30000);
    row("maxBandwidth", 2048, 512);
    row("windowsMenus", QVariantMap(), QVariantMap{{QStringLiteral("chat"), QVariantList{}}});

    // User and room
    row("roomName", empty, QStringLiteral("Room"));
    row("companyId", nullText, empty);
    row("companyName", nullText, word);
    row("isRoomFree", false, true);
    row("isRoomActivated", false, true);
    row("isRoomRecording", false, true);
    // The default is NaN, so writing the default again must stay silent; a setter that used a
    // plain != would notify, since NaN != NaN is true.
    row("roomStartTime", NaN, 1700000000000.0);
    row("roomView", empty, word);
    row("roomStatus", empty, word);
    row("showLectorsPhoto", true, false);

    // Participants and typing
    row("typingText", empty, word);
    row("typing", false, true);

    // Chat and files
    row("uploadingFile", false, true);
    row("resourceParseWidth", 720, 1024);
    row("resourceParseHeight", 540, 768);

    // Presentation and whiteboard
    row("presentationStatus", 0, 1);
    row("currentPresentationName", nullText, word);
    row("currentSlideId", nullText, QStringLiteral("s1"));
    row("currentSlideNumber", 0, 3);
    row("cachePresentationImages", true, false);
    row("slidesToCache", 0, 2);
    row("slidesCacheTimeStart", 0, 1);
    row("slidesCacheTimeEnd", 0, 5);
    row("cachingSlideNumber", 0, 1);
    row("drawingSelectedTool", QStringLiteral("0"), QStringLiteral("2"));
    // A hex literal of this size is an int, and this field is a double, so the cast is needed to
    // pass the type check. The theme colours below are unsigned instead, hence their u suffix.
    row("drawingBorderColor", double(0xE7243B), 0.0);
    // The reverse of roomStartTime: the field goes from a number to NaN, and the second write of
    // NaN must not notify again.
    row("drawingBorderWidth", 2.0, NaN);
    row("drawingFillStartColor", double(0x5A93E2), 1.0);
    row("drawingFillEndColor", double(0xD8E8FF), 1.0);
    row("drawingUseFillGradient", true, false);
    row("drawingOpacity", 0.0, 0.5);

    // Own camera and microphone
    row("camName", empty, QStringLiteral("Front"));
    row("micName", empty, QStringLiteral("Built-in"));
    row("mics", QStringList(), QStringList{QStringLiteral("Built-in")});
    row("cameraFPS", 5.0, 15.0);
    row("cameraBW", 8192, 16384);
    row("camWidth", 176, 320);
    row("camHeight", 144, 240);
    row("defaultCameraMode", QStringLiteral("176 x 144"), QStringLiteral("320 x 240"));
    row("encodeQuality", 6, 9);
    row("micEchoPath", 128, 256);
    row("micMode", QStringLiteral("speakerMute"), DataLocator::MIC_MODE_HEADSET);
    row("allowedMediaBandwidth", 0, 64);

    // Screen capture
    row("scCamName", empty, QStringLiteral("Screen 1"));
    row("scFPS", 2.0, 4.0);
    row("scBW", 16384, 32768);
    row("scMaxPublishWidth", 1920, 1280);
    row("screenCodec", QStringLiteral("flashsv2"), QStringLiteral("flashsv1"));
    row("screenCaptureProgramRunning", false, true);

    // Recording
    row("publicationProgressValue", 0, 1);
    row("publicationProgressMax", 0, 10);
    row("recordAppWidth", 1200, 800);
    row("recordAppHeight", 670, 600);

    // Theme and branding
    row("splashImageSource", Lang::getConstant(QStringLiteral("app_logo")), QStringLiteral("splash.png"));
    row("logoImageSource", QStringLiteral("images/logo_dravisk.png"), QStringLiteral("logo.png"));
    row("currentStyle", DataLocator::STYLE_STANDARD, DataLocator::STYLE_MODERN);
    row("useDefaultTheme", true, false);
    row("themeFillColorDefault", 0x5D7CA9u, 0x123456u);
    row("themeTextColorDefault", 0xFFFFFFu, 0u);
    row("themeControlsPanelBgColorDefault", 0x5D7CA9u, 0u);
    row("themeControlsPanelButtonsColorDefault", 0xFFFFFFu, 0u);
    row("themeFillColor", 0u, 0xFFFFFFu);
    row("themeTextColor", 0u, 0xFFFFFFu);
    row("themeControlsPanelBgColor", 0u, 0xFFFFFFu);
    row("themeControlsPanelButtonsColor", 0u, 0xFFFFFFu);

    // Option lists kept as texts
    const QStringList modes{QStringLiteral("176 x 144"),  QStringLiteral("320 x 240"),
                            QStringLiteral("352 x 288"),  QStringLiteral("640 x 480"),
                            QStringLiteral("800 x 600"),  QStringLiteral("1280 x 720"),
                            QStringLiteral("1920 x 1080")};
    // mid(0, 5) keeps the sizes up to 800 x 600 and drops the last two, so the other value differs
    // from the default in length alone.
    row("camModes", modes, modes.mid(0, 5));
    const QStringList bws{QStringLiteral("32"),  QStringLiteral("64"),  QStringLiteral("128"),
                          QStringLiteral("256"), QStringLiteral("512"), QStringLiteral("1024"),
                          QStringLiteral("2048")};
    row("camBWArray", bws, bws.mid(0, 6));
    row("SCBWArray", QStringList{QStringLiteral("128"), QStringLiteral("256"), QStringLiteral("512")},
        QStringList{QStringLiteral("128")});
}

void TestDataLocator::simpleField()
{
    QFETCH(QByteArray, name);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, other);

    const QMetaProperty p = field(name.constData());
    QVERIFY2(p.isValid(), name.constData());
    // Has to hold before notifySignal() is handed to the spy below, which needs a real signal to
    // listen to.
    QVERIFY(p.hasNotifySignal());
    QVERIFY(p.isWritable());

    // Read before the first write of this row, so it shows the value the model started with.
    const QVariant held = p.read(m);
    QVERIFY2(sameField(held, initial),
             qPrintable(QStringLiteral("default %1, expected %2").arg(describe(held), describe(initial))));
    // Guards the table itself: with two values that count as equal, the writes below could not
    // produce the expected notices.
    QVERIFY(!sameField(initial, other));

    // The count follows four writes: the default again gives 0, the other value 1, the same value
    // once more still 1, and the way back 2.
    QSignalSpy spy(m, p.notifySignal());
    QVERIFY(p.write(m, initial)); // the value it holds (NaN included)
    QCOMPARE(spy.count(), 0);
    QVERIFY(p.write(m, other));
    QCOMPARE(spy.count(), 1);
    QVERIFY(sameField(p.read(m), other));
    QVERIFY(p.write(m, other));
    QCOMPARE(spy.count(), 1);
    QVERIFY(p.write(m, initial)); // leave the shared model as it was
    QCOMPARE(spy.count(), 2);
    QVERIFY(sameField(p.read(m), initial));
}

void TestDataLocator::everyFieldNotifies()
{
    const QMetaObject &mo = DataLocator::staticMetaObject;
    // Starting at propertyOffset() leaves out what QObject brings along, such as objectName. The
    // lower bound keeps the loop from passing with hardly any properties to look at.
    QVERIFY(mo.propertyCount() - mo.propertyOffset() > 100);
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i) {
        const QMetaProperty p = mo.property(i);
        // A constant property has nothing to announce. TIMER_INTERVAL is such a one and is checked
        // by value after the loop.
        if (p.isConstant())
            continue;
        QVERIFY2(p.hasNotifySignal(), p.name());
        // The signal name is the property name plus "Changed" with nothing else altered, so
        // users_so needs users_soChanged.
        const QByteArray signal = QByteArray(p.name()) + "Changed";
        QCOMPARE(p.notifySignal().name(), signal);
    }
    const QMetaProperty interval = field("TIMER_INTERVAL");
    QVERIFY(interval.isConstant());
    // The number is reachable as a property and as a C++ constant, and both have to give the same
    // 10000.
    QCOMPARE(interval.read(m).toInt(), 10000);
    QCOMPARE(DataLocator::TIMER_INTERVAL, 10000);
}

void TestDataLocator::textDefaultsLookedUpOnce()
{
    const QString key = QStringLiteral("app_l__status_connecting");
    const QString before = m->statusText();
    QVERIFY(before.endsWith(QStringLiteral("...")));
    QCOMPARE(before, Lang::getConstant(key) + QStringLiteral("..."));

    // A later locale change does not touch texts taken at creation.
    const QString locale = Lang::locale();
    const QString splash = m->splashImageSource();
    Lang::setLocale(QStringLiteral("zz_ZZ"));
    // Getting the key back shows that the switch took effect and that this locale has no such
    // text. Without that proof the two checks below could pass although nothing had changed.
    QCOMPARE(Lang::getConstant(key), key);
    QCOMPARE(m->statusText(), before);
    QCOMPARE(m->splashImageSource(), splash);
    // optionLists() looks texts up again later and compares them with the model's labels, so the
    // earlier locale has to be back by then.
    Lang::setLocale(locale);
}

void TestDataLocator::recordFields()
{
    // Present from the start: a new record each.
    QVERIFY(m->user());
    QVERIFY(m->location());
    QVERIFY(m->state());
    // The property hands out a bare QObject pointer while the getter returns a shared one; both
    // must lead to the same object. The cast gives QCOMPARE the same type on both sides.
    QCOMPARE(field("user").read(m).value<QObject *>(), static_cast<QObject *>(m->user().data()));
    QCOMPARE(m->userObject(), m->user().data());

    // Null until set.
    QVERIFY(!m->connection());
    QVERIFY(!m->roomData());
    QVERIFY(!m->currentTest());
    QVERIFY(!m->currentPresentation());
    QVERIFY(!m->currentSlide());
    QVERIFY(!m->soundStream());
    QVERIFY(!m->videoStream());
    QVERIFY(!m->capturingData());
    QVERIFY(!m->screenCaptureData());
    QVERIFY(!m->recordInfo());
    QVERIFY(!m->users_so());
    QVERIFY(!m->userSettings_so());
    QVERIFY(!m->record_so());
    QVERIFY(!m->cam());
    QVERIFY(!m->mic());
    QVERIFY(!m->scCam());
    QVERIFY(!m->screenCapturePublishStream());
    QVERIFY(!m->screenCaptureShowStream());
    // An empty shared pointer has to read as a null object through the property as well.
    QVERIFY(!field("roomData").read(m).value<QObject *>());

    // Identity decides: the same record notifies nobody, another one does even when equal.
    const QSharedPointer<User> first = m->user();
    QSignalSpy spy(m, &DataLocator::userChanged);
    m->setUser(first);
    QCOMPARE(spy.count(), 0);
    const QSharedPointer<User> second(new User);
    m->setUser(second);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m->user(), second);
    m->setUser(first);
    QCOMPARE(spy.count(), 2);

    QSignalSpy roomSpy(m, &DataLocator::roomDataChanged);
    const QSharedPointer<RoomData> room(new RoomData);
    m->setRoomData(room);
    // The same record set twice gives one notice, and clearing the field then gives the second.
    m->setRoomData(room);
    QCOMPARE(roomSpy.count(), 1);
    QCOMPARE(m->roomDataObject(), room.data());
    m->setRoomData({});
    QCOMPARE(roomSpy.count(), 2);
    QVERIFY(!m->roomData());
}

void TestDataLocator::nullLists_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"chatMessages", "slides", "shapes"})
        QTest::newRow(name) << QByteArray(name);
}

void TestDataLocator::nullLists()
{
    QFETCH(QByteArray, name);
    const QVariant v = field(name.constData()).read(m);
    // Tells a null list from a missing property: both would convert to a null pointer, but a
    // missing one reads as an invalid variant.
    QVERIFY(v.isValid());
    QCOMPARE(v.value<BindableList *>(), nullptr);
}

void TestDataLocator::emptyLists_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"users", "lectors", "files", "audioStreams", "videoStreams",
                             "chatMessagesAdminList", "cachedImages"})
        QTest::newRow(name) << QByteArray(name);
}

void TestDataLocator::emptyLists()
{
    QFETCH(QByteArray, name);
    auto *list = field(name.constData()).read(m).value<BindableList *>();
    QVERIFY(list);
    QCOMPARE(list->length(), 0);
    // As the parent, the model deletes these lists together with itself.
    QCOMPARE(list->parent(), m);
}

void TestDataLocator::optionLists()
{
    // Keeps the variants as they are, so numbers are compared as numbers; labels() would turn 128
    // into text.
    auto values = [](BindableList *list) {
        QVariantList out;
        for (const QVariant &item : list->toList())
            out << item.toMap().value(QStringLiteral("value"));
        return out;
    };
    auto texts = [](std::initializer_list<const char *> keys) {
        QStringList out;
        for (const char *k : keys)
            out << Lang::getConstant(QString::fromLatin1(k));
        return out;
    };

    // The extra parentheses keep the commas of the brace list from being read as further macro
    // arguments.
    QCOMPARE(labels(m->screenCodecs(), "label"),
             (QStringList{QStringLiteral("Screen Video 1"), QStringLiteral("Screen Video 2")}));
    QCOMPARE(values(m->screenCodecs()),
             (QVariantList{QStringLiteral("flashsv1"), QStringLiteral("flashsv2")}));

    QCOMPARE(labels(m->micEchoModes(), "label"),
             texts({"settings_cbi__mic_aec_level_normal", "settings_cbi__mic_aec_level_strong"}));
    // micEchoPath starts at 128 and encodeQuality at 6, so each default matches one of the options
    // offered here and below.
    QCOMPARE(values(m->micEchoModes()), (QVariantList{128, 256}));

    QCOMPARE(labels(m->encodeQualities(), "label"),
             texts({"settings_cbi__mic_quality_low", "settings_cbi__mic_quality_normal",
                    "settings_cbi__mic_quality_high"}));
    QCOMPARE(values(m->encodeQualities()), (QVariantList{3, 6, 9}));

    QCOMPARE(labels(m->micModes(), "label"),
             texts({"settings_cbi__mic_sound_optimization_headset", "settings_cbi__mic_sound_external_mic",
                    "settings_cbi__mic_sound_usb_mic", "settings_cbi__mic_sound_disable_aec"}));
    // The capture layer's own mode names, so a stored mode can be handed to the microphone.
    QCOMPARE(labels(m->micModes(), "value"),
             (QStringList{QStringLiteral("headset"), QStringLiteral("fullDuplex"),
                          QStringLiteral("halfDuplex"), QStringLiteral("speakerMute")}));
    // The mode the model holds must be among the offered ones; its default, speakerMute, is the
    // last entry.
    QVERIFY(labels(m->micModes(), "value").contains(m->micMode()));

    QCOMPARE(labels(m->stylesList(), "label"),
             texts({"settings_l__theme_standard", "settings_l__theme_winxp", "settings_l__theme_macos"})
                 << QStringLiteral("Modern"));
    // Styles keep their value under "data" and not "value". A missing key would come back as an
    // empty text, which the last check below rules out, and the set size of 4 rules out
    // duplicates.
    const QStringList styles = labels(m->stylesList(), "data");
    QCOMPARE(styles.size(), 4);
    QCOMPARE(styles.first(), m->currentStyle());
    QCOMPARE(QSet<QString>(styles.begin(), styles.end()).size(), 4);
    QVERIFY(!styles.contains(QString()));
}

void TestDataLocator::replacingLists()
{
    QSignalSpy spy(m, &DataLocator::chatMessagesChanged);

    // Created without a parent, which is what lets the model take it over.
    auto *first = new BindableList(QVariantList{QStringLiteral("a")});
    m->setChatMessages(first);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(m->chatMessages(), first);
    QCOMPARE(first->parent(), m); // taken over
    m->setChatMessages(first);
    QCOMPARE(spy.count(), 1);

    // The replaced list survives the current call stack, then goes.
    QPointer<BindableList> old = first;
    auto *second = new BindableList;
    m->setChatMessages(second);
    QCOMPARE(spy.count(), 2);
    QVERIFY(old);
    // The replaced list still has its item, so code that was walking it when the field changed can
    // finish.
    QCOMPARE(old->length(), 1);
    // A deferred deletion normally waits for the event loop, which does not run inside this
    // function, so the pending ones are carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);

    // A list that someone else owns stays theirs.
    QObject owner;
    // This list already has a parent, so the model must neither adopt it nor delete it when the
    // field moves on.
    QPointer<BindableList> foreign = new BindableList(&owner);
    m->setChatMessages(foreign);
    QCOMPARE(foreign->parent(), &owner);
    // The field lets go before `owner` deletes the list at the end of the function. It is the
    // fourth notice, after first, second and foreign.
    m->setChatMessages(nullptr);
    QCOMPARE(spy.count(), 4);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(foreign);
    QVERIFY(!m->chatMessages());

    // A list held by two fields is not released while one still holds it.
    QPointer<BindableList> shared = new BindableList;
    // Traces a shared list: slides and shapes both point at it, clearing slides leaves it alive
    // because shapes still holds it, and clearing shapes releases it.
    m->setSlides(shared);
    m->setShapes(shared);
    m->setSlides(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(shared);
    QCOMPARE(m->shapes(), shared.data());
    m->setShapes(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!shared);

    // Item changes are the list's own notices, not a field change.
    QSignalSpy usersSpy(m, &DataLocator::usersChanged);
    // Listens to the list itself, while usersSpy listens to the model: adding an item must reach
    // the first and not the second.
    QSignalSpy lengthSpy(m->users(), &BindableList::lengthChanged);
    m->users()->addItem(QStringLiteral("u"));
    QCOMPARE(lengthSpy.count(), 1);
    QCOMPARE(usersSpy.count(), 0);
    m->users()->removeAll();

    QVERIFY(!m->chatMessages());
    QVERIFY(!m->slides());
    QVERIFY(!m->shapes());
}

void TestDataLocator::timers()
{
    QVERIFY(!m->connectionTimer());
    QVERIFY(!m->cachingTimer());

    QSignalSpy spy(m, &DataLocator::connectionTimerChanged);
    // Follows the same rule as the lists: a timer without a parent is taken over, and once
    // replaced it is deleted later rather than at once.
    auto *timer = new QTimer;
    m->setConnectionTimer(timer);
    m->setConnectionTimer(timer);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(timer->parent(), m);

    QPointer<QTimer> old = timer;
    m->setConnectionTimer(nullptr);
    QCOMPARE(spy.count(), 2);
    QVERIFY(old); // still usable by whoever just replaced it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
    QVERIFY(!m->connectionTimer());
}

void TestDataLocator::platformObjects()
{
    // Capture devices belong to the capture facility: the model only points at them.
    QSignalSpy camSpy(m, &DataLocator::camChanged);
    // The test owns this camera and deletes it below. If the model adopted or released it, the
    // camera would be deleted twice.
    auto *camera = new capture::Camera(QStringLiteral("Front"), 0);
    m->setCam(camera);
    m->setCam(camera);
    QCOMPARE(camSpy.count(), 1);
    QCOMPARE(m->cam(), camera);
    QCOMPARE(field("cam").read(m).value<QObject *>(), static_cast<QObject *>(camera));
    // The field has to turn null by itself when the device disappears, with no setter call, so
    // that readers never meet a dangling pointer.
    delete camera;
    QVERIFY(!m->cam());
    QCOMPARE(field("cam").read(m).value<QObject *>(), nullptr);
    m->setCam(nullptr);

    QSignalSpy soSpy(m, &DataLocator::users_soChanged);
    QSharedPointer<rtmp::SharedObject> so(new rtmp::SharedObject(QStringLiteral("users_so")));
    m->setUsers_so(so);
    m->setUsers_so(so);
    QCOMPARE(soSpy.count(), 1);
    QCOMPARE(field("users_so").read(m).value<QObject *>(), static_cast<QObject *>(so.data()));
    m->setUsers_so({});
    QCOMPARE(soSpy.count(), 2);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = store::LocalStore::baseDirectory();
    // Must come before getLocal(), so that the store is made in the temporary directory and not
    // among the user's own settings.
    store::LocalStore::setBaseDirectory(dir.path());
    QSignalSpy storeSpy(m, &DataLocator::userSettings_soChanged);
    m->setUserSettings_so(store::LocalStore::getLocal(QStringLiteral("zvSettings_so")));
    QVERIFY(m->userSettings_so());
    // The same named store is the same object: no change.
    m->setUserSettings_so(store::LocalStore::getLocal(QStringLiteral("zvSettings_so")));
    QCOMPARE(storeSpy.count(), 1);
    // The model drops the store before the base directory is put back and the temporary one is
    // removed at the end of the function.
    m->setUserSettings_so({});
    QCOMPARE(storeSpy.count(), 2);
    store::LocalStore::setBaseDirectory(base);
}

void TestDataLocator::xmlLists()
{
    for (const char *name : {"activeRooms", "fileFoundList", "videosFoundList"}) {
        const QMetaProperty p = field(name);
        // These fields hold a plain QVariant, so "nothing yet" is an invalid variant and differs
        // from a list with no elements.
        QVERIFY2(!p.read(m).isValid(), name); // null, not an empty list
    }

    // value_or() puts an empty element in place of a failed parse, so a failure shows up in the
    // checks below and not as access to an empty optional.
    const QList<http::XmlElement> rooms = http::XmlAnswerReader::parse(
                                              "<rooms><room id='1'/><room id='2'/></rooms>")
                                              .value_or(http::XmlElement())
                                              .childElements();

    QSignalSpy spy(m, &DataLocator::activeRoomsChanged);
    m->setActiveRooms(QVariant::fromValue(QList<http::XmlElement>{}));
    QCOMPARE(spy.count(), 1); // null -> empty list is a change
    // A newly made empty list equals the one held, so these fields compare by value, unlike the
    // records, where identity decides.
    m->setActiveRooms(QVariant::fromValue(QList<http::XmlElement>{}));
    QCOMPARE(spy.count(), 1);
    m->setActiveRooms(QVariant::fromValue(rooms));
    QCOMPARE(spy.count(), 2);
    m->setActiveRooms(QVariant::fromValue(rooms));
    QCOMPARE(spy.count(), 2);
    const auto held = m->activeRooms().value<QList<http::XmlElement>>();
    QCOMPARE(held.size(), 2);
    // The element at index 1 is the second room, so the document order survives the trip through
    // the variant.
    QCOMPARE(held.at(1).attribute(QStringLiteral("id")), QStringLiteral("2"));
    // Going back to an invalid variant counts as a change too, and restores the starting state.
    m->setActiveRooms(QVariant());
    QCOMPARE(spy.count(), 3);
}

void TestDataLocator::secondInstanceRefused()
{
    DataLocator *model = DataLocator::getInstance();
    QCOMPARE(model, m);
    // Marks the live instance, so that the checks at the end can tell that a refused construction
    // did not reset it. The spy is made afterwards and does not count this write.
    m->setRoomName(QStringLiteral("kept"));
    const QSharedPointer<User> user = m->user();
    QSignalSpy spy(m, &DataLocator::roomNameChanged);

    QObject parent;
    // Two rounds show that a refused attempt does not free the place for the next one. Each round
    // tries a stack object with a parent and a heap object without one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            DataLocator second(&parent);
            QFAIL("a second model was constructed");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Only one ModelLocator instance should be instantiated"));
        }
        try {
            // When the constructor throws, the language frees the memory of the new expression,
            // and the unique_ptr would take ownership if it did not throw.
            std::unique_ptr<DataLocator> second(new DataLocator);
            QFAIL("a second model was constructed");
        } catch (const std::logic_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Only one ModelLocator instance should be instantiated"));
        }
    }

    QCOMPARE(DataLocator::getInstance(), m);
    // The refused objects were given this parent; none may remain attached to it after the
    // exception.
    QVERIFY(parent.children().isEmpty());
    QCOMPARE(m->roomName(), QStringLiteral("kept"));
    QCOMPARE(m->user(), user);
    QVERIFY(m->users());
    QCOMPARE(spy.count(), 0);
    // Back to the default, which for this field is "" and not a null text.
    m->setRoomName(QStringLiteral(""));
}

QTEST_GUILESS_MAIN(TestDataLocator)
#include "tst_datalocator.moc"
