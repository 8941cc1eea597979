#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;

// One request of the loopback API, as plain values.
struct LocalHttpRequest
{
    QByteArray method; // upper case: "GET", "POST", ...
    QString path;      // as it arrived: not percent-decoded, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // First header with this name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

struct LocalHttpResponse
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers; // Content-Length is set by the adapter
    QByteArray body;
};

using LocalHttpHandler = std::function<LocalHttpResponse(const LocalHttpRequest &)>;

// How long and how many connections are kept; tests shorten them.
struct LocalHttpLimits
{
    // A connection that brings no complete request for this long is closed:
    // spare and half-sent connections cannot hold descriptors for ever.
    int idleMs = 10'000;
    // Open at one time. Past it a newcomer takes the place of the one idle
    // the longest; one that is reading a request, or answering it, is never
    // cut for room: while every open one is busy, newcomers wait, accepted
    // but unread, until one is done.
    int maxConnections = 64;
    // Newcomers that wait at most; past that the one waiting longest without
    // having sent a whole request, once it has waited headerMsWhenFull, is
    // closed unread (the newest, when all have sent theirs); until one has,
    // no more are taken in.
    int maxWaiting = 256;
    // A connection that has brought no request yet makes room only after
    // this long: its client may be about to send one. When the newcomer next
    // in line has its whole request in, headerMsWhenFull if that is shorter.
    int firstRequestGraceMs = 2000;
    // A request must be in whole (its head and the body the head announces)
    // this long after its first byte, or it is answered 408 and its
    // connection closes: a request still arriving is not yet being served,
    // and a client that stops half-way must not hold a place for the whole
    // idle time. Loopback clients send a request in one go.
    int headerMs = 3000;
    // While newcomers wait, a request still arriving after this long gives
    // its place up the same way, the one arriving longest first. Every
    // loopback client has the same address, so places are shared per
    // connection: one program holding many half-sent requests loses them to
    // the clients that wait. Those with a whole request in go first, in the
    // order they came.
    int headerMsWhenFull = 500;
};

// Connections served and connections waiting for room.
struct LocalHttpConnectionCounts
{
    int open = 0;
    int waiting = 0;
};

// The only place the loopback API touches QHttpServer, whose handler
// signatures change after 6.4. Binds 127.0.0.1 only. A request whose body
// would exceed maxBodyBytes is refused with 413 from its head alone, before
// the body is read; one with two Host headers with 400. The handler gets the
// path exactly as the request line carried it (QUrl would decode "%31" to
// "1" before any route could see it). A request that asks for the close
// ("Connection: close", or HTTP/1.0 without keep-alive) gets its answer, then
// the end of the connection.
class LocalHttpAdapter : public QObject
{
public:
    LocalHttpAdapter(LocalHttpHandler handler, qint64 maxBodyBytes, LocalHttpLimits limits = {},
                     QObject *parent = nullptr);
    ~LocalHttpAdapter() override;

    bool listen(quint16 port);
    quint16 port() const;
    LocalHttpConnectionCounts connectionCounts() const;
    QString errorString() const { return _error; }

private:
    void onRequest(const QHttpServerRequest &request, QHttpServerResponder &&responder);

    LocalHttpHandler _handler;
    qint64 _maxBodyBytes;
    LocalHttpLimits _limits;
    std::unique_ptr<QHttpServer> _server;
    QTcpServer *_tcp = nullptr; // owned by _server once bound
    QString _error;
};
