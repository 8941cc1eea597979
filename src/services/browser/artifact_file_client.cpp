/*
 * Turns an artifact id into file bytes with one authenticated GET. The token, the id and the base
 * address are checked before any request is made, and the reply is then judged by its status, its
 * error and its length. Each failed step ends in an empty result, so callers cannot tell the
 * causes apart; all but a missing token or an empty id leave a log line.
 */
#include "services/browser/artifact_file_client.h"

#include "services/ai/zarvo_api_client.h"
#include "utils/log.h"
#include "utils/url_utils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace {
const char kTag[] = "ComputerUse";
}

ArtifactFileClient::ArtifactFileClient()
    : _network(std::make_unique<QNetworkAccessManager>())
{
}

ArtifactFileClient::~ArtifactFileClient() = default;

bool ArtifactFileClient::isArtifactId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]+$"));
    return pattern.match(id).hasMatch();
}

QUrl ArtifactFileClient::baseUrl() const { return _baseUrl ? *_baseUrl : ZarvoApiClient::instance().baseUrl(); }

std::optional<QString> ArtifactFileClient::token() const
{
    // Two levels of optional: a token set to none still counts as set, so it yields none here
    // instead of falling back to the shared client's token.
    if (_token)
        return *_token;
    return ZarvoApiClient::instance().accessToken();
}

QCoro::Task<std::optional<QByteArray>> ArtifactFileClient::downloadArtifact(QString artifactId)
{
    const std::optional<QString> bearer = token();
    if (!bearer || bearer->isEmpty() || artifactId.isEmpty())
        co_return std::nullopt;
    // The id becomes a path segment: nothing outside the line's alphabet may
    // reach the address.
    if (!isArtifactId(artifactId)) {
        zlog(kTag, QStringLiteral("Download error: bad artifact id"));
        co_return std::nullopt;
    }
    const QUrl base = baseUrl();
    if (!mayCarryBearerToken(base)) {
        zlog(kTag, QStringLiteral("Download error: refused insecure address"));
        co_return std::nullopt;
    }
    QUrl url = base;
    QString path = url.path();
    // Avoids a double slash: a base path "/v1/" becomes "/v1/api/ai/files/ab_1".
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/ai/files/") + artifactId);

    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(_timeoutMs);
    std::unique_ptr<QNetworkReply> reply(_network->get(request));
    co_await qCoro(reply.get()).waitForFinished();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP failure such as 404 also sets an error but has a status, so it passes on to the
    // range check.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        zlog(kTag, QStringLiteral("Download error: ") + reply->errorString());
        co_return std::nullopt;
    }
    // With redirects left unfollowed, a 302 ends here too.
    if (status < 200 || status > 299) {
        zlog(kTag, QStringLiteral("Download failed: ") + QString::number(status));
        co_return std::nullopt;
    }
    const QByteArray body = reply->readAll();
    bool hasLength = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);
    // A 200 can still break off midway: 1000 bytes announced and 600 read is refused. Without a
    // length header only the error tells.
    if (reply->error() != QNetworkReply::NoError || (hasLength && length != body.size())) {
        zlog(kTag, QStringLiteral("Download error: the body was cut off"));
        co_return std::nullopt;
    }
    co_return body;
}
