/*
 * Talks to the Notion REST API with one bearer token and turns the JSON answers into items, text
 * or success flags. The request methods return early while no token is set, so setToken has to
 * come first. They build a path or a JSON body and go through send, which adds the headers, awaits
 * the reply and hands the outcome to noteAnswer, so the link state follows real traffic. A failed
 * request is logged and ends as an empty or false result; only the listing path can also hand a
 * reason back to its caller.
 */
#include "services/notion/notion_service.h"

#include "services/core/endpoints.h"
#include "services/google/google_auth_client.h"
#include "utils/log.h"
#include "utils/redaction.h"
#include "utils/url_utils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <memory>

namespace {

// Replies are resumed from inside their own finished signal: deleted later.
struct LaterDeleter
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

constexpr const char *kTag = "Notion";

// Newest edits first: together with page_size this makes the first n hits the latest n, which
// recentChanges relies on.
QJsonObject sortByEdit()
{
    QJsonObject sort;
    sort.insert(QStringLiteral("direction"), QStringLiteral("descending"));
    sort.insert(QStringLiteral("timestamp"), QStringLiteral("last_edited_time"));
    return sort;
}

// A body that is not JSON, or has no "results" array, falls through Qt's empty defaults to an
// empty list; entries that are not objects are passed over.
QList<NotionItem> itemsOf(const QByteArray &body)
{
    QList<NotionItem> items;
    const QJsonArray results = QJsonDocument::fromJson(body).object().value(QStringLiteral("results")).toArray();
    for (const QJsonValue &v : results)
        if (v.isObject())
            items.append(NotionItem::fromJson(v.toObject()));
    return items;
}

// Ids come from search results: only Notion's id characters may reach a
// request path, so no hit can point a request at another route.
bool isPlainId(const QString &id)
{
    static const QRegularExpression idPattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    return idPattern.match(id).hasMatch();
}

// Meant for log lines only. The cut is at 500 bytes, not characters, so a multi-byte character at
// the end may decode to a replacement character.
QString bodyText(const HttpResult &r)
{
    return QString::fromUtf8(r.body.left(500));
}

} // namespace

// One value shared by all instances and open to change through the reference. Callers read it as
// they start a request, so a new limit does not touch requests already under way.
NotionTimeouts &NotionService::timeouts()
{
    static NotionTimeouts value;
    return value;
}

NotionService::NotionService(QObject *parent)
    : QObject(parent)
    , _network(new QNetworkAccessManager(this))
{
}

NotionService::~NotionService()
{
    if (_token)
        Redaction::removeSecret(*_token);
}

void NotionService::setToken(const std::optional<QString> &token)
{
    // The old token leaves the redaction list before the new one enters, so setting the same token
    // twice still ends with it registered.
    if (_token)
        Redaction::removeSecret(*_token);
    // Blanks around a pasted token would end up in the Authorization header. A token of blanks
    // alone counts as none, which keeps isReady false.
    const QString trimmed = token ? token->trimmed() : QString();
    _token = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (_token)
        Redaction::addSecret(*_token);
    const LinkState before = _health.state();
    if (_token)
        _health.setConnecting();
    else
        _health.setNotConnected();
    // Emitted last, when both _token and _health hold their new values, because linkState reads
    // the two together.
    if (before != _health.state())
        Q_EMIT linkStateChanged();
}

// Called by send for each finished request. 401 and 403 count as a refusal, 2xx as a working link;
// a 404 or 500 leaves the state as it was. The signal goes out only if the state really differs
// afterwards, so repeated successes stay silent.
void NotionService::noteAnswer(const HttpResult &r)
{
    const LinkState before = _health.state();
    if (!r.answered())
        _health.noteUnreachable();
    else if (r.status == 401 || r.status == 403)
        _health.noteRefused();
    else if (r.status >= 200 && r.status < 300)
        _health.setConnected();
    else
        return; // a fault of one request says nothing about the connection
    if (before != _health.state())
        Q_EMIT linkStateChanged();
}

