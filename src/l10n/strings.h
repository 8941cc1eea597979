#pragma once

#include <QString>

// The app's language; stored by name ("en", "ko"). English is the default.
enum class AppLocale { en, ko };

QString appLocaleName(AppLocale locale);

// Labels that several screens share. Everything else picks its text inline
// by the locale where it is shown.
struct S
{
    AppLocale locale = AppLocale::en;

    bool isKo() const { return locale == AppLocale::ko; }
    QString pick(const char *ko, const char *en) const;

    QString priorityUrgent() const;
    QString priorityDeadline() const;
    QString priorityToday() const;
    QString priorityScheduled() const;
    QString prioritySomeday() const;
    QString priorityUnclear() const;
    QString itemsDetected(int n) const;
    QString cycleActive(int n) const;
};
