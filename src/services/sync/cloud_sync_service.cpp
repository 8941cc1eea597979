#include "services/sync/cloud_sync_service.h"

#include "platform/memory_release.h"
#include "services/core/endpoints.h"
#include "services/sync/push_body_device.h"
#include "services/sync/push_body_writer.h"
#include "utils/log.h"
#include "utils/thread_pool_task.h"
#include "utils/url_utils.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

namespace {

const char kTag[] = "CloudSync";
// How much of an answer the network stack may hold before it is taken.
constexpr qint64 kReadAheadBytes = 512 * 1024;
// The most room a reply's declared length gets before it arrives.
constexpr qint64 kReserveLimitBytes = 64 * 1024 * 1024;

struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// A whole number that a JSON number can hold exactly.
std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::floor(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

// A reply value as the log shows it; "?" when the server left it out.
QString logValue(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringLiteral("?");
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        if (const auto whole = integerValue(value))
            return QString::number(*whole);
        return QString::number(value.toDouble());
    }
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isNull())
        return QStringLiteral("null");
    const QJsonDocument doc = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(doc.toJson(QJsonDocument::Compact));
}

qsizetype listSize(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isArray() ? value.toArray().size() : 0;
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

CloudSyncService::CloudSyncService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
}

CloudSyncService::~CloudSyncService() = default;

void CloudSyncService::configure(const QString &token)
{
    _token = token;
    ++_session;
    zlog(kTag, QStringLiteral("Configured with token"));
}

void CloudSyncService::updateToken(const QString &token)
{
    _token = token;
    zlog(kTag, QStringLiteral("Token updated"));
}

QUrl CloudSyncService::baseUrl() const
{
    return _baseUrl ? *_baseUrl : Endpoints::current().backend;
}

bool CloudSyncService::isAllowedBaseUrl(const QUrl &url)
{
    return mayCarryBearerToken(url);
}

QCoro::Task<CloudSyncService::Reply> CloudSyncService::send(QByteArray method, QString pathAndQuery, Body body,
                                                            int timeoutMs)
{
    const QUrl base = baseUrl();
    if (!isAllowedBaseUrl(base)) {
        co_return Reply{0, {}, base.isEmpty() ? QStringLiteral("no back-end address is set")
                                              : QStringLiteral("refused: the back-end address must use https")};
    }
    QString path = pathAndQuery;
    QString query;
    if (const qsizetype mark = path.indexOf(QLatin1Char('?')); mark >= 0) {
        query = path.mid(mark + 1);
        path.truncate(mark);
    }
    QUrl url = Endpoints::join(base, path);
    if (!query.isEmpty())
        url.setQuery(query);
    // Headers are built anew for every request, so a resend after a refresh
    // carries the fresh token.
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (_token)
        request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + _token->toUtf8());
    request.setTransferTimeout(timeoutMs >= 0 ? timeoutMs : _timings.requestTimeoutMs);

    QNetworkReply *raw = nullptr;
    if (method != "POST") {
        raw = _network->get(request);
    } else if (body.streamed) {
        // Sent as it is written: the network stack reads it as it goes out
        // and keeps none of it, given the length first.
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.streamedLength);
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto *device = new PushBodyDevice(body.streamed, body.streamedLength);
        raw = _network->post(request, device);
        device->setParent(raw);
        QObject::connect(device, &PushBodyDevice::failed, raw, &QNetworkReply::abort, Qt::QueuedConnection);
    } else {
        raw = _network->post(request, body.bytes);
    }
    // The reply dies with the network manager when this client goes first.
    QPointer<QNetworkReply> guard(raw);
    // The answer is taken as it comes. A reply keeps what arrived in pieces
    // until it is read, and reading a whole pull (16 MB at 20,000 tasks) at
    // the end held the pieces and their copy at once; taken piece by piece,
    // each one goes as soon as it is in the body, which grows in place.
    //
    // The network stack's thread reads the socket only this far ahead of
    // the body: unbounded, it held most of a fast pull (12 MB) in its own
    // pieces beside the body they were copied into.
    raw->setReadBufferSize(kReadAheadBytes);
    QByteArray received;
    const QMetaObject::Connection taking = QObject::connect(raw, &QIODevice::readyRead, raw, [raw, &received] {
        // The body is given its room once, as long as the answer says it is:
        // grown by doubling, a 16.8 MB pull copied 8 MB into 16 new ones in
        // one turn of the UI thread, and held both for that moment. A length
        // past any real reply's is not taken at its word.
        if (received.isEmpty()) {
            bool known = false;
            const qint64 length = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (known && length > received.capacity() && length <= kReserveLimitBytes)
                received.reserve(length);
        }
        received.append(raw->readAll());
    });
    co_await raw;
    if (!guard)
        co_return Reply{0, {}, QStringLiteral("the client was closed")};
    QObject::disconnect(taking);
    ReplyPtr reply(raw);
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    received.append(reply->readAll());
    result.body = std::move(received);
    if (result.status == 0) {
        result.timedOut = reply->error() == QNetworkReply::OperationCanceledError;
        result.error = result.timedOut ? QStringLiteral("request timed out") : reply->errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("no answer");
    }
    co_return result;
}

