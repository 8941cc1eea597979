#pragma once

#include <QColor>
#include <QtGlobal>

class QWidget;

// Entrance animations shared by the splash and the language screen (ease-out
// cubic, started at once, owned by the widget they animate).
namespace FadeIn {

void opacity(QWidget *widget, int durationMs);
// Fades a whole screen in from the colour behind it: a veil of that colour
// over the screen clears away. The look of opacity() without rendering the
// screen and all its children into an offscreen pixmap on every frame, which
// a screen full of cards cannot afford; the screen paints as usual beneath
// and takes input all along.
void fromColor(QWidget *widget, int durationMs, const QColor &from);
// Fades in while rising by riseBy pixels and growing from startScale to full size.
void slideUp(QWidget *widget, int durationMs, int riseBy, qreal startScale);

} // namespace FadeIn
