/*
 * Places chips left to right, breaks lines where the width runs out, and tells the layout how high
 * the result is. Height queries and place() both read widths from one cache, which measureChips()
 * refreshes when a chip has changed. heightFor() and place() hold the same line-breaking rule
 * twice, so a change to one must be made in the other.
 */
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

// Only records the chip. It must already be a child of this widget, since place() sets positions
// in the parent's coordinates.
void ChipFlow::add(Chip *chip)
{
    _chips.append(chip);
}

int ChipFlow::heightFor(std::span<const int> widths, int chipHeight, int width)
{
    int lines = 0;
    int x = 0;
    for (int w : widths) {
        // Widths 50, 60 and 40 in 120 px: 50 + 6 + 60 = 116 fits, 116 + 6 + 40 does not, so there
        // are two lines, 44 px for chips 20 px high. A chip wider than the line still gets a line,
        // never an endless break.
        if (lines == 0 || (x > 0 && x + kChipGap + w > width)) {
            ++lines;
            x = w;
        } else {
            x += kChipGap + w;
        }
    }
    return lines == 0 ? 0 : lines * chipHeight + (lines - 1) * kChipLineGap;
}

void ChipFlow::measureChips() const
{
    // The size is compared first, which also keeps the index into _measured in range.
    bool same = _measured.size() == _chips.size();
    for (qsizetype i = 0; same && i < _chips.size(); ++i) {
        const Chip *chip = _chips[i];
        const Measured &m = _measured[i];
        same = m.hidden == chip->isHidden() && m.text == chip->text() && m.font == chip->font();
    }
    if (same)
        return;
    _measured.resize(_chips.size());
    _shownWidths.clear();
    for (qsizetype i = 0; i < _chips.size(); ++i) {
        const Chip *chip = _chips[i];
        Measured &m = _measured[i];
        m.hidden = chip->isHidden();
        m.text = chip->text();
        m.font = chip->font();
        // A hidden chip's width is not asked for: it is read when it shows.
        m.width = m.hidden ? 0 : chip->sizeHint().width();
        if (!m.hidden)
            _shownWidths.append(m.width);
    }
    // The first chip's height stands for all, even when that chip is hidden.
    _chipHeight = _chips.isEmpty() ? 0 : _chips.first()->sizeHint().height();
}

QList<int> ChipFlow::shownWidths() const
{
    measureChips();
    return _shownWidths;
}

int ChipFlow::chipHeight() const
{
    measureChips();
    return _chipHeight;
}

void ChipFlow::relayout()
{
    // A chip asked for a new layout (another icon, say): measured anew.
    _measured.clear();
    updateGeometry();
    // Called directly because no resize event comes when the size stays the same.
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
    // Must come before the loop: it refreshes _measured, which the loop reads by chip index.
    const int h = chipHeight();
    int x = 0;
    int y = 0;
    bool first = true;
    for (qsizetype i = 0; i < _chips.size(); ++i) {
        Chip *chip = _chips[i];
        if (chip->isHidden())
            continue;
        const int w = _measured[i].width;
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
