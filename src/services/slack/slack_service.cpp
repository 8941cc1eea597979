/*
 * Opens a Slack Socket Mode link in two steps: a post with the app token returns a socket address,
 * then a QWebSocket is opened on it. Text frames from that socket are acknowledged and filtered,
 * and what remains reaches the owner through onMessage. The flags _wanted, _connecting and
 * _connected, with the _socket pointer, decide whether an attempt may start, go on or be repeated;
 * a failed open or a lost socket arms one timer that calls _openSocket again. Tokens have to be
 * set before connect(), which otherwise returns at once. Name lookups use the bot token over plain
 * HTTP requests and do not need the socket.
 */
#include "services/slack/slack_service.h"

#include "l10n/strings.h"
#include "services/core/endpoints.h"
#include "utils/log.h"
#include "utils/redaction.h"
#include "utils/url_utils.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <memory>

namespace {

// Replies are resumed from inside their own finished signal: deleted later.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

constexpr const char *kTag = "Slack";

// wss anywhere, plain ws only to this machine (the local stand-in).
bool isSafeSocketUrl(const QUrl &url)
{
    if (url.scheme() == QLatin1String("wss"))
        return true;
    return url.scheme() == QLatin1String("ws") && QHostAddress(url.host()).isLoopback();
}

} // namespace

SlackService::SlackService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
    , _reconnectTimer(new QTimer(this))
{
    // Single shot, so each failed attempt has to arm the next wait itself and the length can
    // differ every time.
    _reconnectTimer->setSingleShot(true);
    // QObject:: is spelled out because this class's own connect() hides the static one. The task
    // returned by _openSocket is dropped: a QCoro task starts at once and runs on without being
    // awaited.
    QObject::connect(_reconnectTimer, &QTimer::timeout, this, [this] {
        if (_wanted && !_connected)
            _openSocket();
    });
}

SlackService::~SlackService()
{
    Redaction::removeSecret(_appToken);
    Redaction::removeSecret(_botToken);
    // The socket is a child object and is deleted by the QObject base after this class's members
    // are gone. Cutting its signals first keeps a late one from running a handler on a
    // half-destroyed service.
    if (_socket)
        _socket->QObject::disconnect(this);
}

void SlackService::setTokens(const QString &appToken, const QString &botToken)
{
    // The old values must be taken off the mask list before the fields are overwritten, since they
    // are removed by value. An open socket is left alone here; the new app token is used from the
    // next open on.
    Redaction::removeSecret(_appToken);
    Redaction::removeSecret(_botToken);
    _appToken = appToken.trimmed();
    _botToken = botToken.trimmed();
    // Names belong to the workspace the tokens open.
    _names.clear();
    // New tokens are judged afresh.
    if (_appToken.isEmpty())
        _health.setNotConnected();
    else
        _health.setConnecting();
    Redaction::addSecret(_appToken);
    Redaction::addSecret(_botToken);
}

void SlackService::stateChanged()
{
    // The callback is optional, and calling an empty std::function would throw.
    if (onStateChanged)
        onStateChanged();
}

QCoro::Task<> SlackService::connect()
{
    if (!isReady() || _connecting || _connected)
        co_return;
    // Set before _openSocket, which returns at once when no connection is wanted.
    _wanted = true;
    // A retry still waiting would otherwise fire beside the attempt started here.
    _reconnectTimer->stop();
    // A new try after a refusal or an outage shows as connecting again.
    const LinkState before = _health.state();
    _health.setConnecting();
    // The owner is told only if the state really changed, so a first connect() after setTokens,
    // already connecting, stays quiet.
    if (before != _health.state())
        stateChanged();
    co_await _openSocket();
}

QCoro::Task<> SlackService::disconnect()
{
    // Cleared before the signal below wakes a waiting _openSocket, which then sees that no retry
    // is wanted.
    _wanted = false;
    _reconnectTimer->stop();
    dropSocket();
    _connected = false;
    stateChanged();
    // An open attempt waiting for its handshake ends now.
    Q_EMIT openAttemptFinished();
    // Nothing is awaited; co_return is here to make this a coroutine, and all the work is done by
    // the time the call returns.
    co_return;
}

