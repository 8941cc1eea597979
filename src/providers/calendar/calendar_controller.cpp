#include "providers/calendar/calendar_controller.h"
#include "providers/home/home_widget_controller.h"

#include "models/task_item.h"
#include "providers/chat/chat_controller.h"
#include "providers/memo/memo_controller.h"
#include "providers/memo/memo_text.h"
#include "providers/google/session_controller.h"
#include "providers/zarvo_provider.h"
#include "services/calendar/calendar_days.h"
#include "services/calendar/calendar_event_rules.h"
#include "services/core/endpoints.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "services/google/google_auth_client.h"
#include "services/google/google_calendar_service.h"
#include "platform/memory_release.h"
#include "utils/clock.h"
#include "utils/log.h"
#include "utils/thread_pool_task.h"
#include "utils/turn_slicer.h"
#include "services/calendar/task_event_sender.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <exception>

namespace {

const char kTag[] = "GoogleCal";
const char kTimeZoneKey[] = "zarvo_calendar_tz";
// Per account: the markers of the tasks sent to Google Calendar.
const char kSyncedTaskKeysKey[] = "zarvo_google_synced_task_keys";
// The sync is never urgent: a slice shares its turn with a paint and the
// key typed meanwhile, and that key waits for all three.
constexpr std::chrono::microseconds kSlice{400};
// Inserts handed to the sender at a time.
constexpr qsizetype kSendBatch = 50;
// While a pass sends, the synced set is stored at most this often: the
// stored list is written whole, and the calendar's own markers cover what
// a crash loses since.
constexpr qint64 kStoreSyncedEveryMs = 1000;
// Gone tasks whose dates lie closer than this share one listing; farther
// apart, two listings read less than one over the days between.
constexpr qint64 kGoneListingGapDays = 14;

// Where events.insert on the account's own calendar goes.
QUrl primaryEventsUrl()
{
    return Endpoints::join(Endpoints::current().googleCalendar, QStringLiteral("/calendars/primary/events"));
}

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

std::optional<QString> manualZone(const QString &setting)
{
    return setting == QLatin1String("auto") ? std::nullopt : std::optional<QString>(setting);
}

} // namespace

CalendarController::CalendarController(ZarvoProvider &provider)
    : QObject(&provider)
    , _provider(provider)
{
}

CalendarController::~CalendarController() = default;

GoogleCalendarService &CalendarController::calendar() const
{
    return _provider.session().googleCalendar();
}

bool CalendarController::signedIn() const
{
    return _provider.hasGoogleClient();
}

void CalendarController::loadTimeZoneSetting()
{
    _calendarTimeZone = _provider.storage().prefs().getString(QString::fromLatin1(kTimeZoneKey)).value_or(QStringLiteral("auto"));
    calendar().setManualTimeZone(manualZone(_calendarTimeZone));
}

void CalendarController::clearAccountData()
{
    _googleEvents.clear();
    _monthEvents.clear();
    _monthEventsOf = QDate();
    _googleHealth.setNotConnected();
    _googleSyncedTaskKeys.clear();
    _syncedKeyOrder.clear();
    ++_syncedEdits;
    _syncedKeysLoadedFor.clear();
    _goneTaskKeys.clear();
    _calendarEvents.clear();
    _flashEventKeys.clear();
}

QString CalendarController::calendarEventsKey() const
{
    return _provider._userKey(QString::fromLatin1(PrefKeys::calendarEvents));
}

void CalendarController::_loadCalendarEvents()
{
    PreferenceStore &prefs = _provider.storage().prefs();
    const QString key = calendarEventsKey();
    if (!prefs.contains(key))
        return;
    const std::optional<QString> text = prefs.getString(key);
    const CalendarEventEntries decoded = text ? CalendarEvent::decodeEntries(*text) : CalendarEventEntries{};
    if (!decoded.readable) {
        zlog("Calendar", QStringLiteral("Stored calendar entries unreadable; starting empty"));
        prefs.setAsideValue(key, QStringLiteral("not a JSON list of calendar entries"));
        _calendarEvents.clear();
        return;
    }
    _calendarEvents = decoded.events;
    if (!decoded.skipped.isEmpty()) {
        // The whole stored value is kept aside before the readable rest is
        // written over it, so the skipped entries can still be recovered.
        zlog("Calendar", QStringLiteral("Skipped unreadable calendar entries: ") + decoded.skipped.join(QStringLiteral("; ")));
        prefs.setAsideValue(key, QStringLiteral("unreadable calendar entries"));
        _saveCalendarEvents();
    }
}

void CalendarController::_saveCalendarEvents()
{
    _provider.storage().prefs().setString(calendarEventsKey(), CalendarEvent::encodeList(_calendarEvents));
}

