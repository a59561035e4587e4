#pragma once

#include "support/Expected.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace store {

// A named local stored object: keys with QVariant values (strings, numbers, booleans,
// lists, maps), kept on the device as one JSON file per name and store path under a
// base directory. Writes are atomic (QSaveFile). A file that cannot be read or parsed
// opens as an empty store; the file itself is kept aside as
// "<name>.json.corrupt-<timestamp>" with a warning, never overwritten.
//
// Names and paths are encoded before they become file names, so neither can leave
// the base directory.
class LocalStore : public QObject
{
    Q_OBJECT
public:
    ~LocalStore() override; // flushes pending changes

    // What is read of a store's file: a regular file of at most this many bytes and keys.
    // Anything else is set aside like an unreadable file and the store opens empty.
    static constexpr qint64 MAX_FILE_BYTES = 16 * 1024 * 1024;
    static constexpr qsizetype MAX_KEYS = 100000;

    // The one open object for (name, path): every caller holding it shares it. Once the
    // last holder drops it, the next call reads the file again. Null for an empty name.
    static QSharedPointer<LocalStore> getLocal(const QString &name,
                                               const QString &path = QStringLiteral("/"));

    // Where the files live: default QStandardPaths::AppDataLocation + "/stores".
    // Changing it affects stores opened afterwards.
    static QString baseDirectory();
    static void setBaseDirectory(const QString &dir);

    QString name() const { return m_name; }
    QString path() const { return m_path; }
    // The file this store reads and writes.
    QString fileName() const { return m_file; }

    // A key is present when it holds a value other than null.
    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    // Setting a null QVariant removes the key.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Keys in enumeration order (sorted).
    QStringList keys() const;
    QVariantMap data() const { return m_data; }
    bool isEmpty() const { return m_data.isEmpty(); }

    // Removes every key and deletes the file.
    void clear();
    // Writes the store now, or says (and warns) why the file could not be written.
    support::Expected<void> flush();

signals:
    void changed();

private:
    LocalStore(const QString &name, const QString &path, const QString &file);
    void load();

    QString m_name;
    QString m_path;
    QString m_file;
    QVariantMap m_data;
    bool m_dirty = false;
    // Set when an unreadable file could not be moved aside: never overwrite it.
    bool m_blocked = false;
};

using LocalStorePtr = QSharedPointer<LocalStore>;

} // namespace store
