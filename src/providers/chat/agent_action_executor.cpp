/*
 * Turns the action named in one agent reply into changes to memo lines, tasks and calendar events.
 * execute() records the action, then picks one handler; the handlers read their arguments from the
 * reply's JSON through textArg() and objectArg(), change the memo directly, and reach the
 * calendar, cycles and browser runs through the hooks of the chat controller. A hook that is not
 * set ends in seam() with the name of the feature. Handlers that touch their own members after a
 * co_await hold a QPointer to this object and stop once it is null, because the executor can be
 * destroyed while a call is pending.
 */
#include "providers/chat/agent_action_executor.h"

#include "models/model_json.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/zarvo_provider.h"
#include "services/chat/chat_texts.h"
#include "services/learning/learning_engine_service.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QPointer>

#include <exception>

namespace {

// The leading newline puts the finding on a line of its own, because appendToMemo() joins the
// suffix to the memo text as it is.
const char kResearchPrefix[] = "\n// AI 조사결과: ";
// Only marked for translation here. saveToCalendar() and cancelCalendar() translate it when they
// post it, under the same context name, which has to match for the lookup to succeed.
const char kCalendarNotConnected[] =
    QT_TRANSLATE_NOOP("AgentActionExecutor", "Google Calendar is not connected. Please sign in to Google in Settings.");

// A value inside an argument object (an event, the update): text or absent.
std::optional<QString> innerText(const QJsonObject &object, const char *key)
{
    // More lenient than textArg(): a value of another type counts as absent and does not throw. An
    // event with "time": 15 is handled as an event without a time, while "addText": 15 at the top
    // level ends the action.
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

// The chat controller is the QObject parent, so the executor does not outlive the object behind
// _chat.
AgentActionExecutor::AgentActionExecutor(ZarvoProvider &provider, ChatController &chat)
    : QObject(&chat)
    , _provider(provider)
    , _chat(chat)
{
}

// An empty string counts as present and comes back as such, so callers that need content test for
// it themselves. A missing key and a JSON null both give nullopt, while a number such as 7 throws
// with the key's name in the message.
std::optional<QString> AgentActionExecutor::textArg(const QJsonObject &data, const char *key)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw AgentReplyFormatError(std::string("action argument \"") + key + "\" is not a text");
    return v.toString();
}

// Never throws, unlike textArg(). For [{"title":"A"},{"title":"B"}] the result is the object of A
// and B is ignored; an empty list, a list that starts with a text, or a plain text gives nullopt.
std::optional<QJsonObject> AgentActionExecutor::objectArg(const QJsonObject &data, const char *key)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isObject())
        return v.toObject();
    if (v.isArray() && !v.toArray().isEmpty() && v.toArray().first().isObject())
        return v.toArray().first().toObject();
    return std::nullopt;
}

// Callers call notifyListeners() themselves after posting, so several changes can share one
// notification, as in saveToCalendar().
void AgentActionExecutor::post(const QString &text)
{
    _chat.postToCurrentTab(text);
}

bool AgentActionExecutor::googleSignedIn() const
{
    // A hook that is not set counts as signed out; the test before the call also matters because
    // calling an empty std::function throws.
    const auto &signedIn = _chat.hooks().isGoogleCalendarSignedIn;
    return signedIn && signedIn();
}

// Without the hook the raw rule is returned, so the event description and the confirmation still
// say something about the repetition.
QString AgentActionExecutor::describeRecurrence(const QString &rule) const
{
    if (_chat.hooks().describeRecurrence)
        return _chat.hooks().describeRecurrence(rule);
    _provider.seam("Recurrence descriptions");
    return rule;
}

// Adds no line break of its own, so the suffix has to bring one. The callers notify the listeners
// when this returns true.
bool AgentActionExecutor::appendToMemo(const QString &suffix)
{
    MemoController &memo = _provider.memo();
    if (memo.pages().isEmpty())
        return false;
    memo.rewriteCurrentPage(memo.memoText() + suffix);
    return true;
}

