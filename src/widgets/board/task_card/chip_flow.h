#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

#include <span>

class Chip;

// Chips 6 px apart, wrapping onto another line when the room is narrow so
// that no chip is ever cut or pushes its owner past its place.
class ChipFlow : public QWidget
{
public:
    explicit ChipFlow(QWidget *parent);

    void add(Chip *chip);

    // The height of chips of these widths (and this height) laid out in
    // lines of the given width.
    static int heightFor(std::span<const int> widths, int chipHeight, int width);

    QList<int> shownWidths() const;
    int chipHeight() const;
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightFor(std::span<const int>(shownWidths()), chipHeight(), width); }
    QSize sizeHint() const override { return {0, heightForWidth(QWIDGETSIZE_MAX)}; }
    QSize minimumSizeHint() const override { return {0, heightForWidth(QWIDGETSIZE_MAX)}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void place();
    // The widths of the shown chips and their height, measured again only
    // when a chip's text, font or visibility moved: a card's layout asks
    // for its height at several widths in one pass, and each chip's
    // measure shapes its text.
    void measureChips() const;

    QList<Chip *> _chips;
    struct Measured
    {
        QString text;
        QFont font;
        bool hidden = false;
        int width = 0;
    };
    mutable QList<Measured> _measured;
    mutable QList<int> _shownWidths;
    mutable int _chipHeight = 0;
};
