// The lecturers' streams against real peers: nginx-rtmp as the media server and ffmpeg
// as the lecturer who publishes a camera or a microphone. nginx-rtmp gives every stream of
// a connection the same id, so each case plays one stream on a connection of its own.
#include "OpenConnection.h"
#include "adapters/CallbackAdapter.h"
#include "controllers/MainController.h"
#include "events/media/SoundEvent.h"
#include "events/media/UserVideoEvent.h"
#include "framework/BindableList.h"
#include "model/DataLocator.h"
#include "vo/Records.h"

#include "Peers.h"

#include <QSignalSpy>
#include <QtTest>

// The rows share one model: the connection a row stores stays there, and the next row picks it up
// as `previous`. cleanupTestCase() releases what the last row left.
class TestPlayedStreamsNginx : public QObject
{
    Q_OBJECT

    peers::Nginx nginx;
    MainController controller;
    DataLocator *model = DataLocator::getInstance();

    // Inside this class the name hides QObject::connect(). Each call opens a new connection, and
    // the caller checks the result for null.
    ConnectionPtr connect()
    {
        return openConnection(QStringLiteral("rtmp://127.0.0.1:%1/live").arg(nginx.port()));
    }

private slots:
    void initTestCase()
    {
        // A skip here leaves out the rows, but Qt Test still runs cleanupTestCase(), so that slot
        // has to cope with a model that holds no connection.
        if (QStandardPaths::findExecutable("nginx").isEmpty()
            || QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("nginx or ffmpeg not installed");
        QVERIFY2(nginx.start(), qPrintable(nginx.log()));
        model->user()->ID = QStringLiteral("student");
    }

    void cleanupTestCase()
    {
        model->audioStreams()->removeAll();
        model->videoStreams()->removeAll();
        if (const ConnectionPtr c = model->connection())
            c->close();
        model->setConnection({});
    }

    void playsWhatTheLecturerPublishes_data()
    {
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<QString>("streamName");
        QTest::addColumn<QStringList>("input");
        QTest::addColumn<int>("codec"); // FLV codec id of the payloads
        QTest::newRow("camera, Sorenson H.263")
            << true << "vlector-176-144-64-10-8192-live"
            << QStringList{"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-c:v", "flv1"} << 2;
        QTest::newRow("microphone, Speex")
            << false << "slector-6-live"
            << QStringList{"-f",   "lavfi",    "-i",  "sine=frequency=440:sample_rate=16000",
                           "-c:a", "libspeex", "-ar", "16000"}
            << 11;
    }

    void playsWhatTheLecturerPublishes()
    {
        QFETCH(bool, isVideo);
        QFETCH(QString, streamName);
        QFETCH(QStringList, input);
        QFETCH(int, codec);
        // Holding the old pointer keeps the earlier connection alive once the model lets go of it.
        // It is null in the first row.
        const ConnectionPtr previous = model->connection();
        const ConnectionPtr c = connect();
        QVERIFY(c);
        model->setConnection(c);

        rtmp::RtmpStream *stream = nullptr;
        QSharedPointer<MediaData> record;
        if (isVideo) {
            auto r = UserVideoDataPtr::create();
            r->userId = QStringLiteral("lector");
            r->streamName = streamName;
            // The list is read right after this, so the PLAY has to add its entry before
            // dispatch() returns.
            UserVideoEvent(UserVideoEvent::PLAY, r).dispatch();
            record = r;
            stream = model->videoStreams()->at<VideoStream>(0).data();
        } else {
            auto r = SoundDataPtr::create();
            r->userId = QStringLiteral("lector");
            r->streamName = streamName;
            SoundEvent(SoundEvent::PLAY, r).dispatch();
            record = r;
            stream = model->audioStreams()->at<SoundStream>(0).data();
        }
        // The entry of the earlier case's connection gave way to this one.
        QCOMPARE(model->audioStreams()->length() + model->videoStreams()->length(), 1);
        // Closed after the count above, so that the count shows the earlier entry gone without the
        // help of this close.
        if (previous)
            previous->close();
        QVERIFY(stream);
        QSignalSpy frames(stream,
                          isVideo ? &rtmp::RtmpStream::videoMessage : &rtmp::RtmpStream::audioMessage);
        QSignalSpy status(stream, &rtmp::RtmpStream::netStatus);

        QProcess lecturer;
        lecturer.setProcessChannelMode(QProcess::MergedChannels);
        // -re feeds the generated input in real time, so -t 4 gives about four seconds of media,
        // roughly 40 frames at the camera's 10 per second. The timeout command ends a hung ffmpeg
        // after 30 seconds and kills it 5 seconds later.
        lecturer.start(
            "timeout",
            QStringList{"-k", "5", "30", "ffmpeg", "-hide_banner", "-loglevel", "error", "-re"} + input
                + QStringList{"-t", "4", "-rw_timeout", "10000000", "-f", "flv",
                              QStringLiteral("rtmp://127.0.0.1:%1/live/").arg(nginx.port()) + streamName});
        QVERIFY(lecturer.waitForStarted(5000));
        // The wait also ends when ffmpeg exits, so a failed publish does not use up the 20
        // seconds; the next check then prints what ffmpeg wrote.
        QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 5 || lecturer.state() == QProcess::NotRunning, 20000);
        QVERIFY2(frames.size() >= 5, qPrintable(QString::fromLocal8Bit(lecturer.readAll())));
        const QByteArray payload = frames.last().at(1).toByteArray();
        // The first FLV payload byte holds the video codec in its low four bits and the audio
        // format in its high four: 0x22 & 0x0F is 2, 0xB2 >> 4 is 11.
        QCOMPARE(isVideo ? (quint8(payload.at(0)) & 0x0F) : (quint8(payload.at(0)) >> 4), codec);
        QStringList codes;
        for (const auto &a : status)
            codes << a.at(0).toString();
        QVERIFY2(codes.contains("NetStream.Play.Start"), qPrintable(codes.join(',')));

        // The lecturer leaves: the entry goes and stops playing.
        const QPointer<rtmp::RtmpStream> guard(stream);
        isVideo ? UserVideoEvent(UserVideoEvent::STOP, qSharedPointerCast<UserVideoData>(record)).dispatch()
                : SoundEvent(SoundEvent::STOP, qSharedPointerCast<SoundData>(record)).dispatch();
        QCOMPARE(model->audioStreams()->length() + model->videoStreams()->length(), 0);
        // The stream may be deleted with its entry or live on stopped. The QPointer turns null on
        // deletion, so both outcomes pass without touching a dead object.
        QVERIFY(!guard || !guard->playing());
        // ffmpeg may still be sending its four seconds; destroying a running QProcess would kill
        // it.
        lecturer.waitForFinished(30000);
    }
};

QTEST_GUILESS_MAIN(TestPlayedStreamsNginx)
#include "tst_played_streams_nginx.moc"
