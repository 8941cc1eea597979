/*
 * Keeps the account's recurring cycles in one in-memory list and moves them between local
 * preferences, the back end and the chat. Changes follow one path: edit the list, write it as a
 * whole under the account's key, start a push to the server, then notify the provider's listeners.
 * Server data comes back through a merge of cycle definitions and a separate pull of run results.
 * Most of the work is coroutines, so the list may change at a suspension, and the controller
 * itself may be gone when they resume.
 */
#include "providers/cycles/cycle_controller.h"

#include "providers/chat/chat_controller.h"
#include "providers/home/home_controller.h"
#include "providers/sync/sync_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/notification_service.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/cycles/cycle_store.h"
#include "services/cycles/cycle_texts.h"
#include "services/sync/cloud_sync_service.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/text_cut.h"

#include <QJsonArray>
#include <QPointer>
#include <QTimer>
#include <QUuid>

#include <exception>
#include <stdexcept>

namespace {

const char kTag[] = "Cycle";

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CycleController::CycleController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

CycleController::~CycleController() = default;

int CycleController::activeCycleCount() const
{
    int n = 0;
    for (const CycleTask &c : _cycleTasks)
        n += c.isActive ? 1 : 0;
    return n;
}

// The key is built anew for each read and write, so it follows the account that is current at that
// moment rather than one remembered from an earlier sign-in.
QString CycleController::storeKey() const
{
    return _provider._userKey(QString::fromLatin1(PrefKeys::cycleTasks));
}

bool CycleController::hasBackendToken() const
{
    return _provider.sync().isCloudSyncConfigured();
}

// Overwrites the first entry with the same id and keeps its position. An unknown id changes
// nothing, so this never adds a cycle.
void CycleController::replaceCycle(const CycleTask &cycle)
{
    for (CycleTask &c : _cycleTasks) {
        if (c.id == cycle.id) {
            c = cycle;
            return;
        }
    }
}

// Fills the list from the stored text. With nothing stored it returns without touching the list,
// so a caller that switches accounts has to empty the list first, as the sign-in does through
// clearAccountData.
void CycleController::_loadCycleTasks()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = storeKey();
    const std::optional<QString> text = prefs.getString(key);
    if (!text)
        return;
    try {
        CycleStore::Decoded decoded = CycleStore::decodeStored(*text);
        _cycleTasks = std::move(decoded.cycles);
        const bool normalized = _normalizeMissingCycleSchedules();
        if (!decoded.skipped.isEmpty()) {
            // The unreadable records are kept aside before the readable rest
            // is written over them.
            zlog(kTag, QStringLiteral("Load error: skipped unreadable cycles ") + decoded.skipped.join(QStringLiteral("; ")));
            prefs.setAsideValue(key, QStringLiteral("unreadable cycle records"));
        }
        // The store is rewritten only when loading changed something: a schedule was filled in or
        // a record was left out. An ordinary load causes no write.
        if (normalized || !decoded.skipped.isEmpty())
            prefs.setString(key, CycleTask::encodeList(_cycleTasks));
    } catch (const std::exception &e) {
        // When the text can't be decoded at all, the raw value is set aside and the list ends up
        // empty, so cycles of an earlier load don't stay on view.
        zlog(kTag, QStringLiteral("Load error: ") + errorText(e));
        prefs.setAsideValue(key, QStringLiteral("stored cycles unreadable"));
        _cycleTasks.clear();
    }
}

bool CycleController::_normalizeMissingCycleSchedules()
{
    return CycleStore::normalizeMissingSchedules(_cycleTasks, Clock::now());
}

// The local write is finished before the push begins. The push task is deliberately not awaited:
// it catches its own standard exceptions, so being offline neither delays nor fails a save.
QCoro::Task<> CycleController::_saveCycleTasks()
{
    _provider.storage().prefs().setString(storeKey(), CycleTask::encodeList(_cycleTasks));
    // The push goes on its own; the save does not wait for the network.
    _syncCyclesToServer();
    co_return;
}

QCoro::Task<> CycleController::_syncCyclesToServer()
{
    if (!hasBackendToken())
        co_return;
    // The JSON is built in full before the first suspension, so the push carries the list as it
    // was at the call, even if cycles are edited while the request is out.
    QJsonArray cycles;
    for (const CycleTask &c : _cycleTasks)
        cycles.append(c.toJson());
    try {
        co_await _provider.sync().cloudSync().pushCycles(cycles);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Server sync error: ") + errorText(e));
    }
}

QString CycleController::_canonicalCyclesJson(const QList<CycleTask> &cycles)
{
    return CycleStore::canonicalJson(cycles);
}

