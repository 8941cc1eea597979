#include "services/core/preference_database.h"

#include <QAtomicInteger>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <array>

namespace {

// How a row's value column is to be read.
enum Kind : int {
    kText = 0,
    kBool = 1,
    kInt = 2,
    kDouble = 3,
    kList = 4,
    kJson = 5,    // any other JSON value an old file held (object, null...)
    kPieced = 6,  // a long text: the value lists its piece ids in order
};

// Cut points of long texts: a gear hash over the UTF-16 units (the scheme of
// content-defined chunking). A piece is at least kMinPiece and at most
// kMaxPiece units; between those, a cut falls where the hash's low bits are
// zero, about every kMinPiece + 4096 units.
constexpr qsizetype kMinPiece = 1024;
constexpr qsizetype kMaxPiece = 16 * 1024;
constexpr quint64 kCutMask = 0x0FFF;

constexpr std::array<quint64, 256> makeGear()
{
    std::array<quint64, 256> table{};
    quint64 x = 0x9E3779B97F4A7C15ull;
    for (auto &entry : table) {
        // splitmix64: fixed, so cut points are the same in every run.
        x += 0x9E3779B97F4A7C15ull;
        quint64 z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        entry = z ^ (z >> 31);
    }
    return table;
}
constexpr std::array<quint64, 256> kGear = makeGear();

QString newConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("zarvo-prefs-%1").arg(counter.fetchAndAddRelaxed(1));
}

// Pieces are kept as the text's UTF-16 units: read back byte for byte, with
// no conversion on either side.
QByteArray pieceBytes(QStringView piece)
{
    return QByteArray(reinterpret_cast<const char *>(piece.utf16()), piece.size() * qsizetype(sizeof(char16_t)));
}

QString pieceText(const QByteArray &bytes)
{
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / qsizetype(sizeof(char16_t)));
}

// What a piece is known by while the store runs: a digest of its units, not
// a copy of them, which held every long value whole a second time on the
// writer's thread (3 MB at a page of 20,000 lines). SHA-256, so that no two
// texts, however chosen, share one.
QByteArray pieceKey(QByteArrayView units)
{
    return QCryptographicHash::hash(units.first(units.size() & ~qsizetype(1)), QCryptographicHash::Sha256);
}
QByteArray pieceKey(QStringView piece)
{
    return pieceKey(QByteArrayView(reinterpret_cast<const char *>(piece.utf16()),
                                   piece.size() * qsizetype(sizeof(char16_t))));
}

} // namespace

PreferenceDatabase::PreferenceDatabase(QString path)
    : _path(std::move(path))
    , _connection(newConnectionName())
{
}

namespace {

struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
};

std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat st{};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

bool moveAsidePrivately(const QString &from, const QString &to)
{
    if (!QFile::rename(from, to))
        return false;
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

} // namespace

bool PreferenceDatabase::isStillTheOpenedFile() const
{
    if (!_open || _readOnly || _immutable)
        return true;
    const std::optional<FileIdentity> now = identityOf(_path);
    if (!now || quint64(now->device) != _device || quint64(now->inode) != _inode)
        return false;
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A database begins so once its first page is on disk; before that
    // (a new one whose pages are all still in its log) it is empty.
    const QByteArray head = file.read(16);
    return head.isEmpty() || head == QByteArray("SQLite format 3\0", 16);
}

bool PreferenceDatabase::looksCorrupt(const QString &error)
{
    return error.contains(QLatin1String("not a database"), Qt::CaseInsensitive)
           || error.contains(QLatin1String("malformed"), Qt::CaseInsensitive);
}

QString PreferenceDatabase::setAside(const QString &path, qint64 nowMs)
{
    const QString aside = path + QStringLiteral(".corrupt-") + QString::number(nowMs);
    if (!moveAsidePrivately(path, aside))
        return {};
    for (const char *suffix : {"-wal", "-shm"}) {
        if (QFileInfo::exists(path + QLatin1String(suffix)))
            moveAsidePrivately(path + QLatin1String(suffix), aside + QLatin1String(suffix));
    }
    return aside;
}

PreferenceDatabase::~PreferenceDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(_connection))
        QSqlDatabase::removeDatabase(_connection);
}

bool PreferenceDatabase::fail(const QString &what, const QString &error)
{
    _error = what + QStringLiteral(": ") + error;
    return false;
}

