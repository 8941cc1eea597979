/*
 * Reads and writes the entries of the calendar store, singly and as a JSON list. fromJson refuses
 * an entry only for its priority or category and fills other gaps with defaults. Both list readers
 * build on it and differ in how they take a refusal: decodeList gives up the whole list, while
 * decodeEntries keeps the good entries and reports the rest.
 */
#include "models/calendar_event.h"

#include "models/model_json.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>

std::optional<CalendarEvent> CalendarEvent::fromJson(const QJsonObject &json)
{
    using namespace ModelJson;
    const Field<int> priority = readIndex(json.value(QLatin1String("priority")), kTaskPriorityCount);
    const Field<int> category = readIndex(json.value(QLatin1String("category")), kTaskCategoryCount);
    // Must come before the casts below, which would turn any number into an enum value without a
    // check.
    if (priority.wrongKind || category.wrongKind)
        return std::nullopt;

    // Shared by both dates, so an entry that lacks them gets the same time twice.
    const QDateTime now = Clock::now();
    CalendarEvent event;
    event.id = safeStr(json.value(QLatin1String("id"))).value_or(QString());
    event.taskDisplayText = safeStr(json.value(QLatin1String("taskDisplayText"))).value_or(QString());
    event.taskRawText = safeStr(json.value(QLatin1String("taskRawText"))).value_or(QString());
    // Reached without a value only when none was given, which is no error and takes the default.
    event.priority = TaskPriority(priority.value.value_or(int(TaskPriority::unclear)));
    event.category = TaskCategory(category.value.value_or(int(TaskCategory::general)));
    event.date = readDateTime(json.value(QLatin1String("date"))).value_or(now);
    event.createdAt = readDateTime(json.value(QLatin1String("createdAt"))).value_or(now);
    return event;
}

QJsonObject CalendarEvent::toJson() const
{
    // Priority and category are stored as their numbers, so reordering either enumeration would
    // change the meaning of entries already stored.
    return QJsonObject{
        {QLatin1String("id"), id},
        {QLatin1String("taskDisplayText"), taskDisplayText},
        {QLatin1String("taskRawText"), taskRawText},
        {QLatin1String("priority"), int(priority)},
        {QLatin1String("category"), int(category)},
        {QLatin1String("date"), ModelJson::writeDateTime(date)},
        {QLatin1String("createdAt"), ModelJson::writeDateTime(createdAt)},
    };
}

QString CalendarEvent::encodeList(const QList<CalendarEvent> &events)
{
    QJsonArray array;
    for (const CalendarEvent &event : events)
        array.append(event.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

std::optional<QList<CalendarEvent>> CalendarEvent::decodeList(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // "[]" gives a present, empty list; "{}" is valid JSON but gives no list.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    const QJsonArray array = doc.array();
    QList<CalendarEvent> events;
    events.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::nullopt;
        std::optional<CalendarEvent> event = fromJson(element.toObject());
        if (!event)
            return std::nullopt;
        events.append(std::move(*event));
    }
    return events;
}

CalendarEventEntries CalendarEvent::decodeEntries(const QString &text)
{
    CalendarEventEntries out;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return out;
    // Set before any entry is read, so a list whose entries are all skipped still counts as
    // readable, unlike text that is no list.
    out.readable = true;
    const QJsonArray array = doc.array();
    out.events.reserve(array.size());
    // The index counts positions in the stored list, from 0, not the entries kept: for a good
    // entry, the number 7 and another good entry, two events result and the note reads "entry 1:
    // not an object".
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        // Both failures end as an absent event, so the note below asks isObject() again to tell
        // them apart. Its other wording relies on fromJson having no further reason to refuse; a
        // new one there needs a new text here.
        std::optional<CalendarEvent> event = element.isObject() ? fromJson(element.toObject()) : std::nullopt;
        if (event)
            out.events.append(std::move(*event));
        else
            out.skipped.append(QStringLiteral("entry %1: ").arg(i)
                               + (element.isObject() ? QStringLiteral("bad priority or category") : QStringLiteral("not an object")));
    }
    return out;
}
