/*
 * Paints the chat's small animated marks, each computed from a time in milliseconds. A helper
 * turns the time into a phase between 0 and 1, and the painters derive sizes, colours and
 * opacities from it without keeping any state. IndicatorMark wraps three of them in a widget: its
 * timer only asks for repaints, and each paint reads the clock, so a late frame costs smoothness
 * but does not slow the animation.
 */
#include "widgets/chat/chat_indicators.h"

#include "theme/app_theme.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTimer>

#include <cmath>

namespace ChatIndicators {

// Rises from 0 to 1 in one period and falls back in the next. With a period of 1000, 1500 ms gives
// t = 1.5 and the result 0.5. The period must not be zero.
qreal backAndForth(qint64 ms, int periodMs)
{
    const qint64 phase = ms % (2 * qint64(periodMs));
    const qreal t = qreal(phase) / periodMs;
    return t <= 1 ? t : 2 - t;
}

// Climbs from 0 to just under 1, then jumps back to 0: with a period of 1000, 1250 ms gives 0.25.
qreal restarting(qint64 ms, int periodMs) { return qreal(ms % periodMs) / periodMs; }

qreal easeInOut(qreal t)
{
    // Static, so the curve is built once and not on each painted frame.
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return curve.valueForProgress(t);
}

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// With a share of 0.25 a channel of 55 becomes 255 - 200 * 0.25 = 205. The alpha of the input is
// not carried over; the result is opaque.
QColor mixTowardsWhite(const QColor &color, qreal share)
{
    // share 0 is white, 1 is the colour itself.
    auto mix = [share](int c) { return int(std::lround(255 + (c - 255) * share)); };
    return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

QColor agentBlue(bool dark) { return dark ? QColor(0x6D, 0x93, 0xF7) : QColor(0x4F, 0x7D, 0xF3); }

QColor messageTextColor(bool dark) { return dark ? QColor(0xE4, 0xE4, 0xE4) : QColor(0x11, 0x18, 0x27); }

namespace {
// A soft halo: a radial fade from `alpha` at the edge of the disc of radius
// r + spread to nothing at r + spread + blur.
void paintGlow(QPainter &p, QPointF c, qreal r, const QColor &color, qreal alpha, qreal blur, qreal spread)
{
    const qreal inner = std::max<qreal>(0, r + spread);
    const qreal outer = inner + blur;
    // Keeps the division by outer below away from zero.
    if (outer <= 0)
        return;
    QRadialGradient g(c, outer);
    // The same alpha at the centre and at inner / outer keeps the disc even and confines the fade
    // to the blur ring.
    g.setColorAt(0, withAlpha(color, alpha));
    g.setColorAt(inner / outer, withAlpha(color, alpha));
    g.setColorAt(1, withAlpha(color, 0));
    // Pen and brush stay changed on return; paintAuraDot() saves and restores the painter around
    // its calls.
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, outer, outer);
}
} // namespace

void paintAuraDot(QPainter &p, QPointF c, const QColor &color, qreal size, qint64 ms)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal core = easeInOut(backAndForth(ms, kAuraCoreMs));
    const qreal r = restarting(ms, kAuraRippleMs);
    // Rings behind the core.
    for (qreal phase : {r, std::fmod(r + 0.5, 1.0)}) {
        // The diameter grows from 0.9 to 0.95 * 3.4 = 3.23 times the size, just inside the 3.4
        // that IndicatorMark reserves: 9 to 32.3 px for a size of 10. The second ring is half a
        // period apart, and each fades out as it reaches full width, so its restart does not show.
        const qreal d = 0.9 * size + (0.95 * 3.4 * size - 0.9 * size) * phase;
        p.setPen(QPen(withAlpha(color, 0.45 * (1 - phase)), 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, d / 2, d / 2);
    }
    const qreal radius = size / 2;
    // The wide, faint halo goes first, the tight, stronger one over it and the core last; the
    // eased value swells and brightens all three together.
    paintGlow(p, c, radius, color, 0.18 + 0.1 * core, 14 + 10 * core, 1.5 + 2 * core);
    paintGlow(p, c, radius, color, 0.55 + 0.3 * core, 6 + 6 * core, 0.6 + 1.2 * core);
    QRadialGradient fill(c, radius);
    fill.setColorAt(0, mixTowardsWhite(color, 0.25 + 0.55 * core));
    fill.setColorAt(1, color);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, radius, radius);
    p.restore();
}

