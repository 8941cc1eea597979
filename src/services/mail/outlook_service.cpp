/*
 * Signs a user in to a Microsoft mailbox and lists its inbox. connect() opens a loopback listener,
 * sends the browser to the consent page, waits on a timer that the redirect cuts short, then
 * trades the code for tokens, asks /me for the address and saves the result. init() restores that
 * saved state, and getRecentEmails() gets its token from _validAccessToken(), which renews an
 * expired one first. The coroutines share the token fields and the link health of one object that
 * may be destroyed while they are suspended, so each holds a QPointer to it and checks that after
 * a co_await before touching a member.
 */
#include "services/mail/outlook_service.h"

#include "l10n/strings.h"
#include "platform/browser_opener.h"
#include "platform/data_protection.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/google/google_auth_client.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <qcoro/qcorotimer.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

const char kTag[] = "Outlook";
// Taken off the lifetime in _applyTokenJson, so a token counts as expired shortly before the
// issuer stops taking it and does not run out on the way.
constexpr qint64 kExpirySkewSeconds = 30;
// Limit in bytes for what one browser connection may send before it is cut: a buffer of 16384
// still passes, 16385 does not.
constexpr qsizetype kMaxRequestHead = 16 * 1024;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// Tokens travel only over TLS, or to this machine (the stand-in).
bool isSafePeer(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    return url.scheme() == QLatin1String("http")
           && (host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") || host == QLatin1String("::1"));
}

bool sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
           && a.port(a.scheme() == QLatin1String("https") ? 443 : 80) == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

QUrl tokenEndpoint()
{
    return Endpoints::join(Endpoints::current().microsoftLogin, QStringLiteral("/common/oauth2/v2.0/token"));
}

// What the redirect brought: the code, or nothing (refused, wrong state).
struct CallbackOutcome
{
    // Turns true once, at the first complete request. Settled without a code means the sign-in was
    // refused, carried the wrong state or brought no code.
    bool settled = false;
    std::optional<QString> code;
};

// The loopback listener of one consent: every request (any path, any
// method) gets the done page; the first one decides the outcome.
class CallbackServer
{
public:
    CallbackServer(QByteArray expectedState, std::shared_ptr<CallbackOutcome> outcome, std::shared_ptr<QTimer> wake,
                   S s)
        : _s(s)
        , _expectedState(std::move(expectedState))
        , _outcome(std::move(outcome))
        , _wake(std::move(wake))
    {
        // The server object is the context of the connection, so the lambda, which holds a bare
        // this, cannot run once _server is gone.
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] { onConnection(); });
    }

    // Port 0 lets the system pick a free port, so port() means something only after listen() has
    // succeeded. Bound to the IPv4 loopback address, the listener cannot be reached from other
    // machines.
    bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return _server.serverPort(); }
    // Leaves the port open but makes onRead() cut a connection that sends anything from now on;
    // pages already written still go out.
    void stopAnswering() { _answering = false; }
    void close()
    {
        _answering = false;
        // This only stops new connections. Sockets already accepted need the loop below, which
        // finds those still parented to the server; onRead() has unparented the answered ones, so
        // they are spared.
        _server.close();
        // Connections still open are cut.
        for (QTcpSocket *socket : _server.findChildren<QTcpSocket *>())
            socket->abort();
    }

