#include "log/LogState.h"
#include "store/LocalStore.h"
#include "support/Expected.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWeakPointer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

QString &baseDirRef()
{
    static QString dir;
    return dir;
}

QHash<QString, QWeakPointer<LocalStore>> &openStores()
{
    static QHash<QString, QWeakPointer<LocalStore>> stores;
    return stores;
}

// One path element as a file name: letters, digits, '-' and '_' stay, every other
// byte of the UTF-8 text becomes "%XX" ('.' and '/' included), so no element is ".",
// ".." or holds a separator. Very long names are cut and end in a hash.
QString encodeSegment(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
            || c == '_') {
            out.append(QLatin1Char(char(c)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(hex[c >> 4]));
            out.append(QLatin1Char(hex[c & 15]));
        }
    }
    constexpr int maxLen = 180;
    if (out.size() > maxLen) {
        const QByteArray h = QCryptographicHash::hash(utf8, QCryptographicHash::Sha1).toHex();
        out = out.left(maxLen - 41) + QLatin1Char('~') + QString::fromLatin1(h);
    }
    return out;
}

QString relativeDirFor(const QString &path)
{
    QStringList parts;
    for (const QString &p : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        parts.append(encodeSegment(p));
    return parts.join(QLatin1Char('/'));
}

} // namespace

QString LocalStore::baseDirectory()
{
    QString &dir = baseDirRef();
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/stores");
    return dir;
}

void LocalStore::setBaseDirectory(const QString &dir) { baseDirRef() = dir; }

QSharedPointer<LocalStore> LocalStore::getLocal(const QString &name, const QString &path)
{
    if (name.isEmpty()) {
        qCWarning(zvStateLog) << "a local store needs a name";
        return {};
    }
    const QString rel = relativeDirFor(path);
    QString file = baseDirectory();
    if (!rel.isEmpty())
        file += QLatin1Char('/') + rel;
    file += QLatin1Char('/') + encodeSegment(name) + QStringLiteral(".json");

    auto &stores = openStores();
    if (QSharedPointer<LocalStore> open = stores.value(file).toStrongRef())
        return open;
    QSharedPointer<LocalStore> s(new LocalStore(name, path, file));
    s->load();
    stores.insert(file, s);
    return s;
}

LocalStore::LocalStore(const QString &name, const QString &path, const QString &file)
    : m_name(name)
    , m_path(path)
    , m_file(file)
{}

LocalStore::~LocalStore()
{
    if (m_dirty)
        static_cast<void>(flush()); // a failed write is warned of
    auto &stores = openStores();
    auto it = stores.find(m_file);
    if (it != stores.end() && it->isNull())
        stores.erase(it);
}

// The bytes of the store's file, when it is a regular file of a bounded size. Opened
// without blocking and checked on the opened file itself, so that a FIFO, a device or a
// directory at the store's path never blocks or floods the start.
static support::Expected<QByteArray> readBounded(const QString &path)
{
    using support::fail;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail("unreadable", QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st
    {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("unreadable", QStringLiteral("not a regular file"));
    }
    const auto tooLarge = [] {
        return fail(support::kOverLimit,
                    QStringLiteral("larger than %1 bytes").arg(LocalStore::MAX_FILE_BYTES));
    };
    if (st.st_size > LocalStore::MAX_FILE_BYTES) {
        ::close(fd);
        return tooLarge();
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail("unreadable", f.errorString());
    }
    // It may have grown since: never more than the bound.
    QByteArray bytes = f.read(LocalStore::MAX_FILE_BYTES + 1);
    if (bytes.size() > LocalStore::MAX_FILE_BYTES)
        return tooLarge();
    return bytes;
}

void LocalStore::load()
{
    const QFileInfo info(m_file);
    if (!info.exists() && !info.isSymLink())
        return;
    QString problem;
    if (const auto bytes = readBounded(m_file); !bytes) {
        problem = bytes.error().reason;
    } else {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
        if (err.error != QJsonParseError::NoError)
            problem = err.errorString() + QStringLiteral(" at offset ") + QString::number(err.offset);
        else if (!doc.isObject())
            problem = QStringLiteral("not a JSON object");
        else if (doc.object().size() > MAX_KEYS)
            problem = QStringLiteral("more than %1 keys").arg(MAX_KEYS);
        else {
            m_data = doc.object().toVariantMap();
            return;
        }
    }

    // Keep the unreadable file for whoever wants to look at it; start empty.
    const QString aside = m_file + QStringLiteral(".corrupt-")
        + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmsszzz"));
    if (QFile::rename(m_file, aside) || (QFile::copy(m_file, aside) && QFile::remove(m_file))) {
        qCWarning(zvStateLog).noquote() << "local store" << m_file << "could not be read (" << problem
                                        << "); kept as" << aside << "and opened empty";
    } else {
        m_blocked = true;
        qCWarning(zvStateLog).noquote() << "local store" << m_file << "could not be read (" << problem
                                        << ") nor moved aside; opened empty and will not be overwritten";
    }
}

bool LocalStore::contains(const QString &key) const
{
    auto it = m_data.constFind(key);
    return it != m_data.constEnd() && !it->isNull();
}

QVariant LocalStore::value(const QString &key, const QVariant &defaultValue) const
{
    auto it = m_data.constFind(key);
    if (it == m_data.constEnd() || it->isNull())
        return defaultValue;
    return *it;
}

void LocalStore::setValue(const QString &key, const QVariant &value)
{
    if (value.isNull()) {
        remove(key);
        return;
    }
    m_data.insert(key, value);
    m_dirty = true;
    emit changed();
}

void LocalStore::remove(const QString &key)
{
    if (m_data.remove(key) > 0) {
        m_dirty = true;
        emit changed();
    }
}

QStringList LocalStore::keys() const { return m_data.keys(); }

void LocalStore::clear()
{
    m_data.clear();
    m_dirty = false;
    if (!m_blocked && QFile::exists(m_file) && !QFile::remove(m_file)) {
        qCWarning(zvStateLog).noquote() << "local store" << m_file << "could not be removed";
        m_dirty = true; // write the empty store instead
    }
    emit changed();
}

support::Expected<void> LocalStore::flush()
{
    const auto refuse = [](const QString &why) {
        qCWarning(zvStateLog).noquote() << why;
        return support::fail(support::kUnsupported, why);
    };
    if (m_blocked)
        return refuse(
            QStringLiteral("local store %1 not written: the unreadable file is still in place").arg(m_file));
    const QFileInfo info(m_file);
    if (!QDir().mkpath(info.absolutePath()))
        return refuse(QStringLiteral("local store directory %1 could not be made").arg(info.absolutePath()));
    QSaveFile out(m_file);
    if (!out.open(QIODevice::WriteOnly))
        return refuse(
            QStringLiteral("local store %1 could not be opened: %2").arg(m_file, out.errorString()));
    out.write(QJsonDocument(QJsonObject::fromVariantMap(m_data)).toJson(QJsonDocument::Indented));
    if (!out.commit())
        return refuse(
            QStringLiteral("local store %1 could not be written: %2").arg(m_file, out.errorString()));
    m_dirty = false;
    return {};
}

} // namespace store
