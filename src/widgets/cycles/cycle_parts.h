#pragma once

#include "theme/app_theme.h"
#include "widgets/common/style_sheet.h"
#include "widgets/cycles/cycle_icons.h"

#include <QColor>
#include <QLabel>
#include <QString>

class QFrame;
class QPushButton;
class QScrollArea;
class TapBox;

// Small pieces the cycle panel and the cycle dialogs share.
namespace CycleParts {

// The colours of the cycle views.
inline const QColor kViolet(0x8B, 0x5C, 0xF6);
inline const QColor kAddViolet(0x6D, 0x59, 0xD3);
inline const QColor kBlue(0x25, 0x63, 0xEB);
inline const QColor kGreen(0x05, 0x96, 0x69);
inline const QColor kDurationViolet(0x7C, 0x3A, 0xED);
inline const QColor kGrey(0x9C, 0xA3, 0xAF);
inline const QColor kAmber(0xD9, 0x77, 0x06);
inline const QColor kCyan(0x08, 0x91, 0xB2);

QColor failRed(bool dark);
QColor rowGreen(bool dark);
QColor withAlpha(QColor c, qreal a);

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

// A small pill: an icon and a text in one colour on a faint fill of it.
TapBox *badge(const QString &text, const CycleIcons::Any &icon, const QColor &color, QWidget *parent, int px = 11);
// An icon alone, as a button or a mark.
TapBox *iconBox(const CycleIcons::Any &icon, int size, const QColor &color, QWidget *parent, int iconSize = 0);
// A rounded button in one colour: filled, with white text, or a faint tint
// of the colour inside a border of it.
QPushButton *actionButton(const QString &text, const QColor &color, QWidget *parent, bool filled = false);
// A filled and bordered box over the whole of a barrier dialog's card, for
// the dialog's content; the content keeps clear of the border.
QWidget *fillCard(QFrame *card, const ThemeData &theme);
// What lies behind a scroll area shows through it: its viewport and its
// content fill no background.
void seeThrough(QScrollArea *scroll);

} // namespace CycleParts
