#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class DevServer;
class QWebSocket;

// The realtime speech service as the stand-in plays it. The back-end route
// hands out short-lived session keys; the socket takes only those keys and
// plays scripted turns instead of a model.
//
//   POST /api/ai/realtime-token   bearer; {"voice", "instructions"} ->
//        {"ephemeralKey": "ek_...", "expiresAt": ISO}; a reply scripted under
//        "realtime-token" (reply_script.h) answers instead, for failures
//   GET  /v1/realtime?model=gpt-realtime   WebSocket; "Authorization: Bearer
//        <ephemeral key>" of this server, unexpired, else closed with 1008
//   POST /__control/realtime      (control servers only) {"action": "error",
//        "message": "..."} sends an error event, {"action": "close"} closes
//        every socket, {"action": "turn"} plays the next turn at once
//
// A turn is one reply scripted under "realtime" (one per turn, used up in
// order): {"events": [...]} sends those events as they are; otherwise it is
// described and expanded into the service's events:
//   {"speech": true,            speech started / stopped first
//    "userTranscript": "...",   the user's words, transcribed
//    "transcript": "...",       the answer's transcript, in word deltas
//    "audioMs": 500,            that much generated 24 kHz PCM in 100 ms deltas
//    "calls": [{"name", "arguments": {...} or "text", "call_id"?}],
//    "usage": {"input_tokens": 10, "output_tokens": 5}}
// The first turn plays when the client has configured its session; every
// "response.create" brings the next. With no turn left nothing is sent.
class RealtimeStandIn : public QObject
{
    Q_OBJECT
public:
    RealtimeStandIn(DevServer &server, QObject *parent);

    QString issueKey();
    bool acceptsKey(const QString &key) const;
    void setKeyLifetimeSec(int seconds) { _keyLifetimeSec = seconds; }

    // Every text frame clients sent, in order, and the frames sent to them.
    const QStringList &received() const { return _received; }
    const QStringList &sent() const { return _sent; }
    // Whether the server had sent anything on a socket before its first frame.
    bool spokeFirst() const { return _spokeFirst; }
    int socketCount() const { return int(_sockets.size()); }
    int refusedSockets() const { return _refused; }
    // The token requests' bodies, in order.
    const QList<QJsonObject> &tokenRequests() const { return _tokenRequests; }
    void recordTokenRequest(const QJsonObject &body) { _tokenRequests.append(body); }

    void sendError(const QString &message);
    void closeAll();
    // Plays the next scripted turn on every open socket; false when none is left.
    bool playNextTurn();
    void accept(QWebSocket *socket);

    // The events one described turn expands into.
    static QList<QJsonObject> expandTurn(const QJsonObject &turn, int turnNumber);

Q_SIGNALS:
    void frameReceived(const QString &frame);
    void socketOpened();
    void socketClosed();

private:
    void send(QWebSocket *socket, const QJsonObject &event);
    void onFrame(QWebSocket *socket, const QString &frame);

    DevServer &_server;
    QHash<QString, QDateTime> _keys; // key -> expiry (UTC)
    int _keyLifetimeSec = 60;
    QList<QWebSocket *> _sockets;
    QHash<QWebSocket *, bool> _configured;
    QStringList _received;
    QStringList _sent;
    QList<QJsonObject> _tokenRequests;
    bool _spokeFirst = false;
    int _refused = 0;
    int _turns = 0;
};

void addRealtimeRoutes(DevServer &server);
RealtimeStandIn &realtimeStandIn(DevServer &server);
