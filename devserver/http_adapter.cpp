/*
 * Serves HTTP on the loopback address through QHttpServer, but does its own routing so that an
 * answer can be sent later than its request. A request is wrapped in an Exchange, may be delayed,
 * dropped or failed by an injected fault, and then goes to the handler of the best matching route.
 * A held route may have no answer yet: the exchange then waits until wakeHeld() finds one or its
 * deadline forces one. Pending exchanges are kept alive by the held list or by a delay timer, and
 * the destructor frees both before the server goes.
 */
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

// The enum's key, such as "Get", is upper-cased to "GET" because find() compares methods byte for
// byte. A value without a key becomes "UNKNOWN".
QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArrayLiteral("UNKNOWN");
}

void writeResponse(QHttpServerResponder &responder, const HttpResponse &response)
{
    responder.writeStatusLine(QHttpServerResponder::StatusCode(response.status));
    for (const auto &[name, value] : response.headers) {
        // A length set by a handler is skipped, since the real one is written below; sending both
        // could give the client two that disagree.
        if (name.compare("Content-Length", Qt::CaseInsensitive) != 0)
            responder.writeHeader(name, value);
    }
    // A 204 or 304 has no body by definition: a client would read one as
    // the start of the next answer on the connection.
    const bool bodiless = response.status == 204 || response.status == 304;
    const QByteArray body = bodiless ? QByteArray() : response.body;
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(body.size()));
    responder.writeBody(body);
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

// Names match in any letter case and the first match wins. An absent header and an empty one both
// give an empty result.
QByteArray HttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// "{}" gives an empty object, while "[]", an empty body or broken JSON gives nullopt, so callers
// can tell an empty object from a bad body.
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

// A request kept open by a held route until its state changes or its hold ends.
struct HttpAdapter::Held
{
    std::shared_ptr<Exchange> exchange;
    // A copy of the route's handler, so a held request does not depend on the route list, whose
    // storage may move when routes are added.
    HeldHandler handler;
    // A child of the adapter, not owned here: release() or the adapter's destructor deletes it.
    QTimer *deadline = nullptr;
};

HttpAdapter::~HttpAdapter()
{
    // The deadline timers hold only weak pointers, so clearing this list lets the held exchanges
    // go. Delayed requests are owned by their timers' callbacks and go with the timers below.
    _held.clear();
    // Delayed answers hold responders whose sockets belong to _server: let
    // them go while those sockets still exist.
    qDeleteAll(findChildren<QTimer *>(Qt::FindDirectChildrenOnly));
}

