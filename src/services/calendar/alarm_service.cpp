#include "services/calendar/alarm_service.h"

#include "platform/memory_release.h"
#include "services/calendar/calendar_event_rules.h"
#include "utils/clock.h"
#include "utils/idle_slices.h"
#include "utils/log.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// A table that held a pasted page's alarms keeps its room for them once
// they are gone (700 KB for 1,800 pending alarms): it is made to size again
// when it is mostly empty.
template<typename Table>
void fitToSize(Table &table)
{
    if (table.capacity() > 4 * table.size() + 64)
        table.squeeze();
}

} // namespace

AlarmService::AlarmService(QObject *parent)
    : QObject(parent)
    , _timer(new QTimer(this))
{
    _timer->setSingleShot(true);
    // A coarse timer may fire a little early; the due check would only
    // re-arm, but a precise one keeps the reminder on its minute.
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &AlarmService::onTimer);
}

AlarmService::~AlarmService() = default;

void AlarmService::scheduleAllAlarms(const QList<TaskItem> &tasks, std::optional<qint64> dueSinceMs)
{
    // A list waiting in turns is older than this one.
    dropInTurns();
    ++_revision;
    // A list read earlier and armed only now, or one after a change the last
    // list does not show (a time set on its own, a restored memory), is
    // scheduled in full.
    if (!dueSinceMs && scheduleChanged(tasks))
        return;
    const qint64 nowMs = dueSinceMs.value_or(Clock::nowMs());
    bool memoryChanged = forgetUnwrittenLines(tasks);
    ++_stamp;

    // The pending alarms by line: an alarm whose line and time are the same
    // in the new list stays as it is, under the new task's id. Most of an
    // analysis repeats the one before, and re-arming every alarm (and logging
    // each) made each analysis cost in proportion to the whole list.
    QHash<QString, Entry> standing;
    standing.reserve(_scheduled.size());
    for (auto it = _scheduled.cbegin(); it != _scheduled.cend(); ++it)
        standing.insert(it->task.rawText.trimmed(), *it);
    _timer->stop();
    _scheduled.clear();
    _queue.clear();
    ++_queueEdits;

    _batch = true;
    _resolvedNext.clear();
    _resolvedNext.reserve(_resolved.size());
    // Room for about as many alarms as stood before, not one per task: most
    // tasks have none, and a table sized for 10,000 tasks spread 1,666
    // alarms over buckets that each hold room for 48 whole tasks (5.7 MB).
    _scheduled.reserve(standing.size());
    _queue.reserve(standing.size());
    _listedState.assign(size_t(tasks.size()), Listed::none);
    int kept = 0;
    int armed = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i)
        _listedState[size_t(i)] = scheduleListed(tasks.at(i), i, standing, nowMs, memoryChanged, kept, armed);
    armOtherPages(standing, nowMs);
    std::sort(_queue.begin(), _queue.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    _resolved.swap(_resolvedNext);
    _resolvedNext.clear();
    _batch = false;
    releaseOffThread(std::exchange(_listed, tasks));
    _listedValid = true;
    fitToSize(_scheduled);
    fitToSize(_lineAlarms);
    arm();
    logSchedule(armed);
    if (memoryChanged && lineAlarmsChanged)
        lineAlarmsChanged();
}

void AlarmService::scheduleAllAlarmsInTurns(const QList<TaskItem> &tasks, std::function<void()> done)
{
    dropInTurns();
    // Counted now: a list armed later than this one was asked for (a primed
    // list held for the first frame) is not armed over it.
    ++_revision;
    _inTurns = InTurns{tasks, {}, Carry(), std::move(done), ++_inTurnsTicket};
    const quint64 ticket = _inTurns->ticket;
    QTimer::singleShot(0, this, [this, ticket] { compareInTurn(ticket); });
}

void AlarmService::compareInTurn(quint64 ticket)
{
    if (!_inTurns || _inTurns->ticket != ticket)
        return;
    // Another slice ran in this turn (the board taking the same list, say):
    // this one goes in the next.
    if (!IdleSlices::claim()) {
        QTimer::singleShot(0, this, [this, ticket] { compareInTurn(ticket); });
        return;
    }
    // The last list cannot be built on: the list is scheduled in full, in
    // this turn.
    const qint64 turnNs = qint64(std::max(0, _timings.compareTurnUs)) * 1000;
    if (_listedValid && !_inTurns->ends.done) {
        // The pending alarms are carried over from the turn after the last
        // of the comparison's.
        compareEnds(_inTurns->tasks, _inTurns->ends, turnNs);
        QTimer::singleShot(0, this, [this, ticket] { compareInTurn(ticket); });
        return;
    }
    if (_listedValid
        && !carryUntil(_inTurns->tasks, _inTurns->ends.head, _inTurns->ends.tail, _inTurns->carry, turnNs, false)) {
        QTimer::singleShot(0, this, [this, ticket] { compareInTurn(ticket); });
        return;
    }
    // The alarms are set in a turn of their own, after the carrying's.
    if (_listedValid && !_inTurns->armNext) {
        _inTurns->armNext = true;
        QTimer::singleShot(0, this, [this, ticket] { compareInTurn(ticket); });
        return;
    }
    finishInTurns();
}

