// The feature commands that change only the model: typing indicator, whiteboard shapes,
// files, slides and the start of the pre-loading chain, and the upload body.
#include "Lang.h"
#include "commands/chat/ChatCommands.h"
#include "commands/chat/ObjectTimer.h"
#include "commands/drawing/DrawingRightsCommands.h"
#include "commands/presentation/PresentationCommands.h"
#include "commands/resources/UploadPostHelper.h"
#include "controllers/ChatController.h"
#include "controllers/DrawController.h"
#include "controllers/FilesController.h"
#include "controllers/PresentationController.h"
#include "events/chat/ChatMessageEvent.h"
#include "events/drawing/DrawingEvent.h"
#include "events/drawing/DrawingToolEvent.h"
#include "events/presentation/PresentationEvent.h"
#include "events/presentation/ResourceEvent.h"
#include "events/presentation/SlideEvent.h"

#include "FeatureFixture.h"

#include <QUrlQuery>

#include <memory>
#include <set>

using fixture::idsOf;

namespace {

// Shared by the whole process, so whatever one test leaves in it reaches the next unless init() or
// cleanup() undoes it.
DataLocator *model() { return DataLocator::getInstance(); }

// Stands in for a typing announcement from another participant. The event lives on the stack and
// the tests read the model straight after the call, so they rely on dispatch() having run its
// command before it returns.
void typingNotice(const QString &userId, const QString &name = QStringLiteral("X"))
{
    ChatMessageEvent e(ChatMessageEvent::TYPING_MESSAGE);
    e.userData = SimpleUserDataPtr::create();
    e.userData->userId = userId;
    e.userData->shortname = name;
    e.dispatch();
}

// Builds the expected text from the same language constant the model uses, so the tests do not
// depend on its wording. There is no zero form: once nobody types the model holds an empty string,
// which the tests compare with directly.
QString typingText(int n)
{
    return Lang::getConstant("chat_l__typing_number").replace("{value1}", QString::number(n));
}

// A delete is matched by id, so callers pass a bare ShapeVO for it whatever the stored type is;
// CLEAR is sent with a null shape.
void shapeEvent(const QString &type, const ShapeVOPtr &shape)
{
    DrawingEvent e(type, shape);
    e.dispatch();
}

void jump(const QString &slideId)
{
    SlideEvent e(SlideEvent::JUMP, slideId);
    e.dispatch();
}

// Opening a presentation also jumps to its current slide, so after this call the shapes list, the
// slide number and, with caching set up, the pre-loading delay are in place. A null pointer is a
// valid argument and is tested below.
void load(const PresentationPtr &p)
{
    PresentationEvent e(PresentationEvent::LOAD, p);
    e.dispatch();
}

// Reduces the recorded signals to their kinds in order of arrival, so one comparison checks how
// many changes were announced and in which sequence.
QList<CollectionChange::Kind> kinds(const QSignalSpy &spy)
{
    QList<CollectionChange::Kind> out;
    for (const auto &args : spy)
        out << args.first().value<CollectionChange>().kind;
    return out;
}

FileDataPtr file(const QString &id, const QString &name = {})
{
    auto f = FileDataPtr::create();
    f->ID = id;
    f->name = name;
    return f;
}

// Gives one "ID:number:name" string for each slide, such as "x:0:Слайд 1": the number counts from
// 0 and the name from 1. Each entry is dereferenced, so it is not for lists with a null slide such
// as the one in depthTest().
QStringList slideNames()
{
    QStringList out;
    for (const QVariant &v : model()->slides()->toList()) {
        const SlidePtr s = vo::cast<Slide>(v);
        out << QStringLiteral("%1:%2:%3").arg(s->ID).arg(s->number).arg(s->name);
    }
    return out;
}

} // namespace

// Each test dispatches events as the server or a screen would, lets the controllers run the
// matching commands, and then checks the shared model and the change signals of its lists. The
// controllers live for the whole run, while the model and the hand-driven clock are renewed before
// each test. Much of what is checked is the agreement between a list on the model and the array
// behind it, since listeners follow the one and later jumps read the other.
class TestFeaturesModel : public QObject
{
    Q_OBJECT

private:
    // The controllers must be alive when an event is dispatched, because they route it to its
    // command. They are made once in initTestCase() and never used directly.
    std::unique_ptr<ChatController> chat;
    std::unique_ptr<DrawController> draw;
    std::unique_ptr<FilesController> files;
    std::unique_ptr<PresentationController> presentation;
    // While this exists, typing windows move only through advance(), which makes the millisecond
    // checks exact. Resetting it gives timers real time again.
    std::unique_ptr<ObjectTimerClock> clock;

private slots:
    void initTestCase()
    {
        // The signal spies store the change as a QVariant, so its type has to be registered before
        // the first spy is made.
        qRegisterMetaType<CollectionChange>();
        chat = std::make_unique<ChatController>();
        draw = std::make_unique<DrawController>();
        files = std::make_unique<FilesController>();
        presentation = std::make_unique<PresentationController>();
    }

    void init()
    {
        fixture::resetModel();
        clock = std::make_unique<ObjectTimerClock>();
        // Drops a fixed random source left by an earlier test, so that its delay does not carry
        // over into this one.
        JumpToSlideCommand::setRandomSource({});
    }

    void cleanup()
    {
        clock.reset();
        // missingTypingTextShowsItsKey() switches the locale. Restoring it here, and not in that
        // test, also covers the case where a check fails and the test returns early.
        Lang::setLocale(Lang::defaultLocale);
        // A load with caching on can leave a delay pending; stopped here, it cannot fire during a
        // later test that runs an event loop.
        if (QTimer *t = model()->cachingTimer())
            t->stop();
    }

