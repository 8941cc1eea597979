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

const char kResearchPrefix[] = "\n// AI 조사결과: ";
const char kCalendarNotConnected[] = "구글 캘린더가 연결되어 있지 않습니다. 설정에서 Google 로그인을 해주세요.";

// A value inside an argument object (an event, the update): text or absent.
std::optional<QString> innerText(const QJsonObject &object, const char *key)
{
    const QJsonValue v = object.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

} // namespace

AgentActionExecutor::AgentActionExecutor(ZarvoProvider &provider, ChatController &chat)
    : QObject(&chat)
    , _provider(provider)
    , _chat(chat)
{
}

std::optional<QString> AgentActionExecutor::textArg(const QJsonObject &data, const char *key)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw AgentReplyFormatError(std::string("action argument \"") + key + "\" is not a text");
    return v.toString();
}

std::optional<QJsonObject> AgentActionExecutor::objectArg(const QJsonObject &data, const char *key)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isObject())
        return v.toObject();
    if (v.isArray() && !v.toArray().isEmpty() && v.toArray().first().isObject())
        return v.toArray().first().toObject();
    return std::nullopt;
}

void AgentActionExecutor::post(const QString &text)
{
    _chat.postToCurrentTab(text);
}

bool AgentActionExecutor::googleSignedIn() const
{
    const auto &signedIn = _chat.hooks().isGoogleCalendarSignedIn;
    return signedIn && signedIn();
}

QString AgentActionExecutor::describeRecurrence(const QString &rule) const
{
    if (_chat.hooks().describeRecurrence)
        return _chat.hooks().describeRecurrence(rule);
    _provider.seam("Recurrence descriptions");
    return rule;
}

bool AgentActionExecutor::appendToMemo(const QString &suffix)
{
    MemoController &memo = _provider.memo();
    if (memo.pages().isEmpty())
        return false;
    memo.rewriteCurrentPage(memo.memoText() + suffix);
    return true;
}

QCoro::Task<> AgentActionExecutor::execute(AgentResult result)
{
    const QJsonObject &data = result.data();
    const AgentAction action = result.action();
    if (action != AgentAction::none) {
        const QString detail = !result.response().isEmpty() ? result.response()
                                                             : textArg(data, "targetTaskText").value_or(QString());
        _provider.learning().recordAgentAction(agentActionName(action), detail);
    }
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
        post(QStringLiteral("❓ 삭제할 할 일이 지정되지 않아 아무것도 지우지 않았어요."));
        _provider.notifyListeners();
        co_return;
    }
    const std::optional<TaskItem> task = ChatTexts::findTask(_provider.memo().rawTasks(), target);
    if (!task) {
        post(QStringLiteral("🔎 \"") + target + QStringLiteral("\" 와(과) 일치하는 할 일을 찾지 못해 아무것도 지우지 않았어요."));
        _provider.notifyListeners();
        co_return;
    }
    _provider.memo().removeTaskWithLine(task->id);
    _provider.notifyListeners();
}

bool AgentActionExecutor::updateTask(const QJsonObject &data)
{
    const std::optional<QString> target = textArg(data, "targetTaskText");
    const std::optional<QJsonObject> update = objectArg(data, "updateData");
    if (!update)
        return false;
    if (!target || target->trimmed().isEmpty()) {
        post(QStringLiteral("❓ 바꿀 할 일이 지정되지 않아 아무것도 바꾸지 않았어요."));
        _provider.notifyListeners();
        return true;
    }
    const std::optional<TaskItem> task = ChatTexts::findTask(_provider.memo().rawTasks(), *target);
    if (!task) {
        post(QStringLiteral("🔎 \"") + *target + QStringLiteral("\" 와(과) 일치하는 할 일을 찾지 못해 아무것도 바꾸지 않았어요."));
        _provider.notifyListeners();
        return true;
    }
    MemoController::TaskEdit edit;
    const std::optional<QString> deadline = innerText(*update, "deadline");
    if (deadline && *deadline != QLatin1String("null"))
        edit.deadline = ModelJson::parseDateTime(*deadline);
    edit.text = innerText(*update, "displayText");
    _provider.memo().updateTask(task->id, edit);
    return true;
}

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
    const QString name = innerText(*update, "displayText").value_or(textArg(data, "targetTaskText").value_or(QString()));
    if (!deadlineText || *deadlineText == QLatin1String("null") || name.isEmpty())
        co_return;
    const std::optional<QDateTime> deadline = ModelJson::parseDateTime(*deadlineText);
    if (!deadline)
        co_return;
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
    if (!self || !added)
        co_return;
    post(QStringLiteral("구글 캘린더에 \"") + name + QStringLiteral("\" (") + *deadlineText + QStringLiteral(") 저장 완료"));
    _provider.notifyListeners();
}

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

