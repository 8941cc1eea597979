#include "services/core/preference_store.h"

#include "services/core/preference_database.h"
#include "services/core/preference_writer.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <unistd.h>

namespace {

constexpr const char *kImportedMeta = "legacy_imported";

// A file moved aside keeps the mode it had, and an old settings file was
// often readable by all: what is kept of the user's data is theirs alone.
bool moveAsidePrivately(const QString &from, const QString &to)
{
    if (!QFile::rename(from, to))
        return false;
    QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}
// Set once the kept copy of the old file has been checked for credentials.
constexpr const char *kKeptCleanMeta = "legacy_kept_clean";

// The keys whose owners keep them only sealed or hashed in the store: the
// developer password, the vault (the old plain list, the protected list and
// the key of its cloud copy) and the service tokens.
const QSet<QString> &sealedKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("zarvo_developer_password"),   QStringLiteral("zarvo_credentials_v1"),
        QStringLiteral("zarvo_credentials_v1_dpapi"), QStringLiteral("zarvo_vault_cloud_key_v1"),
        QStringLiteral("zarvo_notion_token"),         QStringLiteral("zarvo_slack_app_token"),
        QStringLiteral("zarvo_slack_bot_token"),      QStringLiteral("zarvo_outlook_access_token"),
        QStringLiteral("zarvo_outlook_refresh_token"),
    };
    return keys;
}

// "x.json" and "x.db" name the same store: the database is "x.db", the old
// single file "x.json".
std::pair<QString, QString> storePaths(const QString &path)
{
    if (path.isEmpty())
        return {};
    const QFileInfo info(path);
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    const QString legacy = base + QStringLiteral(".json");
    const QString db = info.suffix() == QLatin1String("json") ? base + QStringLiteral(".db") : path;
    return {db, legacy};
}

} // namespace

PreferenceStore::PreferenceStore(QString path, QObject *parent)
    : QObject(parent)
{
    std::tie(_dbPath, _legacyPath) = storePaths(path);
    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(kDefaultCoalesceMs);
    connect(&_writeTimer, &QTimer::timeout, this, [this] { flush(); });
}

PreferenceStore::~PreferenceStore()
{
    flush();
    // Drains: everything handed over is written before the thread ends.
    _writer.reset();
}

bool PreferenceStore::load()
{
    if (_dbPath.isEmpty())
        return true;
    const QString folder = QFileInfo(_dbPath).absolutePath();
    if (!QDir().mkpath(folder)) {
        _writeProblem = QStringLiteral("Cannot create folder ") + folder;
        zlog("Prefs", *_writeProblem);
        readWhatCanBeRead();
        return false;
    }

    auto db = std::make_unique<PreferenceDatabase>(_dbPath);
    bool opened = db->open();
    if (!opened && PreferenceDatabase::looksCorrupt(db->errorString())) {
        // A file that is no database (or a broken one) is kept aside, never
        // written over; the store starts again beside it.
        const QString error = db->errorString();
        db.reset();
        const QString aside = PreferenceDatabase::setAside(_dbPath, Clock::nowMs());
        zlog("Prefs", QStringLiteral("Unreadable database (") + error + QStringLiteral(") set aside as ") + aside);
        // The user's data seem gone: they must hear where they went.
        if (!aside.isEmpty())
            _loadNotices.append({LoadNotice::Kind::databaseSetAside, aside, QString()});
        db = std::make_unique<PreferenceDatabase>(_dbPath);
        opened = db->open();
    }

    if (!opened) {
        _writeProblem = db->errorString();
        zlog("Prefs", QStringLiteral("The store cannot be written (") + *_writeProblem
                          + QStringLiteral("); changes are kept in memory"));
        db.reset();
        readWhatCanBeRead();
    } else {
        QStringList unreadable;
        if (!db->readAll(_values, &unreadable))
            zlog("Prefs", QStringLiteral("Read failed: ") + db->errorString());
        for (const QString &key : std::as_const(unreadable))
            zlog("Prefs", QStringLiteral("Stored value of ") + key + QStringLiteral(" cannot be read; left on disk until it is saved again"));
        if (!db->meta(QString::fromLatin1(kImportedMeta)) && QFileInfo(_legacyPath).isFile())
            importLegacy(*db);
        // Checked after the import and at later starts until it is done: a
        // crash right after the rename, or a copy an earlier version kept,
        // still has its credentials taken out.
        const QString kept = _legacyPath + QStringLiteral(".imported");
        if (!_legacyPath.isEmpty() && QFileInfo(kept).isFile() && !db->meta(QString::fromLatin1(kKeptCleanMeta))
            && removeSecretsFromKeptCopy(kept))
            db->writeWithMeta({}, QString::fromLatin1(kKeptCleanMeta), QString::number(Clock::nowMs()));
    }
    db.reset();
    _writer = makeWriter();
    return !_writeProblem;
}

