#pragma once

#include "services/calendar/calendar_days.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QWidget>

class ZarvoProvider;
class QVariantAnimation;

// The calendar panel's month: a Monday-first grid of day cells with a
// Google dot and a local dot, drawn in one pass. A tap selects the day; a
// task card dropped on a day becomes a local entry on it.
class CalendarMonthGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal kMaxColumn = 60;
    static constexpr qreal kSideRoom = 12;
    static constexpr int kLookMs = 120;

    // Where the seven columns lie at a width: left edge and column width
    // (centred once the column cap applies).
    struct Columns
    {
        qreal left = 0;
        qreal width = 0;
    };
    static Columns columnsFor(int width);
    static qreal cellHeight(qreal columnWidth) { return columnWidth / 1.1 + 3; }

    explicit CalendarMonthGrid(ZarvoProvider &provider, QWidget *parent = nullptr);

    void setMonth(const QDate &firstOfMonth);
    QDate month() const { return _month; }
    // Reads the state again: marks, today, the selected day.
    void rebuild();

    const CalendarDays::MonthGrid &layout() const { return _grid; }
    // The cell of a day of the shown month; an empty rect for other days.
    QRectF cellRect(int day) const;
    // The day under a point, or an invalid date (blank places, outside).
    QDate dayAt(const QPointF &pos) const;
    CalendarDays::DayMarks marksOf(int day) const;
    QDate dragOverDay() const { return _dragOver; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    struct Look
    {
        QColor fill;
        QColor border;
        qreal borderWidth = 0.5;
    };
    Look targetLook(int day) const;
    Look shownLook(int day) const;
    void retarget();
    void setDragOver(const QDate &day);

    ZarvoProvider &_provider;
    QDate _month;
    CalendarDays::MonthGrid _grid;
    QList<CalendarDays::DayMarks> _marks; // by day - 1
    QDate _today;
    QDate _selected;
    QDate _dragOver;
    // Each cell eases from the look it showed to its new one.
    QList<Look> _from;
    QList<Look> _to;
    qreal _progress = 1;
    QVariantAnimation *_lookAnim = nullptr;
};
