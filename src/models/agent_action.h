#pragma once

#include <QJsonObject>
#include <QString>

#include <stdexcept>

class QDebug;

// What the chat's executor does after an agent turn. The order is fixed: the
// progress texts and the executor are keyed by it.
enum class AgentAction {
    deleteTask,
    updateTask,
    searchWeb,
    addMemo,
    findDate,
    saveToCalendar,
    cancelCalendar,
    addToCycle,
    browserAgent,
    localAgent,
    none,
};

inline constexpr int kAgentActionCount = 11;

// The wire name ("deleteTask" ... "none").
QString agentActionName(AgentAction action);
// "AgentAction.deleteTask"
QString printedName(AgentAction action);
QDebug operator<<(QDebug debug, AgentAction action);

// The action of a wire name, compared exactly (case and blanks count); any
// other text, "none" included, is none.
AgentAction parseAgentActionString(const QString &name);

// A reply field that must be text held something else. The chat reports it
// as an agent error.
class AgentReplyFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The outcome of one agent turn: the action to take, the model's reasoning
// (shown as a progress step), the answer for the user and the action's
// arguments (targetTaskText, updateData, calendarEvent, browserTask, ...).
class AgentResult
{
public:
    AgentResult() = default;
    AgentResult(AgentAction action, QString thinking, QString response, QJsonObject data);

    AgentAction action() const { return _action; }
    const QString &thinking() const { return _thinking; }
    const QString &response() const { return _response; }
    const QJsonObject &data() const { return _data; }

    // From the back-end agent chat's reply (its own failure objects too).
    // The action and response may stand at the top level or inside "data";
    // every key of "data" is kept. Throws AgentReplyFormatError when the
    // action or response is not text.
    static AgentResult fromZarvoApiJson(const QJsonObject &json);

private:
    AgentAction _action = AgentAction::none;
    QString _thinking;
    QString _response;
    QJsonObject _data;
};
