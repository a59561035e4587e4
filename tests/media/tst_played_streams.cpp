// The lecturers' streams: played on the model's connection against the room service,
// kept in the model's lists, stopped by user, paused and resumed by the very record,
// and the managers' rights calls.
#include "OpenConnection.h"
#include "adapters/CallbackAdapter.h"
#include "controllers/MainController.h"
#include "events/media/MediaEvent.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include "RoomService.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

#include <functional>

// Lets the rightsCalls table hold a callable in a column. The macro belongs at global scope, ahead
// of the code that uses the type.
Q_DECLARE_METATYPE(std::function<void()>)

namespace {

// Each call makes a new record. Two calls with the same arguments give equal fields but different
// objects, and that difference matters wherever an entry is looked up by its record.
SoundDataPtr sound(const QString &user, const QString &name)
{
    auto r = SoundDataPtr::create();
    r->userId = user;
    r->streamName = name;
    return r;
}

UserVideoDataPtr video(const QString &user, const QString &name)
{
    auto r = UserVideoDataPtr::create();
    r->userId = user;
    r->streamName = name;
    return r;
}

// A list entry is a variant holding one of two stream pointers. Asking for the wrong type gives a
// null pointer, so both are tried in turn; an entry of neither type yields an empty name.
QString streamNameOf(const QVariant &entry)
{
    if (auto s = entry.value<SoundStreamPtr>())
        return s->soundData->streamName;
    if (auto v = entry.value<VideoStreamPtr>())
        return v->videoData->streamName;
    return {};
}

// Keeps the order of the list, so comparing the result checks the positions as well as the names.
QStringList namesIn(BindableList *list)
{
    QStringList names;
    for (const QVariant &entry : list->toList())
        names << streamNameOf(entry);
    return names;
}

} // namespace

// Each case dispatches events and checks two sides. The model's lists change during the dispatch
// and are read on the very next line, while the service's records fill only as commands reach it
// and have to be waited for. All cases share one service and one connection; cleanup empties the
// lists, restores that connection and clears the records, so that cases can count from zero.
class TestPlayedStreams : public QObject
{
    Q_OBJECT

    RoomService rs;
    MainController controller;
    DataLocator *model = DataLocator::getInstance();
    // Held for the whole run. Some cases put another connection into the model, and cleanup puts
    // this one back.
    ConnectionPtr connection;

    // Every connection made here logs in as "me", the same ID that initTestCase gives the model's
    // user. That ID decides which streams count as the user's own.
    ConnectionPtr connect()
    {
        auto user = UserPtr::create();
        user->ID = QStringLiteral("me");
        return openConnection(QStringLiteral("rtmp://127.0.0.1:%1/zelvane/room-1").arg(rs.rtmpPort()),
                              {vo::toVariant(user), rs.portalUrl()}, false);
    }

    // The recorded "play"/"pause"/"closeStream" calls of the stream.
    QJsonArray callsOn(const QString &method, quint32 streamId)
    {
        // A record without a numeric stream field reads as 0, which is also the id of a stream
        // that the server has not numbered yet. Results are therefore meaningful only for an id
        // other than 0.
        QJsonArray out;
        for (const QJsonValue &v : rs.calls(method))
            if (v.toObject().value("stream").toInt() == int(streamId))
                out.append(v);
        return out;
    }

    template <class S>
    QSharedPointer<S> entry(BindableList *list, int i)
    {
        return list->at<S>(i);
    }

    void playSound(const SoundDataPtr &r) { SoundEvent(SoundEvent::PLAY, r).dispatch(); }
    void playVideo(const UserVideoDataPtr &r) { UserVideoEvent(UserVideoEvent::PLAY, r).dispatch(); }

