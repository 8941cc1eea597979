#include "widgets/board/task_card/card_glyph.h"

#include <QColor>
#include <QHash>

QPixmap CardGlyph::pixmap(GlyphIcon::Kind kind, int size, const QColor &color, qreal ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(kind)).arg(size).arg(color.rgba()).arg(ratio);
    auto it = cache.constFind(key);
    if (it != cache.cend())
        return *it;
    // Colours come from the theme and the priorities: a handful in all.
    if (cache.size() > 64)
        cache.clear();
    return *cache.insert(key, GlyphIcon::pixmap(kind, size, color, ratio));
}
