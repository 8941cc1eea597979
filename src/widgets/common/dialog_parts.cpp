/*
 * Builds the shared parts of dialogs as free functions that keep no state between calls: labels, a
 * header, a tag drawing and button styles. header() makes its texts with label(), and the two card
 * button stylers start from styleCardButton() before adding their own sheet. Colours that depend
 * on the theme come in as arguments, so a caller has to build or style again when the theme
 * changes.
 */
#include "widgets/common/dialog_parts.h"

#include "theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace DialogParts {

namespace {
const QColor kButtonStart{0x3B, 0x82, 0xF6};
const QColor kButtonEnd{0x8B, 0x5C, 0xF6};
} // namespace

QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(TextStyle{px, weight, 0, 0, {}}.font());
    // The colour goes into a copy of the palette, which must be set back to take effect; this
    // keeps the label free of a style sheet.
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QWidget *header(const Header &parts, int spacing, QWidget *parent)
{
    auto *head = new QWidget(parent);
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);

    auto *top = new QHBoxLayout;
    top->addWidget(parts.icon);
    top->addStretch();
    top->addWidget(parts.badge);
    // The row has no parent widget until it joins the column; at this point the icon and the badge
    // are reparented to the head.
    column->addLayout(top);

    QLabel *title = label(parts.title, 18, QFont::Bold, parts.titleColor, head);
    title->setObjectName(QStringLiteral("title"));
    column->addWidget(title);
    QLabel *message = label(parts.message, 13, QFont::Normal, parts.messageColor, head);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(parts.wrapMessage);
    column->addWidget(message);
    return head;
}

// Nearly all distances derive from the width, so the shape is meant for a square. In a 20 px
// square at the origin the outline runs (2,2), (10,2), (20,11), (11,20), (2,10), with an eyelet of
// radius 1.2 at (6,6). The painter is left with no brush set.
void paintTag(QPainter &painter, const QRectF &r)
{
    QPainterPath path;
    const qreal w = r.width();
    path.moveTo(r.left() + w * 0.1, r.top() + w * 0.1);
    path.lineTo(r.left() + w * 0.5, r.top() + w * 0.1);
    path.lineTo(r.right(), r.top() + w * 0.55);
    path.lineTo(r.left() + w * 0.55, r.bottom());
    path.lineTo(r.left() + w * 0.1, r.top() + w * 0.5);
    path.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.drawEllipse(QPointF(r.left() + w * 0.3, r.top() + w * 0.3), w * 0.06, w * 0.06);
}

QPushButton *confirmButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QStringLiteral("confirmButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(TextStyle{13, QFont::DemiBold, 0, 0, {}}.font());
    button->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; border-radius: 10px;"
                                         " padding: 8px 20px; background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                         " stop:0 %1, stop:1 %2); }")
                              .arg(kButtonStart.name(), kButtonEnd.name()));
    // Push buttons inside a QDialog are auto default unless told otherwise, and Enter would then
    // click them.
    button->setAutoDefault(false);
    return button;
}

namespace {
// Sets what both card buttons share; the callers add the style sheet, which names no font and so
// leaves this one in force.
void styleCardButton(QPushButton *button)
{
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(AppTheme::font(13, QFont::DemiBold));
}
} // namespace

void styleCancelButton(QPushButton *button, const QColor &text)
{
    styleCardButton(button);
    button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; padding: 7px 12px; }")
                              .arg(text.name()));
}

void styleActionButton(QPushButton *button, const QColor &disabledFill)
{
    styleCardButton(button);
    // The disabled rule replaces just the background; the white text, radius and padding of the
    // first rule still apply.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 7px 18px; } QPushButton:disabled { background: %2; }")
                              .arg(AppTheme::accentBlue.name(), disabledFill.name()));
}

} // namespace DialogParts
