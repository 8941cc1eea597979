/*
 * Converts tasks and their checklist items to and from JSON, compares and copies them, and derives
 * the texts and flags shown for them. Reading checks the strict fields before it fills a task, so
 * one bad index, number or bool drops the whole task, while a bad checklist item drops only
 * itself. The stored form is spelled out in four places that must agree field by field: fromJson,
 * toJson, appendJson and sameStoredFields. Enumerations are stored as numbers; their names serve
 * only for text output. No method here changes the task it is called on.
 */
#include "models/task_item.h"

#include "models/model_json.h"
#include "models/text_space.h"

#include <QDebug>

#include <algorithm>
#include <climits>

namespace {

// Indexed by the enum's value, so the order must be that of TaskPriority. A count raised without a
// new name would leave a null pointer at the end.
const char *const kPriorityNames[kTaskPriorityCount] = {"urgent", "deadline", "today",
                                                        "scheduled", "someday", "unclear"};
// Same rule as above, for TaskCategory.
const char *const kCategoryNames[kTaskCategoryCount] = {"classwork", "startup", "investment",
                                                        "personal", "general"};

// Takes std::optional, so the SharedOptional text fields of a task are converted on the way in. An
// empty but present text is written as "", not null.
QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QDateTime> &dateTime)
{
    return dateTime ? QJsonValue(ModelJson::writeDateTime(*dateTime))
                    : QJsonValue(QJsonValue::Null);
}

// The hyphen and asterisk count as bullets as well as the two dots; cleanDisplayText() relies on
// this to tell a prefix from a title.
bool isBullet(char16_t c)
{
    return c == u'•' || c == u'·' || c == u'-' || c == u'*';
}

} // namespace

// The value is used as an index without a check, so it must be one of the declared priorities.
// fromJson lets no other number through.
QString taskPriorityName(TaskPriority priority)
{
    return QLatin1String(kPriorityNames[int(priority)]);
}

QString taskCategoryName(TaskCategory category)
{
    return QLatin1String(kCategoryNames[int(category)]);
}

QString printedName(TaskPriority priority)
{
    return QStringLiteral("TaskPriority.") + taskPriorityName(priority);
}

QString printedName(TaskCategory category)
{
    return QStringLiteral("TaskCategory.") + taskCategoryName(category);
}

// The saver puts the stream's settings back on return; without it, noquote() would also strip the
// quotes from whatever the caller prints next.
QDebug operator<<(QDebug debug, TaskPriority priority)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << printedName(priority);
    return debug;
}

QDebug operator<<(QDebug debug, TaskCategory category)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << printedName(category);
    return debug;
}

// Only isCompleted can reject an item. An id or title that yields no text becomes an empty string,
// and a missing isCompleted means not done.
std::optional<SubTask> SubTask::fromJson(const QJsonObject &json)
{
    const ModelJson::Field<bool> completed = ModelJson::readBool(json.value(QLatin1String("isCompleted")));
    if (completed.wrongKind)
        return std::nullopt;
    SubTask item;
    item.id = ModelJson::safeStr(json.value(QLatin1String("id"))).value_or(QString());
    item.title = ModelJson::safeStr(json.value(QLatin1String("title"))).value_or(QString());
    item.isCompleted = completed.value.value_or(false);
    return item;
}

QJsonObject SubTask::toJson() const
{
    return QJsonObject{{QLatin1String("id"), id},
                       {QLatin1String("title"), title},
                       {QLatin1String("isCompleted"), isCompleted}};
}

// Filled by position, so this depends on the declaration order of SubTask's members.
SubTask SubTask::copyWith(bool completed) const
{
    return SubTask{id, title, completed};
}

