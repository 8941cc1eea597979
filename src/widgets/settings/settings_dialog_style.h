#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

// The look the settings dialogs and tiles share, in the light or the dark
// theme: dialogs stand over the whole window, outside the panel, so the
// panel's style sheet does not reach them.
namespace SettingsStyle {

// A dialog's frame, texts, fields and the two button kinds below.
QString dialogCss(bool dark);
// Buttons pick their look by the "kind" property: "filled" (accent),
// "text" (plain), "chip" (small rounded, "emphasized" for the stronger fill).
void setKind(QPushButton *button, const char *kind);
QString buttonCss(bool dark, const QColor &accent);
QString rgba(const QColor &c, qreal alpha);
// A tile's own texts: its name and its grey line, in the theme's colours.
QString tileTextCss(bool dark);
// The card of a dialog drawn on the window's barrier: its opaque ground.
QString cardCss(bool dark);
// Where such a card stands: centred, at most maxWidth wide, 16 from every
// edge of the barrier, as high as its content.
QRect centredCard(const QSize &barrier, const QWidget *card, int maxWidth);

} // namespace SettingsStyle
