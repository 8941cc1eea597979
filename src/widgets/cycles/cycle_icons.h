#pragma once

#include "widgets/common/glyph_icon.h"

#include <QColor>
#include <QRectF>

#include <variant>

class QPainter;

// The icons of the cycle views that the app's common set lacks, drawn the
// same way (vector paths on a 24 x 24 grid); an icon of the common set
// passes through.
namespace CycleIcons {

enum class Kind { globe, search, play, timer, clock, moreHoriz, copy, checklist, errorCircle, merge, document, chevronUp };

using Any = std::variant<GlyphIcon::Kind, Kind>;

void paint(QPainter &painter, const QRectF &rect, const Any &icon, const QColor &color);

} // namespace CycleIcons