void PreferenceStore::readWhatCanBeRead()
{
    // The session starts with the user's data even when none of it can be
    // saved: a read-only data folder must not look like a first start.
    if (QFileInfo(_dbPath).isFile()) {
        QString error;
        QStringList unreadable;
        if (!PreferenceDatabase::readWithoutWriting(_dbPath, _values, &unreadable, &error))
            zlog("Prefs", QStringLiteral("Cannot read ") + _dbPath + QStringLiteral(": ") + error);
        else
            zlog("Prefs", QStringLiteral("Read ") + QString::number(_values.size()) + QStringLiteral(" values without writing"));
    }
    if (_values.isEmpty())
        readLegacy(_values);
}

void PreferenceStore::importLegacy(PreferenceDatabase &db)
{
    QVariantMap legacy;
    QString why;
    switch (readLegacy(legacy, &why)) {
    case LegacyRead::unreadable:
        // Marked as imported, it would never be read again once the user
        // makes it readable: it stays as it is, and the next start tries.
        zlog("Prefs", QStringLiteral("The old file ") + _legacyPath + QStringLiteral(" cannot be read (") + why
                          + QStringLiteral("); not imported, tried again at the next start"));
        _loadNotices.append({LoadNotice::Kind::legacyUnreadable, _legacyPath, why});
        return;
    case LegacyRead::damaged: {
        // Moved, not copied: one kept file, and the next start does not
        // find it again.
        const QString aside = _legacyPath + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
        if (!moveAsidePrivately(_legacyPath, aside)) {
            zlog("Prefs", QStringLiteral("The old file ") + _legacyPath + QStringLiteral(" is not readable JSON (") + why
                              + QStringLiteral(") and cannot be moved aside"));
            return;
        }
        zlog("Prefs", QStringLiteral("Unreadable preference file (") + why + QStringLiteral(") set aside as ") + aside);
        _loadNotices.append({LoadNotice::Kind::legacyDamaged, aside, why});
        if (!db.writeWithMeta({}, QString::fromLatin1(kImportedMeta), QString::number(Clock::nowMs())))
            _writeProblem = db.errorString();
        return;
    }
    case LegacyRead::read:
        break;
    }
    // The import writes through this connection before the old file is
    // renamed, so a crash in between imports again, never loses.
    PreferenceChanges changes;
    for (auto it = legacy.cbegin(); it != legacy.cend(); ++it) {
        if (_values.contains(it.key()))
            continue;
        _values.insert(it.key(), it.value());
        changes.insert(it.key(), it.value());
    }
    if (db.writeWithMeta(changes, QString::fromLatin1(kImportedMeta), QString::number(Clock::nowMs()))) {
        const QString kept = _legacyPath + QStringLiteral(".imported");
        QFile::remove(kept);
        if (moveAsidePrivately(_legacyPath, kept))
            zlog("Prefs", QStringLiteral("Imported ") + QString::number(changes.size())
                              + QStringLiteral(" values from the old file; it is kept as ") + kept);
    } else {
        _writeProblem = db.errorString();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            _changed.insert(it.key());
    }
}

