// The player skin's states and the control skins' rules, on an offscreen window.

#include "controls/skinning/mediaClasses/MuteButtonVolume.h"
#include "controls/RtmpVideoPlayer.h"
#include "controls/skinning/SkinStates.h"
#include "TestMain.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QJSValue>
#include <QQmlListReference>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// Tests the skins by driving a host and reading back what the skin shows. SkinStates is checked
// directly with tables; the QML skins are created by createSkin, which gives most of them a
// "hostComponent", and are then examined through their properties and named children. Changes go
// in through the host, as properties, signals or real mouse and touch events, and much is compared
// at once, without an event loop turn, so the bindings between host and skin must stay
// synchronous. Tests that build a skin make a fresh host or control for it and share the QML
// engine.
Q_IMPORT_QML_PLUGIN(Zelvane_ControlsPlugin)

namespace {
// Ends in a slash because createSkin appends the relative path directly.
const QString kRoot = QStringLiteral("qrc:/qt-project.org/imports/Zelvane/Controls/");

// The real player as the skin's host, taken into each skin state as its media engine takes it.
class SkinHostPlayer : public RtmpVideoPlayer
{
public:
    // The media state ("disabled" disables the player), with "AndFullScreen" in full screen.
    void enterSkinState(const QString &state)
    {
        // The suffix is cut off to find the media state: "pausedAndFullScreen" gives "paused" with
        // full screen on, and "paused" gives the same media state with it off.
        static const QString fullScreenSuffix = QStringLiteral("AndFullScreen");
        const bool full = state.endsWith(fullScreenSuffix);
        const QString media = full ? state.chopped(fullScreenSuffix.size()) : state;
        const bool disabled = media == QLatin1String("disabled");
        // Set on each call, so a player that was disabled comes back when another state is
        // entered. For "disabled" the media state is left as it was.
        setEnabled(!disabled);
        if (!disabled)
            setMediaPlayerState(media);
        // Also passed when false, which takes the player out of a full screen state entered
        // earlier.
        setFullScreen(full);
    }
};

// The volume bar's mute button, and the play/pause button (selected while playing).
const char *kMuteHost = "import Zelvane.Controls\nMuteButton { width: 40; height: 30; hoverEnabled: true }";
// hoverEnabled lets the button report the pointer, which playPauseSymbols reads back through
// "hovered".
const char *kToggleHost =
    "import Zelvane.Controls\nSelectableButton { width: 40; height: 30; hoverEnabled: true }";
// Points of a shown window on the host control at its top left corner, and away from it.
const QPoint kOnHost(20, 12);
// Inside the 200x200 window of showHost but outside the hosts, the largest of which are 40x30 and
// 64x24.
const QPoint kAwayFromHost(150, 150);

// Walks up the visual parents, so an item inside a hidden container counts as hidden.
bool isShown(QQuickItem *item)
{
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    // Null counts as not shown, so a part that the skin has not created can be passed in directly.
    return item != nullptr;
}
} // namespace

// A slot ending in "_data" fills the table for the slot of the same name, which QTest then runs
// once per row.
class TestPlayerSkins : public QObject
{
    Q_OBJECT

    QQmlEngine m_engine;