QCoro::Task<CloudSyncService::Reply> CloudSyncService::sendWithRefresh(QByteArray method, QString pathAndQuery,
                                                                      Body body, bool &refreshFailed,
                                                                      int timeoutMs)
{
    QPointer<CloudSyncService> self(this);
    refreshFailed = false;
    Reply reply = co_await send(method, pathAndQuery, body, timeoutMs);
    if (!self || reply.status != 401)
        co_return reply;
    const std::optional<QString> rejected = _token;
    bool refreshed = co_await _tryRefreshToken();
    if (!self)
        co_return reply;
    if (refreshed && _token == rejected) {
        // The refresh handed back the token just refused (a cached token the
        // server no longer knows): only a new one by the refresh grant helps,
        // and resending the same one would only fail again.
        refreshed = co_await renewToken(*rejected);
        if (!self)
            co_return reply;
    }
    if (!refreshed) {
        refreshFailed = true;
        co_return reply;
    }
    // Exactly one resend; its answer is final whatever it is.
    co_return co_await send(method, pathAndQuery, body, timeoutMs);
}

QCoro::Task<bool> CloudSyncService::takeTokenFrom(TokenSource source, QString failureLog, QString successLog,
                                                 std::optional<QString> refused)
{
    if (!source)
        co_return false;
    QPointer<CloudSyncService> self(this);
    std::optional<QString> fresh;
    try {
        fresh = co_await source();
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, failureLog + errorText(e));
        co_return false;
    }
    if (!self || !fresh || fresh->isEmpty() || fresh == refused)
        co_return false;
    _token = *fresh;
    zlog(kTag, successLog);
    co_return true;
}

QCoro::Task<bool> CloudSyncService::_tryRefreshToken()
{
    co_return co_await takeTokenFrom(onTokenRefresh, QStringLiteral("Token refresh failed: "),
                                     QStringLiteral("Token refreshed successfully"), std::nullopt);
}

QCoro::Task<bool> CloudSyncService::renewToken(QString rejected)
{
    co_return co_await takeTokenFrom(onTokenRenew, QStringLiteral("Token renewal failed: "),
                                     QStringLiteral("Token renewed by the refresh grant"), rejected);
}

QCoro::Task<bool> CloudSyncService::push(SyncState state)
{
    const PushResult result = co_await pushWithOutcome(std::move(state));
    co_return result.outcome == Outcome::ok;
}

void CloudSyncService::adoptVersion(qint64 version, const QString &updatedAt)
{
    _version = version;
    if (onVersion)
        onVersion(version, updatedAt);
}

// The same bytes QJsonDocument writes for the whole body (keys in its
// order), but each page and task is written on its own.
QByteArray CloudSyncService::encodeBody(const SyncState &state)
{
    // A push is about the size of the last one: room for it at once spares
    // a long list the growing steps, each of which holds the old block
    // beside a new one twice its size (three times the body at the last).
    static std::atomic<qsizetype> lastSize{0};
    QByteArray out;
    if (const qsizetype last = lastSize.load(std::memory_order_relaxed); last > 0)
        out.reserve(last + last / 16);
    PushBodyWriter writer(state);
    writer.writeTo(out, std::numeric_limits<qsizetype>::max());
    lastSize.store(out.size(), std::memory_order_relaxed);
    // A list much shorter than the last one gives back the room it did not use.
    if (out.capacity() - out.size() > out.size())
        out.squeeze();
    return out;
}