PreferenceStore::LegacyRead PreferenceStore::readLegacy(QVariantMap &into, QString *why) const
{
    QFile file(_legacyPath);
    if (!QFileInfo(_legacyPath).isFile())
        return LegacyRead::read;
    if (!file.open(QIODevice::ReadOnly)) {
        zlog("Prefs", QStringLiteral("Cannot read ") + _legacyPath + QStringLiteral(": ") + file.errorString());
        if (why)
            *why = file.errorString();
        return LegacyRead::unreadable;
    }
    const QByteArray raw = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return LegacyRead::unreadable;
    }
    file.close();
    if (raw.trimmed().isEmpty())
        return LegacyRead::read;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(raw, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        if (why)
            *why = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
        return LegacyRead::damaged;
    }
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it)
        into.insert(it.key(), PreferenceDatabase::fromJsonValue(it.value()));
    return LegacyRead::read;
}

bool PreferenceStore::holdsSecret(const QString &key)
{
    if (sealedKeys().contains(key))
        return true;
    // A credential added later under a name of the same kind is not kept in
    // the clear either; dropping a harmless key from the copy loses nothing,
    // the database has every value.
    static const QRegularExpression kind(QStringLiteral("token|password|secret|credential|_key(_|$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    return kind.match(key).hasMatch();
}

bool PreferenceStore::removeSecretsFromKeptCopy(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        zlog("Prefs", QStringLiteral("Cannot check ") + path + QStringLiteral(" for credentials: ") + file.errorString());
        return false;
    }
    const QByteArray raw = file.readAll();
    QJsonParseError error{};
    QJsonObject obj = QJsonDocument::fromJson(raw, &error).object();
    if (error.error != QJsonParseError::NoError) {
        // Its text was copied aside when the import could not read it.
        zlog("Prefs", QStringLiteral("Kept copy ") + path + QStringLiteral(" cannot be read (") + error.errorString()
                          + QStringLiteral("); left as it is"));
        return true;
    }
    QStringList removed;
    for (const QString &key : obj.keys()) {
        if (holdsSecret(key)) {
            obj.remove(key);
            removed << key;
        }
    }
    if (removed.isEmpty())
        return true;
    // Written over the old bytes in place, padded to their length, rather
    // than as a new file: the clear values do not stay behind in the blocks
    // the old file used.
    QByteArray text = QJsonDocument(obj).toJson(QJsonDocument::Indented);
    if (text.size() < raw.size())
        text.append(QByteArray(raw.size() - text.size(), ' '));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const bool ok = file.seek(0) && file.write(text) == text.size() && file.resize(text.size()) && file.flush();
    if (ok)
        ::fsync(file.handle());
    file.close();
    if (!ok) {
        // A copy that may still hold them is not kept: the database has every value.
        QFile::remove(path);
        zlog("Prefs", QStringLiteral("Kept copy ") + path + QStringLiteral(" could not be rewritten without its credentials; removed"));
        return true;
    }
    zlog("Prefs", QStringLiteral("Removed ") + QString::number(removed.size())
                      + QStringLiteral(" credential values from the kept copy ") + path);
    return true;
}

bool PreferenceStore::contains(const QString &key) const
{
    return _values.contains(key);
}

QVariant PreferenceStore::value(const QString &key) const
{
    return _values.value(key);
}

std::optional<QString> PreferenceStore::getString(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::QString)
        return std::nullopt;
    return it->toString();
}

