/*
 * Ties tasks to Google Calendar events through a marker that encodes the task's text and date.
 * taskKeyMarker builds it, taskEventBody writes it into the event twice, markerIn and markerOf
 * find it again in an event that was read, and taskOfMarker turns it back into text and date. The
 * rest reads event JSON into a GoogleEvent and tests titles, days and raw texts. Nothing is kept
 * between calls but constant patterns.
 */
#include "services/calendar/calendar_event_rules.h"

#include "models/model_json.h"

#include <QRegularExpression>

namespace CalendarEventRules {

QString dateText(const QDate &date)
{
    // Written by hand for the years of four digits: the locale's formatter
    // cost most of a task's marker, and a pass makes one per task.
    int y = 0;
    int m = 0;
    int d = 0;
    date.getDate(&y, &m, &d);
    // Other years go through Qt's formatter, and an invalid date comes out as an empty string.
    if (!date.isValid() || y < 1000 || y > 9999)
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    const char16_t text[10] = {char16_t(u'0' + y / 1000),     char16_t(u'0' + y / 100 % 10), char16_t(u'0' + y / 10 % 10),
                               char16_t(u'0' + y % 10),       u'-',
                               char16_t(u'0' + m / 10),       char16_t(u'0' + m % 10),       u'-',
                               char16_t(u'0' + d / 10),       char16_t(u'0' + d % 10)};
    // The array has no terminating zero, so the length is passed; QString copies the characters
    // out of the local array.
    return QString(reinterpret_cast<const QChar *>(text), 10);
}

QString utcText(const QDateTime &instant)
{
    // An instant of 09:00 at +09:00 is written as 00:00:00.000 with a Z, so equal instants give
    // equal texts whatever their zone.
    return instant.toUTC().toString(Qt::ISODateWithMs);
}

QString taskKeyMarker(const QString &rawText, const QDate &date)
{
    // Trimming makes the marker independent of blanks around the line, so taskOfMarker returns the
    // trimmed text. The URL-safe alphabet with its = padding is what markerInText's pattern
    // accepts; the two must change together.
    const QByteArray key = (rawText.trimmed() + QLatin1Char('|') + dateText(date)).toUtf8();
    return QStringLiteral("ZarvoTaskKey:") + QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<MarkedTask> taskOfMarker(const QString &marker)
{
    static const QString prefix = QStringLiteral("ZarvoTaskKey:");
    if (!marker.startsWith(prefix))
        return std::nullopt;
    // Without the abort flag Qt skips illegal characters, and a damaged marker would decode to
    // some other text.
    const auto decoded = QByteArray::fromBase64Encoding(marker.mid(prefix.size()).toLatin1(),
                                                        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QString text = QString::fromUtf8(*decoded);
    // The date is the last field: a raw text may hold "|" itself.
    const qsizetype bar = text.lastIndexOf(QLatin1Char('|'));
    if (bar < 0)
        return std::nullopt;
    const QDate date = QDate::fromString(text.mid(bar + 1), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    // For "a|b|2026-03-21" the last bar splits off the date and leaves "a|b" as the text.
    return MarkedTask{text.left(bar), date};
}

namespace {

// The whole marker and nothing after it: a contained-text test would let
// one task's marker stand for another whose marker begins the same.
QString markerInText(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("ZarvoTaskKey:[A-Za-z0-9_=-]+"));
    // The match ends at the line break taskDescription puts after the marker. The first match
    // wins, and the marker stands before the raw text, so a marker typed in the task itself is not
    // taken for it.
    const QRegularExpressionMatch m = pattern.match(text);
    return m.hasMatch() ? m.captured(0) : QString();
}

} // namespace

QString markerOf(const GoogleEvent &event)
{
    return event.taskKey.isEmpty() ? markerInText(event.description) : event.taskKey;
}

QString markerIn(const QJsonObject &event)
{
    // A missing level reads as an empty object, so an event without the property ends in an empty
    // string and falls through to the description.
    const QString own = event.value(QStringLiteral("extendedProperties"))
                            .toObject()
                            .value(QStringLiteral("private"))
                            .toObject()
                            .value(QStringLiteral("zarvoTaskKey"))
                            .toString();
    if (!own.isEmpty())
        return own;
    return markerInText(event.value(QStringLiteral("description")).toString());
}

QString taskDescription(const QString &marker, const QString &rawText)
{
    return QStringLiteral("From Zarvo AI Scheduler\n") + marker + QLatin1Char('\n') + rawText;
}

QJsonObject taskEventBody(const QString &marker, const QString &rawText, const QString &displayText, const QDate &date)
{
    QJsonObject body;
    body.insert(QStringLiteral("summary"), displayText);
    body.insert(QStringLiteral("description"), taskDescription(marker, rawText));
    // A start with "date" and no "dateTime" makes the event all-day, which is also how toEventMap
    // recognises one. The end date is exclusive: a task on March 31 ends on April 1.
    body.insert(QStringLiteral("start"), QJsonObject{{QStringLiteral("date"), dateText(date)}});
    // The next calendar date: local midnight plus a day's seconds falls on
    // the same date when a DST change makes the day 25 hours long.
    body.insert(QStringLiteral("end"), QJsonObject{{QStringLiteral("date"), dateText(date.addDays(1))}});
    // The marker also as a private property: a description the user edits
    // cannot make the task look unsent.
    const QJsonObject privateProps{{QStringLiteral("zarvoTaskKey"), marker}};
    body.insert(QStringLiteral("extendedProperties"), QJsonObject{{QStringLiteral("private"), privateProps}});
    return body;
}

bool rawTextNamesDate(const QString &rawText)
{
    // Digits are ASCII here: a full-width digit is no date the parser reads.
    static const QRegularExpression pattern(
        QStringLiteral("([0-9]{1,2}[/.][0-9]{1,2})|([0-9]{1,2}월[\\s\\x{3000}]*[0-9]{1,2}일?)|(D-?[0-9]+)"
                       "|([0-9]{4}[/.-][0-9]{1,2}[/.-][0-9]{1,2})|(내일|다음주|next week|tomorrow)"),
        QRegularExpression::CaseInsensitiveOption);
    // The search finds a date's shape anywhere in the text; whether such a month or day exists is
    // not checked.
    return pattern.match(rawText).hasMatch();
}

namespace {

std::optional<QDateTime> startInstant(const QJsonObject &start)
{
    const QJsonValue dt = start.value(QStringLiteral("dateTime"));
    if (!dt.isString())
        return std::nullopt;
    return ModelJson::parseDateTime(dt.toString());
}

std::optional<QDate> startDate(const QJsonObject &start)
{
    const QJsonValue d = start.value(QStringLiteral("date"));
    if (!d.isString())
        return std::nullopt;
    const QDate date = QDate::fromString(d.toString(), QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

} // namespace

GoogleEvent toEventMap(const QJsonObject &event, const std::function<QDateTime(const QDateTime &)> &display)
{
    GoogleEvent e;
    const QJsonValue summary = event.value(QStringLiteral("summary"));
    // Only a missing or non-string summary gets the placeholder; an empty string stays empty.
    e.title = summary.isString() ? summary.toString() : QStringLiteral("Untitled");
    e.description = event.value(QStringLiteral("description")).toString();
    e.googleEventId = event.value(QStringLiteral("id")).toString();
    e.taskKey = markerIn(event);
    const QJsonObject start = event.value(QStringLiteral("start")).toObject();
    e.isAllDay = start.contains(QStringLiteral("date")) && !start.contains(QStringLiteral("dateTime"));
    // Only a timed start passes through display. An all-day date is a calendar day, not an
    // instant, and converting its midnight to another zone could move it to the day before. With
    // neither readable, the date is left unset and markDays skips the event.
    if (const auto instant = startInstant(start))
        e.date = display(*instant);
    else if (const auto day = startDate(start))
        e.date = QDateTime(*day, QTime(0, 0));
    return e;
}

bool titleMatches(const QString &summary, const QString &needle)
{
    const QString t = summary.toLower();
    // Only the summary is lowered here, so the needle must already be lower case. Either text may
    // hold the other: "meeting" matches "Team Meeting", and "meeting at 3" matches "Meeting". An
    // empty summary is contained in any needle, hence the guard.
    return t.contains(needle) || (!t.isEmpty() && needle.contains(t));
}

bool startsOn(const QJsonObject &event, const QDate &day)
{
    const QJsonObject start = event.value(QStringLiteral("start")).toObject();
    if (const auto instant = startInstant(start))
        return instant->toLocalTime().date() == day;
    if (const auto date = startDate(start))
        return *date == day;
    // An event whose start cannot be read is not ruled out by its day.
    return true;
}

} // namespace CalendarEventRules
