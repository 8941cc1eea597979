#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class ZarvoProvider;
class CalendarMovePill;

// The square calendar button in the header beside the calendar panel: a
// click shows or hides the panel; while the pointer rests on it a pill
// below offers to move the panel to the other end of the work area.
class CalendarRepositionButton : public QWidget
{
    Q_OBJECT
public:
    // How long the pill stays after the pointer left both it and the
    // button, so that the pointer can cross the gap between them.
    static constexpr int kHideDelayMs = 140;
    static constexpr int kPillGap = 6;

    CalendarRepositionButton(ZarvoProvider &provider, qreal size, QWidget *parent = nullptr);
    ~CalendarRepositionButton() override;

    qreal buttonSize() const { return _size; }
    // The pill, once it has been shown; it lives in the window's top layer.
    QWidget *pill() const;
    bool isPillShown() const;
    QString pillText() const;
    bool hideTimerActive() const { return _hideTimer.isActive(); }
    // Tests drive the hide delay.
    QTimer &hideTimer() { return _hideTimer; }

    // The pointer entering or leaving the pill.
    void setOverPill(bool over);
    // The pill's action: move the panel to the other side.
    void movePanel();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Look
    {
        bool dark = false;
        bool calendarShown = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    void refreshVisibility();
    void showPill();
    void hidePill();
    void placePill();

    ZarvoProvider &_provider;
    qreal _size;
    bool _overButton = false;
    bool _overPill = false;
    bool _pressed = false;
    QTimer _hideTimer;
    QPointer<CalendarMovePill> _pill;
    QPointer<QWidget> _watchedWindow;
    std::optional<Look> _painted;
};
