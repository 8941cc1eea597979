#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// One file attached to a user's chat message.
struct ChatAttachment
{
    QString filePath;
    QString fileName;
    QString mimeType = QStringLiteral("application/octet-stream");
    qint64 fileSize = 0;

    bool isImage() const { return mimeType.startsWith(QLatin1String("image/")); }
    bool isPdf() const { return mimeType == QLatin1String("application/pdf"); }
    // "512 B", "1.5 KB", "2.0 MB": the same steps as a saved file's size.
    QString sizeLabel() const;

    // Keys "filePath", "fileName", "mimeType", "fileSize", in that order.
    QJsonObject toJson() const;
    // Missing values take their defaults; a value of the wrong kind takes the
    // default too and is named in `problems` (when given).
    static ChatAttachment fromJson(const QJsonObject &json, QStringList *problems = nullptr);
};