namespace {

struct BuiltState
{
    std::shared_ptr<const SyncState> state;
    qint64 length = 0;
};

// Builds a state on the shared thread pool and counts its body's length
// there: the body itself is written only as the network takes it.
QCoro::Task<BuiltState> buildOffThread(CloudSyncService::StateBuilder build)
{
    return onThreadPool<BuiltState>([build = std::move(build)] {
        auto state = std::make_shared<const SyncState>(build());
        const qint64 length = PushBodyWriter::lengthOf(*state);
        // What the count wrote stays in this worker's heap once dropped.
        releaseFreedMemorySoon();
        return BuiltState{std::move(state), length};
    });
}

// A full pull of a long list is a large document: read on the shared thread
// pool, it no longer holds up the window (10 ms and more at 1,000 tasks).
// Its tasks are read there too, into the list the board takes.
QCoro::Task<CloudSyncService::ParsedReply> parseOffThread(QByteArray body, CloudSyncService::ReplyTasks replyTasks)
{
    return onThreadPool<CloudSyncService::ParsedReply>([body = std::move(body), replyTasks]() mutable {
        CloudSyncService::ParsedReply parsed = CloudSyncService::parseReplyTaking(body, replyTasks);
        // The reply and its reading are the size of the whole list again, and
        // its tasks set off an analysis and a push at once, which would stack
        // their lists on this freed heap before a later release.
        body = QByteArray();
        releaseFreedMemoryNow();
        return parsed;
    });
}

// A light scan of a JSON text, enough to find where values begin and end.
// It does not judge the values: every piece it cuts out is read by the JSON
// reader afterwards, and anything it cannot follow sends the reply to the
// reader whole.
class JsonScan
{
public:
    explicit JsonScan(const QByteArray &text) : _text(text) {}

    qsizetype skipSpace(qsizetype i) const
    {
        while (i < _text.size() && (_text[i] == ' ' || _text[i] == '\n' || _text[i] == '\r' || _text[i] == '\t'))
            ++i;
        return i;
    }
    bool at(qsizetype i, char c) const { return i < _text.size() && _text[i] == c; }

    // After an entry of an object or a list: where the next entry begins
    // (more is set), the closing bracket, or -1.
    qsizetype afterEntry(qsizetype i, char close, bool &more) const
    {
        i = skipSpace(i);
        more = at(i, ',');
        if (more)
            return skipSpace(i + 1);
        return at(i, close) ? i : -1;
    }

    // One past the string that opens at i, or -1.
    qsizetype skipString(qsizetype i) const
    {
        for (++i; i < _text.size(); ++i) {
            if (_text[i] == '\\')
                ++i;
            else if (_text[i] == '"')
                return i + 1;
        }
        return -1;
    }