    // --- typing indicator ---

    void typingOfTwoParticipantsRunsOutOneByOne()
    {
        // The windows are 10000 ms each: "a" types at 0 and ends at 10000, "b" types at 3000 and
        // ends at 13000.
        typingNotice("a");
        QCOMPARE(model()->typingText(), typingText(1));
        clock->advance(3000);
        typingNotice("b");
        QCOMPARE(model()->typingText(), typingText(2));
        // The time is now 3000 + 6999 = 9999, the last millisecond at which both are counted.
        clock->advance(6999);
        QCOMPARE(model()->typingText(), typingText(2));
        clock->advance(1); // 10000 ms after the first notice
        QCOMPARE(model()->typingText(), typingText(1));
        clock->advance(2999);
        QCOMPARE(model()->typingText(), typingText(1));
        clock->advance(1); // 10000 ms after the second
        QCOMPARE(model()->typingText(), QString(""));
        // The model keeps the keys of run-out senders, with no entry.
        TypingUsers *typing = model()->typingUsers();
        // count() covers those typing now, while contains() also answers for kept keys, so the two
        // disagree once a window has run out.
        QCOMPARE(typing->count(), 0);
        QVERIFY(typing->contains("a") && typing->contains("b"));
        QVERIFY(!typing->isTyping("a"));
        // A sender whose window ran out reads as a null but valid variant; one who never typed
        // reads as an invalid variant. Readers can tell the two apart by this alone.
        QVERIFY(typing->value("a").isNull() && typing->value("a").isValid());
        QVERIFY(!typing->value("c").isValid());
    }

    // The model holds who is typing: the sender's entry carries the name of the latest
    // notice and the end of the window; the screens read it from the model's field.
    void typingEntriesAreOnTheModel()
    {
        // Looked up by name through the meta-object, the way a binding finds it. If the property
        // were renamed, the index would be -1 and the property invalid, which the next check
        // catches.
        const QMetaProperty field = model()->metaObject()->property(
            model()->metaObject()->indexOfProperty("typingUsers"));
        QVERIFY(field.isValid());
        QCOMPARE(field.read(model()).value<TypingUsers *>(), model()->typingUsers());
        typingNotice("a", "Анна");
        clock->advance(4000);
        typingNotice("a", "Анна К.");
        const QVariantMap entry = model()->typingUsers()->value("a").toMap();
        QCOMPARE(entry.value("name").toString(), QString("Анна К."));
        // The second notice came at 4000, so the end moved from 10000 to 14000 on this clock: the
        // window is measured from the latest notice, not the first.
        QCOMPARE(entry.value("expiry").toLongLong(), clock->now() + 10000);
        QCOMPARE(model()->typingUsers()->size(), 1);
    }

    // Many senders: each notice and each expiry touches its own sender only; every one of
    // them runs out and leaves its key.
    void manySendersRunOut()
    {
        // The key total checked at the end equals this number, so the test needs
        // TypingUsers::MAX_KEYS to be at least 20000.
        const int senders = 20000;
        TypingUsers *typing = model()->typingUsers();
        for (int i = 0; i < senders; ++i) {
            typingNotice(QString::number(i));
            if (i == senders / 2)
                clock->advance(5000);
        }
        QCOMPARE(model()->typingText(), typingText(senders));
        QCOMPARE(typing->count(), senders);
        clock->advance(5000); // the first half ran out, the second has 5000 ms to go
        // The clock moved after sender 10000 had been noted, so senders 0 to 10000, which is 10001
        // of them, have run out and 20000 - 10000 - 1 = 9999 remain.
        QCOMPARE(typing->count(), senders - senders / 2 - 1);
        QVERIFY(!typing->isTyping("0"));
        QVERIFY(typing->isTyping(QString::number(senders - 1)));
        // Returning under a kept key makes "0" live again without adding a key: the live count
        // goes from 9999 to 10000, and the total stays at 20000.
        typingNotice("0"); // back again
        QCOMPARE(model()->typingText(), typingText(senders - senders / 2));
        clock->advance(5000);
        // The 9999 later senders have now run out; "0" restarted 5000 ms ago and has 5000 ms left.
        QCOMPARE(model()->typingText(), typingText(1));
        clock->advance(5000);
        QCOMPARE(model()->typingText(), QString(""));
        QCOMPARE(typing->count(), 0);
        QCOMPARE(typing->size(), senders);
    }

    // Past the bound of kept keys, the key that ran out longest ago makes room; while every
    // key is live a new sender is not taken in.
    void keptKeysStayWithinTheirBound()
    {
        TypingUsers *typing = model()->typingUsers();
        const int max = TypingUsers::MAX_KEYS;
        for (int i = 0; i < max; ++i) {
            // "0" is noted at time 0 and the others at 1000, so "0" is the first to run out and
            // for a while the only key that may be given up.
            typingNotice(QString::number(i));
            if (i == 0)
                clock->advance(1000);
        }
        QCOMPARE(typing->size(), max);
        typingNotice("late"); // every key is live
        QVERIFY(!typing->contains("late"));
        QCOMPARE(typing->count(), max);
        clock->advance(9000); // "0" ran out
        // The time is 10000. The key of "0" is dropped for "late", whose own window lasts until
        // 20000, and the total stays at the bound.
        typingNotice("late");
        QVERIFY(typing->isTyping("late"));
        QVERIFY(!typing->contains("0"));
        QCOMPARE(typing->size(), max);
        // At 11000 the keys noted at 1000 run out together. The three new senders then push out
        // "1", "2" and "3", so among keys with the same end the one noted first goes first.
        clock->advance(1000); // every other ran out
        for (int i = 0; i < 3; ++i)
            typingNotice(QStringLiteral("new%1").arg(i));
        QCOMPARE(typing->size(), max);
        QVERIFY(!typing->contains("1") && !typing->contains("3"));
        QVERIFY(typing->contains(QString::number(max - 1)));
        // "late" and the three new senders are live; the other keys are kept without an entry.
        QCOMPARE(typing->count(), 4);
    }

