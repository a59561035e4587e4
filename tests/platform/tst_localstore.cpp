/*
 * Checks through real files that a LocalStore keeps its values across a reopen, stays inside its
 * base directory and sets damaged files aside instead of losing them. init() points the store at a
 * new directory for every test function and data row, so the cases share nothing but the temporary
 * root. The usual path is to get a store by name, change it, flush it, drop the last pointer by a
 * scope end or reset(), and get it again. The drop matters: while a pointer is held, the same name
 * and path give back the same object, and nothing would be read from disk.
 */
#include "store/LocalStore.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <unistd.h>

using store::LocalStore;
using store::LocalStorePtr;

class TestLocalStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Set by init(), which composes the path but does not create the directory; cases that plant a
    // file before opening the store call mkpath() first.
    QString m_base;

    // Sorted, because QDirIterator promises no order and callers index the result: "x.json" comes
    // before "x.json.corrupt-..." as the shorter of two equal beginnings. Directories and special
    // files are not listed.
    QStringList filesUnder(const QString &dir) const
    {
        QStringList out;
        QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(dir).relativeFilePath(it.next()));
        out.sort();
        return out;
    }

private slots:
    // Qt Test runs this before every test function and again before every data row, so a row
    // cannot see the files of the row before it.
    void init()
    {
        // Static and incremented first: the run goes through base1, base2 and so on.
        static int n = 0;
        m_base = m_root.path() + QStringLiteral("/base%1").arg(++n);
        LocalStore::setBaseDirectory(m_base);
    }

    void valuesSurviveFlushAndReopen_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QStringLiteral("default"));
        // A reader that guesses types from the look of the text would turn this into the number
        // 8192.
        QTest::newRow("text of a number stays text") << QVariant(QStringLiteral("8192"));
        QTest::newRow("cyrillic text") << QVariant(QString::fromUtf8("Камера «USB»"));
        QTest::newRow("int") << QVariant(1200);
        QTest::newRow("negative int") << QVariant(-7);
        // 4294967295 does not fit a signed 32-bit int; a path through int would bring it back as
        // -1.
        QTest::newRow("uint colour") << QVariant(uint(0xFFFFFFFFu));
        QTest::newRow("fraction") << QVariant(7.5);
        QTest::newRow("true") << QVariant(true);
        QTest::newRow("false") << QVariant(false);
        QTest::newRow("list") << QVariant(QVariantList{1, "two", true});
        QTest::newRow("map") << QVariant(QVariantMap{{"image", "data:..."}, {"n", 3}});
    }
    void valuesSurviveFlushAndReopen()
    {
        QFETCH(QVariant, value);
        {
            // The pointer lives in its own scope so that the store is released before it is asked
            // for again.
            LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
            QVERIFY(s);
            s->setValue("key", value);
            QVERIFY(s->flush());
        }
        LocalStorePtr again = LocalStore::getLocal("zvSettings_so");
        QVERIFY(again->contains("key"));
        const QVariant read = again->value("key");
        // Qt 6 compares numbers of different types by value, so an int that comes back as a wider
        // integer or a double still passes here.
        QCOMPARE(read, value);
        // Texts stay texts and truth values stay truth values: the reader converts.
        if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
            QCOMPARE(read.typeId(), value.typeId());
    }

    void unflushedChangesAreWrittenWhenReleased()
    {
        {
            // No flush() on purpose: the release at the end of the scope has to write the change.
            LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
            s->setValue("version", "3.1");
        }
        QCOMPARE(LocalStore::getLocal("zvSettings_so")->value("version").toString(), QString("3.1"));
    }

    void oneObjectPerNameAndPath()
    {
        LocalStorePtr a = LocalStore::getLocal("record_so_12");
        // "/" is the default path, so this has to be the very object that a points to.
        LocalStorePtr b = LocalStore::getLocal("record_so_12", "/");
        LocalStorePtr c = LocalStore::getLocal("record_so_12", "/other");
        LocalStorePtr d = LocalStore::getLocal("record_so_13");
        QCOMPARE(a.data(), b.data());
        QVERIFY(a != c);
        QVERIFY(a != d);
        a->setValue("k", 1);
        // Seen through b without a flush, since both pointers share one object; c lives under
        // another path and stays empty.
        QCOMPARE(b->value("k").toInt(), 1);
        QVERIFY(!c->contains("k"));
        QVERIFY(a->fileName() != c->fileName());
    }

    void nullValueIsNotPresent()
    {
        LocalStorePtr s = LocalStore::getLocal("n");
        s->setValue("a", 1);
        // Storing an invalid QVariant acts as a removal: the key is gone from contains() and from
        // keys(), not kept with a null value.
        s->setValue("a", QVariant());
        QVERIFY(!s->contains("a"));
        QVERIFY(s->keys().isEmpty());
    }

    // The empty name is refused with a null pointer, while odd names such as ".." do get a store,
    // see namesCannotLeaveTheBase().
    void emptyNameGivesNoStore() { QVERIFY(LocalStore::getLocal(QString()).isNull()); }

    void clearRemovesEverything()
    {
        LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
        s->setValue("camName", "cam");
        s->setValue("micEchoPath", 0);
        // Flushed first so that there is a file for clear() to delete.
        QVERIFY(s->flush());
        QVERIFY(QFile::exists(s->fileName()));
        // clear() deletes the file at once, without a flush() in between.
        s->clear();
        QVERIFY(s->isEmpty());
        QVERIFY(!s->contains("camName"));
        QVERIFY(!QFile::exists(s->fileName()));
        // Without this reset the next getLocal() would hand back the object just cleared and prove
        // nothing about the disk.
        s.reset();
        QVERIFY(LocalStore::getLocal("zvSettings_so")->isEmpty());
    }

    void flushReplacesTheFileWhole()
    {
        LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
        // The first content is far longer than the second, so a write over the old file that did
        // not cut it off would leave a tail of x behind.
        s->setValue("long", QString(100000, 'x'));
        QVERIFY(s->flush());
        s->remove("long");
        s->setValue("short", "y");
        QVERIFY(s->flush());
        // Only the store file: no temporary left beside it, and the content is the new one.
        QCOMPARE(filesUnder(m_base), QStringList{"zvSettings_so.json"});
        // The raw bytes are read here, past the store, because its reader could hide leftovers in
        // the file.
        QFile f(s->fileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(!text.contains("xxxx"));
        QVERIFY(text.contains("short"));
    }

    void failedWriteKeepsTheOldFile()
    {
        // Root may write into a directory whatever its mode, so the write below would not fail.
        if (::geteuid() == 0)
            QSKIP("permissions do not bind root");
        LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
        s->setValue("a", "old");
        QVERIFY(s->flush());
        // The directory loses its write bit while the file keeps its own: a new file beside the
        // old one cannot be made, though an overwrite in place would still be allowed. The execute
        // bit stays so that the file can be reached.
        QFile::setPermissions(m_base, QFile::ReadOwner | QFile::ExeOwner);
        s->setValue("a", "new");
        // Qt Test fails the case if no warning matches, so this also checks that the failure is
        // reported.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be"));
        // The outcome is stored and checked after the permissions are back. A QVERIFY here would
        // leave the function on failure with the directory still read-only, and the temporary root
        // could not be removed.
        const bool ok = s->flush().has_value();
        QFile::setPermissions(m_base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!ok);
        QFile f(s->fileName());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("old"));
    }

    void corruptFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("\x01\x02 not json \xff");
        QTest::newRow("truncated") << QByteArray("{\"version\": \"3.1\", \"camName\": \"ca");
        // Valid JSON, but an array holds no named values, so it counts as damaged too.
        QTest::newRow("array") << QByteArray("[1, 2, 3]");
        QTest::newRow("empty file") << QByteArray();
    }
    void corruptFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        QVERIFY(QDir().mkpath(m_base));
        const QString file = m_base + "/zvSettings_so.json";
        {
            // The scope closes the file, which writes out the buffer before the store opens it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read.*kept as"));
        LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
        QVERIFY(s->isEmpty());
        // Writing after the damage must create a new file and leave the one set aside as it was.
        s->setValue("version", "3.1");
        QVERIFY(s->flush());

        const QStringList files = filesUnder(m_base);
        QCOMPARE(files.size(), 2);
        QCOMPARE(files.at(0), QString("zvSettings_so.json"));
        // The rest of the name varies, so the prefix alone is compared.
        QVERIFY(files.at(1).startsWith("zvSettings_so.json.corrupt-"));
        QFile aside(m_base + '/' + files.at(1));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), content);
        s.reset();
        QCOMPARE(LocalStore::getLocal("zvSettings_so")->value("version").toString(), QString("3.1"));
    }

    // Nothing but a regular file of bounded size is read: the start neither blocks on a
    // FIFO nor takes in a huge file; each is set aside and the store opens empty.
    void onlyBoundedRegularFilesAreRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fifo") << "fifo"
                              << "not a regular file";
        QTest::newRow("directory") << "directory"
                                   << "not a regular file";
        QTest::newRow("device link") << "device"
                                     << "not a regular file";
        QTest::newRow("100 MB") << "huge"
                                << "larger than";
        QTest::newRow("too many keys") << "keys"
                                       << "more than 100000 keys";
    }
    void onlyBoundedRegularFilesAreRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QVERIFY(QDir().mkpath(m_base));
        const QString file = m_base + "/zvSettings_so.json";
        if (kind == "fifo") {
            // Opening a FIFO to read waits for a writer, and there is none: a store that opened it
            // plainly would hang the test here.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == "directory") {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == "device") {
            // A link to a device that yields bytes without end; a check of the reported size alone
            // would not stop the reading.
            QVERIFY(QFile::link("/dev/zero", file));
        } else if (kind == "huge") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(100 << 20)); // sparse: the size is what counts
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray json("{");
            // Runs up to and including MAX_KEYS, so the object has keys k0 to k<MAX_KEYS>, one
            // more than the bound.
            for (int i = 0; i <= LocalStore::MAX_KEYS; ++i)
                json += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":1";
            f.write(json + "}");
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(problem + ".*kept as"));
        LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
        QVERIFY(s->isEmpty());
        s->setValue("version", "3.1");
        QVERIFY(s->flush());
        // filesUnder() would miss some of these: FIFOs and devices are listed with QDir::System,
        // and the directory set aside is no file.
        const QStringList entries = QDir(m_base).entryList(
            QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0), QString("zvSettings_so.json"));
        QVERIFY(entries.at(1).startsWith("zvSettings_so.json.corrupt-"));
        // Shows that the flush made a new regular file and did not write through the device link.
        QVERIFY(QFileInfo(m_base + "/zvSettings_so.json").isFile());
        s.reset();
        QCOMPARE(LocalStore::getLocal("zvSettings_so")->value("version").toString(), QString("3.1"));
    }

    void unreadableFileIsKeptAside()
    {
        if (::geteuid() == 0)
            QSKIP("permissions do not bind root");
        QVERIFY(QDir().mkpath(m_base));
        const QString file = m_base + "/zvSettings_so.json";
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("{\"version\": \"3.1\"}");
        }
        // Mode 0 on a file with valid content: what fails is the opening, not the parsing.
        // Renaming it still works, as that needs rights on the directory and not on the file.
        QFile::setPermissions(file, QFileDevice::Permissions());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("could not be read.*kept as"));
        LocalStorePtr s = LocalStore::getLocal("zvSettings_so");
        QVERIFY(s->isEmpty());
        s->setValue("camName", "c");
        QVERIFY(s->flush());
        const QStringList files = filesUnder(m_base);
        QCOMPARE(files.size(), 2);
        QVERIFY(files.at(1).startsWith("zvSettings_so.json.corrupt-"));
    }

    void namesCannotLeaveTheBase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::newRow("dot-dot name") << "../../escaped"
                                      << "/";
        QTest::newRow("dot-dot only") << ".."
                                      << "/";
        QTest::newRow("dot") << "."
                             << "/";
        QTest::newRow("absolute name") << "/tmp/escaped"
                                       << "/";
        QTest::newRow("dot-dot path") << "record_so_1"
                                      << "/../../..";
        // On Unix a backslash is an ordinary character in a file name, so this row matters where
        // it is taken for a separator.
        QTest::newRow("backslashes") << "..\\..\\escaped"
                                     << "\\..";
        QTest::newRow("picture name from a store") << "record_so_1_../../x"
                                                   << "/";
        // Calls that take C strings would end this name at the NUL and see "a".
        QTest::newRow("nul byte") << QString("a") + QChar(0) + "b"
                                  << "/";
        // Longer than the 255 bytes common file systems allow for one name, so it cannot serve as
        // a file name unchanged.
        QTest::newRow("very long") << QString(2000, 'n') << "/";
    }
    void namesCannotLeaveTheBase()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        const QString outside = m_root.path() + "/outside";
        QVERIFY(QDir().mkpath(outside));
        // The base lies two levels below the listed directory, so a climb of one or two levels is
        // seen by filesUnder(): "../../escaped" would land in outside/escaped. Higher climbs fail
        // the check of the canonical path.
        LocalStore::setBaseDirectory(outside + "/in/base");
        LocalStorePtr s = LocalStore::getLocal(name, path);
        QVERIFY(s);
        s->setValue("image", "x");
        QVERIFY(s->flush());
        const QString canonical = QFileInfo(s->fileName()).canonicalFilePath();
        // The added slash keeps a neighbour such as "base2" from passing as the base. A missing
        // file gives an empty canonical path and fails as well.
        QVERIFY2(canonical.startsWith(QDir(outside + "/in/base").canonicalPath() + '/'),
                 qPrintable(canonical));
        // Nothing appeared anywhere else.
        for (const QString &f : filesUnder(outside))
            QVERIFY2(f.startsWith("in/base/"), qPrintable(f));
        // Reopening shows that the same odd name leads to the same file a second time.
        s.reset();
        QCOMPARE(LocalStore::getLocal(name, path)->value("image").toString(), QString("x"));
    }

    void distinctNamesGetDistinctFiles()
    {
        // If "/" were written as %2F and "%" left alone, both names would share one file and
        // overwrite each other; the same goes for the dot below.
        QVERIFY(LocalStore::getLocal("a/b")->fileName() != LocalStore::getLocal("a%2Fb")->fileName());
        QVERIFY(LocalStore::getLocal("a.b")->fileName() != LocalStore::getLocal("a%2Eb")->fileName());
    }
};

QTEST_GUILESS_MAIN(TestLocalStore)
#include "tst_localstore.moc"
