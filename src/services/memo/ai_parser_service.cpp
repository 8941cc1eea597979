#include "services/memo/ai_parser_service.h"
#include "services/memo/line_day.h"

#include "models/text_space.h"
#include "services/memo/parser/clock_reading.h"
#include "services/memo/parser/day_reading.h"
#include "services/memo/parser/deadline_alarm.h"
#include "services/memo/parser/keyword_matcher.h"
#include "services/memo/parser/line_shapes.h"
#include "services/memo/parser/pattern_matcher.h"
#include "utils/clock.h"

#include <QRandomGenerator>
#include <QStringView>

#include <algorithm>
#include <array>
#include <vector>

// The line loop: each line read into what it gives, then built into its task.
namespace MemoParser {
namespace {

// A line as the date and time rules read it: counts in words as digits.
// Built in place, since text may point into rewritten.
class RuleText
{
public:
    explicit RuleText(QStringView body)
    {
        const LineScan scan = scanKeywords(body);
        lists = scan.lists;
        hasDigit = scan.hasDigit;
        hasBlankToCollapse = scan.hasBlankToCollapse;
        if (lists & kNumberWord) {
            CountsAsDigits counts = withCountsAsDigits(body);
            _rewritten = std::move(counts.text);
            if (counts.unread)
                lists |= kUnreadNumber;
        }
        text = _rewritten ? QStringView(*_rewritten) : body;
        if (_rewritten) {
            hasDigit = hasAsciiDigit(text);
            // The words and marks that only spare a search were looked for in
            // the line as written: the counts as digits ("1 hour", "30분")
            // could hold one, so each is searched for.
            lists |= kSearchHints;
        }
        // Counts become digits in place of letters, so the rewritten text
        // holds the surrogates of the line and no others.
        _checked.emplace(text, !scan.hasSurrogate);
    }
    RuleText(const RuleText &) = delete;
    RuleText &operator=(const RuleText &) = delete;

    // Whether any time rule can match: the rest run only on digits, 자정 and 정오.
    bool mayHaveTime() const { return hasDigit || (lists & kClockWord); }