bool PreferenceDatabase::open(bool readOnly)
{
    _readOnly = readOnly;
    const QFileInfo info(_path);
    if (info.exists() && !info.isFile())
        return fail(_path, QStringLiteral("not a regular file"));
    // SQLite would open a file it cannot write read-only without a word
    // when its log files are there, and fail only at the first write.
    if (!readOnly && info.exists()) {
        // Opened for writing as SQLite will open it (the permission bits
        // alone do not tell a read-only mount).
        QFile probe(_path);
        if (!probe.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            return fail(_path, probe.errorString());
    }
    if (!readOnly && !info.exists()) {
        // Created here, private, so that SQLite's own files (-wal, -shm),
        // which take the main file's mode, are private too.
        QFile file(_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !QFileInfo::exists(_path))
            return fail(_path, file.errorString());
        file.close();
        QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (QSqlDatabase::contains(_connection)) {
        // An earlier attempt that failed; start again clean.
        QSqlDatabase::database(_connection, false).close();
        QSqlDatabase::removeDatabase(_connection);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    if (_immutable) {
        // The path goes into a URI: percent-encoded, so that "?", "#" or "%"
        // in a folder name stay part of the path.
        db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(_path).absoluteFilePath()).toString(QUrl::FullyEncoded)
                           + QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        db.setDatabaseName(_path);
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY") : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    }
    if (!db.open())
        return fail(_path, db.lastError().text());
    _open = true;
    if (readOnly)
        return true;
    if (const std::optional<FileIdentity> id = identityOf(_path)) {
        _device = quint64(id->device);
        _inode = quint64(id->inode);
    }
    // WAL with NORMAL sync: a committed transaction survives the process
    // being killed; only a power cut may take the last ones, never tear one.
    // Removed and replaced values are zeroed in the file, not left in free
    // space: a secret written in the clear by an earlier installation must be
    // gone once it is sealed or removed.
    // The file is read whole once, at the start, and then written a few
    // pages a time: SQLite's own cache of 2 MB only kept the pages of that
    // first read (a long page's pieces) for the life of the process.
    if (!exec(QStringLiteral("PRAGMA secure_delete=ON")) || !exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        || !exec(QStringLiteral("PRAGMA synchronous=NORMAL")) || !exec(QStringLiteral("PRAGMA cache_size=-256"))
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER NOT NULL, value)"))
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS pieces(key TEXT NOT NULL, id INTEGER NOT NULL, data BLOB NOT NULL,"
                                " PRIMARY KEY(key, id))"))
        || !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value TEXT)"))) {
        _open = false;
        db.close();
        return false;
    }
    return true;
}

bool PreferenceDatabase::readWithoutWriting(const QString &path, QVariantMap &out, QStringList *unreadable, QString *error)
{
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo log(path + QStringLiteral("-wal"));
    if (!log.exists() || log.size() == 0) {
        // Immutable: no locks, no shared memory, no log; nothing in the
        // folder changes while it is read, since nothing can change it.
        PreferenceDatabase db(path);
        db._immutable = true;
        if (!db.open(true) || !db.readAll(out, unreadable))
            return failed(db.errorString());
        return true;
    }
    // Immutable would skip the log and with it the last committed changes.
    // The shared-memory file is not copied: SQLite rebuilds it from the log.
    QTemporaryDir dir;
    if (!dir.isValid())
        return failed(dir.errorString());
    const QString copy = dir.filePath(QStringLiteral("preferences.db"));
    if (!QFile::copy(path, copy) || !QFile::copy(log.filePath(), copy + QStringLiteral("-wal")))
        return failed(QStringLiteral("cannot copy ") + path + QStringLiteral(" to read it"));
    // The copies keep the originals' modes; replaying the log writes to them.
    for (const QString &file : {copy, QString(copy + QStringLiteral("-wal"))})
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    PreferenceDatabase db(copy);
    if (!db.open() || !db.readAll(out, unreadable))
        return failed(db.errorString());
    return true;
}

bool PreferenceDatabase::exec(const QString &sql)
{
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    if (!q.exec(sql))
        return fail(sql.section(QLatin1Char(' '), 0, 2), q.lastError().text());
    // journal_mode answers with the mode it ended in; anything but WAL means
    // the file could not be switched (read-only media).
    if (sql.startsWith(QLatin1String("PRAGMA journal_mode")) && q.next()
        && q.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return fail(QStringLiteral("journal mode"), q.value(0).toString());
    return true;
}

QList<std::pair<qsizetype, qsizetype>> PreferenceDatabase::cutPoints(QStringView text)
{
    QList<std::pair<qsizetype, qsizetype>> out;
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    qsizetype start = 0;
    quint64 h = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        h = (h << 1) + kGear[(c ^ (c >> 8)) & 0xFF];
        const qsizetype len = i + 1 - start;
        if ((len >= kMinPiece && (h & kCutMask) == 0) || len >= kMaxPiece) {
            out.append({start, len});
            start = i + 1;
            h = 0;
        }
    }
    if (start < n)
        out.append({start, n - start});
    return out;
}

