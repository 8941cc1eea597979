#pragma once

#include "utils/http_request_head.h"

#include <QByteArray>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// The largest request body the stand-in takes in. A full-state sync push of
// a large account (a thousand pages of 5 KB, JSON-escaped) stays well below it.
inline constexpr qint64 kMaxRequestBodyBytes = 16 * 1024 * 1024;
// The largest request line plus headers it waits for.
inline constexpr qsizetype kMaxRequestHeadBytes = 64 * 1024;

// Reads along with the HTTP server on one connection and refuses a request
// from its head alone, before the server buffers its body: a Content-Length
// over kMaxRequestBodyBytes gets 413, a body of unknown length (chunked) 411,
// an unreadable length 400, an endless head 431; then the connection closes.
// Requests are refused as their head arrives: a client that sends the next
// request before the answer to the previous one (pipelining, which the app's
// clients never do) may lose that answer with the connection.
// It peeks at each chunk of bytes just before the server reads the same chunk,
// so it must be connected to readyRead before the server is.
class RequestLimit : public QObject
{
public:
    explicit RequestLimit(QTcpSocket *socket);

private:
    void onReadyRead();
    void refuse(int status);

    QTcpSocket *_socket;
    HttpRequestHead::Stream _stream{kMaxRequestBodyBytes, kMaxRequestHeadBytes};
};

// A TCP server whose every connection gets a RequestLimit before anyone else
// sees it.
class LimitedTcpServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr handle) override;
};
