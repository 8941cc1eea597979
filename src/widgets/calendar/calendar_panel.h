#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

class ZarvoProvider;
class CalendarMonthGrid;
class CalendarScheduleList;
class QLabel;
class QTimer;
class TapBox;

// The side panel of the calendar: a header with the month and its
// chevrons, the weekday row, the month grid and the list of the selected
// day or of everything upcoming. It re-reads the state on every change.
class CalendarPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarPanel(ZarvoProvider &provider, QWidget *parent = nullptr);

    // Reads the state again; while the panel is hidden it only notes that
    // it must, and does so when it is shown.
    void refresh();

    // The first day of the month shown; the current month at creation.
    QDate month() const;
    void showMonth(const QDate &firstOfMonth);
    void previousMonth();
    void nextMonth();

    QString monthLabelText() const;
    QStringList weekdayLabels() const;
    TapBox *previousButton() const { return _prev; }
    TapBox *nextButton() const { return _next; }
    // Where the panel lies over the home instead of beside it, its header
    // carries a close control that runs `onClose`.
    void setCloseShown(bool shown);
    TapBox *closeButton() const { return _close; }
    std::function<void()> onClose;
    CalendarMonthGrid *grid() const { return _grid; }
    CalendarScheduleList *scheduleList() const { return _list; }
    // Re-fetches Google while the panel is open; stopped while it is hidden.
    QTimer *fetchTimer() const { return _fetchTimer; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Events added elsewhere show up without a trip to Settings: the panel
    // asks Google when it opens, when its month changes and every few
    // minutes while it stays open.
    void fetch();

    ZarvoProvider &_provider;
    TapBox *_prev = nullptr;
    TapBox *_next = nullptr;
    TapBox *_close = nullptr;
    QLabel *_monthLabel = nullptr;
    QWidget *_weekdays = nullptr;
    CalendarMonthGrid *_grid = nullptr;
    CalendarScheduleList *_list = nullptr;
    QTimer *_fetchTimer = nullptr;
    bool _stale = false;
};
