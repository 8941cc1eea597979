/*
 * Carries out tool calls, given as a name and JSON arguments, on the user's memo, tasks, calendar,
 * mail and recurring jobs, and answers with a text and a success flag. executeCall picks the
 * handler; a handler reads its arguments, finds its target, and for the weightier actions waits
 * for the user's answer on an approval card before it acts. An argument of the wrong type throws
 * VoiceCallArgumentError, which passes through executeCall to its caller. Handlers are coroutines
 * where they must wait, and the controller can be destroyed during a wait, so a QPointer is tested
 * before members are used again.
 */
#include "providers/voice/voice_controller.h"

#include "models/cycle_task.h"
#include "models/mail_map.h"
#include "providers/calendar/calendar_controller.h"
#include "providers/chat/chat_controller.h"
#include "providers/cycles/cycle_controller.h"
#include "providers/home/home_controller.h"
#include "providers/mail/mail_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/google/session_controller.h"
#include "providers/voice/voice_mode_controller.h"
#include "services/voice/openai_voice_service.h"
#include "providers/zarvo_provider.h"
#include "services/agent/approval_gate.h"
#include "services/agent/tool_consent.h"
#include "services/ai/agent_service.h"
#include "services/ai/zarvo_api_client.h"
#include "services/google/google_calendar_service.h"
#include "services/voice/openai_realtime_service.h"
#include "services/voice/voice_tools.h"
#include "utils/log.h"
#include "utils/text_cut.h"
#include "utils/url_launcher.h"
#include "utils/url_utils.h"

#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <cmath>

namespace {

// Limit for the search answer that webSearch hands back, applied before the text is wrapped for
// the model.
constexpr int kSearchAnswerChars = 1800;

// Literals go through UTF-8 because some hold Korean, which a Latin-1 conversion would garble.
QString str(const char *text)
{
    return QString::fromUtf8(text);
}

// Missing or null is absent; any other type than text fails the call.
std::optional<QString> textArg(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw VoiceCallArgumentError(std::string(key) + " must be text");
    // An empty string comes back as a present value, not as nullopt, so callers for whom empty
    // means nothing test isEmpty as well.
    return v.toString();
}

// Folds missing, null and "" into one empty string, for handlers that treat all three alike. A
// number or a list still throws.
QString textOrEmpty(const QJsonObject &args, const char *key)
{
    return textArg(args, key).value_or(QString());
}

// Accepts a JSON number and nothing else: 5 reads as 5.0, while the text "5" throws. Range and
// whole-number rules are left to the caller, as in readEmails.
std::optional<double> numberArg(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isDouble())
        throw VoiceCallArgumentError(std::string(key) + " must be a number");
    return v.toDouble();
}

// Strict like the other readers: 1 and "true" both throw, and a missing value stays apart from
// false until the caller chooses a default.
std::optional<bool> boolArg(const QJsonObject &args, const char *key)
{
    const QJsonValue v = args.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isBool())
        throw VoiceCallArgumentError(std::string(key) + " must be true or false");
    return v.toBool();
}

// An ISO-8601 date-time, or a bare date at local midnight; none when it does not read.
std::optional<QDateTime> parseIsoDateTime(const QString &text, bool dateAllowed)
{
    // Text without an offset reads as local time, so "2030-03-10T14:30" is half past two on the
    // user's own clock.
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    if (at.isValid())
        return at;
    if (dateAllowed) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        // startOfDay gives the first moment that exists on that day, which matters in zones where
        // a clock change skips midnight.
        if (day.isValid())
            return day.startOfDay();
    }
    return std::nullopt;
}

} // namespace

// The provider is the QObject parent of this controller, and the controller is the parent of the
// realtime service, so deleting the controller deletes the service too.
VoiceController::VoiceController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
    , _realtime(new OpenAIRealtimeService(this))
{
    // A callback rather than a stored flag: the service gets the language in force when it asks,
    // not the one at construction.
    _realtime->korean = [this] { return _provider.s().isKo(); };
}

VoiceController::~VoiceController() = default;

// The realtime service and the voice mode's service hold the token separately, so both must be set
// together or one would go on with the old one.
void VoiceController::setToken(const QString &token)
{
    _realtime->token = token;
    _provider.voiceMode().voiceService().token = token;
}

void VoiceController::dispose()
{
    _realtime->dispose();
}

bool VoiceController::korean() const
{
    return _provider.locale() == AppLocale::ko;
}

// The language is looked up on each call, so a change of locale shows in the next message without
// anything being rebuilt.
QString VoiceController::tx(const char *context, const char *source) const
{
    return S::of(korean()).tx(context, source);
}

QJsonArray VoiceController::_voiceRealtimeToolDefinitions(bool korean) const
{
    return VoiceTools::definitions(korean);
}