    // The chat view empties the text when the own message shows; the next notice brings it back.
    void nextNoticeShowsTheCountAgain()
    {
        typingNotice("a");
        // The count is 1 before and after this, so the text has to be written on every notice.
        // Writing it only when the count changes would leave it empty here.
        model()->setTypingText(QStringLiteral(""));
        typingNotice("a");
        QCOMPARE(model()->typingText(), typingText(1));
    }

    // The end set by the first notice, at 10000, must no longer remove the sender. The second
    // notice at 6000 moves it to 16000, and the last two checks look at 15999 and 16000.
    void aSecondNoticeRestartsTheWindow()
    {
        typingNotice("a");
        clock->advance(6000);
        typingNotice("a");
        QCOMPARE(model()->typingText(), typingText(1));
        clock->advance(4000); // 10000 after the first: still typing
        QCOMPARE(model()->typingText(), typingText(1));
        QCOMPARE(model()->typingUsers()->nameOf("a"), QString("X"));
        clock->advance(5999);
        QCOMPARE(model()->typingText(), typingText(1));
        clock->advance(1);
        QCOMPARE(model()->typingText(), QString(""));
    }

    void ownTypingNoticesAreIgnored()
    {
        typingNotice("a");
        // Made after the first notice, so the spy records only what the own notice causes, which
        // must be no signal at all, not even one with an unchanged text.
        QSignalSpy changed(model(), &DataLocator::typingTextChanged);
        typingNotice(model()->user()->ID);
        QVERIFY(!model()->typingUsers()->contains(model()->user()->ID));
        QCOMPARE(model()->typingUsers()->count(), 1);
        QCOMPARE(model()->typingText(), typingText(1));
        QCOMPARE(changed.size(), 0);
    }

    // For a locale without the constant the lookup returns the key itself. The key has no
    // "{value1}" to replace, so the count does not appear in the text.
    void missingTypingTextShowsItsKey()
    {
        Lang::setLocale("zz_ZZ");
        typingNotice("a");
        QCOMPARE(model()->typingText(), QString("chat_l__typing_number"));
    }

    void typingWindowRunsOnRealTime()
    {
        clock.reset(); // the real timer
        // Two ticks 20 ms apart. The clock has to be gone before the timer starts, or nothing
        // would move its time forward.
        ObjectTimer timer(20, 2);
        timer.object = QStringLiteral("carried");
        QSignalSpy ticks(&timer, &ObjectTimer::timer);
        QSignalSpy complete(&timer, &ObjectTimer::timerComplete);
        timer.start();
        // wait() runs the event loop the timer needs and returns as soon as the signal comes; 5000
        // ms is only the limit for a slow machine.
        QVERIFY(complete.wait(5000));
        QCOMPARE(ticks.size(), 2);
        QCOMPARE(timer.object.toString(), QString("carried"));
        QVERIFY(!timer.running());
    }

    // The command writes the local user's id and name into the very record the event carries,
    // which is why they can be read back from it. The message is not added to the list here, so
    // the sender does not see it twice when the server announces it. The own typing flag is
    // dropped as well.
    void sendingLeavesTheListToTheServer()
    {
        model()->setTyping(true);
        ChatMessageEvent e(ChatMessageEvent::SEND_MESSAGE, ChatMessagePtr::create());
        e.dispatch(); // no connection: the call is dropped
        QCOMPARE(e.messageData->senderId, QString("me"));
        QCOMPARE(e.messageData->senderName, QString("Я"));
        QCOMPARE(model()->chatMessages()->length(), 0);
        QVERIFY(!model()->typing());
    }

    // Without a list, both a received message and a clear must pass without creating one.
    void chatBeforeRoomEntryIsIgnored()
    {
        model()->setChatMessages(nullptr);
        ChatMessageEvent received(ChatMessageEvent::RECEIVE_MESSAGE, ChatMessagePtr::create());
        received.dispatch();
        ChatMessageEvent cleared(ChatMessageEvent::CLEAR_CHAT);
        cleared.dispatch();
        QVERIFY(!model()->chatMessages());
    }

    void clearChatIsOneResetOfTheSameList()
    {
        BindableList *list = model()->chatMessages();
        for (int i = 0; i < 3; ++i) {
            ChatMessageEvent e(ChatMessageEvent::RECEIVE_MESSAGE, ChatMessagePtr::create());
            e.dispatch();
        }
        QSignalSpy spy(list, &BindableList::collectionChanged);
        ChatMessageEvent e(ChatMessageEvent::CLEAR_CHAT);
        e.dispatch();
        // Whoever holds the list keeps a valid pointer, because clearing empties the object in
        // place. The spy must show one Reset and not three removals.
        QCOMPARE(model()->chatMessages(), list);
        QCOMPARE(kinds(spy), QList<CollectionChange::Kind>{CollectionChange::Reset});
        QCOMPARE(list->length(), 0);
    }