void SlackService::dropSocket()
{
    if (!_socket)
        return;
    QWebSocket *socket = _socket;
    // Cleared first, so that code comparing its socket with _socket already sees this one as no
    // longer current.
    _socket = nullptr;
    // Cut before abort(), which can emit disconnected and would lead back into _onClosed.
    socket->QObject::disconnect(this);
    socket->abort();
    // Deleted later because this can run inside one of the socket's own signals, for example
    // through _onClosed.
    socket->deleteLater();
}

QCoro::Task<> SlackService::_openSocket()
{
    if (_connecting || !_wanted)
        co_return;
    _connecting = true;
    // The service can be destroyed during either wait below. After each co_await this pointer is
    // checked before a member is used.
    QPointer<SlackService> self(this);
    // Three results are carried to the end: a failure text is logged and counts as a failed open,
    // failedOpen asks for a retry, and refused selects the count of token refusals instead of the
    // unreachable one. If all stay unset, the attempt succeeded or was called off.
    QString failure;
    bool failedOpen = false;
    bool refused = false;

    const QUrl base = Endpoints::current().slackApi;
    if (!mayCarryBearerToken(base)) {
        failure = QStringLiteral("the Slack address is not https; the token is not sent");
    } else {
        QNetworkRequest request(Endpoints::join(base, QStringLiteral("/apps.connections.open")));
        request.setRawHeader("Authorization", "Bearer " + _appToken.toUtf8());
        request.setRawHeader("Content-Type", "application/x-www-form-urlencoded");
        // Running into this limit aborts the request, which shows below as status 0 with
        // OperationCanceledError.
        request.setTransferTimeout(_timings.openLimitMs);
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(_network->post(request, QByteArray()));
        co_await reply.get();
        if (!self)
            co_return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->readAll();
        // Without an HTTP answer the status attribute is missing and toInt() gives 0.
        if (status == 0) {
            failure = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("request timed out")
                                                                               : reply->errorString();
        } else if (status == 401 || status == 403) {
            refused = true;
            failure = QStringLiteral("HTTP ") + QString::number(status);
        } else {
            // Other statuses are judged by their body. A 502 with an HTML page ends as "not a JSON
            // object" and is retried as unreachable, not as a refused token.
            QJsonParseError parseError;
            const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
            if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
                failure = QStringLiteral("reply is not a JSON object");
            } else {
                const QJsonObject object = doc.object();
                const QJsonValue url = object.value(QStringLiteral("url"));
                // An answer with ok true but no url text also lands here; its error is empty, so
                // it counts as a failed open and not as a refusal.
                if (object.value(QStringLiteral("ok")).toBool(false) != true || !url.isString()) {
                    failedOpen = true;
                    const QString error = object.value(QStringLiteral("error")).toString();
                    refused = isRefusalError(error);
                    zlog(kTag, QStringLiteral("connections.open failed: ") + error);
                } else if (!_wanted) {
                    // disconnect() came while the address was on its way.
                } else if (!isSafeSocketUrl(QUrl(url.toString()))) {
                    failure = QStringLiteral("refused a socket address that is not wss");
                } else {
                    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
                    // Stored before the handshake so that disconnect() can find the socket and
                    // drop it while this attempt still waits.
                    _socket = socket;
                    bool settled = false;
                    bool opened = false;
                    QString socketError;
                    // Records the outcome and wakes the loop below. The flag lives in this
                    // coroutine's frame, so the handlers holding settle must be cut before the
                    // frame ends.
                    auto settle = [&settled, this](bool) {
                        settled = true;
                        Q_EMIT openAttemptFinished();
                    };
                    QObject::connect(socket, &QWebSocket::connected, this, [&, settle] {
                        opened = true;
                        settle(true);
                    });
                    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                                     [&, socket, settle](QAbstractSocket::SocketError) {
                                         socketError = socket->errorString();
                                         settle(false);
                                     });
                    QTimer limit;
                    limit.setSingleShot(true);
                    QObject::connect(&limit, &QTimer::timeout, this, [&, settle] {
                        socketError = QStringLiteral("socket handshake timed out");
                        settle(false);
                    });
                    limit.start(_timings.openLimitMs);
                    socket->open(QUrl(url.toString()));
                    // openAttemptFinished is shared: disconnect() emits it as well as settle. The
                    // condition is therefore tested again after each wake-up, and a changed
                    // _socket ends the wait too.
                    while (!settled && _socket == socket) {
                        co_await qCoro(this, &SlackService::openAttemptFinished);
                        if (!self)
                            co_return;
                    }
                    // The lambdas above refer to this frame: cut them before it goes on.
                    if (_socket == socket)
                        socket->QObject::disconnect(this);
                    if (_socket != socket) {
                        // disconnect() came first and already dropped it.
                    } else if (!opened) {
                        failure = socketError;
                        dropSocket();
                    } else if (!_wanted) {
                        dropSocket();
                    } else {
                        QObject::connect(socket, &QWebSocket::textMessageReceived, this, &SlackService::_onFrame);
                        QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [](const QByteArray &) {
                            zlog(kTag, QStringLiteral("frame parse error: not a text frame"));
                        });
                        QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                            // Acts for the current socket only; one that was already replaced or
                            // dropped must not close its successor.
                            if (_socket == socket)
                                _onClosed();
                        });
                        QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                                         [this, socket](QAbstractSocket::SocketError) {
                                             // A broken link can report both an error and a
                                             // disconnect. Whichever comes first drops the socket,
                                             // so _onClosed runs once and one reconnect is
                                             // scheduled.
                                             if (_socket != socket)
                                                 return;
                                             zlog(kTag, QStringLiteral("socket error: ") + socket->errorString());
                                             _onClosed();
                                         });
                        // The flag and the health are set before stateChanged(), so the owner's
                        // callback reads the new state.
                        _connected = true;
                        _health.setConnected();
                        stateChanged();
                        zlog(kTag, QStringLiteral("Socket Mode connected"));
                    }
                }
            }
        }
    }
    if (!failure.isEmpty()) {
        zlog(kTag, QStringLiteral("connect error: ") + failure);
        failedOpen = true;
    }
    _connecting = false;
    // After disconnect() a failure is only logged; no count is raised and no timer is started.
    if (failedOpen && _wanted) {
        _syncPolicy();
        _reconnectTimer->stop();
        if (refused) {
            // True allows another try after the current backoff. False ends the retries by
            // clearing _wanted, and it then takes a connect() to start again.
            if (_health.noteRefused()) {
                _reconnectTimer->start(_health.backoffMs());
            } else {
                // The same token will be refused again: stop until the user
                // gives a new one or asks for another try.
                _wanted = false;
                zlog(kTag, QStringLiteral("token refused ") + QString::number(_health.refusals())
                               + QStringLiteral(" times; not retrying until reconnected"));
            }
        } else {
            // noteUnreachable() counts the failure and returns the wait in milliseconds in one
            // call, so it must run once per failure.
            _reconnectTimer->start(_health.noteUnreachable());
        }
        stateChanged();
    }
    Q_EMIT openAttemptFinished();
}

