#pragma once

#include "models/google_event.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The texts and tests of Google Calendar events that involve no I/O.
namespace CalendarEventRules {

// "YYYY-MM-DD".
QString dateText(const QDate &date);
// An instant in UTC as ISO 8601 with milliseconds and "Z".
QString utcText(const QDateTime &instant);
// "ZarvoTaskKey:" and the base64url of "<trimmed raw text>|YYYY-MM-DD".
QString taskKeyMarker(const QString &rawText, const QDate &date);
// The task a marker was made of: its trimmed raw text and date; absent
// when the text is no task marker.
struct MarkedTask
{
    QString rawText;
    QDate date;
};
std::optional<MarkedTask> taskOfMarker(const QString &marker);
// The task marker an event carries (its private property, else the first
// one in its description); empty when it carries none.
QString markerIn(const QJsonObject &event);
// The marker of an event map: its own, else the first in its description.
QString markerOf(const GoogleEvent &event);
// The description of a task's event.
QString taskDescription(const QString &marker, const QString &rawText);
// A task's all-day event on `date` (to the next date), carrying its marker.
QJsonObject taskEventBody(const QString &marker, const QString &rawText, const QString &displayText, const QDate &date);
// A task the automatic sync sends: its own memo line names a date.
bool rawTextNamesDate(const QString &rawText);

// One listed event as the event map; `display` turns a start instant into
// the wall-clock value shown.
GoogleEvent toEventMap(const QJsonObject &event, const std::function<QDateTime(const QDateTime &)> &display);

// Whether a listed event's summary matches the title a delete asks for.
bool titleMatches(const QString &summary, const QString &needle);
// Whether a listed event starts on `day` (an event without a start passes).
bool startsOn(const QJsonObject &event, const QDate &day);

} // namespace CalendarEventRules
