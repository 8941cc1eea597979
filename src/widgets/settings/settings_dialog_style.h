#pragma once

#include <QColor>
#include <QString>

class QDialog;
class QPushButton;

// The look the settings dialogs and tiles share, in the light or the dark
// theme: dialogs are windows of their own, so the panel's style sheet does
// not reach them.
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

} // namespace SettingsStyle
