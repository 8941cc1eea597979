/*
 * Translates agent actions to and from their wire names and turns a back-end reply into an
 * AgentResult. Reply texts pass through textOrAbsent, which tells a missing value from one of the
 * wrong kind. An action name nobody knows therefore ends as none, while an action that is not text
 * throws.
 */
#include "models/agent_action.h"

#include "models/model_json.h"

#include <QDebug>
#include <QJsonValue>

#include <array>
#include <optional>

namespace {

// Indexed by the enum's value, so this order must match AgentAction's. An extra name fails to
// compile; a missing one leaves a null entry.
constexpr std::array<const char *, kAgentActionCount> kNames = {
    "deleteTask",     "updateTask", "searchWeb",    "addMemo",    "findDate", "saveToCalendar",
    "cancelCalendar", "addToCycle", "browserAgent", "localAgent", "none",
};

// A present, non-null value must be text; absent and null give none.
std::optional<QString> textOrAbsent(const QJsonValue &value, const char *key)
{
    const ModelJson::Field<QString> text = ModelJson::readText(value);
    if (text.wrongKind)
        throw AgentReplyFormatError(std::string("agent reply field \"") + key + "\" is not text");
    return text.value;
}

} // namespace

QString agentActionName(AgentAction action)
{
    return QLatin1String(kNames[static_cast<size_t>(action)]);
}

QString printedName(AgentAction action)
{
    return QStringLiteral("AgentAction.") + agentActionName(action);
}

QDebug operator<<(QDebug debug, AgentAction action)
{
    // Restores the caller's quoting when it goes out of scope, so noquote() does not leak into
    // later output.
    QDebugStateSaver saver(debug);
    debug.noquote() << printedName(action);
    return debug;
}

AgentAction parseAgentActionString(const QString &name)
{
    // "none" is the last name and the fallback alike.
    for (size_t i = 0; i + 1 < kNames.size(); ++i) {
        if (name == QLatin1String(kNames[i]))
            return static_cast<AgentAction>(i);
    }
    return AgentAction::none;
}

AgentResult::AgentResult(AgentAction action, QString thinking, QString response, QJsonObject data)
    : _action(action)
    , _thinking(std::move(thinking))
    , _response(std::move(response))
    , _data(std::move(data))
{
}

AgentResult AgentResult::fromZarvoApiJson(const QJsonObject &json)
{
    const QJsonValue rawData = json.value(QStringLiteral("data"));
    const QJsonObject data = rawData.isObject() ? rawData.toObject() : QJsonObject{};

    // The top level wins, and "data" is asked only when it gives nothing: {"action": null, "data":
    // {"action": "addMemo"}} gives addMemo. A top-level value of the wrong kind throws before
    // "data" is tried.
    const auto topOrData = [&](const QString &key, const char *name) {
        if (auto top = textOrAbsent(json.value(key), name))
            return top;
        return textOrAbsent(data.value(key), name);
    };
    const QString actionName = topOrData(QStringLiteral("action"), "action").value_or(QStringLiteral("none"));
    const QString response = topOrData(QStringLiteral("response"), "response").value_or(QString());
    // Only the thinking inside "data" counts; a top-level one is not the agent's.
    const QJsonValue thinking = data.value(QStringLiteral("thinking"));
    // Unlike the other two texts, a thinking that is not text is dropped without an error.
    return AgentResult(parseAgentActionString(actionName), thinking.isString() ? thinking.toString() : QString(),
                       response, data);
}
