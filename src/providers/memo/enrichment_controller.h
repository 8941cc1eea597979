#pragma once

#include "models/task_item.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class ZarvoProvider;

// Limits of task enrichment; tests shorten the windows.
struct EnrichmentTimings
{
    qint64 attemptWindowMs = 86'400'000; // a fingerprint is not sent again within this window
    qint64 transientRetryMs = 300'000;   // after a failure the server never answered
    int batchSize = 5;                   // tasks per automatic request
    // The search for a batch gives the event loop its turn after this long
    // (a page of 20,000 tasks, a fingerprint each, took 5 ms in one turn).
    int searchSliceUs = 1000;
    // Tests: at most this many tasks a slice, whatever the time (0: by time).
    int searchSliceTasks = 0;
};

// Enriches tasks from the back-end (a short information text, a source link
// and subtasks): automatically after every analysis in small batches, and on
// request from a task card or the detail dialog. Task ids change with every
// analysis, so the bookkeeping and the carry-over are keyed by a
// fingerprint of the task's link or text.
class EnrichmentController : public QObject
{
    Q_OBJECT
public:
    explicit EnrichmentController(ZarvoProvider &provider);
    ~EnrichmentController() override;

    bool enrichRunning() const { return _enrichRunning; }
    // Ids sent for enrichment in this session (a task answered on request
    // included): not taken into a batch again.
    const QSet<QString> &enrichingIds() const { return _enrichingIds; }
    // The tasks whose request is out now: their cards show the enriching
    // mark. Kept beside the task list, not in it: marking a few tasks of a
    // long page must not copy the page's whole list.
    const QSet<QString> &enrichingNow() const { return _enrichingNow; }
    bool isEnriching(const QString &id) const { return _enrichingNow.contains(id); }
    // Sets or clears the mark; the caller notifies the listeners.
    void setEnriching(const QSet<QString> &ids, bool on);
    const QHash<QString, QDateTime> &enrichAttempts() const { return _enrichAttempts; }

    // The link, else the display text: lower-cased, white space collapsed,
    // leading bullets dropped, trimmed, at most 160 UTF-16 units. May be empty.
    static QString _enrichFingerprint(const TaskItem &task);
    bool _isRecentEnrichAttempt(const QString &fingerprint) const;
    // Not const: a task enriched recently records its time as the attempt.
    bool _needsEnrichment(const TaskItem &task);
    // One automatic batch of the current page's tasks; started without
    // awaiting. A long page is searched in slices, one a turn of the loop:
    // the batch is always of the list the page holds in the turn it is sent.
    QCoro::Task<> _enrichTasksIfNeeded();
    // Tests: runs in the turn of each slice after the first, before it
    // looks at the page's list.
    std::function<void()> betweenSearchSlices;
    // The re-derived tasks with the recent enrichment of the previous ones,
    // matched by fingerprint; order kept, the enriching mark not carried.
    QList<TaskItem> _carryOverRecentEnrichment(QList<TaskItem> next, const QList<TaskItem> &previous);

    // On request: true when the task received usable enrichment.
    QCoro::Task<bool> enrichSingleTask(QString id);
    // The task card's button: the back-end enrichment unless the task calls
    // for the agent, and the agent when the enrichment brought nothing.
    QCoro::Task<> runSmartTaskEnrichment(QString id);
    static bool _shouldUseAgentForTask(const TaskItem &task);

    // The AI reads the task's link; its findings go into the task through
    // the memo engine's updateTask. Answers the AI's map unchanged, or on a
    // failure of its own a summary "URL analysis failed" (in the user's language) with the error.
    QCoro::Task<QMap<QString, QString>> analyzeTaskUrl(QString id, QString url);
    // One flag for every link analysis: set for the whole of one.
    bool analyzingUrl() const { return _analyzingUrl; }
    // Flips one subtask of one task; an unknown task or subtask changes nothing.
    void toggleSubtask(const QString &taskId, const QString &subtaskId);

    static QJsonObject requestItem(const TaskItem &task);

    EnrichmentTimings &timings() { return _timings; }

private:
    // What the back-end said. transient: no answer that counts (no
    // connection, time-out, a server error), so the tasks may be tried again soon.
    struct Reply
    {
        std::optional<QList<QJsonObject>> items;
        bool transient = false;
    };
    QCoro::Task<Reply> send(QJsonArray items);
    bool hasToken() const;
    bool recentAttemptAt(const QString &fingerprint, qint64 nowMs) const;
    bool retryPending(const QString &fingerprint, qint64 nowMs) const;
    bool needsEnrichmentAt(const TaskItem &task, qint64 nowMs);
    void recordAttempt(const QString &fingerprint, const QDateTime &when);
    // Replaces the task with that id on the current page, when it is still there.
    bool updateTask(const QString &id, const TaskItem::Changes &changes);
    // The same for every task of a batch, in one replacement of the task
    // list; answers the ids that were still there.
    QSet<QString> updateTasks(const QSet<QString> &ids, const TaskItem::Changes &changes);
    // Each task by its own changes, applied in order, in one replacement of
    // the task list; answers the ids that were still there.
    QSet<QString> updateTasks(const QList<std::pair<QString, TaskItem::Changes>> &changes);
    std::optional<TaskItem> findTask(const QString &id) const;

    ZarvoProvider &_provider;
    EnrichmentTimings _timings;
    bool _enrichRunning = false;
    bool _searching = false; // a batch is being searched for, in slices
    bool _analyzingUrl = false;
    QSet<QString> _enrichingIds;
    QSet<QString> _enrichingNow;
    QHash<QString, QDateTime> _enrichAttempts;
    QHash<QString, QDateTime> _retryAfter; // fingerprint -> earliest retry after a transient failure
};