// The action is recorded before its handler runs, so one that then finds no matching task or fails
// is recorded too. `result` is taken by value and lives in the coroutine frame, which keeps the
// data available across the awaits below.
QCoro::Task<> AgentActionExecutor::execute(AgentResult result)
{
    const QJsonObject &data = result.data();
    const AgentAction action = result.action();
    if (action != AgentAction::none) {
        // The target text stands in only when the reply has no response text. textArg() is
        // evaluated only in that case, and a target of the wrong type then throws before anything
        // is recorded or changed.
        const QString detail = !result.response().isEmpty() ? result.response()
                                                             : textArg(data, "targetTaskText").value_or(QString());
        _provider.learning().recordAgentAction(agentActionName(action), detail);
    }
    // searchWeb and findDate share one handler, since both bring back a finding and possibly a
    // deadline. localAgent has been recorded above but has nothing to carry out here.
    switch (action) {
    case AgentAction::deleteTask:
        co_await deleteTask(data);
        break;
    case AgentAction::updateTask:
        updateTask(data);
        break;
    case AgentAction::searchWeb:
    case AgentAction::findDate:
        co_await searchWeb(data);
        break;
    case AgentAction::addMemo:
        addMemo(data);
        break;
    case AgentAction::saveToCalendar:
        co_await saveToCalendar(data);
        break;
    case AgentAction::cancelCalendar:
        co_await cancelCalendar(data);
        break;
    case AgentAction::addToCycle:
        co_await addToCycle(data);
        break;
    case AgentAction::browserAgent:
        browserAgent(data);
        break;
    case AgentAction::localAgent:
    case AgentAction::none:
        break;
    }
}

QCoro::Task<> AgentActionExecutor::deleteTask(QJsonObject data)
{
    const QString target = textArg(data, "targetTaskText").value_or(QString());
    // An empty target would match the first task by containment: a delete
    // must name what it deletes.
    if (target.trimmed().isEmpty()) {
        post(_provider.s().tx("AgentActionExecutor", "❓ No task was named, so nothing was deleted."));
        _provider.notifyListeners();
        co_return;
    }
    // The task is looked up by the text as given, and the removal then goes by id, so a target
    // that matches several tasks removes only the one findTask() picked.
    const std::optional<TaskItem> task = ChatTexts::findTask(_provider.memo().rawTasks(), target);
    if (!task) {
        post(_provider.s().tx("AgentActionExecutor", "🔎 No task matches \"%1\", so nothing was deleted.").arg(target));
        _provider.notifyListeners();
        co_return;
    }
    _provider.memo().removeTaskWithLine(task->id);
    _provider.notifyListeners();
}

// The result says whether the reply carried "updateData", not whether a task changed: a missing
// name or an unmatched target also gives true, after a message. Only searchWeb() uses it, to
// decide whether to start the analysis; execute() ignores it.
bool AgentActionExecutor::updateTask(const QJsonObject &data)
{
    const std::optional<QString> target = textArg(data, "targetTaskText");
    const std::optional<QJsonObject> update = objectArg(data, "updateData");
    // Silent on purpose of the flow: a search reply may carry only "foundInfo", and then there is
    // no edit to complain about.
    if (!update)
        return false;
    if (!target || target->trimmed().isEmpty()) {
        post(_provider.s().tx("AgentActionExecutor", "❓ No task was named, so nothing was changed."));
        _provider.notifyListeners();
        return true;
    }
    const std::optional<TaskItem> task = ChatTexts::findTask(_provider.memo().rawTasks(), *target);
    if (!task) {
        post(_provider.s().tx("AgentActionExecutor", "🔎 No task matches \"%1\", so nothing was changed.").arg(*target));
        _provider.notifyListeners();
        return true;
    }
    MemoController::TaskEdit edit;
    // The deadline can arrive as JSON null, which innerText() already turns into absent, or as the
    // word "null" in quotes, which the next test filters out so that it is not parsed as a date.
    const std::optional<QString> deadline = innerText(*update, "deadline");
    if (deadline && *deadline != QLatin1String("null"))
        edit.deadline = ModelJson::parseDateTime(*deadline);
    edit.text = innerText(*update, "displayText");
    _provider.memo().updateTask(task->id, edit);
    return true;
}

