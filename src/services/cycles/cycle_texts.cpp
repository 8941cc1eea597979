#include "services/cycles/cycle_texts.h"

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
    return CycleFrequency::daily;
}

namespace {

QString koreanDay(const QString &item)
{
    static const QHash<QString, QString> days{
        {QStringLiteral("MO"), QStringLiteral("월")}, {QStringLiteral("TU"), QStringLiteral("화")},
        {QStringLiteral("WE"), QStringLiteral("수")}, {QStringLiteral("TH"), QStringLiteral("목")},
        {QStringLiteral("FR"), QStringLiteral("금")}, {QStringLiteral("SA"), QStringLiteral("토")},
        {QStringLiteral("SU"), QStringLiteral("일")}};
    QString bare;
    for (const QChar c : item) {
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) && c != QLatin1Char('-'))
            bare.append(c);
    }
    return days.value(bare, item);
}

} // namespace

QString describeRecurrence(const QString &rule)
{
    QString rest = rule;
    const qsizetype prefix = rest.indexOf(QLatin1String("RRULE:"));
    if (prefix >= 0)
        rest.remove(prefix, 6);
    QHash<QString, QString> parts;
    for (const QString &part : rest.split(QLatin1Char(';'))) {
        const QStringList kv = part.split(QLatin1Char('='));
        if (kv.size() == 2)
            parts.insert(kv[0], kv[1]);
    }
    const QString freq = parts.value(QStringLiteral("FREQ"));
    bool ok = false;
    qint64 interval = parts.value(QStringLiteral("INTERVAL")).toLongLong(&ok);
    if (!ok)
        interval = 1;
    const QString byDay = parts.value(QStringLiteral("BYDAY"));
    const bool shortForm = interval <= 1;
    const QString n = QString::number(interval);

    QString text;
    if (freq == QLatin1String("DAILY")) {
        text = shortForm ? QStringLiteral("매일") : n + QStringLiteral("일마다");
    } else if (freq == QLatin1String("WEEKLY")) {
        text = shortForm ? QStringLiteral("매주") : n + QStringLiteral("주마다");
        if (!byDay.isEmpty()) {
            QStringList days;
            for (const QString &item : byDay.split(QLatin1Char(',')))
                days.append(koreanDay(item));
            text += QLatin1Char(' ') + days.join(QLatin1Char(',')) + QStringLiteral("요일");
        }
    } else if (freq == QLatin1String("MONTHLY")) {
        text = shortForm ? QStringLiteral("매월") : n + QStringLiteral("개월마다");
        if (parts.contains(QStringLiteral("BYMONTHDAY")))
            text += QLatin1Char(' ') + parts.value(QStringLiteral("BYMONTHDAY")) + QStringLiteral("일");
        else if (!byDay.isEmpty())
            text += QLatin1Char(' ') + byDay;
    } else if (freq == QLatin1String("YEARLY")) {
        text = shortForm ? QStringLiteral("매년") : n + QStringLiteral("년마다");
    } else {
        text = rule;
    }
    if (parts.contains(QStringLiteral("COUNT")))
        text += QStringLiteral(" (") + parts.value(QStringLiteral("COUNT")) + QStringLiteral("회)");
    if (parts.contains(QStringLiteral("UNTIL"))) {
        const QString until = parts.value(QStringLiteral("UNTIL"));
        if (until.size() >= 8)
            text += QStringLiteral(" (~") + until.mid(0, 4) + QLatin1Char('-') + until.mid(4, 2) + QLatin1Char('-')
                    + until.mid(6, 2) + QLatin1Char(')');
    }
    return text;
}

QString nameFromPrompt(const QString &prompt)
{
    if (prompt.size() <= 24)
        return prompt;
    return leftWhole(prompt, 22) + QStringLiteral("…");
}

} // namespace CycleTexts