void CalendarController::addCalendarEvent(const TaskItem &task, const QDateTime &day)
{
    const QDateTime now = Clock::now();
    CalendarEvent entry;
    entry.id = QStringLiteral("evt_") + QString::number(now.toMSecsSinceEpoch());
    entry.taskDisplayText = task.displayText;
    entry.taskRawText = task.rawText;
    entry.priority = task.priority;
    entry.category = task.category;
    entry.date = CalendarDays::localMidnight(day.date());
    entry.createdAt = now;
    _calendarEvents.append(entry);
    _flashEventKeys.insert(entry.id);
    _saveCalendarEvents();
    _provider.homeWidget()._updateHomeWidgetSummary();
    _provider.notifyListeners();
}

QList<CalendarEvent> CalendarController::getEventsForDate(const QDateTime &day) const
{
    QList<CalendarEvent> out;
    for (const CalendarEvent &e : _calendarEvents)
        if (CalendarDays::sameDay(e.date, day))
            out.append(e);
    return out;
}

QList<GoogleEvent> CalendarController::getGoogleEventsForDate(const QDateTime &day) const
{
    QList<GoogleEvent> out;
    QSet<QString> ids;
    for (const GoogleEvent &e : _googleEvents)
        if (e.date && CalendarDays::sameDay(*e.date, day)) {
            out.append(e);
            ids.insert(e.googleEventId);
        }
    // The shown month's listing adds the days the coming-days listing does
    // not reach; an event in both is shown once.
    for (const GoogleEvent &e : _monthEvents)
        if (e.date && CalendarDays::sameDay(*e.date, day) && (e.googleEventId.isEmpty() || !ids.contains(e.googleEventId)))
            out.append(e);
    return out;
}

LinkState CalendarController::googleLinkState() const
{
    if (!signedIn())
        return LinkState::notConnected;
    // Signing in proved the account; only a later failure changes that.
    const LinkState state = _googleHealth.state();
    return state == LinkState::notConnected || state == LinkState::connecting ? LinkState::connected : state;
}

QCoro::Task<> CalendarController::fetchForPanel(QDate month)
{
    if (_panelFetchRunning) {
        _panelFetchAgain = month;
        co_return;
    }
    QPointer<CalendarController> self(this);
    _panelFetchRunning = true;
    std::optional<QDate> next = month;
    while (next && signedIn() && _googleHealth.state() != LinkState::refused) {
        const QDate first(next->year(), next->month(), 1);
        _panelFetchAgain.reset();
        co_await fetchGoogleEvents();
        if (!self)
            co_return;
        if (!signedIn())
            break;
        // The grid shows the weeks around the month too.
        const QDateTime from = first.addDays(-7).startOfDay();
        const QDateTime to = first.addMonths(1).addDays(7).startOfDay();
        QString error;
        const std::optional<QList<QJsonObject>> listed = co_await calendar().eventsBetween(from, to, &error);
        if (!self)
            co_return;
        const LinkState before = _googleHealth.state();
        if (listed) {
            _googleHealth.setConnected();
            _monthEvents = calendar().convertEvents(*listed);
            _monthEventsOf = first;
            _provider.notifyListeners();
        } else {
            zlog(kTag, QStringLiteral("Panel fetch error: ") + error);
            const GoogleAuthClient *client = calendar().authClient();
            const int renewal = client ? client->lastRenewalStatus() : 0;
            const bool refused = renewal == 400 || renewal == 401 || error.contains(QLatin1String("HTTP 401"));
            if (refused)
                _googleHealth.noteRefused();
            else if (error.contains(QLatin1String("HTTP ")))
                ; // a fault of the listing, not of the connection
            else
                _googleHealth.noteUnreachable();
            if (before != _googleHealth.state())
                _provider.notifyListeners();
        }
        next = _panelFetchAgain;
    }
    _panelFetchRunning = false;
}

QList<TaskItem> CalendarController::getTasksForDate(const QDateTime &day) const
{
    QList<TaskItem> out;
    for (const TaskItem &t : _provider.memo().rawTasks())
        if (t.deadline && CalendarDays::sameDay(*t.deadline, day))
            out.append(t);
    return out;
}

QList<TaskItem> CalendarController::tasksWithDates() const
{
    QList<TaskItem> out;
    for (const TaskItem &t : _provider.memo().tasks())
        if (t.deadline)
            out.append(t);
    std::stable_sort(out.begin(), out.end(),
                     [](const TaskItem &a, const TaskItem &b) { return *a.deadline < *b.deadline; });
    return out;
}

QList<GoogleEvent> CalendarController::sortedGoogleEvents() const
{
    QList<GoogleEvent> out = _googleEvents;
    // Equal dates keep the listing's order.
    std::stable_sort(out.begin(), out.end(), [](const GoogleEvent &a, const GoogleEvent &b) {
        if (!a.date || !b.date)
            return a.date.has_value() && !b.date.has_value();
        return *a.date < *b.date;
    });
    return out;
}

