#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"
#include "models/task_user_edit.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class AiParserService;
class DerivedTaskList;
class MemoPages;
struct MemoTimings;

// The task lists the board shows: the current page's tasks (scoped to its
// lines when there are several pages), or every page's in the all-projects
// view, where pages other than the current one are read by the local parser.
// Each list is derived again only when the task list, a page text or the
// date it depends on changed.
class AllProjectsView : public QObject
{
    Q_OBJECT
public:
    AllProjectsView(MemoPages &pages, const DerivedTaskList &tasks, const AiParserService &parser,
                    const MemoTimings &timings, std::function<void()> changed, QObject *parent = nullptr);
    ~AllProjectsView() override;

    bool isOn() const { return _on; }
    void setOn(bool on) { _on = on; }

    QList<TaskItem> tasks() const;
    // Only the tasks whose line stands on the current page (with several pages).
    QList<TaskItem> scopeToCurrentPage(const QList<TaskItem> &tasks) const;
    QList<TaskItem> allProjectsTasks() const;
    // Tasks the local parser finds in a page, cached by its text and the
    // date; a long page is read on a worker thread and its last reading
    // stands in until then.
    QList<TaskItem> parsedTasksOf(const MemoPage &page) const;

    void forgetPage(const QString &id);
    void forgetParses();
    // The account's data go: readings still running on a worker are dropped too.
    void clearAccount();

private:
    void parseInBackground(const MemoPage &page) const;
    // Where the tasks whose line stands on the current page are in the list.
    QList<qsizetype> scopedRows(const QList<TaskItem> &tasks) const;
    static QList<TaskItem> pick(const QList<TaskItem> &tasks, const QList<qsizetype> &rows);

    MemoPages &_pages;
    const DerivedTaskList &_tasks;
    const AiParserService &_parser;
    const MemoTimings &_timings;
    std::function<void()> _changed;
    bool _on = false;

    // D-days and priorities of a parse depend on the day it ran, so a parse
    // is reused only on the same local date.
    struct ParsedPage
    {
        QString text;
        QDate day;
        QList<TaskItem> tasks;
    };
    mutable QHash<QString, ParsedPage> _parses; // page id -> last parse
    mutable QHash<QString, QString> _backgroundParses; // page id -> the text being parsed
    mutable quint64 _backgroundEpoch = 0;
    // The views are read several times per notification. Texts are kept as
    // shared copies, so an unchanged page compares at once.
    struct PageTextKey
    {
        QString id;
        QString text;
        TaskUserEdits edits;
    };
    mutable std::optional<QList<TaskItem>> _allCache;
    mutable quint64 _allCacheVersion = 0;
    mutable int _allCacheCurrent = -1;
    mutable QDate _allCacheDay;
    mutable QList<PageTextKey> _allCacheTexts;
    mutable std::optional<QList<TaskItem>> _scopedCache;
    mutable quint64 _scopedCacheVersion = 0;
    mutable QString _scopedCacheText;
    mutable QList<qsizetype> _scopedCacheRows; // the rows of the list _scopedCache holds
};
