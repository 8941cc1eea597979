#pragma once

#include <QString>
#include <QUrl>

#include <memory>

class DevServer;

// The stand-in running in the test's own process: port 0, in-memory state,
// control routes on. It stops when the fixture goes.
class DevServerFixture
{
public:
    DevServerFixture();
    ~DevServerFixture();
    DevServerFixture(const DevServerFixture &) = delete;
    DevServerFixture &operator=(const DevServerFixture &) = delete;

    // False when the server could not start; check it with QVERIFY2(isRunning(), ...).
    bool isRunning() const;
    QString errorString() const;
    QUrl baseUrl() const;

    // The next `count` requests for exactly `path` get `status` with
    // {"error":"injected fault"}, after `delayMs`; drop closes the connection
    // without an answer instead. Status 0 lets the route answer after the delay.
    // QNetworkAccessManager resends a request whose connection closed before
    // any answer, so a client sees a drop only when more than one is armed.
    void injectFault(const QString &path, int count = 1, int status = 503, int delayMs = 0, bool drop = false);
    // The route does its work, then the connection closes before the answer.
    void injectLostAnswer(const QString &path, int count = 1);
    void clearFaults();

    // For registering extra routes and issuing tokens.
    DevServer &server();

private:
    std::unique_ptr<DevServer> _server;
    bool _running = false;
};

// A bearer token the stand-in accepts for `email` for its token lifetime (an hour by default).
QString issueToken(DevServer &server, const QString &email);
