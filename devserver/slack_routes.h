#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

class DevServer;
class QWebSocket;
class QWebSocketServer;

// One apps.connections.open request as the stand-in received it.
struct SlackOpenRequest
{
    QByteArray authorization;
    QByteArray contentType;
    QByteArray body;
};

// Slack's Socket Mode as the stand-in plays it: apps.connections.open checks
// the app-level token and answers a one-use loopback WebSocket address; the
// socket says "hello" when it opens, sends the envelopes and "disconnect"
// frames a test asks for, and records every acknowledgement.
//
//   POST /slack/api/apps.connections.open   bearer app token: {"ok": true,
//        "url": "ws://127.0.0.1:P/link/?ticket=T"}; another token:
//        {"ok": false, "error": "invalid_auth"} (status 200, as Slack does)
//   POST /__control/slack/message   bearer: an accepted app token; body
//        {"text": "...", "channel": "C…", "user": "U…"} (channel and user
//        optional): one message event to every open socket. For a
//        development run, where no test can call sendEvent.
//   GET  /slack/api/users.info?user=U…, /slack/api/conversations.info?channel=C…
//        bearer: an accepted bot token: {"ok": true, "user": {"id", "name",
//        "real_name", "profile": {"display_name", "real_name"}}} or
//        {"ok": true, "channel": {"id", "name"}} from the names a test gave;
//        {"ok": false, "error": "user_not_found" | "channel_not_found" |
//        "invalid_auth"} otherwise (status 200, as Slack does)
class SlackStandIn : public QObject
{
    Q_OBJECT
public:
    explicit SlackStandIn(QObject *parent);
    ~SlackStandIn() override;

    void acceptAppToken(const QString &token) { _appTokens.insert(token); }
    bool accepts(const QString &token) const { return _appTokens.contains(token); }
    void acceptBotToken(const QString &token) { _botTokens.insert(token); }
    bool acceptsBot(const QString &token) const { return _botTokens.contains(token); }
    // The names users.info and conversations.info answer with.
    void setUserName(const QString &id, const QString &displayName) { _users.insert(id, displayName); }
    void setChannelName(const QString &id, const QString &name) { _channels.insert(id, name); }
    QString userName(const QString &id) const { return _users.value(id); }
    QString channelName(const QString &id) const { return _channels.value(id); }
    int lookups() const { return _lookups; }
    void countLookup() { ++_lookups; }
    // A fresh socket address, or empty when the socket server cannot listen.
    QString openSocketUrl();

    const QList<SlackOpenRequest> &openRequests() const { return _opens; }
    void recordOpen(const SlackOpenRequest &request) { _opens.append(request); }
    int socketCount() const { return int(_sockets.size()); }
    // Envelope ids acknowledged, in order.
    const QStringList &acks() const { return _acks; }
    // Every text frame the app sent, in order.
    const QStringList &received() const { return _received; }

    // To every open socket. Each returns the envelope id it used.
    QString sendEvent(const QJsonObject &event);
    QString sendEnvelope(const QString &type, const QJsonObject &payload);
    void sendDisconnect(const QString &reason = QStringLiteral("refresh_requested"));
    void sendText(const QString &text);

Q_SIGNALS:
    void ackReceived(const QString &envelopeId);
    void socketOpened();

private:
    void onNewConnection();

    QWebSocketServer *_server = nullptr;
    QSet<QString> _appTokens;
    QSet<QString> _botTokens;
    QHash<QString, QString> _users;
    QHash<QString, QString> _channels;
    int _lookups = 0;
    QSet<QString> _tickets;
    QList<QWebSocket *> _sockets;
    QList<SlackOpenRequest> _opens;
    QStringList _acks;
    QStringList _received;
    int _envelopes = 0;
};

void addSlackRoutes(DevServer &server);
SlackStandIn &slackStandIn(DevServer &server);
