#include "providers/memo/task_edits.h"

#include "providers/memo/derived_task_list.h"
#include "providers/memo/memo_pages.h"
#include "providers/memo/memo_text.h"
#include "utils/clock.h"
#include "utils/log.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace {

// How much of a changed line is the old one: 1 when one text holds the
// other, else the share of distinct words (two characters or more) both
// have, of the longer list.
double lineLikeness(const QString &a, const QString &b)
{
    if (MemoText::textsMatch(a, b))
        return 1.0;
    const QSet<QString> wa = MemoText::wordsOf(a);
    const QSet<QString> wb = MemoText::wordsOf(b);
    if (wa.isEmpty() || wb.isEmpty())
        return 0.0;
    return double(QSet<QString>(wa).intersect(wb).size()) / double(std::max(wa.size(), wb.size()));
}

// The fields an edit sets, as a record to keep.
TaskUserEdit userEditOf(const TaskEdit &edit)
{
    TaskUserEdit fields;
    fields.details = edit.details;
    fields.priority = edit.priority;
    fields.category = edit.category;
    fields.deadline = edit.deadline;
    fields.url = edit.url;
    fields.urlInfo = edit.urlInfo;
    return fields;
}

} // namespace

TaskEdits::TaskEdits(MemoPages &pages, DerivedTaskList &tasks)
    : _pages(pages)
    , _tasks(tasks)
{
}

const TaskUserEdits &TaskEdits::current() const
{
    static const TaskUserEdits none;
    const MemoPage *page = _pages.current();
    return page ? page->taskEdits : none;
}

bool TaskEdits::sameTaskLine(const QString &oldNormalized, const QString &newNormalized)
{
    return lineLikeness(oldNormalized, newNormalized) >= 0.5;
}

bool TaskEdits::reconcile()
{
    MemoPage *page = _pages.current();
    if (!page || page->taskEdits.isEmpty())
        return false;
    std::optional<TaskUserEdits> fitted = reconciled(page->taskEdits, page->text);
    if (!fitted)
        return false;
    page->taskEdits = std::move(*fitted);
    return true;
}

void TaskEdits::adopt(TaskUserEdits fitted)
{
    if (MemoPage *page = _pages.current())
        page->taskEdits = std::move(fitted);
}

std::optional<TaskUserEdits> TaskEdits::reconciled(const TaskUserEdits &edits, const QString &text)
{
    if (edits.isEmpty())
        return std::nullopt;
    QStringList lines;
    QSet<QString> lineSet;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString n = MemoText::normalized(line);
        if (!n.isEmpty() && !lineSet.contains(n)) {
            lineSet.insert(n);
            lines.append(n);
        }
    }
    bool changed = false;
    TaskUserEdits kept;
    QStringList orphans;
    for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
        if (lineSet.contains(it.key()))
            kept.insert(it.key(), *it);
        else
            orphans.append(it.key());
    }
    for (const QString &key : std::as_const(orphans)) {
        // The line that is most like the old one, among those without an edit of their own.
        double best = 0.0;
        QString target;
        for (const QString &line : std::as_const(lines)) {
            if (kept.contains(line))
                continue;
            const double likeness = lineLikeness(key, line);
            if (likeness > best) {
                best = likeness;
                target = line;
            }
        }
        changed = true;
        if (!target.isEmpty() && sameTaskLine(key, target)) {
            kept.insert(target, edits.value(key));
            zlog("TaskEdit", QStringLiteral("Edit follows its changed line: ") + MemoText::quoted50(target));
        } else {
            zlog("TaskEdit", QStringLiteral("Edit dropped with its line: ") + MemoText::quoted50(key));
        }
    }
    if (!changed)
        return std::nullopt;
    return kept;
}

QList<TaskItem> TaskEdits::apply(QList<TaskItem> tasks) const
{
    return apply(std::move(tasks), current(), _pages.text());
}

QList<TaskItem> TaskEdits::apply(QList<TaskItem> tasks, const TaskUserEdits &edits, const QString &pageText)
{
    if (edits.isEmpty())
        return tasks;
    const QList<Match> matched = matches(tasks, edits, pageText);
    return applyMatches(std::move(tasks), edits, matched);
}

QList<TaskEdits::Match> TaskEdits::matches(const QList<TaskItem> &tasks, const TaskUserEdits &edits,
                                           const QString &pageText)
{
    QList<Match> found;
    if (edits.isEmpty())
        return found;
    const QStringList lines = pageText.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskItem &task = tasks.at(i);
        auto it = edits.constFind(MemoText::normalized(task.rawText));
        // The AI may give a raw text that differs from its line; the line it names decides then.
        if (it == edits.cend() && task.lineIndex >= 0 && task.lineIndex < lines.size())
            it = edits.constFind(MemoText::normalized(lines[task.lineIndex]));
        if (it != edits.cend())
            found.append({i, it.key()});
    }
    return found;
}

QList<TaskItem> TaskEdits::applyMatches(QList<TaskItem> tasks, const TaskUserEdits &edits,
                                        const QList<Match> &matched)
{
    if (matched.isEmpty())
        return tasks;
    const QDate today = Clock::now().date();
    for (const Match &m : matched)
        tasks[m.first] = edits.value(m.second).appliedTo(tasks.at(m.first), today);
    return tasks;
}

