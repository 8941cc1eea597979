/*
 * Carries the fields a user set on a task through merging, application and JSON. An absent
 * optional means untouched, so a merge skips it and the JSON leaves it out. TaskUserEditJson does
 * the same for a page's map, with one nested object for each key.
 */
#include "models/task_user_edit.h"

#include "models/model_json.h"

// Merges one way: a value in later wins and an absent one leaves ours, so a merge can replace a
// field but not clear it. An empty string is still a value and does overwrite.
void TaskUserEdit::takeFrom(const TaskUserEdit &later)
{
    if (later.details)
        details = later.details;
    if (later.priority)
        priority = later.priority;
    if (later.category)
        category = later.category;
    if (later.deadline)
        deadline = later.deadline;
    if (later.url)
        url = later.url;
    if (later.urlInfo)
        urlInfo = later.urlInfo;
    if (later.alarmDateTime)
        alarmDateTime = later.alarmDateTime;
}

TaskItem TaskUserEdit::appliedTo(const TaskItem &task, const QDate &today) const
{
    TaskItem::Changes c;
    c.details = details;
    c.priority = priority;
    c.category = category;
    c.url = url;
    c.urlInfo = urlInfo;
    if (deadline) {
        c.deadline = deadline;
        // Counted in calendar days, whatever the time: with today 10 May, a deadline on 13 May at
        // 18:00 gives 3 and one on 8 May gives -2.
        c.dDay = today.daysTo(deadline->date());
    }
    TaskItem out = task.copyWith(c);
    if (alarmDateTime)
        out.alarmDateTime = alarmDateTime;
    return out;
}

std::optional<TaskUserEdit> TaskUserEdit::fromJson(const QJsonObject &json)
{
    using namespace ModelJson;
    TaskUserEdit edit;
    const auto text = [&json](const char *key) { return readText(json.value(QLatin1String(key))).value; };
    edit.details = text("details");
    edit.url = text("url");
    edit.urlInfo = text("urlInfo");
    // toJson stores the enum as its number, so renumbering the enumerators would change what saved
    // records mean.
    if (const Field<int> p = readIndex(json.value(QLatin1String("priority")), kTaskPriorityCount); p.value)
        edit.priority = TaskPriority(*p.value);
    if (const Field<int> c = readIndex(json.value(QLatin1String("category")), kTaskCategoryCount); c.value)
        edit.category = TaskCategory(*c.value);
    edit.deadline = readDateTime(json.value(QLatin1String("deadline")));
    edit.alarmDateTime = readDateTime(json.value(QLatin1String("alarmDateTime")));
    if (edit.isEmpty())
        return std::nullopt;
    return edit;
}

QJsonObject TaskUserEdit::toJson() const
{
    QJsonObject json;
    if (details)
        json.insert(QLatin1String("details"), *details);
    if (priority)
        json.insert(QLatin1String("priority"), int(*priority));
    if (category)
        json.insert(QLatin1String("category"), int(*category));
    if (deadline)
        json.insert(QLatin1String("deadline"), ModelJson::writeDateTime(*deadline));
    if (url)
        json.insert(QLatin1String("url"), *url);
    if (urlInfo)
        json.insert(QLatin1String("urlInfo"), *urlInfo);
    if (alarmDateTime)
        json.insert(QLatin1String("alarmDateTime"), ModelJson::writeDateTime(*alarmDateTime));
    return json;
}

namespace TaskUserEditJson {

TaskUserEdits read(const QJsonValue &value)
{
    TaskUserEdits edits;
    // A value that is not an object becomes an empty one here, and the result is an empty map.
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key().isEmpty() || !it.value().isObject())
            continue;
        if (std::optional<TaskUserEdit> edit = TaskUserEdit::fromJson(it.value().toObject()))
            edits.insert(it.key(), *edit);
    }
    return edits;
}

QJsonObject write(const TaskUserEdits &edits)
{
    QJsonObject object;
    // An edit with no fields is written as an empty object, which read drops, so such an entry
    // does not survive a round trip.
    for (auto it = edits.cbegin(); it != edits.cend(); ++it)
        object.insert(it.key(), it->toJson());
    return object;
}

} // namespace TaskUserEditJson
