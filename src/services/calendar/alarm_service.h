#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QTimer;

// Named intervals of the task alarms; tests shorten them.
struct AlarmTimings
{
    // The longest single wait. A timer's interval is an int of milliseconds
    // (about 24.8 days); farther alarms are re-armed in steps, and every step
    // reads the clock again, so a changed clock or a suspended machine never
    // makes an alarm fire early.
    int maxStepMs = 3'600'000;
    // The longest turn of a list's comparison with the last one when it is
    // compared in turns (at least a few dozen tasks are compared in each),
    // and of carrying the pending alarms over to it. A turn also holds a
    // paint and the key typed meanwhile, which waits for all of it.
    int compareTurnUs = 300;
};

// One pending reminder per task with an alarm time: start-up and every
// analysis schedule them from the task list, keeping the pending alarms of
// lines whose text and time did not change. When
// an alarm is due the hook receives the task as it was when it was
// scheduled. Pending alarms wait on one timer armed for the earliest of
// them, so rescheduling a long list costs no timer per task.
//
// Task ids change with every analysis, so a reminder is remembered by its
// memo line (the trimmed raw text): the time a line was first given stays
// its time while the line is unchanged ("1분 후" is read once, not again at
// every analysis), and a line whose reminder has fired does not ring again.
// A line that is no longer written anywhere is forgotten, so writing it anew
// asks anew. The memory is kept with the account's pages (the owner stores
// it when lineAlarmsChanged is called and restores it at start), so that a
// restart neither reads "1분 후" again nor moves a clock time that belonged
// to the day it was first read to the next day.
//
// The list scheduled is the shown page's; the remembered lines of the other
// pages are armed beside it (when the owner says which lines those pages
// hold), so a reminder rings whichever page is open.
class AlarmService : public QObject
{
    Q_OBJECT
public:
    explicit AlarmService(QObject *parent = nullptr);
    ~AlarmService() override;

    // dueSinceMs, when given, is the instant before which an alarm counts
    // as past (else now): a list read earlier and armed only now still
    // rings what came due in between.
    void scheduleAllAlarms(const QList<TaskItem> &tasks, std::optional<qint64> dueSinceMs = std::nullopt);
    // The same as scheduleAllAlarms(tasks), with its comparison with the
    // last list (over every task of a long page) cut into short turns of the
    // event loop; the alarms are set in the turn after the last of them.
    // Until then the alarms of the last list stand as they are and ring as
    // they would have. done is called once, when the list is armed, or when
    // something else has set the alarms since (another list, a cancelling of
    // all), never inside this call. A task set, updated or cancelled on its
    // own meanwhile first arms this list at once.
    void scheduleAllAlarmsInTurns(const QList<TaskItem> &tasks, std::function<void()> done);
    // Whether such a list is waiting to be armed.
    bool isSchedulingInTurns() const { return _inTurns.has_value(); }
    // Arms only the alarms of the list due before untilMs, beside those
    // pending, as scheduleAllAlarms would arm them; the whole list follows
    // later through scheduleAllAlarms, which keeps these as they stand. So
    // a long list can be armed after start-up's first frames while a
    // reminder due meanwhile still rings on time.
    void scheduleAlarmsDueBefore(const QList<TaskItem> &tasks, qint64 untilMs);
    // Rises with every full schedule and every cancelling of all alarms: a
    // list armed in a later turn is not armed over one set since.
    quint64 scheduleRevision() const { return _revision; }
    void scheduleAlarm(const TaskItem &task);
    void updateAlarm(const TaskItem &oldTask, const TaskItem &newTask);
    void cancelAlarm(const QString &taskId);
    void cancelAllAlarms();