std::optional<TaskItem> TaskItem::fromJson(const QJsonObject &json)
{
    using namespace ModelJson;
    const auto value = [&json](const char *key) { return json.value(QLatin1String(key)); };
    const auto text = [&value](const char *key) { return safeStr(value(key)); };

    // These reads keep "absent" apart from "wrong kind": the first takes a default further down,
    // the second rejects the task. The text and date fields have no such check and are simply left
    // empty or absent when nothing can be read.
    const Field<int> priority = readIndex(value("priority"), kTaskPriorityCount);
    const Field<int> category = readIndex(value("category"), kTaskCategoryCount);
    const Field<qint64> dDay = readInt(value("dDay"));
    const Field<bool> needsClarification = readBool(value("needsClarification"));
    const Field<bool> isCompleted = readBool(value("isCompleted"));
    const Field<qint64> lineIndex = readInt(value("lineIndex"));
    const QJsonValue subtasks = value("subtasks");
    // A line index counts lines of one QString, so anything past an int is no line.
    const bool lineIndexFits = !lineIndex.value
                               || (*lineIndex.value >= INT_MIN && *lineIndex.value <= INT_MAX);
    // Every rejection happens here, before the task is built. A lineIndex of 3000000000, for one,
    // is a proper integer but exceeds INT_MAX, so the task is refused instead of being given a
    // wrapped line number.
    if (priority.wrongKind || category.wrongKind || dDay.wrongKind || needsClarification.wrongKind
        || isCompleted.wrongKind || lineIndex.wrongKind || !lineIndexFits
        || !(subtasks.isNull() || subtasks.isUndefined() || subtasks.isArray()))
        return std::nullopt;

    TaskItem task;
    task.id = text("id").value_or(QString());
    task.rawText = text("rawText").value_or(QString());
    task.displayText = text("displayText").value_or(QString());
    // Most lines are shown as written: one string serves both.
    if (task.displayText == task.rawText)
        task.displayText = task.rawText;
    task.details = text("details");
    // A missing priority becomes unclear and a missing category general, the same defaults the
    // struct declares.
    task.priority = TaskPriority(priority.value.value_or(int(TaskPriority::unclear)));
    task.category = TaskCategory(category.value.value_or(int(TaskCategory::general)));
    task.deadline = readDateTime(value("deadline"));
    task.dDay = dDay.value;
    task.needsClarification = needsClarification.value.value_or(false);
    task.clarificationHint = text("clarificationHint");
    task.isCompleted = isCompleted.value.value_or(false);
    // The narrowing cannot lose anything, because the range was checked above.
    task.lineIndex = int(lineIndex.value.value_or(0));
    task.url = text("url");
    task.urlInfo = text("urlInfo");
    task.alarmDateTime = readDateTime(value("alarmDateTime"));
    // An empty array gives a present, empty list, while null or a missing key leaves subtasks
    // absent. toJson() writes the two differently, so the distinction survives a round trip.
    if (subtasks.isArray()) {
        QList<SubTask> items;
        const QJsonArray array = subtasks.toArray();
        for (const QJsonValue &element : array) {
            if (!element.isObject())
                continue;
            if (std::optional<SubTask> item = SubTask::fromJson(element.toObject()))
                items.append(std::move(*item));
        }
        task.subtasks = std::move(items);
    }
    task.enrichedInfo = text("enrichedInfo");
    task.sourceUrl = text("sourceUrl");
    task.enrichedAt = readDateTime(value("enrichedAt"));
    task.imagePath = text("imagePath");
    return task;
}

// isEnriching is left out because it is never stored. Absent values still get their key, with
// null.
QJsonObject TaskItem::toJson() const
{
    QJsonValue subtaskList(QJsonValue::Null);
    if (subtasks) {
        QJsonArray array;
        for (const SubTask &item : *subtasks)
            array.append(item.toJson());
        // Assigned only when a list is present, so an empty list becomes [] and an absent one
        // stays null.
        subtaskList = array;
    }
    return QJsonObject{
        {QLatin1String("id"), id},
        {QLatin1String("rawText"), rawText},
        {QLatin1String("displayText"), displayText},
        {QLatin1String("details"), orNull(details)},
        {QLatin1String("priority"), int(priority)},
        {QLatin1String("category"), int(category)},
        {QLatin1String("deadline"), orNull(deadline)},
        {QLatin1String("dDay"), dDay ? QJsonValue(*dDay) : QJsonValue(QJsonValue::Null)},
        {QLatin1String("needsClarification"), needsClarification},
        {QLatin1String("clarificationHint"), orNull(clarificationHint)},
        {QLatin1String("isCompleted"), isCompleted},
        {QLatin1String("lineIndex"), lineIndex},
        {QLatin1String("url"), orNull(url)},
        {QLatin1String("urlInfo"), orNull(urlInfo)},
        {QLatin1String("alarmDateTime"), orNull(alarmDateTime)},
        {QLatin1String("subtasks"), subtaskList},
        {QLatin1String("enrichedInfo"), orNull(enrichedInfo)},
        {QLatin1String("sourceUrl"), orNull(sourceUrl)},
        {QLatin1String("enrichedAt"), orNull(enrichedAt)},
        {QLatin1String("imagePath"), orNull(imagePath)},
    };
}

namespace {

// The pieces of appendJson: each value as QJsonDocument writes it.
void appendText(QByteArray &out, const SharedOptional<QString> &text)
{
    if (text)
        ModelJson::appendJsonString(out, *text);
    else
        out.append("null");
}

void appendDateTime(QByteArray &out, const std::optional<QDateTime> &dateTime)
{
    if (dateTime)
        ModelJson::appendJsonString(out, ModelJson::writeDateTime(*dateTime));
    else
        out.append("null");
}

void appendBool(QByteArray &out, bool value)
{
    out.append(value ? "true" : "false");
}

} // namespace