QList<GoogleEvent> CalendarController::googleEventsBeside(QList<GoogleEvent> events, const QList<TaskItem> &tasks) const
{
    // The tasks' raw texts are looked at only for events that carry a
    // marker, and their dates only for a raw text such an event names.
    QHash<QString, QDate> marked; // event marker -> the date it names, for the raw text
    QSet<QString> markedTexts;
    for (const GoogleEvent &e : std::as_const(events)) {
        const QString key = CalendarEventRules::markerOf(e);
        if (key.isEmpty() || marked.contains(key))
            continue;
        if (const auto task = CalendarEventRules::taskOfMarker(key)) {
            marked.insert(key, task->date);
            markedTexts.insert(task->rawText);
        }
    }
    if (marked.isEmpty())
        return events;
    QSet<QString> shown;
    for (const TaskItem &t : tasks)
        if (t.deadline && markedTexts.contains(t.rawText.trimmed()))
            shown.insert(syncKeyOf(t));
    events.removeIf([&](const GoogleEvent &e) {
        const QString key = CalendarEventRules::markerOf(e);
        return !key.isEmpty() && (shown.contains(key) || _goneTaskKeys.contains(key));
    });
    return events;
}

void CalendarController::selectCalendarDate(const std::optional<QDateTime> &day)
{
    _selectedCalendarDate = day;
    _provider.notifyListeners();
}

QCoro::Task<> CalendarController::fetchGoogleEvents()
{
    QPointer<CalendarController> self(this);
    const std::optional<QList<QJsonObject>> events = co_await calendar().getUpcomingEvents();
    if (!self)
        co_return;
    // A failed listing keeps what was shown: a network error is no empty calendar.
    if (!events)
        co_return;
    try {
        _googleEvents = calendar().convertEvents(*events);
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("Fetch events error: ") + errorText(e));
        co_return;
    }
    _provider.homeWidget()._updateHomeWidgetSummary();
    _provider.notifyListeners();
}

QCoro::Task<> CalendarController::_autoSyncToGoogle()
{
    if (!signedIn())
        co_return;
    // Passes run one after another, so that two analyses close together do
    // not both insert the same task; the later one's tasks get one more pass.
    if (_autoSyncRunning) {
        _autoSyncAgain = true;
        co_return;
    }
    QPointer<CalendarController> self(this);
    _autoSyncRunning = true;
    do {
        _autoSyncAgain = false;
        co_await runAutoSyncPass();
        if (!self)
            co_return;
    } while (_autoSyncAgain && signedIn());
    _autoSyncRunning = false;
}

QString CalendarController::syncKeyOf(const TaskItem &task)
{
    return task.deadline ? CalendarEventRules::taskKeyMarker(task.rawText, task.deadline->toLocalTime().date()) : QString();
}

QString CalendarController::syncedKeysKey() const
{
    return _provider._userKey(QString::fromLatin1(kSyncedTaskKeysKey));
}

void CalendarController::loadSyncedKeys()
{
    const QString key = syncedKeysKey();
    if (_syncedKeysLoadedFor == key)
        return;
    _syncedKeysLoadedFor = key;
    _googleSyncedTaskKeys.clear();
    _syncedKeyOrder.clear();
    ++_syncedEdits;
    PreferenceStore &prefs = _provider.storage().prefs();
    if (!prefs.contains(key))
        return;
    const std::optional<QStringList> stored = prefs.getStringList(key);
    if (!stored) {
        // Unreadable: kept aside; the exact check against the calendar still
        // keeps every task from being sent twice.
        prefs.setAsideValue(key, QStringLiteral("not a list of task markers"));
        return;
    }
    for (const QString &k : *stored) {
        if (!k.isEmpty() && !_googleSyncedTaskKeys.contains(k)) {
            _googleSyncedTaskKeys.insert(k);
            _syncedKeyOrder.append(k);
        }
    }
}

void CalendarController::forgetSyncedKeys(const QSet<QString> &keys)
{
    if (keys.isEmpty())
        return;
    ++_syncedEdits;
    if (keys.size() * 2 < _googleSyncedTaskKeys.size()) {
        for (const QString &k : keys)
            _googleSyncedTaskKeys.remove(k);
        _syncedKeyOrder.removeIf([&keys](const QString &k) { return keys.contains(k); });
    } else {
        // More go than stay (a page of tasks cleared): what stays goes into
        // new tables, and the old ones, thousands of markers, are freed on a
        // spare thread rather than taken apart one by one in this turn.
        QSet<QString> stay;
        stay.reserve(_googleSyncedTaskKeys.size() - keys.size());
        for (const QString &k : std::as_const(_googleSyncedTaskKeys)) {
            if (!keys.contains(k))
                stay.insert(k);
        }
        QStringList order;
        for (const QString &k : std::as_const(_syncedKeyOrder)) {
            if (!keys.contains(k))
                order.append(k);
        }
        releaseOffThread(std::exchange(_googleSyncedTaskKeys, std::move(stay)));
        releaseOffThread(std::exchange(_syncedKeyOrder, std::move(order)));
    }
    storeSyncedKeys();
}

