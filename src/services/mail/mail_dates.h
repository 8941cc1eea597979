#pragma once

#include "l10n/strings.h"

#include <QString>
#include <QTimeZone>

// The date of a mail as the user reads it: Gmail gives the message's own
// "Date" header (RFC 2822, the sender's zone), Outlook an ISO 8601 instant.
// Both are shown in the user's zone and language; a text neither reader
// understands is shown as it came rather than dropped.
namespace MailDates {

QString shown(const QString &raw, AppLocale locale, const QTimeZone &zone = QTimeZone::systemTimeZone());

} // namespace MailDates
