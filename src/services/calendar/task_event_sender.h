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

    // Each draft as one POST to `eventsUrl` with the bearer token. The batch
    // stops before its next request once `lifeline` is gone (the account's
    // client signed out or replaced): no event goes out under a session the
    // user has left.
    QCoro::Task<TaskEventSendResult> send(QUrl eventsUrl, QString accessToken, int timeoutMs,
                                          QList<TaskEventDraft> drafts, QObject *lifeline);
    // Whether a batch under way holds the task with this marker: another
    // pass leaves it to that batch instead of inserting it a second time.
    bool hasUnderWay(const QString &marker) const { return _underWay.contains(marker); }

private:
    QSet<QString> _underWay;
    class Worker;
    QThread *_thread = nullptr;
    Worker *_worker = nullptr;
};
