#include "file_routes.h"

#include "dev_server.h"
#include "sync_routes.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
const QString kPrefix = QStringLiteral("/api/ai/files/");

// Made on first use, so the routes need no change to the store's schema.
bool ensureTable(DevServer &server)
{
    QSqlQuery q(server.store().database());
    return q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS artifact_files (account TEXT NOT NULL, id TEXT NOT NULL,"
                                 " file_name TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY (account, id))"));
}
} // namespace

bool addArtifactFile(DevServer &server, const QString &account, const QString &id, const QString &fileName,
                     const QByteArray &bytes)
{
    if (!ensureTable(server))
        return false;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO artifact_files (account, id, file_name, data) VALUES (?, ?, ?, ?)"));
    q.addBindValue(account);
    q.addBindValue(id);
    q.addBindValue(fileName);
    q.addBindValue(bytes);
    return q.exec();
}

void addFileRoutes(DevServer &server)
{
    DevServer *srv = &server;
    server.http().routePrefix("GET", kPrefix, [srv](const HttpRequest &request) {
        const auto account = syncAccountFor(*srv, request);
        if (!account)
            return BearerTokens::unauthorized();
        const QString id = request.path.mid(kPrefix.size());
        if (id.isEmpty() || id.contains(QLatin1Char('/')))
            return HttpResponse::error(404, QStringLiteral("no such file"));
        if (!ensureTable(*srv))
            return HttpResponse::error(500, QStringLiteral("storage error"));
        QSqlQuery q(srv->store().database());
        q.prepare(QStringLiteral("SELECT data FROM artifact_files WHERE account = ? AND id = ?"));
        q.addBindValue(*account);
        q.addBindValue(id);
        if (!q.exec())
            return HttpResponse::error(500, QStringLiteral("storage error"));
        if (!q.next())
            return HttpResponse::error(404, QStringLiteral("no such file"));
        HttpResponse response;
        response.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")});
        response.body = q.value(0).toByteArray();
        return response;
    });
}
