// A played stream's queue of payloads waiting for their decoders: bounded by the media time
// and the bytes it holds, giving way a whole group of pictures at a time, sound last.
#include "codec/PlayQueue.h"

#include "TestMain.h"

#include <QtTest>

using codec::PlayQueue;

namespace {

// `seconds` of a camera at 15 pictures a second (a key picture each second) and sound in
// 23 ms payloads, in the order a server sends them; pictures of `pictureBytes`.
QList<QPair<PlayQueue::Kind, PlayQueue::Entry>> stream(int seconds, int pictureBytes,
                                                       bool withPictures = true)
{
    QList<QPair<PlayQueue::Kind, PlayQueue::Entry>> out;
    int picture = 0;
    for (int ms = 0; ms < seconds * 1000; ms += 23) {
        while (withPictures && picture * 1000 / 15 <= ms) {
            PlayQueue::Entry e;
            e.timestamp = quint32(picture * 1000 / 15);
            e.key = picture % 15 == 0;
            e.payload = QByteArray(pictureBytes, char(e.key ? 'K' : 'P'));
            out.append({PlayQueue::Video, e});
            ++picture;
        }
        PlayQueue::Entry e;
        e.timestamp = quint32(ms);
        e.payload = QByteArray(200, 'a');
        out.append({PlayQueue::Audio, e});
    }
    return out;
}

} // namespace

class TestPlayQueue : public QObject
{
    Q_OBJECT

private slots:
    void bounds_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("pictureBytes");
        QTest::addColumn<bool>("withPictures");
        QTest::addColumn<bool>("picturesLost");
        QTest::addColumn<bool>("soundLost");
        // 640x480 Sorenson at a camera's rate, 10 s sent ahead at once: all of it waits.
        QTest::newRow("10 s of a camera at once") << 10 << 4000 << true << false << false;
        // 4 Mbit/s for 25 s: the bytes bound, taken from the pictures only.
        QTest::newRow("over the bytes bound") << 25 << 32000 << true << true << false;
        // 40 s: each kind gives way beyond the time bound.
        QTest::newRow("over the time bound") << 40 << 500 << true << true << true;
        // Sound alone for 40 s: the oldest sound goes, since nothing else can.
        QTest::newRow("sound alone over the time bound") << 40 << 0 << false << false << true;
    }

    // Whatever is queued stays within the bounds, a full queue loses the oldest whole group
    // of pictures before any sound, and what is left starts at a key picture.
    void bounds()
    {
        QFETCH(int, seconds);
        QFETCH(int, pictureBytes);
        QFETCH(bool, withPictures);
        QFETCH(bool, picturesLost);
        QFETCH(bool, soundLost);
        PlayQueue queue;
        int pictures = 0, sound = 0, lostPictures = 0, lostSound = 0;
        for (const auto &[kind, entry] : stream(seconds, pictureBytes, withPictures)) {
            (kind == PlayQueue::Video ? pictures : sound) += 1;
            const PlayQueue::Dropped d = queue.push(kind, entry);
            QVERIFY(!d.refused);
            lostPictures += d.pictures;
            lostSound += d.sound;
            QVERIFY(queue.bytes() <= PlayQueue::kMaxBytes);
            QVERIFY(queue.spanMs(PlayQueue::Video) <= PlayQueue::kMaxMediaMs);
            QVERIFY(queue.spanMs(PlayQueue::Audio) <= PlayQueue::kMaxMediaMs);
        }
        QCOMPARE(lostPictures > 0, picturesLost);
        QCOMPARE(lostSound > 0, soundLost);
        QCOMPARE(queue.size(PlayQueue::Video), pictures - lostPictures);
        QCOMPARE(queue.size(PlayQueue::Audio), sound - lostSound);
        PlayQueue::Entry first;
        if (queue.pop(PlayQueue::Video, &first))
            QVERIFY(first.key);
        if (picturesLost)
            QCOMPARE(lostPictures % 15, 0); // whole groups
    }

    // The decoder configuration survives the group it came with, and a stream whose pictures
    // all had to go waits for its next key picture.
    void configurationStaysAndInterPicturesWaitForAKey()
    {
        PlayQueue queue;
        PlayQueue::Entry e;
        e.payload = QByteArray(100, 'c');
        e.config = true;
        QVERIFY(!queue.push(PlayQueue::Video, e).refused);
        e.config = false;
        e.payload = QByteArray(PlayQueue::kMaxBytes / 4, 'p');
        QVERIFY(queue.push(PlayQueue::Video, e).waitingForKey); // nothing to refer to yet
        e.key = true;
        for (int i = 0; i < 3; ++i)
            QVERIFY(!queue.push(PlayQueue::Video, e).refused);
        e.key = false;
        const PlayQueue::Dropped d = queue.push(PlayQueue::Video, e);
        QCOMPARE(d.pictures, 1);
        QCOMPARE(queue.size(PlayQueue::Video), 4); // the configuration, two keys, the inter picture
        PlayQueue::Entry head;
        QVERIFY(queue.pop(PlayQueue::Video, &head));
        QVERIFY(head.config);

        // One group too large for the queue: it goes whole, and inter pictures wait again.
        queue.clear();
        e.key = true;
        queue.push(PlayQueue::Video, e);
        e.key = false;
        for (int i = 0; i < 4; ++i)
            queue.push(PlayQueue::Video, e);
        QVERIFY(queue.waitsForKey());
        QVERIFY(queue.push(PlayQueue::Video, e).waitingForKey);
        e.key = true;
        QVERIFY(!queue.push(PlayQueue::Video, e).refused);

        // A payload larger than the whole queue is refused alone.
        e.payload = QByteArray(PlayQueue::kMaxBytes + 1, 'x');
        QVERIFY(queue.push(PlayQueue::Audio, e).refused);
    }
};

ZV_TEST_MAIN(TestPlayQueue)
#include "tst_playqueue.moc"
