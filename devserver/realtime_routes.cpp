/*
 * Imitates a realtime speech service by playing scripted turns over WebSockets. The token route
 * issues a key, accept() checks it and registers the socket, and onFrame() answers the session
 * set-up and asks playNextTurn() for a turn, which expandTurn() turns into events for send() to
 * log and deliver. Turns are shared: one scripted reply goes to every configured socket, not to
 * one client. addRealtimeRoutes() must run before realtimeStandIn(), which finds the object it
 * created among the HTTP server's children.
 */
#include "realtime_routes.h"

#include "ai_routes.h"
#include "dev_server.h"
#include "utils/log.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtEndian>

#include <cmath>

namespace {

// Two tags in the same reply script, so a scripted token failure and a scripted turn never use up
// one another.
const QString kTokenTag = QStringLiteral("realtime-token");
const QString kTurnTag = QStringLiteral("realtime");

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject eventOf(const char *type)
{
    return QJsonObject{{QStringLiteral("type"), QString::fromLatin1(type)}};
}

// A quiet 440 Hz tone: audio that decodes, and that a test can measure.
QByteArray tonePcm(int milliseconds)
{
    // 16-bit mono at 24000 samples a second: 500 ms gives 12000 samples and 24000 bytes. The
    // buffer may start uninitialized because the loop writes both bytes of every sample.
    const int samples = 24000 * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i)
        qToLittleEndian<qint16>(qint16(2000 * std::sin(2 * M_PI * 440 * i / 24000.0)), pcm.data() + 2 * i);
    return pcm;
}

} // namespace

RealtimeStandIn::RealtimeStandIn(DevServer &server, QObject *parent)
    : QObject(parent)
    , _server(server)
{
}

QString RealtimeStandIn::issueKey()
{
    const QString key = QStringLiteral("ek_") + BearerTokens::randomText(24);
    // The expiry is fixed here, so setKeyLifetimeSec() affects only keys issued after it. It uses
    // the same server clock that acceptsKey() compares against.
    _keys.insert(key, _server.now().addSecs(_keyLifetimeSec));
    return key;
}

bool RealtimeStandIn::acceptsKey(const QString &key) const
{
    // Looking a key up does not consume it: one key opens any number of sockets until it expires.
    // The comparison is strict, so a key is already refused at the exact instant of its expiry.
    const auto it = _keys.constFind(key);
    return it != _keys.cend() && _server.now() < *it;
}

void RealtimeStandIn::send(QWebSocket *socket, const QJsonObject &e)
{
    // The log holds the very text that goes out, one entry per socket: an event played to two
    // sockets appears twice in sent().
    const QString text = compact(e);
    _sent.append(text);
    socket->sendTextMessage(text);
}

void RealtimeStandIn::accept(QWebSocket *socket)
{
    // Takes ownership, so a socket still open when this object is destroyed goes with it.
    socket->setParent(this);
    const QNetworkRequest request = socket->request();
    const QUrl url = socket->requestUrl();
    const QString auth = QString::fromLatin1(request.rawHeader("Authorization"));
    // 7 is the length of "Bearer ". Without that scheme the key stays empty, which acceptsKey()
    // refuses because every issued key begins with "ek_".
    const QString key = auth.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive) ? auth.mid(7).trimmed() : QString();
    const bool pathOk = url.path() == QLatin1String("/v1/realtime")
                        && QUrlQuery(url).queryItemValue(QStringLiteral("model")) == QLatin1String("gpt-realtime");
    // A refused socket is counted but never enters _sockets or _configured, and neither
    // socketOpened nor socketClosed is emitted for it.
    if (!pathOk || !acceptsKey(key)) {
        ++_refused;
        zlog("DevServer", QStringLiteral("realtime socket refused (%1)").arg(pathOk ? QStringLiteral("key") : QStringLiteral("path")));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("invalid key"));
        socket->deleteLater();
        return;
    }
    _sockets.append(socket);
    // False until the client sends session.update; playNextTurn() passes over the socket until
    // then.
    _configured.insert(socket, false);
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &frame) { onFrame(socket, frame); });
    // Both containers drop the pointer before deletion is scheduled, so no later broadcast can
    // reach a dead socket. The signal comes last, when socketCount() is already lower.
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        _sockets.removeAll(socket);
        _configured.remove(socket);
        socket->deleteLater();
        Q_EMIT socketClosed();
    });
    Q_EMIT socketOpened();
}