std::optional<QString> NotionService::maskToken(const std::optional<QString> &token)
{
    if (!token || token->isEmpty())
        return std::nullopt;
    // With fewer than 10 characters the first 6 and last 4 would overlap and show the whole token.
    // The fixed dots also keep the length of a short token hidden.
    if (token->size() < 12)
        return QStringLiteral("••••");
    return token->left(6) + QStringLiteral("…") + token->right(4);
}

std::optional<QString> NotionService::maskedToken() const
{
    return maskToken(_token);
}

// The parameters are taken by value because a coroutine outlives the call expression: references
// to the caller's temporaries would dangle once it suspends. The body is not used for GET.
QCoro::Task<HttpResult> NotionService::send(QByteArray verb, QString path, QByteArray body, int timeoutMs)
{
    const QUrl base = Endpoints::current().notionApi;
    // Checked before a request object exists, so the token is never put in a header for such an
    // address. This return also skips noteAnswer: nothing was sent, so the link state stays
    // unchanged.
    if (!mayCarryBearerToken(base)) {
        HttpResult refused;
        refused.error = QStringLiteral("the Notion address is not https; the token is not sent");
        co_return refused;
    }
    // Joined as text so that a query in path, such as "?page_size=60", is parsed as a query;
    // QUrl::setPath would encode the question mark.
    QNetworkRequest request(QUrl(base.toString() + path));
    request.setRawHeader("Authorization", "Bearer " + _token.value_or(QString()).toUtf8());
    request.setRawHeader("Notion-Version", "2022-06-28");
    request.setRawHeader("Content-Type", "application/json");
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *raw = verb == "GET" ? _network->get(request) : _network->sendCustomRequest(request, verb, body);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(raw);
    QPointer<NotionService> self(this);
    co_await reply.get();
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    // Qt also reports an error for answers like 404, so the error text is read only when no HTTP
    // status arrived at all. An expired transfer timeout aborts the reply, which shows up as
    // OperationCanceledError.
    if (result.status == 0) {
        result.error = reply->error() == QNetworkReply::OperationCanceledError ? QStringLiteral("request timed out")
                                                                                : reply->errorString();
        if (result.error.isEmpty())
            result.error = QStringLiteral("no answer");
    }
    // The service may be destroyed while the coroutine is suspended; noteAnswer touches members
    // and emits a signal, so it needs a living object.
    if (self)
        noteAnswer(result);
    co_return result;
}

// False covers a missing token, no answer and any status but 200; linkState tells a refusal from a
// network fault.
QCoro::Task<bool> NotionService::verifyToken()
{
    if (!isReady())
        co_return false;
    const HttpResult r = co_await send(QByteArrayLiteral("GET"), QStringLiteral("/users/me"), QByteArray(),
                                       timeouts().verifyMs);
    if (!r.answered()) {
        zlog(kTag, QStringLiteral("verifyToken error: ") + r.error);
        co_return false;
    }
    co_return r.status == 200;
}

// Shared by search and recentChangesOrFailure; op only names the caller in the log. None means the
// request failed, while an empty list means it succeeded without hits. error may be null, but
// otherwise must stay valid until the task finishes, since it is written after the await.
QCoro::Task<std::optional<QList<NotionItem>>> NotionService::listing(QJsonObject body, const char *op, QString *error)
{
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResult r = co_await send(QByteArrayLiteral("POST"), QStringLiteral("/search"), json, timeouts().requestMs);
    if (!r.answered()) {
        zlog(kTag, QLatin1String(op) + QStringLiteral(" error: ") + r.error);
        if (error)
            *error = r.error;
        co_return std::nullopt;
    }
    if (r.status != 200) {
        zlog(kTag, QLatin1String(op) + QStringLiteral(" HTTP ") + QString::number(r.status) + QLatin1Char(' ')
                       + bodyText(r));
        if (error)
            *error = QStringLiteral("HTTP ") + QString::number(r.status);
        co_return std::nullopt;
    }
    co_return itemsOf(r.body);
}

