/*
 * Keeps repeating tasks as JSON text and works out when a task runs next. Reading fills in
 * defaults for what is missing but refuses numbers, flags and enum values of the wrong kind with a
 * CycleReadError, which ends the reading of the whole list. calculateNextRun either adds an
 * interval to the start time or looks for a local time of day, on a given weekday if need be. It
 * only returns the time: nextRunAt changes when that result is passed through copyWith.
 */
#include "models/cycle_task.h"

#include "l10n/strings.h"
#include "models/model_json.h"
#include "utils/clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <array>

namespace {

constexpr qint64 kDaySecs = 86'400;

[[noreturn]] void refuse(const char *key)
{
    throw CycleReadError(std::string("unreadable cycle field \"") + key + '"');
}

// Separates a value of the wrong kind, which throws, from one that is simply not there, so the
// value_or defaults in fromJson never hide a damaged field.
template<typename T>
std::optional<T> typed(const ModelJson::Field<T> &field, const char *key)
{
    if (field.wrongKind)
        refuse(key);
    return field.value;
}

// Dates are treated more gently than numbers: when readDateTime yields nothing the date is just
// absent, and the cycle is still read.
std::optional<QDateTime> localDateTime(const QJsonValue &value)
{
    const std::optional<QDateTime> parsed = ModelJson::readDateTime(value);
    if (!parsed)
        return std::nullopt;
    return parsed->toLocalTime();
}

QJsonValue orNull(const std::optional<QString> &v)
{
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

QJsonValue orNull(const std::optional<QDateTime> &v)
{
    return v ? QJsonValue(ModelJson::writeDateTime(*v)) : QJsonValue(QJsonValue::Null);
}

template<typename T>
QJsonValue orNullNumber(const std::optional<T> &v)
{
    return v ? QJsonValue(static_cast<qint64>(*v)) : QJsonValue(QJsonValue::Null);
}

// `date` at hour:minute, carrying overflow into the next units as a
// calendar does (25:00 is 01:00 of the next day).
QDateTime atTimeOfDay(const QDate &date, qint64 hour, qint64 minute)
{
    // Far-off values would leave the calendar's range; they read as 09:00.
    constexpr qint64 kLimit = 1'000'000;
    // One value out of range resets both, so a sound hour next to a far-off minute is dropped too.
    if (hour < -kLimit || hour > kLimit || minute < -kLimit * 60 || minute > kLimit * 60) {
        hour = 9;
        minute = 0;
    }
    // Works in whole minutes: 25:30 is 1530, which splits into 1 day and 90 minutes, so 01:30 on
    // the next day.
    const qint64 total = hour * 60 + minute;
    qint64 days = total / 1440;
    qint64 rest = total % 1440;
    // Integer division rounds toward zero, so a negative total leaves a negative rest. For -1:00
    // the total is -60, giving 0 days and -60; the correction makes that 23:00 on the day before.
    if (rest < 0) {
        rest += 1440;
        --days;
    }
    return QDateTime(date.addDays(days), QTime(int(rest / 60), int(rest % 60)));
}

// The empty first element lets the day number, 1 for Monday to 7 for Sunday as in
// QDate::dayOfWeek, serve as the index. The macro only marks the words for translation;
// weekDayName looks them up, and must do so under the same "CycleTask" context.
const std::array<const char *, 8> kDays{"",
                                       QT_TRANSLATE_NOOP("CycleTask", "Mon"),
                                       QT_TRANSLATE_NOOP("CycleTask", "Tue"),
                                       QT_TRANSLATE_NOOP("CycleTask", "Wed"),
                                       QT_TRANSLATE_NOOP("CycleTask", "Thu"),
                                       QT_TRANSLATE_NOOP("CycleTask", "Fri"),
                                       QT_TRANSLATE_NOOP("CycleTask", "Sat"),
                                       QT_TRANSLATE_NOOP("CycleTask", "Sun")};

} // namespace

// Everything not passed in, such as weekDay, intervalMinutes and nextRunAt, keeps its member
// default; no next run is worked out here.
CycleTask CycleTask::make(QString id, QString name, QString prompt, CycleFrequency frequency, qint64 intervalHours,
                          std::optional<QString> dailyTime)
{
    CycleTask cycle;
    cycle.id = std::move(id);
    cycle.name = std::move(name);
    cycle.prompt = std::move(prompt);
    cycle.frequency = frequency;
    cycle.intervalHours = intervalHours;
    cycle.dailyTime = std::move(dailyTime);
    cycle.createdAt = Clock::now();
    return cycle;
}

// An unset change means "keep", so a field that once had a value cannot be made absent again this
// way.
CycleTask CycleTask::copyWith(const Changes &c) const
{
    CycleTask copy = *this;
    if (c.isActive)
        copy.isActive = *c.isActive;
    if (c.lastRunAt)
        copy.lastRunAt = c.lastRunAt;
    if (c.nextRunAt)
        copy.nextRunAt = c.nextRunAt;
    if (c.lastResult)
        copy.lastResult = c.lastResult;
    if (c.lastSuccess)
        copy.lastSuccess = c.lastSuccess;
    if (c.lastExecutionMs)
        copy.lastExecutionMs = c.lastExecutionMs;
    if (c.lastEngine)
        copy.lastEngine = c.lastEngine;
    return copy;
}

CycleTask CycleTask::fromJson(const QJsonObject &json)
{
    using namespace ModelJson;
    CycleTask c;
    const auto v = [&json](const char *key) { return json.value(QLatin1String(key)); };
    c.id = safeStr(v("id")).value_or(QString());
    c.name = safeStr(v("name")).value_or(QString());
    c.prompt = safeStr(v("prompt")).value_or(QString());
    c.dailyTime = safeStr(v("dailyTime"));
    c.lastResult = safeStr(v("lastResult"));
    c.lastEngine = safeStr(v("lastEngine"));

    // The bounds 4 and 3 are handed over before the cast to the enum, so a new enumerator also
    // needs a higher bound here.
    c.frequency = static_cast<CycleFrequency>(typed(readIndex(v("frequency"), 4), "frequency").value_or(0));
    c.actionType = static_cast<CycleActionType>(typed(readIndex(v("actionType"), 3), "actionType").value_or(0));
    c.intervalHours = typed(readInt(v("intervalHours")), "intervalHours").value_or(1);
    c.intervalMinutes = typed(readInt(v("intervalMinutes")), "intervalMinutes").value_or(60);
    if (const auto day = typed(readInt(v("weekDay")), "weekDay")) {
        // Checked while still 64 bits wide, so that a huge number cannot be narrowed into a day
        // that looks valid.
        if (*day < 1 || *day > 7)
            refuse("weekDay");
        c.weekDay = int(*day);
    }
    c.lastExecutionMs = typed(readInt(v("lastExecutionMs")), "lastExecutionMs");
    c.isActive = typed(readBool(v("isActive")), "isActive").value_or(true);
    c.lastSuccess = typed(readBool(v("lastSuccess")), "lastSuccess");

    c.lastRunAt = localDateTime(v("lastRunAt"));
    c.nextRunAt = localDateTime(v("nextRunAt"));
    c.createdAt = localDateTime(v("createdAt")).value_or(Clock::now());
    return c;
}

QJsonObject CycleTask::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("id"), id);
    json.insert(QStringLiteral("name"), name);
    json.insert(QStringLiteral("prompt"), prompt);
    // Enums are stored as plain numbers, so reordering their enumerators would change the meaning
    // of cycles already saved.
    json.insert(QStringLiteral("frequency"), int(frequency));
    json.insert(QStringLiteral("actionType"), int(actionType));
    json.insert(QStringLiteral("intervalHours"), intervalHours);
    json.insert(QStringLiteral("intervalMinutes"), intervalMinutes);
    json.insert(QStringLiteral("dailyTime"), orNull(dailyTime));
    json.insert(QStringLiteral("weekDay"), orNullNumber(weekDay));
    json.insert(QStringLiteral("isActive"), isActive);
    json.insert(QStringLiteral("lastRunAt"), orNull(lastRunAt));
    json.insert(QStringLiteral("nextRunAt"), orNull(nextRunAt));
    json.insert(QStringLiteral("lastResult"), orNull(lastResult));
    json.insert(QStringLiteral("lastSuccess"), lastSuccess ? QJsonValue(*lastSuccess) : QJsonValue(QJsonValue::Null));
    json.insert(QStringLiteral("lastExecutionMs"), orNullNumber(lastExecutionMs));
    json.insert(QStringLiteral("lastEngine"), orNull(lastEngine));
    json.insert(QStringLiteral("createdAt"), ModelJson::writeDateTime(createdAt));
    return json;
}

