/*
 * Shows the badges a task has earned and works out how wide a task's chips would be without
 * touching the chips themselves. Measuring is const and fills mutable caches on demand, so many
 * tasks can be measured through one instance. The caches hold for one language and one set of
 * fonts: new texts, a new theme or a different locale seen while measuring empties them together.
 */
#include "widgets/board/task_card/card_chips.h"

#include "l10n/strings.h"
#include "models/task_item.h"
#include "widgets/board/task_palette.h"
#include "widgets/common/chip.h"

#include <QFontMetrics>

CardChips::CardChips(QWidget *parent)
    : ChipFlow(parent)
    , _category(new Chip(this))
    , _dDay(new Chip(this))
    , _image(new Chip(this))
    , _enriched(new Chip(this))
    , _enriching(new Chip(this))
{
    _category->setObjectName(QStringLiteral("categoryChip"));
    _dDay->setObjectName(QStringLiteral("dDayChip"));
    _image->setObjectName(QStringLiteral("imageBadge"));
    _image->setIcon(GlyphIcon::Kind::image);
    _enriched->setObjectName(QStringLiteral("enrichedBadge"));
    _enriched->setIcon(GlyphIcon::Kind::stars);
    _enriching->setObjectName(QStringLiteral("enrichingBadge"));
    // The flow gets the chips in this order, and addWidths has to add its widths in the same order
    // for the measured rows to match the laid out ones.
    for (Chip *chip : {_category, _dDay, _image, _enriched, _enriching})
        add(chip);
}

void CardChips::applyTask(const TaskItem &task)
{
    _image->setVisible(task.hasImage());
    _enriched->setVisible(task.hasEnrichment());
    _enriching->setVisible(task.isEnriching);
}

void CardChips::applyTexts(const S &s)
{
    _image->setText(s.tx("TaskCard", "Photo"));
    _enriched->setText(s.tx("TaskCard", "Enriched"));
    _enriching->setText(s.tx("TaskCard", "Enriching..."));
    // Other words take other room.
    forgetWidths();
}

void CardChips::forgetWidths() const
{
    _labelWidths.clear();
    _badgeWidths.reset();
    _categoryWidths.fill(0);
    _dDayWidths.clear();
    _widthsLocale.reset();
}

void CardChips::applyTheme(bool dark)
{
    const QColor badge = dark ? QColor(0xA7, 0x8B, 0xFA) : QColor(0x7C, 0x3A, 0xED);
    _image->setColor(dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3));
    _enriched->setColor(badge);
    _enriching->setColor(badge);
    // The theme may bring other fonts: measure anew.
    forgetWidths();
}

int CardChips::labelWidth(const Chip *chip, const QString &label) const
{
    auto it = _labelWidths.constFind(label);
    if (it == _labelWidths.constEnd()) {
        const QFontMetrics cm = chip->fontMetrics();
        // The size hint less the present text's advance leaves the chip's own room, to which the
        // label's advance is added. A hint of 50 with a text of 30 leaves 20, so a label of 44
        // gives 64. Entries are keyed by the label alone, so the category and D-day chips share
        // them and must keep the same font and padding.
        it = _labelWidths.insert(label, chip->sizeHint().width() - cm.horizontalAdvance(chip->text())
                                            + cm.horizontalAdvance(label));
    }
    return *it;
}

void CardChips::addWidths(const TaskItem &task, const S &s, TaskCardShape &shape) const
{
    // An empty optional differs from every locale, so the first call and the first one after
    // forgetWidths also come through here. The locale is stored after the clearing because
    // forgetWidths resets it too.
    if (_widthsLocale != s.locale) {
        forgetWidths();
        _widthsLocale = s.locale;
    }
    if (!_badgeWidths)
        _badgeWidths = BadgeWidths{_image->sizeHint().width(), _enriched->sizeHint().width(),
                                   _enriching->sizeHint().width()};
    // Zero means not measured yet. The modulo keeps the index inside the five slots, but a
    // category with value 5 would share slot 0, so the array has to grow with the categories.
    int &category = _categoryWidths[size_t(task.category) % _categoryWidths.size()];
    if (category == 0)
        category = labelWidth(_category, TaskPalette::categoryChipLabel(task.category, s));
    shape.addChip(category);
    if (task.dDay) {
        // The day number serves as the key, so the D-day text is built only when that number is
        // first met.
        auto it = _dDayWidths.constFind(*task.dDay);
        if (it == _dDayWidths.constEnd())
            it = _dDayWidths.insert(*task.dDay, labelWidth(_dDay, task.dDayText().value_or(QString())));
        shape.addChip(*it);
    }
    if (task.hasImage())
        shape.addChip(_badgeWidths->image);
    if (task.hasEnrichment())
        shape.addChip(_badgeWidths->enriched);
    if (task.isEnriching)
        shape.addChip(_badgeWidths->enriching);
}
