/*
 * Serves a small part of the Notion API and the back-end's consent redirect from three SQLite
 * tables: tokens, items by token and blocks by page. API requests pass through notionRoute, which
 * checks the version header and then the token before a handler runs, and the block routes also
 * require that the token has an item with that page id. Tests fill the tables through the add
 * functions, and the consent route can add a token that the API then accepts. The consent reply is
 * held in memory under the HTTP adapter, so addNotionRoutes must run before setNotionConsentReply.
 */
#include "notion_routes.h"

#include "dev_server.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QObject>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>
#include <QVariant>

#include <algorithm>
#include <optional>

namespace {

const QString kApi = QStringLiteral("/notion/v1");

// The consent reply lives beside the routes: a child of the adapter.
// It has no meta-object of its own, so it is found by name, not by type.
class NotionConsentState : public QObject
{
public:
    explicit NotionConsentState(QObject *parent)
        : QObject(parent)
    {
        // consentState looks for this exact text, so the two must be changed together.
        setObjectName(QStringLiteral("notion-consent-state"));
    }
    NotionConsentReply reply;
};

NotionConsentState &consentState(DevServer &server)
{
    // Finds nothing until addNotionRoutes has run, which is the precondition the assert states.
    // The cast relies on no other direct child of the adapter having this name.
    auto *state = server.http().findChild<QObject *>(QStringLiteral("notion-consent-state"), Qt::FindDirectChildrenOnly);
    Q_ASSERT(state);
    return *static_cast<NotionConsentState *>(state);
}

// These tables hold only what tests and the developer put in; they are made
// on first use rather than in the shared migration list.
void ensureSchema(DevServer &server)
{
    // seq records the order of insertion: the block list sorts by it and the search breaks ties
    // with it. Neither items nor blocks have a unique id, so adding the same item twice keeps both
    // rows.
    QSqlQuery q(server.store().database());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS notion_tokens (token TEXT PRIMARY KEY, workspace TEXT NOT NULL)"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS notion_items (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " token TEXT NOT NULL, id TEXT, edited TEXT, item TEXT NOT NULL)"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS notion_blocks (seq INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " page_id TEXT NOT NULL, block TEXT NOT NULL)"));
}

// The status goes into the JSON body as well as the HTTP reply, so a client can read it from
// either.
HttpResponse notionError(int status, const QString &code, const QString &message)
{
    QJsonObject body;
    body.insert(QStringLiteral("object"), QStringLiteral("error"));
    body.insert(QStringLiteral("status"), status);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("message"), message);
    return HttpResponse::json(body, status);
}

// The token of a request when the stand-in knows it.
std::optional<QString> knownToken(DevServer &server, const HttpRequest &request)
{
    // Creates the tables even when no token was ever added, and since notionRoute calls this
    // first, the handlers can query them directly. A missing token, an unknown one and a failed
    // query all give nullopt and so the same 401.
    ensureSchema(server);
    const QString token = BearerTokens::tokenOf(request);
    if (token.isEmpty())
        return std::nullopt;
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT 1 FROM notion_tokens WHERE token = ?"));
    q.addBindValue(token);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return token;
}

// Runs the handler for a versioned request with a known token.
HttpHandler notionRoute(DevServer *server, std::function<HttpResponse(const HttpRequest &, const QString &)> handler)
{
    // The lambda holds its own copy of the handler because the route outlives this call. Only the
    // presence of the version header is checked, not its value, and it comes first: a request with
    // neither header nor token gets 400, not 401.
    return [server, handler](const HttpRequest &request) {
        if (request.header("Notion-Version").isEmpty())
            return notionError(400, QStringLiteral("missing_version"), QStringLiteral("Notion-Version header is required"));
        const auto token = knownToken(*server, request);
        if (!token)
            return notionError(401, QStringLiteral("unauthorized"), QStringLiteral("API token is invalid."));
        return handler(request, *token);
    };
}