QCoro::Task<> AgentActionExecutor::saveToCalendar(QJsonObject data)
{
    QPointer<AgentActionExecutor> self(this);
    const std::optional<QJsonObject> event = objectArg(data, "calendarEvent");
    const bool signedIn = googleSignedIn();
    if (!event || !signedIn) {
        if (!signedIn) {
            post(QString::fromUtf8(kCalendarNotConnected));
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
        if (title.isEmpty() || !dateText) {
            post(QStringLiteral("이벤트 제목이나 날짜 정보가 부족합니다."));
        } else if (!date) {
            post(QStringLiteral("날짜를 인식할 수 없습니다: ") + *dateText);
        } else if (!add) {
            _provider.seam("Google Calendar events");
        } else {
            QDateTime start = *date;
            if (time && time->contains(QLatin1Char(':'))) {
                const QStringList parts = time->split(QLatin1Char(':'));
                const int hour = parts.value(0).toInt();
                const int minute = parts.size() >= 2 ? parts.value(1).toInt() : 0;
                // Hours past 23 roll into the next day rather than failing.
                start = date->date().startOfDay().addSecs(qint64(hour) * 3600 + qint64(minute) * 60);
            }
            QString fullDescription = description;
            if (!location.isEmpty())
                fullDescription += QStringLiteral("\n📍 ") + location;
            if (!recurrence.isEmpty())
                fullDescription += QStringLiteral("\n🔁 반복: ") + describeRecurrence(recurrence);
            fullDescription += QStringLiteral("\n\nAdded by Zarvo AI Agent");

            std::exception_ptr failure;
            bool added = false;
            try {
                // Bound first: g++ 12 destroys a conditional's temporary
                // twice when it is an argument inside co_await.
                const std::optional<QString> rule =
                    recurrence.isEmpty() ? std::nullopt : std::optional<QString>(recurrence);
                added = co_await add(title, start, fullDescription, rule);
                if (self && added) {
                    QString text = QStringLiteral("✅ 📅 구글 캘린더에 저장 완료!\n• 제목: ") + title
                                   + QStringLiteral("\n• 날짜: ") + *dateText;
                    if (time)
                        text += QLatin1Char(' ') + *time;
                    if (!location.isEmpty())
                        text += QStringLiteral("\n• 장소: ") + location;
                    if (!recurrence.isEmpty())
                        text += QStringLiteral("\n• 🔁 반복: ") + describeRecurrence(recurrence);
                    post(text);
                    if (const auto fetch = _chat.hooks().fetchGoogleEvents)
                        co_await fetch();
                    else
                        _provider.seam("Google Calendar fetch");
                } else if (self) {
                    post(QStringLiteral("❌ 구글 캘린더 저장 실패. 로그인 상태를 확인해주세요."));
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            if (failure) {
                QString error = QStringLiteral("unknown error");
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception &e) {
                    error = QString::fromUtf8(e.what());
                } catch (...) {
                }
                post(QStringLiteral("❌ 캘린더 저장 오류: ") + error);
            }
        }
        _provider.notifyListeners();
    }

    const QString info = textArg(data, "foundInfo").value_or(QString());
    if (!info.isEmpty() && appendToMemo(QString::fromUtf8(kResearchPrefix) + info))
        _provider.notifyListeners();
}

QCoro::Task<> AgentActionExecutor::cancelCalendar(QJsonObject data)
{
    QPointer<AgentActionExecutor> self(this);
    const std::optional<QJsonObject> event = objectArg(data, "calendarEvent");
    const QString title = event ? innerText(*event, "title").value_or(QString()).trimmed() : QString();
    const QString dateText = event ? innerText(*event, "date").value_or(QString()) : QString();
    const auto remove = _chat.hooks().deleteEventsByTitle;
    if (!googleSignedIn()) {
        post(QString::fromUtf8(kCalendarNotConnected));
    } else if (title.isEmpty()) {
        post(QStringLiteral("취소할 일정의 제목을 알려주세요. (예: \"회의 일정 캘린더에서 취소해줘\")"));
    } else if (!remove) {
        _provider.seam("Google Calendar events");
    } else {
        const std::optional<QDateTime> day = dateText.isEmpty() ? std::nullopt : ModelJson::parseDateTime(dateText);
        const int n = co_await remove(title, day);
        if (!self)
            co_return;
        if (n < 0) {
            post(QStringLiteral("❌ 캘린더 취소 중 오류가 발생했어요. 로그인 상태를 확인해주세요."));
        } else if (n > 0) {
            post(QStringLiteral("🗑️ 구글 캘린더에서 \"") + title + QStringLiteral("\" 일정 ") + QString::number(n)
                 + QStringLiteral("개를 취소했어요."));
            if (const auto fetch = _chat.hooks().fetchGoogleEvents)
                co_await fetch();
            else
                _provider.seam("Google Calendar fetch");
            if (!self)
                co_return;
        } else {
            QString text = QStringLiteral("🔎 \"") + title + QLatin1Char('"');
            if (!dateText.isEmpty())
                text += QStringLiteral(" (") + dateText + QLatin1Char(')');
            post(text + QStringLiteral(" 와(과) 일치하는 일정을 찾지 못했어요."));
        }
    }
    _provider.notifyListeners();
}

QCoro::Task<> AgentActionExecutor::addToCycle(QJsonObject data)
{
    const std::optional<QJsonObject> cycle = objectArg(data, "cycleData");
    const QString target = textArg(data, "targetTaskText").value_or(QString()).trimmed();
    if (const auto add = _chat.hooks().addChatTaskToCycle)
        co_await add(cycle, target);
    else
        _provider.seam("Cycles from the chat");
}

void AgentActionExecutor::browserAgent(const QJsonObject &data)
{
    const QString error = textArg(data, "browserAgentError").value_or(QString());
    if (!error.isEmpty()) {
        post(_provider.s().isKo()
                 ? QStringLiteral("❌ 브라우저 에이전트 서버 오류: ") + error
                       + QStringLiteral("\n서비스가 일시적으로 중단되었거나 키가 갱신 대기 중일 수 있습니다.")
                 : QStringLiteral("❌ Browser agent server error: ") + error
                       + QStringLiteral("\nThe service may be temporarily down or awaiting a key rotation."));
        _chat.setBrowserAgentErrorShown(true);
        _provider.notifyListeners();
        return;
    }
    const QString task = textArg(data, "browserTask").value_or(QString());
    if (task.isEmpty())
        return;
    _provider.learning().recordBrowserAgent(task);
    const QString target = textArg(data, "targetTaskText").value_or(QString());
    const std::optional<QString> targetId = textArg(data, "targetTaskId");
    const std::optional<QString> runId = textArg(data, "browserAgentTaskId");
    if (const auto &schedule = _chat.hooks().scheduleBrowserAgent)
        schedule(task, target, targetId, runId);
    else
        _provider.seam("Browser agent run");
}