void paintShimmerText(QPainter &p, const QRectF &rect, const QString &text, const QColor &color, const QFont &font,
                      qint64 ms)
{
    const qreal s = restarting(ms, kShimmerMs);
    const qreal w = rect.width();
    // Label coordinates run from -1 (left edge) to +1 (right edge).
    auto toX = [&](qreal u) { return rect.left() + (u + 1) / 2 * w; };
    // The gradient is twice as wide as the label and slides across it. At s = 0 it runs from -3 to
    // 1 with its bright middle on the left edge; at s = 1 it runs from -1 to 3 with the middle on
    // the right edge.
    QLinearGradient g(QPointF(toX(-1 - 2 * (1 - s)), 0), QPointF(toX(1 + 2 * s), 0));
    g.setColorAt(0, withAlpha(color, 0.55));
    g.setColorAt(0.5, mixTowardsWhite(color, 0.4));
    g.setColorAt(1, withAlpha(color, 0.55));
    p.save();
    p.setFont(font);
    // Text is drawn with the pen, so the gradient has to be the pen's brush.
    p.setPen(QPen(QBrush(g), 1));
    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void paintVoicePulse(QPainter &p, QPointF c, qint64 ms)
{
    const qreal v = backAndForth(ms, kVoicePulseMs);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(QColor(0x4F, 0x7D, 0xF3), 0.55 + 0.4 * v));
    p.drawEllipse(c, 4, 4);
    p.restore();
}

void paintBrowserAgentDot(QPainter &p, QPointF c, qreal size, bool dark, qint64 ms)
{
    // q stays between 0.5 and 1, so the opacity moves between 0.75 and 0.95 and the dot never
    // fades away.
    const qreal q = 0.5 + 0.5 * easeInOut(backAndForth(ms, kBrowserDotMs));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(agentBlue(dark), 0.55 + 0.4 * q));
    p.drawEllipse(c, size / 2, size / 2);
    p.restore();
}

void paintStreamingCursor(QPainter &p, QPointF topLeft, bool dark, qint64 ms)
{
    // Never below 0.25; with the factor 0.75 below, the cursor's alpha runs from about 0.19 to
    // 0.75.
    const qreal opacity = 0.25 + 0.75 * easeInOut(backAndForth(ms, kCursorMs));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(messageTextColor(dark), 0.75 * opacity));
    p.drawRoundedRect(QRectF(topLeft, QSizeF(6, 14)), 1, 1);
    p.restore();
}

QFont labelFont(int pixelSize, QFont::Weight weight, qreal letterSpacing)
{
    QFont f = AppTheme::font(pixelSize, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

} // namespace ChatIndicators

IndicatorMark::IndicatorMark(Kind kind, qreal size, QWidget *parent)
    : QWidget(parent)
    , _kind(kind)
    , _size(size)
    , _color(ChatIndicators::agentBlue(false))
    , _frames(new QTimer(this))
{
    // The aura needs room for its ripples, the other kinds one pixel on each side: a size of 10
    // gives 34 or 12 px.
    const int side = int(std::ceil(kind == Kind::aura ? 3.4 * size : size + 2));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _frames->setInterval(ChatIndicators::kFrameMs);
    connect(_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void IndicatorMark::setColor(const QColor &color)
{
    if (color != _color) {
        _color = color;
        update();
    }
}

void IndicatorMark::setDark(bool dark)
{
    if (dark != _dark) {
        _dark = dark;
        update();
    }
}

bool IndicatorMark::clockRunning() const { return _frames->isActive(); }

void IndicatorMark::showEvent(QShowEvent *)
{
    // Restarting the clock makes each show begin the animation at its first frame; hideEvent()
    // stops the timer, so a hidden mark asks for no repaints.
    _clock.start();
    _frames->start();
}

void IndicatorMark::hideEvent(QHideEvent *) { _frames->stop(); }

void IndicatorMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The clock is invalid until the first show event; a paint before that draws the frame for 0
    // ms.
    const qint64 ms = _clock.isValid() ? _clock.elapsed() : 0;
    const QPointF c = rect().center() + QPointF(0.5, 0.5);
    switch (_kind) {
    case Kind::aura:
        ChatIndicators::paintAuraDot(p, c, _color, _size, ms);
        break;
    case Kind::voicePulse:
        ChatIndicators::paintVoicePulse(p, c, ms);
        break;
    case Kind::browserAgent:
        ChatIndicators::paintBrowserAgentDot(p, c, _size, _dark, ms);
        break;
    }
}