// Works in three steps: the task edit, the finding appended to the memo, then a calendar event for
// the deadline. The last step is optional, and each condition it lacks ends the method without a
// message, as the first two steps are already done.
QCoro::Task<> AgentActionExecutor::searchWeb(QJsonObject data)
{
    QPointer<AgentActionExecutor> self(this);
    const bool updated = updateTask(data);
    const QString info = textArg(data, "foundInfo").value_or(QString());
    bool appended = false;
    if (!info.isEmpty() && appendToMemo(QString::fromUtf8(kResearchPrefix) + info)) {
        appended = true;
        _provider.notifyListeners();
    }
    // The append already started the analysis on the memo's own road.
    if (updated && !appended)
        _provider.memo()._triggerAnalysis();

    const std::optional<QJsonObject> update = objectArg(data, "updateData");
    if (!googleSignedIn() || !update)
        co_return;
    const std::optional<QString> deadlineText = innerText(*update, "deadline");
    // displayText wins over the target text whenever it is present, even if empty. An empty
    // displayText therefore leaves no name, and no event is made.
    const QString name = innerText(*update, "displayText").value_or(textArg(data, "targetTaskText").value_or(QString()));
    if (!deadlineText || *deadlineText == QLatin1String("null") || name.isEmpty())
        co_return;
    const std::optional<QDateTime> deadline = ModelJson::parseDateTime(*deadlineText);
    if (!deadline)
        co_return;
    // Copied, not referenced: the copy lives in the coroutine frame, so the callable and what it
    // captured stay alive until the await ends, even if the hooks change or go away meanwhile.
    const auto add = _chat.hooks().addEventWithDescription;
    if (!add) {
        _provider.seam("Google Calendar events");
        co_return;
    }
    bool added = false;
    try {
        added = co_await add(name, *deadline, info, std::nullopt);
    } catch (...) {
        // The deadline event is a courtesy; its failure says nothing.
    }
    // The null test comes first because post() and _provider are reached through this object,
    // which may be gone after the await.
    if (!self || !added)
        co_return;
    // Both values go into one arg() call, which replaces the markers in a single pass; with
    // chained calls a "%2" inside the task name would be taken for a marker.
    post(_provider.s().tx("AgentActionExecutor", "Saved \"%1\" (%2) to Google Calendar").arg(name, *deadlineText));
    _provider.notifyListeners();
}

// withLineAppended() places the line, so no newline is added here, unlike the research text that
// goes through appendToMemo(). Blank text or a memo without pages changes nothing.
void AgentActionExecutor::addMemo(const QJsonObject &data)
{
    // Quick add's rule: the text trimmed, after the page's last non-blank line.
    const QString text = textArg(data, "addText").value_or(QString()).trimmed();
    MemoController &memo = _provider.memo();
    if (text.isEmpty() || memo.pages().isEmpty())
        return;
    memo.rewriteCurrentPage(MemoController::withLineAppended(memo.memoText(), text));
    _provider.notifyListeners();
}

