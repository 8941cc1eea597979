#pragma once

#include <QWidget>

class IndicatorMark;
class QLabel;
class Spinner;
class TapBox;
class ZarvoProvider;

// The strip under the chat input while voice mode is on: what the session
// is doing (listening with a pulsing dot, thinking with a spinner, speaking,
// or plain voice mode) and an "End" control that stops the session.
class VoiceModeBar : public QWidget
{
public:
    enum class State { listening, thinking, speaking, idle };

    VoiceModeBar(ZarvoProvider &provider, QWidget *parent = nullptr);

    // Reads the voice state; hidden while voice mode is off.
    void refresh(bool dark);

    State state() const { return _state; }
    QString statusText() const;
    TapBox *endControl() const { return _end; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ZarvoProvider &_provider;
    State _state = State::idle;
    bool _dark = false;
    bool _korean = false;
    IndicatorMark *_pulse;
    Spinner *_spinner;
    TapBox *_icon;
    QLabel *_label;
    TapBox *_end;
};