QCoro::Task<> CalendarController::forgetSyncedKeysSoon(QSet<QString> keys)
{
    if (keys.size() * 2 < _googleSyncedTaskKeys.size()) {
        forgetSyncedKeys(keys);
        co_return;
    }
    QPointer<CalendarController> self(this);
    struct Kept
    {
        QSet<QString> set;
        QStringList order;
    };
    // The worker reads copies that share their data, and lets go of them
    // before it answers: the tables they share go on a spare thread below.
    std::function<Kept()> work = [set = _googleSyncedTaskKeys, order = _syncedKeyOrder, keys]() mutable {
        Kept out;
        out.set.reserve(std::max<qsizetype>(0, set.size() - keys.size()));
        for (const QString &k : std::as_const(set)) {
            if (!keys.contains(k))
                out.set.insert(k);
        }
        for (const QString &k : std::as_const(order)) {
            if (!keys.contains(k))
                out.order.append(k);
        }
        set = {};
        order = {};
        keys = {};
        return out;
    };
    const quint64 edits = _syncedEdits;
    Kept kept = co_await onThreadPool<Kept>(std::move(work));
    if (!self)
        co_return;
    if (_syncedEdits != edits) {
        // A marker came or went meanwhile (the chat saved a task, say).
        forgetSyncedKeys(keys);
        co_return;
    }
    ++_syncedEdits;
    releaseOffThread(std::exchange(_googleSyncedTaskKeys, std::move(kept.set)));
    releaseOffThread(std::exchange(_syncedKeyOrder, std::move(kept.order)));
    storeSyncedKeys();
}

void CalendarController::storeSyncedKeys()
{
    while (_syncedKeyOrder.size() > kMaxSyncedKeys) {
        _googleSyncedTaskKeys.remove(_syncedKeyOrder.takeFirst());
        ++_syncedEdits;
    }
    _provider.storage().prefs().setStringList(syncedKeysKey(), _syncedKeyOrder);
}

const QSet<QString> &CalendarController::googleSyncedTaskKeys()
{
    loadSyncedKeys();
    return _googleSyncedTaskKeys;
}

void CalendarController::markTaskSynced(const TaskItem &task)
{
    loadSyncedKeys();
    const QString key = syncKeyOf(task);
    if (key.isEmpty() || _googleSyncedTaskKeys.contains(key))
        return;
    _googleSyncedTaskKeys.insert(key);
    _syncedKeyOrder.append(key);
    ++_syncedEdits;
    storeSyncedKeys();
}

