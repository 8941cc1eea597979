#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

class QPainter;
class QTimer;

// The small animated marks of the chat: the aura dot of a working step, the
// shimmering kind label, the voice pulse, the browser-agent dot and the
// typing cursor. Each is painted from the milliseconds its clock has run, so
// the message list can draw them inside its rows from one shared clock and
// a status line can show one as a widget of its own.
namespace ChatIndicators {

constexpr int kAuraCoreMs = 1100;   // back and forth, eased
constexpr int kAuraRippleMs = 1600; // restarting, linear
constexpr int kShimmerMs = 1900;    // restarting, linear
constexpr int kVoicePulseMs = 800;  // back and forth, linear
constexpr int kBrowserDotMs = 1500; // back and forth, eased
constexpr int kCursorMs = 900;      // back and forth, eased
constexpr int kLiveBlockMs = 2400;  // back and forth, linear
// How often a running clock repaints what it drives.
constexpr int kFrameMs = 33;

// A clock's value at `ms`: 0 -> 1 -> 0 over two periods, or 0 -> 1 and again.
qreal backAndForth(qint64 ms, int periodMs);
qreal restarting(qint64 ms, int periodMs);
qreal easeInOut(qreal t);
QColor withAlpha(QColor color, qreal alpha);
QColor mixTowardsWhite(const QColor &color, qreal share);

QColor agentBlue(bool dark);
QColor messageTextColor(bool dark);

// The aura dot takes a square of 3.4 x size around `centre`.
void paintAuraDot(QPainter &p, QPointF centre, const QColor &color, qreal size, qint64 ms);
void paintShimmerText(QPainter &p, const QRectF &rect, const QString &text, const QColor &color, const QFont &font,
                      qint64 ms);
void paintVoicePulse(QPainter &p, QPointF centre, qint64 ms);
void paintBrowserAgentDot(QPainter &p, QPointF centre, qreal size, bool dark, qint64 ms);
// A 6 x 14 bar whose top-left is `topLeft`.
void paintStreamingCursor(QPainter &p, QPointF topLeft, bool dark, qint64 ms);

// The kind labels' face: bold, with the given letter spacing.
QFont labelFont(int pixelSize, QFont::Weight weight, qreal letterSpacing);

} // namespace ChatIndicators

// One indicator as a widget; its clock starts when it is shown and stops
// when it is hidden or removed.
class IndicatorMark : public QWidget
{
public:
    enum class Kind { aura, voicePulse, browserAgent };
    IndicatorMark(Kind kind, qreal size, QWidget *parent = nullptr);
    void setColor(const QColor &color);
    void setDark(bool dark);
    bool clockRunning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Kind _kind;
    qreal _size;
    QColor _color;
    bool _dark = false;
    QElapsedTimer _clock;
    QTimer *_frames;
};