    quint32 lists = 0;
    QStringView text;
    bool hasDigit = false;
    // Of the line as written.
    bool hasBlankToCollapse = false;

private:
    std::optional<QString> _rewritten;
    std::optional<CheckedSubject> _checked;
};

// What one line gives, before it becomes a task: small, so that the tasks
// are sorted as these and each task is built once, in its place.
struct LineTask
{
    QStringView line;
    QStringView body;
    int lineIndex = 0;
    TaskPriority priority = TaskPriority::today;
    TaskCategory category = TaskCategory::general;
    std::optional<QDate> deadline;
    std::optional<qint64> dDay;
    std::optional<QString> hint;
    std::optional<QDateTime> alarm;
    bool hasBlankToCollapse = false;
};

// One trimmed, non-blank line that is neither a header nor a separator; what
// it gives, if it gives a task, is added to out.
// Kept out of the line loop: inlined, it leaves the loop too few registers,
// and a blank line, which only the loop reads, then costs a tenth more.
Q_NEVER_INLINE void parseLine(QStringView line, int lineIndex, LocalTimes &times, std::vector<LineTask> &out)
{
    const QStringView body = withoutPrefixes(line);
    if (body.isEmpty())
        return;
    const QDate today = times.now().date();

    const RuleText rules(body);
    const quint32 lists = rules.lists;

    const DayReading day = readDay(rules.text, rules.hasDigit, lists, today);
    const std::optional<QDate> &deadline = day.date;
    std::optional<qint64> dDay;
    if (deadline) {
        dDay = today.daysTo(*deadline);
    } else if (rules.hasDigit && hasDayCount(rules.text)) {
        const PatternMatch m = firstMatch(Pattern::dDay, rules.text);
        if (m.hasMatch())
            dDay = toNumber(m.capturedView(1));
    }

    TaskCategory category = TaskCategory::general;
    if (lists & kClass)
        category = TaskCategory::classwork;
    else if (lists & kStartup)
        category = TaskCategory::startup;
    else if (lists & kInvestment)
        category = TaskCategory::investment;

    TaskPriority priority = TaskPriority::today;
    if (dDay && *dDay >= 0 && *dDay <= 3)
        priority = TaskPriority::urgent;
    else if (lists & kUrgent)
        priority = TaskPriority::urgent;
    else if (dDay && *dDay >= 4 && *dDay <= 7)
        priority = TaskPriority::deadline;
    else if (dDay && *dDay > 7)
        priority = TaskPriority::scheduled;
    else if (day.today)
        priority = TaskPriority::today;
    else if (lists & kSomeday)
        priority = TaskPriority::someday;
    else if (dDay && *dDay < 0)
        priority = TaskPriority::urgent;

    std::optional<QString> hint;
    if (body.size() <= 2 && !isAllHangulSyllables(body))
        hint = QStringLiteral("무슨 내용인지 더 적어주세요");
    else if (body.size() <= 4 && !(lists & (kClass | kStartup | kInvestment | kUrgent | kToday))
             && isAllAsciiAlnum(body))
        hint = QStringLiteral("이게 뭔지 좀 더 알려주세요");
    else if (!day.impossible.isEmpty())
        hint = impossibleDateHint(body, day.impossible);
    else if (body.endsWith(u'?'))
        hint = QStringLiteral("확인이 필요한 항목이에요");

    LineTask &task = out.emplace_back();
    task.line = line;
    task.body = body;
    task.lineIndex = lineIndex;
    task.priority = hint ? TaskPriority::unclear : priority;
    task.category = category;
    task.deadline = deadline;
    task.dDay = dDay;
    task.hint = std::move(hint);
    task.hasBlankToCollapse = rules.hasBlankToCollapse;
    if (rules.mayHaveTime())
        task.alarm = alarmTime(rules.text, day, rules.hasDigit, lists, times);
}

void appendTask(LineTask &&from, const quint32 *idBits, LocalTimes &times, QList<TaskItem> &tasks)
{
    TaskItem &task = tasks.emplace_back();
    task.id = newTaskId(idBits);
    task.rawText = from.line.toString();
    // Most lines are shown as written: one string serves both.
    if (from.hasBlankToCollapse)
        task.displayText = collapseSpaces(from.body);
    else if (from.body.size() == from.line.size())
        task.displayText = task.rawText;
    else
        task.displayText = from.body.toString();
    task.priority = from.priority;
    task.category = from.category;
    if (from.deadline)
        task.deadline = times.midnight(*from.deadline);
    task.dDay = from.dDay;
    task.needsClarification = from.hint.has_value();
    task.clarificationHint = std::move(from.hint);
    task.isCompleted = isCompletedLine(from.line);
    task.lineIndex = from.lineIndex;
    // The line is trimmed of every blank QStringView::trimmed drops, and more.
    if (AiParserService::isUnsortedIntakeLine(from.line)) {
        task.deadline.reset();
        task.dDay.reset();
        return;
    }
    task.alarmDateTime = from.alarm;
}

} // namespace
} // namespace MemoParser

// ---------------------------------------------------------------------------

std::optional<QDateTime> AiParserService::extractAlarmTime(const QString &text, const QDateTime &now)
{
    using namespace MemoParser;
    const RuleText rules(text);
    if (!rules.mayHaveTime())
        return std::nullopt;
    LocalTimes times(now);
    const DayReading day = readDay(rules.text, rules.hasDigit, rules.lists, now.date());
    return alarmTime(rules.text, day, rules.hasDigit, rules.lists, times);
}

std::optional<QDateTime> AiParserService::relativeReminder(const QString &text, const QDateTime &now)
{
    using namespace MemoParser;
    const RuleText rules(text);
    if (!rules.hasDigit)
        return std::nullopt;
    LocalTimes times(now);
    const DayReading day = readDay(rules.text, rules.hasDigit, rules.lists, now.date());
    const AlarmReading reading = readAlarm(rules.text, day, rules.hasDigit, rules.lists, now.date(), &times);
    return reading.unplaced ? std::nullopt : reading.relative;
}

