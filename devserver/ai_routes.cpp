#include "ai_routes.h"

#include "browser_routes.h"
#include "dev_server.h"
#include "sync_routes.h"
#include "utils/log.h"

#include <QJsonDocument>

namespace {

const QString kProxyPath = QStringLiteral("/api/ai/gemini-proxy");
const QString kUsagePath = QStringLiteral("/api/usage/report");
const QString kChatPath = QStringLiteral("/api/ai/chat");

// The agent chat turn the app sends: the request, the memo, the recent
// history and the task summaries, with the selected text only when there is one.
bool isChatTurn(const QJsonObject &body)
{
    for (const char *key : {"userMessage", "memoText", "chatHistory"}) {
        if (!body.value(QLatin1String(key)).isString())
            return false;
    }
    const QJsonValue selected = body.value(QStringLiteral("selectedText"));
    return body.value(QStringLiteral("tasks")).isArray() && (selected.isUndefined() || selected.isString());
}

// The next scripted reply under tag; without one, 503 that says why.
HttpResponse scriptedReply(AiStandIn &state, const QString &tag)
{
    if (const std::optional<ScriptedReply> reply = state.script().take(tag)) {
        HttpResponse response;
        response.status = reply->status;
        response.headers.append({QByteArrayLiteral("Content-Type"), reply->contentType});
        response.body = reply->body;
        return response;
    }
    return HttpResponse::error(503, QStringLiteral("no model here: the stand-in has no scripted reply for \"%1\" "
                                                   "(start it with --reply-script)")
                                        .arg(tag));
}

// A scripted chat answer that runs the browser agent on a task the server
// agent made: the task is made now, for the signed-in account, and its id
// stands in the answer as the back-end's would.
HttpResponse withServerTask(DevServer &server, const HttpRequest &request, HttpResponse response)
{
    if (response.status != 200)
        return response;
    QJsonObject reply = QJsonDocument::fromJson(response.body).object();
    if (!reply.value(QStringLiteral("serverCreatesTask")).toBool())
        return response;
    reply.remove(QStringLiteral("serverCreatesTask"));
    QJsonObject data = reply.value(QStringLiteral("data")).toObject();
    const QString task = data.value(QStringLiteral("browserTask")).toString();
    const std::optional<QString> account = syncAccountFor(server, request);
    const std::optional<QString> id =
        task.isEmpty() || !account ? std::nullopt : createServerBrowserTask(server, *account, task);
    if (!id)
        return HttpResponse::error(500, QStringLiteral("the server agent could not make its browser task"));
    zlog("DevServer", QStringLiteral("server agent made browser task ") + *id);
    data.insert(QStringLiteral("browserAgentTaskId"), *id);
    reply.insert(QStringLiteral("data"), data);
    response.body = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    return response;
}

} // namespace

AiStandIn::AiStandIn(QObject *parent)
    : QObject(parent)
{
}

QList<RecordedAiRequest> AiStandIn::requestsFor(const QString &tag) const
{
    QList<RecordedAiRequest> out;
    for (const RecordedAiRequest &r : _requests) {
        if (r.path == kProxyPath && r.tag == tag)
            out.append(r);
    }
    return out;
}

AiStandIn &aiStandIn(DevServer &server)
{
    auto *state = server.http().findChild<AiStandIn *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(state);
    return *state;
}

void addAiRoutes(DevServer &server)
{
    // A child of the adapter: it lives exactly as long as the routes that use it.
    auto *state = new AiStandIn(&server.http());
    const QString scriptPath = server.options().replyScriptPath;
    if (!scriptPath.isEmpty()) {
        try {
            state->script() = ReplyScript::fromFile(scriptPath);
            zlog("DevServer", QStringLiteral("AI replies from ") + scriptPath);
        } catch (const std::exception &e) {
            zlog("DevServer", QString::fromUtf8(e.what()));
        }
    }

    BearerTokens *tokens = &server.tokens();
    server.http().route("POST", kProxyPath, [state, tokens](const HttpRequest &request) {
        const QByteArray authorization = request.header(QByteArrayLiteral("Authorization"));
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        const QJsonObject body = doc.object();
        const QJsonValue endpoint = body.value(QStringLiteral("endpoint"));
        const QString tag = endpoint.toString();
        state->record(RecordedAiRequest{kProxyPath, tag, body, request.body, authorization});
        // Calls without a token are let through: the app's signed-out agent
        // uses the proxy. A token that is sent must be valid, so that an
        // expired one shows as the 401 the app must recover from.
        if (!authorization.isEmpty() && !tokens->accepts(request))
            return BearerTokens::unauthorized();
        if (!doc.isObject() || !body.value(QStringLiteral("payload")).isObject() || !endpoint.isString())
            return HttpResponse::error(400, QStringLiteral("body must be {payload: object, endpoint: text, models?}"));
        if (const std::optional<QString> wrong = state->checkPayload(tag, body.value(QStringLiteral("payload")).toObject()))
            return HttpResponse::error(400, *wrong);
        return scriptedReply(*state, tag);
    });

    // The agent chat, enrichment and single cycle runs are model work too:
    // answered from the script under their path, else 503.
    for (const char *path : {"/api/ai/chat", "/api/ai/enrich-tasks", "/api/cycle/run-single"}) {
        const QString tag = QString::fromLatin1(path);
        DevServer *srv = &server;
        server.http().route("POST", tag, tokens->protect([state, tag, srv](const HttpRequest &request) {
            const QJsonObject body = QJsonDocument::fromJson(request.body).object();
            state->record(RecordedAiRequest{tag, tag, body, request.body, request.header(QByteArrayLiteral("Authorization"))});
            if (tag == kChatPath && !isChatTurn(body))
                return HttpResponse::error(400, QStringLiteral("body must be {userMessage, memoText, chatHistory: text, "
                                                               "tasks: list, selectedText?: text}"));
            if (tag == kChatPath)
                return withServerTask(*srv, request, scriptedReply(*state, tag));
            return scriptedReply(*state, tag);
        }));
    }

    server.http().route("POST", kUsagePath, tokens->protect([state](const HttpRequest &request) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        state->record(RecordedAiRequest{kUsagePath, QString(), body, request.body,
                                        request.header(QByteArrayLiteral("Authorization"))});
        return HttpResponse::json(QJsonObject{{QStringLiteral("ok"), true}});
    }));
}