QVariant PreferenceDatabase::fromJsonValue(const QJsonValue &v)
{
    if (v.isArray()) {
        QStringList list;
        const QJsonArray arr = v.toArray();
        list.reserve(arr.size());
        for (const QJsonValue &item : arr)
            list.append(item.isString() ? item.toString() : item.toVariant().toString());
        return list;
    }
    return v.toVariant();
}

QJsonValue PreferenceDatabase::toJsonValue(const QVariant &v)
{
    if (v.typeId() == QMetaType::QStringList)
        return QJsonArray::fromStringList(v.toStringList());
    return QJsonValue::fromVariant(v);
}

bool PreferenceDatabase::readAll(QVariantMap &out, QStringList *unreadable)
{
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QHash<QString, QHash<qint64, QByteArray>> pieces;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT key, id, data FROM pieces")))
            return fail(QStringLiteral("read"), q.lastError().text());
        while (q.next())
            pieces[q.value(0).toString()].insert(q.value(1).toLongLong(), q.value(2).toByteArray());
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT key, kind, value FROM prefs")))
        return fail(QStringLiteral("read"), q.lastError().text());
    while (q.next()) {
        const QString key = q.value(0).toString();
        const QVariant raw = q.value(2);
        switch (q.value(1).toInt()) {
        case kText: out.insert(key, raw.toString()); break;
        case kBool: out.insert(key, raw.toLongLong() != 0); break;
        case kInt: out.insert(key, raw.toLongLong()); break;
        case kDouble: out.insert(key, raw.toDouble()); break;
        case kList:
        case kJson: {
            const QByteArray json = raw.toString().toUtf8();
            const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]");
            if (!doc.isArray() || doc.array().size() != 1) {
                if (unreadable)
                    unreadable->append(key);
                break;
            }
            out.insert(key, fromJsonValue(doc.array().first()));
            break;
        }
        case kPieced: {
            const auto own = pieces.constFind(key);
            QString text;
            bool complete = true;
            const QStringList ids = raw.toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            for (const QString &id : ids) {
                const auto piece = own == pieces.cend() ? QHash<qint64, QByteArray>::const_iterator()
                                                        : own->constFind(id.toLongLong());
                if (own == pieces.cend() || piece == own->cend()) {
                    complete = false;
                    break;
                }
                text += pieceText(*piece);
            }
            if (complete)
                out.insert(key, text);
            else if (unreadable)
                unreadable->append(key);
            break;
        }
        default:
            if (unreadable)
                unreadable->append(key);
        }
    }
    return true;
}

std::optional<QString> PreferenceDatabase::meta(const QString &name)
{
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("SELECT value FROM meta WHERE name = ?"));
    q.addBindValue(name);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

PreferenceDatabase::Pieces *PreferenceDatabase::piecesOf(const QString &key)
{
    auto it = _pieces.find(key);
    if (it != _pieces.end())
        return &*it;
    Pieces state;
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT id, data FROM pieces WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec()) {
        fail(QStringLiteral("read pieces"), q.lastError().text());
        return nullptr;
    }
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        state.idOf.insert(pieceKey(QByteArrayView(q.value(1).toByteArray())), id);
        state.nextId = std::max(state.nextId, id + 1);
    }
    return &*_pieces.insert(key, std::move(state));
}

