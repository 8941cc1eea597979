/*
 * Decides which zone calendar events are written in and how their instants are shown. Resolving an
 * id falls through the manual choice, the cached result, the system's id and the local offset,
 * while _toDisplayTime looks at the manual choice alone and otherwise uses local time.
 * setManualTimeZone ties the two together: a changed choice drops the cached id, so the next
 * resolve starts over.
 */
#include "services/calendar/calendar_time_zone.h"

#include "utils/clock.h"
#include "utils/log.h"

#include <QTimeZone>

namespace {
const char kTag[] = "GoogleCal";
}

CalendarTimeZone::CalendarTimeZone()
    : systemZoneId([]() -> std::optional<QString> {
        const QByteArray id = QTimeZone::systemTimeZoneId();
        if (id.isEmpty())
            return std::nullopt;
        return QString::fromUtf8(id);
    })
    , localOffsetSecs([] { return Clock::now().toLocalTime().offsetFromUtc(); })
{
}

void CalendarTimeZone::setManualTimeZone(const std::optional<QString> &zoneId)
{
    std::optional<QString> manual = zoneId;
    if (manual && (manual->isEmpty() || *manual == QLatin1String("auto")))
        manual.reset();
    // "" and "auto" have become none by now, so going from none to "auto" counts as no change and
    // keeps the cached zone.
    if (manual == _manualTimeZone)
        return;
    _manualTimeZone = manual;
    _resolvedTimeZone.reset();
}

QString CalendarTimeZone::zoneFromOffset(int offsetSecs)
{
    // 32400 s gives 540 minutes, then 9 hours and "Etc/GMT-9"; 19800 s gives 330 minutes, which
    // leaves 30 over a whole hour, so "UTC".
    const int minutes = offsetSecs / 60;
    if (minutes == 0 || minutes % 60 != 0)
        return QStringLiteral("UTC");
    const int hours = minutes / 60;
    // IANA's Etc zones carry the inverted sign.
    return hours > 0 ? QStringLiteral("Etc/GMT-") + QString::number(hours)
                     : QStringLiteral("Etc/GMT+") + QString::number(-hours);
}

QString CalendarTimeZone::_resolveUserIanaTimeZone()
{
    if (_manualTimeZone && !_manualTimeZone->isEmpty())
        return *_manualTimeZone;
    if (_resolvedTimeZone && !_resolvedTimeZone->isEmpty())
        return *_resolvedTimeZone;
    std::optional<QString> system;
    try {
        system = systemZoneId ? systemZoneId() : std::nullopt;
        if (!system || system->isEmpty())
            zlog(kTag, QStringLiteral("getLocalTimezone failed, fallback to offset: no zone id"));
    } catch (const std::exception &e) {
        zlog(kTag, QStringLiteral("getLocalTimezone failed, fallback to offset: ") + QString::fromUtf8(e.what()));
        system.reset();
    }
    // Whichever branch fills it, the result is kept until the manual choice changes, so the system
    // is asked once per choice.
    if (system && !system->isEmpty())
        _resolvedTimeZone = *system;
    else
        _resolvedTimeZone = zoneFromOffset(localOffsetSecs ? localOffsetSecs() : 0);
    return *_resolvedTimeZone;
}

void CalendarTimeZone::_ensureTzDb()
{
    // QTimeZone reads the system's tzdata on demand; this only touches it
    // once so that a missing database is logged at first use.
    if (_tzDbReady)
        return;
    // Set before the check, so a missing database is logged once per object and not at every
    // conversion.
    _tzDbReady = true;
    if (!QTimeZone(QByteArrayLiteral("Etc/GMT-1")).isValid())
        zlog(kTag, QStringLiteral("the IANA time-zone database is not available"));
}

QDateTime CalendarTimeZone::_wallClockInTz(const QDateTime &value, const QString &zoneId)
{
    _ensureTzDb();
    const QTimeZone zone(zoneId.toUtf8());
    if (!zone.isValid()) {
        zlog(kTag, QStringLiteral("tz \"") + zoneId + QStringLiteral("\" resolve failed, using OS local: unknown zone"));
        return value;
    }
    // The digits are kept and only their zone changes: 14:30:45 becomes 14:30:00 on zoneId's
    // clock, with seconds dropped.
    const QTime t = value.time();
    return QDateTime(value.date(), QTime(t.hour(), t.minute()), zone);
}

QDateTime CalendarTimeZone::_toDisplayTime(const QDateTime &instant)
{
    if (!_manualTimeZone)
        return instant.toLocalTime();
    _ensureTzDb();
    const QTimeZone zone(_manualTimeZone->toUtf8());
    if (!zone.isValid())
        return instant.toLocalTime();
    // The wall clock of the manual zone, as a local date-time value.
    const QDateTime there = instant.toTimeZone(zone);
    // 12:00 UTC under a manual Asia/Tokyo becomes 21:00 marked as local time. That is right for
    // display, but converting it back to UTC gives another instant wherever the local zone
    // differs.
    return QDateTime(there.date(), there.time());
}