QCoro::Task<CalendarController::SendOutcome> CalendarController::sendTasks(QList<TaskItem> tasks, QList<qsizetype> picks)
{
    QPointer<CalendarController> self(this);
    SendOutcome outcome;
    loadSyncedKeys();
    // A task whose line leaves the memo while the inserts go (a pasted
    // block taken out again) is not sent: the next pass would only take its
    // event out again. The gone check answers which, asked again whenever
    // the task list changed. Until then every task read stands: the list
    // holds it, so the check would not call it gone whatever the text says.
    quint64 askedVersion = _provider.memo().tasksVersion();
    QSet<QString> left;
    // Which tasks to send and their markers are worked out on a worker:
    // a marker and a task's local date cost a few microseconds each, and
    // thousands of them held the UI thread for whole turns. The worker reads
    // copies that share their data; it lets go of them before it answers,
    // so nothing here copies them on its next change.
    std::function<PendingList()> work = [tasks = std::move(tasks), picks = std::move(picks),
                                         synced = _googleSyncedTaskKeys]() mutable {
        PendingList out = pendingOf(tasks, picks, synced);
        tasks = {};
        picks = {};
        synced = {};
        return out;
    };
    PendingList pending = co_await onThreadPool<PendingList>(std::move(work));
    if (!self)
        co_return outcome;
    QList<Pending> todo = std::move(pending.todo);
    const QDate first = pending.first;
    const QDate last = pending.last;
    if (todo.isEmpty())
        co_return outcome;
    TurnSlicer slicer(kSlice);
    co_await slicer.ownTurn();
    if (!self)
        co_return outcome;
    // One listing of every day the tasks fall on, read to its last page,
    // answers for all of them: the check is exact and costs a few requests
    // however many tasks there are.
    std::optional<TaskEventIndex> index = co_await calendar().taskEventsBetween(first, last);
    if (!self)
        co_return outcome;
    if (!index) {
        // Without a full listing nothing may be taken as missing; the next
        // analysis tries again.
        outcome.listed = false;
        co_return outcome;
    }
    // Room for every marker this pass may add, taken now: the set growing
    // past its room midway rehashes thousands of markers in one turn.
    _googleSyncedTaskKeys.reserve(_googleSyncedTaskKeys.size() + todo.size());
    bool changed = false;
    const auto remember = [this, &changed](const QString &key) {
        _googleSyncedTaskKeys.insert(key);
        _syncedKeyOrder.append(key);
        ++_syncedEdits;
        changed = true;
    };
    // The inserts go to the sender's thread a batch at a time. Between
    // batches the token is renewed when due, what went in is remembered and
    // now and then stored (so that a crash midway loses little), and another
    // pass sees what this one has under way and leaves it alone.
    // One sender a controller, made at its first insert; the passes share it.
    auto *found = findChild<TaskEventSender *>(QString(), Qt::FindDirectChildrenOnly);
    TaskEventSender &sender = found ? *found : *new TaskEventSender(this);
    QElapsedTimer sinceStored;
    sinceStored.start();
    qsizetype at = 0;
    while (at < todo.size()) {
        QList<TaskEventDraft> drafts;
        QList<qsizetype> of;
        // A calendar that holds most of them already makes this a long walk
        // between two inserts: it gives the loop its turns as well.
        if (slicer.due()) {
            co_await slicer.yield();
            if (!self)
                co_return outcome;
        }
        if (const quint64 version = _provider.memo().tasksVersion(); version != askedVersion) {
            askedVersion = version;
            left = co_await goneAmong(todo, at);
            if (!self)
                co_return outcome;
            co_await slicer.ownTurn();
            if (!self)
                co_return outcome;
        }
        for (; at < todo.size() && drafts.size() < kSendBatch && !slicer.due(); ++at) {
            const Pending &p = todo.at(at);
            const QString key = p.key();
            // A pass of another analysis or the chat may have sent it meanwhile.
            if (_googleSyncedTaskKeys.contains(key) || sender.hasUnderWay(key) || left.contains(key))
                continue;
            if (index->holds(key, p.displayText, p.date)) {
                remember(key);
                ++outcome.present;
                continue;
            }
            drafts.append(TaskEventDraft{key, p.rawText, p.displayText, p.date});
            of.append(at);
        }
        if (drafts.isEmpty())
            continue;
        QPointer<GoogleAuthClient> client = calendar().authClient();
        std::optional<QString> unusable = client ? co_await client->ensureFresh() : QStringLiteral("signed out");
        if (!self)
            co_return outcome;
        if (!unusable && (!client || client->isClosed()))
            unusable = QStringLiteral("signed out");
        if (unusable) {
            for (const qsizetype i : std::as_const(of)) {
                zlog(kTag, QStringLiteral("Add task event error: ") + *unusable);
                zlog(kTag, QStringLiteral("Auto-sync failed for ") + todo.at(i).displayText);
            }
            continue;
        }
        const TaskEventSendResult result = co_await sender.send(
            primaryEventsUrl(), client->accessToken(), GoogleAuthClient::timeouts().apiMs, drafts, client, _sendPace);
        if (!self)
            co_return outcome;
        // Freed batch by batch, not all at the end.
        for (const qsizetype i : std::as_const(of))
            todo[i] = Pending{};
        // Not added to the listing's markers: a marker comes once in `todo`,
        // and that set growing past its room rehashed it in one turn.
        for (const int i : result.inserted) {
            remember(drafts.at(i).marker);
            ++outcome.sent;
        }
        for (const auto &[i, why] : result.failed) {
            zlog(kTag, QStringLiteral("Add task event error: ") + why);
            zlog(kTag, QStringLiteral("Auto-sync failed for ") + drafts.at(i).displayText);
        }
        if (changed && sinceStored.elapsed() >= kStoreSyncedEveryMs) {
            storeSyncedKeys();
            changed = false;
            sinceStored.restart();
        }
        // The account went away midway: what is left waits for the next pass.
        if (result.stopped)
            break;
    }
    if (changed)
        storeSyncedKeys();
    // A calendar that held thousands of the tasks leaves a big listing and
    // list behind; they are freed on a spare thread.
    TaskEventIndex::release(std::move(*index));
    releaseOffThread(std::move(todo));
    co_return outcome;
}

QString CalendarController::Pending::key() const
{
    return CalendarEventRules::taskKeyMarker(rawText, date);
}