    // --- whiteboard shapes ---

    void deletedShapeAcrossASlideJumpAndBack()
    {
        const SlidePtr s1 = fixture::slide(
            "s1", {fixture::shape<SVGVO>("a"), fixture::shape<SVGVO>("b"), fixture::shape<TextBoxVO>("c")});
        load(fixture::presentation({s1, fixture::slide("s2")}, "s1"));
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a", "b", "c"}));

        shapeEvent(DrawingEvent::DELETE, fixture::shape<ShapeVO>("b"));
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a", "c"}));
        // A delete removes the item from the list on the model but leaves a null, shown as "-", in
        // the slide's array. Until the next jump "c" is at index 1 in the one and 2 in the other,
        // so an index from one must not be used on the other.
        QCOMPARE(idsOf(s1->shapes), QStringList({"a", "-", "c"}));

        jump("s2");
        QCOMPARE(model()->shapes()->length(), 0);
        jump("s1");
        // The jump refills the list from the slide's array, nulls included, so both have three
        // places again.
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a", "-", "c"}));
        // Readers skip the null: an update or delete of "c" still finds it.
        shapeEvent(DrawingEvent::DELETE, fixture::shape<ShapeVO>("c"));
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a", "-"}));
        QCOMPARE(idsOf(s1->shapes), QStringList({"a", "-", "-"}));
    }

    // The list object is kept and refilled, so listeners get one Reset and then an Add for each
    // shape. The records are the slide's own and not copies, which is why the check compares
    // pointers.
    void jumpShowsTheVeryRecordsAfterOneReset()
    {
        const SlidePtr s1 = fixture::slide("s1", {fixture::shape<SVGVO>("a"), fixture::shape<SVGVO>("b")});
        load(fixture::presentation({fixture::slide("s0"), s1}, "s0"));
        BindableList *shapes = model()->shapes();
        QSignalSpy spy(shapes, &BindableList::collectionChanged);
        jump("s1");
        QCOMPARE(model()->shapes(), shapes); // one list for the run
        QCOMPARE(kinds(spy),
                 QList<CollectionChange::Kind>(
                     {CollectionChange::Reset, CollectionChange::Add, CollectionChange::Add}));
        QCOMPARE(vo::cast<ShapeVO>(shapes->itemAt(0)), s1->shapes[0]);
        QCOMPARE(model()->currentSlide(), s1);
        QCOMPARE(model()->currentSlideNumber(), 1);
    }

    // An update is no insert: an unknown id leaves the list and the slide's array alone. The
    // slides list still announces an Update at 0, the index of the current slide, so a listener
    // there must expect updates with no visible change.
    void updateForAMissingIdAddsNothingButNotifies()
    {
        const SlidePtr s1 = fixture::slide("s1", {fixture::shape<SVGVO>("a")});
        load(fixture::presentation({s1}, "s1"));
        QSignalSpy shapesSpy(model()->shapes(), &BindableList::collectionChanged);
        QSignalSpy slidesSpy(model()->slides(), &BindableList::collectionChanged);
        shapeEvent(DrawingEvent::UPDATE, fixture::shape<SVGVO>("zz"));
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a"}));
        QCOMPARE(idsOf(s1->shapes), QStringList({"a"}));
        QCOMPARE(shapesSpy.size(), 0);
        QCOMPARE(kinds(slidesSpy), QList<CollectionChange::Kind>{CollectionChange::Update});
        QCOMPARE(slidesSpy.first().first().value<CollectionChange>().location, 0);
    }

    void twoRecordsWithOneIdUpdateOnlyTheFirst()
    {
        const ShapeVOPtr first = fixture::shape<SVGVO>("a");
        const ShapeVOPtr second = fixture::shape<SVGVO>("a");
        const SlidePtr s1 = fixture::slide("s1", {fixture::shape<SVGVO>("x"), first, second});
        load(fixture::presentation({s1}, "s1"));
        QSignalSpy spy(model()->shapes(), &BindableList::collectionChanged);
        // A different shape type on purpose: the record is exchanged whole and not filled in field
        // by field, so the type may change with it.
        const ShapeVOPtr update = fixture::shape<TextBoxVO>("a");
        shapeEvent(DrawingEvent::UPDATE, update);
        QCOMPARE(spy.size(), 1);
        const auto change = spy.first().first().value<CollectionChange>();
        QCOMPARE(change.kind, CollectionChange::Replace);
        // "x" takes index 0, so the first of the two records named "a" is at 1; the one at 2 must
        // stay untouched in both places.
        QCOMPARE(change.location, 1);
        QCOMPARE(vo::cast<ShapeVO>(change.oldItems.value(0)), first);
        QCOMPARE(vo::cast<ShapeVO>(change.items.value(0)), update);
        QCOMPARE(vo::cast<ShapeVO>(model()->shapes()->itemAt(2)), second);
        QCOMPARE(s1->shapes[1], update);
        QCOMPARE(s1->shapes[2], second);

        // A delete also takes only the first match.
        shapeEvent(DrawingEvent::DELETE, fixture::shape<ShapeVO>("a"));
        // The list closed the gap, which moves the second record from 2 to 1, while the slide's
        // array keeps its place at 2 behind the null.
        QCOMPARE(vo::cast<ShapeVO>(model()->shapes()->itemAt(1)), second);
        QCOMPARE(idsOf(s1->shapes), QStringList({"x", "-", "a"}));
    }