QCoro::Task<QList<NotionItem>> NotionService::search(QString query, int pageSize)
{
    if (!isReady())
        co_return QList<NotionItem>{};
    QJsonObject body;
    body.insert(QStringLiteral("query"), query);
    body.insert(QStringLiteral("page_size"), pageSize);
    body.insert(QStringLiteral("sort"), sortByEdit());
    const auto items = co_await listing(body, "search", nullptr);
    co_return items.value_or(QList<NotionItem>{});
}

// Without a token the result is an empty list, not none, and error is left untouched. Hits without
// an id are dropped here, unlike in search, so fewer than n items may come back.
QCoro::Task<std::optional<QList<NotionItem>>> NotionService::recentChangesOrFailure(int n, QString *error)
{
    if (!isReady())
        co_return QList<NotionItem>{};
    QJsonObject body;
    body.insert(QStringLiteral("page_size"), n);
    body.insert(QStringLiteral("sort"), sortByEdit());
    auto items = co_await listing(body, "recentChanges", error);
    if (!items)
        co_return std::nullopt;
    QList<NotionItem> kept;
    for (const NotionItem &item : *items)
        if (!item.id.isEmpty())
            kept.append(item);
    co_return kept;
}

QCoro::Task<QList<NotionItem>> NotionService::recentChanges(int n)
{
    const auto items = co_await recentChangesOrFailure(n);
    co_return items.value_or(QList<NotionItem>{});
}

// Blocks hold their content under a key equal to their type, so {"type":"quote","quote":{...}} is
// read through block.value("quote"). Unknown types with a rich_text list still come out as plain
// lines, and blocks without visible text, such as dividers, leave no line. Numbered items get "- "
// because the listing is flattened without counting.
QString NotionService::pageTextOf(const QJsonArray &blocks)
{
    QString out;
    for (const QJsonValue &v : blocks) {
        const QJsonObject block = v.toObject();
        const QJsonValue typeValue = block.value(QStringLiteral("type"));
        if (!typeValue.isString())
            continue;
        const QString type = typeValue.toString();
        const QJsonObject own = block.value(type).toObject();
        const QString text = NotionItem::joinPlainText(own.value(QStringLiteral("rich_text")));
        if (text.trimmed().isEmpty())
            continue;
        if (type == QLatin1String("heading_1"))
            out += QStringLiteral("# ") + text;
        else if (type == QLatin1String("heading_2"))
            out += QStringLiteral("## ") + text;
        else if (type == QLatin1String("heading_3"))
            out += QStringLiteral("### ") + text;
        else if (type == QLatin1String("bulleted_list_item"))
            out += QStringLiteral("• ") + text;
        else if (type == QLatin1String("numbered_list_item"))
            out += QStringLiteral("- ") + text;
        else if (type == QLatin1String("to_do"))
            out += (own.value(QStringLiteral("checked")).toBool(false) ? QStringLiteral("[x] ") : QStringLiteral("[ ] "))
                   + text;
        else if (type == QLatin1String("quote"))
            out += QStringLiteral("> ") + text;
        else if (type == QLatin1String("code"))
            out += QStringLiteral("```\n") + text + QStringLiteral("\n```");
        else
            out += text;
        out += QLatin1Char('\n');
    }
    return out.trimmed();
}

// Reads one listing of at most kReadBlocks blocks and follows neither further pages nor nested
// children, so a long page gives only its beginning. An empty text can mean a failure as well as
// an empty page.
QCoro::Task<QString> NotionService::readPageText(QString pageId)
{
    if (!isReady())
        co_return QString();
    if (!isPlainId(pageId)) {
        zlog(kTag, QStringLiteral("readPageText error: not a page id"));
        co_return QString();
    }
    const QString path = QStringLiteral("/blocks/") + pageId + QStringLiteral("/children?page_size=")
                         + QString::number(kReadBlocks);
    const HttpResult r = co_await send(QByteArrayLiteral("GET"), path, QByteArray(), timeouts().requestMs);
    if (!r.answered()) {
        zlog(kTag, QStringLiteral("readPageText error: ") + r.error);
        co_return QString();
    }
    if (r.status != 200) {
        zlog(kTag, QStringLiteral("readPageText HTTP ") + QString::number(r.status));
        co_return QString();
    }
    const QJsonArray results = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("results")).toArray();
    co_return pageTextOf(results);
}

