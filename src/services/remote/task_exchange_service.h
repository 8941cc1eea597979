#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
class QTimer;

struct TaskExchangeTimings
{
    int pollMs = 10'000;
    int requestTimeoutMs = 10'000;
    int sendTimeoutMs = 15'000;
};

// The client of task exchange between users: the account's profile
// (display name and "@" nickname), sending one task to a nickname, and a
// 10 s poll of the inbox and the exchange events. Failures become none,
// false or an empty list; nothing raises.
class TaskExchangeService : public QObject
{
    Q_OBJECT
public:
    explicit TaskExchangeService(QObject *parent = nullptr);

    void setToken(const std::optional<QString> &token) { _token = token; }
    std::optional<QString> token() const { return _token; }

    QCoro::Task<std::optional<QJsonObject>> getProfile();
    QCoro::Task<std::optional<QJsonObject>> saveProfile(QString name, QString nickname);
    QCoro::Task<bool> sendTask(std::optional<QString> note, QString receiverNickname, QJsonObject task);
    // The list, or none when the fetch failed (the caller keeps what it shows).
    QCoro::Task<std::optional<QList<QJsonObject>>> fetchInbox();
    QCoro::Task<std::optional<QList<QJsonObject>>> fetchEvents();
    void startPolling();
    void disconnect();

    bool isPolling() const;

    std::function<void(const QList<QJsonObject> &)> onInbox;
    std::function<void(const QList<QJsonObject> &)> onEvents;

    TaskExchangeTimings &timings() { return _timings; }

private:
    bool hasToken() const { return _token && !_token->isEmpty(); }
    QCoro::Task<std::optional<QList<QJsonObject>>> fetchList(QString path, QString key, const char *logText);
    QCoro::Task<std::optional<QJsonObject>> profileCall(QByteArray verb, QByteArray body, const char *logText);
    QCoro::Task<> _tick();

    std::optional<QString> _token;
    QTimer *_pollTimer = nullptr;
    TaskExchangeTimings _timings;
    QNetworkAccessManager *_network;
};