std::optional<TaskItem> TaskEdits::update(const QString &id, const TaskEdit &edit)
{
    const qsizetype index = _tasks.indexOf(id);
    if (index < 0)
        return std::nullopt;
    const TaskItem old = _tasks.items().at(index);
    const std::optional<QDateTime> deadline = edit.deadline ? edit.deadline : old.deadline;
    std::optional<qint64> dDay;
    if (deadline)
        dDay = DerivedTaskList::daysUntil(*deadline, Clock::now().date());

    MemoPage *page = _pages.current();
    // The line the task's edits are kept under: its own line, or the line
    // the new text rewrote.
    QString oldLine = old.rawText;
    QString newLine = old.rawText;
    std::optional<QString> newRaw = edit.text;
    // The line's own date words gave the task its deadline, reminder and
    // category; where the new title had to replace them, they are kept as
    // the user's.
    bool lineReadingLost = false;
    if (edit.text && *edit.text != old.displayText && page) {
        QStringList lines = page->text.split(QLatin1Char('\n'));
        int target = -1;
        if (!old.rawText.isEmpty() && old.lineIndex >= 0 && old.lineIndex < lines.size()
            && lines[old.lineIndex].contains(old.rawText))
            target = old.lineIndex;
        for (int i = 0; target < 0 && !old.rawText.isEmpty() && i < lines.size(); ++i) {
            if (lines[i].contains(old.rawText))
                target = i;
        }
        for (int i = 0; target < 0 && !old.displayText.isEmpty() && i < lines.size(); ++i) {
            if (lines[i].contains(old.displayText))
                target = i;
        }
        if (target >= 0) {
            // Only the title's words change: the dialog shows the title
            // without its bullet, and the AI's title leaves the date words
            // out, both of which stay on the line.
            QString needle;
            for (const QString &title : {old.cleanDisplayText(), old.displayText}) {
                if (!title.trimmed().isEmpty() && lines[target].contains(title)) {
                    needle = title;
                    break;
                }
            }
            if (needle.isEmpty()) {
                needle = old.rawText.isEmpty() || !lines[target].contains(old.rawText) ? old.displayText : old.rawText;
                lineReadingLost = true;
            }
            const qsizetype at = lines[target].indexOf(needle);
            oldLine = lines[target];
            lines[target].replace(at, needle.size(), *edit.text);
            newLine = lines[target];
            if (old.rawText.contains(needle))
                newRaw = QString(old.rawText).replace(old.rawText.indexOf(needle), needle.size(), *edit.text);
            page->text = lines.join(QLatin1Char('\n'));
            _pages.markCurrentRewritten();
            _pages.requestSave();
        }
    }

    TaskItem::Changes changes{.rawText = newRaw,
                              .displayText = edit.text,
                              .details = edit.details,
                              .priority = edit.priority,
                              .category = edit.category,
                              .deadline = edit.deadline,
                              .url = edit.url,
                              .urlInfo = edit.urlInfo};
    if (deadline)
        changes.dDay = dDay;
    _tasks.replaceAt(index, old.copyWith(changes));
    record(old, oldLine, newLine, edit, lineReadingLost);
    return old;
}

void TaskEdits::record(const TaskItem &before, const QString &oldLine, const QString &newLine, const TaskEdit &edit,
                       bool readingLost)
{
    // Only what differs from the task as it stood is the user's choice: a
    // dialog saved with its starting values pins nothing. What the line's
    // lost words gave is pinned as it stood.
    TaskUserEdit change = userEditOf(edit);
    if (change.details == before.details)
        change.details.reset();
    if (change.url == before.url)
        change.url.reset();
    if (change.urlInfo == before.urlInfo)
        change.urlInfo.reset();
    if (readingLost) {
        if (!change.deadline)
            change.deadline = before.deadline;
        if (!change.category)
            change.category = before.category;
        if (!change.priority)
            change.priority = before.priority;
        change.alarmDateTime = before.alarmDateTime;
    } else {
        if (change.priority == before.priority)
            change.priority.reset();
        if (change.category == before.category)
            change.category.reset();
        if (change.deadline == before.deadline)
            change.deadline.reset();
    }
    store(oldLine, newLine, change);
}

void TaskEdits::keepChoices(const QString &line, const TaskEdit &choices)
{
    store(line, line, userEditOf(choices));
}

void TaskEdits::store(const QString &oldLine, const QString &newLine, const TaskUserEdit &change)
{
    MemoPage *page = _pages.current();
    if (!page)
        return;
    const QString oldKey = MemoText::normalized(oldLine);
    const QString newKey = MemoText::normalized(newLine);
    if (newKey.isEmpty())
        return;
    TaskUserEdits edits = page->taskEdits;
    TaskUserEdit record = edits.take(oldKey);
    if (oldKey != newKey) {
        // A new text moves what was set before to the rewritten line.
        TaskUserEdit existing = edits.take(newKey);
        existing.takeFrom(record);
        record = existing;
    }
    record.takeFrom(change);
    if (!record.isEmpty())
        edits.insert(newKey, record);
    if (edits == page->taskEdits)
        return;
    page->taskEdits = std::move(edits);
    page->touch();
    _pages.markDirty(page->id);
    _pages.requestSave();
}
