#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The stand-in's state in SQLite: a file, or ":memory:" for tests. Each
// instance has its own connection, so several servers can live in one process.
class DevStore
{
public:
    // Step i (from 0) brings the schema from version i to i + 1. Each step is
    // a list of SQL statements run in one transaction.
    using Migrations = QList<QStringList>;

    DevStore();
    ~DevStore();
    DevStore(const DevStore &) = delete;
    DevStore &operator=(const DevStore &) = delete;

    // Opens the database and makes sure the schema-version table exists.
    bool open(const QString &path);
    // Applies the steps the database has not seen yet.
    bool migrate(const Migrations &migrations);
    int schemaVersion() const;

    QSqlDatabase database() const;
    QString errorString() const;

    // The stand-in's own schema.
    static Migrations migrations();

private:
    QString _connectionName;
    QSqlDatabase _db;
    QString _error;
};