// A database carries its title at the top level; for other objects it is the property whose type
// is "title", whatever its key. The text pieces are joined without a separator, so "Road" and
// "map" give "Roadmap". An item without a title gives an empty string, which no search text
// matches.
QString titleOf(const QJsonObject &item)
{
    auto join = [](const QJsonArray &list) {
        QString out;
        for (const QJsonValue &v : list)
            out += v.toObject().value(QStringLiteral("plain_text")).toString();
        return out;
    };
    if (item.value(QStringLiteral("object")).toString() == QLatin1String("database"))
        return join(item.value(QStringLiteral("title")).toArray());
    const QJsonObject properties = item.value(QStringLiteral("properties")).toObject();
    QString out;
    for (const QJsonValue &p : properties)
        if (p.toObject().value(QStringLiteral("type")).toString() == QLatin1String("title"))
            out += join(p.toObject().value(QStringLiteral("title")).toArray());
    return out;
}

// An item row is what ties a page to a token. A failed query counts as not owned, and the callers
// answer a page of another token with the same 404 as one that does not exist.
bool ownsPage(DevServer &server, const QString &token, const QString &pageId)
{
    QSqlQuery q(server.store().database());
    q.prepare(QStringLiteral("SELECT 1 FROM notion_items WHERE token = ? AND id = ?"));
    q.addBindValue(token);
    q.addBindValue(pageId);
    return q.exec() && q.next();
}

// "/notion/v1/blocks/<id>/children" -> <id>; empty for other shapes.
QString blockIdOf(const QString &path)
{
    const QString prefix = kApi + QStringLiteral("/blocks/");
    const QString suffix = QStringLiteral("/children");
    if (!path.startsWith(prefix) || !path.endsWith(suffix))
        return {};
    // For "/notion/v1/blocks/p1/children" the length is 29 - 18 - 9 = 2, which leaves "p1". A
    // slash in the remainder means a deeper path, so it is turned into the empty result.
    const QString id = path.mid(prefix.size(), path.size() - prefix.size() - suffix.size());
    return id.contains(QLatin1Char('/')) ? QString() : id;
}

bool isLoopbackCallback(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("http") && QHostAddress(url.host()).isLoopback()
           && url.port() > 0;
}

} // namespace

void addNotionToken(DevServer &server, const QString &token, const QString &workspace)
{
    ensureSchema(server);
    QSqlQuery q(server.store().database());
    // Adding a token again replaces its workspace instead of failing on the primary key, so the
    // consent route can hand out the same token repeatedly. Items refer to the token's text and
    // are not touched.
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO notion_tokens (token, workspace) VALUES (?, ?)"));
    q.addBindValue(token);
    q.addBindValue(workspace);
    q.exec();
}

void addNotionItem(DevServer &server, const QString &token, const QJsonObject &item)
{
    ensureSchema(server);
    QSqlQuery q(server.store().database());
    // The id and edit time are copied into columns so that SQL can match and sort on them, while
    // the whole item is kept as JSON for the replies. An item without an id can still turn up in a
    // search, but the block routes cannot reach it.
    q.prepare(QStringLiteral("INSERT INTO notion_items (token, id, edited, item) VALUES (?, ?, ?, ?)"));
    q.addBindValue(token);
    q.addBindValue(item.value(QStringLiteral("id")).toString());
    q.addBindValue(item.value(QStringLiteral("last_edited_time")).toString());
    q.addBindValue(QString::fromUtf8(QJsonDocument(item).toJson(QJsonDocument::Compact)));
    q.exec();
}

void addNotionBlocks(DevServer &server, const QString &pageId, const QJsonArray &blocks)
{
    ensureSchema(server);
    // Each block gets its own row in list order, so a later call appends after the blocks already
    // there. The page id is not checked here; the PATCH route does that before it calls.
    for (const QJsonValue &block : blocks) {
        QSqlQuery q(server.store().database());
        q.prepare(QStringLiteral("INSERT INTO notion_blocks (page_id, block) VALUES (?, ?)"));
        q.addBindValue(pageId);
        q.addBindValue(QString::fromUtf8(QJsonDocument(block.toObject()).toJson(QJsonDocument::Compact)));
        q.exec();
    }
}

