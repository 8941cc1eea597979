#pragma once

#include "models/link_health.h"
#include "models/mail_map.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

struct S;
class DataProtection;
class PreferenceStore;
class QNetworkAccessManager;
class QJsonObject;
class OutlookCallbackServer;

// One Microsoft mailbox through Graph, with its own sign-in: the user's own
// application (client) id, the authorization code with PKCE (S256) as a
// public client (no secret), the consent in the browser and the redirect on
// a loopback port. Tokens live in the preference store, sealed with the
// data protection, and are renewed with the refresh token. Every failure is
// logged (never with a token) and becomes an empty result.
class OutlookService : public QObject
{
    Q_OBJECT
public:
    // prefs() gives the preference store once it is attached.
    OutlookService(std::function<PreferenceStore *()> prefs, std::function<DataProtection *()> protection,
                   QObject *parent = nullptr);
    ~OutlookService() override;

    // The user's language for the page the browser shows after consent; set
    // by the owner. Korean when unset.
    std::function<bool()> korean;

    static constexpr const char *kClientIdKey = "zarvo_outlook_client_id";
    static constexpr const char *kAccessTokenKey = "zarvo_outlook_access_token";
    static constexpr const char *kRefreshTokenKey = "zarvo_outlook_refresh_token";
    static constexpr const char *kEmailKey = "zarvo_outlook_email";
    static constexpr const char *kExpiryKey = "zarvo_outlook_expiry_ms";
    static const QStringList &scopes();
    // How long connect() waits for the browser's redirect.
    static std::chrono::milliseconds &callbackTimeout();
    // Per request.
    static constexpr int kRequestTimeoutMs = 30'000;

    void init();
    bool isSupported() const { return true; }
    bool hasClientId() const { return _clientId && !_clientId->isEmpty(); }
    void setClientId(const QString &clientId);
    // The whole sign-in; the mailbox address, or absent.
    QCoro::Task<std::optional<QString>> connect();
    // One page of at most 20 inbox mails (the next page when a page link of
    // Graph is given); sets nextLink.
    QCoro::Task<QList<MailMap>> getRecentEmails(std::optional<QString> pageLink = std::nullopt);

    std::optional<QString> clientId() const { return _clientId; }
    std::optional<QString> accessToken() const { return _accessToken; }
    std::optional<QString> refreshToken() const { return _refreshToken; }
    std::optional<QDateTime> expiry() const { return _expiry; }
    std::optional<QString> email() const { return _email; }
    std::optional<QString> nextLink() const { return _nextLink; }
    bool isConnected() const { return _accessToken || _refreshToken; }
    // What the user is told: not connected without tokens, else how the
    // last answers of Microsoft went. Once refused, no request is sent with
    // the stored tokens until the user signs in again.
    LinkState linkState() const { return isConnected() ? _health.state() : LinkState::notConnected; }
    LinkHealth &health() { return _health; }

Q_SIGNALS:
    void linkStateChanged();
public:

    // The page shown in the browser at the end of the consent.
    static QByteArray _doneHtml(bool success);
    static QByteArray _doneHtml(bool success, const S &s);
    // n random bytes as Base64url without "=".
    static QByteArray _randomUrlSafe(int bytes);

private:
    QCoro::Task<bool> _exchangeCode(QString code, QString redirectUri, QString verifier);
    void _applyTokenJson(const QJsonObject &json);
    QCoro::Task<std::optional<QString>> _validAccessToken();
    QCoro::Task<> _fetchAndStoreEmail();
    void _persist();
    PreferenceStore *_sp();
    std::optional<QString> readToken(const char *key);

    std::function<PreferenceStore *()> _prefs;
    std::function<DataProtection *()> _protection;
    QNetworkAccessManager *_network;
    std::optional<QString> _clientId;
    std::optional<QString> _accessToken;
    std::optional<QString> _refreshToken;
    std::optional<QDateTime> _expiry;
    std::optional<QString> _email;
    std::optional<QString> _nextLink;
    LinkHealth _health;
    // One verdict on the stored tokens from an answer of Microsoft.
    void noteAnswer(bool answered, int status);
};