// The order is by character code, which puts "dDay" before "deadline", as "D" sorts before "e". A
// new key must go in at its sorted place and into toJson() as well, or the two outputs differ.
void TaskItem::appendJson(QByteArray &out) const
{
    // Keys in the order a QJsonObject keeps them (sorted), as toJson() has them.
    out.append("{\"alarmDateTime\":");
    appendDateTime(out, alarmDateTime);
    out.append(",\"category\":");
    out.append(QByteArray::number(int(category)));
    out.append(",\"clarificationHint\":");
    appendText(out, clarificationHint);
    out.append(",\"dDay\":");
    // Tests whether a value is present, not whether it is zero: a deadline today is written as 0.
    if (dDay)
        out.append(QByteArray::number(*dDay));
    else
        out.append("null");
    out.append(",\"deadline\":");
    appendDateTime(out, deadline);
    out.append(",\"details\":");
    appendText(out, details);
    out.append(",\"displayText\":");
    ModelJson::appendJsonString(out, displayText);
    out.append(",\"enrichedAt\":");
    appendDateTime(out, enrichedAt);
    out.append(",\"enrichedInfo\":");
    appendText(out, enrichedInfo);
    out.append(",\"id\":");
    ModelJson::appendJsonString(out, id);
    out.append(",\"imagePath\":");
    appendText(out, imagePath);
    out.append(",\"isCompleted\":");
    appendBool(out, isCompleted);
    out.append(",\"lineIndex\":");
    out.append(QByteArray::number(lineIndex));
    out.append(",\"needsClarification\":");
    appendBool(out, needsClarification);
    out.append(",\"priority\":");
    out.append(QByteArray::number(int(priority)));
    out.append(",\"rawText\":");
    ModelJson::appendJsonString(out, rawText);
    out.append(",\"sourceUrl\":");
    appendText(out, sourceUrl);
    out.append(",\"subtasks\":");
    if (subtasks) {
        out.append('[');
        bool first = true;
        for (const SubTask &item : *subtasks) {
            // exchange() returns the old flag and clears it, so the comma comes before each item
            // except the first.
            if (!std::exchange(first, false))
                out.append(',');
            // Checklist items follow the same sorted order: id, isCompleted, title, unlike the
            // order in which SubTask declares them.
            out.append("{\"id\":");
            ModelJson::appendJsonString(out, item.id);
            out.append(",\"isCompleted\":");
            appendBool(out, item.isCompleted);
            out.append(",\"title\":");
            ModelJson::appendJsonString(out, item.title);
            out.append('}');
        }
        out.append(']');
    } else {
        out.append("null");
    }
    out.append(",\"url\":");
    appendText(out, url);
    out.append(",\"urlInfo\":");
    appendText(out, urlInfo);
    out.append('}');
}

namespace {

// As writeDateTime tells them apart: a local time is written as it reads,
// any other as its UTC instant.
bool sameWritten(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    // Two absent times are alike; an absent and a present one are not.
    if (!a || !b)
        return !a && !b;
    // A local time never matches a non-local one, even at the same instant, since the two are
    // written differently.
    const bool local = a->timeSpec() == Qt::LocalTime;
    if (local != (b->timeSpec() == Qt::LocalTime))
        return false;
    // Local times compare by date and clock reading, so the two passes through an hour repeated
    // when clocks go back count as alike. Others compare by instant: 09:00 at +09:00 equals 00:00
    // UTC.
    return local ? a->date() == b->date() && a->time() == b->time() : *a == *b;
}

// Absent and empty lists differ here, as null and [] do in the stored form. Order matters too: the
// same items rearranged are a change.
bool sameSubtasks(const std::optional<QList<SubTask>> &a, const std::optional<QList<SubTask>> &b)
{
    if (!a || !b)
        return !a && !b;
    // Given both ends, std::equal also returns false for lists of different length, so no separate
    // size check is needed.
    return std::equal(a->cbegin(), a->cend(), b->cbegin(), b->cend(), [](const SubTask &x, const SubTask &y) {
        return x.id == y.id && x.title == y.title && x.isCompleted == y.isCompleted;
    });
}

} // namespace

// isEnriching is deliberately not compared: tasks differing only in that flag have the same stored
// form. Code that must notice the flag has to compare it itself. A field added to toJson() must be
// added here, or its changes go unnoticed.
bool TaskItem::sameStoredFields(const TaskItem &o) const
{
    return id == o.id && rawText == o.rawText && displayText == o.displayText && details == o.details
        && priority == o.priority && category == o.category && sameWritten(deadline, o.deadline) && dDay == o.dDay
        && needsClarification == o.needsClarification && clarificationHint == o.clarificationHint
        && isCompleted == o.isCompleted && lineIndex == o.lineIndex && url == o.url && urlInfo == o.urlInfo
        && sameWritten(alarmDateTime, o.alarmDateTime) && sameSubtasks(subtasks, o.subtasks)
        && enrichedInfo == o.enrichedInfo && sourceUrl == o.sourceUrl && sameWritten(enrichedAt, o.enrichedAt)
        && imagePath == o.imagePath;
}

