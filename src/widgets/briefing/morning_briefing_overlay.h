#pragma once

#include <QWidget>

class ModalKeys;
class QLabel;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class Spinner;
class ZarvoProvider;

// The card of the daily briefing over the whole window: a dimmed layer that
// takes every pointer event and, in its middle, the greeting with the time,
// the AI-written text (or a spinner while it is written), three counters,
// and the listen and confirm buttons. It fades in while the card slides up;
// the confirm button (or Escape) closes it, after fading out.
class MorningBriefingOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit MorningBriefingOverlay(ZarvoProvider &provider, QWidget *parent);

    // Reads the state again (every notification).
    void refresh();

    // The greeting for a local hour: morning until 11, afternoon until 17, evening after.
    static QString _greeting(int hour, bool korean);

    QWidget *card() const { return _card; }
    QPushButton *listenButton() const { return _listen; }
    QPushButton *confirmButton() const { return _confirm; }
    QLabel *greetingLabel() const { return _greetingLabel; }
    QLabel *timeLabel() const { return _timeLabel; }
    QLabel *bodyText() const { return _text; }
    bool showsLoading() const;
    // The counters shown, left to right: (label, number).
    QList<QPair<QString, int>> visibleStats() const;
    double fadeValue() const { return _fade; }

    void _dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct StatChip;
    void place();
    void applyTheme();
    void onListen();

    ZarvoProvider &_provider;
    QWidget *_card;
    QLabel *_greetingLabel;
    QLabel *_timeLabel;
    QLabel *_pill;
    QWidget *_loading;
    Spinner *_spinner;
    QLabel *_loadingText;
    QScrollArea *_scroll;
    QWidget *_loaded;
    QLabel *_text;
    QList<StatChip *> _stats;
    QPushButton *_listen;
    QPushButton *_confirm;
    ModalKeys *_keys = nullptr;
    QVariantAnimation *_fadeCtrl;
    QVariantAnimation *_slideCtrl;
    double _fade = 0.0;
    double _slide = 0.0;
    bool _dismissing = false;
    int _look = -1;
};