// Splits by UTF-16 units: 4000 characters give pieces of 1900, 1900 and 200. If a high surrogate
// sits at index 1899, the first piece shrinks to 1899 and the pair opens the next one. The n > 1
// test keeps n above zero, so the loop always advances. Joined again, the pieces equal the text.
QStringList NotionService::_plainTextChunks(const QString &text)
{
    QStringList chunks;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype n = std::min<qsizetype>(kChunkChars, text.size() - i);
        // A chunk never ends inside a surrogate pair.
        if (n > 1 && i + n < text.size() && text.at(i + n - 1).isHighSurrogate())
            --n;
        chunks.append(text.mid(i, n));
        i += n;
    }
    return chunks;
}

QJsonArray NotionService::_textToParagraphBlocks(const QString &text)
{
    static const QRegularExpression paragraphBreak(QStringLiteral("\n{2,}"));
    QString normalized = text;
    // Has to come before the split: in "\r\n\r\n" no two line feeds are adjacent, so the pattern
    // would miss the break. "a\r\n\r\nb\r\nc" becomes the paragraphs "a" and "b\nc", the single
    // break staying inside its paragraph.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList pieces = normalized.trimmed().split(paragraphBreak);
    QJsonArray blocks;
    for (const QString &raw : pieces) {
        const QString piece = raw.trimmed();
        if (piece.isEmpty())
            continue;
        // Counts the blocks made, not the pieces seen, so blank pieces do not use up the limit.
        // Pieces beyond kMaxBlocks are left out.
        if (blocks.size() >= kMaxBlocks)
            break;
        QJsonArray richText;
        // A long paragraph stays one block; its chunks become neighbouring rich-text items, so no
        // visible break appears between them.
        for (const QString &chunk : _plainTextChunks(piece)) {
            QJsonObject content;
            content.insert(QStringLiteral("content"), chunk);
            QJsonObject item;
            item.insert(QStringLiteral("type"), QStringLiteral("text"));
            item.insert(QStringLiteral("text"), content);
            richText.append(item);
        }
        QJsonObject paragraph;
        paragraph.insert(QStringLiteral("rich_text"), richText);
        QJsonObject block;
        block.insert(QStringLiteral("object"), QStringLiteral("block"));
        block.insert(QStringLiteral("type"), QStringLiteral("paragraph"));
        block.insert(QStringLiteral("paragraph"), paragraph);
        blocks.append(block);
    }
    return blocks;
}

// Adds the text after the page's existing children. Each call appends anew, and a request that
// timed out may still have been carried out, so repeating it after false can double the text.
QCoro::Task<bool> NotionService::appendTextToPage(QString pageId, QString text)
{
    if (!isReady() || pageId.trimmed().isEmpty() || text.trimmed().isEmpty())
        co_return false;
    if (!isPlainId(pageId)) {
        zlog(kTag, QStringLiteral("appendTextToPage error: not a page id"));
        co_return false;
    }
    const QJsonArray blocks = _textToParagraphBlocks(text);
    if (blocks.isEmpty())
        co_return false;
    QJsonObject body;
    body.insert(QStringLiteral("children"), blocks);
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    const HttpResult r = co_await send(QByteArrayLiteral("PATCH"), QStringLiteral("/blocks/") + pageId
                                                                      + QStringLiteral("/children"),
                                       json, timeouts().requestMs);
    if (!r.answered()) {
        zlog(kTag, QStringLiteral("appendTextToPage error: ") + r.error);
        co_return false;
    }
    if (r.status != 200) {
        zlog(kTag, QStringLiteral("appendTextToPage HTTP ") + QString::number(r.status) + QLatin1Char(' ')
                       + bodyText(r));
        co_return false;
    }
    co_return true;
}
