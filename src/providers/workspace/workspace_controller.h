#pragma once

#include "models/memo_page.h"
#include "models/task_item.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ZarvoProvider;

// One workspace's summary for the overview: its page, its position (for
// the accent colour) and the tasks derived from it.
struct ProjectOverview
{
    MemoPage page;
    int index = 0;
    QList<TaskItem> tasks;

    // Not completed, in list order.
    QList<TaskItem> openTasks() const;
    // Open tasks with a deadline, earliest first.
    QList<TaskItem> datedOpenTasks() const;
};

// Workspaces are memo pages: this selects, adds, edits and removes them,
// turns the all-projects view on, summarises every workspace for the
// overview.
class WorkspaceController : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kAllProjectsId = "__all__";

    explicit WorkspaceController(ZarvoProvider &provider);

    // The current page (clamped), whatever the mode; none without pages.
    std::optional<MemoPage> activeWorkspace() const;
    // -1 in all-projects mode or without pages.
    int activeWorkspaceIndex() const;
    // "__all__" in all-projects mode, "" without pages, else the page id.
    QString activeWorkspaceId() const;

    void setActiveWorkspace(const QString &id);
    // Appends a workspace and makes it current; a blank title becomes
    // "Project <count + 1>". Returns the new id.
    QString addWorkspace(const QString &title, const std::optional<QString> &icon = std::nullopt);
    // A blank title keeps the title; a blank or missing icon removes the icon.
    void updateWorkspaceMeta(const QString &id, const std::optional<QString> &icon,
                             const std::optional<QString> &title);
    // Removes a workspace with the chat tabs and bookmarks bound to it.
    // The last workspace is never removed.
    void removeWorkspace(const QString &id);
    bool allProjectsMode() const;
    void enterAllProjects();

    // One summary per page in page order: the current page's tasks are its
    // last analysis, every other page is parsed by the local parser.
    QList<ProjectOverview> buildProjectsOverview() const;

private:
    int indexOf(const QString &id) const;

    ZarvoProvider &_provider;
};