    // A clear empties the slide's array completely, unlike a delete, which leaves a null. The
    // shape drawn next names page "s2", yet it goes to "s1", because the current slide decides and
    // pageID does not.
    void clearThenDrawAndOtherPagesApplyToTheCurrentSlide()
    {
        const SlidePtr s1 = fixture::slide("s1", {fixture::shape<SVGVO>("a"), fixture::shape<SVGVO>("b")});
        load(fixture::presentation({s1, fixture::slide("s2")}, "s1"));
        QSignalSpy spy(model()->shapes(), &BindableList::collectionChanged);
        shapeEvent(DrawingEvent::CLEAR, {});
        auto drawn = fixture::shape<SVGVO>("n");
        drawn->pageID = "s2";
        shapeEvent(DrawingEvent::DRAW, drawn);
        QCOMPARE(kinds(spy), QList<CollectionChange::Kind>({CollectionChange::Reset, CollectionChange::Add}));
        QCOMPARE(idsOf(model()->shapes()), QStringList({"n"}));
        QCOMPARE(idsOf(s1->shapes), QStringList({"n"}));
        QCOMPARE(s1->shapes[0], ShapeVOPtr(drawn));
    }

    // The shapes list does not exist until a slide has been shown. None of the four announcements
    // may create it, or fail on its absence.
    void announcementsBeforeTheFirstJumpAreIgnored()
    {
        shapeEvent(DrawingEvent::DRAW, fixture::shape<SVGVO>("a"));
        shapeEvent(DrawingEvent::UPDATE, fixture::shape<SVGVO>("a"));
        shapeEvent(DrawingEvent::DELETE, fixture::shape<SVGVO>("a"));
        shapeEvent(DrawingEvent::CLEAR, {});
        QVERIFY(!model()->shapes());
    }

    // Closing drops the slides list but not the current slide, so a later shape still reaches both
    // the list on the model and the array of that slide.
    void shapesStillFollowAfterClose()
    {
        const SlidePtr s1 = fixture::slide("s1", {fixture::shape<SVGVO>("a")});
        load(fixture::presentation({s1}, "s1"));
        PresentationEvent close(PresentationEvent::CLOSE);
        close.dispatch();
        QVERIFY(!model()->slides());
        shapeEvent(DrawingEvent::DRAW, fixture::shape<SVGVO>("b"));
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a", "b"}));
        QCOMPARE(idsOf(s1->shapes), QStringList({"a", "b"}));
    }

    void selectingTheSameToolAgainIsSeen()
    {
        QSignalSpy spy(model(), &DataLocator::drawingSelectedToolChanged);
        DrawingToolEvent e(DrawingToolEvent::SELECT_TOOL, "0");
        e.dispatch();
        // One dispatch gives two change signals, so a listener hears of the choice even when the
        // tool is the one already selected. The value is checked separately, since only the final
        // one counts.
        QCOMPARE(spy.size(), 2);
        QCOMPARE(model()->drawingSelectedTool(), QString("0"));
    }

    // The event names another user, yet the flag of the local user changes: the commands do not
    // look at whom the event is about.
    void drawingRightsApplyToTheLocalUser()
    {
        // Routed by another controller; the commands themselves are ours.
        auto other = SimpleUserDataPtr::create();
        other->userId = "other";
        DrawingEvent e(DrawingEvent::ENABLE_DRAWING, {}, other);
        EnableDrawingCommand().execute(e);
        QVERIFY(model()->user()->drawingEnabled());
        DrawingEvent d(DrawingEvent::DISABLE_DRAWING, {}, other);
        DisableDrawingCommand().execute(d);
        QVERIFY(!model()->user()->drawingEnabled());
    }

    // --- files ---

    void filesMatchTheFirstRecordOfAnId()
    {
        BindableList *list = model()->files();
        list->addItem(QVariant::fromValue(nullptr)); // not a file: skipped
        list->addItem(vo::toVariant(file("f", "first")));
        list->addItem(vo::toVariant(file("f", "second")));

        ResourceEvent update(ResourceEvent::UPDATE);
        update.fileData = file("f", "new");
        update.dispatch();
        QCOMPARE(vo::cast<FileData>(list->itemAt(1))->name, QString("new"));
        QCOMPARE(vo::cast<FileData>(list->itemAt(2))->name, QString("second"));

        ResourceEvent missing(ResourceEvent::UPDATE);
        missing.fileData = file("nope");
        // Made after the successful update, so it covers only the two events with an unknown id,
        // which must change nothing and signal nothing.
        QSignalSpy spy(list, &BindableList::collectionChanged);
        missing.dispatch();
        ResourceEvent deleteMissing(ResourceEvent::DELETE, "nope");
        deleteMissing.dispatch();
        QCOMPARE(spy.size(), 0);
        QCOMPARE(list->length(), 3);

        ResourceEvent del(ResourceEvent::DELETE, "f");
        del.dispatch();
        QCOMPARE(list->length(), 2);
        // Only the first match went, so the second record with this id moved from 2 to 1, behind
        // the entry that is not a file.
        QCOMPARE(vo::cast<FileData>(list->itemAt(1))->name, QString("second"));

        ResourceEvent add(ResourceEvent::ADD);
        // An add does not look for the id first: "f" is still in the list, and the length grows to
        // 3.
        add.fileData = file("f", "third");
        add.dispatch();
        QCOMPARE(list->length(), 3);
    }

    // The number is stored as it comes, with no check against a set of known values.
    void statusChangeTakesAnyNumber()
    {
        ResourceEvent e(ResourceEvent::STATUS_CHANGE);
        e.resourceStatus = 42;
        e.dispatch();
        QCOMPARE(model()->presentationStatus(), 42);
    }

