#pragma once

#include "services/core/endpoints.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkRequest;

// What one HTTP exchange gave. Failures are values: a transport error or a
// failed renewal sets error; any answer sets status.
struct HttpResult
{
    int status = 0;
    QByteArray body;
    QString error; // empty when the peer answered

    bool answered() const { return error.isEmpty(); }
    bool ok() const { return answered() && status >= 200 && status < 300; }
    // The error, or "HTTP <status>" and the start of the body.
    QString describe() const;
};

// Google OAuth credentials of one signed-in account.
struct GoogleCredentials
{
    QString tokenType = QStringLiteral("Bearer");
    QString accessToken;
    QDateTime expiryUtc;
    QString refreshToken;
    QStringList scopes;
};

// Per-call time limits.
struct GoogleHttpTimeouts
{
    int apiMs = 30'000;
    int tokenMs = 30'000;
};

// The authenticated HTTP client of a Google account: every request it sends
// carries "Authorization: Bearer <access token>", and when the access token
// has expired it first renews it with the refresh token.
class GoogleAuthClient : public QObject
{
    Q_OBJECT
public:
    GoogleAuthClient(GoogleCredentials credentials, GoogleOAuthClient oauthClient, QNetworkAccessManager *network,
                     QObject *parent = nullptr);
    ~GoogleAuthClient() override;

    const GoogleCredentials &credentials() const { return _credentials; }
    QString accessToken() const { return _credentials.accessToken; }
    bool isExpired() const;

    QCoro::Task<HttpResult> get(const QUrl &url);
    // verb: "GET", "POST", "PUT", "PATCH", "DELETE"; body sent as given.
    QCoro::Task<HttpResult> send(const QByteArray &verb, QNetworkRequest request, const QByteArray &body = {});

    // Renews the access token when it has expired; the error when that failed.
    QCoro::Task<std::optional<QString>> ensureFresh();
    // Renews the access token now, expired or not (a server refused it);
    // the error when that failed.
    QCoro::Task<std::optional<QString>> renewNow();

    // Requests in flight end with an error; the credentials are forgotten.
    void close();
    bool isClosed() const { return _closed; }

    static GoogleHttpTimeouts &timeouts();

    // How the last renewal was answered: the HTTP status (0 without an
    // answer) and the OAuth "error" code of a refusal ("invalid_grant" when
    // the refresh token is dead), so that a caller can tell a revoked grant
    // from a passing failure.
    int lastRenewalStatus() const { return _lastRenewalStatus; }
    QString lastRenewalError() const { return _lastRenewalError; }

    // Plain exchanges with Google's OAuth endpoints, shared with sign-in.
    static QCoro::Task<HttpResult> postForm(QNetworkAccessManager *network, const QUrl &url,
                                            const QList<QPair<QString, QString>> &fields, int timeoutMs);
    static QCoro::Task<HttpResult> getWithBearer(QNetworkAccessManager *network, const QUrl &url,
                                                 const QString &accessToken, int timeoutMs);
    // The expiry a token reply's expires_in gives, kept 20 s early; none
    // when expires_in is not a whole number.
    static std::optional<QDateTime> expiryOf(const QJsonObject &tokenReply);
    // "key=value&..." with every key and value fully percent-encoded, so
    // that "+", "/" and "=" in codes and tokens survive form decoding.
    static QByteArray formEncode(const QList<QPair<QString, QString>> &fields);

Q_SIGNALS:
    // After a successful renewal (the new token lives in memory only).
    void credentialsRenewed();

private:
    QCoro::Task<std::optional<QString>> renew();

    GoogleCredentials _credentials;
    GoogleOAuthClient _oauthClient;
    QNetworkAccessManager *_network;
    bool _closed = false;
    int _lastRenewalStatus = 0;
    QString _lastRenewalError;
};
