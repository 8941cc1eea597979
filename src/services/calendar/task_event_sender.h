#pragma once

#include <QDate>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QThread;

// One task's all-day event as the calendar is to get it.
struct TaskEventDraft
{
    QString marker;
    QString rawText;
    QString displayText;
    QDate date;
};

// How fast inserts may go out. Google Calendar limits how many requests one
// user may make a minute and refuses the rest ("rate limit exceeded"); a
// pass of a pasted page's thousands of tasks would also keep the process
// busy for as long as the calendar answered quickly. A few go at once
// (what a usual pass sends), the rest one every interval: a request costs
// the process about a millisecond, so five a second keep a long pass near
// half a per cent of one core.
struct TaskEventPace
{
    int burst = 20;
    int intervalMs = 200; // 0: no pace
};

// The pace as a bucket of requests: full at first, one taken a request, one
// back every interval up to the burst. Times are any monotonic milliseconds.
class RequestPace
{
public:
    // 0 when a request may go at nowMs (and takes it), else how long to
    // wait before asking again.
    qint64 take(const TaskEventPace &pace, qint64 nowMs);

private:
    double _tokens = 0;
    qint64 _at = -1;
};

// What became of a batch, by position in the drafts given.
struct TaskEventSendResult
{
    QList<int> inserted;
    QList<QPair<int, QString>> failed; // and why, as the log says it
    // Ended before its last draft (the account went away): the drafts
    // neither inserted nor failed were not sent.
    bool stopped = false;
};

// Inserts task events into a calendar from a thread of its own: a pass of
// thousands of tasks is thousands of requests, and each one's set-up,
// answer and clean-up would otherwise be the UI thread's work. The requests
// of a batch go one after another, as the calendar takes them.
class TaskEventSender : public QObject
{
    Q_OBJECT
public:
    explicit TaskEventSender(QObject *parent = nullptr);
    // Ends the thread; a batch under way is dropped and its await never ends.
    ~TaskEventSender() override;

    // Each draft as one POST to `eventsUrl` with the bearer token, at the
    // pace (shared by every batch of this sender). The batch stops before
    // its next request once `lifeline` is gone (the account's client signed
    // out or replaced): no event goes out under a session the user has left.
    QCoro::Task<TaskEventSendResult> send(QUrl eventsUrl, QString accessToken, int timeoutMs,
                                          QList<TaskEventDraft> drafts, QObject *lifeline,
                                          TaskEventPace pace = {});
    // Whether a batch under way holds the task with this marker: another
    // pass leaves it to that batch instead of inserting it a second time.
    bool hasUnderWay(const QString &marker) const { return _underWay.contains(marker); }

private:
    QSet<QString> _underWay;
    class Worker;
    QThread *_thread = nullptr;
    Worker *_worker = nullptr;
};
