/*
 * Sends one HTTP request and reports the outcome as an HttpResult value. backendRequest puts the
 * path behind the configured address and hands over to jsonRequest, which sets the headers, waits
 * for the reply and fills in status, body and error.
 */
#include "services/remote/backend_request.h"

#include "services/core/endpoints.h"
#include "utils/url_utils.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace {

// The wait resumes from the reply's own signal, so deleting the reply directly would destroy it
// while it is still emitting.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

} // namespace

QCoro::Task<HttpResult> backendRequest(QNetworkAccessManager &network, QByteArray verb, QString path,
                                       std::optional<QString> token, QByteArray body, int timeoutMs)
{
    const QUrl base = Endpoints::current().backend;
    HttpResult result;
    if (base.isEmpty()) {
        result.error = QStringLiteral("no back-end address is set");
        co_return result;
    }
    // A plain text join: the path must bring its leading slash and an already encoded query.
    const QUrl url(base.toString() + path);
    result = co_await jsonRequest(network, std::move(verb), url, std::move(token), std::move(body), timeoutMs);
    co_return result;
}

QCoro::Task<HttpResult> jsonRequest(QNetworkAccessManager &network, QByteArray verb, QUrl url,
                                    std::optional<QString> token, QByteArray body, int timeoutMs)
{
    HttpResult result;
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    if (token && !token->isEmpty() && mayCarryBearerToken(url))
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    // Qt counts this limit from the last transferred bytes, so a slow but steady answer may take
    // longer in total.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *raw = verb == "GET" ? network.get(request) : network.sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(raw);
    co_await reply.get();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // Status 0 means no HTTP answer came. A 404 has a status, so error stays empty and the caller
    // judges by the number.
    if (result.status == 0) {
        result.error = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("request timed out")
                                                                                : reply->errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("no answer");
    }
    co_return result;
}
