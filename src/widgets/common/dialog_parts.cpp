#include "widgets/common/dialog_parts.h"

#include "theme/app_theme.h"

#include <QColor>
#include <QLabel>
#include <QPushButton>

namespace DialogParts {

namespace {
const QColor kButtonStart{0x3B, 0x82, 0xF6};
const QColor kButtonEnd{0x8B, 0x5C, 0xF6};
} // namespace

QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(TextStyle{px, weight, 0, 0, {}}.font());
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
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
    button->setAutoDefault(false);
    return button;
}

namespace {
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
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                         " padding: 7px 18px; } QPushButton:disabled { background: %2; }")
                              .arg(AppTheme::accentBlue.name(), disabledFill.name()));
}

} // namespace DialogParts
