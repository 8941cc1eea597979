#include "request_limits.h"

#include "utils/http_request_head.h"
#include "utils/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#include <sys/socket.h>

namespace {

// How long a refused connection stays open for its client to read the answer.
constexpr int kRefusedLingerMs = 5000;

QString refusalText(int status)
{
    switch (status) {
    case 411:
        return QStringLiteral("a request body needs a Content-Length");
    case 413:
        return QStringLiteral("request body over %1 bytes").arg(kMaxRequestBodyBytes);
    case 431:
        return QStringLiteral("request head over %1 bytes").arg(kMaxRequestHeadBytes);
    }
    return QStringLiteral("unreadable Content-Length");
}


} // namespace

RequestLimit::RequestLimit(QTcpSocket *socket)
    : QObject(socket)
    , _socket(socket)
{
    connect(socket, &QTcpSocket::readyRead, this, &RequestLimit::onReadyRead);
}

void RequestLimit::onReadyRead()
{
    // The server reads everything that is there right after this, so each
    // byte passes here exactly once.
    if (const int refusal = _stream.feed(_socket->peek(_socket->bytesAvailable())))
        refuse(refusal);
}

void RequestLimit::refuse(int status)
{
    // The server must not parse what follows: cut it off from this
    // connection and answer in its place.
    QObject::disconnect(_socket, &QTcpSocket::readyRead, nullptr, nullptr);
    if (_socket->isTransactionStarted())
        _socket->commitTransaction();
    // Whatever else the client sends is read and dropped, never kept: closing
    // with unread bytes would reset the connection, and a client could lose
    // the answer to the reset.
    const auto drop = [this] { _socket->skip(_socket->bytesAvailable()); };
    connect(_socket, &QTcpSocket::readyRead, this, drop);
    drop();

    const QString text = refusalText(status);
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("error"), text}}).toJson(QJsonDocument::Compact);
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + HttpRequestHead::reasonPhrase(status) + "\r\n";
    answer += "Content-Type: application/json\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size())
              + "\r\n\r\n" + body;
    _socket->write(answer);
    zlog("DevServer", QStringLiteral("request refused with %1: %2").arg(status).arg(text));

    // Once the answer is out, this side says it is done; the client closes.
    const auto endWriting = [this] {
        if (_socket->bytesToWrite() == 0 && _socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
    };
    connect(_socket, &QTcpSocket::bytesWritten, this, endWriting);
    _socket->flush();
    endWriting();
    // A client that never closes is cut off.
    QTimer::singleShot(kRefusedLingerMs, this, [this] { _socket->abort(); });
}

void LimitedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    new RequestLimit(socket);
    addPendingConnection(socket);
}