QCoro::Task<> CycleController::_pullAndMergeCyclesFromServer()
{
    if (!hasBackendToken())
        co_return;
    // The controller may be destroyed while a request is out. The guarded pointer then turns null
    // and is tested after each wait, before any member is used again.
    QPointer<CycleController> self(this);
    try {
        const QList<QJsonObject> server = co_await _provider.sync().cloudSync().pullCycles();
        // An empty answer is taken as nothing to merge, not as an order to delete, so the local
        // cycles stay.
        if (!self || server.isEmpty())
            co_return;
        // The merge reads the list after the reply has arrived, so cycles added or edited during
        // the request take part in it.
        CycleStore::Merged merged = CycleStore::merge(_cycleTasks, server, Clock::now());
        for (const QString &skipped : std::as_const(merged.skipped))
            zlog(kTag, QStringLiteral("Failed to parse server cycle ") + skipped);
        if (!merged.changed)
            co_return;
        _cycleTasks = std::move(merged.cycles);
        // Storing comes before the push, so the merged list is kept on the device even when the
        // server can't be reached. The push logs such an error itself, and the listeners are still
        // told below.
        _provider.storage().prefs().setString(storeKey(), CycleTask::encodeList(_cycleTasks));
        co_await _syncCyclesToServer();
        if (!self)
            co_return;
        _provider.notifyListeners();
        zlog(kTag, QStringLiteral("Merged ") + QString::number(_cycleTasks.size()) + QStringLiteral(" cycles (")
                       + QString::number(server.size()) + QStringLiteral(" from server)"));
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Pull+merge error: ") + errorText(e));
    }
}

QCoro::Task<> CycleController::_pullCycleResultsFromServer()
{
    if (!hasBackendToken())
        co_return;
    QPointer<CycleController> self(this);
    try {
        const QList<QJsonObject> results = co_await _provider.sync().cloudSync().pullCycleResults();
        if (!self || results.isEmpty())
            co_return;
        QList<QJsonObject> fresh;
        for (const QJsonObject &r : results) {
            if (CycleStore::isFresh(r))
                fresh.append(r);
        }
        if (fresh.isEmpty())
            co_return;
        zlog(kTag, QStringLiteral("new server cycle results: ") + QString::number(fresh.size()));

        QStringList delivered;
        for (const QJsonObject &json : std::as_const(fresh)) {
            const CycleStore::RunResult result = CycleStore::readResult(json, _provider.s());
            // The id is noted before the local lookup, so a result whose cycle no longer exists
            // here is still reported as read. Two results for one cycle put its id in the list
            // twice.
            delivered.append(result.cycleId);
            co_await NotificationService::instance().showNotification(
                CycleStore::notificationBody(result), CycleStore::notificationTitle(result), QStringLiteral("Zarvo"));
            if (!self)
                co_return;
            for (const CycleTask &c : std::as_const(_cycleTasks)) {
                if (c.id == result.cycleId) {
                    // The new value is built from the entry before that same entry is overwritten.
                    // The loop ends right after, since ids are expected to match one cycle.
                    replaceCycle(CycleStore::applyResult(c, result));
                    break;
                }
            }
        }
        // The home controller shows the bubble only while the cycle view is closed.
        _provider.home()._setNewCycleResults(int(fresh.size()));
        // Results are reported as read only after the loop has gone through all of them. An
        // exception from a notification skips this call, so none of the batch is reported by this
        // pass.
        co_await _provider.sync().cloudSync().markCycleResultsRead(delivered);
        if (!self)
            co_return;
        co_await _saveCycleTasks();
        if (!self)
            co_return;
        _provider.notifyListeners();
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Pull results error: ") + errorText(e));
    }
}

QCoro::Task<> CycleController::addCycleTask(CycleTask cycle)
{
    QPointer<CycleController> self(this);
    // A next run set by the caller is replaced: the schedule of a new cycle counts from the moment
    // it is added.
    cycle.nextRunAt = cycle.calculateNextRun(Clock::now());
    _cycleTasks.append(cycle);
    co_await _saveCycleTasks();
    if (!self)
        co_return;
    _provider.notifyListeners();
    zlog(kTag, QStringLiteral("Added: ") + cycle.name + QStringLiteral(" (") + cycle.frequencyLabelKo()
                   + QLatin1Char(')'));
}

// The id is taken by value because a coroutine can outlive the caller's string. An unknown id
// removes nothing, but the list is still saved and the listeners are told.
QCoro::Task<> CycleController::removeCycleTask(QString id)
{
    QPointer<CycleController> self(this);
    _cycleTasks.removeIf([&id](const CycleTask &c) { return c.id == id; });
    co_await _saveCycleTasks();
    if (self)
        _provider.notifyListeners();
}

