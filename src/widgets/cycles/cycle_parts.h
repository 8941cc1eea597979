#pragma once

#include "theme/app_theme.h"
#include "widgets/common/style_sheet.h"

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
    setTextColor(l, color);
    return l;
}

// A colour for style sheets, at an opacity.
inline QString rgba(const QColor &c, qreal alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

// The colour rgba() names, for painting: a style sheet cuts the opacity to
// a whole step of 255 rather than rounding it, and painted parts beside
// sheet-styled ones must match them.
inline QColor faded(const QColor &c, qreal alpha)
{
    return QColor(c.red(), c.green(), c.blue(), int(alpha * 255));
}

} // namespace CycleParts
