#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;
struct HttpResult;

// An answer the remote coding client refuses: the status and the back-end's message.
class RemoteCodingError : public std::runtime_error
{
public:
    RemoteCodingError(int statusCode, QString message);
    int statusCode() const { return _statusCode; }
    const QString &message() const { return _message; }
    // "RemoteCodingError(<code>): <message>"
    QString toString() const;

private:
    int _statusCode;
    QString _message;
};

// A time-out or network failure of one request, passed on to the caller.
class RemoteCodingTransportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct RemoteCodingTimings
{
    int dispatchTimeoutMs = 15'000;
    int requestTimeoutMs = 10'000;
    int pollDelayMs = 1200;
    qint64 waitLimitMs = 360'000;
};

// The sending side of remote coding jobs: queues an instruction for the
// desktop of the same account, follows it to its end, lists recent jobs and
// cancels a pending one. It keeps no token: each request asks tokenProvider.
class RemoteCodingClient : public QObject
{
    Q_OBJECT
public:
    using TokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit RemoteCodingClient(TokenProvider tokenProvider, QObject *parent = nullptr);

    QCoro::Task<QJsonObject> dispatch(QString mode, QString prompt, QString target,
                                      std::optional<QString> workspacePath);
    QCoro::Task<std::optional<QJsonObject>> fetchJob(QString jobId);
    QCoro::Task<QJsonObject> waitForResult(QString jobId, std::function<void(const QJsonObject &)> onUpdate);
    QCoro::Task<QList<QJsonObject>> fetchHistory();
    QCoro::Task<bool> cancel(QString jobId);

    static QString _safeError(const QByteArray &body);
    static bool isFinal(const QString &status);

    RemoteCodingTimings &timings() { return _timings; }

private:
    QCoro::Task<HttpResult> send(QByteArray verb, QString path, QByteArray body, int timeoutMs);

    TokenProvider _tokenProvider;
    RemoteCodingTimings _timings;
    QNetworkAccessManager *_network;
};
