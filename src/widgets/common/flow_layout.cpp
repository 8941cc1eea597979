/*
 * Wraps layout items into rows and positions them. Measuring and positioning share place():
 * heightForWidth() runs it without touching the items, setGeometry() runs it for real, so the
 * height reported for a width matches the rows laid out at that width. The list owns the items
 * from addItem() until takeAt() hands them back or the destructor deletes them.
 */
#include "widgets/common/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget *parent, Qt::Alignment rowAlignment, int hSpacing, int vSpacing)
    : QLayout(parent)
    , _rowAlignment(rowAlignment)
    , _hSpacing(hSpacing)
    , _vSpacing(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt() returns null once the list is empty, which ends the loop.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    _items.append(item);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= _items.size())
        return nullptr;
    return _items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    return place(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    QSize size;
    // Each item can have a row of its own, so the minimum is the largest single item, not a sum.
    for (const QLayoutItem *item : _items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row of everything.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        width += s.width();
        height = std::max(height, s.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    // Widths 40, 50 and 30 with a gap of 6 give 120 + 12 = 132. The max keeps the gap count from
    // becoming -1 when nothing is shown.
    return {width + std::max(0, shown - 1) * _hSpacing + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect &rect, bool apply) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    // Split the shown items into rows first, so that each row can be aligned.
    QList<QList<QLayoutItem *>> lines;
    QList<int> lineWidths;
    QList<int> lineHeights;
    int lineWidth = 0;
    int lineHeight = 0;
    for (QLayoutItem *item : _items) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        const int add = lines.isEmpty() || lines.last().isEmpty() ? s.width() : _hSpacing + s.width();
        // A row's first item is accepted even when it is wider than the area, so no row stays
        // empty. With an area of 100 and a gap of 6, items of 40 and 50 fill 96; a third of 30
        // would reach 132 and starts a new row.
        if (lines.isEmpty() || (!lines.last().isEmpty() && lineWidth + add > area.width())) {
            if (!lines.isEmpty()) {
                lineWidths.append(lineWidth);
                lineHeights.append(lineHeight);
            }
            lines.append(QList<QLayoutItem *>());
            lineWidth = 0;
            lineHeight = 0;
        }
        lineWidth += lines.last().isEmpty() ? s.width() : _hSpacing + s.width();
        lineHeight = std::max(lineHeight, s.height());
        lines.last().append(item);
    }
    // The loop records a row when the next one begins, so the last row is recorded here.
    if (!lines.isEmpty()) {
        lineWidths.append(lineWidth);
        lineHeights.append(lineHeight);
    }
    int y = area.top();
    for (int i = 0; i < lines.size(); ++i) {
        if (apply) {
            // QRect::right() is left + width - 1, hence the + 1. The min makes an overlong row
            // start at the left edge.
            int x = _rowAlignment & Qt::AlignRight ? area.right() + 1 - std::min(lineWidths[i], area.width())
                                                   : area.left();
            for (QLayoutItem *item : lines[i]) {
                const QSize s = item->sizeHint();
                const int w = std::min(s.width(), area.right() + 1 - x);
                item->setGeometry(QRect(x, y + (lineHeights[i] - s.height()) / 2, std::max(0, w), s.height()));
                x += s.width() + _hSpacing;
            }
        }
        y += lineHeights[i] + (i + 1 < lines.size() ? _vSpacing : 0);
    }
    return y - area.top() + m.top() + m.bottom();
}