void AlarmService::finishInTurns()
{
    if (!_inTurns)
        return;
    InTurns job = std::move(*_inTurns);
    _inTurns.reset();
    if (_listedValid) {
        compareEnds(job.tasks, job.ends, -1);
        scheduleBetween(job.tasks, job.ends.head, job.ends.tail, std::move(job.carry));
    } else {
        // Something set apart from the last list (a task's own alarm, a
        // restored memory) came meanwhile: the whole list is scheduled.
        scheduleAllAlarms(job.tasks);
    }
    if (job.done)
        QTimer::singleShot(0, this, std::move(job.done));
}

void AlarmService::dropInTurns()
{
    if (!_inTurns)
        return;
    std::function<void()> done = std::move(_inTurns->done);
    _inTurns.reset();
    if (done)
        QTimer::singleShot(0, this, std::move(done));
}

AlarmService::Listed AlarmService::scheduleListed(const TaskItem &task, qsizetype index,
                                                  QHash<QString, Entry> &standing, qint64 nowMs,
                                                  bool &memoryChanged, int &kept, int &armed)
{
    const QString line = task.rawText.trimmed();
    if (task.isCompleted) {
        // Its line is the shown page's: no other page's reminder rings for it.
        if (const auto known = _lineAlarms.constFind(line); known != _lineAlarms.cend())
            known->stamp = _stamp;
        return Listed::none;
    }
    const LineTime time = lineTime(task, line);
    if (time.rang)
        return Listed::rang;
    if (!time.at)
        return Listed::none;
    const std::optional<QDateTime> &at = time.at;
    if (!time.known && !line.isEmpty()) {
        rememberLine(line, LineAlarm{*at, false});
        memoryChanged = true;
    }
    TaskItem armedTask = task;
    armedTask.alarmDateTime = at;
    const auto same = line.isEmpty() ? standing.end() : standing.find(line);
    if (same != standing.end() && same->task.alarmDateTime == at && !isOtherPageId(same->task.id)) {
        Entry entry = *same;
        entry.task = std::move(armedTask);
        entry.index = index;
        enqueue(Key{entry.dueMs, entry.order}, entry.task.id);
        _scheduled.insert(entry.task.id, std::move(entry));
        standing.erase(same);
        ++kept;
        return Listed::pending;
    }
    if (!schedule(armedTask, nowMs, false))
        return Listed::past;
    _scheduled[armedTask.id].index = index;
    ++armed;
    return Listed::pending;
}

bool AlarmService::scheduleChanged(const QList<TaskItem> &tasks)
{
    if (!_listedValid)
        return false;
    Ends ends;
    compareEnds(tasks, ends, -1);
    scheduleBetween(tasks, ends.head, ends.tail, Carry());
    return true;
}

bool AlarmService::compareEnds(const QList<TaskItem> &tasks, Ends &ends, qint64 deadlineNs) const
{
    // The tasks at the head and at the tail that match the last list's in
    // all an alarm reads (the line, its time, done or not, and the text its
    // dialog shows) are not visited: only the run between them is read.
    const auto same = [](const TaskItem &a, const TaskItem &b) {
        return a.isCompleted == b.isCompleted && a.alarmDateTime == b.alarmDateTime && a.rawText == b.rawText
               && a.displayText == b.displayText;
    };
    // The clock is read once per this many tasks.
    constexpr qsizetype kChunk = 64;
    QElapsedTimer clock;
    clock.start();
    const auto timeUp = [&](qsizetype visited) {
        return deadlineNs >= 0 && visited % kChunk == 0 && clock.nsecsElapsed() >= deadlineNs;
    };
    const qsizetype oldSize = _listed.size();
    const qsizetype newSize = tasks.size();
    qsizetype visited = 0;
    while (!ends.headDone) {
        if (ends.head >= oldSize || ends.head >= newSize || !same(_listed.at(ends.head), tasks.at(ends.head))) {
            ends.headDone = true;
            break;
        }
        ++ends.head;
        if (timeUp(++visited))
            return false;
    }
    while (!ends.done) {
        const qsizetype tail = ends.tail;
        if (tail >= oldSize - ends.head || tail >= newSize - ends.head
            || !same(_listed.at(oldSize - 1 - tail), tasks.at(newSize - 1 - tail))) {
            ends.done = true;
            break;
        }
        ++ends.tail;
        if (timeUp(++visited))
            return false;
    }
    return true;
}

