/*
 * Paints a rounded label whose width follows its text and optional icon. sizeHint and paintEvent
 * lay out with the same constants and have to change together, or the text no longer fits its
 * space.
 */
#include "widgets/common/chip.h"

#include "theme/app_theme.h"

#include <QPainter>

namespace {
constexpr int kPadX = 6;
constexpr int kIconSize = 10;
constexpr int kIconGap = 3;
constexpr int kHeight = 18;
} // namespace

Chip::Chip(QWidget *parent)
    : QWidget(parent)
{
    setFont(TextStyle{10, QFont::DemiBold, 0, 0, {}}.font());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Chip::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void Chip::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    // Colour leaves the size alone, so a repaint is enough here, while text and icon also need a
    // new layout.
    update();
}

void Chip::setIcon(std::optional<GlyphIcon::Kind> icon)
{
    _icon = icon;
    updateGeometry();
    update();
}

QSize Chip::sizeHint() const
{
    // A text 40 pixels wide gives 12 + 40 = 52, or 65 with an icon and its gap.
    int w = 2 * kPadX + fontMetrics().horizontalAdvance(_text);
    if (_icon)
        w += kIconSize + kIconGap;
    return {w, kHeight};
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _color;
    // Fades the copy; text and icon keep the full colour.
    fill.setAlphaF(0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 5, 5);
    int x = kPadX;
    if (_icon) {
        GlyphIcon::paint(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), *_icon, _color);
        x += kIconSize + kIconGap;
    }
    p.setPen(_color);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
}