void SlackService::_syncPolicy()
{
    // The policy is taken by reference, so these writes change _health itself. It is copied before
    // use because timings() lets callers alter the values at any time.
    LinkRetryPolicy &policy = _health.policy();
    policy.firstBackoffMs = _timings.reconnectMs;
    policy.maxBackoffMs = _timings.maxBackoffMs;
    policy.maxRefusals = _timings.maxRefusals;
}

void SlackService::_scheduleReconnect()
{
    _reconnectTimer->stop();
    if (_wanted) {
        _syncPolicy();
        // A lost socket waits the fixed first interval, 5,000 ms by default. The growing waits
        // begin if the reopening itself fails.
        _reconnectTimer->start(_timings.reconnectMs);
    }
}

LinkState SlackService::linkState() const
{
    // Readiness looks at the app token alone, so with just a bot token this still reports not
    // connected.
    if (!isReady())
        return LinkState::notConnected;
    return _health.state();
}

QCoro::Task<std::optional<QString>> SlackService::nameOf(NameKind kind, QString id)
{
    const bool user = kind == NameKind::user;
    // The prefix keeps people and channels apart in one table: channel C1 is stored as
    // "channel:C1".
    const QString cacheKey = (user ? QStringLiteral("user:") : QStringLiteral("channel:")) + id;
    // An empty stored name marks a lookup that failed earlier; it is answered with none and
    // without a request.
    if (const auto it = _names.constFind(cacheKey); it != _names.constEnd())
        co_return it->isEmpty() ? std::nullopt : std::optional<QString>(*it);
    const QUrl base = Endpoints::current().slackApi;
    if (id.trimmed().isEmpty() || _botToken.isEmpty() || !mayCarryBearerToken(base))
        co_return std::nullopt;
    QPointer<SlackService> self(this);
    // The id goes in as a query value, encoded: it came from outside.
    QUrl url = Endpoints::join(base, user ? QStringLiteral("/users.info") : QStringLiteral("/conversations.info"));
    QUrlQuery query;
    // Encoding beforehand keeps a strange id inside its value: "a&b" goes out as "a%26b" and
    // cannot add a second parameter.
    query.addQueryItem(user ? QStringLiteral("user") : QStringLiteral("channel"), QString::fromLatin1(QUrl::toPercentEncoding(id)));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + _botToken.toUtf8());
    request.setTransferTimeout(_timings.openLimitMs);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(_network->get(request));
    co_await reply.get();
    if (!self)
        co_return std::nullopt;
    // A body that is not JSON becomes an empty object, and so takes the same path as an answer
    // without ok.
    const QJsonObject object = QJsonDocument::fromJson(reply->readAll()).object();
    if (!object.value(QStringLiteral("ok")).toBool(false)) {
        // Asked once a run: a name Slack does not give now it will not give
        // for the next message either.
        zlog(kTag, QStringLiteral("name lookup failed: ") + object.value(QStringLiteral("error")).toString());
        _names.insert(cacheKey, QString());
        co_return std::nullopt;
    }
    QString name;
    if (user) {
        const QJsonObject found = object.value(QStringLiteral("user")).toObject();
        const QJsonObject profile = found.value(QStringLiteral("profile")).toObject();
        // The first name that is not blank wins, from the display name the person chose down to
        // the account name.
        for (const QString &candidate : {profile.value(QStringLiteral("display_name")).toString(),
                                         profile.value(QStringLiteral("real_name")).toString(),
                                         found.value(QStringLiteral("real_name")).toString(),
                                         found.value(QStringLiteral("name")).toString()}) {
            if (!candidate.trimmed().isEmpty()) {
                // Inner line breaks and runs of spaces become single spaces, so the name fits on
                // one line.
                name = candidate.simplified();
                break;
            }
        }
    } else {
        name = object.value(QStringLiteral("channel")).toObject().value(QStringLiteral("name")).toString().simplified();
    }
    // Unlike a failed lookup, an answer without a usable name is not stored, so the next call asks
    // again.
    if (name.isEmpty())
        co_return std::nullopt;
    _names.insert(cacheKey, name);
    co_return name;
}