bool AlarmService::carryUntil(const QList<TaskItem> &tasks, qsizetype head, qsizetype tail, Carry &carry,
                              qint64 deadlineNs, bool take)
{
    const qsizetype oldSize = _listed.size();
    const qsizetype newSize = tasks.size();
    const qsizetype shift = newSize - oldSize;
    const auto carryOne = [&](const Key &key, const QString &id, Entry entry) {
        if (entry.index < 0) {
            if (carry.newLines.contains(entry.task.rawText.trimmed()))
                return;
            carry.queue.emplace_back(key, id);
            carry.carried.insert(id, std::move(entry));
            return;
        }
        if (entry.index >= head && entry.index < oldSize - tail) {
            QString line = entry.task.rawText.trimmed();
            carry.standing.insert(std::move(line), std::move(entry));
            return;
        }
        if (entry.index >= oldSize - tail)
            entry.index += shift;
        entry.task.id = tasks.at(entry.index).id;
        carry.queue.emplace_back(key, entry.task.id);
        QString newId = entry.task.id;
        carry.carried.emplace(std::move(newId), std::move(entry));
    };
    if (!carry.begun || carry.edits != _queueEdits) {
        const bool fresh = !carry.begun;
        carry = Carry{};
        carry.begun = true;
        carry.edits = _queueEdits;
        for (qsizetype i = head; i < newSize - tail; ++i)
            carry.newLines.insert(tasks.at(i).rawText.trimmed());
        carry.carried.reserve(_scheduled.size());
        carry.queue.reserve(_queue.size());
        if (take && fresh) {
            // All at once: the table is walked as it lies, the alarms moved
            // out of it, and the queue sorted once.
            for (auto it = _scheduled.begin(); it != _scheduled.end(); ++it)
                carryOne(Key{it->dueMs, it->order}, it.key(), std::move(*it));
            carry.next = _queue.size();
            carry.inDueOrder = false;
            return true;
        }
    }
    // The clock is read once per this many alarms.
    constexpr size_t kChunk = 16;
    QElapsedTimer clock;
    clock.start();
    // In due order, so that the carried queue needs no sorting. The pending
    // alarms carry over under their tasks' new ids; those of the changed run
    // stand by their lines for the new run to take up. Another page's
    // reminder stands as it is, unless its line is now in the list, which
    // then rings it.
    for (size_t visited = 0; carry.next < _queue.size(); ++visited) {
        if (deadlineNs >= 0 && visited > 0 && visited % kChunk == 0 && clock.nsecsElapsed() >= deadlineNs)
            return false;
        const auto &[key, id] = _queue[carry.next++];
        const auto it = _scheduled.find(id);
        if (it == _scheduled.end())
            continue;
        // Moved, not copied, when taken: a copy of each task carried over
        // cost a fifth of a schedule at 3,000 pending alarms.
        carryOne(key, id, take ? std::move(*it) : *it);
    }
    return true;
}