void RealtimeStandIn::onFrame(QWebSocket *socket, const QString &frame)
{
    // Recorded before parsing, so received() also shows frames that are not valid JSON. Those
    // parse to an empty object with an empty type and match neither event below.
    _received.append(frame);
    Q_EMIT frameReceived(frame);
    const QJsonObject e = QJsonDocument::fromJson(frame.toUtf8()).object();
    const QString type = e.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("session.update")) {
        // Read before the flag is set. A repeated session.update is acknowledged again but starts
        // no further turn.
        const bool first = !_configured.value(socket);
        _configured.insert(socket, true);
        QJsonObject created = eventOf("session.created");
        send(socket, created);
        QJsonObject updated = eventOf("session.updated");
        // Echoes the client's own session settings back unchanged. Both acknowledgements go out
        // before the first turn's events.
        updated.insert(QStringLiteral("session"), e.value(QStringLiteral("session")));
        send(socket, updated);
        if (first)
            playNextTurn();
    } else if (type == QLatin1String("response.create")) {
        playNextTurn();
    } else if (!_configured.value(socket)) {
        zlog("DevServer", QStringLiteral("realtime frame before session.update: ") + type);
    }
}

void RealtimeStandIn::sendError(const QString &message)
{
    QJsonObject e = eventOf("error");
    e.insert(QStringLiteral("error"), QJsonObject{{QStringLiteral("type"), QStringLiteral("server_error")},
                                                  {QStringLiteral("message"), message}});
    // Reaches every accepted socket, configured or not, and uses up no scripted turn.
    for (QWebSocket *socket : std::as_const(_sockets))
        send(socket, e);
}

void RealtimeStandIn::closeAll()
{
    // Iterates over a copy, because the disconnected handler removes the socket from _sockets and
    // may run while close() is still executing.
    for (QWebSocket *socket : QList<QWebSocket *>(_sockets))
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("closed by the stand-in"));
}

// Builds the whole event list without sending anything, in the order a client should see it: user
// speech, response.created, transcript, audio, function calls, response.done. turnNumber only
// serves to make the ids distinct.
QList<QJsonObject> RealtimeStandIn::expandTurn(const QJsonObject &turn, int turnNumber)
{
    // A raw event list wins over every descriptive field, and no response.created or response.done
    // is added around it.
    if (turn.value(QStringLiteral("events")).isArray()) {
        QList<QJsonObject> out;
        for (const QJsonValue &v : turn.value(QStringLiteral("events")).toArray())
            out.append(v.toObject());
        return out;
    }
    QList<QJsonObject> out;
    const QString responseId = QStringLiteral("resp_%1").arg(turnNumber);
    if (turn.value(QStringLiteral("speech")).toBool()) {
        out.append(eventOf("input_audio_buffer.speech_started"));
        out.append(eventOf("input_audio_buffer.speech_stopped"));
    }
    if (turn.value(QStringLiteral("userTranscript")).isString()) {
        QJsonObject e = eventOf("conversation.item.input_audio_transcription.completed");
        e.insert(QStringLiteral("transcript"), turn.value(QStringLiteral("userTranscript")));
        out.append(e);
    }
    QJsonObject created = eventOf("response.created");
    created.insert(QStringLiteral("response"), QJsonObject{{QStringLiteral("id"), responseId}});
    out.append(created);
    const QString transcript = turn.value(QStringLiteral("transcript")).toString();
    if (!transcript.isEmpty()) {
        const QStringList words = transcript.split(QLatin1Char(' '));
        // Each word but the last keeps its trailing space, so the deltas joined together equal the
        // transcript: "Hi there you" goes out as "Hi ", "there ", "you".
        for (int i = 0; i < words.size(); ++i) {
            QJsonObject e = eventOf("response.output_audio_transcript.delta");
            e.insert(QStringLiteral("delta"), i + 1 < words.size() ? words[i] + QLatin1Char(' ') : words[i]);
            out.append(e);
        }
    }
    const int audioMs = turn.value(QStringLiteral("audioMs")).toInt();
    if (audioMs > 0) {
        const QByteArray pcm = tonePcm(audioMs);
        // Bytes in 100 ms: 24000 samples times 2 bytes, divided by 10, is 4800. An audioMs of 250
        // makes 12000 bytes, sent as 4800, 4800 and a last short piece of 2400.
        constexpr int kChunk = 24000 * 2 / 10;
        for (qsizetype at = 0; at < pcm.size(); at += kChunk) {
            QJsonObject e = eventOf("response.output_audio.delta");
            e.insert(QStringLiteral("delta"), QString::fromLatin1(pcm.mid(at, kChunk).toBase64()));
            out.append(e);
        }
    }
    if (!transcript.isEmpty()) {
        QJsonObject e = eventOf("response.output_audio_transcript.done");
        e.insert(QStringLiteral("transcript"), transcript);
        out.append(e);
    }
    // "audioDone" lets a script end the audio without having sent any.
    if (audioMs > 0 || turn.value(QStringLiteral("audioDone")).toBool())
        out.append(eventOf("response.output_audio.done"));
    int callNumber = 0;
    for (const QJsonValue &v : turn.value(QStringLiteral("calls")).toArray()) {
        const QJsonObject call = v.toObject();
        QJsonObject e = eventOf("response.function_call_arguments.done");
        // The counter advances even when the script gives its own call_id, since the default is
        // built either way. In turn 3 the second call without an id is "call_3_2", whatever the
        // first one was named.
        e.insert(QStringLiteral("call_id"),
                 call.value(QStringLiteral("call_id")).toString(QStringLiteral("call_%1_%2").arg(turnNumber).arg(++callNumber)));
        e.insert(QStringLiteral("name"), call.value(QStringLiteral("name")));
        // An object is sent as compact JSON text; a string passes through untouched, so a script
        // can send arguments that do not parse. With any other type the field is left out.
        const QJsonValue args = call.value(QStringLiteral("arguments"));
        if (args.isObject())
            e.insert(QStringLiteral("arguments"), QString::fromUtf8(QJsonDocument(args.toObject()).toJson(QJsonDocument::Compact)));
        else if (args.isString())
            e.insert(QStringLiteral("arguments"), args);
        out.append(e);
    }
    QJsonObject response{{QStringLiteral("id"), responseId}, {QStringLiteral("status"), QStringLiteral("completed")}};
    if (turn.value(QStringLiteral("usage")).isObject())
        response.insert(QStringLiteral("usage"), turn.value(QStringLiteral("usage")));
    QJsonObject done = eventOf("response.done");
    done.insert(QStringLiteral("response"), response);
    out.append(done);
    return out;
}

