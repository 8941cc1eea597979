#pragma once

#include "reply_script.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DevServer;

// One request an AI route received, for tests to inspect.
struct RecordedAiRequest
{
    QString path;
    QString tag;  // the proxy's "endpoint" field; empty for other routes
    QJsonObject body;
    QByteArray rawBody;
    QByteArray authorization; // the Authorization header as sent; empty when absent
};

// The state behind the AI routes of one server: the reply script and what
// the routes were sent. Lives as long as the server's HTTP adapter.
class AiStandIn : public QObject
{
public:
    explicit AiStandIn(QObject *parent);

    ReplyScript &script() { return _script; }
    const QList<RecordedAiRequest> &requests() const { return _requests; }
    // The proxy requests under one tag, oldest first.
    QList<RecordedAiRequest> requestsFor(const QString &tag) const;
    void record(RecordedAiRequest request) { _requests.append(std::move(request)); }
    void clearRequests() { _requests.clear(); }
    // A check of the payloads sent under one proxy tag: it answers what is
    // wrong with a payload (sent back as 400), or nothing.
    using PayloadCheck = std::function<std::optional<QString>(const QJsonObject &payload)>;
    void setPayloadCheck(const QString &tag, PayloadCheck check) { _checks.insert(tag, std::move(check)); }
    std::optional<QString> checkPayload(const QString &tag, const QJsonObject &payload) const
    {
        const auto it = _checks.constFind(tag);
        return it == _checks.constEnd() ? std::nullopt : (*it)(payload);
    }

private:
    ReplyScript _script;
    QList<RecordedAiRequest> _requests;
    QHash<QString, PayloadCheck> _checks;
};

// The back-end's AI routes. The stand-in has no model: the proxy answers
// from the reply script (DevServerOptions::replyScriptPath, or pushed by
// tests), and with 503 and an "error" that says so when the script has no
// reply for the request's tag. A function-calling loop such as the local
// agent's ("local-agent") is scripted as one reply per model call: replies
// whose parts hold "functionCall"s, then the one with the final text; the
// recorded requests show the function responses each call sent back.
//
//   POST /api/ai/gemini-proxy   {payload, endpoint, models?}; a bearer token,
//                               when sent, must be one the server issued
//   POST /api/usage/report      bearer; recorded and answered {"ok": true}
//   POST /api/ai/chat, /api/ai/enrich-tasks, /api/cycle/run-single
//                               bearer; scripted under their path, else 503.
//                               A chat reply is the back-end's agent answer:
//                               {"response", "action", "data", "steps": [{"step",
//                               "detail"}], "error"?}; a chat body of the wrong
//                               shape gets 400. A scripted chat reply with
//                               "serverCreatesTask": true (taken out before
//                               it is sent) plays the back-end's server agent:
//                               it makes the browser task for "data"'s
//                               "browserTask" (browser_routes.h) and answers
//                               with its id in "data"'s "browserAgentTaskId"
void addAiRoutes(DevServer &server);

// The AI state of a server that addAiRoutes was called on.
AiStandIn &aiStandIn(DevServer &server);
