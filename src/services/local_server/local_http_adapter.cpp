#include "local_http_adapter.h"
#include "utils/http_request_head.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <optional>

#include <sys/socket.h>

namespace {

// The longest request line plus headers waited for.
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// How long a refused connection stays open for its client to read the answer.
constexpr int kRefusedLingerMs = 5000;

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

// Reads along with the HTTP server on one connection and refuses a request
// from its head, before the server buffers its body: a Content-Length over
// the limit gets 413, a body of unknown length 411, an unreadable length 400,
// an endless head 431; then the connection closes. It peeks at each chunk
// just before the server reads it, so it is connected to readyRead first.
class BodyLimit : public QObject
{
public:
    BodyLimit(QTcpSocket *socket, qint64 maxBody)
        : QObject(socket)
        , _socket(socket)
        , _stream(maxBody, kMaxHeadBytes)
    {
        connect(socket, &QTcpSocket::readyRead, this, &BodyLimit::onReadyRead);
    }

private:
    void onReadyRead()
    {
        if (const int refusal = _stream.feed(_socket->peek(_socket->bytesAvailable())))
            refuse(refusal);
    }

    void refuse(int status)
    {
        // The server must not parse what follows: cut it off and answer in its place.
        QObject::disconnect(_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        if (_socket->isTransactionStarted())
            _socket->commitTransaction();
        // Whatever else arrives is dropped unread; closing with unread bytes
        // would reset the connection and could lose the answer.
        const auto drop = [this] { _socket->skip(_socket->bytesAvailable()); };
        connect(_socket, &QTcpSocket::readyRead, this, drop);
        drop();
        _socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + HttpRequestHead::reasonPhrase(status)
                       + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        const auto endWriting = [this] {
            if (_socket->bytesToWrite() == 0 && _socket->state() == QAbstractSocket::ConnectedState)
                ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
        };
        connect(_socket, &QTcpSocket::bytesWritten, this, endWriting);
        _socket->flush();
        endWriting();
        QTimer::singleShot(kRefusedLingerMs, this, [this] { _socket->abort(); });
    }

    QTcpSocket *_socket;
    HttpRequestHead::Stream _stream;
};

class LimitedServer : public QTcpServer
{
public:
    explicit LimitedServer(qint64 maxBody)
        : _maxBody(maxBody)
    {
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        new BodyLimit(socket, _maxBody);
        addPendingConnection(socket);
    }

private:
    qint64 _maxBody;
};

} // namespace

QByteArray LocalHttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool LocalHttpRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

LocalHttpAdapter::LocalHttpAdapter(LocalHttpHandler handler, qint64 maxBodyBytes, QObject *parent)
    : QObject(parent)
    , _handler(std::move(handler))
    , _maxBodyBytes(maxBodyBytes)
    , _server(std::make_unique<QHttpServer>())
{
    // No QHttpServer routes: every request reaches the missing handler and
    // the service routes it itself.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        onRequest(request, std::move(responder));
    });
}

LocalHttpAdapter::~LocalHttpAdapter() = default;

bool LocalHttpAdapter::listen(quint16 port)
{
    if (_tcp) {
        _error = QStringLiteral("already listening");
        return false;
    }
    auto tcp = std::make_unique<LimitedServer>(_maxBodyBytes);
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        _error = tcp->errorString();
        return false;
    }
    _tcp = tcp.release();
    _server->bind(_tcp); // takes ownership
    return true;
}

quint16 LocalHttpAdapter::port() const
{
    return _tcp ? _tcp->serverPort() : 0;
}

void LocalHttpAdapter::onRequest(const QHttpServerRequest &incoming, QHttpServerResponder &&responder)
{
    const LocalHttpRequest request{methodName(incoming.method()), incoming.url().path(QUrl::FullyEncoded),
                                   incoming.query(), incoming.headers(), incoming.body()};
    const LocalHttpResponse response = _handler(request);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            responder.writeHeader(name, value);
    }
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}
