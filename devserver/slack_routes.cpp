/*
 * Plays the server side of a socket connection for an app under test. The open route checks the
 * app token and has openSocketUrl issue a ticket; onNewConnection trades that ticket for a place
 * in _sockets and says hello. From then on sendText reaches each listed socket, and frames coming
 * back are recorded, with their envelope ids kept as acknowledgements. addSlackRoutes creates the
 * one SlackStandIn under the HTTP server, and slackStandIn finds it there, so the routes must be
 * added first.
 */
#include "slack_routes.h"

#include "bearer_tokens.h"
#include "dev_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

SlackStandIn::SlackStandIn(QObject *parent)
    : QObject(parent)
{
}

SlackStandIn::~SlackStandIn()
{
    for (QWebSocket *socket : std::as_const(_sockets))
        socket->abort();
}

QString SlackStandIn::openSocketUrl()
{
    // The socket server starts with the first request for an address and is shared by later ones.
    if (!_server) {
        _server = new QWebSocketServer(QStringLiteral("zarvo-devserver"), QWebSocketServer::NonSecureMode, this);
        // Port 0 lets the system choose a free port, which serverPort reports below; LocalHost
        // keeps the listener on this machine.
        if (!_server->listen(QHostAddress::LocalHost, 0))
            return {};
        connect(_server, &QWebSocketServer::newConnection, this, &SlackStandIn::onNewConnection);
    }
    const QString ticket = BearerTokens::randomText(16);
    // Remembered before the address is handed out, because onNewConnection admits only tickets
    // found in this set.
    _tickets.insert(ticket);
    return QStringLiteral("ws://127.0.0.1:%1/link/?ticket=%2").arg(_server->serverPort()).arg(ticket);
}

void SlackStandIn::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is drained.
    while (QWebSocket *socket = _server->nextPendingConnection()) {
        // The socket arrives as a child of the socket server; from here this object owns it.
        socket->setParent(this);
        const QString ticket = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("ticket"));
        // Each address opens one socket only.
        if (!_tickets.remove(ticket)) {
            // A refused socket never enters _sockets, so it is neither counted nor sent anything.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown ticket"));
            socket->deleteLater();
            continue;
        }
        // Added before the hello is built, so that num_connections includes this socket: the first
        // one reads 1.
        _sockets.append(socket);
        connect(socket, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            _received.append(text);
            // Text that is not a JSON object gives an empty frame: it stays in _received but
            // counts as no acknowledgement.
            const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
            const QString id = frame.value(QStringLiteral("envelope_id")).toString();
            if (!id.isEmpty()) {
                _acks.append(id);
                Q_EMIT ackReceived(id);
            }
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Taken off the list before it is deleted, so that sendText and socketCount never see
            // a dead socket.
            _sockets.removeAll(socket);
            socket->deleteLater();
        });
        QJsonObject hello;
        hello.insert(QStringLiteral("type"), QStringLiteral("hello"));
        hello.insert(QStringLiteral("num_connections"), int(_sockets.size()));
        socket->sendTextMessage(compact(hello));
        // Emitted after the hello is sent, so an envelope sent in answer to this signal follows
        // the hello.
        Q_EMIT socketOpened();
    }
}

QString SlackStandIn::sendEnvelope(const QString &type, const QJsonObject &payload)
{
    // The counter is raised first, so ids run env-1, env-2 and so on. One is used up even when no
    // socket is open.
    const QString id = QStringLiteral("env-%1").arg(++_envelopes);
    QJsonObject frame;
    frame.insert(QStringLiteral("envelope_id"), id);
    frame.insert(QStringLiteral("type"), type);
    frame.insert(QStringLiteral("payload"), payload);
    frame.insert(QStringLiteral("accepts_response_payload"), false);
    sendText(compact(frame));
    return id;
}

QString SlackStandIn::sendEvent(const QJsonObject &event)
{
    // The event ends up two levels deep: inside an event_callback payload, inside an events_api
    // envelope.
    QJsonObject payload;
    payload.insert(QStringLiteral("type"), QStringLiteral("event_callback"));
    payload.insert(QStringLiteral("event"), event);
    return sendEnvelope(QStringLiteral("events_api"), payload);
}

void SlackStandIn::sendDisconnect(const QString &reason)
{
    // Carries no envelope_id, unlike the frames of sendEnvelope, so it gives the app nothing to
    // acknowledge.
    QJsonObject frame;
    frame.insert(QStringLiteral("type"), QStringLiteral("disconnect"));
    frame.insert(QStringLiteral("reason"), reason);
    sendText(compact(frame));
}

void SlackStandIn::sendText(const QString &text)
{
    // Each socket gets the same text, so with two sockets one envelope id can be acknowledged, and
    // recorded, twice.
    for (QWebSocket *socket : std::as_const(_sockets))
        socket->sendTextMessage(text);
}

SlackStandIn &slackStandIn(DevServer &server)
{
    auto *state = server.http().findChild<SlackStandIn *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(state);
    return *state;
}