    std::function<void(const TaskItem &)> onAlarm;
    // The trimmed lines of every memo page. Unset, a line counts as written
    // while the scheduled task list holds it.
    std::function<QSet<QString>()> writtenLines;
    // Whether one trimmed line is written on any page: asked instead of the
    // whole set when a schedule dropped only a few lines.
    std::function<bool(const QString &)> isLineWritten;
    // Whether one trimmed line is written on a page other than the one whose
    // list is scheduled, and the set of those lines (for many at once).
    // Unset, only the scheduled list rings.
    std::function<bool(const QString &)> isOnOtherPage;
    std::function<QSet<QString>()> otherPagesLines;
    // The task a line of another page stands for when its reminder rings (its
    // text, priority and category as read now); unset, the line itself.
    std::function<TaskItem(const QString &)> taskForLine;
    // Called when the line memory changed (a line given a time, a reminder
    // rung, a line forgotten), for its owner to store it.
    std::function<void()> lineAlarmsChanged;
    QJsonObject lineAlarmsToJson() const;
    // The same memory as compact JSON text, keys in the order QJsonDocument
    // writes them: what the owner stores. Written directly, since the
    // memory holds a line for every reminder of every page, and going
    // through a QJsonObject cost a first analysis of 10,000 lines more than
    // all the rest of arming its 1,666 reminders.
    QString lineAlarmsText() const;
    // Replaces the line memory; does not call lineAlarmsChanged.
    void restoreLineAlarms(const QJsonObject &json);

    bool hasAlarm(const QString &taskId) const { return _scheduled.contains(taskId); }
    int pendingCount() const { return int(_scheduled.size()); }
    // The copy taken when the task's alarm was set.
    TaskItem scheduledTask(const QString &taskId) const;
    // Whether a line of a page not shown has its reminder pending.
    bool hasOtherPageAlarm(const QString &line) const { return _scheduled.contains(otherPageId(line)); }
    // The wait the timer is armed for now; -1 when nothing is pending.
    int armedIntervalMs() const;

    AlarmTimings &timings() { return _timings; }

private:
    struct Entry
    {
        TaskItem task;
        qint64 dueMs = 0;
        quint64 order = 0;
        qsizetype index = -1; // in _listed; -1 when set on its own
    };
    // What became of each task of the last list scheduled.
    enum class Listed : quint8 { none, pending, past, rang };
    using Key = std::pair<qint64, quint64>; // due time, then scheduling order

    // An alarm time as an instant and as the log shows it. Reading a local
    // time as an instant asks the time-zone rules, which costs more than
    // all the rest of scheduling; an analysis mostly repeats the times of
    // the one before, so the last full schedule's answers are kept.
    struct LocalTime
    {
        qint64 ms = 0;
        QString text;
    };
    LocalTime resolve(const QDateTime &time);
    // True when the alarm is pending; logEach logs it, or that it is past.
    bool schedule(const TaskItem &task, qint64 nowMs, bool logEach);
    // True when a line was forgotten.
    bool forgetUnwrittenLines(const QList<TaskItem> &tasks);
    // Schedules only the tasks that differ from the last list scheduled;
    // false when that list cannot be built on (the caller schedules all).
    bool scheduleChanged(const QList<TaskItem> &tasks);
    // The tasks at the head and at the tail of the list that match the last
    // list's in all an alarm reads, compared from where the last call left
    // off until the deadline (none: to the end); true when both are known.
    struct Ends
    {
        qsizetype head = 0;
        qsizetype tail = 0;
        bool headDone = false;
        bool done = false;
    };
    bool compareEnds(const QList<TaskItem> &tasks, Ends &ends, qint64 deadlineNs) const;
    // The pending alarms carried over to a new list, gathered in turns while
    // those of the last list stand: copies, so that the last list's alarms
    // ring as they are until the new list is armed.
    struct Carry
    {
        QSet<QString> newLines; // of the changed run
        QHash<QString, Entry> standing; // the changed run's, by line
        QHash<QString, Entry> carried;  // by the new list's ids
        std::vector<std::pair<Key, QString>> queue; // in due order
        size_t next = 0; // the next entry of _queue to carry
        quint64 edits = 0; // _queueEdits when gathering began
        bool begun = false;
        bool inDueOrder = true; // else the queue needs sorting
    };
    // Carries the pending alarms over until the deadline (none: to the
    // end); true when all are. Starts again when the alarms changed since
    // (one rang, say). Copies, unless told to take them (the new list is
    // armed right after, and the pending ones are of no use then).
    bool carryUntil(const QList<TaskItem> &tasks, qsizetype head, qsizetype tail, Carry &carry,
                    qint64 deadlineNs, bool take);
    // Schedules the run between the two ends, carrying the rest over.
    void scheduleBetween(const QList<TaskItem> &tasks, qsizetype head, qsizetype tail, Carry carry);
    // A list being compared in turns, and what its caller waits for.
    struct InTurns
    {
        QList<TaskItem> tasks;
        Ends ends;
        Carry carry;
        std::function<void()> done;
        quint64 ticket = 0;
        bool armNext = false; // compared: the alarms are set in the next turn
    };
    std::optional<InTurns> _inTurns;
    quint64 _inTurnsTicket = 0;
    void compareInTurn(quint64 ticket);
    // Arms the list waiting in turns now (before a change of one task that
    // must find its alarm under the task's current id).
    void finishInTurns();
    // Drops the list waiting in turns (something newer set the alarms),
    // telling its caller in a turn of its own.
    void dropInTurns();
    // Arms the remembered lines of the other pages that the list did not
    // visit (their stamp is not this schedule's); standing entries of the
    // same line and time are kept as they were.
    void armOtherPages(QHash<QString, Entry> &standing, qint64 nowMs);
    // Arms one line of another page; false when its time has passed.
    bool armOtherPageLine(const QString &line, const QDateTime &at, QHash<QString, Entry> &standing, qint64 nowMs);
    static QString otherPageId(const QString &line) { return QStringLiteral("other-page:") + line; }
    static bool isOtherPageId(const QString &id) { return id.startsWith(QLatin1String("other-page:")); }
    // The outcome of one task of a list for the alarms: pending (under the
    // standing entry of its line when its time is the same), past or rung.
    // memoryChanged is set when the line is given its time.
    Listed scheduleListed(const TaskItem &task, qsizetype index, QHash<QString, Entry> &standing, qint64 nowMs,
                          bool &memoryChanged, int &kept, int &armed);
    void logSchedule(int armed) const;
    void remove(const QString &taskId);
    void arm();
    void onTimer();