CalendarController::PendingList CalendarController::pendingOf(const QList<TaskItem> &tasks,
                                                              const QList<qsizetype> &picks,
                                                              const QSet<QString> &synced)
{
    PendingList out;
    // Grown in one step: a list that doubles while it fills copies all it holds.
    out.todo.reserve(picks.size());
    // One task per marker: two lines with the same text and date are one event.
    QSet<QString> seen;
    seen.reserve(picks.size());
    for (const qsizetype at : picks) {
        const TaskItem &t = tasks.at(at);
        if (!t.deadline)
            continue;
        const QDate d = t.deadline->toLocalTime().date();
        const QString key = CalendarEventRules::taskKeyMarker(t.rawText, d);
        if (synced.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        out.todo.append(Pending{t.rawText, t.displayText, d});
        if (!out.first.isValid() || d < out.first)
            out.first = d;
        if (!out.last.isValid() || d > out.last)
            out.last = d;
    }
    return out;
}

QList<qsizetype> CalendarController::autoSyncPicks(const QList<TaskItem> &tasks, const QSet<QString> &movedLines)
{
    // Not reserved to the page's length: a few of thousands qualify.
    QList<qsizetype> picks;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskItem &t = tasks.at(i);
        if (t.deadline && !t.isCompleted
            && (CalendarEventRules::rawTextNamesDate(t.rawText) || movedLines.contains(t.rawText.trimmed())))
            picks.append(i);
    }
    return picks;
}

QCoro::Task<QSet<QString>> CalendarController::goneAmong(const QList<Pending> &todo, qsizetype from)
{
    QPointer<CalendarController> self(this);
    // The markers are made on the worker too: thousands of them held the
    // UI thread for 6 ms in one turn. The worker lets go of its copy of the
    // list before it answers, so the sends after it change the list in place.
    std::function<QSet<QString>()> work = [reading = readingNow({}), rest = todo, from]() mutable {
        for (qsizetype i = from; i < rest.size(); ++i) {
            if (rest.at(i).date.isValid())
                reading.keys.append(rest.at(i).key());
        }
        rest = {};
        if (reading.keys.isEmpty())
            return QSet<QString>();
        QSet<QString> gone = readGoneTasks(reading).keySet;
        reading = {};
        return gone;
    };
    QSet<QString> gone = co_await onThreadPool<QSet<QString>>(std::move(work));
    if (!self)
        co_return QSet<QString>();
    co_return gone;
}

CalendarController::GoneTaskReading CalendarController::readingNow(QStringList keys) const
{
    // Thousands of markers decoded and matched against every line held the
    // UI thread for tens of milliseconds; the worker reads copies that share
    // their data with the memo's and stay as they are whatever it does next.
    const MemoController &memo = _provider.memo();
    return GoneTaskReading{std::move(keys),   memo.pagesForSync(),        memo.memoText(),
                           memo.rawTasks(),   memo.completedRawTexts(), Clock::now().date()};
}

QCoro::Task<CalendarController::GoneTasks> CalendarController::findGoneTasks(GoneTaskReading reading)
{
    QPointer<CalendarController> self(this);
    if (reading.keys.isEmpty())
        co_return GoneTasks{};
    std::function<GoneTasks()> work = [reading = std::move(reading)] { return readGoneTasks(reading); };
    GoneTasks found = co_await onThreadPool<GoneTasks>(std::move(work));
    if (!self)
        co_return GoneTasks{};
    co_return found;
}

CalendarController::GoneTasks CalendarController::readGoneTasks(const GoneTaskReading &in)
{
    GoneTasks out;
    // Every line of every page, a page waiting on its undo notice included:
    // a task whose line stands anywhere is not gone.
    QSet<QString> lines;
    for (const MemoPage &page : in.pages) {
        for (const QString &line : page.text.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (!t.isEmpty())
                lines.insert(t);
        }
    }
    // No text anywhere: the pages may not have been read yet, and an empty
    // reading must not empty the calendar.
    if (lines.isEmpty())
        return out;
    // What the analysis read of the current page: the markers of its dated
    // tasks, and its lines that are tasks. A line of that page whose marker
    // is no longer live lost its date or names another one now (the user
    // chose it, or relative words such as "내일" or "D-3" read on a later
    // day): its event goes and the task's new date, if any, is sent in its
    // place, so a line has one event, never one per reading.
    QSet<QString> live;
    QSet<QString> read;
    {
        QSet<QString> current;
        for (const QString &line : in.currentText.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (!t.isEmpty())
                current.insert(t);
        }
        for (const TaskItem &t : in.tasks) {
            const QString raw = t.rawText.trimmed();
            if (t.deadline)
                live.insert(syncKeyOf(t));
            if (current.contains(raw))
                read.insert(raw);
        }
    }
    const QSet<QString> completed(in.completed.cbegin(), in.completed.cend());
    const auto goes = [&out](const QString &key, const CalendarEventRules::MarkedTask &task) {
        out.keys.append(key);
        out.keySet.insert(key);
        out.byDate[task.date].append(key);
    };
    for (const QString &key : in.keys) {
        if (live.contains(key))
            continue;
        const std::optional<CalendarEventRules::MarkedTask> task = CalendarEventRules::taskOfMarker(key);
        // A day gone by is the record of what was due then: clearing old
        // lines off a page does not rewrite the calendar's past.
        if (!task || task->date < in.today)
            continue;
        if (lines.contains(task->rawText)) {
            // The line stands. Only the analysis of its own page can say
            // the task lost or changed its date; a line of another page is
            // left as it is.
            if (read.contains(task->rawText)) {
                goes(key, *task);
                out.movedLines.insert(key, task->rawText);
            }
            continue;
        }
        // A completed task's line leaves its page; its event stays as the
        // record of the day it was due.
        if (completed.contains(MemoText::normalized(task->rawText)))
            continue;
        goes(key, *task);
    }
    return out;
}

