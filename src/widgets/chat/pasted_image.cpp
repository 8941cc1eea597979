/*
 * Stores a clipboard image in its encoded form: the known formats are tried in table order, the
 * first whose bytes can be read is written out unchanged, and a failure to store it is thrown
 * rather than returned as nullopt.
 */
#include "widgets/chat/pasted_image.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QMimeData>
#include <QSaveFile>

#include <stdexcept>

std::optional<PastedImage> savePastedImage(const QMimeData &data, const QString &folder, qint64 stampMs)
{
    struct Format
    {
        const char *mime;
        const char *extension;
        const char *reader;
    };
    // The order is the preference: a clipboard offering both PNG and JPEG is saved as PNG, unless
    // its PNG bytes are empty or unreadable.
    static constexpr Format formats[] = {
        {"image/png", "png", "png"},
        {"image/jpeg", "jpg", "jpeg"},
        {"image/gif", "gif", "gif"},
        {"image/webp", "webp", "webp"},
    };
    for (const Format &f : formats) {
        const QString mime = QString::fromLatin1(f.mime);
        if (!data.hasFormat(mime))
            continue;
        const QByteArray bytes = data.data(mime);
        // The bytes must really be that format: a mislabelled blob is not
        // handed to the model as an image.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, f.reader);
        if (bytes.isEmpty() || !reader.canRead())
            continue;
        if (!QDir().mkpath(folder))
            throw std::runtime_error("cannot create the clipboard folder");
        const QString name = QStringLiteral("clip_%1.%2").arg(stampMs).arg(QLatin1String(f.extension));
        const QString path = QDir(folder).filePath(name);
        QSaveFile out(path);
        // QSaveFile puts the target in place at commit(), so a short or failed write leaves no
        // half image. Stamp 42 with JPEG gives clip_42.jpg; the same stamp and extension again
        // replaces that file.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
            throw std::runtime_error("cannot write the pasted image");
        return PastedImage{path, QStringLiteral("clipboard_image.") + QLatin1String(f.extension), mime, bytes.size()};
    }
    return std::nullopt;
}