    // One past the value that begins at i, or -1.
    qsizetype skipValue(qsizetype i) const
    {
        if (i >= _text.size())
            return -1;
        if (_text[i] == '"')
            return skipString(i);
        if (_text[i] == '{' || _text[i] == '[') {
            int depth = 0;
            for (; i < _text.size(); ++i) {
                const char c = _text[i];
                if (c == '"') {
                    i = skipString(i);
                    if (i < 0)
                        return -1;
                    --i;
                } else if (c == '{' || c == '[') {
                    ++depth;
                } else if (c == '}' || c == ']') {
                    if (--depth == 0)
                        return i + 1;
                }
            }
            return -1;
        }
        const qsizetype begin = i;
        while (i < _text.size() && !QByteArrayView(",]} \n\r\t").contains(_text[i]))
            ++i;
        return i > begin ? i : -1;
    }

private:
    const QByteArray &_text;
};

struct Span
{
    qsizetype begin = -1;
    qsizetype end = -1;
};

// Where the top-level object's "tasks" value lies, when the scan can tell
// for sure: one such key, written plainly.
std::optional<Span> findTasks(const QByteArray &body)
{
    const JsonScan scan(body);
    qsizetype i = scan.skipSpace(0);
    if (!scan.at(i, '{'))
        return std::nullopt;
    std::optional<Span> found;
    i = scan.skipSpace(i + 1);
    if (scan.at(i, '}'))
        return std::nullopt;
    for (;;) {
        if (!scan.at(i, '"'))
            return std::nullopt;
        const qsizetype keyEnd = scan.skipString(i);
        if (keyEnd < 0)
            return std::nullopt;
        const QByteArrayView key(body.constData() + i, keyEnd - i);
        // An escaped key may spell "tasks" too.
        if (key.contains('\\'))
            return std::nullopt;
        i = scan.skipSpace(keyEnd);
        if (!scan.at(i, ':'))
            return std::nullopt;
        const qsizetype valueBegin = scan.skipSpace(i + 1);
        const qsizetype valueEnd = scan.skipValue(valueBegin);
        if (valueEnd < 0)
            return std::nullopt;
        if (key == QByteArrayView("\"tasks\"")) {
            if (found)
                return std::nullopt;
            found = Span{valueBegin, valueEnd};
        }
        bool more = false;
        i = scan.afterEntry(valueEnd, '}', more);
        if (i < 0)
            return std::nullopt;
        if (!more)
            break;
    }
    if (scan.skipSpace(i + 1) != body.size())
        return std::nullopt;
    return found;
}

// The entries of the list in span, each cut out as it is written.
std::optional<QList<Span>> listEntries(const QByteArray &body, Span list)
{
    const JsonScan scan(body);
    QList<Span> entries;
    qsizetype i = scan.skipSpace(list.begin + 1);
    if (scan.at(i, ']'))
        return entries;
    for (;;) {
        const qsizetype end = scan.skipValue(i);
        if (end < 0)
            return std::nullopt;
        entries.append(Span{i, end});
        bool more = false;
        i = scan.afterEntry(end, ']', more);
        if (i < 0)
            return std::nullopt;
        if (!more)
            break;
    }
    if (i + 1 != list.end)
        return std::nullopt;
    return entries;
}

// One entry of the task list: a task when it reads as one (appended to
// `read`), left out otherwise as the whole list's reading leaves it out.
// False, with the reason in `error`, when the entry is not JSON.
bool readTaskEntry(QByteArrayView piece, QList<TaskItem> &read, QJsonParseError &error)
{
    const QByteArray bytes = QByteArray::fromRawData(piece.data(), piece.size());
    if (piece.front() == '{') {
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return false;
        if (!document.isObject()) {
            error.error = QJsonParseError::IllegalValue;
            return false;
        }
        if (std::optional<TaskItem> task = TaskItem::fromJson(document.object()))
            read.append(std::move(*task));
        return true;
    }
    // Not a task; it must still be JSON for the reply to be.
    QJsonDocument::fromJson("[" + bytes + "]", &error);
    return error.error == QJsonParseError::NoError;
}

// The reply read with its task list entry by entry, so that the list is
// never held as JSON whole; nothing when the scan cannot follow it or a
// piece does not read, so that the whole reader gives its own answer.
//
// Given a body it may cut (held by nobody else), the reply around the list
// is read first and the entries then from the last to the first, the body
// cut behind them as they go: a pull of 20,000 tasks held its 16.8 MB body
// whole beside the tasks read from it, at the start-up's highest moment.
// An entry that does not read once the body is cut gives its own error:
// cut exactly from a document the scan followed, it is the place where
// the whole reader would have stopped too.
std::optional<CloudSyncService::ParsedReply> parseTasksApart(QByteArray &body, bool mayCut)
{
    const std::optional<Span> tasks = findTasks(body);
    if (!tasks || body[tasks->begin] != '[')
        return std::nullopt;
    const std::optional<QList<Span>> entries = listEntries(body, *tasks);
    if (!entries)
        return std::nullopt;
    CloudSyncService::ParsedReply parsed;
    {
        QByteArray rest;
        rest.reserve(body.size() - (tasks->end - tasks->begin) + 5 * entries->size() + 2);
        rest.append(body.constData(), tasks->begin);
        rest.append('[');
        for (qsizetype n = 0; n < entries->size(); ++n)
            rest.append(n ? ",null" : "null");
        rest.append(']');
        rest.append(body.constData() + tasks->end, body.size() - tasks->end);
        parsed.document = QJsonDocument::fromJson(rest, &parsed.error);
        if (parsed.error.error != QJsonParseError::NoError || !parsed.document.isObject())
            return std::nullopt;
    }
    QList<TaskItem> read;
    read.reserve(entries->size());
    const auto piece = [&body](const Span &entry) {
        return QByteArrayView(body.constData() + entry.begin, entry.end - entry.begin);
    };
    if (!mayCut || !body.isDetached()) {
        QJsonParseError error{};
        for (const Span &entry : *entries) {
            if (!readTaskEntry(piece(entry), read, error))
                return std::nullopt;
        }
    } else {
        // A cut gives the pages behind it back (a block this size is mapped
        // on its own and shrinks in place); one every megabyte.
        constexpr qsizetype kCutBytes = 1024 * 1024;
        qsizetype cutAt = body.size();
        for (qsizetype n = entries->size() - 1; n >= 0; --n) {
            const Span &entry = entries->at(n);
            QJsonParseError error{};
            if (!readTaskEntry(piece(entry), read, error)) {
                CloudSyncService::ParsedReply failed;
                failed.error = error;
                return failed;
            }
            if (cutAt - entry.begin >= kCutBytes) {
                body.truncate(entry.begin);
                body.squeeze();
                cutAt = entry.begin;
            }
        }
        std::reverse(read.begin(), read.end());
    }
    parsed.tasks = std::move(read);
    return parsed;
}

CloudSyncService::ParsedReply parseWhole(const QByteArray &body)
{
    CloudSyncService::ParsedReply parsed;
    parsed.document = QJsonDocument::fromJson(body, &parsed.error);
    const QJsonValue tasks = parsed.document.object().value(QStringLiteral("tasks"));
    if (tasks.isArray())
        parsed.tasks = TaskItem::listFromJson(tasks.toArray());
    return parsed;
}

} // namespace

