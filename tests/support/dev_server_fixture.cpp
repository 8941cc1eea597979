/*
 * Runs a DevServer in the test's process, owned from construction to destruction of the fixture.
 * Faults are armed on its HTTP layer directly, and tokens come from the same instance that will be
 * asked to accept them.
 */
#include "dev_server_fixture.h"

#include "dev_server.h"

DevServerFixture::DevServerFixture()
    : _server(std::make_unique<DevServer>(DevServerOptions{
          .port = 0,
          .databasePath = QStringLiteral(":memory:"),
          .enableControl = true,
      }))
{
    // The result is only stored, so a failed start shows up through isRunning().
    _running = _server->start();
}

// Defined here because unique_ptr needs the complete DevServer to delete it, and the header only
// forward-declares it.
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

void DevServerFixture::injectLostAnswer(const QString &path, int count)
{
    _server->http().faults().add(path, count, Fault{.loseAnswer = true});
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
    return server.tokens().issue(email, QStringLiteral("openid"), QStringLiteral("test"));
}