// Keeps the order of the array, but skipped elements leave no gap, so a position in the result
// need not be the position in the array.
QList<TaskItem> TaskItem::listFromJson(const QJsonArray &array)
{
    QList<TaskItem> tasks;
    tasks.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        if (std::optional<TaskItem> task = fromJson(element.toObject()))
            tasks.append(std::move(*task));
    }
    return tasks;
}

QJsonArray TaskItem::listToJson(const QList<TaskItem> &tasks)
{
    QJsonArray array;
    for (const TaskItem &task : tasks)
        array.append(task.toJson());
    return array;
}

// Starts from a full copy, so whatever Changes cannot name, such as id, isCompleted, lineIndex and
// imagePath, carries over. Nothing is recomputed: a new deadline leaves dDay as it was unless the
// caller sets both.
TaskItem TaskItem::copyWith(const Changes &changes) const
{
    TaskItem copy = *this;
    // One generic lambda serves plain, std::optional and SharedOptional fields. Assigning to a
    // SharedOptional puts a new box in the copy, so the original task, which shared the old one,
    // keeps its value. An empty string counts as a change and is set.
    const auto apply = [](auto &field, const auto &change) {
        if (change)
            field = *change;
    };
    apply(copy.rawText, changes.rawText);
    apply(copy.displayText, changes.displayText);
    apply(copy.details, changes.details);
    apply(copy.priority, changes.priority);
    apply(copy.category, changes.category);
    apply(copy.deadline, changes.deadline);
    apply(copy.dDay, changes.dDay);
    apply(copy.url, changes.url);
    apply(copy.urlInfo, changes.urlInfo);
    apply(copy.subtasks, changes.subtasks);
    apply(copy.enrichedInfo, changes.enrichedInfo);
    apply(copy.sourceUrl, changes.sourceUrl);
    apply(copy.enrichedAt, changes.enrichedAt);
    apply(copy.isEnriching, changes.isEnriching);
    return copy;
}

std::optional<QString> TaskItem::dDayText() const
{
    if (!dDay)
        return std::nullopt;
    // The sign in the label is the reverse of the stored one: 3 days ahead gives "D-3", while -2
    // prints as "-2", loses its minus and becomes "D+2".
    if (*dDay == 0)
        return QStringLiteral("D-DAY");
    if (*dDay > 0)
        return QStringLiteral("D-") + QString::number(*dDay);
    // Written as a negation of the digits so the smallest 64-bit value has a text too.
    return QStringLiteral("D+") + QString::number(*dDay).mid(1);
}

// For "  • - title" the first loop stops at index 2, on the bullet, and the second runs on to
// index 6, leaving "title". A text made only of bullets and blanks after a bullet comes out empty.
QString TaskItem::cleanDisplayText() const
{
    // Bullets typed with blanks between them ("• - title") are one prefix:
    // a title never starts with a stray "-".
    const QStringView text(displayText);
    qsizetype i = 0;
    while (i < text.size() && TextSpace::isPatternSpace(text[i].unicode()))
        ++i;
    // The size test comes first, so an empty or all-blank text is returned unchanged and never
    // indexed past its end.
    if (i == text.size() || !isBullet(text[i].unicode()))
        return displayText;  // no bullet: leading blanks stay as they are
    while (i < text.size()
           && (isBullet(text[i].unicode()) || TextSpace::isPatternSpace(text[i].unicode())))
        ++i;
    return text.sliced(i).toString();
}

// Either a non-empty text or at least one checklist item is enough. A sourceUrl or enrichedAt
// alone does not count.
bool TaskItem::hasEnrichment() const
{
    return (enrichedInfo && !enrichedInfo->isEmpty()) || hasSubtasks();
}

// Being const, this reads through SharedOptional's const access, so asking does not make a private
// copy of the shared list.
bool TaskItem::hasSubtasks() const
{
    return subtasks && !subtasks->isEmpty();
}

// Returns 0 both without a list and with nothing ticked; hasSubtasks() tells the two apart.
int TaskItem::subtasksDone() const
{
    if (!subtasks)
        return 0;
    return int(std::count_if(subtasks->cbegin(), subtasks->cend(),
                             [](const SubTask &item) { return item.isCompleted; }));
}

// Looks only at whether a path is recorded, not at whether a file exists there.
bool TaskItem::hasImage() const
{
    return imagePath && !imagePath->isEmpty();
}
