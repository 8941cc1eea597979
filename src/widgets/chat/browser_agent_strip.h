#pragma once

#include <QWidget>

#include <functional>

class ZarvoProvider;
class ElidedLabel;
class IndicatorMark;
class QLabel;
class Spinner;
class TapBox;

// The chat panel's line while browser runs exist: what runs (the first
// run's label and how many more), the live-view toggle, the elapsed time
// and the stop button; under it, while a run waits for the user, a notice
// pointing at the task card where the answer goes.
class BrowserAgentStrip : public QWidget
{
    Q_OBJECT
public:
    // Below this width the live toggle shows its eye only.
    static constexpr int kNarrowWidth = 320;

    BrowserAgentStrip(ZarvoProvider &provider, QWidget *parent = nullptr);

    void refresh(bool dark, bool liveViewVisible);
    std::function<void()> onToggleLiveView;

    QLabel *title() const { return _title; }
    ElidedLabel *target() const { return _target; }
    QLabel *elapsed() const { return _elapsed; }
    QLabel *notice() const { return _notice; }
    TapBox *stopButton() const { return _stop; }
    TapBox *liveToggle() const { return _live; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZarvoProvider &_provider;
    bool _dark = false;
    bool _stopping = false;
    bool _liveVisible = true;
    IndicatorMark *_dot;
    Spinner *_leadSpinner;
    QLabel *_title;
    ElidedLabel *_target;
    TapBox *_live;
    QLabel *_elapsed;
    TapBox *_stop;
    Spinner *_stopSpinner;
    QLabel *_notice;
};
