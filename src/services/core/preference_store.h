#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>

class PreferenceWriter;

// The process's key-value preference store. Reads and writes hit the
// in-memory map at once; on disk it is an SQLite database (WAL) with one row
// per key, and only the keys that changed are written, in one transaction per
// flush, by a writer thread: the UI thread hands the changed values over and
// never waits on the disk. Large texts (pages, chat tabs) are cut into
// content-defined pieces that are rows of their own, so one keystroke
// rewrites one piece, not the whole value.
//
// The store used to be one JSON file ("preferences.json"); the first start
// with a database imports it and keeps it as "<name>.imported", with the
// credentials taken out: the developer password, the vault and the service
// tokens are kept only sealed or hashed in the database, never in the clear
// beside it. A file that cannot be opened is left where it is, for the next
// start to try again; one that is not JSON is moved aside as
// "<name>.corrupt-<time>".
class PreferenceStore : public QObject
{
    Q_OBJECT
public:
    // path names the database. A path ending in ".json" names the old
    // single-file store: the database then sits beside it with ".db" in
    // place of ".json". Either way the old file beside the database is
    // imported once. An empty path keeps everything in memory only.
    explicit PreferenceStore(QString path, QObject *parent = nullptr);
    // Hands over what is pending and waits for the writer to finish.
    ~PreferenceStore() override;

    // Reads the database (importing the old file on the first start). Returns
    // false when the folder cannot be used; the store then keeps its values
    // in memory, and writeProblem() says why.
    bool load();

    QString filePath() const { return _dbPath; }
    QString legacyFilePath() const { return _legacyPath; }

    bool contains(const QString &key) const;
    QVariant value(const QString &key) const;
    QStringList keys() const { return _values.keys(); }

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

    // Hands the changed values to the writer now, without waiting for the
    // disk. Returns false when the store cannot be written (the last write
    // failed, or the folder is unusable); the changes stay with the writer
    // and the next write carries them.
    bool flush();
    // Changes not yet handed to the writer.
    bool hasPendingWrite() const { return !_changed.isEmpty(); }
    // Hands over and blocks until the writer has tried everything handed
    // over (quit, export, tests). True when all of it is on disk.
    bool waitForWrites();

    // Why the store cannot be written, while it cannot; nothing otherwise.
    std::optional<QString> writeProblem() const { return _writeProblem; }

    // What load() met that the user should hear of: each happens once, at
    // the start that finds it, and is handed out once.
    struct LoadNotice
    {
        enum class Kind {
            // The database was unreadable and moved aside; the store starts
            // empty. path: where the old file went.
            databaseSetAside,
            // The old settings file could not be opened; not imported, left
            // in place. path: the file; detail: why.
            legacyUnreadable,
            // The old settings file is not JSON; not imported, moved aside.
            // path: where it went; detail: why.
            legacyDamaged,
        };
        Kind kind;
        QString path;
        QString detail;
        bool operator==(const LoadNotice &) const = default;
    };
    QList<LoadNotice> takeLoadNotices() { return std::exchange(_loadNotices, {}); }

    // The whole store in the old single-file form, for export.
    QJsonObject toJson() const;
    // Writes toJson() to a file (private to the user). False on failure.
    bool exportJson(const QString &filePath, QString *error = nullptr) const;

    // Whether the key holds a credential that the kept copy of the old file
    // must not hold.
    static bool holdsSecret(const QString &key);

    // How long writes are coalesced; tests shorten it.
    void setCoalesceInterval(int ms);

    static constexpr int kDefaultCoalesceMs = 250;

Q_SIGNALS:
    // The store went from writable to not writable; emitted once per such
    // change, not for every failed attempt.
    void writeFailed(const QString &error);
    // A write succeeded again after a failure.
    void writeRecovered();
    // The file was found replaced, removed or no longer a database while
    // running (at a write); it was kept aside as `aside` (empty when there
    // was none) and every value held here is written to a new file.
    void renewedWhileRunning(const QString &aside);

private:
    void put(const QString &key, const QVariant &value);
    void scheduleWrite(const QString &key);
    void onWriteResult(bool ok, const QString &error);
    std::unique_ptr<PreferenceWriter> makeWriter();
    void onRenewed(const QString &aside);
    enum class LegacyRead { read, unreadable, damaged };
    LegacyRead readLegacy(QVariantMap &into, QString *why = nullptr) const;
    void importLegacy(class PreferenceDatabase &db);
    void readWhatCanBeRead();
    // Takes the credentials out of the kept old file. False when the file
    // could not be opened (tried again at the next start).
    bool removeSecretsFromKeptCopy(const QString &path);

    QString _dbPath;
    QString _legacyPath;
    QVariantMap _values;
    QSet<QString> _changed;
    QTimer _writeTimer;
    std::unique_ptr<PreferenceWriter> _writer;
    std::optional<QString> _writeProblem;
    QList<LoadNotice> _loadNotices;
};
