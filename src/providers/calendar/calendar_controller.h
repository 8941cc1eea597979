#pragma once

#include "models/calendar_event.h"
#include "models/google_event.h"
#include "models/link_health.h"
#include "models/memo_page.h"
#include "models/task_item.h"
#include "models/task_user_edit.h"
#include "services/calendar/task_event_sender.h"

#include <QDateTime>
#include <QHash>
#include <QMap>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

class ZarvoProvider;
class GoogleCalendarService;

// Named intervals of the calendar panel; tests shorten them.
struct CalendarPanelTimings
{
    int refreshMs = 180'000; // while the panel is open, Google is asked again this often
};

// Google Calendar in the state: the events of the coming 30 days, dated
// tasks sent after each analysis or on a chat request, the selected text
// saved through the chat, and the zone events are made and shown in. Beside
// it the local calendar: entries made by dropping a task on a day, stored
// per account on this machine only, and the day the panel has selected.
class CalendarController : public QObject
{
    Q_OBJECT
public:
    explicit CalendarController(ZarvoProvider &provider);
    ~CalendarController() override;

    const QList<GoogleEvent> &googleEvents() const { return _googleEvents; }
    // The markers (raw text and date) of the tasks sent to Google Calendar
    // from this account, kept across restarts so that none is sent twice.
    const QSet<QString> &googleSyncedTaskKeys();
    static QString syncKeyOf(const TaskItem &task);
    void markTaskSynced(const TaskItem &task);
    // The stored set keeps the newest this many keys.
    static constexpr qsizetype kMaxSyncedKeys = 20'000;
    QString calendarTimeZone() const { return _calendarTimeZone; }

    QCoro::Task<> fetchGoogleEvents();
    // The panel's fetch: the coming days and the shown month, one listing
    // after the other. A fetch asked for while one runs is not started
    // beside it: the running one is followed by one more for the latest
    // month asked, so quick month changes never pile up requests.
    QCoro::Task<> fetchForPanel(QDate month);
    bool panelFetchInFlight() const { return _panelFetchRunning; }
    CalendarPanelTimings &panelTimings() { return _panelTimings; }
    // Google's connection as the panel's fetches found it: not connected
    // when signed out; refused once the token renewal is refused several
    // times (the panel then stops asking); offline while Google is out of reach.
    LinkState googleLinkState() const;
    LinkHealth &googleHealth() { return _googleHealth; }
    QCoro::Task<> _autoSyncToGoogle();
    // How fast a pass's inserts go out; tests and benches change it.
    TaskEventPace &sendPace() { return _sendPace; }
    // Whether an auto-sync pass is under way (it spans the event loop's turns).
    bool autoSyncRunning() const { return _autoSyncRunning; }
    QCoro::Task<> _syncAllTasksToGoogleCalendar();
    QCoro::Task<> saveTextToCalendar(QString text);
    QCoro::Task<> setCalendarTimeZone(QString zoneId);

    // The local calendar entries, in the order they were added.
    const QList<CalendarEvent> &calendarEvents() const { return _calendarEvents; }
    void _loadCalendarEvents();
    void _saveCalendarEvents();
    // A new entry "evt_<ms>" for the task at local midnight of the day; it
    // is stored, and its tile flashes the first time it is shown.
    void addCalendarEvent(const TaskItem &task, const QDateTime &day);

    // What falls on one day, in list order: local entries, Google events,
    // and the current page's tasks by deadline (done or not).
    QList<CalendarEvent> getEventsForDate(const QDateTime &day) const;
    QList<GoogleEvent> getGoogleEventsForDate(const QDateTime &day) const;
    QList<TaskItem> getTasksForDate(const QDateTime &day) const;
    // The dated tasks of the board's view, earliest deadline first.
    QList<TaskItem> tasksWithDates() const;
    // The Google events by date, earliest first; those without a date last.
    QList<GoogleEvent> sortedGoogleEvents() const;
    // The events a list shows beside these tasks: an event Zarvo made from
    // one of them is that task's tile already, and one whose task went is
    // on its way out of the calendar. The user's own events all stay.
    QList<GoogleEvent> googleEventsBeside(QList<GoogleEvent> events, const QList<TaskItem> &tasks) const;
    // The markers of the task events sent from this account whose task went:
    // no page (a page waiting on its undo notice still counts) holds its line
    // any more, or the analysis reads that line of the current page with
    // another date or none. Worked out by each auto-sync pass, which then
    // removes their events.
    const QSet<QString> &goneTaskKeys() const { return _goneTaskKeys; }

    // Tests and benchmarks: Google events without a fetch.
    void setGoogleEventsForTests(QList<GoogleEvent> events) { _googleEvents = std::move(events); }

    std::optional<QDateTime> selectedCalendarDate() const { return _selectedCalendarDate; }
    // Notifies also when the day is the one already selected.
    void selectCalendarDate(const std::optional<QDateTime> &day);

