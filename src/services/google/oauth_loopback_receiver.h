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
// resolve elsewhere) and waits for the callback: a GET whose "state" query
// value is the flow's state. Any other request (another path, a wrong or
// missing state, another method, garbage, an oversized header) is answered
// with an error status, closed and ignored, so no other local process can end
// the sign-in; a connection that stays silent past the idle limit is closed,
// and when all places are taken the connection silent the longest makes room
// for the new one, so spare or half-sent connections cannot crowd the browser
// out. The
// callback stops the listener at once and is answered when the caller says
// how the flow ended.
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
    // The state the callback must carry; no request is the callback before it is set.
    void setExpectedState(const QByteArray &state) { _expectedState = state; }
    // For flows whose callback has its own path: a GET of that path is the
    // callback whatever state it carries (the caller compares it with
    // sameState and decides), and every other path gets 404 while the wait
    // goes on.
    void setCallbackPath(const QString &path) { _callbackPath = path; }
    // Compared without telling, by timing, how much of it was right.
    static bool sameState(const QByteArray &received, const QByteArray &expected);

    // How long a connection may stay silent before it is closed; tests shorten it.
    static std::chrono::milliseconds &connectionIdleLimit();
    // A redirect carries a short query; a larger request head is not our callback.
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    // Connections open at one time (a browser opens a few spare ones).
    static constexpr int kMaxConnections = 8;
    QString errorString() const { return _error; }
    quint16 port() const;
    // http://127.0.0.1:PORT, without a path.
    QUrl redirectUri() const;

    // The callback, or the end of the wait (timeout, cancel()).
    QCoro::Task<Result> waitForRequest(std::chrono::milliseconds timeout);
    void cancel();

    // Answers the received request (the success page, or 500 without a
    // body) and closes the listener. Also closes when no request came.
    void respond(bool success);
    // Answers the received request with this page (200, HTML) and closes the listener.
    void respondWithPage(const QByteArray &html);

    // The page the browser shows after a successful sign-in.
    static QByteArray successPage();

Q_SIGNALS:
    void settled();

private:
    struct Connection
    {
        QByteArray buffer;
        QTimer *idle = nullptr; // owned by the socket
        quint64 lastActive = 0; // from _activity: larger is more recent
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    bool isCallback(const QByteArray &method, const QString &path, const QUrlQuery &query) const;
    // Answers a request that is not the callback, closes its connection and
    // forgets it; the listener goes on waiting.
    void ignoreRequest(QTcpSocket *socket, const QByteArray &status);
    void dropConnection(QTcpSocket *socket);
    // The connection that has been silent the longest.
    QTcpSocket *longestIdle() const;
    void settle(Outcome outcome);
    void closeListener();
    // Every connection but the one that brought the request.
    void dropIdleSockets();

    QTcpServer *_server;
    QTimer *_timer;
    QString _error;
    QByteArray _expectedState;
    QString _callbackPath;
    QHash<QTcpSocket *, Connection> _connections;
    quint64 _activity = 0;
    QPointer<QTcpSocket> _requestSocket;
    bool _settled = false;
    Result _result;
};
