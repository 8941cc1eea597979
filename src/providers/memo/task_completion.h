#pragma once

#include "models/task_item.h"
#include "models/task_user_edit.h"
#include "providers/memo/account_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class CompletionMemory;
class DerivedTaskList;
class MemoAnalysis;
class MemoPages;
class QTimer;
class ZarvoProvider;
struct MemoTimings;

// A task the user completed today, with what is needed to take it back: the
// line it came from and where that line stood.
struct CompletedTask
{
    TaskItem task;             // isCompleted set
    QString pageId;
    int lineIndex = -1;        // where its line stood; -1 when no line was removed
    QString line;              // the line as it stood
    bool remembered = false;   // the completion memory took its text with this completion
    TaskUserEdit userEdit;     // what the user had set on it, back with the line
    QDateTime completedAt;

    QJsonObject toJson() const;
    static std::optional<CompletedTask> fromJson(const QJsonObject &json);
};

// Completing a task (its line leaves the page, its text is remembered), the
// notice's way back for a few seconds, and today's completions, counted and
// kept per account so that they outlive a restart on the same day.
class TaskCompletion : public QObject
{
    Q_OBJECT
public:
    TaskCompletion(ZarvoProvider &provider, AccountStore store, MemoPages &pages, DerivedTaskList &tasks,
                   CompletionMemory &memory, MemoAnalysis &analysis, const MemoTimings &timings,
                   QObject *parent = nullptr);
    ~TaskCompletion() override;

    void complete(const QString &id);
    // The latest completion while the undo notice offers it; none otherwise.
    std::optional<CompletedTask> undoable() const;
    bool undoLast();
    // Takes back one of today's completions: its line returns to its page
    // where it stood, the memory forgets it, and the task is on the board
    // again. False when no completion of today has this id.
    bool reopen(const QString &id);
    // Today's completions, latest last.
    QList<TaskItem> completedTasks() const;
    int todayCount() const;
    bool isCompletedToday(const QString &id) const;

    // Removes the current page's line of a task: the line it names when it
    // still holds the text, else the first that matches it exactly, holds
    // it, matches it normalised, or shares most of its words. The index of
    // the line removed, -1 when none was.
    int removeLine(int lineIndex, const QString &rawText);

    // The learning profile hears of the pending completion now.
    void commitLearning();
    // The account's data go (its store keeps today's list).
    void clearAccount();

private:
    // Today's completions: read once per account, emptied when the date changes.
    QList<CompletedTask> &today() const;
    void storeToday();
    bool restore(qsizetype index);

    ZarvoProvider &_provider;
    AccountStore _store;
    MemoPages &_pages;
    DerivedTaskList &_tasks;
    CompletionMemory &_memory;
    MemoAnalysis &_analysis;
    const MemoTimings &_timings;

    mutable QList<CompletedTask> _today;
    mutable QString _todayKey; // the account key the list was read from
    mutable QDate _todayDate;
    QString _undoableId;       // the completion the notice offers
    QTimer *_undoTimer = nullptr;
    std::optional<TaskItem> _learningPending; // a completion the learning profile has not heard of yet
};