QString CycleTask::encodeList(const QList<CycleTask> &cycles)
{
    QJsonArray array;
    for (const CycleTask &c : cycles)
        array.append(c.toJson());
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// All or nothing: one unreadable cycle throws and no partial list is returned. An empty text is
// not a JSON array and throws as well, whereas "[]" gives an empty list, so a caller with nothing
// stored yet must not pass the empty text on.
QList<CycleTask> CycleTask::decodeList(const QString &text)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw CycleReadError("stored cycles are not a JSON array");
    QList<CycleTask> cycles;
    const QJsonArray array = doc.array();
    cycles.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (!item.isObject())
            throw CycleReadError("a stored cycle is not a JSON object");
        cycles.append(fromJson(item.toObject()));
    }
    return cycles;
}

// The interval kinds count elapsed time from the start and do not line up with the clock: two
// hours from 10:20 is 12:20, and an interval of zero or less counts as 1. The daily and weekly
// kinds first build a candidate at the set time on the start's local day, then move it forward in
// steps of 24 hours.
QDateTime CycleTask::calculateNextRun(const std::optional<QDateTime> &fromArg) const
{
    const QDateTime from = fromArg.value_or(Clock::now());
    switch (frequency) {
    case CycleFrequency::everyHour:
        return from.addSecs((intervalHours <= 0 ? 1 : intervalHours) * 3600);
    case CycleFrequency::custom:
        return from.addSecs((intervalMinutes <= 0 ? 1 : intervalMinutes) * 60);
    case CycleFrequency::daily:
    case CycleFrequency::weekly:
        break;
    }

    // "HH:MM" read piece by piece: an hour that is no integer is 9, a
    // missing or unreadable minute is 0.
    const QString time = dailyTime.value_or(QStringLiteral("09:00"));
    const QStringView text(time);
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QStringView hourText = colon < 0 ? text : text.first(colon);
    qint64 hour = 9;
    qint64 minute = 0;
    bool ok = false;
    if (const qint64 h = hourText.toLongLong(&ok); ok)
        hour = h;
    if (colon >= 0) {
        QStringView rest = text.sliced(colon + 1);
        // Anything after a second colon is ignored, so "07:15:30" reads as 07:15.
        const qsizetype next = rest.indexOf(QLatin1Char(':'));
        if (next >= 0)
            rest = rest.first(next);
        if (const qint64 m = rest.toLongLong(&ok); ok)
            minute = m;
    }
    // The set time is local, so the day must be local too: 22:00 UTC on the 3rd is already the 4th
    // at UTC+9, and the UTC date would put the candidate a day early.
    const QDate day = from.timeSpec() == Qt::LocalTime ? from.date() : from.toLocalTime().date();
    QDateTime candidate = atTimeOfDay(day, hour, minute);

    // Strictly later than the start: a daily 09:00 cycle asked at exactly 09:00 gets the next day,
    // not the same moment again.
    if (frequency == CycleFrequency::daily)
        return candidate > from ? candidate : candidate.addSecs(kDaySecs);

    // A day outside 1..7 never reaches here from a read record; in memory it
    // counts as Monday so that the search always ends.
    int target = weekDay.value_or(1);
    if (target < 1 || target > 7)
        target = 1;
    // The search steps 24 elapsed hours at a time. Away from midnight a DST
    // change cannot move a step onto another date, so the step that lands
    // on the target day is found by date arithmetic; near midnight each
    // step is taken as it comes.
    constexpr qint64 kDayMs = kDaySecs * 1000;
    const qint64 behind = candidate.msecsTo(from);
    // Rounds up to the number of whole steps needed to catch up with the start. With a candidate
    // at 09:00 and a start at 10:00 the same day, one hour behind gives 1 step.
    qint64 skip = behind > 0 ? (behind + kDayMs - 1) / kDayMs : 0;
    const QTime wall = candidate.time();
    // A one-hour clock change turns 09:00 into 08:00 or 10:00 on the same date, but could push
    // 23:30 to 00:30 on the next one.
    if (wall >= QTime(3, 0) && wall < QTime(21, 0)) {
        const int weekday = candidate.date().addDays(skip).dayOfWeek();
        // Adding 7 keeps the remainder from going negative. If one step lands on a Thursday (4)
        // and the target is Monday (1), (1 - 4 + 7) % 7 is 4, so 5 steps in all.
        skip += (target - weekday + 7) % 7;
        return candidate.addSecs(skip * kDaySecs);
    }
    // Jumps to two steps short of the start and leaves the rest to the loop, which checks real
    // dates. Without the jump, an hour such as -1000000, which atTimeOfDay still accepts, would
    // take over 41,000 turns.
    if (skip > 2)
        candidate = candidate.addSecs((skip - 2) * kDaySecs);
    while (candidate.date().dayOfWeek() != target || candidate < from)
        candidate = candidate.addSecs(kDaySecs);
    return candidate;
}

