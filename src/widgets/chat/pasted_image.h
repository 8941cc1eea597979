#pragma once

#include <QString>

#include <optional>

class QMimeData;

// An image the clipboard holds in an encoded form (PNG, JPEG, GIF, WebP),
// saved as the very bytes it came in: a screenshot tool's 11 KB PNG stays
// an 11 KB PNG instead of becoming a bitmap ten times its size.
struct PastedImage
{
    QString path;
    QString fileName; // "clipboard_image.png"
    QString mimeType; // "image/png"
    qint64 size = 0;
};

// Writes the first encoded image of `data` into `folder` (made when
// missing) under a name stamped with `stampMs`. None when the clipboard
// holds no encoded image whose bytes read as that format; throws when the
// file cannot be written.
std::optional<PastedImage> savePastedImage(const QMimeData &data, const QString &folder, qint64 stampMs);
