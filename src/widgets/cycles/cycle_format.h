#pragma once

#include "l10n/strings.h"
#include "models/cycle_task.h"
#include "widgets/cycles/cycle_icons.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QString>

#include <optional>

// The texts the cycle views show for times, durations, results and badges.
namespace CycleFormat {

// 850ms, 42s, 3m 5s, 1h 0m.
QString formatDuration(qint64 ms);
// 2025-03-07 09:05 (card row), 2025-03-07 09:05:30 (result section),
// 2025-03-07 and 09:05:30 (full-result dialog).
QString cardTime(const QDateTime &time);
QString resultTime(const QDateTime &time);
QString resultDate(const QDateTime &time);
QString resultClock(const QDateTime &time);
// A result in the card: whole up to 150 characters, else its first 150
// and "...".
QString resultPreview(const QString &result);
// What the card's preview shows of a result: its first two lines with
// words, cut as resultPreview cuts, "..." when more follows.
QString previewSource(const QString &result);
// The preview drawn by the chat's Markdown writer at the card's face, as the
// HTML of that document (markup inside the result escaped).
QString previewHtml(const QString &result, const QFont &font, const QColor &text, bool dark);

struct Badge
{
    QString text;
    QColor color;
    CycleIcons::Any icon;
};
// The engine of the latest server run; none without one.
std::optional<Badge> engineBadge(const std::optional<QString> &engine, const S &s = {});
Badge actionBadge(CycleActionType type, const S &s = {});

} // namespace CycleFormat