// A day outside 1 to 7 gives an empty text instead of reading past the table or showing its filler
// element.
QString CycleTask::weekDayName(int day, const S &s)
{
    return day >= 1 && day <= 7 ? s.tx("CycleTask", kDays[day]) : QString();
}

QString CycleTask::frequencyLabel(const S &s) const
{
    const QString time = dailyTime.value_or(QStringLiteral("09:00"));
    switch (frequency) {
    case CycleFrequency::everyHour:
        return s.tx("CycleTask", "Every %1h").arg(intervalHours);
    case CycleFrequency::daily:
        return s.tx("CycleTask", "Daily %1").arg(time);
    case CycleFrequency::weekly: {
        const int day = weekDay.value_or(1);
        // Both values go into one arg call, which fills the places in a single pass, so a "%1"
        // inside the stored time text is not taken for a placeholder.
        return s.tx("CycleTask", "%1 %2", "weekly: day, time").arg(weekDayName(day, s), time);
    }
    case CycleFrequency::custom:
        if (intervalMinutes < 60)
            return s.tx("CycleTask", "Every %1m").arg(intervalMinutes);
        // From 60 minutes on, both parts are shown: 90 gives "Every 1h 30m" and 120 gives "Every
        // 2h 0m".
        return s.tx("CycleTask", "Every %1h %2m").arg(intervalMinutes / 60).arg(intervalMinutes % 60);
    }
    return {};
}

QString CycleTask::frequencyLabelKo() const
{
    return frequencyLabel(S::of(true));
}

QString CycleTask::frequencyLabelEn() const
{
    return frequencyLabel(S::of(false));
}
