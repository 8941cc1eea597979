#pragma once

#include "l10n/strings.h"
#include "widgets/board/task_card/card_shape.h"
#include "widgets/board/task_card/chip_flow.h"

#include <QHash>

#include <array>

#include <optional>

class Chip;
struct S;
struct TaskItem;

// The chips under a full card's title: the category, the D-day, and the
// photo, enriched and enriching badges the task earns.
class CardChips : public ChipFlow
{
public:
    explicit CardChips(QWidget *parent);

    Chip *category() const { return _category; }
    Chip *dDay() const { return _dDay; }

    // The badges the task earns; the category and D-day are the card's to set.
    void applyTask(const TaskItem &task);
    void applyTexts(const S &s);
    void applyTheme(bool dark);
    // The widths of the chips this task shows, in order, added to the shape
    // without laying them out: a handful of labels serve every task.
    void addWidths(const TaskItem &task, const S &s, TaskCardShape &shape) const;

private:
    int labelWidth(const Chip *chip, const QString &label) const;
    void forgetWidths() const;

    Chip *_category;
    Chip *_dDay;
    Chip *_image;
    Chip *_enriched;
    Chip *_enriching;
    mutable QHash<QString, int> _labelWidths; // chip label -> width
    // By category and by D-day, in the language they were read in.
    mutable std::array<int, 5> _categoryWidths{};
    mutable QHash<qint64, int> _dDayWidths;
    mutable std::optional<AppLocale> _widthsLocale;
    struct BadgeWidths
    {
        int image = 0;
        int enriched = 0;
        int enriching = 0;
    };
    mutable std::optional<BadgeWidths> _badgeWidths;
};