// The event and the finding are independent: "foundInfo" is appended to the memo at the end even
// when the user is signed out, the event is incomplete or the save failed. Only the destruction of
// this object during an await skips it. A signed-in reply without an event posts nothing.
QCoro::Task<> AgentActionExecutor::saveToCalendar(QJsonObject data)
{
    QPointer<AgentActionExecutor> self(this);
    const std::optional<QJsonObject> event = objectArg(data, "calendarEvent");
    const bool signedIn = googleSignedIn();
    if (!event || !signedIn) {
        if (!signedIn) {
            post(_provider.s().tx("AgentActionExecutor", kCalendarNotConnected));
            _provider.notifyListeners();
        }
    } else {
        const QString title = innerText(*event, "title").value_or(QString());
        const std::optional<QString> dateText = innerText(*event, "date");
        const std::optional<QString> time = innerText(*event, "time");
        const QString description = innerText(*event, "description").value_or(QString());
        const QString location = innerText(*event, "location").value_or(QString());
        const QString recurrence = innerText(*event, "recurrence").value_or(QString());
        const std::optional<QDateTime> date = dateText ? ModelJson::parseDateTime(*dateText) : std::nullopt;
        const auto add = _chat.hooks().addEventWithDescription;
        // The checks go from the reply's content to the hook, so the user hears of a missing title
        // or an unreadable date first. dateText is tested before date because the second message
        // quotes it.
        if (title.isEmpty() || !dateText) {
            post(_provider.s().tx("AgentActionExecutor", "The event needs a title and a date."));
        } else if (!date) {
            post(_provider.s().tx("AgentActionExecutor", "Couldn't read the date: ") + *dateText);
        } else if (!add) {
            _provider.seam("Google Calendar events");
        } else {
            // Without a time containing a colon, the start keeps whatever time the date text
            // itself carried.
            QDateTime start = *date;
            if (time && time->contains(QLatin1Char(':'))) {
                const QStringList parts = time->split(QLatin1Char(':'));
                // "14:30" gives 14 * 3600 + 30 * 60 = 52200 seconds after the start of the day.
                // "25:30" gives 91800 seconds, which is 01:30 on the next day. A part that is not
                // a number counts as 0.
                const int hour = parts.value(0).toInt();
                const int minute = parts.size() >= 2 ? parts.value(1).toInt() : 0;
                // Hours past 23 roll into the next day rather than failing.
                start = date->date().startOfDay().addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
            }
            // Place and repetition are also written into the description as text; the rule itself
            // goes to the hook as a separate argument.
            QString fullDescription = description;
            if (!location.isEmpty())
                fullDescription += QStringLiteral("\n📍 ") + location;
            if (!recurrence.isEmpty())
                fullDescription += QStringLiteral("\n") + _provider.s().tx("AgentActionExecutor", "🔁 Repeats: ")
                                   + describeRecurrence(recurrence);
            fullDescription += QStringLiteral("\n\nAdded by Zarvo AI Agent");

            std::exception_ptr failure;
            bool added = false;
            try {
                // Bound first: g++ 12 destroys a conditional's temporary
                // twice when it is an argument inside co_await.
                const std::optional<QString> rule =
                    recurrence.isEmpty() ? std::nullopt : std::optional<QString>(recurrence);
                added = co_await add(title, start, fullDescription, rule);
                // `self` is tested again before the success text, since the add may have finished
                // after this object was destroyed; in that case neither branch runs.
                if (self && added) {
                    const S s = _provider.s();
                    QString text = s.tx("AgentActionExecutor", "✅ 📅 Saved to Google Calendar!") + QStringLiteral("\n• ")
                                   + s.tx("AgentActionExecutor", "Title: ") + title + QStringLiteral("\n• ")
                                   + s.tx("AgentActionExecutor", "Date: ") + *dateText;
                    if (time)
                        text += QLatin1Char(' ') + *time;
                    if (!location.isEmpty())
                        text += QStringLiteral("\n• ") + s.tx("AgentActionExecutor", "Place: ") + location;
                    if (!recurrence.isEmpty())
                        text += QStringLiteral("\n• 🔁 ") + s.tx("AgentActionExecutor", "Repeats: ")
                                + describeRecurrence(recurrence);
                    post(text);
                    if (const auto fetch = _chat.hooks().fetchGoogleEvents)
                        co_await fetch();
                    else
                        _provider.seam("Google Calendar fetch");
                } else if (self) {
                    post(_provider.s().tx("AgentActionExecutor", "❌ Couldn't save to Google Calendar. Please check that you're signed in."));
                }
            } catch (...) {
                // Kept for later so that the `self` test below comes before the message, which
                // needs this object alive.
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                QString error = QStringLiteral("unknown error");
                // Rethrowing is the way to get at the text of a stored exception. Something not
                // derived from std::exception leaves "unknown error" in place.
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    error = QString::fromUtf8(e.what());
                } catch (...) {
                }
                post(_provider.s().tx("AgentActionExecutor", "❌ Calendar save error: ") + error);
            }
        }
        _provider.notifyListeners();
    }

    const QString info = textArg(data, "foundInfo").value_or(QString());
    if (!info.isEmpty() && appendToMemo(QString::fromUtf8(kResearchPrefix) + info))
        _provider.notifyListeners();
}