CloudSyncService::ParsedReply CloudSyncService::parseReply(const QByteArray &body, ReplyTasks replyTasks)
{
    if (replyTasks == ReplyTasks::readApart) {
        QByteArray shared = body;
        if (std::optional<ParsedReply> parsed = parseTasksApart(shared, false))
            return std::move(*parsed);
    }
    return parseWhole(body);
}

CloudSyncService::ParsedReply CloudSyncService::parseReplyTaking(QByteArray &body, ReplyTasks replyTasks)
{
    if (replyTasks == ReplyTasks::readApart) {
        if (std::optional<ParsedReply> parsed = parseTasksApart(body, true))
            return std::move(*parsed);
    }
    return parseWhole(body);
}

QCoro::Task<CloudSyncService::PushResult> CloudSyncService::pushWithOutcome(SyncState state)
{
    // Serialised once; the resend after a refresh reuses the bytes.
    const std::optional<qint64> baseVersion = state.baseVersion;
    Body body(encodeBody(state));
    state = {};
    PushResult result = co_await pushBody(std::move(body), baseVersion);
    co_return result;
}

QCoro::Task<CloudSyncService::PushResult> CloudSyncService::pushBuiltOffThread(StateBuilder build)
{
    if (!isConfigured())
        co_return PushResult{};
    QPointer<CloudSyncService> self(this);
    const quint64 session = _session;
    BuiltState built;
    try {
        built = co_await buildOffThread(std::move(build));
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("Push error: ") + errorText(e));
        co_return PushResult{};
    }
    // A state made for an account signed out meanwhile goes nowhere.
    if (!self || session != _session)
        co_return PushResult{};
    const std::optional<qint64> baseVersion = built.state->baseVersion;
    Body body;
    body.streamed = std::move(built.state);
    body.streamedLength = built.length;
    PushResult result = co_await pushBody(std::move(body), baseVersion);
    co_return result;
}