    // Waits until the server has seen the stream's play command.
    bool waitPlaying(rtmp::RtmpStream *s)
    {
        // Needs two steps from the network: first the server assigns the id, then the play command
        // sent with it is recorded. qWaitFor keeps the event loop running meanwhile and gives
        // false after 10 seconds.
        return QTest::qWaitFor([&] { return s->streamId() && !callsOn("play", s->streamId()).isEmpty(); },
                               10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(rs.start(QJsonObject{{"reactions", false}}), qPrintable(rs.errorString()));
        CallbackAdapter::getInstance();
        connection = connect();
        QVERIFY(connection);
        model->setConnection(connection);
        model->user()->ID = QStringLiteral("me");
    }

    // QtTest runs this after each case. It is also called by hand where a case must let go of its
    // streams before closing the connection they use; a second run finds empty lists and does no
    // harm.
    void cleanup()
    {
        for (BindableList *list : {model->audioStreams(), model->videoStreams()}) {
            while (!list->isEmpty()) {
                // The returned variant keeps the stream alive until it has been closed, even if
                // the list held the last reference.
                const QVariant e = list->removeItemAt(0);
                if (auto s = e.value<SoundStreamPtr>())
                    s->close();
                if (auto v = e.value<VideoStreamPtr>())
                    v->close();
            }
        }
        // Undoes the swap made by the reconnect cases; for the others it sets what is already
        // there.
        model->setConnection(connection);
        rs.resetRecords();
    }

    void cleanupTestCase()
    {
        // Must come before the model is cleared, since cleanup puts the shared connection back
        // into it.
        cleanup();
        model->setConnection({});
        connection.reset();
    }

    void soundPlaysOnTheConnectionAndIsFollowed()
    {
        const SoundDataPtr r = sound("lector-1", "s-lector-1-6-live");
        playSound(r);
        QCOMPARE(model->audioStreams()->length(), 1);
        const SoundStreamPtr s = entry<SoundStream>(model->audioStreams(), 0);
        QVERIFY(s);
        // Compares pointers: the entry holds the very record of the event, not a copy with equal
        // fields.
        QCOMPARE(s->soundData, r);
        QCOMPARE(s->connection(), connection.data());
        QCOMPARE(s->client(), static_cast<rtmp::Client *>(CallbackAdapter::getInstance()));
        // Created before the first wait, so that a status arriving while the play command is
        // awaited is recorded too.
        QSignalSpy status(s.data(), &rtmp::RtmpStream::netStatus);
        QTRY_VERIFY_WITH_TIMEOUT(!callsOn("play", s->streamId()).isEmpty(), 10000);
        QCOMPARE(callsOn("play", s->streamId()).first().toObject().value("args").toArray().first().toString(),
                 r->streamName);
        // Looks through all statuses, because the start notice need not be the first to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(status.begin(), status.end(),
                                             [](const QList<QVariant> &a) {
                                                 return a.first().toString() == "NetStream.Play.Start";
                                             }),
                                 10000);
    }

    void ownMicrophoneIsNeverPlayedBack()
    {
        // The count of 0 below also rules out an entry that was added and removed again, which the
        // length alone would not show.
        QSignalSpy changes(model->audioStreams(), &BindableList::collectionChanged);
        playSound(sound("me", "s-me-6-live"));
        QCOMPARE(model->audioStreams()->length(), 0);
        QCOMPARE(changes.size(), 0);
        // A later stream of another user shows that nothing was sent for the own one.
        playSound(sound("lector-1", "s-lector-1"));
        QVERIFY(waitPlaying(entry<SoundStream>(model->audioStreams(), 0).data()));
        // Commands on one connection arrive in the order they were sent. Once the lecturer's play
        // is recorded, an earlier one for the own microphone would be recorded as well, and the
        // total would be 2.
        QCOMPARE(rs.calls("play").size(), 1);
        QCOMPARE(namesIn(model->audioStreams()), QStringList{"s-lector-1"});
    }

    void ownCameraIsPlayed()
    {
        // The ID is the user's own, as in the microphone case, yet here an entry is expected: only
        // sound is held back.
        const UserVideoDataPtr r = video("me", "v-me-176-144-64-5-8192-1-live");
        playVideo(r);
        QCOMPARE(model->videoStreams()->length(), 1);
        const VideoStreamPtr v = entry<VideoStream>(model->videoStreams(), 0);
        QCOMPARE(v->videoData, r);
        QVERIFY(v->checkPolicyFile());
        QVERIFY(waitPlaying(v.data()));
    }

    void nullRecordPlaysNothing()
    {
        // Plays are raised with null records, and the stop and pause events below carry no record
        // at all. Each must pass without changing a list.
        playSound({});
        playVideo({});
        SoundEvent(SoundEvent::STOP).dispatch();
        UserVideoEvent(UserVideoEvent::PAUSE).dispatch();
        QCOMPARE(model->audioStreams()->length(), 0);
        QCOMPARE(model->videoStreams()->length(), 0);
    }

    void stopRemovesEveryEntryOfTheUser_data()
    {
        QTest::addColumn<bool>("isVideo");
        QTest::newRow("sound") << false;
        QTest::newRow("video") << true;
    }

    void stopRemovesEveryEntryOfTheUser()
    {
        QFETCH(bool, isVideo);
        BindableList *list = isVideo ? model->videoStreams() : model->audioStreams();
        // The entries of b stand at 1, 2 and 4, two side by side and one behind c. A loop that
        // skips an item after a removal would leave b-2, and one that stops at the first match
        // would leave two.
        const QList<std::pair<QString, QString>> entries{
            {"a", "a-1"}, {"b", "b-1"}, {"b", "b-2"}, {"c", "c-1"}, {"b", "b-3"}};
        for (const auto &[user, name] : entries)
            isVideo ? playVideo(video(user, name)) : playSound(sound(user, name));
        // Weak pointers, so the test does not keep the streams alive after the stop.
        QList<QPointer<rtmp::RtmpStream>> streamsOfB;
        for (int i : {1, 2, 4}) {
            rtmp::RtmpStream *s = isVideo
                ? static_cast<rtmp::RtmpStream *>(entry<VideoStream>(list, i).data())
                : entry<SoundStream>(list, i).data();
            // A stream can be seen closing on the server only if it was opened there, so each one
            // is awaited first.
            QVERIFY(waitPlaying(s));
            streamsOfB << s;
        }
        // The ids are copied now because the stream objects may be gone after the stop.
        QList<quint32> idsOfB;
        for (const auto &s : streamsOfB)
            idsOfB << s->streamId();

        // Created after the plays, so it counts removals and not the five additions.
        QSignalSpy changes(list, &BindableList::collectionChanged);
        // The name matches no entry on purpose: the stop goes by the user and ignores the stream
        // name.
        isVideo ? UserVideoEvent(UserVideoEvent::STOP, video("b", "whatever")).dispatch()
                : SoundEvent(SoundEvent::STOP, sound("b", "whatever")).dispatch();

        QCOMPARE(namesIn(list), (QStringList{"a-1", "c-1"}));
        // One removal notice per entry, at its position at that moment.
        QCOMPARE(changes.size(), 3);
        QList<int> positions;
        for (const auto &args : changes) {
            const auto change = args.first().value<CollectionChange>();
            QCOMPARE(change.kind, CollectionChange::Remove);
            positions << change.location;
        }
        // From a-1, b-1, b-2, c-1, b-3 the first removal at 1 moves b-2 to 1. The second removal
        // at 1 leaves a-1, c-1, b-3, so the last one is at 2.
        QCOMPARE(positions, (QList<int>{1, 1, 2}));
        // Each removed stream was closed on the server.
        for (quint32 id : idsOfB)
            QTRY_VERIFY_WITH_TIMEOUT(!callsOn("closeStream", id).isEmpty(), 10000);
        // A stream that was deleted counts as stopped; one that still exists must no longer be
        // playing.
        for (const auto &s : streamsOfB)
            QVERIFY(!s || !s->playing());
    }

    void stopForUserWithoutEntriesChangesNothing()
    {
        playSound(sound("a", "a-1"));
        playVideo(video("a", "a-v"));
        QSignalSpy audio(model->audioStreams(), &BindableList::collectionChanged);
        QSignalSpy videoChanges(model->videoStreams(), &BindableList::collectionChanged);
        // The user z has no entry in either list, so not even a notice of change may be sent.
        SoundEvent(SoundEvent::STOP, sound("z", "")).dispatch();
        UserVideoEvent(UserVideoEvent::STOP, video("z", "")).dispatch();
        QCOMPARE(audio.size(), 0);
        QCOMPARE(videoChanges.size(), 0);
        QCOMPARE(namesIn(model->audioStreams()), QStringList{"a-1"});
        QCOMPARE(namesIn(model->videoStreams()), QStringList{"a-v"});
    }

    void pauseAndResumeFindTheVeryRecord()
    {
        const UserVideoDataPtr first = video("l", "v-l-1");
        const UserVideoDataPtr second = video("m", "v-m-1");
        playVideo(first);
        playVideo(second);
        const VideoStreamPtr v1 = entry<VideoStream>(model->videoStreams(), 0);
        const VideoStreamPtr v2 = entry<VideoStream>(model->videoStreams(), 1);
        QVERIFY(waitPlaying(v1.data()));
        QVERIFY(waitPlaying(v2.data()));

        // Equal in every field, but not the entry's object: nothing happens.
        const UserVideoDataPtr twin = video("m", "v-m-1");
        QSignalSpy changes(model->videoStreams(), &BindableList::collectionChanged);
        UserVideoEvent(UserVideoEvent::PAUSE, twin).dispatch();
        UserVideoEvent(UserVideoEvent::RESUME, twin).dispatch();
        // Sent after both events of the twin, so anything those had sent would reach the server
        // before this pause.
        UserVideoEvent(UserVideoEvent::PAUSE, second).dispatch();
        QSignalSpy status(v2.data(), &rtmp::RtmpStream::netStatus);
        QTRY_VERIFY_WITH_TIMEOUT(!callsOn("pause", v2->streamId()).isEmpty(), 10000);
        // Counts the pause calls of all streams. A single one shows that the twin's pause and
        // resume sent nothing.
        QCOMPARE(rs.calls("pause").size(), 1);
        // Pause and resume travel as the same "pause" command and differ in the first argument:
        // true pauses, false resumes. That is why the resume below is awaited as a second "pause"
        // call.
        QCOMPARE(callsOn("pause", v2->streamId()).first().toObject().value("args").toArray().first().toBool(),
                 true);
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        QCOMPARE(status.first().first().toString(), QStringLiteral("NetStream.Pause.Notify"));

        UserVideoEvent(UserVideoEvent::RESUME, second).dispatch();
        QTRY_COMPARE_WITH_TIMEOUT(callsOn("pause", v2->streamId()).size(), 2, 10000);
        QCOMPARE(callsOn("pause", v2->streamId()).last().toObject().value("args").toArray().first().toBool(),
                 false);
        QVERIFY(callsOn("pause", v1->streamId()).isEmpty());
        // Pausing and resuming never touch the list.
        QCOMPARE(changes.size(), 0);
        QCOMPARE(model->videoStreams()->length(), 2);
    }

    void pauseOfASharedRecordTakesTheFirstEntryOnly()
    {
        const UserVideoDataPtr shared = video("l", "v-l-shared");
        // Puts an unrelated entry at 0, so the first match is at 1 and taking the head of the list
        // would fail.
        playVideo(video("x", "v-x"));
        playVideo(shared);
        playVideo(shared);
        const VideoStreamPtr firstOfShared = entry<VideoStream>(model->videoStreams(), 1);
        const VideoStreamPtr secondOfShared = entry<VideoStream>(model->videoStreams(), 2);
        QVERIFY(waitPlaying(firstOfShared.data()));
        QVERIFY(waitPlaying(secondOfShared.data()));
        UserVideoEvent(UserVideoEvent::PAUSE, shared).dispatch();
        QTRY_VERIFY_WITH_TIMEOUT(!callsOn("pause", firstOfShared->streamId()).isEmpty(), 10000);
        // Give a stray second pause every chance to arrive: a resume after it is ordered behind.
        UserVideoEvent(UserVideoEvent::RESUME, shared).dispatch();
        QTRY_COMPARE_WITH_TIMEOUT(callsOn("pause", firstOfShared->streamId()).size(), 2, 10000);
        // Both calls for the first entry have arrived by now, so one sent to the second entry
        // along with the pause would be here too.
        QVERIFY(callsOn("pause", secondOfShared->streamId()).isEmpty());
    }

    void playedMediaArrives()
    {
        // Another participant publishes; the played entry receives its frames.
        ConnectionPtr publisher = connect();
        QVERIFY(publisher);
        rtmp::RtmpStream out(publisher.data());
        // Created before publishing, so the server's answer cannot slip past it.
        QSignalSpy published(&out, &rtmp::RtmpStream::netStatus);
        out.publish(QStringLiteral("v-lector-live"), QStringLiteral("live"));
        QTRY_VERIFY_WITH_TIMEOUT(!published.isEmpty(), 10000);
        QCOMPARE(published.first().first().toString(), QStringLiteral("NetStream.Publish.Start"));

        playVideo(video("lector", "v-lector-live"));
        const VideoStreamPtr v = entry<VideoStream>(model->videoStreams(), 0);
        QSignalSpy frames(v.data(), &rtmp::RtmpStream::videoMessage);
        QVERIFY(waitPlaying(v.data()));
        // A key frame of Sorenson H.263 (codec 2) with a few bytes of payload.
        const QByteArray tag = QByteArray::fromHex("12") + QByteArray(32, '\x5a');
        // The lambda runs again on each try and sends another tag every time. A frame sent before
        // the server has linked the player to the publisher may be lost, so a single one would not
        // be enough.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                out.sendVideo(40, tag);
                return !frames.isEmpty();
            }(),
            10000);
        // The second argument of the signal is the tag body, which must come through byte for
        // byte, its leading codec byte included.
        QCOMPARE(frames.first().at(1).toByteArray(), tag);
        // The stream was built on the publisher's raw pointer, so it is closed while that
        // connection is still open.
        out.close();
        publisher->close();
    }

    // Entries of a connection that the model no longer holds are dropped, each with its
    // own removal notice, when the next stream plays (room entry after a reconnect).
    void entriesOfAnOldConnectionGiveWayOnTheNextPlay()
    {
        playSound(sound("a", "s-a-old"));
        playVideo(video("a", "v-a-old"));
        playVideo(video("b", "v-b-old"));
        // A weak pointer, so the test does not itself keep the dropped stream alive and can see at
        // the end whether it is gone or merely stopped.
        const QPointer<VideoStream> oldVideo = entry<VideoStream>(model->videoStreams(), 0).data();
        QVERIFY(waitPlaying(oldVideo.data()));

        ConnectionPtr fresh = connect();
        QVERIFY(fresh);
        // Changing the connection alone leaves the three old entries in place; it is the next play
        // that clears them.
        model->setConnection(fresh);
        QSignalSpy audio(model->audioStreams(), &BindableList::collectionChanged);
        QSignalSpy videoChanges(model->videoStreams(), &BindableList::collectionChanged);
        playSound(sound("a", "s-a-new"));
        QCOMPARE(namesIn(model->audioStreams()), QStringList{"s-a-new"});
        // Playing a sound clears the video list as well, so the old entries go from both lists
        // whichever kind of stream plays next.
        QCOMPARE(namesIn(model->videoStreams()), QStringList{});
        QCOMPARE(audio.size(), 2);        // one removal, one addition
        QCOMPARE(videoChanges.size(), 2); // two removals
        QCOMPARE(entry<SoundStream>(model->audioStreams(), 0)->connection(), fresh.data());
        QVERIFY(!oldVideo || !oldVideo->playing());

        // Entries of the current connection stay.
        playVideo(video("a", "v-a-new"));
        // Had the second play on the same connection dropped entries without looking at their
        // connection, the new sound would be missing here.
        QCOMPARE(namesIn(model->audioStreams()), QStringList{"s-a-new"});
        QCOMPARE(namesIn(model->videoStreams()), QStringList{"v-a-new"});
        // Closes the new streams and gives the model its shared connection back before the fresh
        // one is closed.
        cleanup();
        fresh->close();
    }

    // The own microphone's notice after a reconnect leaves the old connection's entries
    // to the next stream that is really played.
    void ownMicrophoneLeavesOldEntriesAlone()
    {
        playSound(sound("a", "s-a-old"));
        playVideo(video("b", "v-b-old"));
        QVERIFY(waitPlaying(entry<VideoStream>(model->videoStreams(), 0).data()));
        ConnectionPtr fresh = connect();
        QVERIFY(fresh);
        model->setConnection(fresh);
        QSignalSpy audio(model->audioStreams(), &BindableList::collectionChanged);
        QSignalSpy videoChanges(model->videoStreams(), &BindableList::collectionChanged);
        // The sound is the user's own and is not played, and neither list may be cleared for it.
        // The spies stand after the swap, so their zero counts cover this event alone.
        playSound(sound("me", "s-me-6-live"));
        QCOMPARE(namesIn(model->audioStreams()), QStringList{"s-a-old"});
        QCOMPARE(namesIn(model->videoStreams()), QStringList{"v-b-old"});
        QCOMPARE(audio.size(), 0);
        QCOMPARE(videoChanges.size(), 0);
        cleanup();
        fresh->close();
    }

    void rightsCalls_data()
    {
        // The column holds a function rather than an event, so the event is built and dispatched
        // when the row runs, not while the table is filled.
        QTest::addColumn<std::function<void()>>("raise");
        QTest::addColumn<QString>("method");
        QTest::newRow("allow sound") << std::function<void()>([] {
            SoundEvent(SoundEvent::ALLOW, sound("u-7", "s")).dispatch();
        }) << "media.AllowSound";
        QTest::newRow("forbid sound")
            << std::function<void()>([] { SoundEvent(SoundEvent::FORBID, sound("u-7", "s")).dispatch(); })
            << "media.ForbidSound";
        QTest::newRow("allow video") << std::function<void()>([] {
            UserVideoEvent(UserVideoEvent::ALLOW, video("u-7", "v")).dispatch();
        }) << "media.AllowVideo";
        QTest::newRow("forbid video") << std::function<void()>([] {
            UserVideoEvent(UserVideoEvent::FORBID, video("u-7", "v")).dispatch();
        }) << "media.ForbidVideo";
    }

    void rightsCalls()
    {
        QFETCH(std::function<void()>, raise);
        QFETCH(QString, method);
        QSignalSpy audio(model->audioStreams(), &BindableList::collectionChanged);
        raise();
        const QJsonObject call = rs.waitForCall(method);
        QVERIFY2(!call.isEmpty(), qPrintable(method));
        // Only the user's ID is sent; the stream name in the record must not appear among the
        // arguments.
        QCOMPARE(call.value("args").toArray(), (QJsonArray{"u-7"}));
        // Of all the calls recorded, connects aside, there must be just this one, so that a single
        // event cannot grant or withdraw a second right as well.
        QCOMPARE(rs.calls().size() - rs.calls("connect").size(), 1);
        QCOMPARE(audio.size(), 0);
    }

    void allowedBandwidthFollowsTheServer()
    {
        MediaEvent change(MediaEvent::CHANGE_BANDWIDTH);
        change.mediaData = MediaDataPtr::create();
        change.mediaData->allowedBandwidth = 320;
        change.dispatch();
        QCOMPARE(model->allowedMediaBandwidth(), 320);
        // This event has no media data. It must leave the 320 set before, not reset the limit to
        // 0.
        MediaEvent empty(MediaEvent::CHANGE_BANDWIDTH);
        empty.dispatch();
        QCOMPARE(model->allowedMediaBandwidth(), 320);
    }
};

// Runs without a GUI application, but still with the event loop that the sockets and the waits
// need.
QTEST_GUILESS_MAIN(TestPlayedStreams)
#include "tst_played_streams.moc"
