#pragma once

#include "widgets/common/glyph_icon.h"

#include <QPixmap>

class QColor;

namespace CardGlyph {
// A card's glyph, drawn once per kind, size, colour and pixel ratio: every
// card of a board shows the same few, and drawing them per card was a good
// share of building the first screen of cards.
QPixmap pixmap(GlyphIcon::Kind kind, int size, const QColor &color, qreal ratio);
} // namespace CardGlyph
