#include "local_http_adapter.h"
#include "utils/http_request_head.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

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
// readyRead first. It also keeps each request's target as sent, closes the
// connection after an answer when the client asked for that, and closes it
// when no complete request has come for the idle limit.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket *socket, qint64 maxBody, int idleMs, int headerMs, quint64 activity)
        : QObject(socket)
        , _socket(socket)
        , _stream(maxBody, kMaxHeadBytes)
        , _lastActive(activity)
    {
        setObjectName(QString::fromLatin1(kName));
        _stream.setKeepTargets(true);
        _idle.setSingleShot(true);
        _idle.setInterval(idleMs);
        connect(&_idle, &QTimer::timeout, this, &ConnectionGuard::onIdleTimeout);
        _idle.start();
        _header.setSingleShot(true);
        _header.setInterval(headerMs);
        connect(&_header, &QTimer::timeout, this, &ConnectionGuard::requestTimedOut);
        _opened.start();
        _linger.setSingleShot(true);
        _linger.setInterval(kRefusedLingerMs);
        connect(&_linger, &QTimer::timeout, this, [this] { _socket->abort(); });
        connect(socket, &QTcpSocket::readyRead, this, &ConnectionGuard::onReadyRead);
        connect(socket, &QTcpSocket::bytesWritten, this, &ConnectionGuard::onBytesWritten);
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
    // The head of the oldest request not yet handled.
    HttpRequestHead::Stream::Target takeTarget()
    {
        _targets += _stream.takeTargets();
        return _targets.isEmpty() ? HttpRequestHead::Stream::Target{} : _targets.takeFirst();
    }
    // Whether the answer being written is the connection's last.
    bool closing() const { return _phase != Phase::Open || _closeAfterAnswer; }

    // An answer has been handed to the socket. When it is the last, the
    // connection closes once the HTTP server has returned from the request
    // (it still holds the socket until then) and the answer is out.
    void answered(bool last)
    {
        ++_answered;
        if (!last || _closeAfterAnswer)
            return;
        _closeAfterAnswer = true;
        QMetaObject::invokeMethod(this, &ConnectionGuard::endAfterAnswer, Qt::QueuedConnection);
    }

    // Nothing of a request is on its way in, every request has its answer
    // and nothing of an answer is left to send: closing it now cuts no
    // request. Bytes the system holds unread count as a request on its way.
    bool isIdle() const
    {
        if (_phase != Phase::Open || _closeAfterAnswer || _stream.midRequest() || _stream.completed() > _answered
            || _socket->bytesToWrite() > 0 || _socket->bytesAvailable() > 0
            || _socket->state() != QAbstractSocket::ConnectedState)
            return false;
        int unread = 0;
        return ::ioctl(int(_socket->socketDescriptor()), FIONREAD, &unread) == 0 && unread == 0;
    }
    // Its last answer has left and its sending side is shut: the client has
    // all of it, and closing it now takes nothing from anybody.
    bool isDone() const { return _phase == Phase::Lingering; }
    // How long the request on its way in has been arriving; -1 when none is.
    qint64 arrivingFor() const
    {
        return _phase == Phase::Open && _arriving.isValid() ? _arriving.elapsed() : -1;
    }

    // The request on its way in took too long: it is answered 408 and the
    // connection ends, so its place is free once the answer is out. Nothing
    // of it has reached a handler.
    void requestTimedOut()
    {
        if (arrivingFor() < 0)
            return;
        _arriving.invalidate();
        refuse(408);
    }

    // How much longer a connection that has brought no request yet is kept
    // from making room: its client connected to send one, which may still
    // be on its way. 0 once it has brought one, or the time is up.
    qint64 firstRequestGraceLeft(int graceMs) const
    {
        return _stream.completed() > 0 ? 0 : qMax<qint64>(0, graceMs - _opened.elapsed());
    }

    std::function<quint64()> nextActivity;
    // Called when the connection has become idle or done, so that one
    // waiting for room can have its place.
    std::function<void()> becameFree;

private:
    enum class Phase { Open, Closing, Lingering };

    void onReadyRead()
    {
        if (closing()) {
            drop();
            return;
        }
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
        // The time a request may take to arrive runs from its first byte,
        // whatever comes after; while it runs the idle time does not, so a
        // request begun late in the idle time is not cut half-way.
        if (!_stream.midRequest()) {
            _arriving.invalidate();
            _header.stop();
        } else if (_stream.completed() != before || !_arriving.isValid()) {
            _arriving.start();
            _header.start();
            _idle.stop();
        }
    }

    void onBytesWritten(qint64 bytes)
    {
        _written += bytes;
        if (_phase == Phase::Closing)
            shutWhenSent();
        else if (becameFree && isIdle())
            becameFree();
    }

    // A client that takes in nothing of its answer for the idle time is as
    // good as gone; one still reading it is not idle.
    void onIdleTimeout()
    {
        if (_socket->bytesToWrite() > 0 && _written != _writtenAtLastTimeout) {
            _writtenAtLastTimeout = _written;
            _idle.start();
            return;
        }
        _socket->abort();
    }

    // What the client sends after its last request is dropped unread:
    // closing with unread bytes would reset the connection and could lose
    // the answer.
    void drop()
    {
        if (_socket->isTransactionStarted())
            _socket->commitTransaction();
        _socket->skip(_socket->bytesAvailable());
    }

    void refuse(int status)
    {
        // The server must not parse what follows: cut it off and answer in its place.
        QObject::disconnect(_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(_socket, &QTcpSocket::readyRead, this, &ConnectionGuard::drop);
        drop();
        _socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + HttpRequestHead::reasonPhrase(status)
                       + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        endAfterAnswer();
    }

    void endAfterAnswer()
    {
        if (_phase != Phase::Open)
            return;
        _phase = Phase::Closing;
        drop();
        _socket->flush();
        shutWhenSent();
    }

    // The sending side is shut once the answer is out, so the client reads
    // the end right after it; the connection goes when the client closes its
    // side, or after a grace time.
    void shutWhenSent()
    {
        if (_phase != Phase::Closing || _socket->bytesToWrite() > 0)
            return;
        if (_socket->state() == QAbstractSocket::ConnectedState)
            ::shutdown(int(_socket->socketDescriptor()), SHUT_WR);
        _phase = Phase::Lingering;
        _idle.stop();
        _header.stop();
        _linger.start();
        if (becameFree)
            becameFree();
    }

    QTcpSocket *_socket;
    HttpRequestHead::Stream _stream;
    QTimer _idle;
    QTimer _header;
    QTimer _linger;
    QElapsedTimer _opened;
    QElapsedTimer _arriving;
    QList<HttpRequestHead::Stream::Target> _targets;
    quint64 _lastActive;
    qint64 _answered = 0;
    qint64 _written = 0;
    qint64 _writtenAtLastTimeout = 0;
    bool _closeAfterAnswer = false;
    Phase _phase = Phase::Open;
};

// Takes connections up to the limit. Past it a newcomer waits, accepted but
// unread, until a connection is idle or done and can make room: one that is
// answering, or reading a request within its time, is never cut for a
// newcomer. Waiting newcomers whose request is already in whole go first, in
// the order they came; the rest follow in theirs. On loopback every client
// has the same address, so this is what keeps one program's crowd of silent
// or half-sent connections from standing between a tool and its answer.
class LimitedServer : public QTcpServer
{
public:
    LimitedServer(qint64 maxBody, LocalHttpLimits limits)
        : _maxBody(maxBody)
        , _limits(limits)
    {
        _graceOver.setSingleShot(true);
        connect(&_graceOver, &QTimer::timeout, this, [this] { admitWaiting(); });
    }

    ~LimitedServer() override
    {
        for (const Waiting &waiting : std::as_const(_waiting))
            ::close(int(waiting.handle));
    }

    LocalHttpConnectionCounts counts()
    {
        forgetClosed();
        return {int(_open.size()), int(_waiting.size())};
    }

protected:
    void incomingConnection(qintptr handle) override
    {
        Waiting waiting;
        waiting.handle = handle;
        waiting.since.start();
        _waiting.append(waiting);
        admitWaiting();
    }

private:
    int limit() const { return qMax(1, _limits.maxConnections); }

    // A connection that has ended holds no place, whether or not its socket
    // is gone yet.
    void forgetClosed()
    {
        _open.removeIf([](const QPointer<ConnectionGuard> &guard) {
            return !guard || guard->socket()->state() == QAbstractSocket::UnconnectedState;
        });
    }

    void admitWaiting()
    {
        forgetClosed();
        bool admitted = false;
        while (!_waiting.isEmpty()) {
            const qsizetype next = nextInLine();
            if (_open.size() >= limit() && !makeRoom(_waiting.at(next).ready))
                break;
            admitted = admit(_waiting.takeAt(next).handle) || admitted;
        }
        // Past the most that may wait, the one that has waited longest
        // without sending a whole request goes unread, once it has had the
        // time a request may take while others wait: a newcomer may not have
        // sent its own yet, and a crowd that reconnects the moment it is cut
        // must not push an honest client to the front of the line before its
        // request is in. Only when every one has sent a whole request, the
        // newest goes.
        const qint64 allowed = qMax(0, _limits.headerMsWhenFull);
        while (_waiting.size() > qMax(0, _limits.maxWaiting)) {
            std::optional<qsizetype> drop;
            bool youngOnesWait = false;
            for (qsizetype i = 0; i < _waiting.size(); ++i) {
                Waiting &waiting = _waiting[i];
                waiting.ready = waiting.ready || headArrived(waiting.handle);
                if (waiting.ready)
                    continue;
                const qint64 left = allowed - waiting.since.elapsed();
                if (left <= 0) {
                    drop = i;
                    break;
                }
                youngOnesWait = true;
            }
            if (!drop && youngOnesWait)
                break; // the young ones keep their time; nobody more comes in meanwhile
            ::close(int(_waiting.takeAt(drop.value_or(_waiting.size() - 1)).handle));
        }
        // Newcomers are taken in to be looked at while the wait has room, or
        // while one without a whole request has had its time and could give
        // its place up; past that the system's queue holds them.
        bool oneCanGiveWay = false;
        qint64 soonest = -1;
        for (const Waiting &waiting : std::as_const(_waiting)) {
            if (waiting.ready)
                continue;
            const qint64 left = allowed - waiting.since.elapsed();
            if (left <= 0)
                oneCanGiveWay = true;
            else
                soonest = soonest < 0 ? left : qMin(soonest, left);
        }
        if (_waiting.size() < qMax(0, _limits.maxWaiting) || oneCanGiveWay) {
            resumeAccepting();
        } else {
            pauseAccepting();
            if (soonest >= 0)
                lookAgainIn(soonest);
        }
        // Outside the accept loop nobody else tells the HTTP server.
        if (admitted)
            emit newConnection();
    }

    // Whether a whole request head has come on a waiting connection, read
    // without taking it: the HTTP server reads it once the connection is in.
    static bool headArrived(qintptr handle)
    {
        char head[8192];
        const ssize_t got = ::recv(int(handle), head, sizeof head, MSG_PEEK | MSG_DONTWAIT);
        return got > 0 && QByteArrayView(head, got).contains("\r\n\r\n");
    }

    // The first waiting connection whose request is in whole, else the first.
    qsizetype nextInLine()
    {
        for (qsizetype i = 0; i < _waiting.size(); ++i) {
            Waiting &waiting = _waiting[i];
            waiting.ready = waiting.ready || headArrived(waiting.handle);
            if (waiting.ready)
                return i;
        }
        return 0;
    }

    bool admit(qintptr handle)
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            ::close(int(handle));
            delete socket;
            return false;
        }
        auto *guard = new ConnectionGuard(socket, _maxBody, _limits.idleMs, _limits.headerMs, ++_activity);
        guard->nextActivity = [this] { return ++_activity; };
        guard->becameFree = [this] { admitLater(); };
        connect(guard, &QObject::destroyed, this, [this] { admitLater(); });
        _open.append(guard);
        addPendingConnection(socket);
        return true;
    }

    // Room is looked for once the event that freed it is over: a connection
    // is never closed from inside the handling of its own signals.
    void admitLater()
    {
        if (_waiting.isEmpty() || _admitQueued)
            return;
        _admitQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                _admitQueued = false;
                admitWaiting();
            },
            Qt::QueuedConnection);
    }

    // Closes one connection that can go without loss: first one whose last
    // answer is out, else the one idle the longest, else the one whose
    // request has been arriving the longest, past the time a request may take
    // while others wait (it gets 408). False when every open connection is
    // answering, new enough to be about to send its first request, or sending
    // one within that time; room is looked for again when the first of those
    // times is over.
    // A connection that has sent nothing gives way after the shorter time
    // too when the one waiting has a whole request ready to serve.
    bool makeRoom(bool readyWaits)
    {
        forgetClosed();
        const int graceMs = readyWaits ? qMin(_limits.firstRequestGraceMs, qMax(0, _limits.headerMsWhenFull))
                                       : _limits.firstRequestGraceMs;
        auto pick = _open.end();
        qint64 soonest = -1;
        for (auto it = _open.begin(); it != _open.end(); ++it) {
            if ((*it)->isDone()) {
                pick = it;
                break;
            }
            if (!(*it)->isIdle())
                continue;
            if (const qint64 left = (*it)->firstRequestGraceLeft(graceMs)) {
                soonest = soonest < 0 ? left : qMin(soonest, left);
                continue;
            }
            if (pick == _open.end() || (*it)->lastActive() < (*pick)->lastActive())
                pick = it;
        }
        if (pick == _open.end())
            return giveUpSlowestArrival(soonest);
        QTcpSocket *victim = (*pick)->socket();
        _open.erase(pick);
        victim->abort();
        return true;
    }

    // `soonest`: when a connection still within its first-request grace can
    // make room, -1 for none.
    bool giveUpSlowestArrival(qint64 soonest)
    {
        const qint64 allowed = qMax(0, _limits.headerMsWhenFull);
        auto pick = _open.end();
        qint64 longest = -1;
        for (auto it = _open.begin(); it != _open.end(); ++it) {
            const qint64 arriving = (*it)->arrivingFor();
            if (arriving > longest) {
                longest = arriving;
                pick = it;
            }
        }
        if (pick != _open.end() && longest >= allowed) {
            ConnectionGuard *slow = *pick;
            _open.erase(pick);
            // Out of the count, it stays only for its client to read the 408.
            slow->requestTimedOut();
            return true;
        }
        if (longest >= 0)
            soonest = soonest < 0 ? allowed - longest : qMin(soonest, allowed - longest);
        if (soonest >= 0)
            lookAgainIn(soonest);
        return false;
    }

    void lookAgainIn(qint64 ms)
    {
        if (!_graceOver.isActive() || _graceOver.remainingTime() > ms + 1)
            _graceOver.start(int(ms) + 1);
    }

    qint64 _maxBody;
    LocalHttpLimits _limits;
    QList<QPointer<ConnectionGuard>> _open;
    struct Waiting
    {
        qintptr handle = -1;
        bool ready = false; // a whole request head has come
        QElapsedTimer since;
    };
    QList<Waiting> _waiting;
    QTimer _graceOver;
    quint64 _activity = 0;
    bool _admitQueued = false;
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

LocalHttpConnectionCounts LocalHttpAdapter::connectionCounts() const
{
    return _tcp ? static_cast<LimitedServer *>(_tcp)->counts() : LocalHttpConnectionCounts{};
}

void LocalHttpAdapter::onRequest(const QHttpServerRequest &incoming, QHttpServerResponder &&responder)
{
    // Requests on one connection are answered in order, so the oldest target
    // the guard read is this request's.
    ConnectionGuard *guard = ConnectionGuard::of(responder.socket());
    const HttpRequestHead::Stream::Target head = guard ? guard->takeTarget() : HttpRequestHead::Stream::Target{};
    const QByteArray &target = head.target;
    const QString path = target.isEmpty() ? incoming.url().path(QUrl::FullyEncoded) : rawPath(target);
    const LocalHttpRequest request{methodName(incoming.method()), path, incoming.query(), incoming.headers(),
                                   incoming.body()};
    const LocalHttpResponse response = _handler(request);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            responder.writeHeader(name, value);
    }
    const bool last = head.closeAfter || (guard && guard->closing());
    if (last)
        responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    else if (head.http10)
        responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("keep-alive"));
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
    if (guard)
        guard->answered(last);
}
