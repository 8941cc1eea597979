#pragma once

#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Changed keys of the preference store: the new value, or nothing when the
// key was removed.
using PreferenceChanges = QHash<QString, std::optional<QVariant>>;

// The preference store's SQLite file. One instance is one connection and is
// used by one thread only (the store's loader at start-up, the writer thread
// afterwards). Each key is one row; a long text is cut into pieces at
// content-defined places, each piece a row of its own, so that an edit in
// the middle of a long page rewrites one piece and the short list of piece
// ids, not the whole text.
class PreferenceDatabase
{
public:
    explicit PreferenceDatabase(QString path);
    ~PreferenceDatabase();
    PreferenceDatabase(const PreferenceDatabase &) = delete;
    PreferenceDatabase &operator=(const PreferenceDatabase &) = delete;

    // Opens (creating the file, private to the user, with the schema) in WAL
    // mode. A read-only open reads an existing file and writes nothing.
    bool open(bool readOnly = false);
    // Every value of a database in a folder that cannot be written. SQLite
    // cannot open a WAL database there the usual way (it must create the
    // shared-memory file beside it): a database without a log is opened as
    // immutable; one whose log still holds committed changes is read from a
    // private temporary copy of both files, where SQLite can replay the log.
    static bool readWithoutWriting(const QString &path, QVariantMap &out, QStringList *unreadable, QString *error);
    bool isOpen() const { return _open; }
    // Whether the file at the path is still the one this connection opened,
    // and still begins as a database: false after it was replaced (a new
    // file moved over it, or it was deleted) or written over with something
    // else while it was open.
    bool isStillTheOpenedFile() const;
    // Whether an error says the file is no database, or a damaged one.
    static bool looksCorrupt(const QString &error);
    // Moves the file and SQLite's own files beside it aside as
    // "<path>.corrupt-<time>", private to the user; the new name, or empty
    // when it could not be moved.
    static QString setAside(const QString &path, qint64 nowMs);
    QString errorString() const { return _error; }

    // Every stored value. Values that cannot be read back (a missing piece)
    // are named in unreadable and left out.
    bool readAll(QVariantMap &out, QStringList *unreadable = nullptr);

    // One transaction: every change lands, or none does.
    bool write(const PreferenceChanges &changes);

    std::optional<QString> meta(const QString &name);
    // Written inside the next write()'s transaction when passed there.
    bool writeWithMeta(const PreferenceChanges &changes, const QString &name, const QString &value);

    // Texts longer than this are kept in pieces.
    static constexpr qsizetype kPieceThreshold = 16 * 1024;
    // Where a long text is cut: start and length of each piece. The cut
    // points depend only on the text around them, so an insertion moves no
    // cut point but those next to it.
    static QList<std::pair<qsizetype, qsizetype>> cutPoints(QStringView text);

    // The old single-file form of a value and back: lists are JSON arrays of
    // strings; everything else keeps its JSON kind.
    static QVariant fromJsonValue(const QJsonValue &v);
    static QJsonValue toJsonValue(const QVariant &v);

private:
    struct Pieces
    {
        QHash<QByteArray, qint64> idOf; // a digest of the piece's text → its row id
        qint64 nextId = 1;
    };

    bool exec(const QString &sql);
    bool writeValue(const QString &key, const QVariant &value);
    bool writePieced(const QString &key, const QString &text);
    bool removeKey(const QString &key);
    bool dropPieces(const QString &key);
    Pieces *piecesOf(const QString &key);
    bool fail(const QString &what, const QString &error);

    QString _path;
    QString _connection;
    QString _error;
    bool _open = false;
    bool _readOnly = false;
    bool _immutable = false;
    // The file opened for writing, to tell when another stands at the path.
    quint64 _device = 0;
    quint64 _inode = 0;
    // The writer's memory of the pieces on disk, per key; forgotten after a
    // failed transaction so that it is read again from the file.
    QHash<QString, Pieces> _pieces;
};
