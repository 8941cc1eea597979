#pragma once

#include "fault_injector.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;
class QTcpServer;
class QWebSocket;

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method; // upper case: "GET", "POST", ...
    QString path;      // decoded, without the query
    QUrlQuery query;
    HttpHeaders headers;
    QByteArray body;

    // First header with this name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray &name) const;
    // The body as a JSON object; none when it is not one.
    std::optional<QJsonObject> jsonObject() const;
};

struct HttpResponse
{
    int status = 200;
    HttpHeaders headers; // Content-Length is always set by the adapter
    QByteArray body;

    static HttpResponse json(const QJsonObject &object, int status = 200);
    // {"error": message}
    static HttpResponse error(int status, const QString &message);
};

using HttpHandler = std::function<HttpResponse(const HttpRequest &)>;
// A route that may hold its request (a long poll): it answers at once, or
// gives nothing to keep the request waiting. A held request is asked again
// on every wakeHeld() and, when its hold ends, once more with final = true,
// when it must answer.
using HeldHandler = std::function<std::optional<HttpResponse>(const HttpRequest &, bool final)>;
using HoldTime = std::function<int(const HttpRequest &)>; // milliseconds

// The only place that touches QHttpServer: its handler signatures change after
// 6.4, so the rest of the stand-in sees plain request and response values.
// Every request first passes the fault injector, so each registered route (and
// each unknown path) can be failed, delayed or dropped from tests. Bodies over
// kMaxRequestBodyBytes are refused from the request head (request_limits.h).
class HttpAdapter : public QObject
{
public:
    explicit HttpAdapter(QObject *parent = nullptr);
    ~HttpAdapter() override;

    // Binds 127.0.0.1 only; port 0 takes any free port.
    bool listen(quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Exact path match; the method is upper case ("GET").
    void route(const QByteArray &method, const QString &path, HttpHandler handler);
    // Every path that starts with prefix; the longest matching prefix wins and
    // exact routes win over prefixes.
    void routePrefix(const QByteArray &method, const QString &prefix, HttpHandler handler);

    // Exact path match, answered by a handler that may hold the request.
    void routeHeld(const QByteArray &method, const QString &path, HoldTime holdMs, HeldHandler handler);
    // Asks every held request again (state that it waits for has changed).
    void wakeHeld();

    FaultInjector &faults();

    // WebSocket upgrades on this path go to the handler, which owns the
    // socket from then on (its headers are in socket->request()). Upgrades
    // on other paths are refused.
    using WebSocketHandler = std::function<void(QWebSocket *)>;
    void onWebSocket(const QString &path, WebSocketHandler handler);

private:
    struct Route
    {
        QByteArray method;
        QString path;
        bool prefix = false;
        HttpHandler handler;
        HeldHandler held{};
        HoldTime holdMs{};
    };

    struct Exchange;
    struct Held;

    const Route *find(const HttpRequest &request) const;

    // 404 when no route has this method and path.
    HttpResponse handle(const HttpRequest &request) const;
    void onRequest(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    void answer(const std::shared_ptr<Exchange> &exchange, const std::optional<Fault> &fault);
    void hold(const std::shared_ptr<Exchange> &exchange, const Route &route);
    void release(const std::shared_ptr<Held> &held, bool final);

    std::unique_ptr<QHttpServer> _server;
    QTcpServer *_tcp = nullptr; // owned by _server once bound
    QString _error;
    QList<Route> _routes;
    FaultInjector _faults;
    WebSocketHandler _webSocketHandler;
    QList<std::shared_ptr<Held>> _held;
};
