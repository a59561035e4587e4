// Interop with real peers on loopback: nginx-rtmp as the server, ffmpeg as the other client.
#include "Peers.h"

#include "rtmp/MediaSource.h"
#include "rtmp/RtmpConnection.h"
#include "rtmp/RtmpStream.h"

#include <QSignalSpy>
#include <QtTest>

using namespace rtmp;

class TestNginx : public QObject
{
    Q_OBJECT

    peers::Nginx m_nginx;
    QString m_url;

    bool connectTo(RtmpConnection &c)
    {
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(m_url);
        if (!status.wait(10000))
            return false;
        return status.first().at(0).toString() == "NetConnection.Connect.Success";
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable("nginx").isEmpty()
            || QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("nginx or ffmpeg not installed");
        QVERIFY2(m_nginx.start(), qPrintable(m_nginx.log()));
        m_url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(m_nginx.port());
    }

    void connectWithAmf3()
    {
        RtmpConnection c;
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(m_url, {QStringLiteral("text"), 5});
        QVERIFY(status.wait(10000));
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("NetConnection.Connect.Success"));
        const QVariantMap info = status.first().at(1).toMap();
        QCOMPARE(info.value("objectEncoding").toDouble(), 3.0);
        QVERIFY(c.connected());

        // A call with a result handler to a method nginx does not know gets no answer but
        // keeps the session; a stream can still be created.
        RtmpStream s(&c);
        QSignalSpy ready(&s, &RtmpStream::ready);
        QVERIFY(ready.wait(5000));
        QVERIFY(s.streamId() > 0);