// The memo text and the task list are read at the moment of the call. The returned instructions
// are a snapshot, and a later change to the memo does not appear in them.
QString VoiceController::_voiceRealtimeSystemInstructions(bool korean) const
{
    return VoiceTools::instructions(korean, _provider.memo().memoText(), _provider.memo().rawTasks());
}

// Looks for the id first and falls back to the title when the id is missing or unknown. The title
// matches as a case-blind part of the task text and the first hit wins, so "milk" finds "Buy milk"
// even if a later task fits as well; matchingTasks returns all the candidates instead. The result
// is a position in the current list, -1 for none, and holds until that list changes.
int VoiceController::_findTaskIndexVoice(const std::optional<QString> &taskId,
                                         const std::optional<QString> &taskTitle) const
{
    const QList<TaskItem> &tasks = _provider.memo().rawTasks();
    if (taskId && !taskId->isEmpty()) {
        for (int i = 0; i < tasks.size(); ++i) {
            if (tasks.at(i).id == *taskId)
                return i;
        }
    }
    if (!taskTitle || taskTitle->isEmpty())
        return -1;
    const QString needle = taskTitle->toLower();
    for (int i = 0; i < tasks.size(); ++i) {
        if (tasks.at(i).displayText.toLower().contains(needle))
            return i;
    }
    return -1;
}

// Returns the positions of all tasks that could be meant. A known id settles it alone; an unknown
// id falls through to the title, and with no title the result is empty, which confirmForTask uses
// to test whether a task still exists.
QList<int> VoiceController::matchingTasks(const std::optional<QString> &taskId,
                                          const std::optional<QString> &taskTitle) const
{
    const QList<TaskItem> &tasks = _provider.memo().rawTasks();
    if (taskId && !taskId->isEmpty()) {
        for (int i = 0; i < tasks.size(); ++i) {
            if (tasks.at(i).id == *taskId)
                return {i};
        }
    }
    const QString needle = taskTitle ? taskTitle->trimmed() : QString();
    // Must stop here: an empty needle is contained in any text, so it would match the whole list.
    if (needle.isEmpty())
        return {};
    QList<int> exact;
    QList<int> containing;
    for (int i = 0; i < tasks.size(); ++i) {
        const QString text = tasks.at(i).displayText.trimmed();
        if (text.compare(needle, Qt::CaseInsensitive) == 0)
            exact.append(i);
        else if (text.contains(needle, Qt::CaseInsensitive))
            containing.append(i);
    }
    // Full matches push out partial ones. With the tasks "Buy milk" and "Buy milk and eggs", "buy
    // milk" gives the first alone, while "buy" gives both and pickTask then has to ask.
    return exact.isEmpty() ? containing : exact;
}

// Compares the lower-cased word with the name of each listed priority. A word that fits none
// becomes today instead of failing the call; editTask shows the outcome on its card, so the user
// sees it before agreeing.
TaskPriority VoiceController::_parsePriorityVoice(const QString &name)
{
    const QString n = name.toLower();
    for (TaskPriority p : {TaskPriority::urgent, TaskPriority::deadline, TaskPriority::today, TaskPriority::scheduled,
                           TaskPriority::someday}) {
        if (n == taskPriorityName(p))
            return p;
    }
    return TaskPriority::today;
}

QString VoiceController::declinedResult() const
{
    return tx("VoiceController", "The user declined; nothing was done.");
}

// The two minutes are part of the message text; the wait itself is not set here, so a change to
// one needs a change to the other.
QString VoiceController::timedOutResult() const
{
    return tx("VoiceController", "No answer in 2 minutes; it did not run.");
}

