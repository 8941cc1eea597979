#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

#include <qcoro/qcorotask.h>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The one-shot HTTP listener that receives the browser's redirect at the end
// of an OAuth consent. It binds 127.0.0.1 (never a host name, which may
// resolve elsewhere), takes the first complete request, stops listening at
// once and answers that request when the caller says how the flow ended.
// Connections that send nothing (browsers open spare ones) do not count.
class OAuthLoopbackReceiver : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { request, timedOut, cancelled };

    struct Result
    {
        Outcome outcome = Outcome::cancelled;
        QByteArray method; // empty when the request line could not be read
        QUrlQuery query;   // the query of the request target
    };

    explicit OAuthLoopbackReceiver(QObject *parent = nullptr);
    ~OAuthLoopbackReceiver() override;

    // Listens on 127.0.0.1 at a port the system picks.
    bool listen();
    QString errorString() const { return _error; }
    quint16 port() const;
    // http://127.0.0.1:PORT, without a path.
    QUrl redirectUri() const;

    // The first request, or the end of the wait (timeout, cancel()).
    QCoro::Task<Result> waitForRequest(std::chrono::milliseconds timeout);
    void cancel();

    // Answers the received request (the success page, or 500 without a
    // body) and closes the listener. Also closes when no request came.
    void respond(bool success);

    // The page the browser shows after a successful sign-in.
    static QByteArray successPage();

Q_SIGNALS:
    void settled();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void settle(Outcome outcome);
    void closeListener();
    // Every connection but the one that brought the request.
    void dropIdleSockets();

    QTcpServer *_server;
    QTimer *_timer;
    QString _error;
    QHash<QTcpSocket *, QByteArray> _buffers;
    QPointer<QTcpSocket> _requestSocket;
    bool _settled = false;
    Result _result;
};