    AlarmTimings _timings;
    QHash<QString, Entry> _scheduled; // task id -> pending alarm
    // Pending alarms by due time, kept sorted; a full schedule sorts once.
    std::vector<std::pair<Key, QString>> _queue;
    // Rises with every change of _queue (and so of _scheduled): a carry
    // gathered over turns is valid while it stands.
    quint64 _queueEdits = 0;
    void enqueue(const Key &key, const QString &id);
    void dequeue(const Key &key);
    QTimer *_timer;
    QHash<qint64, LocalTime> _resolved;     // local wall-clock key -> instant, from the last full schedule
    QHash<qint64, LocalTime> _resolvedNext; // filled while a full schedule runs
    // Trimmed raw text -> the reminder its line was given, and whether it rang.
    struct LineAlarm
    {
        QDateTime at;
        bool fired = false;
        // The full schedule that last met the line in its list.
        mutable quint64 stamp = 0;
    };
    QHash<QString, LineAlarm> _lineAlarms;
    // A line remembered or forgotten: the order the memory's text is
    // written in follows.
    void rememberLine(const QString &line, const LineAlarm &alarm);
    void noteLineGone(const QString &line) { noteLine(_linesGone, line); }
    void noteLine(QStringList &list, const QString &line);
    // The remembered lines in the order the memory's text lists them (by
    // their text), kept between writes and mended by the lines that came
    // and went since.
    const QStringList &textOrder() const;
    mutable QStringList _textOrder;
    mutable bool _textOrderValid = false;
    mutable QStringList _linesCame;
    mutable QStringList _linesGone;
    // When a task's line rings: the time the line was given before, else the
    // task's own; nothing once the line rang (rang is set then).
    struct LineTime
    {
        std::optional<QDateTime> at;
        bool known = false; // the line has a time of its own already
        bool rang = false;
    };
    LineTime lineTime(const TaskItem &task, const QString &line) const;
    // The last list scheduled in full or in part, and each task's outcome:
    // the next list is compared with it, and only the tasks that differ are
    // scheduled (an analysis mostly repeats the list before it).
    QList<TaskItem> _listed;
    std::vector<Listed> _listedState;
    bool _listedValid = false;
    quint64 _nextOrder = 0;
    quint64 _revision = 0;
    quint64 _stamp = 0;
    bool _batch = false;
};