    // --- upload body ---

    void uploadBody_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << "empty.txt" << QByteArray();
        // The length is given because the content holds a zero byte, at which a plain C string
        // would end. The eight bytes are the four of "%PDF", the line break, the zero and 0xFF.
        QTest::newRow("non-ASCII name") << "Задание №3 — ответы.pdf" << QByteArray("%PDF\r\n\x00\xff", 8);
    }

    void uploadBody()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        // The boundary is kept once made, so without this the fixed source would not be asked when
        // another test had already caused one.
        UploadPostHelper::resetBoundary();
        int n = 0;
        // Each draw lies in the middle of one of 25 equal steps, away from rounding at the edges:
        // 0.02 gives "a", 0.98 gives "y", and draw 26 starts again at "a". The 32 draws give a to
        // y and then a to g.
        UploadPostHelper::setRandomSource([&n] { return ((n++ % 25) + 0.5) / 25.0; });
        const QString boundary = UploadPostHelper::getBoundary();
        // The source refers to the local n, so it must not outlive this function. The boundary
        // made from it stays in use for the body below.
        UploadPostHelper::setRandomSource({});
        QCOMPARE(boundary, QString("abcdefghijklmnopqrstuvwxyabcdefg"));

        const QByteArray body = UploadPostHelper::getPostData(fileName, content, "file", {{"user_id", "u1"}});
        const QByteArray b = boundary.toLatin1();
        QByteArray expected;
        expected += "--" + b + "\r\nContent-Disposition: multipart/form-data; name=\"user_id\"\r\n\r\nu1\r\n";
        // The order matters to the comparison: the caller's fields come first, then the name as a
        // field of its own, and the file part last.
        expected += "--" + b + "\r\nContent-Disposition: multipart/form-data; name=\"Filename\"\r\n\r\n"
            + fileName.toUtf8() + "\r\n";
        expected += "--" + b + "\r\nContent-Disposition: multipart/form-data; name=\"file\"; filename=\""
            + fileName.toUtf8() + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
        // The line break after the content belongs to the delimiter and not to the file. The
        // closing delimiter has two more dashes and no line break after it.
        expected += content + "\r\n--" + b + "--";
        QCOMPARE(body, expected);
        QVERIFY(body.endsWith("--" + b + "--"));
        // An empty file leaves three line breaks in a row: the end of the last header, the blank
        // line, and the one before the delimiter.
        if (content.isEmpty())
            QVERIFY(body.endsWith("application/octet-stream\r\n\r\n\r\n--" + b + "--"));
    }

    // The letters are a to y, 25 in all. A draw just below 1 gives 25 * 0.9999999 = 24.9999975,
    // which has to be cut to 24, "y"; rounding it would give "z". Changing the source afterwards
    // leaves the kept boundary as it is until resetBoundary().
    void boundaryIsKeptAndNeverHoldsZ()
    {
        UploadPostHelper::resetBoundary();
        UploadPostHelper::setRandomSource([] { return 0.9999999; });
        QCOMPARE(UploadPostHelper::getBoundary(), QString(32, QChar('y')));
        UploadPostHelper::setRandomSource({});
        QCOMPARE(UploadPostHelper::getBoundary(), QString(32, QChar('y')));

        UploadPostHelper::resetBoundary();
        const QString made = UploadPostHelper::getBoundary();
        QCOMPARE(made.size(), 32);
        for (QChar c : made)
            QVERIFY2(c >= 'a' && c <= 'y', qPrintable(made));
        QCOMPARE(UploadPostHelper::getBoundary(), made);
        QVERIFY(UploadPostHelper::getPostData("a", "b").contains("--" + made.toLatin1() + "--"));
    }

    // A quote would end the file name early and a line break would begin a new header, so they are
    // written as %22, %0D and %0A. The rest of the name is left as it is.
    void fileNameCannotWriteHeaders()
    {
        const QByteArray body = UploadPostHelper::getPostData("a\".txt\r\nX-Evil: 1", "z", "file");
        // The file part's headers stay two lines; the field value may hold anything.
        QVERIFY(body.contains(
            "; filename=\"a%22.txt%0D%0AX-Evil: 1\"\r\nContent-Type: application/octet-stream\r\n\r\nz\r\n"));
    }

    // --- slides ---

    void loadNumbersAndNamesTheSlides()
    {
        // The numbers 7, 7 and -3 are replaced by the positions 0, 1 and 2, so duplicate or
        // negative numbers in the incoming record do no harm.
        const PresentationPtr p = fixture::presentation(
            {fixture::slide("x", {}, 7), fixture::slide("y", {}, 7), fixture::slide("z", {}, -3)}, "y");
        load(p);
        QCOMPARE(slideNames(), QStringList({"x:0:Слайд 1", "y:1:Слайд 2", "z:2:Слайд 3"}));
        QCOMPARE(model()->currentPresentation(), p);
        QCOMPARE(model()->currentPresentationName(), QString("Геометрия"));
        QCOMPARE(model()->currentSlideNumber(), 1);
        QCOMPARE(model()->currentSlideId(), QString("y"));
    }

    // The number in the added slide is the place where it goes in, and the slides behind it are
    // numbered and named anew. The current slide "y" moves from 1 to 2, but currentSlideNumber
    // stays 1, so after an add it need not match the current slide's own number.
    void addAtZeroRenumbersAndKeepsTheCurrentNumber()
    {
        const PresentationPtr p = fixture::presentation(
            {fixture::slide("x"), fixture::slide("y"), fixture::slide("z")}, "y");
        load(p);
        SlideEvent add(SlideEvent::ADD);
        add.slideData = fixture::slide("new", {}, 0);
        add.slideData->shapes.clear();
        add.dispatch();
        QCOMPARE(slideNames(), QStringList({"new:0:Слайд 1", "x:1:Слайд 2", "y:2:Слайд 3", "z:3:Слайд 4"}));
        QCOMPARE(model()->currentSlideNumber(), 1);
        // The list is over the presentation's own array.
        QCOMPARE(p->slides.size(), 4);
        QCOMPARE(p->slides.first()->ID, QString("new"));

        // With four slides the valid places are 0 to 4, and 4 appends. Slides for -1 and 5 are
        // dropped, not moved to the nearest valid place.
        for (int bad : {-1, 5}) {
            SlideEvent out(SlideEvent::ADD);
            out.slideData = fixture::slide("bad", {}, bad);
            out.dispatch();
            QCOMPARE(model()->slides()->length(), 4);
        }
        SlideEvent append(SlideEvent::ADD);
        append.slideData = fixture::slide("last", {}, 4);
        append.dispatch();
        QCOMPARE(slideNames().last(), QString("last:4:Слайд 5"));
    }

    void deleteRenumbersAndKeepsTheCurrentSlide()
    {
        const SlidePtr y = fixture::slide("y", {fixture::shape<SVGVO>("a")});
        const PresentationPtr p = fixture::presentation({fixture::slide("x"), y, fixture::slide("z")}, "y");
        load(p);

        SlideEvent unknown(SlideEvent::DELETE, "nope");
        // Set wrong by hand to show that a delete numbers all slides again even for an unknown id;
        // 9 must return to 1.
        y->number = 9; // renumbered even when nothing is removed
        unknown.dispatch();
        QCOMPARE(y->number, 1);

        SlideEvent first(SlideEvent::DELETE, "x");
        first.dispatch();
        QCOMPARE(slideNames(), QStringList({"y:0:Слайд 1", "z:1:Слайд 2"}));
        // Unlike an add, a delete does update the current number: "y" moved from 1 to 0 when "x"
        // went.
        QCOMPARE(model()->currentSlideNumber(), 0);
        QCOMPARE(p->slides.size(), 2);

        SlideEvent current(SlideEvent::DELETE, "y");
        current.dispatch();
        QCOMPARE(slideNames(), QStringList({"z:0:Слайд 1"}));
        // Deleting the slide on show does not move to another one. The record and its shapes
        // remain current until the next jump, although the slides list no longer has it.
        QCOMPARE(model()->currentSlide(), y);
        QCOMPARE(model()->currentSlideNumber(), 0); // the removed slide's last number
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a"}));
    }

    // A null record must not even cause a jump, hence the spy on the slide id.
    void loadWithoutAPresentationChangesNothing()
    {
        QSignalSpy jumps(model(), &DataLocator::currentSlideIdChanged);
        load({});
        QVERIFY(!model()->slides());
        QCOMPARE(jumps.size(), 0);
    }

    // A new load empties the previous presentation's slides. When both are the same record, that
    // step would wipe out the slides about to be shown, so it has to be left out.
    void loadingTheSameRecordAgainKeepsItsSlides()
    {
        const PresentationPtr p = fixture::presentation({fixture::slide("x"), fixture::slide("y")}, "x");
        load(p);
        load(p);
        QCOMPARE(model()->slides()->length(), 2);
        QCOMPARE(p->slides.size(), 2);
    }

    void aNewLoadEmptiesThePreviousPresentation()
    {
        const PresentationPtr first = fixture::presentation({fixture::slide("x")}, "x");
        load(first);
        BindableList *old = model()->slides();
        // The old list works on the first presentation's own array, so its single Reset also
        // leaves that record without slides. Code that wants to show it again needs a filled
        // record.
        QSignalSpy spy(old, &BindableList::collectionChanged);
        load(fixture::presentation({fixture::slide("y")}, "y"));
        QCOMPARE(kinds(spy), QList<CollectionChange::Kind>{CollectionChange::Reset});
        QCOMPARE(first->slides.size(), 0);
        QCOMPARE(model()->currentSlideId(), QString("y"));
    }

    // With no presentation open, a jump does nothing. With one open, an unknown id is still stored
    // as the current id while the slide and its shapes stay, so currentSlideId and currentSlide
    // may name different slides.
    void jumpsThatFindNoSlide()
    {
        jump("x"); // no presentation open: nothing changes
        QCOMPARE(model()->currentSlideId(), QString());
        const SlidePtr x = fixture::slide("x", {fixture::shape<SVGVO>("a")});
        load(fixture::presentation({x}, "x"));
        jump("nope");
        QCOMPARE(model()->currentSlideId(), QString("nope"));
        QCOMPARE(model()->currentSlide(), x);
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a"}));
    }

    // Only the presentation and its slides list are dropped; the last slide and its shapes stay,
    // so what is on show does not vanish.
    void closeKeepsTheLastSlideShown()
    {
        const SlidePtr x = fixture::slide("x", {fixture::shape<SVGVO>("a")});
        load(fixture::presentation({x}, "x"));
        PresentationEvent close(PresentationEvent::CLOSE);
        close.dispatch();
        QVERIFY(!model()->currentPresentation());
        QVERIFY(!model()->slides());
        QCOMPARE(model()->currentSlide(), x);
        QCOMPARE(idsOf(model()->shapes()), QStringList({"a"}));
    }

    // --- pre-loading: delays and the depth test (the loads themselves: tst_features_portal) ---

    void delaysAreWholeSecondsWithinTheBounds()
    {
        std::set<int> seen;
        for (int i = 0; i < 1000; ++i) {
            const int delay = JumpToSlideCommand::delayFor(2, 5, i / 1000.0);
            QVERIFY2(delay >= 2000 && delay <= 5000 && delay % 1000 == 0, qPrintable(QString::number(delay)));
            seen.insert(delay);
        }
        // The delay is the start plus the draw times the width, rounded to whole seconds. With 2
        // to 5 the width is 3, so draws below 1/6 give 2 s and draws from 5/6 give 5 s; both
        // bounds can be reached.
        QCOMPARE(seen, (std::set<int>{2000, 3000, 4000, 5000}));
        QCOMPARE(JumpToSlideCommand::delayFor(2, 5, 0.5), 4000); // 1.5 rounds up
        // With equal bounds the width is 0 and the draw has no influence.
        QCOMPARE(JumpToSlideCommand::delayFor(3, 3, 0.7), 3000);
    }

    void aJumpStartsOneDelayDrawnFromTheRandomSource()
    {
        model()->setSlidesToCache(2);
        model()->setSlidesCacheTimeStart(2);
        model()->setSlidesCacheTimeEnd(5);
        JumpToSlideCommand::setRandomSource([] { return 0.99; });
        load(fixture::presentation({fixture::slide("x"), fixture::slide("y"), fixture::slide("z")}, "x"));
        // A QPointer, because the next jump may delete this timer; it then reads as null instead
        // of dangling.
        QPointer<QTimer> first = model()->cachingTimer();
        QVERIFY(first && first->isActive());
        // 0.99 * 3 = 2.97 rounds to 3, so the delay is 2 + 3 = 5 s. Below, a draw of 0.0 gives the
        // lower bound, 2 s.
        QCOMPARE(first->interval(), 5000);
        // The slide to load next follows the current one: 1 for "x" at 0, and 2 after the jump to
        // "y".
        QCOMPARE(model()->cachingSlideNumber(), 1);

        JumpToSlideCommand::setRandomSource([] { return 0.0; });
        jump("y");
        QVERIFY(!first || !first->isActive()); // the first chain's delay is stopped
        QVERIFY(model()->cachingTimer() != first.data());
        QVERIFY(model()->cachingTimer()->isActive());
        QCOMPARE(model()->cachingTimer()->interval(), 2000);
        QCOMPARE(model()->cachingSlideNumber(), 2);

        PresentationEvent close(PresentationEvent::CLOSE);
        close.dispatch();
        // Closing stops the delay but leaves the timer on the model, so it is the active state
        // that tells whether something is pending, not the pointer.
        QVERIFY(!model()->cachingTimer()->isActive());
    }

    // The chain starts from depth 2 on, and only with caching on and a slide right after the
    // current one. The last row uses depth 3 so that the depth cannot be the reason for its
    // missing delay.
    void depthTest_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("caching");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("delay");
        QTest::newRow("depth 0") << 0 << true << "x" << false;
        QTest::newRow("depth 1") << 1 << true << "x" << false;
        QTest::newRow("depth 2") << 2 << true << "x" << true;
        QTest::newRow("depth 2 on the last slide") << 2 << true << "z" << false;
        QTest::newRow("depth 2, next slide null") << 2 << true << "y" << false;
        QTest::newRow("caching off") << 3 << false << "x" << false;
    }

    void depthTest()
    {
        QFETCH(int, depth);
        QFETCH(bool, caching);
        QFETCH(QString, current);
        QFETCH(bool, delay);
        // Cleared first, so that a timer found after the load can only come from that load.
        model()->setCachingTimer(nullptr);
        model()->setSlidesToCache(depth);
        model()->setCachePresentationImages(caching);
        // Both bounds are 60 s, so the delay is fixed and far too long to run out while the test
        // looks at it.
        model()->setSlidesCacheTimeStart(60);
        model()->setSlidesCacheTimeEnd(60);
        // A null slide entry stops the chain ("y" is followed by one).
        const PresentationPtr p = fixture::presentation(
            {fixture::slide("x"), fixture::slide("y"), {}, fixture::slide("z")}, current);
        load(p);
        // No timer and a stopped timer both count as no delay.
        QCOMPARE(model()->cachingTimer() && model()->cachingTimer()->isActive(), delay);
    }

    void pictureAddressKeepsTheFileIdInItsField()
    {
        model()->location()->httpUrl = QStringLiteral("http://portal:8080");
        QCOMPARE(JumpToSlideCommand::pictureUrl("f17"),
                 QStringLiteral("http://portal:8080/download_file.html?file_id=f17"));
        // An id from the server cannot add fields or a fragment to the request.
        const QUrl url(JumpToSlideCommand::pictureUrl("a&room_id=9#x"));
        // The id is compared after decoding: "&", "=" and "#" must have been escaped in the
        // address, or the value would end at "a" and the rest would become a field and a fragment.
        QCOMPARE(QUrlQuery(url).queryItemValue("file_id", QUrl::FullyDecoded),
                 QStringLiteral("a&room_id=9#x"));
        QVERIFY(!QUrlQuery(url).hasQueryItem("room_id"));
        QVERIFY(!url.hasFragment());
    }
};

// Gives the tests an event loop without a GUI application, which the wait on a real timer needs.
// The class is declared in a source file, so its generated meta-object code is included after it.
QTEST_GUILESS_MAIN(TestFeaturesModel)
#include "tst_features_model.moc"
