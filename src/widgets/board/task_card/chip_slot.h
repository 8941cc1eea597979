#pragma once

#include <QWidget>

class Chip;

// A chip that takes the free width of its row: on a narrow place it is cut
// at the room left beside its neighbours instead of running under them.
class ChipSlot : public QWidget
{
public:
    ChipSlot(Chip *chip, QWidget *parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();

    Chip *_chip;
};
