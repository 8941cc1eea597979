/*
 * Turns one saved-file record into JSON and back, and works out the size label and MIME type shown
 * or stored with it. Reading collects all seven fields first and builds a record only once none of
 * them rules it out, so a caller gets a complete record or nothing. Writing goes through one JSON
 * object, which the ordered form then prints with a fixed key list. The two static helpers depend
 * on their argument alone and touch no record.
 */
#include "models/saved_file.h"

#include "models/model_json.h"
#include "utils/clock.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

std::optional<SavedFile> SavedFile::fromJson(const QJsonObject &json)
{
    const auto id = ModelJson::readText(json.value(QLatin1String("id")));
    const auto fileName = ModelJson::readText(json.value(QLatin1String("fileName")));
    const auto filePath = ModelJson::readText(json.value(QLatin1String("filePath")));
    const auto mimeType = ModelJson::readText(json.value(QLatin1String("mimeType")));
    const auto fileSize = ModelJson::readInt(json.value(QLatin1String("fileSize")));
    const auto savedAt = ModelJson::readText(json.value(QLatin1String("savedAt")));
    const auto source = ModelJson::readText(json.value(QLatin1String("sourceDescription")));
    // The three required texts must have a value; the other four may be absent and only reject the
    // record when they hold the wrong kind.
    if (!id.value || !fileName.value || !filePath.value || mimeType.wrongKind || fileSize.wrongKind
        || savedAt.wrongKind || source.wrongKind)
        return std::nullopt;

    SavedFile file;
    file.id = *id.value;
    file.fileName = *fileName.value;
    file.filePath = *filePath.value;
    // With no mimeType stored, the member's default of application/octet-stream stays in place.
    if (mimeType.value)
        file.mimeType = *mimeType.value;
    file.fileSize = fileSize.value.value_or(0);
    const std::optional<QDateTime> at = savedAt.value ? ModelJson::parseDateTime(*savedAt.value) : std::nullopt;
    // Because of this fallback, reading the same record twice can give two different times when
    // its savedAt is unusable.
    file.savedAt = at ? *at : Clock::now();
    file.sourceDescription = source.value;
    return file;
}

QJsonObject SavedFile::toJson() const
{
    return QJsonObject{
        {QLatin1String("id"), id},
        {QLatin1String("fileName"), fileName},
        {QLatin1String("filePath"), filePath},
        {QLatin1String("mimeType"), mimeType},
        {QLatin1String("fileSize"), fileSize},
        {QLatin1String("savedAt"), ModelJson::writeDateTime(savedAt)},
        {QLatin1String("sourceDescription"), sourceDescription ? QJsonValue(*sourceDescription) : QJsonValue()},
    };
}

// QJsonObject keeps its keys sorted, so declaration order has to be passed in as a list. A key
// added to toJson() belongs in this list too.
QByteArray SavedFile::toOrderedJson() const
{
    // The manifest lists the keys as declared.
    return ModelJson::orderedJson(toJson(), {"id", "fileName", "filePath", "mimeType", "fileSize", "savedAt",
                                             "sourceDescription"});
}

QString SavedFile::sizeLabelFor(qint64 bytes)
{
    // Steps are of 1024: 1023 gives "1023 B", 1024 gives "1.0 KB" and 1536 gives "1.5 KB".
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // MB is the largest unit, so 5368709120 bytes read "5120.0 MB".
    if (bytes >= 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QString SavedFile::mimeTypeFor(const QString &fileName)
{
    // Built once, on the first call. Keys must be lower case, since the extension is lower-cased
    // before the lookup.
    static const QHash<QString, QString> byExtension{
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("doc"), QStringLiteral("application/msword")},
        {QStringLiteral("docx"), QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document")},
        {QStringLiteral("txt"), QStringLiteral("text/plain")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("xlsx"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")},
        {QStringLiteral("pptx"), QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation")},
    };
    // Only the last dot counts: "a.tar.PDF" looks up "pdf", while "README" and "name." both look
    // up an empty extension and get the fallback type.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    return byExtension.value(extension, QStringLiteral("application/octet-stream"));
}