QCoro::Task<CalendarController::FollowOutcome> CalendarController::removeGoneTaskEvents()
{
    QPointer<CalendarController> self(this);
    FollowOutcome outcome;
    loadSyncedKeys();
    GoneTasks gone = co_await findGoneTasks(readingNow(_syncedKeyOrder));
    if (!self)
        co_return outcome;
    if (gone.keySet != _goneTaskKeys) {
        _goneTaskKeys = gone.keySet;
        _provider.notifyListeners();
    }
    if (gone.keys.isEmpty())
        co_return outcome;
    // The gone tasks by date; days close together share one listing.
    const QMap<QDate, QStringList> &byDate = gone.byDate;
    QList<QPair<QDate, QDate>> spans;
    for (auto it = byDate.cbegin(); it != byDate.cend(); ++it) {
        if (!spans.isEmpty() && spans.last().second.daysTo(it.key()) <= kGoneListingGapDays)
            spans.last().second = it.key();
        else
            spans.append({it.key(), it.key()});
    }
    int removed = 0;
    int failed = 0;
    QSet<QString> settled;
    // Tasks whose events are gone already are only looked up: thousands of
    // them make a walk that needs its turns.
    TurnSlicer slicer(kSlice);
    for (const auto &[first, last] : std::as_const(spans)) {
        std::optional<TaskEventIndex> index = co_await calendar().taskEventsBetween(first, last);
        if (!self)
            co_return outcome;
        // Without the listing nothing is known; the next pass tries again.
        if (!index)
            continue;
        co_await slicer.ownTurn();
        if (!self)
            co_return outcome;
        for (auto it = byDate.lowerBound(first); it != byDate.cend() && it.key() <= last; ++it) {
            for (const QString &key : it.value()) {
                if (slicer.due()) {
                    co_await slicer.yield();
                    if (!self)
                        co_return outcome;
                }
                bool all = true;
                const QStringList ids = index->idsOf(key);
                for (const QString &id : ids) {
                    GoogleCalendarApi *api = calendar().calendar();
                    if (!api) {
                        all = false;
                        break;
                    }
                    const HttpResult answer = co_await api->eventsDelete(id);
                    if (!self)
                        co_return outcome;
                    // Gone already (deleted by hand or by another device) is as good.
                    if (answer.ok() || answer.status == 404 || answer.status == 410) {
                        ++removed;
                    } else {
                        all = false;
                        ++failed;
                        zlog(kTag, QStringLiteral("Calendar delete event error: ") + answer.describe());
                    }
                }
                if (!all)
                    continue;
                settled.insert(key);
                if (!ids.isEmpty() && gone.movedLines.contains(key))
                    outcome.movedLines.insert(gone.movedLines.value(key));
            }
        }
        TaskEventIndex::release(std::move(*index));
    }
    // A task event that could not be deleted keeps its marker: the next
    // pass finds it gone again and tries once more.
    co_await forgetSyncedKeysSoon(settled);
    if (!self)
        co_return outcome;
    if (settled.size() == gone.keySet.size() && _goneTaskKeys == gone.keySet) {
        // Every gone task settled (a page cleared): `settled` is a part of
        // the check's set as large as the whole, and the set still holds
        // what the check found (a shared table compares at once).
        _goneTaskKeys = {};
    } else if (settled.size() * 2 < _goneTaskKeys.size()) {
        _goneTaskKeys.subtract(settled);
    } else {
        // The set shares its table with the check's: subtracting would copy
        // thousands of markers and then remove them one by one.
        QSet<QString> stillGone;
        for (const QString &k : std::as_const(_goneTaskKeys)) {
            if (!settled.contains(k))
                stillGone.insert(k);
        }
        _goneTaskKeys = std::move(stillGone);
    }
    // What the check found and what was settled, thousands of markers after
    // a page is cleared, are freed on a spare thread.
    releaseOffThread(std::move(settled));
    if (gone.keys.size() >= 1000) {
        QThreadPool::globalInstance()->start([gone = std::move(gone)]() mutable {
            gone = {};
            releaseFreedMemorySoon();
        });
    }
    if (removed > 0 || failed > 0)
        zlog(kTag, QStringLiteral("Follow: ") + QString::number(removed) + QStringLiteral(" event(s) of gone tasks removed, ")
                       + QString::number(failed) + QStringLiteral(" failed"));
    outcome.removed = removed > 0;
    co_return outcome;
}

