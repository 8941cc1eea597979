#include "dev_server_fixture.h"

#include "dev_server.h"

#include <QDateTime>
#include <QSqlQuery>

DevServerFixture::DevServerFixture()
    : _server(std::make_unique<DevServer>(DevServerOptions{
          .port = 0,
          .databasePath = QStringLiteral(":memory:"),
          .enableControl = true,
      }))
{
    _running = _server->start();
}

DevServerFixture::~DevServerFixture() = default;

bool DevServerFixture::isRunning() const
{
    return _running;
}

QString DevServerFixture::errorString() const
{
    return _server->errorString();
}

QUrl DevServerFixture::baseUrl() const
{
    return _server->baseUrl();
}

void DevServerFixture::injectFault(const QString &path, int count, int status, int delayMs, bool drop)
{
    // Straight into the injector: no request, so no event loop needed.
    _server->http().faults().add(path, count, Fault{.status = drop ? 0 : status, .delayMs = delayMs, .drop = drop});
}

void DevServerFixture::clearFaults()
{
    _server->http().faults().clear();
}

DevServer &DevServerFixture::server()
{
    return *_server;
}

QString issueToken(DevServer &server, const QString &email)
{
    const QString token = server.tokens().issue();
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("INSERT INTO google_access_tokens (token, email, scope, grant_type, expires_at)"
                             " VALUES (?, ?, 'openid', 'test', ?)"));
    q.addBindValue(token);
    q.addBindValue(email);
    q.addBindValue(QDateTime::currentMSecsSinceEpoch() + 3600'000);
    if (!q.exec())
        qFatal("cannot issue a test token");
    return token;
}
