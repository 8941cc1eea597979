#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class QFrame;
class QLabel;
class QScrollArea;
class QVBoxLayout;
struct ProjectOverview;

// Every project at once, over a blurred and darkened home screen: the next
// dated tasks of all projects together and one card per project with its
// counts and first tasks, from which the user jumps into a project. Shown
// while the overview flag of the state object is set; rebuilt on every
// notification while shown. A press on the dimmed surroundings closes it.
class WorkspaceOverviewOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxUpcoming = 12;
    static constexpr int kMaxMiniRows = 3;

    explicit WorkspaceOverviewOverlay(ZarvoProvider &provider, QWidget *parent = nullptr);

    // The widget whose picture lies blurred behind the panel.
    void setBackdrop(QWidget *backdrop) { _backdrop = backdrop; }
    void refresh();

    QFrame *panel() const { return _panel; }
    QString headerCountText() const;
    // "3개 프로젝트 · 미완료 7개".
    static QString countText(const S &s, int projects, int open);
    // "D-Day", "D-3", "D+2"; none without a D-day.
    static std::optional<QString> dDayLabel(const TaskItem &task);
    // "3/7".
    static QString deadlineText(const QDateTime &deadline);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void placePanel();
    void captureBackdrop();
    QWidget *_header();
    QWidget *_sectionTitle(const QString &title, const QString &note);
    QWidget *_emptyNote(const QString &text);
    QWidget *_upcomingRow(const TaskItem &task, const ProjectOverview &project, const QColor &accent);
    QWidget *_projectCard(const ProjectOverview &project);
    QWidget *_miniTaskRow(const TaskItem &task, const QColor &accent);

    ZarvoProvider &_provider;
    QPointer<QWidget> _backdrop;
    QImage _blurred;
    QFrame *_panel;
    QLabel *_heading = nullptr;
    QLabel *_count = nullptr;
    QScrollArea *_scroll;
    QWidget *_content = nullptr;
};