// Can succeed once per adapter. After a failure the unused socket server is deleted and _tcp stays
// null, so another port may be tried. Port 0 lets the system choose one, which port() then
// reports.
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
    // Connected once, however many paths are added. The callback reads _webSocketHandler when a
    // socket arrives, so the handler given last serves the sockets of all paths.
    if (!_webSocketHandler) {
        connect(_server.get(), &QAbstractHttpServer::newWebSocketConnection, this, [this] {
            while (_server->hasPendingWebSocketConnections()) {
                std::unique_ptr<QWebSocket> socket = _server->nextPendingWebSocketConnection();
                // release() hands over a raw pointer, so the handler becomes the socket's owner.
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

// The plain handler is left empty, so code that uses a route must test "held" before it calls
// "handler".
void HttpAdapter::routeHeld(const QByteArray &method, const QString &path, HoldTime holdMs, HeldHandler handler)
{
    _routes.append(Route{method, path, false, {}, std::move(handler), std::move(holdMs)});
}

// An exact path wins at once, whatever the order of adding; otherwise the longest prefix does. For
// "/api/ai/files/7", the prefix "/api/ai/files/" beats "/api/". Among equals the route added first
// wins. The pointer is into the route list and is good only until a route is added.
const HttpAdapter::Route *HttpAdapter::find(const HttpRequest &request) const
{
    const Route *best = nullptr;
    for (const Route &route : _routes) {
        if (route.method != request.method)
            continue;
        if (!route.prefix && route.path == request.path)
            return &route;
        if (route.prefix && request.path.startsWith(route.path)
            && (!best || route.path.size() > best->path.size()))
            best = &route;
    }
    return best;
}

HttpResponse HttpAdapter::handle(const HttpRequest &request) const
{
    const Route *route = find(request);
    if (!route)
        return HttpResponse::error(404, QStringLiteral("not found"));
    // This call has no connection to keep open, so a held route is asked for its final answer
    // right away.
    if (route->held)
        return route->held(request, true).value_or(HttpResponse::error(500, QStringLiteral("no answer")));
    return route->handler(request);
}

void HttpAdapter::hold(const std::shared_ptr<Exchange> &exchange, const Route &route)
{
    auto held = std::make_shared<Held>(Held{exchange, route.held, new QTimer(this)});
    held->deadline->setSingleShot(true);
    // A strong pointer in the callback would keep the exchange alive after release() until the
    // timer itself is deleted.
    const std::weak_ptr<Held> weak = held;
    connect(held->deadline, &QTimer::timeout, this, [this, weak] {
        if (const std::shared_ptr<Held> h = weak.lock())
            release(h, true);
    });
    // A negative hold counts as 0, which still fires from the event loop and so only after the
    // append below.
    held->deadline->start(qMax(0, route.holdMs ? route.holdMs(exchange->request) : 0));
    _held.append(held);
}

// Tries to finish a held request. Without an answer it stays held, unless this is the final try,
// which then sends a 500. If the client has gone, the handler is not asked and the entry is just
// removed.
void HttpAdapter::release(const std::shared_ptr<Held> &held, bool final)
{
    Exchange &exchange = *held->exchange;
    const QString what = QString::fromLatin1(exchange.request.method) + QLatin1Char(' ') + exchange.request.path;
    const bool gone = !exchange.socket || exchange.socket->state() != QAbstractSocket::ConnectedState;
    std::optional<HttpResponse> response;
    if (!gone) {
        response = held->handler(exchange.request, final);
        if (!response && !final)
            return;
    }
    // Both callers keep a shared pointer of their own, so the entry outlives its removal from the
    // list.
    _held.removeOne(held);
    // The timer may be the one whose timeout is running now, so it is deleted later, not on the
    // spot.
    held->deadline->deleteLater();
    if (gone) {
        zlog("DevServer", what + QStringLiteral(" client gone while held"));
        return;
    }
    const HttpResponse out = response.value_or(HttpResponse::error(500, QStringLiteral("no answer")));
    zlog("DevServer", what + QLatin1Char(' ') + QString::number(out.status) + QStringLiteral(" (held)"));
    writeResponse(exchange.responder, out);
}

// To be called when state that held handlers depend on has changed. It walks a copy, because
// release() removes finished entries from _held.
void HttpAdapter::wakeHeld()
{
    const QList<std::shared_ptr<Held>> waiting = _held;
    for (const std::shared_ptr<Held> &held : waiting)
        release(held, false);
}

void HttpAdapter::onRequest(const QHttpServerRequest &incoming, QHttpServerResponder &&responder)
{
    // Taken before the responder is moved into the exchange below.
    QTcpSocket *socket = responder.socket();
    auto exchange = std::make_shared<Exchange>(Exchange{
        std::move(responder),
        socket,
        HttpRequest{methodName(incoming.method()), incoming.url().path(), incoming.query(),
                    incoming.headers(), incoming.body()},
    });

    const std::optional<Fault> fault = _faults.take(exchange->request.path);
    if (!fault || fault->delayMs <= 0) {
        answer(exchange, fault);
        return;
    }

    // Never block the thread: other requests keep being served meanwhile.
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer); // a coarse timer may fire early
    // The callback owns the exchange, which keeps the responder alive through the delay.
    connect(timer, &QTimer::timeout, this, [this, timer, exchange, fault] {
        timer->deleteLater();
        answer(exchange, fault);
    });
    timer->start(fault->delayMs);
}

// The order matters: a dropped request and one with an injected status never reach a handler,
// while a lost answer is cut off only after the handler has run.
void HttpAdapter::answer(const std::shared_ptr<Exchange> &shared, const std::optional<Fault> &fault)
{
    Exchange &exchange = *shared;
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
    if (!injected) {
        const Route *route = find(request);
        if (route && route->held) {
            std::optional<HttpResponse> now = route->held(request, false);
            // The first try is not final, so an empty result means "not yet" and the request
            // starts to wait.
            if (!now) {
                hold(shared, *route);
                return;
            }
            zlog("DevServer", what + QLatin1Char(' ') + QString::number(now->status));
            writeResponse(exchange.responder, *now);
            return;
        }
    }
    const HttpResponse response =
        injected ? HttpResponse::error(fault->status, QStringLiteral("injected fault")) : handle(request);
    // The handler's effects stay in place though the client sees a broken connection, which is the
    // case a retrying client has to cope with.
    if (fault && fault->loseAnswer && !injected) {
        zlog("DevServer", what + QLatin1Char(' ') + QString::number(response.status)
                              + QStringLiteral(" handled, answer dropped (injected fault)"));
        exchange.socket->abort();
        return;
    }
    QString note;
    if (injected)
        note = QStringLiteral(" (injected fault)");
    else if (fault)
        note = QStringLiteral(" (delayed %1 ms)").arg(fault->delayMs);
    zlog("DevServer", what + QLatin1Char(' ') + QString::number(response.status) + note);
    writeResponse(exchange.responder, response);
}
