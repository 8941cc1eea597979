/*
 * Paints the card's rounded box and runs the looping animation behind its glowing border. The
 * setters, the hover events and each animation tick only store state and ask for a repaint;
 * paintEvent() then works out border and fill from that state. The loop runs only while
 * setActivity() was last told of an investigation or a browser run, so an idle card causes no
 * ticks.
 */
#include "widgets/board/task_card/card_frame.h"

#include "theme/app_theme.h"
#include "widgets/board/task_card.h"
#include "widgets/board/task_card/card_geometry.h"
#include "widgets/board/task_palette.h"

#include <QEasingCurve>
#include <QPainter>
#include <QVariantAnimation>

CardFrame::CardFrame(QWidget *parent)
    : QWidget(parent)
    , _glowAnim(new QVariantAnimation(this))
{
    _glowAnim->setStartValue(0.0);
    _glowAnim->setEndValue(1.0);
    // Forth and back in one loop: the first half rises, the second falls.
    _glowAnim->setDuration(2 * TaskCard::kGlowMs);
    _glowAnim->setLoopCount(-1);
    connect(_glowAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        const qreal t = v.toReal();
        // Folds the loop into a triangle: t = 0.25 and t = 0.75 both give phase 0.5, which eases
        // to 0.5 and makes the glow 0.3 + 0.7 * 0.5 = 0.65.
        const qreal phase = t < 0.5 ? 2 * t : 2 - 2 * t;
        static const QEasingCurve ease(QEasingCurve::InOutQuad);
        _glow = kGlowFrom + (1 - kGlowFrom) * ease.valueForProgress(phase);
        update();
    });
}

void CardFrame::setColors(const QColor &accent, const QColor &background, const QColor &neutralBorder)
{
    _accent = accent;
    _background = background;
    _neutralBorder = neutralBorder;
    update();
}

void CardFrame::setActivity(bool investigating, bool browserActive)
{
    _investigating = investigating;
    _browserActive = browserActive;
    const bool glowing = investigating || browserActive;
    // A change from one activity to the other leaves a running loop alone, so the glow does not
    // jump.
    if (glowing && _glowAnim->state() != QAbstractAnimation::Running) {
        _glowAnim->start();
    } else if (!glowing && _glowAnim->state() == QAbstractAnimation::Running) {
        _glowAnim->stop();
        // Stopping leaves the last value in place, so the glow is put back to its resting level by
        // hand.
        _glow = kGlowFrom;
    }
    update();
}

bool CardFrame::isGlowing() const
{
    return _glowAnim->state() == QAbstractAnimation::Running;
}

void CardFrame::clearHover()
{
    _hovered = false;
    update();
}

void CardFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = _neutralBorder;
    qreal width = 1.0;
    // The browser run wins when both flags are set. Its border alpha moves between 0.265 and 0.37,
    // as the glow runs from 0.3 to 1.
    if (_browserActive) {
        border = TaskPalette::withAlpha(TaskCard::browserBlue(AppTheme::isDark), 0.22 + 0.15 * _glow);
        width = 1.2;
    } else if (_investigating) {
        border = TaskPalette::withAlpha(_accent, 0.35 + 0.15 * _glow);
        width = 1.2;
    }
    QColor fill = _background;
    if (_hovered)
        fill = AppTheme::isDark ? fill.lighter(112) : fill.darker(101);
    p.setPen(QPen(border, width));
    p.setBrush(fill);
    // A pen is centred on its path, so half its width would fall outside the widget and be
    // clipped; a 1.2 px border is drawn 0.6 px in.
    const qreal inset = width / 2;
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), CardGeometry::kFrameRadius,
                      CardGeometry::kFrameRadius);
}

void CardFrame::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void CardFrame::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}
