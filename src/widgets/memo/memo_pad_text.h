#pragma once

#include "l10n/strings.h"
#include "models/task_item.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The text rules of the memo pad, kept apart from its widgets so that they
// can be checked line by line: the star mark, the sorted text, the keyword
// colours of memo lines, the sorted view's heading colours, zoom steps and
// the titles of new pages.
namespace MemoPadText {

// "★ " (U+2605 and a blank) at the very start of a line marks it as starred.
inline constexpr char16_t kStar = u'\u2605';
QString starMark();

// Which line a star toggle changes: the first line of the text that
// contains the trimmed selection, and whether its mark goes or comes.
struct StarEdit
{
    int line = 0;
    bool remove = false;
};
std::optional<StarEdit> findStarEdit(const QString &text, const QString &selectedText);
QString applyStarEdit(const QString &text, const StarEdit &edit);
// Both steps at once; absent when no line changes.
std::optional<QString> toggleStarOnLine(const QString &text, const QString &selectedText);

// Tasks grouped by priority under headings ("── 긴급 ──"), each task as
// "[x] text  D-2"; the memo text itself when the analysis found no task.
// rawTasks decides between the two (the page's own tasks); shownTasks are
// the ones the board shows, which the groups are made of.
QString sortedMemoText(const QList<TaskItem> &rawTasks, const QList<TaskItem> &shownTasks, const S &s,
                       const QString &memoText);

// The keyword tables: whether a task belongs to the board section the
// keyword names, and the colour that section's lines get.
bool taskMatchesKeyword(const TaskItem &task, const QString &keyword);
QColor priorityColorForKeyword(const QString &keyword);
// Line index -> colour for every task that matches; empty without keyword.
QHash<int, QColor> highlightedLines(const QList<TaskItem> &tasks, const std::optional<QString> &keyword);

// The colour of a heading line of the sorted view.
QColor headerColor(const QString &line, bool dark);

// Zoom of the editor: one Ctrl + wheel step (angleDelta().y(): positive is
// the wheel turned up), kept to tenths within 0.6..2.0.
inline constexpr double kZoomMin = 0.6;
inline constexpr double kZoomMax = 2.0;
double zoomStep(double zoom, int wheelDeltaY);
QString zoomBadge(double zoom);

// Title of a page added to a list of pageCount pages.
QString newPageTitle(int pageCount);

// The screenshot button's tooltip and the tip shown when the clipboard holds
// no image, naming the desktop's own area-capture key.
QString screenshotTooltip(const S &s, const QString &captureKey);
QString screenshotNotice(const S &s, const QString &captureKey);
// A paste refused for its length, naming the limit.
QString pasteTooLarge(const S &s, qsizetype chars, qsizetype limit);

} // namespace MemoPadText
