/*
 * Receives an OAuth redirect on a local TCP port and hands its query to a waiting coroutine.
 * listen() must succeed before redirectUri() gives a usable address; waitForRequest() then
 * suspends until settle() records a request, a timeout or a cancellation. Sockets being read sit
 * in _connections, and the one that carried the callback moves to _requestSocket, where respond()
 * or respondWithPage() answers it and shuts the listener. Requests that don't match get an error
 * status and the wait goes on.
 */
#include "services/google/oauth_loopback_receiver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sodium.h>

#include <qcoro/qcorosignal.h>

namespace {

// How long an answered socket may take to flush before it is dropped.
constexpr int kFlushGraceMs = 5000;

// Returns the offset of the blank line, or -1 while it hasn't arrived. "GET / HTTP/1.1\r\n\r\n"
// gives 14. Bare LF line ends are accepted as a fallback.
qsizetype headerEnd(const QByteArray &buffer)
{
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    if (crlf >= 0)
        return crlf;
    return buffer.indexOf("\n\n");
}

// Writes a whole answer and closes the connection once it is flushed. The
// socket outlives the receiver until then, so the browser never sees a reset
// instead of the page.
void answerAndClose(QTcpSocket *socket, const QByteArray &reply)
{
    // Sockets from nextPendingConnection() are children of the server, so without this the
    // server's destruction would delete the socket before it has flushed.
    socket->setParent(nullptr);
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // With the socket as context, the timer's callback is dropped if the socket is deleted first.
    QTimer::singleShot(kFlushGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->write(reply);
    // Unlike abort(), this lets the bytes still queued by write() go out before closing.
    socket->disconnectFromHost();
}

QByteArray emptyAnswer(const QByteArray &status)
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

} // namespace

// Returned by reference so it can be changed; a new value applies to connections accepted
// afterwards, because the interval is read at accept time.
std::chrono::milliseconds &OAuthLoopbackReceiver::connectionIdleLimit()
{
    static std::chrono::milliseconds value = std::chrono::seconds(10);
    return value;
}

OAuthLoopbackReceiver::OAuthLoopbackReceiver(QObject *parent)
    : QObject(parent)
    , _server(new QTcpServer(this))
    , _timer(new QTimer(this))
{
    _server->setMaxPendingConnections(kMaxConnections);
    _timer->setSingleShot(true);
    connect(_timer, &QTimer::timeout, this, [this] { settle(Outcome::timedOut); });
    connect(_server, &QTcpServer::newConnection, this, &OAuthLoopbackReceiver::onNewConnection);
}

OAuthLoopbackReceiver::~OAuthLoopbackReceiver()
{
    closeListener();
}

// Port 0 lets the system pick a free port, which port() reports afterwards. On failure the reason
// is kept in _error.
bool OAuthLoopbackReceiver::listen()
{
    if (!_server->listen(QHostAddress(QHostAddress::LocalHost), 0)) {
        _error = _server->errorString();
        return false;
    }
    return true;
}

quint16 OAuthLoopbackReceiver::port() const
{
    return _server->serverPort();
}

QUrl OAuthLoopbackReceiver::redirectUri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

// The timeout counts from this call, not from listen(). If the outcome is already settled it
// returns at once, so a callback that arrived before the wait isn't lost.
QCoro::Task<OAuthLoopbackReceiver::Result> OAuthLoopbackReceiver::waitForRequest(std::chrono::milliseconds timeout)
{
    if (!_settled) {
        QPointer<OAuthLoopbackReceiver> self(this);
        _timer->start(timeout);
        co_await qCoro(this, &OAuthLoopbackReceiver::settled);
        // The receiver may be deleted during the suspension, so this check must come before any
        // member is touched.
        if (!self)
            co_return Result{};
    }
    // A copy: GCC 12 moves a member named in co_return out of the object,
    // which would empty the result for a later call.
    const Result result = _result;
    co_return result;
}

void OAuthLoopbackReceiver::cancel()
{
    settle(Outcome::cancelled);
}

// The first outcome wins and later calls do nothing. _result and _requestSocket must be filled
// before calling with Outcome::request, since the signal wakes the waiter, which reads them.
void OAuthLoopbackReceiver::settle(Outcome outcome)
{
    if (_settled)
        return;
    _settled = true;
    _result.outcome = outcome;
    _timer->stop();
    // One callback only: nothing else is accepted from here on.
    _server->close();
    dropIdleSockets();
    Q_EMIT settled();
}

void OAuthLoopbackReceiver::onNewConnection()
{
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        if (_settled) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Idle connections must not keep the browser's callback out: the one
        // silent the longest goes. A callback being read is not idle, but it
        // is never kept here either (it settles at once).
        if (_connections.size() >= kMaxConnections)
            dropConnection(longestIdle());
        auto *idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->setInterval(connectionIdleLimit());
        connect(idle, &QTimer::timeout, this, [this, socket] { dropConnection(socket); });
        idle->start();
        // _activity is a counter, not a clock: a higher lastActive means heard from more recently.
        _connections.insert(socket, Connection{QByteArray(), idle, ++_activity});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == _requestSocket)
                return;
            dropConnection(socket);
        });
    }
}