QCoro::Task<> CycleController::toggleCycleActive(QString id)
{
    QPointer<CycleController> self(this);
    for (CycleTask &c : _cycleTasks) {
        if (c.id != id)
            continue;
        // Pausing leaves nextRunAt as it is. Resuming computes it from the current time, since the
        // stored one may have passed during the pause.
        if (c.isActive)
            c.isActive = false;
        else
            c = c.copyWith({.isActive = true, .nextRunAt = c.calculateNextRun(Clock::now())});
        co_await _saveCycleTasks();
        if (self)
            _provider.notifyListeners();
        co_return;
    }
}

QCoro::Task<> CycleController::runCycleNow(QString id)
{
    for (const CycleTask &c : std::as_const(_cycleTasks)) {
        if (c.id == id) {
            // The copy is needed because the list may be changed or reallocated during the run,
            // which would leave the loop's reference dangling.
            const CycleTask cycle = c;
            co_await _executeCycleTask(cycle);
            co_return;
        }
    }
}

QCoro::Task<> CycleController::_executeCycleTask(CycleTask cycle)
{
    QPointer<CycleController> self(this);
    _runningCycleId = cycle.id;
    _provider.notifyListeners();
    zlog(kTag, QStringLiteral("Executing: ") + cycle.name);
    const QDateTime started = Clock::now();

    bool success = false;
    QString output;
    try {
        ChatController &chat = _provider.chat();
        // The tab is picked before the request and reused for the answer, so both messages land in
        // the same conversation even if the user switches tabs meanwhile.
        const ChatTabPtr tab = chat.currentChatTab();
        chat.postAssistant(tab, _provider.s().tx("CycleController", "[Cycle] \"%1\" running on the server...").arg(cycle.name));
        _provider.notifyListeners();

        std::optional<QString> reply;
        const std::optional<QJsonObject> answer = co_await _provider.sync().cloudSync().runSingleCycle(
            int(cycle.actionType), cycle.name, cycle.prompt);
        if (!self)
            co_return;
        if (answer) {
            // Only a JSON true counts as success; a missing field, 1 or the text "true" gives
            // false.
            success = answer->value(QStringLiteral("success")) == QJsonValue(true);
            const QJsonValue out = answer->value(QStringLiteral("output"));
            // A number, object or other non-text output goes to the handler below, which marks the
            // run as failed even if success was true. Missing and null are allowed and simply
            // leave no reply.
            if (!out.isString() && !out.isNull() && !out.isUndefined())
                throw std::runtime_error("the server's output is not text");
            if (out.isString())
                reply = out.toString();
            zlog(kTag, QStringLiteral("Server result: engine=")
                           + answer->value(QStringLiteral("engine")).toString() + QStringLiteral(", success=")
                           + boolText(success));
        }
        // Server text wins whenever it is not empty. With success true and output "", the message
        // is "Done (no details)"; with no answer at all, success is still false and the failure
        // message is used.
        output = reply && !reply->isEmpty() ? *reply
                                            : (success ? _provider.s().tx("CycleController", "Done (no details)")
                                                       : _provider.s().tx("CycleController", "The server run failed"));
        chat.postAssistant(tab, output);
        _provider.notifyListeners();
    } catch (const std::exception &e) {
        output = _provider.s().tx("CycleController", "Error: ") + errorText(e);
        success = false;
        zlog(kTag, QStringLiteral("Error executing ") + cycle.name + QStringLiteral(": ") + errorText(e));
    }

    const QDateTime ended = Clock::now();
    const qint64 duration = started.msecsTo(ended);
    // The cycle is looked up again because it may have been edited or removed during the run. The
    // update starts from the current entry, not from the copy taken at the start, and a removed
    // cycle is not brought back.
    for (const CycleTask &c : std::as_const(_cycleTasks)) {
        if (c.id != cycle.id)
            continue;
        // The last run is dated by its start, while the next one counts from its end: a run from
        // 09:00:00 to 09:00:02.5 stores 09:00:00 and 2500 ms, and schedules from 09:00:02.5. The
        // chat received the full output; only the stored copy is cut to the limit.
        replaceCycle(c.copyWith({.lastRunAt = started,
                                 .nextRunAt = c.calculateNextRun(ended),
                                 .lastResult = leftWhole(output, CycleStore::kResultLimit),
                                 .lastSuccess = success,
                                 .lastExecutionMs = duration}));
        co_await _saveCycleTasks();
        if (!self)
            co_return;
        break;
    }
    _runningCycleId.reset();
    _provider.notifyListeners();
    zlog(kTag, QStringLiteral("Completed: ") + cycle.name + QStringLiteral(" (success=") + boolText(success)
                   + QStringLiteral(", ") + QString::number(duration) + QStringLiteral("ms)"));
}

