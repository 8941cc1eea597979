/*
 * Pure functions that turn memo text, tasks and keywords into new strings, colours and numbers,
 * keeping no state between calls. A star toggle runs in two steps: a search yields a line number
 * and a direction, then applying them rebuilds the text, both counting lines split at '\n'.
 * Keyword matching and keyword colouring both start from ruleFor(), and highlightedLines() joins
 * their results into one map. The sorted text writes a heading per priority, and headerColor()
 * tells such headings apart by the words in them.
 */
#include "widgets/memo/memo_pad_text.h"

#include "providers/home/home_controller.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace MemoPadText {

QString starMark()
{
    return QString(QChar(kStar)) + QLatin1Char(' ');
}

std::optional<StarEdit> findStarEdit(const QString &text, const QString &selectedText)
{
    // Only the ends are trimmed. A selection that still has a '\n' inside matches nothing, because
    // it is compared with one line at a time.
    const QString needle = selectedText.trimmed();
    // An empty needle would match the first line of any page.
    if (needle.isEmpty())
        return std::nullopt;
    const QString mark = starMark();
    int line = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        // The last line has no '\n', so its end is the text's size. The next start is then size +
        // 1, which ends the loop.
        if (end < 0)
            end = text.size();
        const QStringView view = QStringView(text).mid(start, end - start);
        // The mark counts only at the very start of the line. Selecting "milk" in "★ buy milk"
        // gives remove = true; with a blank before the star it gives false, and applying the edit
        // adds a second mark.
        if (view.contains(needle))
            return StarEdit{line, view.startsWith(mark)};
        start = end + 1;
        ++line;
    }
    return std::nullopt;
}

// The edit holds a line number, not the line's text, so it must come from findStarEdit() on this
// same text. A line number out of range leaves the text as it is.
QString applyStarEdit(const QString &text, const StarEdit &edit)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    if (edit.line < 0 || edit.line >= lines.size())
        return text;
    QString &line = lines[edit.line];
    // Two is the length of starMark(): the star fits in one QChar and the blank is the other.
    // Nothing checks here that the mark is present, so a wrong remove flag would cut two
    // characters of the user's text.
    if (edit.remove)
        line.remove(0, 2);
    else
        line.prepend(starMark());
    return lines.join(QLatin1Char('\n'));
}

std::optional<QString> toggleStarOnLine(const QString &text, const QString &selectedText)
{
    const auto edit = findStarEdit(text, selectedText);
    if (!edit)
        return std::nullopt;
    return applyStarEdit(text, *edit);
}

QString sortedMemoText(const QList<TaskItem> &rawTasks, const QList<TaskItem> &shownTasks, const S &s,
                       const QString &memoText)
{
    // Only an empty rawTasks brings back the memo text. If the page has tasks but no group holds
    // any, the result is an empty string.
    if (rawTasks.isEmpty())
        return memoText;
    const TaskGroups groups = HomeController::groupByPriority(shownTasks, s);
    QString out;
    // This list fixes the order of the sections, whatever order the groups come in. A group is
    // found by its label, so the grouping and the label lookup must both use the same s.
    for (const TaskPriority priority : {TaskPriority::urgent, TaskPriority::deadline, TaskPriority::today,
                                        TaskPriority::scheduled, TaskPriority::someday, TaskPriority::unclear}) {
        const QString label = HomeController::priorityLabel(priority, s);
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const TaskGroup &g) { return g.label == label; });
        if (group == groups.end() || group->tasks.isEmpty())
            continue;
        out += QStringLiteral("── ") + label + QStringLiteral(" ──\n");
        for (const TaskItem &task : group->tasks) {
            out += (task.isCompleted ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + task.displayText;
            if (const auto d = task.dDayText())
                out += QStringLiteral("  ") + *d;
            out += QLatin1Char('\n');
        }
        out += QLatin1Char('\n');
    }
    // Each section ends with a blank line. Cutting trailing white space here lets the text end
    // right after its last task.
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace())
        --end;
    out.truncate(end);
    return out;
}