bool RealtimeStandIn::playNextTurn()
{
    // The reply is taken before any socket is looked at, so a turn played while none is configured
    // is still used up.
    const std::optional<ScriptedReply> reply = aiStandIn(_server).script().take(kTurnTag);
    if (!reply)
        return false;
    // Only the reply's body matters here. One that is not a JSON object becomes an empty turn,
    // which expands to just response.created and response.done. _turns grows only when a reply was
    // found, so ids start at resp_1 without gaps.
    const QJsonObject turn = QJsonDocument::fromJson(reply->body).object();
    const QList<QJsonObject> events = expandTurn(turn, ++_turns);
    for (QWebSocket *socket : std::as_const(_sockets)) {
        if (!_configured.value(socket))
            continue;
        for (const QJsonObject &e : events)
            send(socket, e);
    }
    return true;
}

RealtimeStandIn &realtimeStandIn(DevServer &server)
{
    // Matches by type among direct children only. The assertion fails if addRealtimeRoutes() has
    // not been called on this server.
    auto *state = server.http().findChild<RealtimeStandIn *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(state);
    return *state;
}

void addRealtimeRoutes(DevServer &server)
{
    // Owned by the HTTP server object, which the handlers below rely on when they keep the bare
    // pointer.
    auto *state = new RealtimeStandIn(server, &server.http());
    server.http().onWebSocket(QStringLiteral("/v1/realtime"), [state](QWebSocket *socket) { state->accept(socket); });
    DevServer *srv = &server;
    server.http().route("POST", QStringLiteral("/api/ai/realtime-token"),
                        server.tokens().protect([state, srv](const HttpRequest &request) {
                            const std::optional<QJsonObject> body = request.jsonObject();
                            if (!body)
                                return HttpResponse::error(400, QStringLiteral("body must be a JSON object"));
                            // Recorded before the script is consulted, so requests answered with a
                            // scripted failure are counted too. Bodies that are not JSON objects
                            // are not.
                            state->recordTokenRequest(*body);
                            // A scripted reply replaces the whole answer, status and content type
                            // included, and no key is issued for that request.
                            if (std::optional<ScriptedReply> scripted = aiStandIn(*srv).script().take(kTokenTag)) {
                                HttpResponse response;
                                response.status = scripted->status;
                                response.headers = {{QByteArrayLiteral("Content-Type"), scripted->contentType}};
                                response.body = scripted->body;
                                return response;
                            }
                            const QString key = state->issueKey();
                            return HttpResponse::json(QJsonObject{
                                {QStringLiteral("ephemeralKey"), key},
                                {QStringLiteral("expiresAt"), srv->now().addSecs(60).toString(Qt::ISODate)}});
                        }));
    if (server.options().enableControl) {
        server.http().route("POST", QStringLiteral("/__control/realtime"), [state](const HttpRequest &request) {
            // A missing or invalid body becomes an empty object, whose empty action ends in the
            // 400 below.
            const QJsonObject body = request.jsonObject().value_or(QJsonObject());
            const QString action = body.value(QStringLiteral("action")).toString();
            if (action == QLatin1String("error"))
                state->sendError(body.value(QStringLiteral("message")).toString(QStringLiteral("injected error")));
            else if (action == QLatin1String("close"))
                state->closeAll();
            else if (action == QLatin1String("turn"))
                return HttpResponse::json(QJsonObject{{QStringLiteral("played"), state->playNextTurn()}});
            else
                return HttpResponse::error(400, QStringLiteral("action must be error, close or turn"));
            return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
        });
    }
}