QCoro::Task<> CalendarController::runAutoSyncPass()
{
    QPointer<CalendarController> self(this);
    const FollowOutcome followed = co_await removeGoneTaskEvents();
    if (!self)
        co_return;
    // A copy: the memo may analyse again while this pass gives the event
    // loop its turns.
    QList<TaskItem> tasks = _provider.memo().rawTasks();
    // The positions of the tasks to send, read on a worker: the date test
    // of 20,000 lines held the UI thread for 40 ms in all.
    std::function<QList<qsizetype>()> pick = [read = tasks, moved = followed.movedLines]() mutable {
        QList<qsizetype> out = autoSyncPicks(read, moved);
        read = {};
        moved = {};
        return out;
    };
    QList<qsizetype> picks = co_await onThreadPool<QList<qsizetype>>(std::move(pick));
    if (!self)
        co_return;
    SendOutcome outcome;
    if (!picks.isEmpty()) {
        // Sending takes a request per task, long after the page may have
        // moved on: sendTasks lets go of the list once it has read it.
        outcome = co_await sendTasks(std::move(tasks), std::move(picks));
        if (!self)
            co_return;
    }
    // The page may have moved on meanwhile: a list held only here goes on a
    // spare thread (20,000 tasks took 2 ms to free).
    releaseOffThread(std::move(tasks));
    if (outcome.sent == 0 && outcome.present == 0) {
        if (followed.removed)
            co_await fetchGoogleEvents();
        co_return;
    }
    zlog(kTag, QStringLiteral("Auto-sync: ") + QString::number(outcome.sent) + QStringLiteral(" sent, ")
                   + QString::number(outcome.present) + QStringLiteral(" already in the calendar"));
    co_await fetchGoogleEvents();
}

QCoro::Task<> CalendarController::_syncAllTasksToGoogleCalendar()
{
    if (!signedIn())
        co_return;
    QPointer<CalendarController> self(this);
    int undated = 0;
    QList<TaskItem> tasks = _provider.memo().rawTasks();
    QList<qsizetype> dated;
    loadSyncedKeys();
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskItem &t = tasks.at(i);
        if (t.isCompleted)
            continue;
        if (!t.deadline) {
            ++undated;
            continue;
        }
        dated.append(i);
    }
    const SendOutcome outcome = co_await sendTasks(std::move(tasks), std::move(dated));
    if (!self)
        co_return;
    const int saved = outcome.sent + outcome.present;
    co_await fetchGoogleEvents();
    if (!self)
        co_return;
    const S s = _provider.s();
    QString text;
    if (saved >= 1) {
        text = s.tx("CalendarController", "✅ 📅 Saved %1 event(s) to Google Calendar.").arg(saved);
        if (undated >= 1)
            text += s.tx("CalendarController", " (%1 without a date left out)").arg(undated);
    } else if (undated >= 1) {
        text = s.tx("CalendarController",
                    "Nothing to save. Only tasks with a date go to the calendar. (%1 without a date)")
                   .arg(undated);
    } else {
        text = s.tx("CalendarController", "No new events to save. (Already synced)");
    }
    _provider.chat().postToCurrentTab(text);
    _provider.notifyListeners();
}

QCoro::Task<> CalendarController::saveTextToCalendar(QString text)
{
    const bool ko = _provider.s().isKo();
    if (!signedIn()) {
        _provider.chat().postToCurrentTab(
            _provider.s().tx("CalendarController", "Google Calendar not connected. Please sign in via Settings."));
        _provider.notifyListeners();
        co_return;
    }
    // The request goes through the chat as the user's own words, which the
    // chat's router reads in the user's language.
    const QString request = ko ? QString(QLatin1Char('"') + text + QStringLiteral("\" 를 구글 캘린더에 저장해줘"))
                               : QString(QStringLiteral("Save \"") + text + QStringLiteral("\" to Google Calendar"));
    co_await _provider.chat().sendChatMessage(request, text);
}

QCoro::Task<> CalendarController::setCalendarTimeZone(QString zoneId)
{
    if (zoneId == _calendarTimeZone)
        co_return;
    _calendarTimeZone = zoneId;
    _provider.storage().prefs().setString(QString::fromLatin1(kTimeZoneKey), zoneId);
    calendar().setManualTimeZone(manualZone(zoneId));
    _provider.notifyListeners();
    fetchGoogleEvents();
}