LineDay readLineDay(const QString &line, const QDateTime &now)
{
    using namespace MemoParser;
    LineDay out;
    // The part of the line a task is read from, as parseLine reads it.
    const QStringView body = withoutPrefixes(TextSpace::trimmedView(line));
    if (body.isEmpty())
        return out;
    const RuleText rules(body);
    const DayReading day = readDay(rules.text, rules.hasDigit, rules.lists, now.date());
    out.unplaced = day.unreadable || (!day.date && namesUnplacedDay(rules.text));
    out.deadline = day.date;
    if (!day.impossible.isEmpty())
        out.impossibleDateHint = impossibleDateHint(body, day.impossible);
    if (rules.mayHaveTime()) {
        const AlarmReading reading = readAlarm(rules.text, day, rules.hasDigit, rules.lists, now.date(), nullptr);
        if (reading.clock && !out.unplaced) {
            out.clockDay = reading.day.date;
            out.clockBarred = reading.day.barred;
            out.nightAfter = reading.clock->nightAfter;
        }
    }
    return out;
}

QList<TaskItem> AiParserService::parseNotes(const QString &text) const
{
    // One reading of the clock for the whole text, so that every line agrees
    // on what today is even when the call straddles midnight.
    return parseNotesAt(text, Clock::now());
}

QList<TaskItem> AiParserService::parseNotesAt(const QString &text, const QDateTime &now) const
{
    using namespace MemoParser;
    QList<TaskItem> tasks;
    if (TextSpace::trimmedView(text).isEmpty())
        return tasks;

    LocalTimes times(now);

    // The line ends first, by a vectorised search, so that the lines are read
    // into a vector sized once.
    const QStringView all(text);
    std::vector<qsizetype> lineEnds;
    lineEnds.reserve(size_t(all.size() / 16) + 1);
    for (qsizetype start = 0;;) {
        const qsizetype end = QtPrivate::qustrchr(all.sliced(start), u'\n') - all.utf16();
        lineEnds.push_back(end);
        if (end == all.size())
            break;
        start = end + 1;
    }
    std::vector<LineTask> read;
    read.reserve(lineEnds.size());
    int lineIndex = 0;
    qsizetype start = 0;
    for (const qsizetype end : lineEnds) {
        const QStringView line = TextSpace::trimmedView(all.sliced(start, end - start));
        if (!line.isEmpty() && !isSeparator(line) && !isSectionHeader(line))
            parseLine(line, lineIndex, times, read);
        ++lineIndex;
        start = end + 1;
    }

    // Order the lines, then build every task once in its place. Lines were
    // read in order, so placing them in groups of (priority, with a D-day or
    // not) in line order, and sorting only the groups with a D-day by it
    // (stably), is compareTasks' order: equal keys keep their line order.
    constexpr size_t kGroups = size_t(kTaskPriorityCount) * 2;
    const auto groupOf = [](const LineTask &task) { return size_t(task.priority) * 2 + (task.dDay ? 0 : 1); };
    std::array<size_t, kGroups + 1> groupStart{};
    for (const LineTask &task : read)
        ++groupStart[groupOf(task) + 1];
    for (size_t g = 0; g < kGroups; ++g)
        groupStart[g + 1] += groupStart[g];
    std::vector<size_t> order(read.size());
    std::array<size_t, kGroups> next{};
    std::copy_n(groupStart.begin(), kGroups, next.begin());
    for (size_t i = 0; i < read.size(); ++i)
        order[next[groupOf(read[i])]++] = i;
    for (size_t g = 0; g < kGroups; g += 2) {
        std::stable_sort(order.begin() + qsizetype(groupStart[g]), order.begin() + qsizetype(groupStart[g + 1]),
                         [&read](size_t a, size_t b) { return *read[a].dDay < *read[b].dDay; });
    }
    tasks.reserve(qsizetype(read.size()));
    std::vector<quint32> idBits(read.size() * 4);
    QRandomGenerator::global()->fillRange(idBits.data(), qsizetype(idBits.size()));
    for (size_t i = 0; i < order.size(); ++i)
        appendTask(std::move(read[order[i]]), idBits.data() + 4 * i, times, tasks);
    return tasks;
}

int AiParserService::compareTasks(const TaskItem &a, const TaskItem &b)
{
    if (a.priority != b.priority)
        return int(a.priority) < int(b.priority) ? -1 : 1;
    if (a.dDay && b.dDay)
        return *a.dDay < *b.dDay ? -1 : (*a.dDay > *b.dDay ? 1 : 0);
    if (a.dDay)
        return -1;
    if (b.dDay)
        return 1;
    return a.lineIndex < b.lineIndex ? -1 : (a.lineIndex > b.lineIndex ? 1 : 0);
}
