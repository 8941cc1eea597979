/*
 * Carries bytes between connections made inside a child's network and a fixed port outside it.
 * LoopbackRelay::add wraps a listening descriptor in a server, accept turns each incoming socket
 * into a Joint, and the Joint connects outwards and copies both ways until both ends are finished,
 * then deletes itself. Everything is driven by socket signals and needs a running event loop. The
 * joints share the relay's _open counter, which limits how many exist at once.
 */
#include "platform/loopback_relay.h"

#include "utils/log.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <fcntl.h>
#include <unistd.h>

namespace {

// What one side may hold unsent before the other side is read no further:
// a slow reader slows the writer instead of filling our memory.
constexpr qint64 kHeld = 1 << 20;
constexpr qint64 kChunk = 64 * 1024;

// One connection: the child's end inside its network and ours to the port.
class Joint : public QObject
{
public:
    // Takes over the accepted socket, which until now belonged to its server, and starts
    // connecting to the port. It counts as open from here until it is destroyed, so connecting and
    // closing joints count too.
    Joint(QTcpSocket *inner, const LoopbackPort &peer, int *open, QObject *parent)
        : QObject(parent)
        , _inner(inner)
        , _outer(new QTcpSocket(this))
        , _open(open)
    {
        ++*_open;
        _inner->setParent(this);
        _inner->setReadBufferSize(kHeld);
        _outer->setReadBufferSize(kHeld);
        // Every event that can unblock a direction calls pump for it: new data on the source, or
        // bytes written by the target, which makes room again. Without the bytesWritten handlers a
        // copy stopped at the limit could stay stopped.
        connect(_inner, &QTcpSocket::readyRead, this, [this] { pump(_inner, _outer); });
        connect(_outer, &QTcpSocket::readyRead, this, [this] { pump(_outer, _inner); });
        connect(_outer, &QTcpSocket::connected, this, [this] {
            _connected = true;
            pump(_inner, _outer);
        });
        connect(_inner, &QTcpSocket::bytesWritten, this, [this] { pump(_outer, _inner); });
        connect(_outer, &QTcpSocket::bytesWritten, this, [this] { pump(_inner, _outer); });
        connect(_inner, &QTcpSocket::disconnected, this, [this] {
            _innerGone = true;
            // The child left before the port answered: the attempt is dropped, along with anything
            // the child had sent.
            if (!_connected)
                _outer->abort();
            pump(_inner, _outer);
        });
        connect(_outer, &QTcpSocket::disconnected, this, [this] {
            _outerGone = true;
            pump(_outer, _inner);
        });
        // Matters only before the connection is made; later errors that end it are handled by the
        // disconnected signal. The flag is set before abort() because that can emit disconnected
        // at once and run the inner socket's handler inside this one.
        connect(_outer, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            // The port does not answer: the child sees its connection end.
            if (!_connected) {
                _outerGone = true;
                _inner->abort();
                _innerGone = true;
                settle();
            }
        });
        _outer->connectToHost(QHostAddress(peer.address), peer.port);
    }
    ~Joint() override { --*_open; }

private:
    // Copies what it can from one side to the other, then passes on an ended side and checks
    // whether the joint is finished. Before the outer socket is connected nothing is copied, and
    // the child's data waits in the inner socket.
    void pump(QTcpSocket *from, QTcpSocket *to)
    {
        if (_connected) {
            // The limit is checked before each chunk, so the target can hold a little more than
            // kHeld: with 1,048,575 bytes waiting, one more chunk of 65,536 still goes in, making
            // 1,114,111.
            while (from->bytesAvailable() > 0 && to->bytesToWrite() < kHeld
                   && to->state() == QAbstractSocket::ConnectedState)
                to->write(from->read(kChunk));
        }
        // A side that has ended is passed on once all it sent is on its way:
        // the other's close waits for what it still has to write.
        if (_outerGone && _outer->bytesAvailable() == 0 && !_innerClosed) {
            _innerClosed = true;
            _inner->disconnectFromHost();
        }
        if (_innerGone && _inner->bytesAvailable() == 0 && !_outerClosed && _connected) {
            _outerClosed = true;
            _outer->disconnectFromHost();
        }
        settle();
    }
    void settle()
    {
        const bool innerDone = _innerGone || _inner->state() == QAbstractSocket::UnconnectedState;
        const bool outerDone = _outerGone || _outer->state() == QAbstractSocket::UnconnectedState;
        if (innerDone && outerDone && !_ending) {
            // Several handlers can get here for the same ending, so the flag keeps it to one
            // request. Deletion is deferred because this runs inside signals of the sockets the
            // joint owns.
            _ending = true;
            deleteLater();
        }
    }

    QTcpSocket *_inner;
    QTcpSocket *_outer;
    // Points at the relay's counter, so a joint must be destroyed before the relay's members are.
    int *_open;
    bool _connected = false;
    // "Gone" means the side has disconnected; "closed" means this joint has asked it to, which
    // happens once per side.
    bool _innerGone = false;
    bool _outerGone = false;
    bool _innerClosed = false;
    bool _outerClosed = false;
    bool _ending = false;
};

} // namespace

LoopbackRelay::LoopbackRelay(QObject *parent)
    : QObject(parent)
{
}

LoopbackRelay::~LoopbackRelay()
{
    // The joints go with their sockets before the servers' descriptors.
    const QList<QObject *> kids = children();
    for (QObject *kid : kids) {
        if (!qobject_cast<QTcpServer *>(kid))
            delete kid;
    }
}

// Owns the descriptor from the call on, whatever the outcome: each failure path closes it, so the
// caller must not.
bool LoopbackRelay::add(int listeningFd, const LoopbackPort &peer)
{
    const int flags = ::fcntl(listeningFd, F_GETFL);
    // The server works from the event loop, where a blocking accept could hold up everything else.
    // The other flags are kept.
    if (flags < 0 || ::fcntl(listeningFd, F_SETFL, flags | O_NONBLOCK) != 0) {
        ::close(listeningFd);
        return false;
    }
    auto *server = new QTcpServer(this);
    server->setMaxPendingConnections(maxConnections);
    if (!server->setSocketDescriptor(listeningFd)) {
        zlog("Sandbox", QStringLiteral("loopback relay for port %1 cannot listen: %2").arg(peer.port).arg(server->errorString()));
        ::close(listeningFd);
        delete server;
        return false;
    }
    // The peer is captured by value, which ties this server to its one port for good.
    connect(server, &QTcpServer::newConnection, this, [this, server, peer] { accept(server, peer); });
    _servers.append(server);
    return true;
}

void LoopbackRelay::accept(QTcpServer *server, const LoopbackPort &peer)
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (server->hasPendingConnections()) {
        QTcpSocket *inner = server->nextPendingConnection();
        if (!inner)
            break;
        if (_open >= maxConnections) {
            inner->abort();
            inner->deleteLater();
            continue;
        }
        // Not kept anywhere: the joint deletes itself when done, or goes with the relay, its
        // parent.
        new Joint(inner, peer, &_open, this);
    }
}
