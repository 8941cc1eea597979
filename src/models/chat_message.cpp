/*
 * Stores one chat message as JSON and reads it back. Only a "text" of the wrong kind loses the
 * message; other bad values are noted and replaced by a default or left absent. Attachments and
 * the failure note are read with the same problem list, so one list gathers the complaints from
 * all levels.
 */
#include "models/chat_message.h"

#include "models/chat_json.h"

#include <QJsonArray>

QJsonObject ChatMessage::toJson() const
{
    QJsonObject json;
    json.insert(QLatin1String("text"), storedText());
    json.insert(QLatin1String("isUser"), isUser);
    json.insert(QLatin1String("ts"), ts.toMSecsSinceEpoch());
    // Optional values get a key only when present, and a present but empty text is still written,
    // so the two stay distinct after reading.
    if (imageUrl)
        json.insert(QLatin1String("imageUrl"), *imageUrl);
    if (savedFilePath)
        json.insert(QLatin1String("savedFilePath"), *savedFilePath);
    if (!attachments.isEmpty()) {
        QJsonArray list;
        for (const ChatAttachment &a : attachments)
            list.append(a.toJson());
        json.insert(QLatin1String("attachments"), list);
    }
    if (retryRequest)
        json.insert(QLatin1String("retryRequest"), *retryRequest);
    if (failureNote)
        json.insert(QLatin1String("failure"), QJsonObject{{QLatin1String("what"), failureNote->what},
                                                          {QLatin1String("cause"), failureNote->cause}});
    // Written only when true, since fromJson reads a missing key as false.
    if (opensToolCall)
        json.insert(QLatin1String("toolCall"), true);
    return json;
}

std::optional<ChatMessage> ChatMessage::fromJson(const QJsonObject &json, QStringList *problems)
{
    ChatJson::Reader read(json, QStringLiteral("message"), problems);
    // Asked before read.text(), which would turn a wrong value into an empty text and keep the
    // message. A missing or null text passes and gives an empty message.
    if (read.hasNonText("text")) {
        read.note(QStringLiteral("message: \"text\" has the wrong type; the message is skipped"));
        return std::nullopt;
    }
    ChatMessage m;
    m.text = read.text("text", QString());
    m.isUser = read.boolean("isUser", false);
    // A missing time becomes the epoch, not the current time, so the message reads the same on
    // each load.
    m.ts = read.timestamp("ts", QDateTime::fromMSecsSinceEpoch(0));
    m.imageUrl = read.optionalText("imageUrl");
    m.savedFilePath = read.optionalText("savedFilePath");
    const QJsonValue attachments = json.value(QLatin1String("attachments"));
    if (attachments.isArray()) {
        for (const QJsonValue &a : attachments.toArray()) {
            // Elements of another kind are passed over without a note.
            if (a.isObject())
                m.attachments.append(ChatAttachment::fromJson(a.toObject(), problems));
        }
    } else if (!attachments.isUndefined() && !attachments.isNull()) {
        read.note(QStringLiteral("message: \"attachments\" has the wrong type"));
    }
    m.retryRequest = read.optionalText("retryRequest");
    m.opensToolCall = read.boolean("toolCall", false);
    const QJsonValue failure = json.value(QLatin1String("failure"));
    if (failure.isObject()) {
        // Needs its own variable: the reader below holds only a reference, and a temporary object
        // would be gone before its first read.
        const QJsonObject note = failure.toObject();
        ChatJson::Reader readNote(note, QStringLiteral("message failure"), problems);
        // An object without either key still makes a note, with both texts empty; only a missing,
        // null or non-object value leaves it absent.
        m.failureNote = FailureNote{readNote.text("what", QString()), readNote.text("cause", QString())};
    } else if (!failure.isUndefined() && !failure.isNull()) {
        read.note(QStringLiteral("message: \"failure\" has the wrong type"));
    }
    return m;
}