// Builds the log line for a call. Text arguments appear by length and lists or objects by kind, so
// what the user said or wrote stays out of the log. Keys come in QJsonObject's sorted order: a
// title of "Buy milk" with a null deadline gives add_task(deadline: null, title: 8 chars).
QString VoiceController::callSummary(const QString &name, const QJsonObject &args)
{
    QStringList parts;
    for (auto it = args.constBegin(); it != args.constEnd(); ++it) {
        const QJsonValue v = it.value();
        if (v.isString())
            parts << QStringLiteral("%1: %2 chars").arg(it.key()).arg(v.toString().size());
        else if (v.isBool())
            parts << it.key() + (v.toBool() ? QStringLiteral(": true") : QStringLiteral(": false"));
        else if (v.isDouble())
            parts << it.key() + QStringLiteral(": ") + QString::number(v.toDouble());
        else if (v.isNull())
            parts << it.key() + QStringLiteral(": null");
        else
            parts << it.key() + QStringLiteral(": ") + (v.isArray() ? QStringLiteral("list") : QStringLiteral("object"));
    }
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Puts the question to the approval gate and turns the outcome into nullopt for leave to go on, or
// a text that tells the model why not. The parameters are taken by value because a coroutine
// outlives the call that started it, and references could dangle over the wait.
QCoro::Task<std::optional<QString>> VoiceController::askUser(QString tool, QString title, QStringList details,
                                                             QString surface)
{
    ApprovalRequest request;
    request.tool = tool;
    request.title = title;
    request.details = details;
    request.surface = surface;
    const ApprovalOutcome outcome = co_await _provider.approvals().decide(request);
    switch (outcome) {
    case ApprovalOutcome::allowed:
    // Leave for the whole run counts here just like leave for this one call; nothing is remembered
    // in this class.
    case ApprovalOutcome::allowedForRun:
        co_return std::nullopt;
    case ApprovalOutcome::timedOut:
        // Nobody answered: the model must not tell the user they said no.
        co_return timedOutResult();
    case ApprovalOutcome::denied:
        break;
    }
    co_return declinedResult();
}

// Note the sense of the return value: nullopt means go ahead, and a result means stop and return
// it as it is. Handlers call this after checking their arguments and before their first lasting
// effect, so a refusal leaves nothing to undo.
QCoro::Task<std::optional<VoiceCallResult>> VoiceController::confirm(QString tool, QString title, QStringList details,
                                                                    QString surface)
{
    QPointer<VoiceController> self(this);
    const std::optional<QString> refused = co_await askUser(tool, title, details, surface);
    // An empty result, not nullopt, when the controller died during the wait: nullopt would read
    // as leave, and the handler would go on to use a destroyed object.
    if (!self)
        co_return VoiceCallResult{};
    if (refused)
        co_return VoiceCallResult{*refused, false};
    co_return std::nullopt;
}

// The variant of confirm for actions on an existing task. It returns nullopt only if the user
// agreed and the task is still in the list, so a caller may act on the id straight away, with no
// wait in between.
QCoro::Task<std::optional<VoiceCallResult>> VoiceController::confirmForTask(QString tool, QString title,
                                                                           QStringList details, QString surface,
                                                                           QString taskId)
{
    QPointer<VoiceController> self(this);
    const std::optional<VoiceCallResult> stop = co_await confirm(tool, title, details, surface);
    // If the controller is gone, confirm has already returned an empty result, so stop is set and
    // passing it on ends the handler too. This test has to come before matchingTasks, which reads
    // members.
    if (stop || !self)
        co_return stop;
    // The list may have changed while the card waited: the same task, by its id.
    if (matchingTasks(taskId, std::nullopt).isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Task not found."), false};
    co_return std::nullopt;
}

// The closing step after addTask, editTask and deleteTask have changed the memo. The pages are
// saved before the cloud push and the listeners come last, so they are told once the change has
// been handed on.
void VoiceController::storeMemoChange()
{
    _provider.memo()._savePages();
    _provider._pushToCloudImmediate();
    _provider.notifyListeners();
}

// Narrows the arguments to exactly one task. On success the failure text is empty; otherwise the
// task is absent and the text tells the model what to do next. Callers test the task, not the
// text.
VoiceController::TaskPick VoiceController::pickTask(const QJsonObject &args) const
{
    const QList<int> found = matchingTasks(textArg(args, "task_id"), textArg(args, "task_title"));
    if (found.isEmpty())
        return {std::nullopt, tx("VoiceController", "Task not found.")};
    const QList<TaskItem> &tasks = _provider.memo().rawTasks();
    if (found.size() == 1)
        return {tasks.at(found.first()), QString()};
    // Never the first of several: the model asks the user which one and
    // calls again with its id.
    QStringList names;
    // The two-argument form of arg fills both places in one pass, so a task text that itself holds
    // "%1" or "%2" stays as written. Two tasks named Report and Report bug would read: id=a
    // "Report"; id=b "Report bug".
    for (int i : found)
        names << QStringLiteral("id=%1 \"%2\"").arg(tasks.at(i).id, tasks.at(i).displayText);
    return {std::nullopt, tx("VoiceController", "Several tasks match: %1. Ask the user which one is meant, then call "
                                                "again with its task_id; nothing was changed.")
                              .arg(names.join(QStringLiteral("; ")))};
}

// For callers that want just the text: the success flag and the plain version for display are
// dropped.
QCoro::Task<QString> VoiceController::_executeFunctionCall(QString name, QJsonObject args, QString surface)
{
    const VoiceCallResult result = co_await executeCall(std::move(name), std::move(args), std::move(surface));
    co_return result.text;
}

// Matches the name exactly, case included, and runs one handler. Handlers that finish at once take
// the arguments by reference; those that wait take their own copy, since they are coroutines.
QCoro::Task<VoiceCallResult> VoiceController::executeCall(QString name, QJsonObject args, QString surface)
{
    // Logged before anything runs, so a call that later throws over a bad argument still leaves a
    // trace.
    zlog("FunctionCall", callSummary(name, args));
    // The surface travels unchanged into the approval request, so the default has to be set before
    // any handler is called.
    if (surface.isEmpty())
        surface = QStringLiteral("voice");
    if (name == QLatin1String("add_task"))
        co_return addTask(args);
    if (name == QLatin1String("complete_task"))
        co_return co_await completeTask(args, surface);
    if (name == QLatin1String("edit_task"))
        co_return co_await editTask(args, surface);
    if (name == QLatin1String("delete_task"))
        co_return co_await deleteTask(args, surface);
    if (name == QLatin1String("add_memo"))
        co_return addMemo(args);
    if (name == QLatin1String("open_url"))
        co_return co_await openUrl(args, surface);
    if (name == QLatin1String("web_search"))
        co_return co_await webSearch(args);
    if (name == QLatin1String("run_agent"))
        co_return co_await runAgent(args, surface);
    if (name == QLatin1String("open_view"))
        co_return openView(args);
    if (name == QLatin1String("set_dark_mode"))
        co_return setDarkMode(args);
    if (name == QLatin1String("add_calendar_event"))
        co_return co_await addCalendarEvent(args, surface);
    if (name == QLatin1String("send_email"))
        co_return co_await sendEmail(args, surface);
    if (name == QLatin1String("read_emails"))
        co_return co_await readEmails(args);
    if (name == QLatin1String("create_cycle"))
        co_return co_await createCycle(args, surface);
    // A name that no branch knows ends here with nothing run, which the false flag marks.
    co_return VoiceCallResult{str("ok"), false};
}

// Adds a line to the memo without asking the user first. A given title is taken before text. All
// three arguments are read up front, so a wrong type throws before the memo is touched.
VoiceCallResult VoiceController::addTask(const QJsonObject &args)
{
    const std::optional<QString> title = textArg(args, "title");
    const std::optional<QString> text = textArg(args, "text");
    const std::optional<QString> deadline = textArg(args, "deadline");
    QString line = title ? *title : text.value_or(QString());
    if (line.isEmpty())
        return {tx("VoiceController", "Missing title."), false};
    // The deadline is not parsed here but written into the line in the user's language: "Pay rent"
    // with "Friday" becomes "Pay rent due: Friday".
    if (deadline && !deadline->isEmpty())
        line += (korean() ? str(" 마감: ") : str(" due: ")) + *deadline; // memo text the task parser reads
    MemoController &memo = _provider.memo();
    // The line has to be in the memo and stored before the analysis starts. The result does not
    // wait for the analysis, which is why its text says that it is under way.
    memo.appendLineQuietly(line);
    storeMemoChange();
    memo._triggerAnalysis();
    return {tx("VoiceController", "Added to memo; analyzing."), true};
}

// No card goes up unless exactly one task was found: with none or several, pickTask's text goes
// back to the model at once.
QCoro::Task<VoiceCallResult> VoiceController::completeTask(QJsonObject args, QString surface)
{
    const TaskPick pick = pickTask(args);
    if (!pick.task)
        co_return VoiceCallResult{pick.failure, false};
    const QStringList details{tx("VoiceController", "Task: ") + pick.task->displayText};
    const std::optional<VoiceCallResult> stop = co_await confirmForTask(
        QStringLiteral("complete_task"), tx("VoiceController", "Mark this task complete?"), details, surface,
        pick.task->id);
    if (stop)
        co_return *stop;
    _provider.memo().toggleTaskCompletion(pick.task->id);
    co_return VoiceCallResult{tx("VoiceController", "Marked complete."), true};
}

// Collects the wanted changes in edit and describes them side by side in details, so that the card
// shows what will be applied. A new field needs both: one left out of details would change without
// the user having seen it.
QCoro::Task<VoiceCallResult> VoiceController::editTask(QJsonObject args, QString surface)
{
    const std::optional<QString> newTitle = textArg(args, "new_title");
    const std::optional<QString> newPriority = textArg(args, "new_priority");
    const std::optional<QString> newDeadline = textArg(args, "new_deadline");
    const TaskPick pick = pickTask(args);
    if (!pick.task)
        co_return VoiceCallResult{pick.failure, false};
    MemoController::TaskEdit edit;
    QStringList details{tx("VoiceController", "Task: ") + pick.task->displayText};
    // The title goes through the task's memo line, so the next analysis
    // keeps it; an empty title would leave a task without text and counts
    // as no change.
    if (newTitle && !newTitle->isEmpty()) {
        edit.text = *newTitle;
        details << tx("VoiceController", "New title: ") + *newTitle;
    }
    if (newPriority) {
        // The card gets the parsed priority, not the word that came in, so a fallback to today is
        // visible before the user agrees.
        edit.priority = _parsePriorityVoice(*newPriority);
        details << tx("VoiceController", "New priority: ") + taskPriorityName(*edit.priority);
    }
    if (newDeadline) {
        // A bare date is allowed and reads as the start of that day: "2030-03-10" appears on the
        // card as "2030-03-10 00:00".
        edit.deadline = parseIsoDateTime(*newDeadline, true);
        details << tx("VoiceController", "New deadline: ")
                       + (edit.deadline ? edit.deadline->toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                        : tx("VoiceController", "none"));
    }
    const std::optional<VoiceCallResult> stop = co_await confirmForTask(
        QStringLiteral("edit_task"), tx("VoiceController", "Change this task?"), details, surface, pick.task->id);
    if (stop)
        co_return *stop;
    // The task is addressed by id, not by the position found earlier, because positions may have
    // shifted while the card was open.
    _provider.memo().updateTask(pick.task->id, edit);
    storeMemoChange();
    co_return VoiceCallResult{tx("VoiceController", "Updated."), true};
}

QCoro::Task<VoiceCallResult> VoiceController::deleteTask(QJsonObject args, QString surface)
{
    const TaskPick pick = pickTask(args);
    if (!pick.task)
        co_return VoiceCallResult{pick.failure, false};
    // The user sees the task that will go, whole, not the words that found it.
    const QStringList details{tx("VoiceController", "Task: ") + pick.task->displayText};
    const std::optional<VoiceCallResult> stop = co_await confirmForTask(
        QStringLiteral("delete_task"), tx("VoiceController", "Delete this task?"), details, surface, pick.task->id);
    if (stop)
        co_return *stop;
    // Its memo line goes too, as with the user's own removals; otherwise the
    // next analysis would bring the task back.
    _provider.memo().removeTaskWithLine(pick.task->id);
    storeMemoChange();
    co_return VoiceCallResult{tx("VoiceController", "Deleted."), true};
}

// Appends by writing the whole page anew: the current text, a line break, then the new text. "a"
// and "b" give two lines, and an empty page takes the text alone, so it does not begin with a
// blank line. No card is shown.
VoiceCallResult VoiceController::addMemo(const QJsonObject &args)
{
    const QString text = textOrEmpty(args, "text");
    if (text.isEmpty())
        return {tx("VoiceController", "Empty text."), false};
    MemoController &memo = _provider.memo();
    const QString current = memo.memoText();
    memo.rewriteCurrentPage(current.isEmpty() ? text : current + QLatin1Char('\n') + text);
    _provider.notifyListeners();
    return {tx("VoiceController", "Appended to memo."), true};
}

QCoro::Task<VoiceCallResult> VoiceController::openUrl(QJsonObject args, QString surface)
{
    QString address = textOrEmpty(args, "url").trimmed();
    if (address.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "No URL."), false};
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("https://"));
    // Strict mode rejects malformed input where Qt's default would quietly repair it, so the card
    // and the browser get the address that was asked for or none.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        co_return VoiceCallResult{tx("VoiceController", "Invalid URL."), false};
    // The address as the browser gets it: an encoded form shows look-alike
    // letters and hidden characters for what they are.
    const QStringList details{url.toString(QUrl::FullyEncoded)};
    const std::optional<VoiceCallResult> stop =
        co_await confirm(QStringLiteral("open_url"), tx("VoiceController", "Open this link?"), details, surface);
    if (stop)
        co_return *stop;
    const LaunchOutcome outcome = co_await launchWebUrl(url);
    // A launch can end three ways: with an error, opened, or not opened. The error's detail goes
    // to the log, and the result carries a general sentence.
    if (outcome.error) {
        zlog("open_url", *outcome.error);
        co_return VoiceCallResult{tx("VoiceController", "Failed to open."), false};
    }
    co_return outcome.opened ? VoiceCallResult{tx("VoiceController", "Opened in browser."), true}
                             : VoiceCallResult{tx("VoiceController", "Could not open browser."), false};
}

