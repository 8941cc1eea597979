#pragma once

#include "platform/process_runner.h"

#include <QList>
#include <QObject>

class QTcpServer;

// The loopback ports a sandboxed child may reach, and nothing else of this
// machine's loopback: each takes a listening socket made inside the child's
// own network, at the port's address there, and joins every connection it
// accepts to that same port on this machine's loopback. Whatever the child
// sends, it can ask for no other port: the relay connects to the one it was
// made for.
class LoopbackRelay : public QObject
{
    Q_OBJECT
public:
    // Connections open at once through one relay; more wait in the listening
    // socket's queue.
    static inline int maxConnections = 64;

    explicit LoopbackRelay(QObject *parent = nullptr);
    ~LoopbackRelay() override;

    // Takes the listening descriptor (closed with the relay). False when it
    // cannot be used; it is closed then.
    bool add(int listeningFd, const LoopbackPort &peer);
    // Connections open now, for tests.
    int openConnections() const { return _open; }

private:
    void accept(QTcpServer *server, const LoopbackPort &peer);

    QList<QTcpServer *> _servers;
    int _open = 0;
};