void AlarmService::scheduleBetween(const QList<TaskItem> &tasks, qsizetype head, qsizetype tail, Carry carry)
{
    const qsizetype oldSize = _listed.size();
    const qsizetype newSize = tasks.size();
    const qint64 nowMs = Clock::nowMs();

    carryUntil(tasks, head, tail, carry, -1, true);
    const QSet<QString> &newLines = carry.newLines;
    QHash<QString, Entry> &standing = carry.standing;
    // The last list's alarms, thousands on a long page and copied from in
    // turns, are freed on a spare thread; those moved out are only a table.
    if (carry.inDueOrder)
        releaseOffThread(std::exchange(_scheduled, std::move(carry.carried)));
    else
        _scheduled = std::move(carry.carried);
    _queue = std::move(carry.queue);
    ++_queueEdits;
    // What the changed run arms goes after the carried queue, which is in
    // due order already.
    const auto carriedEnd = qsizetype(_queue.size());
    _timer->stop();

    std::vector<Listed> state;
    state.reserve(size_t(newSize));
    state.insert(state.end(), _listedState.begin(), _listedState.begin() + head);
    _batch = true;
    _resolvedNext.clear();
    bool memoryChanged = false;
    int kept = 0;
    int armed = 0;
    for (qsizetype i = head; i < newSize - tail; ++i)
        state.push_back(scheduleListed(tasks.at(i), i, standing, nowMs, memoryChanged, kept, armed));
    state.insert(state.end(), _listedState.end() - tail, _listedState.end());

    // A line that left the list is forgotten when it is written nowhere else;
    // one still written on another page (the page shown was switched) keeps
    // its reminder there.
    QSet<QString> gone;
    for (qsizetype j = head; j < oldSize - tail; ++j) {
        const QString line = _listed.at(j).rawText.trimmed();
        if (!newLines.contains(line) && _lineAlarms.contains(line))
            gone.insert(line);
    }
    if (!gone.isEmpty()) {
        QSet<QString> written;
        const bool few = isLineWritten && gone.size() <= 8;
        if (!few) {
            if (writtenLines) {
                written = writtenLines();
            } else {
                for (const TaskItem &task : tasks)
                    written.insert(task.rawText.trimmed());
            }
        }
        for (auto line = gone.begin(); line != gone.end();) {
            if (few ? !isLineWritten(*line) : !written.contains(*line)) {
                _lineAlarms.remove(*line);
                noteLineGone(*line);
                memoryChanged = true;
                line = gone.erase(line);
            } else {
                ++line;
            }
        }
    }
    if (!gone.isEmpty() && (isOnOtherPage || otherPagesLines)) {
        const bool few = isOnOtherPage && gone.size() <= 8;
        const QSet<QString> others = few || !otherPagesLines ? QSet<QString>() : otherPagesLines();
        QHash<QString, Entry> none;
        for (const QString &line : std::as_const(gone)) {
            const auto known = _lineAlarms.constFind(line);
            if (known == _lineAlarms.cend() || known->fired)
                continue;
            if (few ? isOnOtherPage(line) : others.contains(line))
                armOtherPageLine(line, known->at, none, nowMs);
        }
    }
    const auto byKey = [](const auto &a, const auto &b) { return a.first < b.first; };
    const auto added = _queue.begin() + (carry.inDueOrder ? std::min(carriedEnd, qsizetype(_queue.size())) : 0);
    std::sort(added, _queue.end(), byKey);
    // A carried alarm replaced meanwhile (another page's line armed again)
    // left the carried part one shorter: both parts must be in order to merge.
    if (std::is_sorted(_queue.begin(), added, byKey))
        std::inplace_merge(_queue.begin(), added, _queue.end(), byKey);
    else
        std::sort(_queue.begin(), _queue.end(), byKey);
    for (auto it = _resolvedNext.cbegin(); it != _resolvedNext.cend(); ++it)
        _resolved.insert(it.key(), *it);
    _resolvedNext.clear();
    _batch = false;

    releaseOffThread(std::exchange(_listed, tasks));
    _listedState = std::move(state);
    fitToSize(_scheduled);
    fitToSize(_lineAlarms);
    arm();
    logSchedule(armed);
    if (memoryChanged && lineAlarmsChanged)
        lineAlarmsChanged();
}

void AlarmService::armOtherPages(QHash<QString, Entry> &standing, qint64 nowMs)
{
    if (!isOnOtherPage && !otherPagesLines)
        return;
    QList<QHash<QString, LineAlarm>::const_iterator> candidates;
    for (auto it = _lineAlarms.cbegin(); it != _lineAlarms.cend(); ++it) {
        if (!it->fired && it->stamp != _stamp)
            candidates.append(it);
    }
    if (candidates.isEmpty())
        return;
    // A line remembered but not in the list may also stand on the shown page
    // without being one of its tasks (a completed text written again): only
    // the other pages' lines ring beside the list.
    const bool few = isOnOtherPage && candidates.size() <= 8;
    const QSet<QString> others = few || !otherPagesLines ? QSet<QString>() : otherPagesLines();
    for (const auto &it : std::as_const(candidates)) {
        if (few ? isOnOtherPage(it.key()) : others.contains(it.key()))
            armOtherPageLine(it.key(), it->at, standing, nowMs);
    }
}