QCoro::Task<CloudSyncService::PushResult> CloudSyncService::pushBody(Body body, std::optional<qint64> baseVersion)
{
    PushResult result;
    if (!isConfigured())
        co_return result;
    QPointer<CloudSyncService> self(this);
    const quint64 session = _session;
    try {
        bool refreshFailed = false;
        ++_pushesInFlight;
        const Reply reply = co_await sendWithRefresh(QByteArrayLiteral("POST"), QStringLiteral("/api/sync/push"),
                                                     std::move(body), refreshFailed);
        if (!self)
            co_return result;
        --_pushesInFlight;
        if (reply.status == 0)
            throw std::runtime_error(reply.error.toStdString());
        if (reply.status == 401 && refreshFailed) {
            if (onError)
                onError(QStringLiteral("Authentication expired"));
            result.outcome = Outcome::authFailed;
            co_return result;
        }
        if (reply.status == 409 && baseVersion) {
            zlog(kTag, QStringLiteral("Push refused: another device pushed after v") + QString::number(*baseVersion));
            result.outcome = Outcome::conflict;
            co_return result;
        }
        if (reply.status != 200) {
            QString line = QStringLiteral("❌ Push failed: ") + QString::number(reply.status);
            if (reply.body.size() < 200)
                line += QLatin1Char(' ') + QString::fromUtf8(reply.body);
            zlog(kTag, line);
            if (reply.status == 401)
                result.outcome = Outcome::authFailed;
            co_return result;
        }
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &parseError);
        if (parseError.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("the reply is not a JSON object");
        const QJsonObject object = doc.object();
        const QJsonValue versionValue = object.value(QStringLiteral("version"));
        std::optional<qint64> newVersion;
        if (!versionValue.isUndefined()) {
            newVersion = integerValue(versionValue);
            if (!newVersion)
                throw std::runtime_error("the reply's version is not an integer");
        }
        // The push reached the server either way; a version that belongs to
        // an account signed out meanwhile is not taken over.
        result.updatedAt = object.value(QStringLiteral("updatedAt")).toString();
        if (session == _session) {
            if (newVersion && baseVersion && *newVersion != *baseVersion + 1) {
                // A back-end that ignores the base version stored this over
                // pushes this device never merged.
                zlog(kTag, QStringLiteral("Push landed on v") + QString::number(*newVersion)
                               + QStringLiteral(" over v") + QString::number(*baseVersion)
                               + QStringLiteral(": versions in between were overwritten"));
            }
            adoptVersion(newVersion.value_or(_version), result.updatedAt);
        }
        zlog(kTag, QStringLiteral("✅ Pushed v") + QString::number(newVersion.value_or(_version))
                       + QStringLiteral(" (pages: ") + logValue(object.value(QStringLiteral("pages")))
                       + QStringLiteral(", tasks: ") + logValue(object.value(QStringLiteral("tasks")))
                       + QLatin1Char(')'));
        result.outcome = Outcome::ok;
        result.version = newVersion.value_or(_version);
        co_return result;
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("Push error: ") + errorText(e));
    }
    co_return result;
}

void CloudSyncService::pushDebounced(PushBuilder build)
{
    if (!_debounceTimer) {
        _debounceTimer = new QTimer(this);
        _debounceTimer->setSingleShot(true);
        connect(_debounceTimer, &QTimer::timeout, this, [this] {
            if (const std::function<void()> run = std::exchange(_pendingRun, {})) {
                run();
                return;
            }
            const PushBuilder build = std::exchange(_pendingBuild, PushBuilder());
            if (!build)
                return;
            DebouncedPush job = build();
            QCoro::connect(push(std::move(job.state)), this, [onSuccess = std::move(job.onSuccess)](bool ok) {
                if (ok && onSuccess)
                    onSuccess();
            });
        });
    }
    _pendingBuild = std::move(build);
    _pendingRun = {};
    _debounceTimer->start(_timings.debounceMs);
}

void CloudSyncService::scheduleDebounced(std::function<void()> run)
{
    // One timer serves both forms; the builder installs it.
    pushDebounced({});
    _pendingRun = std::move(run);
}

void CloudSyncService::cancelDebounced()
{
    if (_debounceTimer)
        _debounceTimer->stop();
    _pendingBuild = {};
    _pendingRun = {};
}

bool CloudSyncService::hasPendingPush() const
{
    return _debounceTimer && _debounceTimer->isActive();
}

QCoro::Task<bool> CloudSyncService::pushImmediate(SyncState state)
{
    // The scheduled push and its success step never run.
    cancelDebounced();
    co_return co_await push(std::move(state));
}

