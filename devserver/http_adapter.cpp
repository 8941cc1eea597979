#include "http_adapter.h"

#include "request_limits.h"
#include "utils/log.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

void writeResponse(QHttpServerResponder &responder, const HttpResponse &response)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto &[name, value] : response.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            responder.writeHeader(name, value);
    }
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(response.body.size()));
    responder.writeBody(response.body);
}

} // namespace

// One request waiting for its answer. The responder keeps a raw socket
// pointer, so a delayed answer checks the guarded pointer first: the client
// may have hung up meanwhile.
struct HttpAdapter::Exchange
{
    QHttpServerResponder responder;
    QPointer<QTcpSocket> socket;
    HttpRequest request;
};

QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

std::optional<QJsonObject> HttpRequest::jsonObject() const
{
    // A body that does not parse gives a null document, which is no object.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

HttpResponse HttpResponse::json(const QJsonObject &object, int status)
{
    return HttpResponse{status,
                        {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}},
                        QJsonDocument(object).toJson(QJsonDocument::Compact)};
}

HttpResponse HttpResponse::error(int status, const QString &message)
{
    return json(QJsonObject{{QStringLiteral("error"), message}}, status);
}

HttpAdapter::HttpAdapter(QObject *parent)
    : QObject(parent)
    , _server(std::make_unique<QHttpServer>())
{
    // No QHttpServer routes: every request reaches the missing handler, which
    // hands over the responder, so we route ourselves and may answer later.
    _server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        onRequest(request, std::move(responder));
    });
}

HttpAdapter::~HttpAdapter()
{
    // Delayed answers hold responders whose sockets belong to _server: let
    // them go while those sockets still exist.
    qDeleteAll(findChildren<QTimer *>(Qt::FindDirectChildrenOnly));
}

bool HttpAdapter::listen(quint16 port)
{
    if (_tcp) {
        _error = QStringLiteral("already listening");
        return false;
    }
    auto tcp = std::make_unique<LimitedTcpServer>();
    if (!tcp->listen(QHostAddress::LocalHost, port)) {
        _error = tcp->errorString();
        return false;
    }
    _tcp = tcp.release();
    _server->bind(_tcp); // takes ownership
    return true;
}

quint16 HttpAdapter::port() const
{
    return _tcp ? _tcp->serverPort() : 0;
}

QString HttpAdapter::errorString() const
{
    return _error;
}

void HttpAdapter::route(const QByteArray &method, const QString &path, HttpHandler handler)
{
    _routes.append(Route{method, path, false, std::move(handler)});
}

void HttpAdapter::routePrefix(const QByteArray &method, const QString &prefix, HttpHandler handler)
{
    _routes.append(Route{method, prefix, true, std::move(handler)});
}

void HttpAdapter::onWebSocket(const QString &path, WebSocketHandler handler)
{
    // Qt 6.4 upgrades a request only when a route of its own takes the path
    // and the signal has a receiver. The route answers nothing: the socket
    // goes to the WebSocket server, which answers the handshake.
    _server->route(path, [](const QHttpServerRequest &, QHttpServerResponder &&) {});
    if (!_webSocketHandler) {
        connect(_server.get(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (_server->hasPendingWebSocketConnections()) {
                std::unique_ptr<QWebSocket> socket = _server->nextPendingWebSocketConnection();
                if (socket)
                    _webSocketHandler(socket.release());
            }
        });
    }
    _webSocketHandler = std::move(handler);
}

FaultInjector &HttpAdapter::faults()
{
    return _faults;
}

HttpResponse HttpAdapter::handle(const HttpRequest &request) const
{
    const Route *best = nullptr;
    for (const Route &route : _routes) {
        if (route.method != request.method)
            continue;
        if (!route.prefix && route.path == request.path)
            return route.handler(request);
        if (route.prefix && request.path.startsWith(route.path)
            && (!best || route.path.size() > best->path.size()))
            best = &route;
    }
    if (best)
        return best->handler(request);
    return HttpResponse::error(404, QStringLiteral("not found"));
}

void HttpAdapter::onRequest(const QHttpServerRequest &incoming, QHttpServerResponder &&responder)
{
    QTcpSocket *socket = responder.socket();
    auto exchange = std::make_shared<Exchange>(Exchange{
        std::move(responder),
        socket,
        HttpRequest{methodName(incoming.method()), incoming.url().path(), incoming.query(),
                    incoming.headers(), incoming.body()},
    });

    const std::optional<Fault> fault = _faults.take(exchange->request.path);
    if (!fault || fault->delayMs <= 0) {
        answer(*exchange, fault);
        return;
    }

    // Never block the thread: other requests keep being served meanwhile.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
    connect(timer, &QTimer::timeout, this, [this, timer, exchange, fault] {
        timer->deleteLater();
        answer(*exchange, fault);
    });
    timer->start(fault->delayMs);
}

void HttpAdapter::answer(Exchange &exchange, const std::optional<Fault> &fault)
{
    const HttpRequest &request = exchange.request;
    const QString what = QString::fromLatin1(request.method) + QLatin1Char(' ') + request.path;
    if (!exchange.socket || exchange.socket->state() != QAbstractSocket::ConnectedState) {
        zlog("DevServer", what + QStringLiteral(" client gone before the answer"));
        return;
    }
    if (fault && fault->drop) {
        zlog("DevServer", what + QStringLiteral(" dropped (injected fault)"));
        exchange.socket->abort();
        return;
    }
    const bool injected = fault && fault->status != 0;
    const HttpResponse response =
        injected ? HttpResponse::error(fault->status, QStringLiteral("injected fault")) : handle(request);
    QString note;
    if (injected)
        note = QStringLiteral(" (injected fault)");
    else if (fault)
        note = QStringLiteral(" (delayed %1 ms)").arg(fault->delayMs);
    zlog("DevServer", what + QLatin1Char(' ') + QString::number(response.status) + note);
    writeResponse(exchange.responder, response);
}
