/*
 * Turns the frequency words and recurrence rules of cycles into an enum value or readable text,
 * and shortens a prompt into a name. A rule is split into key and value parts, its frequency picks
 * a base phrase, and day, count and end-date details are then added around that phrase. The
 * functions keep no state between calls and report no errors: input they do not recognise gets a
 * fallback value or is shown as it came.
 */
#include "services/cycles/cycle_texts.h"

#include "l10n/strings.h"
#include "utils/text_cut.h"

#include <QHash>
#include <QStringList>

namespace CycleTexts {

CycleFrequency mapCycleFrequency(const std::optional<QString> &word)
{
    const QString w = word.value_or(QString()).toLower();
    if (w == QLatin1String("everyhour") || w == QLatin1String("hourly") || w == QStringLiteral("매시간"))
        return CycleFrequency::everyHour;
    if (w == QLatin1String("weekly") || w == QStringLiteral("매주"))
        return CycleFrequency::weekly;
    if (w == QLatin1String("custom"))
        return CycleFrequency::custom;
    // An absent, empty or unknown word ends here too, so the caller cannot tell it from a real
    // "daily".
    return CycleFrequency::daily;
}

namespace {

QString dayName(const QString &item, const S &s)
{
    static const QHash<QString, int> days{{QStringLiteral("MO"), 1}, {QStringLiteral("TU"), 2},
                                          {QStringLiteral("WE"), 3}, {QStringLiteral("TH"), 4},
                                          {QStringLiteral("FR"), 5}, {QStringLiteral("SA"), 6},
                                          {QStringLiteral("SU"), 7}};
    // Digits and minus signs are dropped before the lookup: "-1FR" becomes "FR", day 5. The lookup
    // is case-sensitive, and an unknown code comes back whole, digits included.
    QString bare;
    for (const QChar c : item) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('-'))
            bare.append(c);
    }
    const int day = days.value(bare, 0);
    return day ? CycleTask::weekDayName(day, s) : item;
}

} // namespace

QString describeRecurrence(const QString &rule)
{
    return describeRecurrence(rule, S::of(true));
}

QString describeRecurrence(const QString &rule, const S &s)
{
    QString rest = rule;
    const qsizetype prefix = rest.indexOf(QLatin1String("RRULE:"));
    if (prefix >= 0)
        rest.remove(prefix, 6);
    QHash<QString, QString> parts;
    for (const QString &part : rest.split(QLatin1Char(';'))) {
        const QStringList kv = part.split(QLatin1Char('='));
        // A part without exactly one "=" is ignored, such as the empty one after a trailing ";".
        // When a key repeats, the last value wins.
        if (kv.size() == 2)
            parts.insert(kv[0], kv[1]);
    }
    const QString freq = parts.value(QStringLiteral("FREQ"));
    bool ok = false;
    qint64 interval = parts.value(QStringLiteral("INTERVAL")).toLongLong(&ok);
    // A missing or non-numeric INTERVAL counts as 1; zero and negative numbers also get the short
    // wording below.
    if (!ok)
        interval = 1;
    const QString byDay = parts.value(QStringLiteral("BYDAY"));
    const bool shortForm = interval <= 1;

    QString text;
    if (freq == QLatin1String("DAILY")) {
        text = shortForm ? s.tx("CycleTexts", "Daily") : s.tx("CycleTexts", "Every %1 days").arg(interval);
    } else if (freq == QLatin1String("WEEKLY")) {
        text = shortForm ? s.tx("CycleTexts", "Weekly") : s.tx("CycleTexts", "Every %1 weeks").arg(interval);
        if (!byDay.isEmpty()) {
            QStringList days;
            for (const QString &item : byDay.split(QLatin1Char(',')))
                days.append(dayName(item, s));
            // Both values go into one arg call, so a "%1" inside the rule's own text is not
            // substituted again.
            text = s.tx("CycleTexts", "%1 on %2", "weekly: how often, on which days").arg(text, days.join(QLatin1Char(',')));
        }
    } else if (freq == QLatin1String("MONTHLY")) {
        text = shortForm ? s.tx("CycleTexts", "Monthly") : s.tx("CycleTexts", "Every %1 months").arg(interval);
        // BYMONTHDAY takes precedence over BYDAY, which is otherwise appended as raw codes: "2TU"
        // keeps its number.
        if (parts.contains(QStringLiteral("BYMONTHDAY")))
            text = s.tx("CycleTexts", "%1 on day %2", "monthly: how often, day of the month")
                       .arg(text, parts.value(QStringLiteral("BYMONTHDAY")));
        else if (!byDay.isEmpty())
            text += QLatin1Char(' ') + byDay;
    } else if (freq == QLatin1String("YEARLY")) {
        text = shortForm ? s.tx("CycleTexts", "Yearly") : s.tx("CycleTexts", "Every %1 years").arg(interval);
    } else {
        text = rule;
    }
    if (parts.contains(QStringLiteral("COUNT")))
        text = s.tx("CycleTexts", "%1 (%2 times)").arg(text, parts.value(QStringLiteral("COUNT")));
    if (parts.contains(QStringLiteral("UNTIL"))) {
        const QString until = parts.value(QStringLiteral("UNTIL"));
        // Only the date digits are used: "20251231T235959Z" adds " (~2025-12-31)". A shorter value
        // adds nothing.
        if (until.size() >= 8)
            text += QStringLiteral(" (~") + until.mid(0, 4) + QLatin1Char('-') + until.mid(4, 2) + QLatin1Char('-')
                    + until.mid(6, 2) + QLatin1Char(')');
    }
    return text;
}

QString nameFromPrompt(const QString &prompt)
{
    // Sizes count UTF-16 units, so an emoji outside the basic plane takes two.
    if (prompt.size() <= 24)
        return prompt;
    return leftWhole(prompt, 22) + QStringLiteral("…");
}

} // namespace CycleTexts