void addSlackRoutes(DevServer &server)
{
    // Owned by the HTTP server object. The handlers below hold the bare pointer and rely on that
    // lifetime.
    auto *state = new SlackStandIn(&server.http());
    // accepts compares whole strings, so surrounding blanks are cut off here; a blank entry is
    // skipped.
    for (const QString &token : server.options().slackAppTokens)
        if (!token.trimmed().isEmpty())
            state->acceptAppToken(token.trimmed());
    server.http().route("POST", QStringLiteral("/__control/slack/message"), [state](const HttpRequest &request) {
        // Only the holder of an accepted app token may speak as the workspace.
        const QString token = BearerTokens::tokenOf(request);
        if (token.isEmpty() || !state->accepts(token))
            return BearerTokens::unauthorized();
        const std::optional<QJsonObject> body = request.jsonObject();
        const QString text = body ? body->value(QStringLiteral("text")).toString().trimmed() : QString();
        if (text.isEmpty())
            return HttpResponse::error(400, QStringLiteral("body must be a JSON object with a non-empty \"text\""));
        // A field that is absent, blank or not a string takes the fallback. body is known to be
        // set here, since text came from it and is not empty.
        const auto field = [&](const char *key, const char *fallback) {
            const QString v = body->value(QLatin1String(key)).toString().trimmed();
            return v.isEmpty() ? QString::fromLatin1(fallback) : v;
        };
        QJsonObject event;
        event.insert(QStringLiteral("type"), QStringLiteral("message"));
        event.insert(QStringLiteral("channel"), field("channel", "C0DEV"));
        event.insert(QStringLiteral("user"), field("user", "U0DEV"));
        event.insert(QStringLiteral("text"), text);
        const int sockets = state->socketCount();
        // Without an open socket no event is sent and no envelope number is used; the reply is
        // then a 409 with "ok" false.
        const QString envelope = sockets > 0 ? state->sendEvent(event) : QString();
        QJsonObject reply;
        reply.insert(QStringLiteral("ok"), sockets > 0);
        reply.insert(QStringLiteral("sockets"), sockets);
        if (sockets > 0)
            reply.insert(QStringLiteral("envelope_id"), envelope);
        else
            reply.insert(QStringLiteral("error"), QStringLiteral("no app is connected"));
        return HttpResponse::json(reply, sockets > 0 ? 200 : 409);
    });
    // The names behind the ids a message event carries, for the bot token.
    const auto lookup = [state](const HttpRequest &request, bool user) {
        // Counted before the token check, so refused lookups are included in the total.
        state->countLookup();
        QJsonObject reply;
        if (!state->acceptsBot(BearerTokens::tokenOf(request))) {
            reply.insert(QStringLiteral("ok"), false);
            reply.insert(QStringLiteral("error"), QStringLiteral("invalid_auth"));
            return HttpResponse::json(reply);
        }
        const QString id = request.query.queryItemValue(user ? QStringLiteral("user") : QStringLiteral("channel"),
                                                        QUrl::FullyDecoded);
        const QString name = user ? state->userName(id) : state->channelName(id);
        // An unknown id comes back from the hash as an empty string, so a name set to an empty
        // string also counts as not found.
        if (name.isEmpty()) {
            reply.insert(QStringLiteral("ok"), false);
            reply.insert(QStringLiteral("error"), user ? QStringLiteral("user_not_found") : QStringLiteral("channel_not_found"));
            return HttpResponse::json(reply);
        }
        QJsonObject found;
        found.insert(QStringLiteral("id"), id);
        if (user) {
            // The handle is derived from the display name: "Dev User" becomes "devuser".
            found.insert(QStringLiteral("name"), name.toLower().remove(QLatin1Char(' ')));
            found.insert(QStringLiteral("real_name"), name);
            QJsonObject profile;
            profile.insert(QStringLiteral("display_name"), name);
            profile.insert(QStringLiteral("real_name"), name);
            found.insert(QStringLiteral("profile"), profile);
        } else {
            found.insert(QStringLiteral("name"), name);
        }
        reply.insert(QStringLiteral("ok"), true);
        reply.insert(user ? QStringLiteral("user") : QStringLiteral("channel"), found);
        return HttpResponse::json(reply);
    };
    // Both routes share one handler; the flag picks the query key, the table of names and the
    // shape of the answer.
    server.http().route("GET", QStringLiteral("/slack/api/users.info"),
                        [lookup](const HttpRequest &request) { return lookup(request, true); });
    server.http().route("GET", QStringLiteral("/slack/api/conversations.info"),
                        [lookup](const HttpRequest &request) { return lookup(request, false); });
    server.http().route("POST", QStringLiteral("/slack/api/apps.connections.open"), [state](const HttpRequest &request) {
        // Recorded before the token is checked, so that a test can also inspect the requests that
        // were turned down.
        state->recordOpen({request.header("Authorization"), request.header("Content-Type"), request.body});
        QJsonObject reply;
        if (!state->accepts(BearerTokens::tokenOf(request))) {
            reply.insert(QStringLiteral("ok"), false);
            reply.insert(QStringLiteral("error"), QStringLiteral("invalid_auth"));
            return HttpResponse::json(reply);
        }
        // Each accepted call issues a new ticket, so an app that reconnects has to ask for a new
        // address first.
        const QString url = state->openSocketUrl();
        if (url.isEmpty())
            return HttpResponse::error(500, QStringLiteral("socket server cannot listen"));
        reply.insert(QStringLiteral("ok"), true);
        reply.insert(QStringLiteral("url"), url);
        return HttpResponse::json(reply);
    });
}