bool PreferenceDatabase::dropPieces(const QString &key)
{
    const auto cached = _pieces.constFind(key);
    if (cached != _pieces.cend() && cached->idOf.isEmpty())
        return true;
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("DELETE FROM pieces WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec())
        return fail(QStringLiteral("remove pieces"), q.lastError().text());
    _pieces.insert(key, Pieces{});
    return true;
}

bool PreferenceDatabase::writePieced(const QString &key, const QString &text)
{
    Pieces *state = piecesOf(key);
    if (!state)
        return false;
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO pieces(key, id, data) VALUES(?, ?, ?)"));
    QStringList ids;
    QSet<qint64> used;
    for (const auto &[start, length] : cutPoints(text)) {
        const QStringView piece = QStringView(text).mid(start, length);
        qint64 id = 0;
        const QByteArray pieceId = pieceKey(piece);
        const auto known = state->idOf.constFind(pieceId);
        if (known != state->idOf.cend()) {
            id = *known;
        } else {
            id = state->nextId++;
            insert.bindValue(0, key);
            insert.bindValue(1, id);
            insert.bindValue(2, pieceBytes(piece));
            if (!insert.exec())
                return fail(QStringLiteral("write piece"), insert.lastError().text());
            state->idOf.insert(pieceId, id);
        }
        used.insert(id);
        ids.append(QString::number(id));
    }
    // Pieces no longer part of the text go in the same transaction.
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM pieces WHERE key = ? AND id = ?"));
    for (auto it = state->idOf.begin(); it != state->idOf.end();) {
        if (used.contains(*it)) {
            ++it;
            continue;
        }
        remove.bindValue(0, key);
        remove.bindValue(1, *it);
        if (!remove.exec())
            return fail(QStringLiteral("remove piece"), remove.lastError().text());
        it = state->idOf.erase(it);
    }
    QSqlQuery row(db);
    row.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?, ?, ?)"));
    row.addBindValue(key);
    row.addBindValue(int(kPieced));
    row.addBindValue(ids.join(QLatin1Char(',')));
    if (!row.exec())
        return fail(QStringLiteral("write"), row.lastError().text());
    return true;
}

bool PreferenceDatabase::writeValue(const QString &key, const QVariant &value)
{
    if (value.typeId() == QMetaType::QString && value.toString().size() > kPieceThreshold)
        return writePieced(key, value.toString());
    if (!dropPieces(key))
        return false;
    int kind = kJson;
    QVariant stored;
    switch (value.typeId()) {
    case QMetaType::QString: kind = kText; stored = value; break;
    case QMetaType::Bool: kind = kBool; stored = value.toBool() ? 1 : 0; break;
    case QMetaType::Int:
    case QMetaType::LongLong: kind = kInt; stored = value.toLongLong(); break;
    case QMetaType::Double: kind = kDouble; stored = value.toDouble(); break;
    case QMetaType::QStringList:
        kind = kList;
        stored = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(value.toStringList())).toJson(QJsonDocument::Compact));
        break;
    default: {
        // Kept as the JSON text of the value (a one-element array's inside,
        // so that scalars such as null fit as well).
        const QByteArray json = QJsonDocument(QJsonArray{toJsonValue(value)}).toJson(QJsonDocument::Compact);
        stored = QString::fromUtf8(json.mid(1, json.size() - 2));
    }
    }
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?, ?, ?)"));
    q.addBindValue(key);
    q.addBindValue(kind);
    q.addBindValue(stored);
    if (!q.exec())
        return fail(QStringLiteral("write"), q.lastError().text());
    return true;
}

bool PreferenceDatabase::removeKey(const QString &key)
{
    if (!dropPieces(key))
        return false;
    QSqlQuery q(QSqlDatabase::database(_connection, false));
    q.prepare(QStringLiteral("DELETE FROM prefs WHERE key = ?"));
    q.addBindValue(key);
    if (!q.exec())
        return fail(QStringLiteral("remove"), q.lastError().text());
    return true;
}

bool PreferenceDatabase::write(const PreferenceChanges &changes)
{
    return writeWithMeta(changes, QString(), QString());
}

bool PreferenceDatabase::writeWithMeta(const PreferenceChanges &changes, const QString &name, const QString &value)
{
    if (!_open || _readOnly)
        return fail(_path, _error.isEmpty() ? QStringLiteral("not open for writing") : _error);
    QSqlDatabase db = QSqlDatabase::database(_connection, false);
    if (!db.transaction())
        return fail(QStringLiteral("begin"), db.lastError().text());
    bool ok = true;
    for (auto it = changes.cbegin(); ok && it != changes.cend(); ++it)
        ok = it.value() ? writeValue(it.key(), *it.value()) : removeKey(it.key());
    if (ok && !name.isEmpty()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT OR REPLACE INTO meta(name, value) VALUES(?, ?)"));
        q.addBindValue(name);
        q.addBindValue(value);
        ok = q.exec() || fail(QStringLiteral("write meta"), q.lastError().text());
    }
    if (ok && !db.commit())
        ok = fail(QStringLiteral("commit"), db.lastError().text());
    if (ok && std::any_of(changes.cbegin(), changes.cend(), [](const std::optional<QVariant> &v) { return !v.has_value(); })) {
        // The log still holds the pages as they were before; a removal
        // empties it so that the removed value is gone from the disk too.
        QSqlQuery checkpoint(db);
        checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (!ok) {
        db.rollback();
        // The remembered pieces may name rows the rollback took back.
        _pieces.clear();
    }
    return ok;
}
