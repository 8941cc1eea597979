#pragma once

#include "models/task_item.h"
#include "providers/memo/account_store.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class CompletionIndex;

// The texts of completed tasks, normalised, per account: a task whose text
// equals one of them, holds one or is held by one is not shown again when
// an analysis derives it from a line that was written again.
class CompletionMemory
{
public:
    explicit CompletionMemory(AccountStore store);
    ~CompletionMemory();

    const QStringList &texts() const { return _texts; }
    // Reads the account's texts; an unreadable value is set aside.
    void load();
    // True when the text was new to the memory (it is then stored).
    bool add(const QString &rawText);
    void forget(const QString &normalized);
    // Empties the memory in memory only (the account's store keeps it).
    void clear();
    // The tasks without those completed or remembered; the list itself,
    // shared, when nothing goes.
    QList<TaskItem> filter(const QList<TaskItem> &tasks) const;
    // The same for a memory holding these texts, on any thread: a worker
    // filters a long page's reading with the texts as they stood.
    static QList<TaskItem> filterBy(const QList<TaskItem> &tasks, const QStringList &texts);

private:
    void store();
    static QList<TaskItem> filterWith(const QList<TaskItem> &tasks, const QStringList &texts,
                                      const QSet<QString> &set, const CompletionIndex &index);

    AccountStore _store;
    QStringList _texts;
    QSet<QString> _set;
    std::unique_ptr<CompletionIndex> _index;
    mutable bool _indexDirty = true;
};
