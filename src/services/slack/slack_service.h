#pragma once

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
    int reconnectMs = 5'000;   // after a failed open or a closed socket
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
    bool connecting() const { return _connecting; }
    bool wanted() const { return _wanted; }
    QTimer *reconnectTimer() const { return _reconnectTimer; }

    // Completes after the open attempt (socket open, or failed and a
    // reconnect scheduled). Nothing when not ready, connecting or connected.
    QCoro::Task<> connect();
    // No reconnect after this; the socket is closed.
    QCoro::Task<> disconnect();

    std::function<void(const QString &)> onMessage;
    std::function<void()> onStateChanged;

    SlackTimings &timings() { return _timings; }

    // The line of one event, or none when the event is not taken in.
    static std::optional<QString> lineForEvent(const QJsonObject &event);

Q_SIGNALS:
    void openAttemptFinished();

private:
    QCoro::Task<> _openSocket();
    void _scheduleReconnect();
    void _onClosed();
    void _onFrame(const QString &text);
    void _handleEvent(const QJsonObject &event);
    void dropSocket();
    void stateChanged();

    QNetworkAccessManager *_network;
    QWebSocket *_socket = nullptr;
    QTimer *_reconnectTimer;
    SlackTimings _timings;
    QString _appToken;
    QString _botToken;
    bool _connected = false;
    bool _connecting = false;
    bool _wanted = false;
};
