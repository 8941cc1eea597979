#pragma once

#include <QtGlobal>

class QWidget;

// Entrance animations shared by the splash and the language screen (ease-out
// cubic, started at once, owned by the widget they animate).
namespace FadeIn {

void opacity(QWidget *widget, int durationMs);
// Fades in while rising by riseBy pixels and growing from startScale to full size.
void slideUp(QWidget *widget, int durationMs, int riseBy, qreal startScale);

} // namespace FadeIn