namespace {

enum class Rule {
    urgent, dueSoon, scheduled, deadline, today, someday, review, unclear,
    classwork, startup, investment, personal, none,
};

bool containsAny(const QString &lowered, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (lowered.contains(QString::fromUtf8(w)))
            return true;
    return false;
}

// The first row of the keyword table that the keyword hits. The words in
// both languages are matched against what the user wrote, so they stay as
// they are whatever the app's language.
Rule ruleFor(const QString &keyword)
{
    // Lowering the keyword makes the match ignore case, so the English words in the table must be
    // in lower case. Each word matches anywhere in the keyword: "invest" also hits "Investment".
    const QString k = keyword.toLower();
    if (containsAny(k, {"긴급", "urgent"}))
        return Rule::urgent;
    // The two longer phrases must be tried before the bare "마감" they contain, or they would never
    // be reached. "마감임박" ends here, "마감 예정" in the next row, and "마감" alone in the row after that.
    if (containsAny(k, {"마감임박", "due soon"}))
        return Rule::dueSoon;
    if (containsAny(k, {"마감 예정", "scheduled"}))
        return Rule::scheduled;
    if (containsAny(k, {"마감", "deadline"}))
        return Rule::deadline;
    if (containsAny(k, {"오늘", "today"}))
        return Rule::today;
    if (containsAny(k, {"언젠가", "someday"}))
        return Rule::someday;
    if (containsAny(k, {"확인", "review"}))
        return Rule::review;
    if (containsAny(k, {"unclear"}))
        return Rule::unclear;
    if (containsAny(k, {"수업", "class"}))
        return Rule::classwork;
    if (containsAny(k, {"창업", "startup"}))
        return Rule::startup;
    if (containsAny(k, {"투자", "invest"}))
        return Rule::investment;
    if (containsAny(k, {"개인", "personal"}))
        return Rule::personal;
    return Rule::none;
}

} // namespace

bool taskMatchesKeyword(const TaskItem &task, const QString &keyword)
{
    switch (ruleFor(keyword)) {
    case Rule::urgent:
        return task.priority == TaskPriority::urgent;
    case Rule::dueSoon:
        return task.priority == TaskPriority::deadline;
    case Rule::scheduled:
        return task.priority == TaskPriority::scheduled;
    case Rule::deadline:
        // The general word covers both of the narrower sections, due soon and scheduled.
        return task.priority == TaskPriority::deadline || task.priority == TaskPriority::scheduled;
    case Rule::today:
        return task.priority == TaskPriority::today;
    case Rule::someday:
        return task.priority == TaskPriority::someday;
    case Rule::review:
    case Rule::unclear:
        return task.priority == TaskPriority::unclear;
    case Rule::classwork:
        return task.category == TaskCategory::classwork;
    case Rule::startup:
        return task.category == TaskCategory::startup;
    case Rule::investment:
        return task.category == TaskCategory::investment;
    case Rule::personal:
        return task.category == TaskCategory::personal;
    case Rule::none:
        break;
    }
    return false;
}

QColor priorityColorForKeyword(const QString &keyword)
{
    // "unclear" and "personal" have no colour of their own: they fall
    // through to the remaining rows and end in the neutral grey.
    switch (ruleFor(keyword)) {
    case Rule::urgent:
        // This overload of fromRgb() ignores alpha, so the six-digit values give opaque colours.
        return QColor::fromRgb(0xDC2626);
    case Rule::dueSoon:
    case Rule::deadline:
    case Rule::investment:
        return QColor::fromRgb(0xD97706);
    case Rule::scheduled:
    case Rule::startup:
        return QColor::fromRgb(0x2563EB);
    case Rule::today:
        return QColor::fromRgb(0x16A34A);
    case Rule::someday:
        return QColor::fromRgb(0x6366F1);
    // Selects the same tasks as "unclear" but has its own, lighter grey.
    case Rule::review:
        return QColor::fromRgb(0x9CA3AF);
    case Rule::classwork:
        return QColor::fromRgb(0x7C3AED);
    case Rule::unclear:
    case Rule::personal:
    case Rule::none:
        break;
    }
    // This second look matters when "unclear" stands beside another word. For "unclear class" the
    // tasks are picked by unclear priority, yet their lines get the violet of "class".
    const QString k = keyword.toLower();
    if (containsAny(k, {"수업", "class"}))
        return QColor::fromRgb(0x7C3AED);
    if (containsAny(k, {"창업", "startup"}))
        return QColor::fromRgb(0x2563EB);
    if (containsAny(k, {"투자", "invest"}))
        return QColor::fromRgb(0xD97706);
    return QColor::fromRgb(0x6B7280);
}