    bool isEventFlashPending(const QString &id) const { return _flashEventKeys.contains(id); }
    void consumeEventFlash(const QString &id) { _flashEventKeys.remove(id); }

    // Start-up: the stored zone setting ("auto" when absent). Does not notify.
    void loadTimeZoneSetting();
    void clearAccountData();

private:
    GoogleCalendarService &calendar() const;
    bool signedIn() const;
    QCoro::Task<> runAutoSyncPass();
    // The calendar follows the tasks: the events of gone tasks (those that
    // carry the task's marker, never an event of the user's own) are
    // deleted.
    struct FollowOutcome
    {
        bool removed = false;
        // The lines whose event went because the task has another date now:
        // the task goes to its new date even without date words.
        QSet<QString> movedLines;
    };
    QCoro::Task<FollowOutcome> removeGoneTaskEvents();
    // What the gone check reads: copies taken in one turn, which share their
    // data with the memo's and stay as they are while a worker reads them.
    struct GoneTaskReading
    {
        QStringList keys; // the synced markers, oldest first
        QList<MemoPage> pages; // a page waiting on its undo notice included
        QString currentText;
        QList<TaskItem> tasks; // the analysis of the current page
        QStringList completed;
        QDate today;
    };
    struct GoneTasks
    {
        QStringList keys; // in the synced set's order
        QSet<QString> keySet;
        QMap<QDate, QStringList> byDate;
        // The markers whose line stands with another date, to that line.
        QHash<QString, QString> movedLines;
    };
    // The memo as it stands now, to check `keys` against.
    GoneTaskReading readingNow(QStringList keys) const;
    // The gone markers among the reading's, worked out on a worker.
    QCoro::Task<GoneTasks> findGoneTasks(GoneTaskReading reading);
    static GoneTasks readGoneTasks(const GoneTaskReading &in);
    void forgetSyncedKeys(const QSet<QString> &keys);
    // The same, with the markers that stay picked out on a worker when most
    // go (a page cleared of thousands of sent tasks took 3 ms of a turn to
    // pick out); done here at once if the set changed meanwhile.
    QCoro::Task<> forgetSyncedKeysSoon(QSet<QString> keys);
    struct SendOutcome
    {
        int sent = 0;     // inserted now
        int present = 0;  // found in the calendar already
        bool listed = true;
    };
    // A task a pass may insert: only what an insert needs is kept, never the
    // whole task. The marker is made again where it is needed, a batch at
    // a time: a paced pass of thousands of inserts held all of theirs
    // (1.7 MB at 3,333) for minutes.
    struct Pending
    {
        QString rawText;
        QString displayText;
        QDate date; // invalid once sent
        QString key() const;
    };
    struct PendingList
    {
        QList<Pending> todo;
        QDate first;
        QDate last;
    };
    // The tasks at `picks` not in `synced`, one per marker, with the days
    // they span. Pure: runs on a worker.
    static PendingList pendingOf(const QList<TaskItem> &tasks, const QList<qsizetype> &picks,
                                 const QSet<QString> &synced);
    // The positions of the tasks an automatic pass sends: dated, not done,
    // and named a date in their own line or moved off their old date. Pure:
    // runs on a worker.
    static QList<qsizetype> autoSyncPicks(const QList<TaskItem> &tasks, const QSet<QString> &movedLines);
    // The markers of the tasks of `todo` from `from` on that went from the
    // memo, checked on a worker against the memo as it stands now.
    QCoro::Task<QSet<QString>> goneAmong(const QList<Pending> &todo, qsizetype from);
    // The tasks at `picks` (positions in `tasks`, in order) not sent before,
    // checked against one listing of their days and inserted when missing;
    // the synced set is stored once at the end. Positions, not copies: a
    // list of tasks that grows copies every task it holds in one turn.
    QCoro::Task<SendOutcome> sendTasks(QList<TaskItem> tasks, QList<qsizetype> picks);
    void loadSyncedKeys();
    void storeSyncedKeys();
    QString syncedKeysKey() const;

    ZarvoProvider &_provider;
    QString calendarEventsKey() const;

    QList<GoogleEvent> _googleEvents;
    QList<GoogleEvent> _monthEvents; // the shown month's, beside the coming days
    QDate _monthEventsOf;
    CalendarPanelTimings _panelTimings;
    TaskEventPace _sendPace;
    LinkHealth _googleHealth;
    bool _panelFetchRunning = false;
    std::optional<QDate> _panelFetchAgain;
    QList<CalendarEvent> _calendarEvents;
    std::optional<QDateTime> _selectedCalendarDate;
    QSet<QString> _flashEventKeys;
    QSet<QString> _googleSyncedTaskKeys;
    QSet<QString> _goneTaskKeys;
    QStringList _syncedKeyOrder;       // oldest first, as stored
    quint64 _syncedEdits = 0;          // rises with every change of the two
    QString _syncedKeysLoadedFor;      // the account key the set was read from
    QString _calendarTimeZone = QStringLiteral("auto");
    bool _autoSyncRunning = false;
    bool _autoSyncAgain = false;
};