std::optional<bool> PreferenceStore::getBool(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

std::optional<qint64> PreferenceStore::getInt(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return it->toLongLong();
    case QMetaType::Double: {
        const double d = it->toDouble();
        if (d != static_cast<double>(static_cast<qint64>(d)))
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> PreferenceStore::getDouble(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return std::nullopt;
    switch (it->typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return it->toDouble();
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> PreferenceStore::getStringList(const QString &key) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend() || it->typeId() != QMetaType::QStringList)
        return std::nullopt;
    return it->toStringList();
}

void PreferenceStore::setString(const QString &key, const QString &value) { put(key, value); }
void PreferenceStore::setBool(const QString &key, bool value) { put(key, value); }
void PreferenceStore::setInt(const QString &key, qint64 value) { put(key, value); }
void PreferenceStore::setDouble(const QString &key, double value) { put(key, value); }
void PreferenceStore::setStringList(const QString &key, const QStringList &value) { put(key, value); }

void PreferenceStore::remove(const QString &key)
{
    if (_values.remove(key) > 0)
        scheduleWrite(key);
}

void PreferenceStore::put(const QString &key, const QVariant &value)
{
    _values.insert(key, value);
    scheduleWrite(key);
}

void PreferenceStore::scheduleWrite(const QString &key)
{
    _changed.insert(key);
    if (!_writeTimer.isActive())
        _writeTimer.start();
}

void PreferenceStore::setAsideValue(const QString &key, const QString &why)
{
    if (!_values.contains(key))
        return;
    copyAsideValue(key, why);
    // Once the copy is kept, the unreadable value goes: left in place it
    // would be found and copied aside again at every start.
    _values.remove(key);
    scheduleWrite(key);
}

void PreferenceStore::copyAsideValue(const QString &key, const QString &why)
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return;
    const QString aside = key + QStringLiteral(".corrupt-") + QString::number(Clock::nowMs());
    _values.insert(aside, *it);
    scheduleWrite(aside);
    zlog("Prefs", QStringLiteral("Unreadable value of ") + key + QStringLiteral(" (") + why + QStringLiteral(") kept as ") + aside);
}

void PreferenceStore::setCoalesceInterval(int ms)
{
    _writeTimer.setInterval(ms);
}

bool PreferenceStore::flush()
{
    _writeTimer.stop();
    if (_dbPath.isEmpty())
        return false; // kept in memory only, by design
    if (!_writer) {
        // Used without load(): write the changed keys all the same.
        _writer = makeWriter();
    }
    if (!_changed.isEmpty()) {
        // The values are shared, not copied: the hand-over costs the UI thread
        // one entry per changed key.
        PreferenceChanges changes;
        changes.reserve(_changed.size());
        for (const QString &key : std::as_const(_changed)) {
            const auto it = _values.constFind(key);
            changes.insert(key, it == _values.cend() ? std::nullopt : std::optional<QVariant>(*it));
        }
        _changed.clear();
        _writer->submit(changes);
    }
    return !_writeProblem;
}

std::unique_ptr<PreferenceWriter> PreferenceStore::makeWriter()
{
    return std::make_unique<PreferenceWriter>(
        _dbPath,
        [this](bool ok, const QString &error) {
            QMetaObject::invokeMethod(this, [this, ok, error] { onWriteResult(ok, error); }, Qt::QueuedConnection);
        },
        [this](const QString &aside) {
            QMetaObject::invokeMethod(this, [this, aside] { onRenewed(aside); }, Qt::QueuedConnection);
        });
}

void PreferenceStore::onRenewed(const QString &aside)
{
    // The new file holds only the batch that found the old one gone: every
    // value held here is written again, so nothing is lost.
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        _changed.insert(it.key());
    flush();
    Q_EMIT renewedWhileRunning(aside);
}

bool PreferenceStore::waitForWrites()
{
    flush();
    if (!_writer)
        return false;
    QString error;
    const bool ok = _writer->waitIdle(&error);
    onWriteResult(ok, error);
    return ok;
}

void PreferenceStore::onWriteResult(bool ok, const QString &error)
{
    if (!ok && !_writeProblem) {
        _writeProblem = error;
        zlog("Prefs", QStringLiteral("Write failed: ") + error + QStringLiteral("; changes are kept in memory"));
        Q_EMIT writeFailed(error);
    } else if (ok && _writeProblem) {
        _writeProblem.reset();
        zlog("Prefs", QStringLiteral("Writes succeed again"));
        Q_EMIT writeRecovered();
    }
}

QJsonObject PreferenceStore::toJson() const
{
    QJsonObject obj;
    for (auto it = _values.cbegin(); it != _values.cend(); ++it)
        obj.insert(it.key(), PreferenceDatabase::toJsonValue(it.value()));
    return obj;
}

bool PreferenceStore::exportJson(const QString &filePath, QString *error) const
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}
