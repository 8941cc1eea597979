#pragma once

#include "models/platform_catalog.h"

class QPainter;
class QRectF;

namespace PlatformLogo {
// Draws the platform's logo asset (vector or bitmap, scaled to fit) into
// rect; without the asset, the name's first letter in the brand colour.
void paint(QPainter &painter, const QRectF &rect, const PlatformMeta &platform);
} // namespace PlatformLogo