bool SlackService::isRefusalError(const QString &error)
{
    static const QStringList refusals{QStringLiteral("invalid_auth"),    QStringLiteral("not_authed"),
                                      QStringLiteral("account_inactive"), QStringLiteral("token_revoked"),
                                      QStringLiteral("token_expired"),    QStringLiteral("not_allowed_token_type"),
                                      QStringLiteral("missing_scope"),    QStringLiteral("no_permission")};
    // Codes must match exactly. One outside the list, such as "ratelimited", gives false and leads
    // to a retry as unreachable.
    return refusals.contains(error);
}

// Common end of a live socket, reached from its disconnected and error signals and from Slack's
// own disconnect frame.
void SlackService::_onClosed()
{
    _connected = false;
    dropSocket();
    // A dropped socket is not a verdict on the token: connecting again.
    if (_health.state() == LinkState::connected)
        _health.setConnecting();
    stateChanged();
    // Read after the callback, so an owner that calls disconnect() there gets no reconnect.
    if (_wanted)
        _scheduleReconnect();
}

void SlackService::_onFrame(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        zlog(kTag, QStringLiteral("frame parse error: ")
                       + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object")));
        return;
    }
    const QJsonObject frame = doc.object();
    const QString type = frame.value(QStringLiteral("type")).toString();
    // Slack announces that it will close this socket. It is dropped now and a new address is
    // requested after the reconnect wait.
    if (type == QLatin1String("disconnect")) {
        zlog(kTag, QStringLiteral("server asked to disconnect (") + frame.value(QStringLiteral("reason")).toString()
                       + QLatin1Char(')'));
        _onClosed();
        return;
    }
    if (type == QLatin1String("hello"))
        return;
    const QJsonValue envelopeId = frame.value(QStringLiteral("envelope_id"));
    // Acknowledged before the type is looked at, so envelopes this code does not use are answered
    // too. Slack sends an envelope again when no acknowledgement arrives.
    if (envelopeId.isString() && _socket) {
        QJsonObject ack;
        ack.insert(QStringLiteral("envelope_id"), envelopeId);
        _socket->sendTextMessage(QString::fromUtf8(QJsonDocument(ack).toJson(QJsonDocument::Compact)));
    }
    if (type == QLatin1String("events_api")) {
        const QJsonValue event = frame.value(QStringLiteral("payload")).toObject().value(QStringLiteral("event"));
        if (!event.isObject()) {
            zlog(kTag, QStringLiteral("frame parse error: events_api without an event"));
            return;
        }
        _handleEvent(event.toObject());
    }
}