QHash<int, QColor> highlightedLines(const QList<TaskItem> &tasks, const std::optional<QString> &keyword)
{
    QHash<int, QColor> out;
    if (!keyword)
        return out;
    const QColor color = priorityColorForKeyword(*keyword);
    // Tasks that share a line overwrite each other's entry, which changes nothing because one call
    // uses a single colour.
    for (const TaskItem &task : tasks)
        if (taskMatchesKeyword(task, *keyword))
            out.insert(task.lineIndex, color);
    return out;
}

QColor headerColor(const QString &line, bool dark)
{
    // Headings of the sorted text may be in either language.
    auto has = [&](const char *ko, const char *en) {
        // Unlike the keyword table, this comparison is case-sensitive: "Urgent" is found, "urgent"
        // is not.
        return line.contains(QString::fromUtf8(ko)) || line.contains(QLatin1String(en));
    };
    if (has("긴급", "Urgent"))
        return QColor::fromRgb(dark ? 0xEF4444 : 0xDC2626);
    if (has("마감", "Deadline"))
        return QColor::fromRgb(dark ? 0xF59E0B : 0xD97706);
    if (has("오늘", "Today"))
        return QColor::fromRgb(dark ? 0x22C55E : 0x16A34A);
    if (has("언젠가", "Someday"))
        return QColor::fromRgb(dark ? 0x818CF8 : 0x6366F1);
    if (has("확인", "Review"))
        return QColor::fromRgb(dark ? 0x6B7280 : 0x9CA3AF);
    return QColor::fromRgb(0x9CA3AF);
}

double zoomStep(double zoom, int wheelDeltaY)
{
    // Qt's delta is positive for the wheel turned away from the user (up),
    // which zooms in; towards the user, or no vertical movement, zooms out.
    // Kept in whole tenths so that steps up and down come back to exactly 1.0.
    const double next = wheelDeltaY > 0 ? zoom + 0.1 : zoom - 0.1;
    // Rounding also brings a value between tenths back onto the grid: 1.04 stepped up is 1.14 and
    // becomes 1.1. Clamping comes last, so a step up from 2.0 gives 2.1 and returns to 2.0.
    return std::clamp(std::round(next * 10.0) / 10.0, kZoomMin, kZoomMax);
}

QString zoomBadge(double zoom)
{
    // Rounded, not cut, so that a product a hair under a whole percent does not show one less. 1.2
    // gives "120%".
    return QString::number(std::lround(zoom * 100.0)) + QLatin1Char('%');
}

QString newPageTitle(int pageCount)
{
    // The number comes from the count alone, not from the titles in use: with two pages the next
    // is "Project 3".
    return QStringLiteral("Project ") + QString::number(pageCount + 1);
}

QString screenshotTooltip(const S &s, const QString &captureKey)
{
    return s.tx("MemoPadText", "%1 to capture the screen → tasks added automatically\n(or click to use the clipboard image now)")
        .arg(captureKey);
}

QString screenshotNotice(const S &s, const QString &captureKey)
{
    return s.tx("MemoPadText", "%1 → select a screen area → Zarvo adds the tasks for you!\n(Already captured? Click again)")
        .arg(captureKey);
}

QString pasteTooLarge(const S &s, qsizetype chars, qsizetype limit)
{
    // Digits are grouped the English way in both languages: 120000 reads "120,000".
    const QLocale numbers(QLocale::English);
    // Passing both numbers to one arg() call fills %1 and %2 in a single pass, so inserted text is
    // never searched for placeholders.
    return s.tx("MemoPadText", "Nothing was pasted: the text has %1 characters, and one paste into the memo can hold "
                               "at most %2. Paste it in smaller parts.")
        .arg(numbers.toString(chars), numbers.toString(limit));
}

} // namespace MemoPadText
