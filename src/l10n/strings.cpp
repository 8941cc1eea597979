#include "l10n/strings.h"

QString appLocaleName(AppLocale locale)
{
    return locale == AppLocale::ko ? QStringLiteral("ko") : QStringLiteral("en");
}

QString S::pick(const char *ko, const char *en) const
{
    return QString::fromUtf8(isKo() ? ko : en);
}

QString S::priorityUrgent() const { return pick("긴급", "Urgent"); }
QString S::priorityDeadline() const { return pick("마감임박", "Due Soon"); }
QString S::priorityToday() const { return pick("오늘 할 일", "Today"); }
QString S::priorityScheduled() const { return pick("마감 예정", "Scheduled"); }
QString S::prioritySomeday() const { return pick("언젠가", "Someday"); }
QString S::priorityUnclear() const { return pick("확인 필요", "Needs Review"); }

QString S::itemsDetected(int n) const
{
    return QString::number(n) + pick("개 항목", " items");
}

QString S::cycleActive(int n) const
{
    return QString::number(n) + pick("개 활성", " active");
}