std::optional<QString> SlackService::lineForEvent(const QJsonObject &event)
{
    // Picks the same language that _handleEvent uses when the korean callback is unset.
    return lineForEvent(event, S::of(true));
}

std::optional<QString> SlackService::lineForEvent(const QJsonObject &event, const S &s)
{
    const QString type = event.value(QStringLiteral("type")).toString();
    const bool mention = type == QLatin1String("app_mention");
    if (type != QLatin1String("message") && !mention)
        return std::nullopt;
    // Messages posted by bots carry this key and are left out, whatever its value.
    if (event.contains(QStringLiteral("bot_id")))
        return std::nullopt;
    const QJsonValue subtype = event.value(QStringLiteral("subtype"));
    // Plain messages have no subtype. Of the others only file_share passes; edits
    // ("message_changed") and joins ("channel_join") are dropped.
    if (!subtype.isUndefined() && !subtype.isNull() && subtype.toString() != QLatin1String("file_share"))
        return std::nullopt;
    const QString text = event.value(QStringLiteral("text")).toString().trimmed();
    // This also drops a shared file that comes without a caption.
    if (text.isEmpty())
        return std::nullopt;
    const QString channel = event.value(QStringLiteral("channel")).toString();
    const QString source = mention ? s.tx("SlackService", "@mention channel %1").arg(channel)
                                   : s.tx("SlackService", "channel %1").arg(channel);
    // With English labels, " hi " from U1 in C1 becomes "Slack | channel C1 / U1: hi". The ids go
    // in as received; no name is looked up here.
    return QStringLiteral("Slack | ") + source + QStringLiteral(" / ") + event.value(QStringLiteral("user")).toString()
           + QStringLiteral(": ") + text;
}

void SlackService::_handleEvent(const QJsonObject &event)
{
    const std::optional<QString> line = lineForEvent(event, S::of(!korean || korean()));
    if (line && onMessage)
        onMessage(*line);
}