    // Without a parent the caller owns the result, which is why the tests hold it in a unique_ptr.
    // Null means that the QML did not compile or could not be created, and the reason is logged.
    QObject *create(const QByteArray &qml, QObject *parent = nullptr)
    {
        QQmlComponent c(&m_engine);
        // The address serves as the base for relative names and appears in error messages; nothing
        // is loaded from it.
        c.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
        QObject *o = c.create();
        if (!o)
            qWarning() << c.errorString();
        else if (parent)
            o->setParent(parent);
        return o;
    }
    // The parent passed here sets ownership, not placement. A skin that must be laid out or
    // inherit a palette also needs setParentItem from the caller.
    QQuickItem *createSkin(const QString &path, const QVariantMap &props, QObject *parent)
    {
        QQmlComponent c(&m_engine, QUrl(kRoot + path));
        // Initial properties are in place before the component completes, so the skin has its host
        // from the start and needs no later assignment.
        QObject *o = c.createWithInitialProperties(props);
        if (!o) {
            qWarning() << c.errorString();
            return nullptr;
        }
        o->setParent(parent);
        return qobject_cast<QQuickItem *>(o);
    }
    // The player skin with the real player as its host.
    QQuickItem *createPlayerSkin(RtmpVideoPlayer *host, QQuickWindow *window)
    {
        return createSkin(QStringLiteral("skinning/VideoPlayerSkin.qml"),
                          {{"hostComponent", QVariant::fromValue<QObject *>(host)}}, window);
    }
    // Shows the host control in the window, at its top left corner, with the pointer away from it.
    static bool showHost(QQuickWindow &window, QObject *host)
    {
        // A null host also ends here, so callers can pass the result of create() unchecked.
        auto *control = qobject_cast<QQuickItem *>(host);
        if (!control)
            return false;
        window.resize(200, 200);
        control->setParentItem(window.contentItem());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        // Parks the pointer outside, so that a later move onto the host is a real entry and
        // produces a hover.
        QTest::mouseMove(&window, kAwayFromHost);
        return true;
    }
    // A property that is missing or holds no item gives null. The object itself must not be null,
    // so nested calls rely on the inner part being there.
    static QQuickItem *item(QObject *o, const char *prop) { return o->property(prop).value<QQuickItem *>(); }

private slots:
    void playerStateGroups_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("groups");
        const QStringList bases = {"uninitialized", "loading",   "ready",         "playing",
                                   "paused",        "buffering", "playbackError", "disabled"};
        // Eight bases make sixteen rows. Full screen replaces the second group and keeps the
        // first: "paused" belongs to pausedStates and normalStates, "pausedAndFullScreen" to
        // pausedStates and fullScreenStates.
        for (const QString &b : bases) {
            QTest::newRow(qPrintable(b)) << b << QStringList{b + "States", "normalStates"};
            QTest::newRow(qPrintable(b + "AndFullScreen"))
                << b + "AndFullScreen" << QStringList{b + "States", "fullScreenStates"};
        }
        // An unknown name belongs to no group, not even normalStates.
        QTest::newRow("unknown") << "stopped" << QStringList{};
    }
    void playerStateGroups()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, groups);
        QStringList got = SkinStates::playerStateGroups(state);
        // Both lists are sorted, so the order in which the groups are returned does not matter
        // here; buttonStates does compare the order.
        got.sort();
        groups.sort();
        QCOMPARE(got, groups);
    }

    void buttonStates_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("groups");
        QTest::newRow("up") << true << false << false << false << "up" << QStringList{};
        QTest::newRow("over") << true << false << true << false << "over" << QStringList{"overStates"};
        // Down and hovered together give "down": pressing outranks hovering.
        QTest::newRow("down") << true << true << true << false << "down" << QStringList{"downStates"};
        // Disabled outranks both pressing and hovering, which are set in this row on purpose.
        QTest::newRow("disabled") << false << true << true << false << "disabled"
                                  << QStringList{"disabledStates"};
        // Plain "up" has no group, but with selection it has two, so selected looks can be given
        // for the state at rest alone.
        QTest::newRow("upAndSelected") << true << false << false << true << "upAndSelected"
                                       << QStringList{"selectedStates", "selectedUpStates"};
        QTest::newRow("overAndSelected") << true << false << true << true << "overAndSelected"
                                         << QStringList{"selectedStates", "overStates"};
        // Hovered is false here: the down state does not depend on the pointer being over the
        // button.
        QTest::newRow("downAndSelected") << true << true << false << true << "downAndSelected"
                                         << QStringList{"selectedStates", "downStates"};
        // Shares selectedUpStates with "upAndSelected", so a disabled selected button keeps the
        // resting selected look. The groups must come back in this order.
        QTest::newRow("disabledAndSelected")
            << false << false << false << true << "disabledAndSelected"
            << QStringList{"selectedStates", "selectedUpStates", "disabledStates"};
    }
    void buttonStates()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, down);
        QFETCH(bool, hovered);
        QFETCH(bool, selected);
        QFETCH(QString, state);
        QCOMPARE(SkinStates::buttonState(enabled, down, hovered, selected), state);
        // QTEST reads the expected list from the row's "groups" column itself, so it is not
        // fetched above.
        QTEST(SkinStates::buttonStateGroups(state), "groups");
    }

    // Every state of the player skin: which elements are present and how full screen looks.
    void playerSkinStates_data()
    {
        QTest::addColumn<QString>("state");
        const QStringList bases = {"uninitialized", "loading",   "ready",         "playing",
                                   "paused",        "buffering", "playbackError", "disabled"};
        for (const QString &b : bases) {
            QTest::newRow(qPrintable(b)) << b;
            QTest::newRow(qPrintable(b + "AndFullScreen")) << b + "AndFullScreen";
        }
    }
    void playerSkinStates()
    {
        QFETCH(QString, state);
        const bool full = state.endsWith("AndFullScreen");
        // The prefix matches "playing" and "playingAndFullScreen" but not "playbackError", which
        // differs at the fifth letter.
        const bool playing = state.startsWith("playing");
        const bool disabled = state.startsWith("disabled");

        QQuickWindow window;
        window.resize(1200, 700);
        // Declared after the window, so the host is destroyed first, while the skin, a child of
        // the window, is still there.
        auto host = std::make_unique<SkinHostPlayer>();
        QVERIFY(host);
        QQuickItem *skin = createPlayerSkin(host.get(), &window);
        QVERIFY(skin);
        skin->setParentItem(window.contentItem());
        // Wide enough to tell the two layouts apart: at 1200 the normal controls can exceed the
        // 755 limit that full screen puts on them.
        skin->setSize(QSizeF(1200, 700));
        QCOMPARE(skin->state(), QStringLiteral("uninitialized"));
        host->enterSkinState(state);
        // No waiting: the skin must take the state over during the call.
        QCOMPARE(skin->state(), state);

        // Drop shadow (first and lowest) and frame: normal states only.
        QCOMPARE(isShown(item(skin, "dropShadow")), !full);
        QCOMPARE(isShown(item(skin, "frame")), !full);
        if (!full) {
            // The shadow sits in a parent item of its own, and it is that parent which must be the
            // skin's first child. Siblings of equal z are painted in child order, so the first
            // lies lowest.
            QQuickItem *shadowLoader = item(skin, "dropShadow")->parentItem();
            QCOMPARE(skin->childItems().first(), shadowLoader);
        }
        // Status overlay: every state but playing; over the whole player in full screen.
        QQuickItem *overlay = item(skin, "statusOverlayItem");
        QCOMPARE(isShown(overlay), !playing);
        QQuickItem *label = item(skin, "statusLabel");
        QCOMPARE(isShown(label), !playing);
        if (!playing && full) {
            // Mapped into the skin's coordinates, because the overlay's own position is relative
            // to its parent.
            const QRectF r = overlay->mapRectToItem(skin, QRectF(0, 0, overlay->width(), overlay->height()));
            QCOMPARE(r, QRectF(0, 0, 1200, 700));
        }
        // Controls bar and its controls.
        QQuickItem *bar = item(skin, "controlsBar");
        QQuickItem *controls = item(skin, "playerControls");
        const QRectF barRect = bar->mapRectToItem(skin, QRectF(0, 0, bar->width(), bar->height()));
        if (full) {
            // The bar floats 150 above the lower edge, its bottom at 550 of 700; in normal states
            // it sits flush at 700.
            QCOMPARE(barRect.bottom(), 700.0 - 150.0);
            QVERIFY(controls->width() <= 755);
            QVERIFY(bar->width() <= 755);
        } else {
            QCOMPARE(barRect.bottom(), 700.0);
            QVERIFY(controls->width() > 755);
        }
        QQuickItem *video = item(skin, "videoDisplay");
        if (full)
            QCOMPARE(video->mapRectToItem(skin, QRectF(0, 0, video->width(), video->height())),
                     QRectF(0, 0, 1200, 700));
        for (const char *name : {"currentTimeDisplay", "durationDisplay"}) {
            const QColor c = item(skin, name)->property("color").value<QColor>();
            // Comparing two booleans covers both directions: white in full screen, and not white
            // otherwise.
            QCOMPARE(c == QColor(0xFFFFFF), full);
        }
        QQuickItem *divider = skin->findChild<QQuickItem *>(QStringLiteral("timeDivider"));
        QVERIFY(divider);
        QCOMPARE(divider->property("color").value<QColor>() == QColor(0xFFFFFF), full);
        QQuickItem *fill = skin->findChild<QQuickItem *>(QStringLiteral("controlsFill"));
        if (full) {
            const QColor c = fill->property("color").value<QColor>();
            // The mask removes alpha, which is checked on its own next, with a tolerance because a
            // colour stores it in rounded steps.
            QCOMPARE(c.rgb() & 0xFFFFFF, 0x1E1E1Eu);
            QVERIFY(qAbs(c.alphaF() - 0.55) < 0.01);
            QCOMPARE(skin->property("chromeColor").value<QColor>(), QColor(0xCCCCCC));
        }
        // Disabling halves the opacity of the whole skin, in full screen too.
        QCOMPARE(skin->opacity(), disabled ? 0.5 : 1.0);

        // The four swapped controls draw with the set of the state.
        const QString set = full ? QStringLiteral("fullScreen") : QStringLiteral("normal");
        // These three expose the loaded skin as "item" of their background. The volume bar is the
        // fourth and is checked apart, since it holds its skin in a property named "skin".
        for (const char *name : {"playPauseButton", "scrubBar", "fullScreenButton"}) {
            QQuickItem *bg = item(item(skin, name), "background");
            QVERIFY(bg);
            QObject *s = bg->property("item").value<QObject *>();
            QVERIFY2(s, name);
            // Object names start with the set and a dot, such as "normal." or "fullScreen.", which
            // shows which file was loaded.
            QVERIFY2(s->objectName().startsWith(set + '.'), qPrintable(s->objectName()));
        }
        QObject *volumeSkin = item(item(skin, "volumeBar"), "skin");
        QVERIFY(volumeSkin);
        QVERIFY(volumeSkin->objectName().startsWith(set + '.'));
        // One level deeper: the mute button lives inside the volume bar's skin and must change
        // sets along with it.
        QObject *muteSkin = item(item(volumeSkin, "muteButton"), "background");
        QVERIFY(muteSkin->objectName().startsWith(set + '.'));
        // Parts the skin does not supply.
        for (const char *name : {"playButton", "pauseButton", "stopButton", "muteButton"})
            QVERIFY(!skin->property(name).isValid());
    }

    // Going to full screen and back: shadow and frame go and come back, made only once.
    void fullScreenAndBack()
    {
        QQuickWindow window;
        auto host = std::make_unique<SkinHostPlayer>();
        QQuickItem *skin = createPlayerSkin(host.get(), &window);
        QVERIFY(skin);
        skin->setParentItem(window.contentItem());
        skin->setSize(QSizeF(640, 400));
        host->enterSkinState(QStringLiteral("paused"));
        // A QPointer turns null if the shadow is destroyed, so the checks below would fail instead
        // of reading a dead item.
        QPointer<QQuickItem> shadow = item(skin, "dropShadow");
        QVERIFY(isShown(shadow));
        host->enterSkinState(QStringLiteral("pausedAndFullScreen"));
        QVERIFY(!isShown(shadow));
        host->enterSkinState(QStringLiteral("paused"));
        QVERIFY(isShown(shadow));
        // The same object as at the start, so full screen hid the shadow rather than making a new
        // one.
        QCOMPARE(item(skin, "dropShadow"), shadow.data());
        // "dropShadowVisible" hides it on the next pass.
        skin->setProperty("dropShadowVisible", false);
        QVERIFY(!isShown(shadow));
    }

    // Buffering after playing shows the overlay with the text the player left.
    void bufferingShowsLeftText()
    {
        QQuickWindow window;
        auto host = std::make_unique<SkinHostPlayer>();
        QQuickItem *skin = createPlayerSkin(host.get(), &window);
        skin->setParentItem(window.contentItem());
        // Playing hides the label first, so seeing it afterwards is the work of the change to
        // buffering.
        host->enterSkinState(QStringLiteral("playing"));
        QVERIFY(!isShown(item(skin, "statusLabel")));
        host->enterSkinState(QStringLiteral("buffering"));
        QQuickItem *label = item(skin, "statusLabel");
        QVERIFY(isShown(label));
    }

    void muteButtonBars_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<double>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QList<double>>("bars");
        // The four bars share the volume in quarters: 0.6 times 4 is 2.4, so two bars are full,
        // the third is at 0.4 and the last is empty. Full screen scales these by 0.75, which turns
        // 0.4 into 0.3.
        QTest::newRow("0.6") << "normal" << 0.6 << false << QList<double>{1, 1, 0.4, 0};
        QTest::newRow("0.6 full") << "fullScreen" << 0.6 << false << QList<double>{0.75, 0.75, 0.3, 0};
        QTest::newRow("0") << "normal" << 0.0 << false << QList<double>{0, 0, 0, 0};
        // Muting empties the bars whatever the volume, here 0.8.
        QTest::newRow("muted") << "normal" << 0.8 << true << QList<double>{0, 0, 0, 0};
        QTest::newRow("muted full") << "fullScreen" << 1.0 << true << QList<double>{0, 0, 0, 0};
        QTest::newRow("1") << "normal" << 1.0 << false << QList<double>{1, 1, 1, 1};
        QTest::newRow("1 full") << "fullScreen" << 1.0 << false << QList<double>{0.75, 0.75, 0.75, 0.75};
        // Exactly on a quarter: the first bar is full and the second has not begun.
        QTest::newRow("0.25") << "normal" << 0.25 << false << QList<double>{1, 0, 0, 0};
        // 0.3 times 4 is 1.2, so the second bar gets 0.2, or 0.15 after the full screen scale.
        QTest::newRow("0.3") << "normal" << 0.3 << false << QList<double>{1, 0.2, 0, 0};
        QTest::newRow("0.3 full") << "fullScreen" << 0.3 << false << QList<double>{0.75, 0.15, 0, 0};
    }
    void muteButtonBars()
    {
        QFETCH(QString, set);
        QFETCH(double, volume);
        QFETCH(bool, muted);
        QFETCH(QList<double>, bars);
        std::unique_ptr<QObject> host(create(kMuteHost));
        QVERIFY(host);
        // Start from the other extreme, then change through the host's notifications.
        host->setProperty("value", 0.5);
        QQuickItem *skin = createSkin("skinning/mediaClasses/" + set + "/MuteButtonSkin.qml",
                                      {{"hostComponent", QVariant::fromValue(host.get())}}, host.get());
        QVERIFY(skin);
        QCOMPARE(skin->property("volume").toDouble(), 0.5);
        host->setProperty("value", volume);
        // Commits the new value by emitting the host's signal, as the skin would see it from a
        // finished change.
        QMetaObject::invokeMethod(host.get(), "valueCommit");
        host->setProperty("muted", muted);
        // Muting shows in the skin as volume 0, with no commit after it, while the host keeps its
        // own value.
        QCOMPARE(skin->property("volume").toDouble(), muted ? 0.0 : volume);
        // Bars are numbered from 1 in their object names but from 0 in the expected list.
        for (int k = 1; k <= 4; ++k) {
            auto *bar = skin->findChild<QQuickItem *>(QStringLiteral("bar%1").arg(k));
            QVERIFY(bar);
            const double a = bar->property("entryAlpha").toDouble();
            QVERIFY2(qAbs(a - bars.at(k - 1)) < 1e-9, qPrintable(QStringLiteral("bar %1: %2").arg(k).arg(a)));
            // Each gradient entry of the bar carries it: three in the normal set, two in full screen.
            const int entries = set == QLatin1String("normal") ? 3 : 2;
            // Runs to three in both sets, so that in full screen the third entry is shown to be
            // absent.
            for (int e = 1; e <= 3; ++e) {
                QObject *stop = skin->findChild<QObject *>(QStringLiteral("bar%1_%2").arg(k).arg(e));
                QCOMPARE(stop != nullptr, e <= entries);
                if (stop)
                    QVERIFY(qAbs(stop->property("color").value<QColor>().alphaF() - a) < 0.01);
            }
        }
    }

    void sameVolumeNotRecomputed()
    {
        std::unique_ptr<QObject> host(create(kMuteHost));
        // Set before the skin is created, so the skin starts at 0.6 and the two commits below
        // bring no change.
        host->setProperty("value", 0.6);
        QQuickItem *skin = createSkin("skinning/mediaClasses/normal/MuteButtonSkin.qml",
                                      {{"hostComponent", QVariant::fromValue(host.get())}}, host.get());
        QVERIFY(skin);
        auto *bars = skin->property("bars").value<MuteButtonVolume *>();
        QVERIFY(bars);
        // Attached after creation, which keeps the first computation of the bars out of the count.
        QSignalSpy recomputed(bars, &MuteButtonVolume::barsChanged);
        QMetaObject::invokeMethod(host.get(), "valueCommit");
        QMetaObject::invokeMethod(host.get(), "valueCommit");
        QCOMPARE(recomputed.count(), 0);
        host->setProperty("value", 0.3);
        QMetaObject::invokeMethod(host.get(), "valueCommit");
        QCOMPARE(recomputed.count(), 1);
        // Muting at volume 0.3 and unmuting: two changes, each recomputes once.
        host->setProperty("muted", true);
        host->setProperty("muted", false);
        QCOMPARE(recomputed.count(), 3);
    }

    // Each opening makes a new pop-up with a new track and thumb; closing destroys them.
    void volumePopupAnewOnEachOpening()
    {
        QQuickWindow window;
        std::unique_ptr<QObject> bar(create("import QtQuick\nimport Zelvane.Controls.skinning\n"
                                            "VolumeBar { width: 28; height: 24; value: 0.6 }"));
        QVERIFY(bar);
        auto *barItem = qobject_cast<QQuickItem *>(bar.get());
        barItem->setParentItem(window.contentItem());
        QObject *skin = bar->property("skin").value<QObject *>();
        QVERIFY(skin);
        QCOMPARE(skin->property("state").toString(), QStringLiteral("normal"));
        QVERIFY(item(skin, "muteButton"));
        // The pop-up parts do not exist before the first opening; the mute button does.
        QVERIFY(!item(skin, "popup"));
        QVERIFY(!item(skin, "track"));

        // Holds weak pointers to the parts of earlier rounds. Comparing addresses would not do,
        // since a new item may reuse the memory of a deleted one.
        QList<QPointer<QQuickItem>> seen;
        for (int round = 0; round < 2; ++round) {
            bar->setProperty("open", true);
            QCOMPARE(skin->property("state").toString(), QStringLiteral("open"));
            QPointer<QQuickItem> popup = item(skin, "popup");
            QPointer<QQuickItem> track = item(skin, "track");
            QPointer<QQuickItem> thumb = item(skin, "thumb");
            QVERIFY(popup && track && thumb && item(skin, "dropDown"));
            QVERIFY(isShown(popup));
            // Empty in the first round; in the second the three parts of the first must be gone.
            for (const auto &old : seen)
                QVERIFY(old.isNull());
            bar->setProperty("open", false);
            // The properties must be empty as soon as the bar closes, even though the items
            // themselves may live a little longer.
            QVERIFY(!item(skin, "popup"));
            QVERIFY(!item(skin, "dropDown"));
            QVERIFY(!item(skin, "track"));
            QVERIFY(!item(skin, "thumb"));
            QVERIFY(item(skin, "muteButton"));
            seen << popup << track << thumb;
            // Destruction may be deferred to the event loop, so this check waits while the ones
            // above do not.
            QTRY_VERIFY(popup.isNull() && track.isNull() && thumb.isNull());
        }
        bar->setProperty("enabled", false);
        QCOMPARE(skin->property("state").toString(), QStringLiteral("disabled"));
        QCOMPARE(qobject_cast<QQuickItem *>(skin)->opacity(), 0.5);
    }

    void playPauseSymbols()
    {
        QQuickWindow window;
        std::unique_ptr<QObject> host(create(kToggleHost));
        QVERIFY(showHost(window, host.get()));
        for (const QString &set : {QStringLiteral("normal"), QStringLiteral("fullScreen")}) {
            // Both passes use the same host, and the first skin stays alive as its child, so the
            // host's state has to be put back before the second pass.
            QQuickItem *skin = createSkin("skinning/mediaClasses/" + set + "/PlayPauseButtonSkin.qml",
                                          {{"hostComponent", QVariant::fromValue(host.get())}}, host.get());
            QVERIFY(skin);
            // The first pass leaves the button selected, so the second one needs this reset.
            host->setProperty("selected", false);
            QVERIFY(item(skin, "playSymbol")->isVisible());
            QVERIFY(!item(skin, "pauseSymbol")->isVisible());
            host->setProperty("selected", true);
            QTest::mouseMove(&window, kOnHost);
            // Hover arrives through event delivery, so it is waited for; the skin state is then
            // compared at once.
            QTRY_VERIFY(host->property("hovered").toBool());
            QCOMPARE(skin->state(), QStringLiteral("overAndSelected"));
            QVERIFY(!item(skin, "playSymbol")->isVisible());
            QVERIFY(item(skin, "pauseSymbol")->isVisible());
            // Ends the hover, so that the host is back at rest for the next pass.
            QTest::mouseMove(&window, kAwayFromHost);
            QTRY_VERIFY(!host->property("hovered").toBool());
            host->setProperty("enabled", false);
            QCOMPARE(skin->state(), QStringLiteral("disabledAndSelected"));
            QCOMPARE(skin->opacity(), 0.5);
            // Without this the second set would start on a disabled host, which does not hover.
            host->setProperty("enabled", true);
        }
    }

    // The symbols are drawn through their named fills, in the symbol colour the skin inherits.
    void namedSymbolFills_data()
    {
        QTest::addColumn<QString>("skinFile");
        QTest::addColumn<QStringList>("fills");
        // One play fill and two pause bars of five entries make eleven names, from
        // "playSymbolFill" to "pauseSymbolFill2_5".
        QStringList pause{"playSymbolFill"};
        for (int bar = 1; bar <= 2; ++bar)
            for (int entry = 1; entry <= 5; ++entry)
                pause << QStringLiteral("pauseSymbolFill%1_%2").arg(bar).arg(entry);
        QTest::newRow("play/pause") << "PlayPauseButtonSkin.qml" << pause;
        // Three named fills and two for each of the four corners, eleven again, the last being
        // "fullScreenSymbolBottomRightFill2".
        QStringList full{"fullScreenSymbolFill1", "fullScreenSymbolFill2", "fullScreenSymbolFill3"};
        for (const char *corner : {"TopLeft", "TopRight", "BottomLeft", "BottomRight"})
            for (int entry = 1; entry <= 2; ++entry)
                full << QStringLiteral("fullScreenSymbol%1Fill%2").arg(QLatin1String(corner)).arg(entry);
        QTest::newRow("full screen") << "FullScreenButtonSkin.qml" << full;
    }
    void namedSymbolFills()
    {
        QFETCH(QString, skinFile);
        QFETCH(QStringList, fills);
        QQuickWindow window;
        std::unique_ptr<QObject> styled(create("import QtQuick\nItem { palette.buttonText: \"#2a6f3b\" }"));
        auto *styledItem = qobject_cast<QQuickItem *>(styled.get());
        QVERIFY(styledItem);
        styledItem->setParentItem(window.contentItem());
        std::unique_ptr<QObject> host(create(kToggleHost));
        QQuickItem *skin = createSkin("skinning/mediaClasses/normal/" + skinFile,
                                      {{"hostComponent", QVariant::fromValue(host.get())}}, host.get());
        QVERIFY(skin);
        // Palettes pass down through visual parents. The skin's owner is the host, so without this
        // line the green of the styled item would not reach it.
        skin->setParentItem(styledItem);
        for (const QString &name : fills) {
            QObject *fill = skin->findChild<QObject *>(name);
            QVERIFY2(fill, qPrintable(name));
            QCOMPARE(fill->property("color").value<QColor>(), QColor("#2a6f3b"));
        }
        // A colour set on the skin itself wins over the inherited one.
        skin->setProperty("symbolColor", QColor("#800000"));
        // The last fill in the list stands for the others in this check.
        QCOMPARE(skin->findChild<QObject *>(fills.last())->property("color").value<QColor>(),
                 QColor("#800000"));
    }

    // The chrome colour of the normal states comes from the player's surroundings; full
    // screen gives the neutral value.
    void chromeColorInherited()
    {
        QQuickWindow window;
        std::unique_ptr<QObject> styled(create("import QtQuick\nItem { palette.button: \"#3366aa\" }"));
        auto *styledItem = qobject_cast<QQuickItem *>(styled.get());
        styledItem->setParentItem(window.contentItem());
        auto host = std::make_unique<SkinHostPlayer>();
        QQuickItem *skin = createPlayerSkin(host.get(), &window);
        QVERIFY(skin);
        skin->setParentItem(styledItem);
        host->enterSkinState(QStringLiteral("paused"));
        QCOMPARE(skin->property("chromeColor").value<QColor>(), QColor("#3366aa"));
        // The colour must also arrive in the play button's own skin, two steps below the player
        // skin.
        QObject *playSkin =
            item(item(skin, "playPauseButton"), "background")->property("item").value<QObject *>();
        QCOMPARE(playSkin->property("chromeColor").value<QColor>(), QColor("#3366aa"));
        host->enterSkinState(QStringLiteral("pausedAndFullScreen"));
        QCOMPARE(skin->property("chromeColor").value<QColor>(), QColor(0xCCCCCC));
    }

    // Full screen shows the window full screen and gives back its former visibility; a window
    // taken out of full screen by the desktop takes the player out too.
    void fullScreenWindow()
    {
        QQuickWindow window;
        window.resize(640, 400);
        window.show();
        // The window has to be up first, as its visibility is the thing under test.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto host = std::make_unique<SkinHostPlayer>();
        QQuickItem *skin = createPlayerSkin(host.get(), &window);
        QVERIFY(skin);
        skin->setParentItem(window.contentItem());
        host->enterSkinState(QStringLiteral("paused"));
        QCOMPARE(window.visibility(), QWindow::Windowed);
        host->setProperty("fullScreen", true);
        host->enterSkinState(QStringLiteral("pausedAndFullScreen"));
        // Waited for, because the platform may apply a change of window state after the call
        // returns.
        QTRY_COMPARE(window.visibility(), QWindow::FullScreen);
        host->setProperty("fullScreen", false);
        host->enterSkinState(QStringLiteral("paused"));
        QTRY_COMPARE(window.visibility(), QWindow::Windowed);

        host->setProperty("fullScreen", true);
        host->enterSkinState(QStringLiteral("pausedAndFullScreen"));
        QTRY_COMPARE(window.visibility(), QWindow::FullScreen);
        // Changes the window directly, behind the player's back; the player's own property must
        // then follow it.
        window.showNormal();
        QTRY_COMPARE(host->property("fullScreen").toBool(), false);
    }

    // The volume pop-up opens on a press of the mute button, so a touch screen reaches the
    // slider with a tap: there the first tap only opens, the next one mutes. A mouse has
    // opened it by resting on the button before its click, which mutes at once. A press
    // elsewhere closes it.
    void volumePopupOnPress_data()
    {
        QTest::addColumn<bool>("touch");
        // The expected count of mute signals after the first tap; the second tap adds one in both
        // rows.
        QTest::addColumn<int>("mutesAfterFirstTap");
        QTest::newRow("mouse") << false << 1;
        QTest::newRow("touch") << true << 0;
    }
    void volumePopupOnPress()
    {
        QFETCH(bool, touch);
        QFETCH(int, mutesAfterFirstTap);
        QQuickWindow window;
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        std::unique_ptr<QObject> bar(
            create("import QtQuick\nimport Zelvane.Controls.skinning\n"
                   "VolumeBar { x: 100; y: 200; width: 28; height: 24; value: 0.6 }"));
        QVERIFY(bar);
        auto *barItem = qobject_cast<QQuickItem *>(bar.get());
        barItem->setParentItem(window.contentItem());
        // The signal is looked up by name at run time, since the bar is held as a plain QObject
        // and offers no member pointer here.
        QSignalSpy muteToggled(bar.get(), SIGNAL(muteToggled()));
        // Static, so a later row reuses the registered device instead of adding another.
        static QPointingDevice *touchScreen = QTest::createTouchDevice();
        auto tap = [&](QPoint at) {
            if (touch) {
                // A touch sequence is sent when its temporary object ends with the statement, so
                // press and release go out as two separate events.
                QTest::touchEvent(&window, touchScreen).press(0, at, &window);
                QTest::touchEvent(&window, touchScreen).release(0, at, &window);
            } else {
                QTest::mousePress(&window, Qt::LeftButton, {}, at);
                QTest::mouseRelease(&window, Qt::LeftButton, {}, at);
            }
            // Gives the event loop a moment to finish what the tap set off before the next check
            // or tap.
            QTest::qWait(20);
        };
        // The middle of the bar: 100 plus half of 28, and 200 plus half of 24.
        const QPoint onButton(114, 212);
        tap(onButton);
        QTRY_VERIFY(bar->property("open").toBool());
        QCOMPARE(muteToggled.count(), mutesAfterFirstTap);
        tap(onButton);
        // Two signals for the mouse and one for touch, with the pop-up still open after the tap.
        QCOMPARE(muteToggled.count(), mutesAfterFirstTap + 1);
        QVERIFY(bar->property("open").toBool());
        tap(QPoint(20, 20));
        QTRY_VERIFY(!bar->property("open").toBool());
        // The closing tap must not be taken as a click on the mute button.
        QCOMPARE(muteToggled.count(), mutesAfterFirstTap + 1);
    }

    // The quality list's open button, pressed: the darker face gradient, the sheen from nothing
    // to half white, darker border entries and the pressed strokes instead of the highlight
    // stroke.
    void qualityButtonPressedLook()
    {
        QQuickWindow window;
        // A plain ComboBox serves as host: the test needs its pressed state and an area that
        // contains kOnHost.
        std::unique_ptr<QObject> host(create("import QtQuick.Controls\nComboBox { width: 64; height: 24 }"));
        QVERIFY(showHost(window, host.get()));
        QQuickItem *skin = createSkin(
            "skinning/mediaClasses/normal/QualityDropDownListButtonSkin.qml",
            {{"hostComponent", QVariant::fromValue(host.get())}, {"chromeColor", QColor(0xCCCCCC)}},
            host.get());
        QVERIFY(skin);
        // Returns an empty list when the element or its gradient is missing, so the size checks
        // fail before an index is used.
        auto stops = [skin](const char *name) {
            QList<QColor> colors;
            QObject *element = skin->findChild<QObject *>(QLatin1String(name));
            // The gradient property is read as a JavaScript value, and the gradient object has to
            // be unwrapped from it.
            QObject *gradient = element ? element->property("gradient").value<QJSValue>().toQObject()
                                        : nullptr;
            if (!gradient)
                return colors;
            QQmlListReference list(gradient, "stops");
            for (qsizetype i = 0; i < list.count(); ++i)
                colors << list.at(i)->property("color").value<QColor>();
            return colors;
        };
        // The named item must exist, as the lookup is used without a null check.
        auto shown = [skin](const char *name) {
            return skin->findChild<QQuickItem *>(QLatin1String(name))->isVisible();
        };
        QCOMPARE(skin->state(), QStringLiteral("up"));
        QVERIFY(shown("highlightStroke"));
        QVERIFY(!shown("hldownstroke1"));
        // Pressed and not released, so the skin stays in "down" for the checks that follow.
        QTest::mousePress(&window, Qt::LeftButton, {}, kOnHost);
        QTRY_VERIFY(host->property("pressed").toBool());
        QCOMPARE(skin->state(), QStringLiteral("down"));
        const QList<QColor> face = stops("fill");
        QCOMPARE(face.size(), 2);
        QCOMPARE(face.at(0).rgb(), QColor("#aaaaaa").rgb());
        QCOMPARE(face.at(1).rgb(), QColor("#929496").rgb());
        const QList<QColor> sheen = stops("highlight");
        QCOMPARE(sheen.size(), 2);
        QCOMPARE(sheen.at(0).rgb() & 0xFFFFFF, 0xFFFFFFu);
        // The sheen starts fully transparent, so its white is checked apart from its alpha.
        QCOMPARE(sheen.at(0).alphaF(), 0.0f);
        QVERIFY(qAbs(sheen.at(1).alphaF() - 0.5f) < 0.01f);
        QList<float> edge;
        for (const QColor &c : stops("border"))
            edge << c.alphaF();
        // Checked before the loop, which indexes four entries in both lists.
        QCOMPARE(edge.size(), 4);
        // The entries alternate between 0.85 and three quarters of it, 0.6375. The tolerance below
        // allows for rounding in the stored alpha.
        const QList<float> pressedEdge{0.6375f, 0.85f, 0.6375f, 0.85f};
        for (int i = 0; i < 4; ++i)
            QVERIFY2(qAbs(edge.at(i) - pressedEdge.at(i)) < 0.01f, qPrintable(QString::number(edge.at(i))));
        QVERIFY(!shown("highlightStroke"));
        QVERIFY(shown("hldownstroke1") && shown("hldownstroke2"));
    }

    // Quality list pop-up: made on opening, gone after; "borderVisible" false leaves no
    // border and the content flush with the edges.
    void qualityListPopup_data()
    {
        QTest::addColumn<bool>("borderVisible");
        QTest::newRow("border") << true;
        QTest::newRow("no border") << false;
    }
    void qualityListPopup()
    {
        QFETCH(bool, borderVisible);
        QQuickWindow window;
        window.resize(300, 300);
        // This skin gets no host: it is a control itself, with its own model, index and pop-up.
        QQuickItem *list = createSkin("skinning/mediaClasses/normal/QualityDropDownListSkin.qml",
                                      {{"borderVisible", borderVisible}, {"cornerRadius", 5}}, &window);
        QVERIFY(list);
        list->setParentItem(window.contentItem());
        list->setPosition(QPointF(100, 200));
        list->setProperty("model",
                          QVariantList{QVariantMap{{"name", "320p"}, {"value", 320}},
                                       QVariantMap{{"name", "480p"}, {"value", 480}}});
        list->setProperty("currentIndex", 1);
        // Index 1 is the second entry, and the closed list shows its name, not its value.
        QCOMPARE(item(list, "labelDisplay")->property("text").toString(), QStringLiteral("480p"));
        QCOMPARE(item(list, "openButton")->property("radiusInUse").toDouble(), 5.0);
        QVERIFY(!item(list, "popUp"));
        // Two properties differ by one capital: "popup" is the object that opens and closes,
        // "popUp" the part that exists while it is open.
        QObject *popup = list->property("popup").value<QObject *>();
        QMetaObject::invokeMethod(popup, "open");
        QTRY_COMPARE(list->property("skinState").toString(), QStringLiteral("open"));
        // Kept weakly, to see at the end that the part is destroyed and not just dropped from the
        // property.
        QPointer<QQuickItem> popUp = item(list, "popUp");
        QVERIFY(popUp);
        QQuickItem *border = item(list, "border");
        QVERIFY(border);
        QCOMPARE(border->isVisible(), borderVisible);
        QQuickItem *background = item(popUp, "background");
        // The margin is read through the grouped anchors object. It equals the border's width, 1,
        // and drops to 0 without a border, so no gap is left.
        QCOMPARE(background->property("anchors").value<QObject *>()->property("margins").toDouble(),
                 borderVisible ? 1.0 : 0.0);
        QQuickItem *scroller = item(list, "scroller");
        QCOMPARE(scroller->x(), borderVisible ? 1.0 : 0.0);
        QCOMPARE(item(list, "dataGroup")->property("count").toInt(), 2);
        list->setProperty("dropShadowVisible", false);
        QVERIFY(!item(list, "dropShadow")->isVisible());
        QMetaObject::invokeMethod(popup, "close");
        // The property empties first; the item behind it is waited for separately below.
        QTRY_VERIFY(!item(list, "popUp"));
        QVERIFY(!item(list, "dataGroup"));
        QTRY_VERIFY(popUp.isNull());
    }
};

ZV_TEST_MAIN(TestPlayerSkins)
#include "tst_playerskins.moc"