bool AlarmService::armOtherPageLine(const QString &line, const QDateTime &at, QHash<QString, Entry> &standing,
                                    qint64 nowMs)
{
    const QString id = otherPageId(line);
    const auto same = standing.find(line);
    if (same != standing.end() && same->task.id == id && same->task.alarmDateTime == at) {
        Entry entry = *same;
        standing.erase(same);
        enqueue(Key{entry.dueMs, entry.order}, id);
        _scheduled.insert(id, std::move(entry));
        return true;
    }
    TaskItem task;
    task.id = id;
    task.rawText = line;
    task.displayText = line;
    task.alarmDateTime = at;
    return schedule(task, nowMs, false);
}

void AlarmService::logSchedule(int armed) const
{
    int past = 0;
    int rang = 0;
    for (const Listed state : _listedState) {
        past += state == Listed::past;
        rang += state == Listed::rang;
    }
    const int pending = int(_scheduled.size());
    if (pending + past + rang > 0) {
        zlog("Alarm", QStringLiteral("Alarms set from the task list: %1 pending (%2 new, %3 unchanged), %4 past "
                                     "skipped, %5 already rang")
                          .arg(pending)
                          .arg(armed)
                          .arg(pending - armed)
                          .arg(past)
                          .arg(rang));
    }
}

AlarmService::LineTime AlarmService::lineTime(const TaskItem &task, const QString &line) const
{
    const auto known = line.isEmpty() ? _lineAlarms.cend() : _lineAlarms.constFind(line);
    if (known == _lineAlarms.cend())
        return LineTime{task.alarmDateTime, false, false};
    known->stamp = _stamp;
    if (known->fired)
        return LineTime{std::nullopt, true, true};
    return LineTime{known->at, true, false};
}

void AlarmService::scheduleAlarmsDueBefore(const QList<TaskItem> &tasks, qint64 untilMs)
{
    const qint64 nowMs = Clock::nowMs();
    // A line pending already keeps its alarm: a second reading of the same
    // page must not set it twice.
    QSet<QString> pending;
    for (auto it = _scheduled.cbegin(); it != _scheduled.cend(); ++it)
        pending.insert(it->task.rawText.trimmed());
    bool memoryChanged = false;
    for (const TaskItem &task : tasks) {
        if (task.isCompleted || (!task.alarmDateTime && _lineAlarms.isEmpty()))
            continue;
        const QString line = task.rawText.trimmed();
        const LineTime time = lineTime(task, line);
        const std::optional<QDateTime> &at = time.at;
        if (!at || (!line.isEmpty() && pending.contains(line)))
            continue;
        const qint64 dueMs = resolve(*at).ms;
        if (dueMs < nowMs || dueMs >= untilMs)
            continue;
        // The line keeps this time, so the full schedule finds it standing.
        if (!time.known && !line.isEmpty()) {
            rememberLine(line, LineAlarm{*at, false});
            memoryChanged = true;
        }
        TaskItem armedTask = task;
        armedTask.alarmDateTime = at;
        // Set apart from any list: the next list is scheduled in full.
        if (schedule(armedTask, nowMs, true))
            _listedValid = false;
    }
    if (memoryChanged && lineAlarmsChanged)
        lineAlarmsChanged();
}

void AlarmService::scheduleAlarm(const TaskItem &task)
{
    // The list waiting in turns is armed first: it must not arm over this.
    finishInTurns();
    // One task set on purpose (an edit, a shared image): its time becomes
    // the line's, also for the analyses that follow.
    const QString line = task.rawText.trimmed();
    const bool remember = task.alarmDateTime && !task.isCompleted && !line.isEmpty();
    if (remember)
        rememberLine(line, LineAlarm{*task.alarmDateTime, false});
    schedule(task, Clock::nowMs(), true);
    _listedValid = false;
    if (remember && lineAlarmsChanged)
        lineAlarmsChanged();
}

QJsonObject AlarmService::lineAlarmsToJson() const
{
    QJsonObject out;
    for (auto it = _lineAlarms.cbegin(); it != _lineAlarms.cend(); ++it) {
        QJsonObject entry{{QStringLiteral("at"), it->at.toString(Qt::ISODate)}};
        if (it->fired)
            entry.insert(QStringLiteral("rang"), true);
        out.insert(it.key(), entry);
    }
    return out;
}