QCoro::Task<CloudSyncService::FetchResult> CloudSyncService::fetch(bool force, ReplyTasks replyTasks)
{
    FetchResult result;
    if (!isConfigured())
        co_return result;
    QPointer<CloudSyncService> self(this);
    const quint64 session = _session;
    try {
        const QString path = force ? QStringLiteral("/api/sync/pull")
                                   : QStringLiteral("/api/sync/pull?since=") + QString::number(_version);
        bool refreshFailed = false;
        // Not const: its body moves to the reading worker, which lets it go.
        Reply reply = co_await sendWithRefresh(QByteArrayLiteral("GET"), path, {}, refreshFailed);
        if (!self)
            co_return result;
        if (reply.status == 0)
            throw std::runtime_error(reply.error.toStdString());
        if (session != _session) {
            zlog(kTag, QStringLiteral("Pull reply dropped — the account changed meanwhile"));
            co_return result;
        }
        if (reply.status == 401) {
            if (refreshFailed) {
                zlog(kTag, QStringLiteral("Unauthorized — token refresh failed"));
                if (onError)
                    onError(QStringLiteral("Authentication expired. Please sign in again."));
            } else {
                zlog(kTag, QStringLiteral("Pull failed: 401"));
            }
            result.outcome = Outcome::authFailed;
            co_return result;
        }
        if (reply.status == 304) {
            result.outcome = Outcome::notModified;
            co_return result;
        }
        if (reply.status == 503) {
            zlog(kTag, QStringLiteral("Storage not configured on server"));
            co_return result;
        }
        if (reply.status != 200) {
            zlog(kTag, QStringLiteral("Pull failed: ") + QString::number(reply.status));
            co_return result;
        }
        ParsedReply parsed = co_await parseOffThread(std::move(reply.body), replyTasks);
        if (!self)
            co_return result;
        if (session != _session) {
            zlog(kTag, QStringLiteral("Pull reply dropped — the account changed meanwhile"));
            co_return result;
        }
        if (parsed.error.error != QJsonParseError::NoError || !parsed.document.isObject())
            throw std::runtime_error("the reply is not a JSON object");
        const QJsonObject object = parsed.document.object();
        const QJsonValue versionValue = object.value(QStringLiteral("version"));
        qint64 serverVersion = 0;
        if (!versionValue.isUndefined() && !versionValue.isNull()) {
            const auto whole = integerValue(versionValue);
            if (!whole)
                throw std::runtime_error("the reply's version is not an integer");
            serverVersion = *whole;
        }
        zlog(kTag, QStringLiteral("Pull response: server v") + QString::number(serverVersion)
                       + QStringLiteral(", local v") + QString::number(_version) + QStringLiteral(", pages: ")
                       + QString::number(listSize(object, QStringLiteral("pages"))) + QStringLiteral(", tasks: ")
                       + QString::number(listSize(object, QStringLiteral("tasks"))) + QStringLiteral(", force: ")
                       + (force ? QStringLiteral("true") : QStringLiteral("false")));
        if (serverVersion <= _version && !force) {
            zlog(kTag, QStringLiteral("No update needed (server=") + QString::number(serverVersion)
                           + QStringLiteral(", local=") + QString::number(_version) + QLatin1Char(')'));
            result.outcome = Outcome::notModified;
            co_return result;
        }
        result.outcome = Outcome::ok;
        result.reply = object;
        result.version = serverVersion;
        result.tasks = std::move(parsed.tasks);
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("Pull error: ") + errorText(e));
    }
    co_return result;
}

QCoro::Task<std::optional<QJsonObject>> CloudSyncService::pull(bool force)
{
    QPointer<CloudSyncService> self(this);
    const quint64 session = _session;
    FetchResult fetched = co_await fetch(force);
    if (!self || fetched.outcome != Outcome::ok || session != _session)
        co_return std::nullopt;
    try {
        // The version is taken over only once the data are applied: a reply
        // that fails to apply is asked for again by the next pull.
        if (onData)
            onData(fetched.reply);
    } catch (const std::exception &e) {
        if (self)
            zlog(kTag, QStringLiteral("Pull error: ") + errorText(e));
        co_return std::nullopt;
    }
    if (!self)
        co_return std::nullopt;
    adoptVersion(fetched.version, fetched.reply.value(QStringLiteral("updatedAt")).toString());
    zlog(kTag, QStringLiteral("✅ Pulled & applied v") + QString::number(fetched.version));
    co_return fetched.reply;
}

void CloudSyncService::startPeriodicSync()
{
    if (!_pullTimer) {
        _pullTimer = new QTimer(this);
        connect(_pullTimer, &QTimer::timeout, this, [this] {
            if (!isConfigured())
                return;
            if (onTick)
                onTick();
            else
                pull(false);
        });
    }
    _pullTimer->start(_timings.pullIntervalMs);
    zlog(kTag, QStringLiteral("Periodic sync started (30s)"));
}

void CloudSyncService::disconnect()
{
    _token.reset();
    _version = 0;
    ++_session;
    dispose();
    zlog(kTag, QStringLiteral("Disconnected (version reset to 0)"));
}

void CloudSyncService::dispose()
{
    if (_pullTimer)
        _pullTimer->stop();
    cancelDebounced();
}