// Runs without a card. The answer leaves in two forms, one wrapped for the model and one plain for
// display, both from the same shortened text.
QCoro::Task<VoiceCallResult> VoiceController::webSearch(QJsonObject args)
{
    QPointer<VoiceController> self(this);
    const QString query = textOrEmpty(args, "query");
    if (query.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Empty search query."), false};
    // The query is the user's own words: its length is enough for the log.
    zlog("VoiceSearch", QStringLiteral("query: %1 chars").arg(query.size()));
    QString answer;
    QString error;
    try {
        answer = co_await _provider.agent().quickWebSearch(query);
    } catch (const ZarvoApiException &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return VoiceCallResult{};
    // isNull rather than isEmpty: the string stays null if nothing was thrown, while an exception
    // with an empty what() gives an empty string that is not null and so still counts as an error.
    if (!error.isNull()) {
        zlog("VoiceSearch", QStringLiteral("error: ") + error);
        co_return VoiceCallResult{tx("VoiceController", "Search error: ") + error, false};
    }
    if (answer.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Could not retrieve search results. Please try again."), false};
    // Pages say what they like: the model reads the answer as data, in a
    // block whose end no page can write. The bubble's reader gets it plain.
    const QString found = leftWhole(answer, kSearchAnswerChars);
    co_return VoiceCallResult{ToolConsent::asData(QStringLiteral("web search"), found), true, found};
}

QCoro::Task<VoiceCallResult> VoiceController::runAgent(QJsonObject args, QString surface)
{
    const QString prompt = textOrEmpty(args, "prompt");
    if (prompt.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Empty prompt."), false};
    // The card carries the whole prompt, since that is what the agent will act on.
    const QStringList details{tx("VoiceController", "Prompt: ") + prompt};
    const std::optional<VoiceCallResult> stop = co_await confirm(
        QStringLiteral("run_agent"), tx("VoiceController", "Hand this to the agent?"), details, surface);
    // Past this point the controller is known to be alive: confirm returns nullopt only after
    // checking that.
    if (stop)
        co_return *stop;
    // Not awaited: the whole chat road runs on, and reports in the chat.
    _provider.chat().sendChatMessage(prompt);
    // Success here means that the prompt was handed over, not that the agent has finished or
    // succeeded.
    co_return VoiceCallResult{tx("VoiceController", "Sent to agent; check chat for progress."), true};
}

// Switches the visible view by setting flags on the home controller, then tells the listeners. The
// name is lower-cased, so "Calendar" works too; an unknown or missing name changes nothing and
// reports failure.
VoiceCallResult VoiceController::openView(const QJsonObject &args)
{
    const QString view = textOrEmpty(args, "view").toLower();
    HomeController &home = _provider.home();
    if (view == QLatin1String("calendar")) {
        // The cycle view and settings are switched off as well, so that they do not stay on
        // alongside the calendar.
        home.setShowCalendar(true);
        home.setCycleView(false);
        home.setShowSettings(false);
        _provider.notifyListeners();
        return {tx("VoiceController", "Opened the calendar."), true};
    }
    if (view == QLatin1String("cycles")) {
        // Goes through the cycle controller instead of home's own flag, and unlike the other
        // branches sends no notification from here.
        _provider.cycles().setCycleView(true);
        return {tx("VoiceController", "Opened cycles."), true};
    }
    if (view == QLatin1String("settings")) {
        home.setShowSettings(true);
        _provider.notifyListeners();
        return {tx("VoiceController", "Opened settings."), true};
    }
    if (view == QLatin1String("sorted")) {
        // The sorted view has a toggle and no setter, so the state is tested first; otherwise
        // asking for it twice would close it again.
        if (!home.sortedView())
            home.toggleSortedView();
        _provider.notifyListeners();
        return {tx("VoiceController", "Opened the sorted view."), true};
    }
    if (view == QLatin1String("memo")) {
        // The memo is what remains with the other views off, so all four flags are cleared, the
        // sorted view through its toggle.
        home.setShowCalendar(false);
        home.setCycleView(false);
        home.setShowSettings(false);
        if (home.sortedView())
            home.toggleSortedView();
        _provider.notifyListeners();
        return {tx("VoiceController", "Back to the memo."), true};
    }
    return {tx("VoiceController", "Unknown view."), false};
}

// A missing "enabled" counts as false and so means light mode. The provider offers a toggle, hence
// the comparison: a wish for dark while dark is already on changes nothing and still reports
// success.
VoiceCallResult VoiceController::setDarkMode(const QJsonObject &args)
{
    const bool wish = boolArg(args, "enabled").value_or(false);
    if (wish != _provider.isDarkMode())
        _provider.toggleDarkMode();
    return {wish ? tx("VoiceController", "Switched to dark mode.") : tx("VoiceController", "Switched to light mode."),
            true};
}

QCoro::Task<VoiceCallResult> VoiceController::addCalendarEvent(QJsonObject args, QString surface)
{
    QPointer<VoiceController> self(this);
    if (!_provider.session().isGoogleSignedIn())
        co_return VoiceCallResult{tx("VoiceController", "Google Calendar is not connected."), false};
    const QString title = textOrEmpty(args, "title");
    const std::optional<QString> when = textArg(args, "datetime");
    const QString description = textOrEmpty(args, "description");
    const std::optional<QDateTime> start = when ? parseIsoDateTime(*when, false) : std::nullopt;
    // A missing datetime and one that does not parse both leave start empty, so one test covers
    // them and the dereferences below are valid.
    if (title.isEmpty() || !start)
        co_return VoiceCallResult{tx("VoiceController", "Missing event title or valid datetime."), false};
    // The card shows the time as parsed, not as the model wrote it, so a misread date can be
    // caught by the user.
    QStringList details{tx("VoiceController", "Title: ") + title,
                        tx("VoiceController", "Time: ") + start->toString(QStringLiteral("yyyy-MM-dd HH:mm"))};
    if (!description.isEmpty())
        details << tx("VoiceController", "Description: ") + description;
    const std::optional<VoiceCallResult> stop = co_await confirm(
        QStringLiteral("add_calendar_event"), tx("VoiceController", "Add this event to Google Calendar?"), details, surface);
    if (stop)
        co_return *stop;
    bool added = false;
    try {
        added = co_await _provider.session().googleCalendar().addEventWithDescription(title, *start, description,
                                                                                      std::nullopt);
        // The controller may have gone while the event was being added, and _provider is reached
        // through it, so the refresh needs self as well as success.
        if (self && added)
            co_await _provider.calendar().fetchGoogleEvents();
    } catch (const std::exception &e) {
        // An exception can also arrive after the controller is gone, so the handler checks before
        // tx is called.
        if (!self)
            co_return VoiceCallResult{};
        zlog("add_calendar_event", QString::fromUtf8(e.what()));
        co_return VoiceCallResult{tx("VoiceController", "Error adding event."), false};
    }
    if (!self)
        co_return VoiceCallResult{};
    if (!added)
        co_return VoiceCallResult{tx("VoiceController", "Failed to add event."), false};
    const QString label = start->toString(QStringLiteral("M/d HH:mm"));
    const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
    // One arg call with both values: a "%2" inside the user's title is kept as text and not
    // replaced by the date.
    co_return VoiceCallResult{tx("VoiceController", "Added %1 on %2.").arg(quoted, label), true};
}

QCoro::Task<VoiceCallResult> VoiceController::sendEmail(QJsonObject args, QString surface)
{
    QPointer<VoiceController> self(this);
    const QString to = textOrEmpty(args, "to");
    const QString subject = textOrEmpty(args, "subject");
    const QString body = textOrEmpty(args, "body");
    // All three parts are required before a card is shown, so the user is never asked to approve
    // an incomplete mail.
    if (to.isEmpty() || subject.isEmpty() || body.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Need to, subject, and body."), false};
    if (!_provider.mail().isGmailReady())
        co_return VoiceCallResult{tx("VoiceController", "Gmail is not connected."), false};
    // A spoken "yes" to the model is no leave to send: the user reads the
    // mail as it will go and answers on the card.
    const QStringList details{tx("VoiceController", "To: ") + to, tx("VoiceController", "Subject: ") + subject,
                              tx("VoiceController", "Body: ") + body};
    const std::optional<VoiceCallResult> stop =
        co_await confirm(QStringLiteral("send_email"), tx("VoiceController", "Send this email?"), details, surface);
    if (stop)
        co_return *stop;
    // Asked a second time because the card may have waited for minutes, and Gmail may have been
    // disconnected in between.
    if (!_provider.mail().isGmailReady())
        co_return VoiceCallResult{tx("VoiceController", "Gmail is not connected."), false};
    bool sent = false;
    try {
        // The order is body, subject, recipient, the reverse of the card's. All three are strings,
        // so the compiler would not notice a swap.
        sent = co_await _provider.mail().sendGmail(body, subject, to);
    } catch (const std::exception &e) {
        if (!self)
            co_return VoiceCallResult{};
        zlog("send_email", QString::fromUtf8(e.what()));
        co_return VoiceCallResult{tx("VoiceController", "Error sending the email."), false};
    }
    if (!self)
        co_return VoiceCallResult{};
    // A false return and an exception are separate failures with separate texts; the exception
    // also leaves its detail in the log.
    if (!sent)
        co_return VoiceCallResult{tx("VoiceController", "Failed to send the email."), false};
    co_return VoiceCallResult{tx("VoiceController", "Sent the email to %1.").arg(to), true};
}

QCoro::Task<VoiceCallResult> VoiceController::readEmails(QJsonObject args)
{
    QPointer<VoiceController> self(this);
    if (!_provider.mail().isGmailReady())
        co_return VoiceCallResult{tx("VoiceController", "Gmail is not connected."), false};
    const std::optional<double> asked = numberArg(args, "count");
    const double truncated = asked ? std::trunc(*asked) : 5.0;
    // Clamped while still a double, since converting an out-of-range double to int is undefined. A
    // missing count gives 5, 3.9 gives 3, 0 gives 1 and 25 gives 10.
    const int count = int(std::clamp(truncated, 1.0, 10.0));
    MailPage page;
    try {
        page = co_await _provider.mail().loadGmailLatest(count);
    } catch (const std::exception &e) {
        if (!self)
            co_return VoiceCallResult{};
        zlog("read_emails", QString::fromUtf8(e.what()));
        co_return VoiceCallResult{tx("VoiceController", "Error reading email."), false};
    }
    if (!self)
        co_return VoiceCallResult{};
    // An empty inbox is a valid answer, so the flag is true, unlike the failures above.
    if (page.emails.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Inbox is empty."), true};
    QStringList lines;
    // Bounded by count as well as by the page, so a page that holds more mails than asked for is
    // not read out whole.
    for (int i = 0; i < page.emails.size() && i < count; ++i) {
        const MailMap &mail = page.emails.at(i);
        lines << mail.value(str("from")).trimmed() + QStringLiteral(": ") + mail.value(str("subject")).trimmed();
    }
    // Senders and subjects are written by whoever sent the mail.
    const QString heading = tx("VoiceController", "Recent emails.") + QLatin1Char('\n');
    const QString list = lines.join(QLatin1Char('\n'));
    // The heading is the app's own text and stays outside the data block. The third field carries
    // the same list without the block, for display.
    co_return VoiceCallResult{heading + ToolConsent::asData(QStringLiteral("mail"), list), true, heading + list};
}

QCoro::Task<VoiceCallResult> VoiceController::createCycle(QJsonObject args, QString surface)
{
    QPointer<VoiceController> self(this);
    const QString title = textOrEmpty(args, "title");
    const QString prompt = textOrEmpty(args, "prompt");
    const std::optional<QString> frequencyText = textArg(args, "frequency");
    const std::optional<QString> time = textArg(args, "time");
    if (title.isEmpty() || prompt.isEmpty())
        co_return VoiceCallResult{tx("VoiceController", "Need cycle title and prompt."), false};
    const QString f = frequencyText.value_or(str("daily")).toLower();
    // Only "hourly" and "weekly" are told apart, after lower-casing; a missing or unknown word
    // becomes daily. The card spells out the schedule, so the user sees which one was taken.
    const CycleFrequency frequency = f == QLatin1String("hourly")   ? CycleFrequency::everyHour
                                     : f == QLatin1String("weekly") ? CycleFrequency::weekly
                                                                    : CycleFrequency::daily;
    // An hourly job has no time of day, so a given time is dropped. The others fall back to nine:
    // with neither frequency nor time given, the card reads "every day at 09:00".
    const std::optional<QString> dailyTime =
        frequency == CycleFrequency::everyHour ? std::nullopt : std::optional<QString>(time.value_or(str("09:00")));
    // The job runs on the server again and again: the card names its prompt
    // and how often it runs.
    QString schedule = frequency == CycleFrequency::everyHour ? tx("VoiceController", "every hour")
                       : frequency == CycleFrequency::weekly  ? tx("VoiceController", "every week at %1")
                                                              : tx("VoiceController", "every day at %1");
    // The hourly text has no %1 to fill, so arg is called only when there is a time.
    if (dailyTime)
        schedule = schedule.arg(*dailyTime);
    const QStringList details{tx("VoiceController", "Title: ") + title, tx("VoiceController", "Prompt: ") + prompt,
                              tx("VoiceController", "Runs: ") + schedule};
    const std::optional<VoiceCallResult> stop = co_await confirm(
        QStringLiteral("create_cycle"), tx("VoiceController", "Create this recurring job?"), details, surface);
    if (stop)
        co_return *stop;
    // Built from the same values the card showed, and only after the user agreed. The id is made
    // here, before the task is handed to the cycle controller.
    const CycleTask cycle = CycleTask::make(QUuid::createUuid().toString(QUuid::WithoutBraces), title, prompt, frequency,
                                            1, dailyTime);
    try {
        // Failure shows itself as an exception here; no return value is tested, so getting past
        // the try counts as created.
        co_await _provider.cycles().addCycleTask(cycle);
    } catch (const std::exception &e) {
        if (!self)
            co_return VoiceCallResult{};
        zlog("create_cycle", QString::fromUtf8(e.what()));
        co_return VoiceCallResult{tx("VoiceController", "Error creating cycle."), false};
    }
    if (!self)
        co_return VoiceCallResult{};
    const QString quoted = QLatin1Char('"') + title + QLatin1Char('"');
    co_return VoiceCallResult{tx("VoiceController", "Created the %1 cycle.").arg(quoted), true};
}
