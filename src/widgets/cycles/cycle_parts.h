#pragma once

#include "theme/app_theme.h"

#include <QColor>
#include <QLabel>
#include <QString>

// Small pieces the cycle panel and the cycle dialogs share.
namespace CycleParts {

// A label of plain text: names, prompts and results come from the user or
// a model, and a "<b>" in them is shown as typed.
inline QLabel *label(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppTheme::font(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

// A colour for style sheets, at an opacity.
inline QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace CycleParts
