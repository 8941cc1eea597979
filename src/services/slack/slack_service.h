#pragma once

#include "l10n/strings.h"
#include "models/link_health.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QTimer;
class QWebSocket;

// Named intervals of the Slack client; tests shorten them.
struct SlackTimings
{
    int reconnectMs = 5'000;   // the first wait after a failed open or a closed socket; doubles up to maxBackoffMs
    int maxBackoffMs = 300'000;
    int maxRefusals = 3;       // refused tokens in a row before retrying stops
    int openLimitMs = 30'000;  // apps.connections.open and the socket handshake
};

// Listens to a Slack workspace through Socket Mode: asks apps.connections.open
// for a socket address with the app-level token, keeps that socket, answers
// every envelope with its acknowledgement before anything else, and turns
// each new human message or mention with text into one line for its owner.
// It never posts to Slack. Tokens are masked in every log line; the API
// address must be https and the socket wss (plain only to this machine).
class SlackService : public QObject
{
    Q_OBJECT
public:
    explicit SlackService(QObject *parent = nullptr);
    ~SlackService() override;

    void setTokens(const QString &appToken, const QString &botToken);
    bool isReady() const { return !_appToken.isEmpty(); }
    QString appToken() const { return _appToken; }
    QString botToken() const { return _botToken; }

    bool connected() const { return _connected; }
    // What the user is told: not connected without a token, else the
    // connection's health (refused stops the retries; offline keeps them).
    LinkState linkState() const;
    const LinkHealth &health() const { return _health; }
    bool connecting() const { return _connecting; }
    bool wanted() const { return _wanted; }
    QTimer *reconnectTimer() const { return _reconnectTimer; }

    // Completes after the open attempt (socket open, or failed and a
    // reconnect scheduled). Nothing when not ready, connecting or connected.
    // A call by the user after a refusal starts counting afresh.
    QCoro::Task<> connect();
    // No reconnect after this; the socket is closed.
    QCoro::Task<> disconnect();

    std::function<void(const QString &)> onMessage;
    std::function<void()> onStateChanged;

    SlackTimings &timings() { return _timings; }

    // The line of one event, or none when the event is not taken in.
    static std::optional<QString> lineForEvent(const QJsonObject &event);
    static std::optional<QString> lineForEvent(const QJsonObject &event, const S &s);
    // The user's language for the line's label; set by the owner. Korean
    // when unset.
    std::function<bool()> korean;
    // Slack's error codes that mean the token itself is not accepted.
    static bool isRefusalError(const QString &error);

    // The name Slack shows for a person (users.info) or a channel
    // (conversations.info), asked with the bot token and kept for the run;
    // none without a bot token, on an address that may not carry it, or
    // when Slack does not answer with one.
    enum class NameKind { user, channel };
    QCoro::Task<std::optional<QString>> nameOf(NameKind kind, QString id);

Q_SIGNALS:
    void openAttemptFinished();

private:
    QCoro::Task<> _openSocket();
    void _scheduleReconnect();
    void _syncPolicy();
    void _onClosed();
    void _onFrame(const QString &text);
    void _handleEvent(const QJsonObject &event);
    void dropSocket();
    void stateChanged();

    QNetworkAccessManager *_network;
    QWebSocket *_socket = nullptr;
    QTimer *_reconnectTimer;
    SlackTimings _timings;
    LinkHealth _health;
    QString _appToken;
    QString _botToken;
    QHash<QString, QString> _names; // "user:U…" or "channel:C…" -> name
    bool _connected = false;
    bool _connecting = false;
    bool _wanted = false;
};