namespace {

// A JSON string literal as QJsonDocument's compact form writes it: quotes,
// backslashes and control characters escaped, a lone surrogate as \u
// (the rest as it stands).
void appendJsonString(QString &out, QStringView text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const auto escaped = [&out](char16_t u) {
        out += QLatin1String("\\u");
        for (int shift = 12; shift >= 0; shift -= 4)
            out += QLatin1Char(kHex[(u >> shift) & 0xF]);
    };
    out += QLatin1Char('"');
    qsizetype plain = 0; // start of the run not yet appended
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = text[i].unicode();
        char mark = 0;
        bool hex = false;
        if (u < 0x20) {
            switch (u) {
            case u'\b': mark = 'b'; break;
            case u'\f': mark = 'f'; break;
            case u'\n': mark = 'n'; break;
            case u'\r': mark = 'r'; break;
            case u'\t': mark = 't'; break;
            default: hex = true;
            }
        } else if (u == u'"' || u == u'\\') {
            mark = char(u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        } else if (QChar::isSurrogate(u)) {
            hex = true;
        } else {
            continue;
        }
        out += text.mid(plain, i - plain);
        plain = i + 1;
        if (hex) {
            escaped(u);
        } else {
            out += QLatin1Char('\\');
            out += QLatin1Char(mark);
        }
    }
    out += text.mid(plain);
    out += QLatin1Char('"');
}

// What QDateTime::toString(Qt::ISODate) writes for a local wall-clock time,
// written by hand for the years of four digits (the date as the calendar's
// markers write it): the formatter cost 1.7 us a time, most of writing a
// memory of thousands of different times.
QString isoLocalText(const QDateTime &at)
{
    const int y = at.date().year();
    if (at.timeSpec() != Qt::LocalTime || !at.isValid() || y < 1000 || y > 9999)
        return at.toString(Qt::ISODate);
    const QTime time = at.time();
    const auto digit = [](int v) { return QChar(char16_t(u'0' + v)); };
    QString text = CalendarEventRules::dateText(at.date());
    text.reserve(19);
    text += u'T';
    text += digit(time.hour() / 10);
    text += digit(time.hour() % 10);
    text += u':';
    text += digit(time.minute() / 10);
    text += digit(time.minute() % 10);
    text += u':';
    text += digit(time.second() / 10);
    text += digit(time.second() % 10);
    return text;
}

} // namespace

void AlarmService::rememberLine(const QString &line, const LineAlarm &alarm)
{
    const qsizetype before = _lineAlarms.size();
    _lineAlarms.insert(line, alarm);
    if (_lineAlarms.size() != before)
        noteLine(_linesCame, line);
}

void AlarmService::noteLine(QStringList &list, const QString &line)
{
    if (!_textOrderValid)
        return;
    list.append(line);
    // Many changes at once (a page pasted or cleared) sort anew.
    if (_linesCame.size() + _linesGone.size() > _textOrder.size() / 8 + 64) {
        _textOrderValid = false;
        releaseOffThread(std::exchange(_textOrder, {}));
        _linesCame.clear();
        _linesGone.clear();
    }
}

const QStringList &AlarmService::textOrder() const
{
    const auto byText = [](const QString &a, const QString &b) { return a < b; };
    if (_textOrderValid) {
        // The lines that came or went since the order was made: each is
        // taken out where it stands and put back where it belongs if it is
        // remembered now (a line may have gone and come back meanwhile).
        for (const QStringList *touched : {&_linesGone, &_linesCame}) {
            for (const QString &line : *touched) {
                const auto at = std::lower_bound(_textOrder.begin(), _textOrder.end(), line, byText);
                if (at != _textOrder.end() && *at == line)
                    _textOrder.erase(at);
            }
        }
        for (const QStringList *touched : {&_linesGone, &_linesCame}) {
            for (const QString &line : *touched) {
                if (!_lineAlarms.contains(line))
                    continue;
                const auto at = std::lower_bound(_textOrder.begin(), _textOrder.end(), line, byText);
                if (at == _textOrder.end() || *at != line)
                    _textOrder.insert(at, line);
            }
        }
    }
    _linesCame.clear();
    _linesGone.clear();
    if (!_textOrderValid || _textOrder.size() != _lineAlarms.size()) {
        _textOrder = _lineAlarms.keys();
        std::sort(_textOrder.begin(), _textOrder.end(), byText);
        _textOrderValid = true;
    }
    return _textOrder;
}