QCoro::Task<> CycleController::addCycleFromTask(CycleTask cycle)
{
    QPointer<CycleController> self(this);
    co_await addCycleTask(std::move(cycle));
    if (!self)
        co_return;
    // The view opens directly: the bubble and its count stay as they are.
    _provider.home()._openCycleViewKeepingBubble();
    // addCycleTask has already notified about the list; this second call covers the view that was
    // opened after it.
    _provider.notifyListeners();
}

void CycleController::setCycleView(bool open)
{
    _provider.home().setCycleView(open);
}

void CycleController::dismissCycleBubble()
{
    _provider.home().dismissCycleBubble();
}

QCoro::Task<> CycleController::addChatTaskToCycle(std::optional<QJsonObject> cycleData, QString text)
{
    QPointer<CycleController> self(this);
    const QJsonObject data = cycleData.value_or(QJsonObject{});
    // Missing and null both read as no value, while any other non-text value throws. A frequency
    // of 5, for example, gives: cycleData "frequency" is not text. All four fields are read before
    // anything changes, so a bad one leaves the list and the chat untouched.
    const auto textValue = [&data](const char *key) -> std::optional<QString> {
        const QJsonValue v = data.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            throw std::runtime_error(std::string("cycleData \"") + key + "\" is not text");
        return v.toString();
    };
    const std::optional<QString> nameValue = textValue("name");
    const std::optional<QString> promptValue = textValue("prompt");
    const std::optional<QString> frequencyWord = textValue("frequency");
    const std::optional<QString> timeValue = textValue("time");

    // The agent's prompt is preferred, and the user's own request stands in when it is absent or
    // blank. If both are blank, the chat asks for details and no cycle is made.
    QString prompt = promptValue.value_or(QString()).trimmed();
    if (prompt.isEmpty())
        prompt = text.trimmed();
    if (prompt.isEmpty()) {
        _provider.chat().postToCurrentTab(_provider.s().tx(
            "CycleController", "Tell me what to run regularly. (e.g. \"Make a cycle that searches the news every morning\")"));
        _provider.notifyListeners();
        co_return;
    }
    QString name = nameValue.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = CycleTexts::nameFromPrompt(prompt);
    const CycleFrequency frequency = CycleTexts::mapCycleFrequency(frequencyWord);
    std::optional<QString> time;
    // An hourly cycle carries no time of day. For the others only a colon is looked for: "7:30" is
    // kept as written, while "7am" or a blank value becomes "09:00".
    if (frequency != CycleFrequency::everyHour) {
        const QString given = timeValue.value_or(QString()).trimmed();
        time = given.contains(QLatin1Char(':')) ? given : QStringLiteral("09:00");
    }
    const CycleTask cycle = CycleTask::make(QUuid::createUuid().toString(QUuid::WithoutBraces), name, prompt,
                                            frequency, 1, time);
    co_await addCycleTask(cycle);
    if (!self)
        co_return;
    _triggerCycleAddEffect(cycle);
    const S s = _provider.s();
    // Both values go into one arg call, which fills the places in a single pass, so a cycle name
    // that itself contains "%2" is shown unchanged.
    _provider.chat().postToCurrentTab(s.tx("CycleController", "🔄 Added \"%1\" as a recurring cycle (%2).")
                                          .arg(name, cycle.frequencyLabel(s)));
    _provider.notifyListeners();
}

void CycleController::_triggerCycleAddEffect(const CycleTask &cycle)
{
    _cycleAddEffect = cycle;
    _provider.notifyListeners();
    // The timer is created on first use and then reused. Starting it again restarts the countdown:
    // with the default 3000 ms, a second cycle added 2000 ms after the first keeps the effect up
    // until 5000 ms, and the first cycle's timeout can't cut it short.
    if (!_cycleAddEffectTimer) {
        _cycleAddEffectTimer = new QTimer(this);
        _cycleAddEffectTimer->setSingleShot(true);
        connect(_cycleAddEffectTimer, &QTimer::timeout, this, [this] {
            _cycleAddEffect.reset();
            _provider.notifyListeners();
        });
    }
    _cycleAddEffectTimer->start(_timings.addEffectMs);
}

void CycleController::dismissCycleAddEffect()
{
    // Stopping the timer first keeps a pending timeout from firing after the effect is already
    // gone. Dismissing also opens the cycle view.
    if (_cycleAddEffectTimer)
        _cycleAddEffectTimer->stop();
    _cycleAddEffect.reset();
    setCycleView(true);
    _provider.notifyListeners();
}

void CycleController::clearAccountData()
{
    // Only memory is emptied. Nothing is saved here, because sign-out calls this while the
    // account's email is still set, and writing the empty list could replace that account's stored
    // cycles.
    _cycleTasks.clear();
}

// Stops the pending timeout so that it no longer calls back into the provider. The timer object
// belongs to this controller and is deleted with it.
void CycleController::dispose()
{
    if (_cycleAddEffectTimer)
        _cycleAddEffectTimer->stop();
}