private:
    // The page in the user's language.
    S _s;

    void onConnection()
    {
        // One newConnection signal may stand for several waiting connections, so the queue is
        // emptied until it gives null.
        while (QTcpSocket *socket = _server.nextPendingConnection()) {
            socket->setParent(&_server);
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Each socket has its own buffer, because a request head can arrive in several pieces.
            // The lambda owns it, so it lives as long as the connection to readyRead.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { onRead(socket, *buffer); });
        }
    }

    // Collects the request until its head is complete, answers with the page, then lets the first
    // such request settle the outcome and wake connect().
    void onRead(QTcpSocket *socket, QByteArray &buffer)
    {
        buffer += socket->readAll();
        if (!_answering || buffer.size() > kMaxRequestHead) {
            socket->abort();
            return;
        }
        // The blank line ends the head. Until it has arrived nothing is decided and the next
        // readyRead continues; a request body is not looked at.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // For "GET /?code=abc&state=xyz HTTP/1.1" the part at index 1 is the target. A line
        // without a space gives an empty URL, hence no code and an empty state.
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QUrl target = QUrl::fromEncoded(line.size() > 1 ? line.at(1) : QByteArray());
        const QUrlQuery query(target);
        const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
        const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        // The readable description is preferred; the short error code is used only when there is
        // none.
        QString error = query.queryItemValue(QStringLiteral("error_description"), QUrl::FullyDecoded);
        if (error.isEmpty())
            error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);

        const QByteArray page = OutlookService::_doneHtml(error.isEmpty() && !code.isEmpty(), _s);
        // Content-Length counts bytes, which is right here because the page is already encoded as
        // UTF-8.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(page.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + page);
        // The page is still on its way when the flow ends and the listener
        // closes: the answered connection goes on its own.
        QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
        socket->setParent(nullptr);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, &QObject::deleteLater);
        // Closes only after the pending bytes are written, where abort() would drop the page.
        socket->disconnectFromHost();

        if (_outcome->settled)
            return;
        _outcome->settled = true;
        // An error is looked at first, so a refusal is logged with its own reason, cut at 300
        // characters. The code is kept only when the state equals the one connect() generated,
        // which ties the redirect to this sign-in.
        if (!error.isEmpty()) {
            zlog(kTag, QStringLiteral("auth error: ") + error.left(300));
        } else if (state.toUtf8() != _expectedState) {
            zlog(kTag, QStringLiteral("state mismatch"));
        } else if (!code.isEmpty()) {
            _outcome->code = code;
        }
        // The same timer serves as timeout and as wake-up: restarting it with 0 ms replaces the
        // remaining wait. connect() then resumes from the event loop, not from inside this slot.
        _wake->start(0);
    }

    QTcpServer _server;
    QByteArray _expectedState;
    std::shared_ptr<CallbackOutcome> _outcome;
    std::shared_ptr<QTimer> _wake;
    bool _answering = true;
};

} // namespace

