#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The process's key-value preference store: one JSON file in the per-user
// application-support folder. Reads and writes hit the in-memory map at once;
// the file is rewritten atomically at most once per coalescing window, and
// flush() writes synchronously (pause, quit). A crash mid-write leaves the
// previous file intact; a file that does not parse is copied aside before
// anything can overwrite it.
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    explicit PreferenceStore(QString filePath, QObject *parent = nullptr);
    ~PreferenceStore() override;

    // Reads the file. Returns false only when the folder cannot be used; a
    // broken file is set aside and the store starts empty.
    bool load();

    QString filePath() const { return _filePath; }

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const;

    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    void setString(const QString &key, const QString &value);
    void setBool(const QString &key, bool value);
    void setInt(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setStringList(const QString &key, const QStringList &value);
    void remove(const QString &key);

    // Keeps a copy of a stored value that its reader could not use, under
    // the same key with a ".corrupt-<time>" suffix, and removes the value
    // from its key, so the reader's default stands until the owner saves a
    // readable value there.
    void setAsideValue(const QString &key, const QString &why);
    // The same copy, with the value left where it is (its reader still uses
    // part of it and will rewrite it).
    void copyAsideValue(const QString &key, const QString &why);

    // Writes pending changes now. Returns false when the write failed; the
    // changes stay pending and the next write carries them.
    bool flush();
    bool hasPendingWrite() const { return _dirty; }

    // How long writes are coalesced; tests shorten it.
    void setCoalesceInterval(int ms);

    static constexpr int kDefaultCoalesceMs = 250;

Q_SIGNALS:
    void writeFailed(const QString &error);

private:
    void put(const QString &key, const QVariant &value);
    void scheduleWrite();
    void setAside(const QByteArray &raw, const QString &why);

    QString _filePath;
    QVariantMap _values;
    QTimer _writeTimer;
    bool _dirty = false;
};
