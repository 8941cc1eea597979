/*
 * Paints a platform's logo from an application resource, as vector or bitmap by the platform's own
 * flag. A resource that is absent or cannot be decoded falls through to the first letter of the
 * name.
 */
#include "widgets/connectors/platform_logo.h"

#include "theme/app_theme.h"

#include <QFile>
#include <QFont>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace PlatformLogo {

void paint(QPainter &painter, const QRectF &rect, const PlatformMeta &platform)
{
    const QString path = QStringLiteral(":/") + platform.asset;
    if (QFile::exists(path)) {
        if (platform.isSvg) {
            QSvgRenderer svg(path);
            if (svg.isValid()) {
                svg.render(&painter, rect);
                return;
            }
        } else {
            // Bitmaps are decoded once per path and kept for the life of the process. A null
            // pixmap is kept as well, so a failed decode is not repeated on later paints.
            static QHash<QString, QPixmap> cache;
            auto it = cache.find(path);
            if (it == cache.end())
                it = cache.insert(path, QPixmap(path));
            if (!it->isNull()) {
                // Keeps the bitmap's proportions and centres it: 200 x 100 in an 18 x 18 rect
                // becomes 18 x 9, with 4.5 px free above and below.
                const QSizeF s = QSizeF(it->size()).scaled(rect.size(), Qt::KeepAspectRatio);
                const QRectF target(rect.center() - QPointF(s.width() / 2, s.height() / 2), s);
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawPixmap(target, *it, QRectF(it->rect()));
                painter.restore();
                return;
            }
        }
    }
    painter.save();
    QFont f = painter.font();
    f.setPixelSize(std::max(6, int(rect.height() * 0.72)));
    f.setBold(true);
    painter.setFont(f);
    // Near-black brand colours (Notion, GitHub) vanish on the dark face.
    const bool dark = AppTheme::isDark && platform.color.lightness() < 80;
    painter.setPen(dark ? QColor(0xE5, 0xE7, 0xEB) : platform.color);
    painter.drawText(rect, Qt::AlignCenter, platform.name.left(1));
    painter.restore();
}

} // namespace PlatformLogo