// Signing in is checked before the title, so a signed-out user is told about the connection first.
// A missing event becomes an empty title and gets the request for one.
QCoro::Task<> AgentActionExecutor::cancelCalendar(QJsonObject data)
{
    QPointer<AgentActionExecutor> self(this);
    const std::optional<QJsonObject> event = objectArg(data, "calendarEvent");
    const QString title = event ? innerText(*event, "title").value_or(QString()).trimmed() : QString();
    const QString dateText = event ? innerText(*event, "date").value_or(QString()) : QString();
    const auto remove = _chat.hooks().deleteEventsByTitle;
    if (!googleSignedIn()) {
        post(_provider.s().tx("AgentActionExecutor", kCalendarNotConnected));
    } else if (title.isEmpty()) {
        post(_provider.s().tx("AgentActionExecutor", "Tell me the title of the event to cancel. (e.g. \"Cancel the meeting in my calendar\")"));
    } else if (!remove) {
        _provider.seam("Google Calendar events");
    } else {
        const std::optional<QDateTime> day = dateText.isEmpty() ? std::nullopt : ModelJson::parseDateTime(dateText);
        // The count decides the message: below zero is a failure, zero means nothing matched, and
        // above zero is the number cancelled. Without a date the hook gets nullopt for the day.
        const int n = co_await remove(title, day);
        if (!self)
            co_return;
        if (n < 0) {
            post(_provider.s().tx("AgentActionExecutor", "❌ Couldn't cancel the event. Please check that you're signed in."));
        } else if (n > 0) {
            post(_provider.s().tx("AgentActionExecutor", "🗑️ Cancelled %1 \"%2\" event(s) in Google Calendar.").arg(QString::number(n), title));
            // The events are fetched again only after something was cancelled. This is a second
            // await, so `self` has to be tested once more before the notification at the end.
            if (const auto fetch = _chat.hooks().fetchGoogleEvents)
                co_await fetch();
            else
                _provider.seam("Google Calendar fetch");
            if (!self)
                co_return;
        } else {
            QString what = QLatin1Char('"') + title + QLatin1Char('"');
            if (!dateText.isEmpty())
                what += QStringLiteral(" (") + dateText + QLatin1Char(')');
            post(_provider.s().tx("AgentActionExecutor", "🔎 No event matches %1.").arg(what));
        }
    }
    _provider.notifyListeners();
}

// Both values are handed on even when absent: the cycle as nullopt, the target as an empty text.
// Judging them and answering the user is left to the hook.
QCoro::Task<> AgentActionExecutor::addToCycle(QJsonObject data)
{
    const std::optional<QJsonObject> cycle = objectArg(data, "cycleData");
    const QString target = textArg(data, "targetTaskText").value_or(QString()).trimmed();
    if (const auto add = _chat.hooks().addChatTaskToCycle)
        co_await add(cycle, target);
    else
        _provider.seam("Cycles from the chat");
}

// An error in the reply takes precedence: it is posted and flagged in the chat controller, and no
// run starts even if "browserTask" is filled in too.
void AgentActionExecutor::browserAgent(const QJsonObject &data)
{
    const QString error = textArg(data, "browserAgentError").value_or(QString());
    if (!error.isEmpty()) {
        post(_provider.s().tx("AgentActionExecutor", "❌ Browser agent server error: ") + error + QLatin1Char('\n')
             + _provider.s().tx("AgentActionExecutor", "The service may be temporarily down or awaiting a key rotation."));
        _chat.setBrowserAgentErrorShown(true);
        _provider.notifyListeners();
        return;
    }
    const QString task = textArg(data, "browserTask").value_or(QString());
    if (task.isEmpty())
        return;
    // Recorded before the hook is looked up, so a task counts even where no browser run can be
    // scheduled.
    _provider.learning().recordBrowserAgent(task);
    const QString target = textArg(data, "targetTaskText").value_or(QString());
    const std::optional<QString> targetId = textArg(data, "targetTaskId");
    const std::optional<QString> runId = textArg(data, "browserAgentTaskId");
    if (const auto &schedule = _chat.hooks().scheduleBrowserAgent)
        schedule(task, target, targetId, runId);
    else
        _provider.seam("Browser agent run");
}