// Store and protection come as functions and are asked again at each use, so either may become
// available after construction. The network manager is a child and goes with the service.
OutlookService::OutlookService(std::function<PreferenceStore *()> prefs, std::function<DataProtection *()> protection,
                               QObject *parent)
    : QObject(parent)
    , _prefs(std::move(prefs))
    , _protection(std::move(protection))
    , _network(new QNetworkAccessManager(this))
{
    // A redirect would carry the bearer token to wherever it points.
    _network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

OutlookService::~OutlookService() = default;

const QStringList &OutlookService::scopes()
{
    // Sent joined by blanks in the consent, the code exchange and the refresh. offline_access is
    // what makes the issuer hand out a refresh token; without it the session would end with the
    // first access token.
    static const QStringList value{QStringLiteral("openid"),    QStringLiteral("profile"),
                                   QStringLiteral("email"),     QStringLiteral("offline_access"),
                                   QStringLiteral("User.Read"), QStringLiteral("Mail.Read"),
                                   QStringLiteral("Mail.ReadWrite"), QStringLiteral("Mail.Send")};
    return value;
}

// Returns a reference to one value shared by the whole process: assigning to it changes the wait
// of later connect() calls for all instances.
std::chrono::milliseconds &OutlookService::callbackTimeout()
{
    static std::chrono::milliseconds value = std::chrono::seconds(300);
    return value;
}

// Null when no provider was given or the provider has no store yet, so callers check the result
// each time.
PreferenceStore *OutlookService::_sp()
{
    return _prefs ? _prefs() : nullptr;
}

// The length grows by a third: 64 bytes become 86 characters, within the 43 to 128 that PKCE
// allows for a verifier, and 16 bytes become 22. The characters need no escaping in a URL.
QByteArray OutlookService::_randomUrlSafe(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray OutlookService::_doneHtml(bool success)
{
    return _doneHtml(success, S::of(true));
}

QByteArray OutlookService::_doneHtml(bool success, const S &s)
{
    const QString headline = success ? s.tx("OutlookService", "Outlook is connected")
                                     : s.tx("OutlookService", "Couldn't connect Outlook");
    const QString accent = success ? QStringLiteral("#0F6CBD") : QStringLiteral("#ef4444");
    // The arguments are filled in by one arg() call, in a single pass, so a percent sign inside a
    // translated text is not taken for a placeholder. %1 and %2 each occur twice.
    return QStringLiteral(
               "<!DOCTYPE html><html lang=\"%3\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>Zarvo · %1</title><style>"
               "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
               "background:#0f1115;color:#e5e7eb;font-family:-apple-system,'Segoe UI',sans-serif}"
               ".card{padding:32px 40px;border:1px solid %2;border-radius:16px;background:#171a21;text-align:center}"
               ".cap{font-size:11px;letter-spacing:.2em;color:#9ca3af}h1{color:%2;font-size:22px;margin:12px 0}"
               "p{margin:4px 0;color:#cbd5e1}</style></head><body><div class=\"card\">"
               "<div class=\"cap\">ZARVO × OUTLOOK</div><h1>%1</h1>"
               "<p>%4</p><p>%5</p></div></body></html>")
        .arg(headline, accent, appLocaleName(s.locale), s.tx("OutlookService", "You can close this window."),
             s.tx("OutlookService", "Go back to the Zarvo app."))
        .toUtf8();
}

// Absent when nothing or an empty text is stored. Otherwise this reverses what _persist() does:
// Base64 first, then the unsealing.
std::optional<QString> OutlookService::readToken(const char *name)
{
    PreferenceStore *prefs = _sp();
    const std::optional<QString> stored = prefs ? prefs->getString(key(name)) : std::nullopt;
    if (!stored || stored->isEmpty())
        return std::nullopt;
    DataProtection *protection = _protection ? _protection() : nullptr;
    // Strict decoding tells a sealed value from a plain token in many cases: "ab.cd" fails at the
    // dot and is returned as stored below, whereas lenient decoding would skip the dot and yield
    // garbage bytes.
    const auto bytes = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (protection && bytes) {
        if (const std::optional<QByteArray> plain = protection->unprotect(*bytes))
            return QString::fromUtf8(*plain);
    }
    // Written in the clear before: taken as it is, sealed by the next save.
    return stored;
}

// Fills the fields from the store without any request. A missing store is logged and leaves the
// service unconnected. An expired token is not renewed here but at the first listing, and without
// a stored expiry the access token is not used at all until renewed.
void OutlookService::init()
{
    try {
        PreferenceStore *prefs = _sp();
        if (!prefs)
            throw std::runtime_error("no preference store");
        _clientId = prefs->getString(key(kClientIdKey));
        _refreshToken = readToken(kRefreshTokenKey);
        _accessToken = readToken(kAccessTokenKey);
        _email = prefs->getString(key(kEmailKey));
        if (const std::optional<qint64> ms = prefs->getInt(key(kExpiryKey)))
            _expiry = QDateTime::fromMSecsSinceEpoch(*ms);
        if (_refreshToken && hasClientId())
            zlog(kTag, QStringLiteral("Restored session for ") + _email.value_or(QStringLiteral("?")));
        // Restored tokens are unproven, so the link starts as connecting; the first answer passed
        // to noteAnswer() decides.
        if (isConnected())
            _health.setConnecting();
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("init error: ") + QString::fromUtf8(e.what()));
    }
}

void OutlookService::setClientId(const QString &clientId)
{
    // Kept in memory even without a store. A text of blanks becomes empty, which hasClientId()
    // treats as no id. Tokens already held are not touched.
    _clientId = clientId.trimmed();
    if (PreferenceStore *prefs = _sp())
        prefs->setString(key(kClientIdKey), *_clientId);
}

QCoro::Task<std::optional<QString>> OutlookService::connect()
{
    QPointer<OutlookService> self(this);
    if (!hasClientId()) {
        zlog(kTag, QStringLiteral("connect aborted: client ID 미설정"));
        co_return std::nullopt;
    }
    const QString clientId = *_clientId;
    // The verifier stays in this coroutine until the exchange. Only its SHA-256 hash passes
    // through the browser, so a code caught on the way back is useless without it.
    const QByteArray verifier = _randomUrlSafe(64);
    const QByteArray challenge = QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray state = _randomUrlSafe(16);

    // Outcome and timer are shared between this coroutine and the listener: the listener writes
    // and wakes, this side reads after the wait.
    auto outcome = std::make_shared<CallbackOutcome>();
    auto wake = std::make_shared<QTimer>();
    wake->setSingleShot(true);
    auto server = std::make_unique<CallbackServer>(state, outcome, wake, S::of(!korean || korean()));
    if (!server->listen()) {
        zlog(kTag, QStringLiteral("connect error: cannot open the loopback listener"));
        co_return std::nullopt;
    }
    const QString redirectUri = QStringLiteral("http://localhost:") + QString::number(server->port());

    QList<QPair<QString, QString>> params;
    params.append({QStringLiteral("client_id"), clientId});
    params.append({QStringLiteral("response_type"), QStringLiteral("code")});
    params.append({QStringLiteral("redirect_uri"), redirectUri});
    params.append({QStringLiteral("response_mode"), QStringLiteral("query")});
    params.append({QStringLiteral("scope"), scopes().join(QLatin1Char(' '))});
    params.append({QStringLiteral("state"), QString::fromLatin1(state)});
    params.append({QStringLiteral("code_challenge"), QString::fromLatin1(challenge)});
    params.append({QStringLiteral("code_challenge_method"), QStringLiteral("S256")});
    // Makes the issuer offer the account choice even when the browser is already signed in.
    params.append({QStringLiteral("prompt"), QStringLiteral("select_account")});
    QUrl consent = Endpoints::join(Endpoints::current().microsoftLogin, QStringLiteral("/common/oauth2/v2.0/authorize"));
    consent.setQuery(QString::fromLatin1(GoogleAuthClient::formEncode(params)), QUrl::StrictMode);
    if (!isSafePeer(consent)) {
        zlog(kTag, QStringLiteral("connect error: the sign-in address is neither https nor this machine"));
        server->close();
        co_return std::nullopt;
    }

    if (!BrowserOpener::open(consent)) {
        server->close();
        co_return std::nullopt;
    }
    // Should the redirect have settled while the browser was being opened, the timer must not be
    // started: that would replace the listener's 0 ms by the full timeout.
    if (!outcome->settled) {
        wake->start(callbackTimeout());
        co_await *wake;
    }
    // After a wait either the redirect or the timeout may have come, or the service may be gone.
    // The listener belongs to this coroutine, so leaving it here also ends the listener.
    if (!self)
        co_return std::nullopt;
    // The outcome is final from here on, so late requests get no page, while the answered
    // connection can finish during the exchange.
    server->stopAnswering();
    if (!outcome->code) {
        server->close();
        co_return std::nullopt;
    }
    const bool exchanged = co_await _exchangeCode(*outcome->code, redirectUri, QString::fromLatin1(verifier));
    if (!self)
        co_return std::nullopt;
    if (!exchanged) {
        server->close();
        co_return std::nullopt;
    }
    // The address is a side result: when /me fails the sign-in still goes on and the tokens are
    // kept.
    co_await _fetchAndStoreEmail();
    if (!self)
        co_return std::nullopt;
    // Saved after /me so that address and tokens go out together. Marking the link connected then
    // lifts an earlier refusal, which would otherwise keep _validAccessToken() from giving out the
    // new token.
    _persist();
    _health.setConnected();
    Q_EMIT linkStateChanged();
    zlog(kTag, QStringLiteral("Connected: ") + _email.value_or(QString()));
    server->close();
    // A copy: g++ 12 moves a member named in co_return out of the object.
    const std::optional<QString> address = _email;
    co_return address;
}

// Trades the code for tokens, which end up in memory only; connect() saves them. The texts are
// taken by value, so they live in the coroutine's own frame across the suspension.
QCoro::Task<bool> OutlookService::_exchangeCode(QString code, QString redirectUri, QString verifier)
{
    QPointer<OutlookService> self(this);
    const QUrl url = tokenEndpoint();
    if (!isSafePeer(url)) {
        zlog(kTag, QStringLiteral("token exchange error: the token address is neither https nor this machine"));
        co_return false;
    }
    // A public client: no secret is sent, the verifier proves the flow.
    QList<QPair<QString, QString>> form;
    form.append({QStringLiteral("client_id"), _clientId.value_or(QString())});
    form.append({QStringLiteral("grant_type"), QStringLiteral("authorization_code")});
    form.append({QStringLiteral("code"), code});
    form.append({QStringLiteral("redirect_uri"), redirectUri});
    form.append({QStringLiteral("code_verifier"), verifier});
    form.append({QStringLiteral("scope"), scopes().join(QLatin1Char(' '))});
    const HttpResult reply = co_await GoogleAuthClient::postForm(_network, url, form, kRequestTimeoutMs);
    if (!self)
        co_return false;
    // No HTTP answer at all is told apart from an answer with an error status, whose body usually
    // names the reason and is logged up to 500 bytes.
    if (!reply.answered()) {
        zlog(kTag, QStringLiteral("token exchange error: ") + reply.error);
        co_return false;
    }
    if (reply.status != 200) {
        zlog(kTag, QStringLiteral("token exchange ") + QString::number(reply.status) + QStringLiteral(": ")
                       + QString::fromUtf8(reply.body.left(500)));
        co_return false;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject()) {
        zlog(kTag, QStringLiteral("token exchange error: the reply is not a JSON object"));
        co_return false;
    }
    _applyTokenJson(doc.object());
    co_return true;
}

// Used after both the code exchange and the refresh. The access token is always replaced, even by
// nothing, but a reply without a refresh token keeps the old one, since an issuer need not send a
// new one each time.
void OutlookService::_applyTokenJson(const QJsonObject &json)
{
    const QJsonValue access = json.value(QStringLiteral("access_token"));
    _accessToken = access.isString() ? std::optional<QString>(access.toString()) : std::nullopt;
    const QString refresh = json.value(QStringLiteral("refresh_token")).toString();
    if (!refresh.isEmpty())
        _refreshToken = refresh;
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    // Some issuers send it as text.
    double seconds = 3600;
    if (expiresIn.isDouble())
        seconds = expiresIn.toDouble();
    else if (expiresIn.isString())
        seconds = expiresIn.toString().toDouble();
    // Guards the cast below: converting NaN, infinity or a value outside the range of qint64 would
    // be undefined. Text that is no number reads as 0 and passes, giving an expiry already past.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e9)
        seconds = 3600;
    // A lifetime of 3600 gives an expiry 3570 seconds from now; 3599.9 is cut to 3599 and gives
    // 3569. At 30 or less the token is renewed at the next use.
    _expiry = Clock::now().addSecs(static_cast<qint64>(std::trunc(seconds)) - kExpirySkewSeconds);
}

// The status counts only when there was an answer. Others, such as 404, 429 or 503, leave the
// state alone because they say nothing about the tokens. The signal goes out only when the state
// really changed.
void OutlookService::noteAnswer(bool answered, int status)
{
    const LinkState before = _health.state();
    if (!answered)
        _health.noteUnreachable();
    else if (status == 400 || status == 401 || status == 403)
        _health.noteRefused(); // invalid_grant and its kin: the tokens are not taken
    else if (status >= 200 && status < 300)
        _health.setConnected();
    if (before != _health.state())
        Q_EMIT linkStateChanged();
}

// Tries in turn: nothing after a refusal, the current token while it is unexpired, else one
// refresh request. Absent means the caller must not send its request.
QCoro::Task<std::optional<QString>> OutlookService::_validAccessToken()
{
    QPointer<OutlookService> self(this);
    if (_health.state() == LinkState::refused) {
        // Asking again with refused tokens only repeats the refusal.
        co_return std::nullopt;
    }
    // Copies: g++ 12 moves a member named in co_return out of the object.
    if (_accessToken && _expiry && Clock::now() < *_expiry) {
        const std::optional<QString> current = _accessToken;
        co_return current;
    }
    if (!_refreshToken || !hasClientId())
        co_return std::nullopt;
    const QUrl url = tokenEndpoint();
    if (!isSafePeer(url)) {
        zlog(kTag, QStringLiteral("refresh error: the token address is neither https nor this machine"));
        co_return std::nullopt;
    }
    QList<QPair<QString, QString>> form;
    form.append({QStringLiteral("client_id"), *_clientId});
    form.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
    form.append({QStringLiteral("refresh_token"), *_refreshToken});
    form.append({QStringLiteral("scope"), scopes().join(QLatin1Char(' '))});
    const HttpResult reply = co_await GoogleAuthClient::postForm(_network, url, form, kRequestTimeoutMs);
    if (!self)
        co_return std::nullopt;
    // Comes before the early returns, so that an unreachable or refusing issuer also shows in the
    // link state.
    noteAnswer(reply.answered(), reply.status);
    if (!reply.answered()) {
        zlog(kTag, QStringLiteral("refresh error: ") + reply.error);
        co_return std::nullopt;
    }
    if (reply.status != 200) {
        zlog(kTag, QStringLiteral("refresh ") + QString::number(reply.status) + QStringLiteral(": ")
                       + QString::fromUtf8(reply.body.left(500)));
        co_return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (!doc.isObject()) {
        zlog(kTag, QStringLiteral("refresh error: the reply is not a JSON object"));
        co_return std::nullopt;
    }
    _applyTokenJson(doc.object());
    // Saved at once: the reply may have brought a new refresh token, and the stored one could then
    // be worthless after a restart.
    _persist();
    // Still absent when the reply held no access token, although the refresh request itself
    // succeeded.
    const std::optional<QString> renewed = _accessToken;
    co_return renewed;
}

// Sets _email in memory only. Without an answer, or with a status other than 200, the address
// stays as it was.
QCoro::Task<> OutlookService::_fetchAndStoreEmail()
{
    QPointer<OutlookService> self(this);
    if (!_accessToken)
        co_return;
    const QUrl url = Endpoints::join(Endpoints::current().microsoftGraph, QStringLiteral("/me"));
    if (!isSafePeer(url)) {
        zlog(kTag, QStringLiteral("/me error: the Graph address is neither https nor this machine"));
        co_return;
    }
    const HttpResult reply = co_await GoogleAuthClient::getWithBearer(_network, url, *_accessToken, kRequestTimeoutMs);
    if (!self)
        co_return;
    if (!reply.answered()) {
        zlog(kTag, QStringLiteral("/me error: ") + reply.error);
        co_return;
    }
    if (reply.status != 200)
        co_return;
    // A missing or null field reads as an empty text, and so does each field of a body that is not
    // JSON. A null mail therefore falls back to userPrincipalName, and with both empty the address
    // is cleared.
    const QJsonObject me = QJsonDocument::fromJson(reply.body).object();
    const QString mail = me.value(QStringLiteral("mail")).toString();
    const QString principal = me.value(QStringLiteral("userPrincipalName")).toString();
    if (!mail.isEmpty())
        _email = mail;
    else if (!principal.isEmpty())
        _email = principal;
    else
        _email.reset();
}

void OutlookService::_persist()
{
    try {
        PreferenceStore *prefs = _sp();
        if (!prefs)
            throw std::runtime_error("no preference store");
        DataProtection *protection = _protection ? _protection() : nullptr;
        // Writes one token as Base64 of its sealed bytes, as the store takes text. An absent token
        // is passed over.
        const auto seal = [&](const char *name, const std::optional<QString> &token) {
            if (!token)
                return;
            const std::optional<QByteArray> sealed =
                protection && protection->isReady() ? protection->protect(token->toUtf8()) : std::nullopt;
            // Never stored in the clear: without protection the token lives
            // in memory only and the next start asks for a sign-in.
            if (!sealed)
                throw std::runtime_error("data protection unavailable; tokens not stored");
            prefs->setString(key(name), QString::fromLatin1(sealed->toBase64()));
        };
        // Expiry and address come first because sealing may throw, and a throw skips all that
        // follows. For the same reason the refresh token precedes the access token.
        if (_expiry)
            prefs->setInt(key(kExpiryKey), _expiry->toMSecsSinceEpoch());
        if (_email)
            prefs->setString(key(kEmailKey), *_email);
        seal(kRefreshTokenKey, _refreshToken);
        seal(kAccessTokenKey, _accessToken);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("persist error: ") + QString::fromUtf8(e.what()));
    }
}

// An empty list can mean an empty inbox or a failure; the log tells which. _nextLink changes only
// after a page was read completely, so a failed call leaves the earlier link in place.
QCoro::Task<QList<MailMap>> OutlookService::getRecentEmails(std::optional<QString> pageLink)
{
    QPointer<OutlookService> self(this);
    QList<MailMap> mails;
    const std::optional<QString> token = co_await _validAccessToken();
    if (!self || !token)
        co_return mails;
    const QUrl graph = Endpoints::current().microsoftGraph;
    QUrl url;
    if (pageLink && !pageLink->isEmpty()) {
        // Strict parsing makes a malformed link invalid instead of repairing it into some other
        // address.
        url = QUrl(*pageLink, QUrl::StrictMode);
        // The bearer token goes to Graph only, whatever a page link says.
        if (!url.isValid() || !sameOrigin(url, graph)) {
            zlog(kTag, QStringLiteral("list error: the page link does not point at Graph"));
            co_return mails;
        }
    } else {
        url = Endpoints::join(graph, QStringLiteral("/me/mailFolders/inbox/messages"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("$top"), QStringLiteral("20"));
        // Asks for just the fields that the mapping below reads; a new entry in the mail map needs
        // its field added here.
        query.addQueryItem(QStringLiteral("$select"), QStringLiteral("id,subject,from,receivedDateTime,bodyPreview,webLink"));
        query.addQueryItem(QStringLiteral("$orderby"), QStringLiteral("receivedDateTime desc"));
        url.setQuery(query);
    }
    // Needed for page links too: sameOrigin() only proves that the link matches the configured
    // Graph address, not that this address uses TLS.
    if (!isSafePeer(url)) {
        zlog(kTag, QStringLiteral("list error: the Graph address is neither https nor this machine"));
        co_return mails;
    }
    const HttpResult reply = co_await GoogleAuthClient::getWithBearer(_network, url, *token, kRequestTimeoutMs);
    if (!self)
        co_return mails;
    // A bad listing request (400) says nothing about the tokens.
    if (reply.status != 400)
        noteAnswer(reply.answered(), reply.status);
    if (!reply.answered()) {
        zlog(kTag, QStringLiteral("list error: ") + reply.error);
        co_return mails;
    }
    if (reply.status != 200) {
        zlog(kTag, QStringLiteral("list ") + QString::number(reply.status) + QStringLiteral(": ")
                       + QString::fromUtf8(reply.body.left(500)));
        co_return mails;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    const QJsonValue value = doc.object().value(QStringLiteral("value"));
    // object() of a document that is no object is empty, so value would look merely missing; hence
    // the separate isObject() test. A real object without value counts as an empty page.
    if (!doc.isObject() || !(value.isArray() || value.isUndefined())) {
        zlog(kTag, QStringLiteral("list error: unexpected reply"));
        co_return mails;
    }
    // A missing field or one of another type becomes an empty text instead of an error.
    const auto text = [](const QJsonObject &o, const char *name) { return o.value(QLatin1String(name)).toString(); };
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject()) {
            zlog(kTag, QStringLiteral("list error: a message is not an object"));
            // One malformed element discards the whole page, including the mails already mapped.
            co_return QList<MailMap>{};
        }
        const QJsonObject m = element.toObject();
        // Each missing level yields an empty object, so a mail without a sender, such as a draft,
        // ends with an empty from.
        const QJsonObject address = m.value(QStringLiteral("from")).toObject().value(QStringLiteral("emailAddress")).toObject();
        QString from = text(address, "name");
        if (from.isEmpty())
            from = text(address, "address");
        // A missing or null subject gets the placeholder, while an empty text stays empty.
        const QJsonValue subject = m.value(QStringLiteral("subject"));
        mails.append(MailMap{
            {QStringLiteral("id"), text(m, "id")},
            {QStringLiteral("subject"), subject.isString() ? subject.toString() : QStringLiteral("(No subject)")},
            {QStringLiteral("from"), from},
            {QStringLiteral("date"), text(m, "receivedDateTime")},
            {QStringLiteral("snippet"), text(m, "bodyPreview")},
            {QStringLiteral("webLink"), text(m, "webLink")},
        });
    }
    const QJsonValue next = doc.object().value(QStringLiteral("@odata.nextLink"));
    // The last page carries no link, which clears the earlier one and so tells the caller to stop.
    _nextLink = next.isString() ? std::optional<QString>(next.toString()) : std::nullopt;
    co_return mails;
}