QString AlarmService::lineAlarmsText() const
{
    // In the order of their lines, kept from one write to the next: sorting
    // thousands of lines again took most of a write, after every change.
    std::vector<QHash<QString, LineAlarm>::const_iterator> entries;
    entries.reserve(size_t(_lineAlarms.size()));
    qsizetype length = 2;
    for (const QString &line : textOrder()) {
        const auto it = _lineAlarms.constFind(line);
        entries.push_back(it);
        length += it.key().size() + 48;
    }
    // A page repeats the same few times on many lines; a local time is
    // written once per time.
    QHash<qint64, QString> written;
    QString out;
    out.reserve(length);
    out += QLatin1Char('{');
    bool first = true;
    for (const auto &it : entries) {
        if (!first)
            out += QLatin1Char(',');
        first = false;
        appendJsonString(out, it.key());
        out += QLatin1String(":{\"at\":");
        const QDateTime &at = it->at;
        if (at.timeSpec() == Qt::LocalTime && at.isValid()) {
            const qint64 key = at.date().toJulianDay() * 86'400'000 + at.time().msecsSinceStartOfDay();
            auto time = written.constFind(key);
            if (time == written.cend())
                time = written.insert(key, isoLocalText(at));
            appendJsonString(out, *time);
        } else {
            appendJsonString(out, at.toString(Qt::ISODate));
        }
        if (it->fired)
            out += QLatin1String(",\"rang\":true");
        out += QLatin1Char('}');
    }
    out += QLatin1Char('}');
    return out;
}

void AlarmService::restoreLineAlarms(const QJsonObject &json)
{
    _lineAlarms.clear();
    _textOrder.clear();
    _textOrderValid = false;
    _linesCame.clear();
    _linesGone.clear();
    _listedValid = false;
    for (auto it = json.constBegin(); it != json.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        // A stored time is a local wall-clock time, as the parsers give it.
        const QDateTime at = QDateTime::fromString(entry.value(QStringLiteral("at")).toString(), Qt::ISODate);
        if (it.key().isEmpty() || !at.isValid())
            continue;
        _lineAlarms.insert(it.key(), LineAlarm{at, entry.value(QStringLiteral("rang")).toBool()});
    }
}

bool AlarmService::forgetUnwrittenLines(const QList<TaskItem> &tasks)
{
    if (_lineAlarms.isEmpty())
        return false;
    QSet<QString> written;
    if (writtenLines) {
        written = writtenLines();
    } else {
        for (const TaskItem &task : tasks)
            written.insert(task.rawText.trimmed());
    }
    bool forgot = false;
    for (auto it = _lineAlarms.begin(); it != _lineAlarms.end();) {
        if (written.contains(it.key())) {
            ++it;
        } else {
            noteLineGone(it.key());
            it = _lineAlarms.erase(it);
            forgot = true;
        }
    }
    return forgot;
}

AlarmService::LocalTime AlarmService::resolve(const QDateTime &time)
{
    if (time.timeSpec() != Qt::LocalTime)
        return {time.toMSecsSinceEpoch(), time.toLocalTime().toString(Qt::ISODate)};
    const qint64 key = time.date().toJulianDay() * 86'400'000 + time.time().msecsSinceStartOfDay();
    // A full schedule also asks the answers it found itself: a page repeats
    // the same few times ("오후 3시") on many lines.
    if (_batch) {
        if (const auto next = _resolvedNext.constFind(key); next != _resolvedNext.cend())
            return *next;
    }
    auto it = _resolved.constFind(key);
    LocalTime resolved = it != _resolved.cend() ? *it : LocalTime{time.toMSecsSinceEpoch(), time.toString(Qt::ISODate)};
    if (_batch)
        _resolvedNext.insert(key, resolved);
    else if (it == _resolved.cend())
        _resolved.insert(key, resolved);
    return resolved;
}

