#include "local_http_adapter.h"
#include "utils/http_request_head.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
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
// the limit gets 413, a body of unknown length 411, an unreadable length or
// a second Host 400, an endless head 431; then the connection closes. It
// peeks at each chunk just before the server reads it, so it is connected to
// readyRead first. It also keeps each request's target as sent, and closes
// the connection when no complete request has come for the idle limit.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, qint64 maxBody, int idleMs, quint64 activity)
        : QObject(socket)
        , _socket(socket)
        , _stream(maxBody, kMaxHeadBytes)
        , _lastActive(activity)
    {
        setObjectName(QString::fromLatin1(kName));
        _stream.setKeepTargets(true);
        _idle.setSingleShot(true);
        _idle.setInterval(idleMs);
        connect(&_idle, &QTimer::timeout, this, [this] { _socket->abort(); });
        _idle.start();
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
    }

    static constexpr const char *kName = "zarvoConnectionGuard";

    static ConnectionGuard *of(QTcpSocket *socket)
    {
        return socket ? static_cast<ConnectionGuard *>(socket->findChild<QObject *>(QString::fromLatin1(kName),
                                                                                   Qt::FindDirectChildrenOnly))
                      : nullptr;
    }

    QTcpSocket *socket() const { return _socket; }
    quint64 lastActive() const { return _lastActive; }
    // The target of the oldest request not yet handled.
    QByteArray takeTarget()
    {
        _targets += _stream.takeTargets();
        return _targets.isEmpty() ? QByteArray() : _targets.takeFirst();
    }
    void touch(quint64 activity) { _lastActive = activity; }
    std::function<quint64()> nextActivity;

private:
    void onReadyRead()
    {
        const qint64 before = _stream.completed();
        if (const int refusal = _stream.feed(_socket->peek(_socket->bytesAvailable()))) {
            refuse(refusal);
            return;
        }
        // Only a whole request counts as activity: a byte now and then must
        // not keep a half-sent request open.
        if (_stream.completed() != before) {
            _idle.start();
            if (nextActivity)
                _lastActive = nextActivity();
        }
    }

    void refuse(int status)
    {
        _idle.stop();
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
    QTimer _idle;
    QList<QByteArray> _targets;
    quint64 _lastActive;
};

class LimitedServer : public QTcpServer
{
public:
    LimitedServer(qint64 maxBody, LocalHttpLimits limits)
        : _maxBody(maxBody)
        , _limits(limits)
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
        _open.removeAll(nullptr);
        // Full: the connection idle the longest makes room, so that idle ones
        // can never lock a local tool out.
        while (!_open.isEmpty() && _open.size() >= qMax(1, _limits.maxConnections)) {
            const auto oldest = std::min_element(_open.begin(), _open.end(), [](const auto &a, const auto &b) {
                return a->lastActive() < b->lastActive();
            });
            QTcpSocket *victim = (*oldest)->socket();
            _open.erase(oldest);
            victim->abort();
        }
        auto *guard = new ConnectionGuard(socket, _maxBody, _limits.idleMs, ++_activity);
        guard->nextActivity = [this] { return ++_activity; };
        _open.append(guard);
        addPendingConnection(socket);
    }

private:
    qint64 _maxBody;
    LocalHttpLimits _limits;
    QList<QPointer<ConnectionGuard>> _open;
    quint64 _activity = 0;
};

// The path of a request target as sent: origin form "/a?b" gives "/a"; the
// absolute form "http://h:1/a?b" gives "/a" too.
QString rawPath(const QByteArray &target)
{
    QByteArray path = target;
    if (!path.startsWith('/')) {
        const qsizetype scheme = path.indexOf("://");
        if (scheme > 0) {
            const qsizetype slash = path.indexOf('/', scheme + 3);
            path = slash < 0 ? QByteArrayLiteral("/") : path.mid(slash);
        }
    }
    const qsizetype end = path.indexOf('?');
    if (end >= 0)
        path.truncate(end);
    const qsizetype fragment = path.indexOf('#');
    if (fragment >= 0)
        path.truncate(fragment);
    return QString::fromLatin1(path);
}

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

LocalHttpAdapter::LocalHttpAdapter(LocalHttpHandler handler, qint64 maxBodyBytes, LocalHttpLimits limits,
                                   QObject *parent)
    : QObject(parent)
    , _handler(std::move(handler))
    , _maxBodyBytes(maxBodyBytes)
    , _limits(limits)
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
    auto tcp = std::make_unique<LimitedServer>(_maxBodyBytes, _limits);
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
    // Requests on one connection are answered in order, so the oldest target
    // the guard read is this request's.
    ConnectionGuard *guard = ConnectionGuard::of(responder.socket());
    const QByteArray target = guard ? guard->takeTarget() : QByteArray();
    const QString path = target.isEmpty() ? incoming.url().path(QUrl::FullyEncoded) : rawPath(target);
    const LocalHttpRequest request{methodName(incoming.method()), path, incoming.query(), incoming.headers(),
                                   incoming.body()};
    const LocalHttpResponse response = _handler(request);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            responder.writeHeader(name, value);
    }
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}
