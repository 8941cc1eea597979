/*
 * Draws text in a limited number of lines and cuts the last allowed one with an ellipsis.
 * heightForWidth() and paintEvent() both take their lines from linesFor(), so the height asked for
 * matches what is drawn at that width. Changes of text or font also tell the layout to ask again,
 * while colour and alignment just repaint.
 */
#include "widgets/common/elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

ElidedLabel::ElidedLabel(int maxLines, QWidget *parent)
    : QWidget(parent)
    , _maxLines(qMax(1, maxLines))
{
    // Ignored lets the layout pick the width without regard to the text's length; the height then
    // follows from that width.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ElidedLabel::setText(const QString &text)
{
    if (_text == text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void ElidedLabel::setColor(const QColor &color)
{
    if (_color == color)
        return;
    _color = color;
    update();
}

void ElidedLabel::setStrikeOut(bool strike)
{
    if (_strike == strike)
        return;
    _strike = strike;
    QFont f = font();
    f.setStrikeOut(strike);
    // The font change arrives in changeEvent(), which asks for a new layout, so none is requested
    // here.
    setFont(f);
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    _alignment = alignment;
    update();
}

QStringList ElidedLabel::elideLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    const QFontMetrics fm(font);
    // Line breaks are shown as blanks: the label is for one-paragraph titles.
    QString flat = text;
    // One character replaces one character, so the positions the text layout reports stay valid in
    // the flattened string.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    layout.beginLayout();
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // With maxLines 2, the first pass stores a wrapped line and the second takes this branch;
        // with maxLines 1 the first pass already does. Text that runs out earlier ends the loop
        // above with fewer lines.
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest of the text, cut to fit.
            lines << fm.elidedText(flat.mid(start).trimmed(), Qt::ElideRight, width);
            break;
        }
        lines << flat.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

QStringList ElidedLabel::linesFor(int width) const
{
    // Asked at every paint and layout pass (a card entering the board is
    // painted at every frame of its entrance): the last answer is kept.
    const QFont f = font();
    // Text, width and font form the cache key, so the setters need not clear it. The line limit is
    // left out because it is fixed at construction.
    if (width != _linesWidth || _text != _linesText || f != _linesFont) {
        _lines = elideLines(_text, f, width, _maxLines);
        _linesWidth = width;
        _linesText = _text;
        _linesFont = f;
    }
    return _lines;
}

int ElidedLabel::heightForWidth(int width) const
{
    // An empty text or a zero width gives no lines but still reserves the height of one.
    const int n = qMax(1, int(linesFor(width).size()));
    return n * fontMetrics().lineSpacing();
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int oneLine = fm.horizontalAdvance(_text);
    return {qMin(oneLine, 400), fm.lineSpacing()};
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, fontMetrics().lineSpacing()};
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    // Without a colour of its own the label follows the palette, including later palette changes.
    p.setPen(_color.isValid() ? _color : palette().color(QPalette::WindowText));
    const int lh = fontMetrics().lineSpacing();
    int y = 0;
    for (const QString &line : linesFor(width())) {
        p.drawText(QRect(0, y, width(), lh), int(_alignment | Qt::AlignVCenter), line);
        y += lh;
    }
}
