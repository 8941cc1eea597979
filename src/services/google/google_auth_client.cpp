/*
 * Sends HTTP requests for one Google account and turns their outcomes, failures included, into
 * HttpResult values. A call to send() passes through ensureFresh(), which posts the refresh token
 * by renew() when the stored expiry has passed, then adds the bearer header and awaits finish().
 * The client may be closed or deleted during a wait, so a QPointer and the closed flag are tested
 * before members are used again. The static postForm() and getWithBearer() share finish() but need
 * no instance, so they also work before a client exists.
 */
#include "services/google/google_auth_client.h"

#include "utils/clock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include <cmath>
#include <memory>

namespace {

// Google's expiry is cut short so that a token never expires in flight.
constexpr qint64 kExpirySkewSeconds = 20;

struct ReplyDeleter
{
    // Deferred to the event loop, because the coroutine may resume from the reply's own finished
    // signal, where Qt forbids deleting it directly.
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Takes ownership of raw. A 404 keeps its status and body and leaves error empty, so answered() is
// true while ok() is false.
QCoro::Task<HttpResult> finish(QNetworkReply *raw)
{
    ReplyPtr reply(raw);
    co_await reply.get();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    if (result.status == 0) {
        // No HTTP answer at all: refused, timed out, dropped.
        result.error = reply->error() == QNetworkReply::OperationCanceledError
                           ? QStringLiteral("request timed out")
                           : reply->errorString();
        // answered() judges by error alone, so an empty text here would pass for an answer.
        if (result.error.isEmpty())
            result.error = QStringLiteral("no answer");
    }
    co_return result;
}

} // namespace

QString HttpResult::describe() const
{
    if (!error.isEmpty())
        return error;
    QString text = QStringLiteral("HTTP ") + QString::number(status);
    // The cut is at 200 bytes, before decoding; simplified() then folds line breaks, which keeps a
    // log entry on one line.
    const QString snippet = QString::fromUtf8(body.left(200)).simplified();
    if (!snippet.isEmpty())
        text += QStringLiteral(": ") + snippet;
    return text;
}

GoogleAuthClient::GoogleAuthClient(GoogleCredentials credentials, GoogleOAuthClient oauthClient,
                                   QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , _credentials(std::move(credentials))
    , _oauthClient(std::move(oauthClient))
    , _network(network)
{
}

GoogleAuthClient::~GoogleAuthClient() = default;

GoogleHttpTimeouts &GoogleAuthClient::timeouts()
{
    static GoogleHttpTimeouts value;
    return value;
}

std::optional<QDateTime> GoogleAuthClient::expiryOf(const QJsonObject &tokenReply)
{
    const QJsonValue value = tokenReply.value(QStringLiteral("expires_in"));
    if (!value.isDouble())
        return std::nullopt;
    const double seconds = value.toDouble();
    // Whole numbers up to 9.0e15 are exact in a double and fit qint64, so the cast below loses
    // nothing. 3600 gives now plus 3580 s; 3599.5 gives no expiry.
    if (std::floor(seconds) != seconds || std::abs(seconds) > 9.0e15)
        return std::nullopt;
    return Clock::now().toUTC().addSecs(static_cast<qint64>(seconds) - kExpirySkewSeconds);
}

QByteArray GoogleAuthClient::formEncode(const QList<QPair<QString, QString>> &fields)
{
    QByteArray encoded;
    for (const auto &[key, value] : fields) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return encoded;
}

// An invalid expiry counts as expired, so credentials without one are renewed before their first
// request.
bool GoogleAuthClient::isExpired() const
{
    return !_credentials.expiryUtc.isValid() || Clock::now().toUTC() > _credentials.expiryUtc;
}

void GoogleAuthClient::close()
{
    _closed = true;
    _credentials = GoogleCredentials{};
}

QCoro::Task<std::optional<QString>> GoogleAuthClient::ensureFresh()
{
    if (_closed)
        co_return QStringLiteral("signed out");
    if (!isExpired())
        co_return std::nullopt;
    co_return co_await renew();
}

QCoro::Task<std::optional<QString>> GoogleAuthClient::renewNow()
{
    if (_closed)
        co_return QStringLiteral("signed out");
    co_return co_await renew();
}

// The credentials change only after the status, type, token and expiry have passed, so a failed
// renewal leaves the old token in place. The refresh token is kept as it is.
QCoro::Task<std::optional<QString>> GoogleAuthClient::renew()
{
    QPointer<GoogleAuthClient> self(this);
    // Built before the await: g++ 12 cannot keep an initializer list's array
    // in a coroutine frame.
    QList<QPair<QString, QString>> form;
    form.append({QStringLiteral("client_id"), _oauthClient.clientId});
    form.append({QStringLiteral("client_secret"), _oauthClient.clientSecret});
    form.append({QStringLiteral("refresh_token"), _credentials.refreshToken});
    form.append({QStringLiteral("grant_type"), QStringLiteral("refresh_token")});
    const HttpResult result = co_await postForm(_network, Endpoints::current().googleToken, form, timeouts().tokenMs);
    // self is tested first: once the client is deleted, _closed can no longer be read. A closed
    // client must not get a token back into its emptied credentials.
    if (!self || _closed)
        co_return QStringLiteral("signed out");
    const QJsonObject reply = QJsonDocument::fromJson(result.body).object();
    // Recorded before the failure return, so a caller holding the error text can also read the
    // code.
    _lastRenewalStatus = result.status;
    _lastRenewalError = result.ok() ? QString() : reply.value(QStringLiteral("error")).toString();
    if (!result.ok())
        co_return QStringLiteral("token refresh failed: ") + result.describe();
    const QJsonValue type = reply.value(QStringLiteral("token_type"));
    const QJsonValue access = reply.value(QStringLiteral("access_token"));
    const std::optional<QDateTime> expiry = expiryOf(reply);
    if (type.toString() != QLatin1String("Bearer") || !access.isString() || !expiry)
        co_return QStringLiteral("token refresh failed: unexpected reply");
    _credentials.tokenType = type.toString();
    _credentials.accessToken = access.toString();
    _credentials.expiryUtc = *expiry;
    Q_EMIT credentialsRenewed();
    co_return std::nullopt;
}

QCoro::Task<HttpResult> GoogleAuthClient::get(const QUrl &url)
{
    co_return co_await send(QByteArrayLiteral("GET"), QNetworkRequest(url));
}

// verb and body are references used after the first wait, so the caller must keep them alive until
// the task ends; awaiting it in the same expression, as get() does, is enough.
QCoro::Task<HttpResult> GoogleAuthClient::send(const QByteArray &verb, QNetworkRequest request, const QByteArray &body)
{
    QPointer<GoogleAuthClient> self(this);
    if (const auto failure = co_await ensureFresh())
        co_return HttpResult{0, {}, *failure};
    if (!self || _closed)
        co_return HttpResult{0, {}, QStringLiteral("signed out")};
    request.setRawHeader("Authorization", "Bearer " + _credentials.accessToken.toUtf8());
    // Zero means that the request has no limit of its own; one set by the caller is kept.
    if (request.transferTimeout() == 0)
        request.setTransferTimeout(timeouts().apiMs);
    QNetworkReply *reply = body.isEmpty() && verb == "GET" ? _network->get(request)
                                                             : _network->sendCustomRequest(request, verb, body);
    co_return co_await finish(reply);
}

QCoro::Task<HttpResult> GoogleAuthClient::postForm(QNetworkAccessManager *network, const QUrl &url,
                                                   const QList<QPair<QString, QString>> &fields, int timeoutMs)
{
    const QByteArray body = formEncode(fields);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(timeoutMs);
    co_return co_await finish(network->post(request, body));
}

// Sends the token as given, with no expiry check or renewal; a refused token comes back as an
// answered result that is not ok().
QCoro::Task<HttpResult> GoogleAuthClient::getWithBearer(QNetworkAccessManager *network, const QUrl &url,
                                                        const QString &accessToken, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setTransferTimeout(timeoutMs);
    co_return co_await finish(network->get(request));
}
