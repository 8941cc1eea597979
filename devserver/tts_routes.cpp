/*
 * Answers speech requests with a scripted reply when one is waiting, else with a fixed clip from
 * the resources. The recording object is created with the route and found again through the object
 * tree, so the route must be added before anyone asks for that object.
 */
#include "tts_routes.h"

#include "ai_routes.h"
#include "dev_server.h"

#include <QFile>

namespace {
const QString kTag = QStringLiteral("tts");
} // namespace

QByteArray TtsStandIn::silenceMp3()
{
    // If the resource cannot be opened the result is empty, and so is the body the route sends.
    QFile file(QStringLiteral(":/devserver/tts_silence.mp3"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TtsStandIn &ttsStandIn(DevServer &server)
{
    // Searches by type, among the adapter's direct children only.
    auto *state = server.http().findChild<TtsStandIn *>(QString(), Qt::FindDirectChildrenOnly);
    Q_ASSERT(state);
    return *state;
}

void addTtsRoutes(DevServer &server)
{
    // The adapter owns the state as its parent, which also makes it findable by ttsStandIn.
    auto *state = new TtsStandIn(&server.http());
    DevServer *srv = &server;
    server.http().route("POST", QStringLiteral("/api/ai/tts"),
                        server.tokens().protect([state, srv](const HttpRequest &request) {
                            const std::optional<QJsonObject> body = request.jsonObject();
                            if (!body)
                                return HttpResponse::error(400, QStringLiteral("body must be a JSON object"));
                            // Only the type is checked: an empty string passes.
                            if (!body->value(QStringLiteral("text")).isString())
                                return HttpResponse::error(400, QStringLiteral("text is required"));
                            // Recorded before a reply is chosen, so requests answered by a
                            // scripted failure are listed too. A token that names no account is
                            // recorded with an empty one.
                            state->record(srv->tokens().accountOf(request).value_or(QString()), *body);
                            if (std::optional<ScriptedReply> scripted = aiStandIn(*srv).script().take(kTag)) {
                                HttpResponse response;
                                response.status = scripted->status;
                                response.headers = {{QByteArrayLiteral("Content-Type"), scripted->contentType}};
                                response.body = scripted->body;
                                return response;
                            }
                            HttpResponse response;
                            response.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("audio/mpeg")}};
                            response.body = TtsStandIn::silenceMp3();
                            return response;
                        }));
}