QJsonArray notionBlocks(DevServer &server, const QString &pageId)
{
    ensureSchema(server);
    QSqlQuery q(server.store().database());
    // Sorting by seq gives the blocks back in the order they were added. A page without blocks and
    // a failed query both give an empty list.
    q.prepare(QStringLiteral("SELECT block FROM notion_blocks WHERE page_id = ? ORDER BY seq"));
    q.addBindValue(pageId);
    QJsonArray out;
    if (q.exec())
        while (q.next())
            out.append(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
    return out;
}

void setNotionConsentReply(DevServer &server, const NotionConsentReply &reply)
{
    // The route reads the reply at request time, so this one holds for each later consent until
    // another is set.
    consentState(server).reply = reply;
}

void addNotionRoutes(DevServer &server)
{
    DevServer *srv = &server;
    // The adapter is the parent and deletes this object with itself. It is made before the routes
    // because the consent handler looks it up.
    new NotionConsentState(&server.http());

    // A fixed bot user. Both arguments are ignored, since notionRoute has already refused an
    // unknown token. The id matches the bot_id that the consent redirect sends.
    server.http().route("GET", kApi + QStringLiteral("/users/me"),
                        notionRoute(srv, [](const HttpRequest &, const QString &) {
                            QJsonObject me;
                            me.insert(QStringLiteral("object"), QStringLiteral("user"));
                            me.insert(QStringLiteral("id"), QStringLiteral("dev-bot"));
                            me.insert(QStringLiteral("type"), QStringLiteral("bot"));
                            return HttpResponse::json(me);
                        }));

    server.http().route("POST", kApi + QStringLiteral("/search"),
                        notionRoute(srv, [srv](const HttpRequest &request, const QString &token) {
                            const auto body = request.jsonObject();
                            if (!body)
                                return notionError(400, QStringLiteral("invalid_json"), QStringLiteral("body is not JSON"));
                            // Trimmed, so a query of spaces alone counts as empty and lists every
                            // item of the token, up to the page size.
                            const QString query = body->value(QStringLiteral("query")).toString().trimmed();
                            // A page_size that is missing or not a whole number becomes 100;
                            // others are pulled into range, so 0 becomes 1 and 500 becomes 100.
                            const int pageSize = std::clamp(body->value(QStringLiteral("page_size")).toInt(100), 1, 100);
                            QSqlQuery q(srv->store().database());
                            // Edit times are compared as text, which is time order as long as they
                            // share one ISO 8601 form. COALESCE puts items without a time last,
                            // and among equal times the item added later comes first.
                            q.prepare(QStringLiteral("SELECT item FROM notion_items WHERE token = ?"
                                                     " ORDER BY COALESCE(edited, '') DESC, seq DESC"));
                            q.addBindValue(token);
                            if (!q.exec())
                                return HttpResponse::error(500, QStringLiteral("storage error"));
                            QJsonArray results;
                            // The title sits inside the JSON, so the filter runs here and not in
                            // SQL. The limit counts matches, not rows: with a page size of 2 and
                            // matches in rows 1, 4 and 6, the reply holds rows 1 and 4.
                            while (q.next() && results.size() < pageSize) {
                                const QJsonObject item = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
                                if (!query.isEmpty() && !titleOf(item).contains(query, Qt::CaseInsensitive))
                                    continue;
                                results.append(item);
                            }
                            QJsonObject reply;
                            reply.insert(QStringLiteral("object"), QStringLiteral("list"));
                            reply.insert(QStringLiteral("results"), results);
                            reply.insert(QStringLiteral("has_more"), false);
                            return HttpResponse::json(reply);
                        }));

    server.http().routePrefix("GET", kApi + QStringLiteral("/blocks/"),
                              notionRoute(srv, [srv](const HttpRequest &request, const QString &token) {
                                  // The prefix route receives every GET below /blocks/, so the
                                  // shape of the path is checked here and anything but
                                  // "<id>/children" gets 404.
                                  const QString id = blockIdOf(request.path);
                                  if (id.isEmpty() || !ownsPage(*srv, token, id))
                                      return notionError(404, QStringLiteral("object_not_found"), QStringLiteral("no such block"));
                                  const int pageSize = std::clamp(
                                      request.query.queryItemValue(QStringLiteral("page_size")).toInt(), 1, 100);
                                  // The full list is read even for a short page, because has_more
                                  // compares its size with the page: 3 blocks with a page size of
                                  // 2 give true, exactly 2 give false.
                                  QJsonArray all = notionBlocks(*srv, id);
                                  QJsonArray results;
                                  for (qsizetype i = 0; i < all.size() && i < pageSize; ++i)
                                      results.append(all.at(i));
                                  QJsonObject reply;
                                  reply.insert(QStringLiteral("object"), QStringLiteral("list"));
                                  reply.insert(QStringLiteral("results"), results);
                                  reply.insert(QStringLiteral("has_more"), all.size() > pageSize);
                                  return HttpResponse::json(reply);
                              }));

    server.http().routePrefix("PATCH", kApi + QStringLiteral("/blocks/"),
                              notionRoute(srv, [srv](const HttpRequest &request, const QString &token) {
                                  const QString id = blockIdOf(request.path);
                                  if (id.isEmpty() || !ownsPage(*srv, token, id))
                                      return notionError(404, QStringLiteral("object_not_found"), QStringLiteral("no such block"));
                                  const auto body = request.jsonObject();
                                  // A body that did not parse, a missing "children" and one that
                                  // is not a list all become an empty array and get the same 400
                                  // as an empty list.
                                  const QJsonArray children = body ? body->value(QStringLiteral("children")).toArray() : QJsonArray();
                                  if (children.isEmpty() || children.size() > 100)
                                      return notionError(400, QStringLiteral("validation_error"),
                                                         QStringLiteral("children must hold 1 to 100 blocks"));
                                  // All children are checked before the first is stored, so one
                                  // bad block in the middle leaves the page unchanged. An entry
                                  // that is not an object has no type and is refused too.
                                  for (const QJsonValue &child : children)
                                      if (!child.toObject().value(QStringLiteral("type")).isString())
                                          return notionError(400, QStringLiteral("validation_error"),
                                                             QStringLiteral("every block needs a type"));
                                  // The new blocks go after the page's existing ones, and the
                                  // reply repeats only the new ones.
                                  addNotionBlocks(*srv, id, children);
                                  QJsonObject reply;
                                  reply.insert(QStringLiteral("object"), QStringLiteral("list"));
                                  reply.insert(QStringLiteral("results"), children);
                                  return HttpResponse::json(reply);
                              }));

    server.http().route("GET", QStringLiteral("/api/oauth/notion/start"), [srv](const HttpRequest &request) {
        const QUrl callback(request.query.queryItemValue(QStringLiteral("cb"), QUrl::FullyDecoded));
        // The stand-in only ever sends a token to this machine's loopback.
        if (!isLoopbackCallback(callback))
            return HttpResponse::error(400, QStringLiteral("cb must be a loopback http address"));
        const NotionConsentReply &reply = consentState(*srv).reply;
        QUrlQuery back;
        // The token is stored before the redirect goes out, so the app can use it as soon as it
        // arrives. An empty token leaves out the workspace and bot id as well. The error is tested
        // separately, so a reply that sets both sends both.
        if (!reply.token.isEmpty()) {
            addNotionToken(*srv, reply.token, reply.workspace);
            back.addQueryItem(QStringLiteral("token"), reply.token);
            back.addQueryItem(QStringLiteral("workspace"), reply.workspace);
            back.addQueryItem(QStringLiteral("bot_id"), QStringLiteral("dev-bot"));
        }
        if (!reply.error.isEmpty())
            back.addQueryItem(QStringLiteral("error"), reply.error);
        // The request's own state is echoed unless the reply sets one; a set value wins even when
        // it is empty, which lets a test send back a state that does not match.
        back.addQueryItem(QStringLiteral("state"),
                          reply.state.value_or(request.query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded)));
        QUrl target = callback;
        // Replaces whatever query the callback came with. The text is already encoded and
        // StrictMode takes it as it stands, so an "&" inside a value stays %26 and does not start
        // a new parameter.
        target.setQuery(back.query(QUrl::FullyEncoded), QUrl::StrictMode);
        HttpResponse response;
        response.status = 302;
        response.headers.append({QByteArrayLiteral("Location"), target.toEncoded()});
        return response;
    });
}
