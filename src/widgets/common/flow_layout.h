#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in a row and starts a new row where the next item no
// longer fits, so a group of controls wraps instead of overlapping when its
// place is narrow. Rows are aligned to the left or to the right edge and
// vertically centred on the row's tallest item.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr, Qt::Alignment rowAlignment = Qt::AlignLeft, int hSpacing = 6,
                        int vSpacing = 4);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // Lays the items out in `rect` (only measures unless `apply`) and
    // returns the height they take.
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    Qt::Alignment _rowAlignment;
    int _hSpacing;
    int _vSpacing;
};
