#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The zone in which calendar events are created and shown: the user's
// manual choice, else the operating system's IANA zone, else a zone made
// from the local UTC offset. Zones come from the IANA database (tzdata)
// through QTimeZone.
class CalendarTimeZone
{
public:
    CalendarTimeZone();

    // None, "" and "auto" mean automatic. A change clears the cached resolution.
    void setManualTimeZone(const std::optional<QString> &zoneId);
    std::optional<QString> manualTimeZone() const { return _manualTimeZone; }
    std::optional<QString> resolvedTimeZone() const { return _resolvedTimeZone; }

    QString _resolveUserIanaTimeZone();
    // The instant at which `zoneId`'s clock shows value's date, hour and
    // minute; an unknown zone gives the value read in the local zone.
    QDateTime _wallClockInTz(const QDateTime &value, const QString &zoneId);
    // An instant as the wall-clock time of the manual zone, else local.
    QDateTime _toDisplayTime(const QDateTime &instant);
    void _ensureTzDb();

    // "Etc/GMT-9" for UTC+9, "Etc/GMT+5" for UTC-5, "UTC" for zero or an
    // offset that is not whole hours.
    static QString zoneFromOffset(int offsetSecs);

    // Where the system's zone id and the local offset come from (tests
    // replace them).
    std::function<std::optional<QString>()> systemZoneId;
    std::function<int()> localOffsetSecs;

private:
    std::optional<QString> _manualTimeZone;
    std::optional<QString> _resolvedTimeZone;
    bool _tzDbReady = false;
};
