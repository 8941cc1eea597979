#pragma once

#include <QString>

// The app's language; stored by name ("en", "ko"). English is the default.
enum class AppLocale { en, ko };

QString appLocaleName(AppLocale locale);

// Puts the language's translations in effect for the whole program: Qt's own
// dialogs, menus and date pickers, anything that calls tr(), and the default
// QLocale. Called at start and whenever the user switches.
void installAppTranslations(AppLocale locale);

// Texts in one locale. The source texts are English; the other languages
// come from translations/*.ts, built into the program. Each call names its
// context (the file's class, by convention) so that `tools/lupdate` finds the
// text, and a text with no translation yet fails the build.
struct S
{
    AppLocale locale = AppLocale::en;

    static S of(bool korean) { return S{korean ? AppLocale::ko : AppLocale::en}; }

    bool isKo() const { return locale == AppLocale::ko; }
    // lupdate reads tx() as QCoreApplication::translate(): context and
    // source must be string literals. `n` fills %n.
    QString tx(const char *context, const char *source, const char *disambiguation = nullptr, int n = -1) const;

    QString priorityUrgent() const;
    QString priorityDeadline() const;
    QString priorityToday() const;
    QString priorityScheduled() const;
    QString prioritySomeday() const;
    QString priorityUnclear() const;
    QString itemsDetected(int n) const;
    QString cycleActive(int n) const;
};
