#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// One file copied into the saved-file store. Never changed after it is made;
// the store finds entries by id.
struct SavedFile
{
    QString id;        // milliseconds since the epoch at saving, decimal
    QString fileName;  // the source file's name
    QString filePath;  // the copy in the store folder
    QString mimeType = QStringLiteral("application/octet-stream");
    qint64 fileSize = 0;
    QDateTime savedAt;
    std::optional<QString> sourceDescription;

    // Absent when id, fileName or filePath is missing or not a text, or any
    // other field holds a value of the wrong kind. A savedAt that is missing
    // or does not parse is now.
    static std::optional<SavedFile> fromJson(const QJsonObject &json);
    // All seven keys in declaration order; sourceDescription null when absent.
    QJsonObject toJson() const;
    // The same object as compact JSON text with its keys in declaration order.
    QByteArray toOrderedJson() const;

    // "512 B", "1.5 KB", "1.0 MB".
    QString sizeLabel() const { return sizeLabelFor(fileSize); }
    static QString sizeLabelFor(qint64 bytes);
    bool isImage() const { return mimeType.startsWith(QLatin1String("image/")); }
    bool isPdf() const { return mimeType == QLatin1String("application/pdf"); }

    // By the extension after the name's last "." (lower-cased);
    // "application/octet-stream" for anything not in the table.
    static QString mimeTypeFor(const QString &fileName);
};