        QSignalSpy closed(&c, &RtmpConnection::netStatus);
        c.close();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(closed.first().at(0).toString(), QStringLiteral("NetConnection.Connect.Closed"));
        QVERIFY(!c.connected());
    }

    void rejectedApplication()
    {
        RtmpConnection c;
        QSignalSpy status(&c, &RtmpConnection::netStatus);
        c.connect(QStringLiteral("rtmp://127.0.0.1:%1/nosuchapp/room").arg(m_nginx.port()));
        QVERIFY(status.wait(10000));
        // nginx refuses an unknown application by closing the session.
        const QString code = status.first().at(0).toString();
        QVERIFY2(code == "NetConnection.Connect.Rejected" || code == "NetConnection.Connect.Failed",
                 qPrintable(code));
        QVERIFY(!c.connected());
    }

    // FLV video frames made by ffmpeg, published with their timestamps through a media
    // source; ffprobe then decodes what nginx recorded.
    void publishIsRecordedAndDecodable()
    {
        QTemporaryDir tmp;
        const QString flv = tmp.path() + "/in.flv";
        int rc = -1;
        const QString out = peers::run("ffmpeg",
                                       {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=176x144:rate=10", "-t", "2", "-c:v", "flv1", "-f",
                                        "flv", flv},
                                       60000, &rc);
        QVERIFY2(rc == 0, qPrintable(out));
        QList<peers::FlvTag> tags;
        for (const auto &t : peers::readFlv(flv))
            if (t.type == 9)
                tags << t;
        QCOMPARE(tags.size(), 20);

        RtmpConnection c;
        QVERIFY(connectTo(c));
        RtmpStream s(&c);
        MediaSource camera;
        s.attachCamera(&camera);
        QSignalSpy status(&s, &RtmpStream::netStatus);
        s.publish("pub1", "live");
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        QCOMPARE(status.first().at(0).toString(), QStringLiteral("NetStream.Publish.Start"));
        for (const auto &t : tags)
            emit camera.videoFrame(t.timestamp, t.body);
        QTest::qWait(300);
        s.close();
        QTest::qWait(300);
        c.close();

        const QString rec = m_nginx.dir() + "/rec/pub1.flv";
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rec), 10000);
        QString probe;
        QTRY_VERIFY_WITH_TIMEOUT(
            (probe = peers::run("ffprobe",
                                {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                 "stream=codec_name,width,height,nb_read_frames", "-of", "default=nw=1",
                                 rec}))
                .contains("nb_read_frames=20"),
            15000);
        QVERIFY2(probe.contains("codec_name=flv1"), qPrintable(probe));
        QVERIFY2(probe.contains("width=176"), qPrintable(probe));
        QVERIFY2(probe.contains("height=144"), qPrintable(probe));
        // The recorded timestamps are the ones sent.
        const auto recorded = peers::readFlv(rec);
        QList<quint32> ts;
        for (const auto &t : recorded)
            if (t.type == 9)
                ts << t.timestamp;
        QCOMPARE(ts.size(), 20);
        QCOMPARE(ts.last() - ts.first(), tags.last().timestamp - tags.first().timestamp);
    }

    // ffmpeg publishes audio and video; the client plays the stream and receives both.
    void playWhatFfmpegPublishes()
    {
        RtmpConnection c;
        QVERIFY(connectTo(c));
        RtmpStream s(&c);
        struct MetaClient : Client
        {
            QStringList calls;
            QVariant invoke(const QString &m, const QVariantList &, bool *handled) override
            {
                calls << m;
                *handled = true;
                return {};
            }
        } client;
        s.setClient(&client);
        QSignalSpy status(&s, &RtmpStream::netStatus);
        QSignalSpy audio(&s, &RtmpStream::audioMessage);
        QSignalSpy video(&s, &RtmpStream::videoMessage);
        s.play("play1");

        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start("timeout",
                     {"-k",
                      "5",
                      "30",
                      "ffmpeg",
                      "-hide_banner",
                      "-loglevel",
                      "error",
                      "-re",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc=size=176x144:rate=10",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=44100",
                      "-t",
                      "4",
                      "-c:v",
                      "flv1",
                      "-c:a",
                      "aac",
                      "-rw_timeout",
                      "10000000",
                      "-f",
                      "flv",
                      QStringLiteral("rtmp://127.0.0.1:%1/live/play1").arg(m_nginx.port())});
        QVERIFY(ffmpeg.waitForStarted(5000));
        QTRY_VERIFY_WITH_TIMEOUT(video.size() >= 10 && audio.size() >= 10, 20000);
        QStringList codes;
        for (const auto &a : status)
            codes << a.at(0).toString();
        QVERIFY2(codes.contains("NetStream.Play.Start"), qPrintable(codes.join(',')));
        QVERIFY2(client.calls.contains("onMetaData"), qPrintable(client.calls.join(',')));
        // FLV payloads: video codec 2 (Sorenson H.263), audio format 10 (AAC).
        const QByteArray v = video.last().at(1).toByteArray();
        QCOMPARE(quint8(v[0]) & 0x0F, 2);
        const QByteArray a = audio.last().at(1).toByteArray();
        QCOMPARE(quint8(a[0]) >> 4, 10);
        // Timestamps advance.
        QVERIFY(video.last().at(0).toUInt() > video.first().at(0).toUInt());
        ffmpeg.waitForFinished(30000);
        s.close();
        c.close();
    }

    // Pause and resume on a played stream reach the server, which reports them.
    void pauseAndResume()
    {
        RtmpConnection c;
        QVERIFY(connectTo(c));
        RtmpStream s(&c);
        QSignalSpy status(&s, &RtmpStream::netStatus);
        s.play("paused1");
        QTRY_VERIFY_WITH_TIMEOUT(!status.isEmpty(), 10000);
        s.pause();
        auto has = [&](const QString &code) {
            for (const auto &a : status)
                if (a.at(0).toString() == code)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(has("NetStream.Pause.Notify"), 10000);
        s.resume();
        QTRY_VERIFY_WITH_TIMEOUT(has("NetStream.Unpause.Notify"), 10000);
    }
};

QTEST_GUILESS_MAIN(TestNginx)
#include "tst_nginx.moc"