bool AlarmService::schedule(const TaskItem &task, qint64 nowMs, bool logEach)
{
    if (!task.alarmDateTime || task.isCompleted)
        return false;
    const LocalTime at = resolve(*task.alarmDateTime);
    const qint64 dueMs = at.ms;
    if (dueMs < nowMs) {
        if (logEach)
            zlog("Alarm", QStringLiteral("Skipping past alarm: ") + task.displayText);
        return false;
    }
    const qint64 delayMs = dueMs - nowMs;
    if (logEach) {
        zlog("Alarm", QStringLiteral("Scheduling: \"") + task.displayText + QStringLiteral("\" at ") + at.text
                          + QStringLiteral(" (in ") + QString::number(delayMs / 60'000) + QStringLiteral(" min)"));
    }
    const quint64 order = _nextOrder++;
    // One lookup: a task scheduled again replaces its pending alarm.
    auto it = _scheduled.find(task.id);
    if (it != _scheduled.end()) {
        dequeue(Key{it->dueMs, it->order});
        *it = Entry{task, dueMs, order};
    } else {
        _scheduled.emplace(task.id, Entry{task, dueMs, order});
    }
    enqueue(Key{dueMs, order}, task.id);
    if (!_batch)
        arm();
    return true;
}

void AlarmService::updateAlarm(const TaskItem &oldTask, const TaskItem &newTask)
{
    // The task's id is the current list's: its alarm stands under it only
    // once that list is armed.
    finishInTurns();
    if (oldTask.alarmDateTime == newTask.alarmDateTime && !newTask.isCompleted)
        return;
    cancelAlarm(oldTask.id);
    if (!newTask.isCompleted && newTask.alarmDateTime)
        scheduleAlarm(newTask);
}

void AlarmService::cancelAlarm(const QString &taskId)
{
    finishInTurns();
    if (!_scheduled.contains(taskId))
        return;
    remove(taskId);
    arm();
}

void AlarmService::cancelAllAlarms()
{
    dropInTurns();
    ++_revision;
    _timer->stop();
    _scheduled.clear();
    _queue.clear();
    ++_queueEdits;
    _listed.clear();
    _listedState.clear();
    _listedValid = false;
}

TaskItem AlarmService::scheduledTask(const QString &taskId) const
{
    return _scheduled.value(taskId).task;
}

int AlarmService::armedIntervalMs() const
{
    return _timer->isActive() ? _timer->interval() : -1;
}

void AlarmService::remove(const QString &taskId)
{
    const auto it = _scheduled.constFind(taskId);
    if (it == _scheduled.cend())
        return;
    dequeue(Key{it->dueMs, it->order});
    _scheduled.erase(it);
}

void AlarmService::enqueue(const Key &key, const QString &id)
{
    ++_queueEdits;
    if (_batch) {
        _queue.emplace_back(key, id);
        return;
    }
    const auto at = std::lower_bound(_queue.begin(), _queue.end(), key,
                                     [](const auto &entry, const Key &k) { return entry.first < k; });
    _queue.emplace(at, key, id);
}

void AlarmService::dequeue(const Key &key)
{
    ++_queueEdits;
    if (_batch) {
        // Unsorted while a full schedule runs.
        const auto it = std::find_if(_queue.begin(), _queue.end(), [&](const auto &e) { return e.first == key; });
        if (it != _queue.end())
            _queue.erase(it);
        return;
    }
    const auto it = std::lower_bound(_queue.begin(), _queue.end(), key,
                                     [](const auto &entry, const Key &k) { return entry.first < k; });
    if (it != _queue.end() && it->first == key)
        _queue.erase(it);
}

void AlarmService::arm()
{
    if (_queue.empty()) {
        _timer->stop();
        return;
    }
    const qint64 wait = std::max<qint64>(0, _queue.front().first.first - Clock::nowMs());
    const int step = std::clamp(_timings.maxStepMs, 1, std::numeric_limits<int>::max());
    _timer->start(int(std::min<qint64>(wait, step)));
}

void AlarmService::onTimer()
{
    const qint64 nowMs = Clock::nowMs();
    // Everything due now fires in the order it is due; alarms due together
    // fire in the order they were set, so their dialogs stack that way.
    while (!_queue.empty() && _queue.front().first.first <= nowMs) {
        const QString id = _queue.front().second;
        const Entry rung = _scheduled.value(id);
        TaskItem task = rung.task;
        if (isOtherPageId(id)) {
            // The other page may have lost the line since it was armed (a
            // pull, a page removed): a line no longer written does not ring.
            const QString line = task.rawText;
            const auto known = _lineAlarms.constFind(line);
            if (known == _lineAlarms.cend() || known->fired || (isLineWritten && !isLineWritten(line))) {
                remove(id);
                continue;
            }
            if (taskForLine) {
                TaskItem read = taskForLine(line);
                read.id = id;
                read.rawText = line;
                read.alarmDateTime = task.alarmDateTime;
                read.isCompleted = false;
                if (read.displayText.trimmed().isEmpty())
                    read.displayText = line;
                task = std::move(read);
            }
        }
        zlog("Alarm", QStringLiteral("Triggered: \"") + task.displayText + QLatin1Char('"'));
        remove(id);
        if (rung.index >= 0 && size_t(rung.index) < _listedState.size())
            _listedState[size_t(rung.index)] = Listed::rang;
        const auto line = _lineAlarms.find(task.rawText.trimmed());
        if (line != _lineAlarms.end()) {
            line->fired = true;
            if (lineAlarmsChanged)
                lineAlarmsChanged();
        }
        if (onAlarm) {
            // A copy: the hook may replace itself or reschedule.
            const auto hook = onAlarm;
            hook(task);
        }
    }
    arm();
}
