#include "services/google/oauth_loopback_receiver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace {

// A redirect carries a short query; anything larger is not our callback.
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
// Idle extra connections a browser may open while the page loads.
constexpr int kMaxConnections = 8;
// How long an answered socket may take to flush before it is dropped.
constexpr int kFlushGraceMs = 5000;

qsizetype headerEnd(const QByteArray &buffer)
{
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    if (crlf >= 0)
        return crlf;
    return buffer.indexOf("\n\n");
}

} // namespace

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

QCoro::Task<OAuthLoopbackReceiver::Result> OAuthLoopbackReceiver::waitForRequest(std::chrono::milliseconds timeout)
{
    if (!_settled) {
        QPointer<OAuthLoopbackReceiver> self(this);
        _timer->start(timeout);
        co_await qCoro(this, &OAuthLoopbackReceiver::settled);
        if (!self)
            co_return Result{};
    }
    co_return _result;
}

void OAuthLoopbackReceiver::cancel()
{
    settle(Outcome::cancelled);
}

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
        if (_settled || _buffers.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _buffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == _requestSocket)
                return;
            _buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void OAuthLoopbackReceiver::onReadyRead(QTcpSocket *socket)
{
    if (_settled || !_buffers.contains(socket))
        return;
    QByteArray &buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = headerEnd(buffer);
    if (end < 0 && buffer.size() <= kMaxRequestBytes)
        return;

    // The first complete (or oversized) request decides the flow.
    _requestSocket = socket;
    const QByteArray head = end < 0 ? QByteArray() : buffer.left(end);
    const qsizetype lineEnd = head.indexOf('\n');
    const QByteArray line = (lineEnd < 0 ? head : head.left(lineEnd)).trimmed();
    const QList<QByteArray> parts = line.split(' ');
    if (parts.size() == 3 && parts.at(2).startsWith("HTTP/")) {
        _result.method = parts.at(0);
        const QUrl target = QUrl::fromEncoded(parts.at(1));
        _result.query = QUrlQuery(target.query(QUrl::FullyEncoded));
    }
    settle(Outcome::request);
}

void OAuthLoopbackReceiver::respond(bool success)
{
    QTcpSocket *socket = _requestSocket;
    _requestSocket = nullptr;
    if (socket) {
        QByteArray reply;
        if (success) {
            const QByteArray body = successPage();
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=UTF-8\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        } else {
            reply = "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        }
        // The socket outlives this receiver until the answer is flushed, so
        // the browser never sees a reset instead of the page.
        socket->disconnect(this);
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kFlushGraceMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->write(reply);
        socket->disconnectFromHost();
    }
    closeListener();
}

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

void OAuthLoopbackReceiver::dropIdleSockets()
{
    const auto sockets = _buffers.keys();
    for (QTcpSocket *socket : sockets) {
        if (socket == _requestSocket)
            continue;
        socket->abort();
        socket->deleteLater();
    }
    _buffers.clear();
}

QByteArray OAuthLoopbackReceiver::successPage()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Authorization successful.</title></head>\n"
        "<body><h2 style=\"text-align: center\">Application has successfully obtained access credentials</h2>\n"
        "<p style=\"text-align: center\">This window can be closed now.</p></body></html>\n");
}
