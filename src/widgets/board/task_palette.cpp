/*
 * Maps priorities, categories and deadline distances to the board's colours, with separate values
 * for the dark and the light theme. Enum values and section labels end up as clamped indexes into
 * the constant tables, while the deadline and accent colours are chosen inline. Nothing here keeps
 * state; the theme tone comes in as an argument.
 */
#include "widgets/board/task_palette.h"

#include <array>

namespace TaskPalette {

namespace {
// Slots are indexed by the enum's integer value, so the order must match the enum in both tones. A
// missing entry would be zero-filled and show as black.
constexpr std::array<QRgb, kTaskPriorityCount> kPriorityLight{0xDC2626, 0xD97706, 0x16A34A, 0x2563EB, 0x6366F1, 0x9CA3AF};
constexpr std::array<QRgb, kTaskPriorityCount> kPriorityDark{0xEF4444, 0xF59E0B, 0x22C55E, 0x3B82F6, 0x818CF8, 0x6B7280};
constexpr std::array<QRgb, kTaskCategoryCount> kCategoryLight{0x7C3AED, 0x2563EB, 0xD97706, 0x059669, 0x6B7280};
constexpr std::array<QRgb, kTaskCategoryCount> kCategoryDark{0x8B5CF6, 0x3B82F6, 0xFBBF24, 0x10B981, 0x9CA3AF};
} // namespace

QColor priorityColorAt(int index, bool dark)
{
    const int i = qBound(0, index, kTaskPriorityCount - 1);
    return QColor::fromRgb(dark ? kPriorityDark[i] : kPriorityLight[i]);
}

QColor priorityColor(TaskPriority priority, bool dark)
{
    return priorityColorAt(int(priority), dark);
}

QColor categoryColor(TaskCategory category, bool dark)
{
    const int i = qBound(0, int(category), kTaskCategoryCount - 1);
    return QColor::fromRgb(dark ? kCategoryDark[i] : kCategoryLight[i]);
}

QColor categoryColorForLabel(const QString &label, bool dark)
{
    // Matches the section titles of both languages (the board's category
    // labels), not the user's text.
    const auto has = [&](const char *ko, const char *en) {
        return label.contains(QString::fromUtf8(ko)) || label.contains(QLatin1String(en));
    };
    // The tests run top down and the first match wins. Matching is case-sensitive, and a label
    // that fits none gets the general colour.
    if (has("수업", "Class"))
        return categoryColor(TaskCategory::classwork, dark);
    if (has("창업", "Startup"))
        return categoryColor(TaskCategory::startup, dark);
    if (has("투자", "Invest"))
        return categoryColor(TaskCategory::investment, dark);
    if (has("개인", "Personal"))
        return categoryColor(TaskCategory::personal, dark);
    return categoryColor(TaskCategory::general, dark);
}

QString categoryChipLabel(TaskCategory category, const S &s)
{
    switch (category) {
    case TaskCategory::classwork:
        return s.tx("TaskPalette", "Class·HW");
    case TaskCategory::startup:
        return s.tx("TaskPalette", "Startup·Contest");
    case TaskCategory::investment:
        return s.tx("TaskPalette", "Invest·Business");
    case TaskCategory::personal:
        return s.tx("TaskPalette", "Personal");
    case TaskCategory::general:
        break;
    }
    return s.tx("TaskPalette", "General");
}

QColor dDayColor(qint64 dDay, bool dark)
{
    // -1 is red, 0 to 3 are amber, 4 and up blue.
    if (dDay < 0)
        return QColor::fromRgb(dark ? 0xEF4444 : 0xDC2626);
    if (dDay <= 3)
        return QColor::fromRgb(dark ? 0xF59E0B : 0xD97706);
    return QColor::fromRgb(dark ? 0x6D93F7 : 0x4F7DF3);
}

QColor accent(bool dark)
{
    return QColor::fromRgb(dark ? 0x3B82F6 : 0x2563EB);
}

QColor withAlpha(QColor color, qreal opacity)
{
    // The colour is a copy, so the caller's stays unchanged; an opacity of 1.5 becomes 1.0.
    color.setAlphaF(float(qBound(0.0, opacity, 1.0)));
    return color;
}

} // namespace TaskPalette
