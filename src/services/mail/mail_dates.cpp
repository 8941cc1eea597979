#include "services/mail/mail_dates.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace MailDates {

namespace {

QDateTime parse(const QString &raw)
{
    QString text = raw.trimmed();
    // Mailers append the zone's name in a comment ("+0000 (UTC)"), which
    // Qt's RFC 2822 reader refuses.
    static const QRegularExpression comment(QStringLiteral("\\s*\\([^)]*\\)\\s*$"));
    text.remove(comment);
    // The weekday adds nothing and is sometimes wrong; a wrong one must not
    // cost the whole date.
    static const QRegularExpression weekday(QStringLiteral("^[A-Za-z]{3},\\s*"));
    text.remove(weekday);
    QDateTime at = QDateTime::fromString(text, Qt::RFC2822Date);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    return at;
}

} // namespace

QString shown(const QString &raw, AppLocale locale, const QTimeZone &zone)
{
    const QDateTime at = parse(raw);
    if (!at.isValid())
        return raw;
    const QDateTime local = at.toTimeZone(zone);
    if (locale == AppLocale::ko)
        return QLocale(QLocale::Korean).toString(local, QStringLiteral("yyyy년 M월 d일 (ddd) HH:mm"));
    return QLocale(QLocale::English).toString(local, QStringLiteral("ddd, MMM d, yyyy HH:mm"));
}

} // namespace MailDates
