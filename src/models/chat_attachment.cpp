/*
 * Writes a message's attached file to JSON and restores it through ChatJson::Reader, so that a bad
 * value costs only its own field.
 */
#include "models/chat_attachment.h"

#include "models/chat_json.h"
#include "models/saved_file.h"

QString ChatAttachment::sizeLabel() const { return SavedFile::sizeLabelFor(fileSize); }

QJsonObject ChatAttachment::toJson() const
{
    QJsonObject json;
    // fromJson looks up these same keys; renaming one on one side only would lose the stored
    // value.
    json.insert(QLatin1String("filePath"), filePath);
    json.insert(QLatin1String("fileName"), fileName);
    json.insert(QLatin1String("mimeType"), mimeType);
    json.insert(QLatin1String("fileSize"), fileSize);
    return json;
}

ChatAttachment ChatAttachment::fromJson(const QJsonObject &json, QStringList *problems)
{
    ChatJson::Reader read(json, QStringLiteral("attachment"), problems);
    ChatAttachment a;
    a.filePath = read.text("filePath", QString());
    a.fileName = read.text("fileName", QString());
    a.mimeType = read.text("mimeType", QStringLiteral("application/octet-stream"));
    // A fraction is cut: 1536.7 reads as 1536.
    a.fileSize = read.truncatedNumber("fileSize", 0);
    return a;
}