// With lastActive values 7, 3 and 5 it picks the socket with 3. Returns null when there are no
// connections, which dropConnection() accepts.
QTcpSocket *OAuthLoopbackReceiver::longestIdle() const
{
    QTcpSocket *oldest = nullptr;
    quint64 oldestActive = 0;
    for (auto it = _connections.cbegin(); it != _connections.cend(); ++it) {
        if (!oldest || it->lastActive < oldestActive) {
            oldest = it.key();
            oldestActive = it->lastActive;
        }
    }
    return oldest;
}

void OAuthLoopbackReceiver::dropConnection(QTcpSocket *socket)
{
    if (!socket || _connections.remove(socket) == 0)
        return;
    // abort() can emit disconnected immediately, so the handlers are detached first. Deletion is
    // deferred because this may run inside a signal of the socket or of its child timer.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

// The sizes are compared first because sodium_memcmp reads the same number of bytes from both
// buffers; its time doesn't depend on where they differ. An empty expected state matches nothing.
bool OAuthLoopbackReceiver::sameState(const QByteArray &received, const QByteArray &expected)
{
    return !expected.isEmpty() && received.size() == expected.size()
           && sodium_memcmp(received.constData(), expected.constData(), size_t(received.size())) == 0;
}

// A configured callback path decides alone; otherwise the state parameter must match. With neither
// set, no request qualifies.
bool OAuthLoopbackReceiver::isCallback(const QByteArray &method, const QString &path, const QUrlQuery &query) const
{
    if (method != "GET")
        return false;
    if (!_callbackPath.isEmpty())
        return path == _callbackPath;
    if (_expectedState.isEmpty())
        return false;
    return sameState(query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toUtf8(), _expectedState);
}

// The socket must still be in _connections. Taking it out invalidates the caller's Connection
// reference, so onReadyRead() returns right after this.
void OAuthLoopbackReceiver::ignoreRequest(QTcpSocket *socket, const QByteArray &status)
{
    // From here the flush grace limits the connection, not the idle limit.
    _connections.take(socket).idle->stop();
    socket->disconnect(this);
    answerAndClose(socket, emptyAnswer(status));
}

// A request may arrive in pieces, so bytes are gathered until the header is complete. Data that
// comes after settling is ignored.
void OAuthLoopbackReceiver::onReadyRead(QTcpSocket *socket)
{
    if (_settled || !_connections.contains(socket))
        return;
    Connection &connection = _connections[socket];
    connection.idle->start();
    connection.lastActive = ++_activity;
    connection.buffer += socket->readAll();
    const qsizetype end = headerEnd(connection.buffer);
    if (end < 0 && connection.buffer.size() <= kMaxHeaderBytes)
        return;
    // The second test catches an oversized header that arrives complete in one read.
    if (end < 0 || end > kMaxHeaderBytes) {
        ignoreRequest(socket, "431 Request Header Fields Too Large");
        return;
    }

    const QByteArray head = connection.buffer.left(end);
    const qsizetype lineEnd = head.indexOf('\n');
    // Cutting at the LF leaves a trailing CR, which trimmed() removes.
    const QByteArray line = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() != 3 || !parts.at(2).startsWith("HTTP/")) {
        ignoreRequest(socket, "400 Bad Request");
        return;
    }
    const QByteArray method = parts.at(0);
    const QUrl target = QUrl::fromEncoded(parts.at(1));
    // Kept encoded so that an escaped separator stays inside its value: "state=a%26b" remains one
    // item.
    const QUrlQuery query(target.query(QUrl::FullyEncoded));
    if (!isCallback(method, target.path(), query)) {
        ignoreRequest(socket, "404 Not Found");
        return;
    }

    connection.idle->stop();
    // Set before settle(), whose dropIdleSockets() would otherwise abort this socket too.
    _requestSocket = socket;
    _result.method = method;
    _result.query = query;
    settle(Outcome::request);
}

void OAuthLoopbackReceiver::respond(bool success)
{
    if (success) {
        respondWithPage(successPage());
        return;
    }
    QTcpSocket *socket = _requestSocket;
    // Cleared before closeListener(), which aborts whatever _requestSocket still holds and would
    // cut off the answer.
    _requestSocket = nullptr;
    if (socket) {
        socket->disconnect(this);
        answerAndClose(socket, emptyAnswer("500 Internal Server Error"));
    }
    closeListener();
}

void OAuthLoopbackReceiver::respondWithPage(const QByteArray &html)
{
    QTcpSocket *socket = _requestSocket;
    _requestSocket = nullptr;
    if (socket) {
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: "
                                 + QByteArray::number(html.size()) + "\r\nConnection: close\r\n\r\n" + html;
        socket->disconnect(this);
        answerAndClose(socket, reply);
    }
    closeListener();
}

// Also run by the destructor, so a callback that was never answered is aborted here. It doesn't
// settle the wait.
void OAuthLoopbackReceiver::closeListener()
{
    _timer->stop();
    _server->close();
    dropIdleSockets();
    if (_requestSocket) {
        _requestSocket->abort();
        _requestSocket = nullptr;
    }
}

// Clearing the table also removes the request socket's entry; from then on _requestSocket alone
// refers to it.
void OAuthLoopbackReceiver::dropIdleSockets()
{
    const auto sockets = _connections.keys();
    for (QTcpSocket *socket : sockets) {
        if (socket == _requestSocket)
            continue;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    _connections.clear();
}

QByteArray OAuthLoopbackReceiver::successPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Authorization successful.</title></head>\n"
        "<body><h2 style=\"text-align: center\">Application has successfully obtained access credentials</h2>\n"
        "<p style=\"text-align: center\">This window can be closed now.</p></body></html>\n");
}
