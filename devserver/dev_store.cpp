/*
 * Keeps the server's state behind one SQLite connection and brings its schema up to date. open()
 * restricts the file's permissions, adds a uniquely named connection and makes sure schema_version
 * exists. migrate() then compares the number stored there with the length of the step list and
 * runs the steps that are left, so open() has to come first. Other code runs its queries on the
 * handle from database().
 */
#include "dev_store.h"

#include "utils/log.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt looks connections up by name across the whole process and replaces one whose name is added
// again, so each store needs its own: the first gets zarvo-devserver-1. The counter is atomic so
// that stores made on different threads do not share a number.
std::atomic<quint64> nextConnectionId{1};

// The store holds live bearer tokens: only its owner may read it. A new file
// is created 0600 before SQLite opens it (SQLite gives its journal the same
// mode); an older file made with looser bits is narrowed.
bool makeOwnerOnly(const QString &path, QString &error)
{
    // Neither path names a file to protect: SQLite keeps ":memory:" in memory and gives an empty
    // path a temporary database.
    if (path == QLatin1String(":memory:") || path.isEmpty())
        return true;
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes the call fail with EEXIST when the file is already there, so a new file and an
    // old one are told apart in one step. The mode is set at creation, leaving no moment with
    // wider bits; the umask can only take bits away.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::chmod(native.constData(), S_IRUSR | S_IWUSR) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

DevStore::DevStore()
    : _connectionName(QStringLiteral("zarvo-devserver-") + QString::number(nextConnectionId++))
{
}

DevStore::~DevStore()
{
    if (!_db.isValid())
        return;
    _db.close();
    _db = QSqlDatabase(); // removeDatabase wants no handle left alive
    QSqlDatabase::removeDatabase(_connectionName);
}

// The place in the list is the version: the step at index 0 takes a database from version 0 to 1,
// and the seven steps here end at version 7. Inserting, removing or reordering steps would shift
// those numbers, and an existing file would then skip or repeat statements. A new step goes at the
// end.
DevStore::Migrations DevStore::migrations()
{
    // Routes that keep state append their step here; never edit a step that
    // has shipped, since existing files are already past it.
    return {
        // 1: Google sign-in (authorization codes, refresh and access tokens).
        {
            QStringLiteral("CREATE TABLE google_codes (code TEXT PRIMARY KEY, client_id TEXT NOT NULL,"
                           " redirect_uri TEXT NOT NULL, challenge TEXT NOT NULL, email TEXT NOT NULL,"
                           " scope TEXT NOT NULL, created_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE google_refresh_tokens (token TEXT PRIMARY KEY, email TEXT NOT NULL,"
                           " client_id TEXT NOT NULL, scope TEXT NOT NULL, created_at INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE google_access_tokens (token TEXT PRIMARY KEY, email TEXT NOT NULL,"
                           " scope TEXT NOT NULL, grant_type TEXT NOT NULL, expires_at INTEGER NOT NULL)"),
        },
        // 2: Cloud sync (one versioned full state per account).
        {
            QStringLiteral("CREATE TABLE sync_state (account TEXT PRIMARY KEY, version INTEGER NOT NULL,"
                           " pages TEXT NOT NULL, tasks TEXT NOT NULL, settings TEXT NOT NULL,"
                           " updated_at TEXT NOT NULL)"),
        },
        // 3: Cycles (definitions as pushed, results added by tests).
        {
            QStringLiteral("CREATE TABLE cycle_defs (account TEXT PRIMARY KEY, cycles TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE cycle_results (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
                           " cycle_id TEXT NOT NULL, result TEXT NOT NULL, read INTEGER NOT NULL DEFAULT 0)"),
        },
        // 4: Google Calendar events of the primary calendar, per account.
        {
            QStringLiteral("CREATE TABLE google_events (id TEXT PRIMARY KEY, account TEXT NOT NULL,"
                           " start_ms INTEGER NOT NULL, end_ms INTEGER NOT NULL, event TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX google_events_by_account ON google_events (account, start_ms)"),
        },
        // 5: The credentials vault's copy (one whole list per account).
        {
            QStringLiteral("CREATE TABLE vault_copies (account TEXT PRIMARY KEY, credentials TEXT NOT NULL)"),
        },
        // 6: Mail: Gmail inboxes and sent mail, Microsoft sign-in and Outlook inboxes.
        {
            QStringLiteral("CREATE TABLE gmail_messages (seq INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
                           " id TEXT NOT NULL, message TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX gmail_messages_by_account ON gmail_messages (account, id)"),
            QStringLiteral("CREATE TABLE gmail_sent (seq INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
                           " raw BLOB NOT NULL)"),
            QStringLiteral("CREATE TABLE mail_seeded (done INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE ms_codes (code TEXT PRIMARY KEY, client_id TEXT NOT NULL,"
                           " redirect_uri TEXT NOT NULL, challenge TEXT NOT NULL, account TEXT NOT NULL,"
                           " scope TEXT NOT NULL, created_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE ms_tokens (token TEXT PRIMARY KEY, kind TEXT NOT NULL, account TEXT NOT NULL,"
                           " client_id TEXT NOT NULL, expires_at INTEGER NOT NULL)"),
            QStringLiteral("CREATE TABLE outlook_messages (seq INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
                           " message TEXT NOT NULL)"),
        },
        // 7: Remote coding jobs, exchange profiles, exchanged tasks and their events.
        {
            QStringLiteral("CREATE TABLE remote_jobs (seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE,"
                           " account TEXT NOT NULL, job TEXT NOT NULL, status TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX remote_jobs_by_account ON remote_jobs (account, status)"),
            QStringLiteral("CREATE TABLE exchange_profiles (account TEXT PRIMARY KEY, name TEXT NOT NULL,"
                           " nickname TEXT NOT NULL UNIQUE)"),
            QStringLiteral("CREATE TABLE exchange_records (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " receiver TEXT NOT NULL, record TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE exchange_events (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                           " account TEXT NOT NULL, event TEXT NOT NULL, delivered INTEGER NOT NULL DEFAULT 0)"),
        },
    };
}

bool DevStore::open(const QString &path)
{
    if (_db.isValid()) {
        _error = QStringLiteral("store already open");
        return false;
    }
    if (!makeOwnerOnly(path, _error))
        return false;
    _db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connectionName);
    _db.setDatabaseName(path);
    if (!_db.open()) {
        _error = _db.lastError().text();
        return false;
    }
    QSqlQuery query(_db);
    // SQLite keeps foreign_keys per connection, not in the file, so it is set at each open. IF NOT
    // EXISTS leaves the recorded version of an existing file alone.
    if (!query.exec(QStringLiteral("PRAGMA foreign_keys = ON"))
        || !query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))) {
        _error = query.lastError().text();
        return false;
    }
    return true;
}

