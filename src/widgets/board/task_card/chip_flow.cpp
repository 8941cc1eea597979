#include "widgets/board/task_card/chip_flow.h"

#include "widgets/board/task_card/card_geometry.h"
#include "widgets/common/chip.h"

#include <QEvent>

using CardGeometry::kChipGap;
using CardGeometry::kChipLineGap;

ChipFlow::ChipFlow(QWidget *parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ChipFlow::add(Chip *chip)
{
    _chips.append(chip);
}

int ChipFlow::heightFor(std::span<const int> widths, int chipHeight, int width)
{
    int lines = 0;
    int x = 0;
    for (int w : widths) {
        if (lines == 0 || (x > 0 && x + kChipGap + w > width)) {
            ++lines;
            x = w;
        } else {
            x += kChipGap + w;
        }
    }
    return lines == 0 ? 0 : lines * chipHeight + (lines - 1) * kChipLineGap;
}

QList<int> ChipFlow::shownWidths() const
{
    QList<int> widths;
    for (Chip *chip : _chips)
        if (!chip->isHidden())
            widths.append(chip->sizeHint().width());
    return widths;
}

int ChipFlow::chipHeight() const
{
    return _chips.isEmpty() ? 0 : _chips.first()->sizeHint().height();
}

void ChipFlow::relayout()
{
    updateGeometry();
    place();
}

void ChipFlow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

bool ChipFlow::event(QEvent *event)
{
    // A chip's new text asks its parent for a new layout.
    if (event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::event(event);
}

void ChipFlow::place()
{
    const int h = chipHeight();
    int x = 0;
    int y = 0;
    bool first = true;
    for (Chip *chip : std::as_const(_chips)) {
        if (chip->isHidden())
            continue;
        const int w = chip->sizeHint().width();
        if (!first && x + kChipGap + w > width()) {
            x = 0;
            y += h + kChipLineGap;
        } else if (!first) {
            x += kChipGap;
        }
        chip->setGeometry(x, y, w, h);
        x += w;
        first = false;
    }
}
