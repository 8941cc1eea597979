/*
 * Paints a speech bubble by hand, with pointer, icon, text and arrow, and scales it in with a
 * springy animation. setText fixes the size from the text, popIn restarts the animation, and each
 * step stores _scale and repaints. Until popIn is called _scale stays 1 and the bubble shows at
 * full size.
 */
#include "widgets/cycles/cycle_bubble.h"

#include "theme/app_theme.h"
#include "widgets/common/glyph_icon.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {
const QColor kViolet(0x6D, 0x59, 0xD3);
constexpr int kTriangleW = 14;
constexpr int kTriangleH = 7;
constexpr int kTriangleRightInset = 18; // apex distance from the right edge
constexpr int kPadX = 12;
constexpr int kIcon = 14;
constexpr int kArrow = 12;
constexpr int kGap = 7;
constexpr int kBoxHeight = 36;
constexpr int kShadow = 6;

QFont bubbleFont()
{
    return TextStyle{12, QFont::DemiBold, 0, 0, {}}.font();
}
} // namespace

CycleBubble::CycleBubble(QWidget *parent)
    : QWidget(parent)
    , _anim(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("cycleBubble"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
    _anim->setDuration(kPopMs);
    _anim->setStartValue(0.0);
    _anim->setEndValue(1.0);
    // Elastic easing swings past 1 before it settles, so _scale can be above 1 for a moment.
    _anim->setEasingCurve(QEasingCurve::OutElastic);
    connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _scale = v.toReal();
        update();
    });
}

// resize keeps the top left corner, so a text of another length moves the right edge and the
// pointer with it; the bubble then has to be placed again.
void CycleBubble::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    resize(sizeHint());
    update();
}

void CycleBubble::popIn()
{
    _scale = 0;
    // start does nothing on a running animation, so it is stopped first to begin again from 0.
    _anim->stop();
    _anim->start();
}

QSize CycleBubble::sizeHint() const
{
    const int textW = QFontMetrics(bubbleFont()).horizontalAdvance(_text);
    // Everything but the text takes 64 px: a text of 100 gives 164, and one over 156 reaches
    // kMaxWidth and is elided when painted.
    const int w = qMin(kMaxWidth, 2 * kPadX + kIcon + kGap + textW + kGap + kArrow);
    return {w + kShadow, kTriangleH + kBoxHeight + kShadow};
}

void CycleBubble::paintEvent(QPaintEvent *)
{
    if (_scale <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width() - kShadow;
    // Anchored at the top right corner.
    p.translate(w, 0);
    p.scale(_scale, _scale);
    p.translate(-w, 0);

    const QRectF box(0, kTriangleH, w, kBoxHeight);
    p.setPen(Qt::NoPen);
    for (int i = kShadow; i >= 1; --i) {
        p.setBrush(QColor(0x6D, 0x59, 0xD3, 10));
        p.drawRoundedRect(box.adjusted(-i / 2.0, 0, i / 2.0, i), 12 + i / 2.0, 12 + i / 2.0);
    }
    p.setBrush(kViolet);
    p.drawRoundedRect(box, 12, 12);
    // The pointer: its apex up, towards the switch above.
    const qreal apexX = w - kTriangleRightInset;
    QPainterPath tri;
    // The base dips half a pixel into the box, so no seam shows between the two.
    tri.moveTo(apexX - kTriangleW / 2.0, kTriangleH + 0.5);
    tri.lineTo(apexX, 0);
    tri.lineTo(apexX + kTriangleW / 2.0, kTriangleH + 0.5);
    tri.closeSubpath();
    p.drawPath(tri);

    qreal x = kPadX;
    GlyphIcon::paint(p, QRectF(x, box.center().y() - kIcon / 2.0, kIcon, kIcon), GlyphIcon::Kind::moon, Qt::white);
    x += kIcon + kGap;
    const qreal textW = w - x - kGap - kArrow - kPadX;
    p.setFont(bubbleFont());
    p.setPen(Qt::white);
    const QString shown = QFontMetrics(bubbleFont()).elidedText(_text, Qt::ElideRight, int(textW));
    p.drawText(QRectF(x, box.top(), textW, box.height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
    GlyphIcon::paint(p, QRectF(w - kPadX - kArrow, box.center().y() - kArrow / 2.0, kArrow, kArrow),
                     GlyphIcon::Kind::arrowRight, QColor(255, 255, 255, 200));
}

void CycleBubble::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void CycleBubble::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // The action is optional, and calling an empty std::function would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
        _onTap();
}