bool DevStore::migrate(const Migrations &steps)
{
    const int current = schemaVersion();
    // A file from a server with more steps may hold tables this one does not know, so it is
    // refused unchanged: version 8 against seven steps fails here.
    if (current > steps.size()) {
        _error = QStringLiteral("database schema %1 is newer than this server (%2)").arg(current).arg(steps.size());
        return false;
    }
    // A database at version 3 starts at index 3, the fourth step, and runs up to index 6. Each
    // step commits on its own, so when one fails the earlier ones stay and the next run resumes at
    // the failed step.
    for (int version = current; version < steps.size(); ++version) {
        if (!_db.transaction()) {
            _error = _db.lastError().text();
            return false;
        }
        QSqlQuery query(_db);
        bool ok = true;
        for (const QString &statement : steps.at(version)) {
            ok = query.exec(statement);
            if (!ok)
                break;
        }
        // The version row is replaced inside the step's transaction. SQLite rolls back CREATE
        // TABLE like other changes, so tables and version move together and a failed step can be
        // run again from its start.
        ok = ok && query.exec(QStringLiteral("DELETE FROM schema_version"));
        ok = ok && query.prepare(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"));
        if (ok) {
            query.addBindValue(version + 1);
            ok = query.exec();
        }
        if (!ok || !_db.commit()) {
            // A failed statement leaves its error in the query; when only the transaction's commit
            // failed, the query has none and the connection is asked.
            _error = query.lastError().isValid() ? query.lastError().text() : _db.lastError().text();
            _db.rollback();
            zlog("DevStore", QStringLiteral("migration to version %1 failed: %2").arg(version + 1).arg(_error));
            return false;
        }
    }
    if (current != steps.size())
        zlog("DevStore", QStringLiteral("schema migrated from version %1 to %2").arg(current).arg(steps.size()));
    return true;
}

int DevStore::schemaVersion() const
{
    if (!_db.isOpen())
        return 0;
    QSqlQuery query(_db);
    // The version table has no row until the first step commits, so a new database counts as
    // version 0.
    if (!query.exec(QStringLiteral("SELECT version FROM schema_version LIMIT 1")) || !query.next())
        return 0;
    return query.value(0).toInt();
}

// The returned handle shares the store's connection rather than opening another. Callers have to
// let it and their queries go before the store is destroyed, because removeDatabase needs the
// connection unused.
QSqlDatabase DevStore::database() const
{
    return _db;
}

QString DevStore::errorString() const
{
    return _error;
}
