#pragma once

#include "models/task_item.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ZarvoProvider;

// Open tasks of the current page whose deadline date has passed: collected
// by the periodic check and after every analysis, offered once through the
// past-due dialog the root gate opens, and removed with their memo lines
// when the user confirms.
class ExpiryController : public QObject
{
    Q_OBJECT
public:
    explicit ExpiryController(ZarvoProvider &provider);

    const QList<TaskItem> &expiredTasks() const { return _expiredTasks; }
    bool expiredDialogShown() const { return _expiredDialogShown; }
    bool hasPendingExpiredTasks() const { return !_expiredTasks.isEmpty(); }
    // Pending and not yet offered: once answered or closed, the dialog does
    // not come back in this run, even while a closed dialog's list stays.
    bool hasExpiredTasksToOffer() const { return hasPendingExpiredTasks() && !_expiredDialogShown; }

    // Open, with a deadline, and a negative D-day (as just recomputed).
    static bool isPastDue(const TaskItem &task);

    // Refreshes the D-days, then fills the pending list when it finds
    // past-due tasks and the dialog was not answered yet.
    void _checkExpiredTasks();
    void markExpiredDialogShown();
    // Removes those tasks of the current page, their memo lines and their
    // alarms; empties the pending list and marks the dialog as shown.
    void removeExpiredTasks(const QStringList &ids);
    // The same for the tasks the dialog listed. A listed task that an
    // analysis re-derived meanwhile (new id) is found by its trimmed raw
    // text on the page it was listed from.
    void removeExpiredTasks(const QList<TaskItem> &listed);
    // Signing in to an account starts the pending list empty (the shown mark stays).
    void clearForAccount();

private:
    ZarvoProvider &_provider;
    QList<TaskItem> _expiredTasks;
    bool _expiredDialogShown = false;
    QHash<QString, QString> _listedPageOf; // listed task id -> page id it was listed from
};
