#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// The error of every failed Gemini proxy call. statusCode is the reply's
// status, 408 for the client's own time-out and 0 when no status came.
class ZarvoApiException : public std::exception
{
public:
    ZarvoApiException(QString message, int statusCode, std::optional<QString> body = std::nullopt);

    const QString &message() const { return _message; }
    int statusCode() const { return _statusCode; }
    // The reply body of a failing status; absent otherwise.
    const std::optional<QString> &body() const { return _body; }

    // "ZarvoApiException(500): quota"
    QString toString() const;
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    int _statusCode = 0;
    std::optional<QString> _body;
    QByteArray _what;
};

struct ZarvoApiTimeouts
{
    int usageReportMs = 5000;
};

// The one client of the back-end's Gemini proxy: every model call of the app
// goes through it with the account's bearer token. It also sends the usage
// report of a realtime voice conversation.
class ZarvoApiClient : public QObject
{
    Q_OBJECT
public:
    // Asked for a fresh back-end token after a 401; answers the new token,
    // or nothing when the session cannot be renewed.
    using TokenRefresher = std::function<QCoro::Task<std::optional<QString>>()>;

    // The process-wide client, created on first use; its base address is the
    // back-end's from the endpoints of this process.
    static ZarvoApiClient &instance();

    explicit ZarvoApiClient(const QUrl &baseUrl, QObject *parent = nullptr);
    ~ZarvoApiClient() override;

    QUrl baseUrl() const { return _baseUrl; }
    void setBaseUrl(const QUrl &baseUrl) { _baseUrl = baseUrl; }

    // An empty token is stored as none.
    void setAccessToken(const QString &token);
    std::optional<QString> accessToken() const { return _accessToken; }
    bool hasAccessToken() const;

    // A proxy call answered 401 asks this once for a fresh token and, when
    // one comes, is sent once more. Without it a 401 is raised at once.
    // Calls that meet a 401 while a renewal runs wait for that renewal
    // instead of starting their own.
    void setTokenRefresher(TokenRefresher refresher) { _tokenRefresher = std::move(refresher); }

    // Sends payload (a Gemini request body) under the caller's tag; models
    // in order of preference, left out when empty. Returns the model's
    // response object; every failure raises ZarvoApiException.
    QCoro::Task<QJsonObject> postGeminiProxy(QString endpoint, QJsonObject payload, int timeoutMs,
                                             QStringList models = {});
    // The same with the payload already serialized (a compact JSON object),
    // for payloads of many megabytes that a JSON tree would copy twice over.
    QCoro::Task<QJsonObject> postGeminiProxyJson(QString endpoint, QByteArray payloadJson, int timeoutMs);
    static QByteArray proxyRequestBody(const QString &endpoint, const QByteArray &payloadJson);
    // The whole proxy body already made: proxyRequestHead(), the payload,
    // proxyRequestTail(endpoint). A caller with a payload of many megabytes
    // writes all three into one buffer instead of having it copied here.
    QCoro::Task<QJsonObject> postGeminiProxyBody(QByteArray body, int timeoutMs);
    static QByteArray proxyRequestHead();
    static QByteArray proxyRequestTail(const QString &endpoint);
    // Why a call would be refused before it leaves (no back-end address, or
    // one a token must not be sent to); none when it may go. A caller with
    // a big body to build asks first.
    std::optional<QString> refusal() const;

    // The token usage of one realtime voice conversation. Sent only with a
    // token; the reply and every failure are ignored.
    QCoro::Task<> reportUsage(std::optional<int> completionTokens, QString note, std::optional<int> promptTokens);

    // The "error" text of a JSON object body; none otherwise.
    static std::optional<QString> _extractErrorMessage(const QByteArray &body);

    ZarvoApiTimeouts &timeouts() { return _timeouts; }

Q_SIGNALS:
    // A renewal ended; the calls that waited for it read its outcome.
    void renewalFinished();

private:
    struct Exchange;
    // One renewal at a time; true when it left a usable token.
    QCoro::Task<bool> renewToken();
    QCoro::Task<Exchange> send(QString path, QByteArray body, int timeoutMs);
    QCoro::Task<QJsonObject> postProxyBody(QByteArray body, int timeoutMs);
    static QJsonObject interpret(const Exchange &exchange);

    QNetworkAccessManager *_network;
    QUrl _baseUrl;
    std::optional<QString> _accessToken;
    quint64 _tokenGeneration = 0; // bumped by every token change
    TokenRefresher _tokenRefresher;
    bool _renewing = false;
    bool _lastRenewalSucceeded = false;
    ZarvoApiTimeouts _timeouts;
};
