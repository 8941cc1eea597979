#pragma once

#include "models/chat_attachment.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// One line of a chat: the user's request or anything the system reports
// back (answers, progress step lines, artifact lines, confirmations).
struct ChatMessage
{
    QString text;
    bool isUser = false;
    QDateTime ts;
    std::optional<QString> imageUrl;
    QList<ChatAttachment> attachments;
    std::optional<QString> savedFilePath;
    bool isStreaming = false; // in memory only: the answer is being typed out
    // In memory only: the whole answer while the typing effect shows a part
    // of it in `text`. The store writes this, so that a quit or a crash in
    // the middle of the typing keeps the answer whole, never cut.
    QString wholeText;
    // In memory only: raw developer output (server JSON, agent logs) that is
    // shown in this run and never written to the chat history.
    bool isOffRecord = false;
    // On a message that reports a failed request, the request to send
    // again when the user presses Retry on it. Stored with the message, so
    // that a chat whose only turn failed keeps its question and its Retry.
    std::optional<QString> retryRequest;
    // On a message that reports a failure: what failed ("answer",
    // "request", "file") and why (a cause name of UserErrorText), so that its
    // words can be read again in the language the user has now. Stored.
    struct FailureNote
    {
        QString what;
        QString cause;
        bool operator==(const FailureNote &) const = default;
    };
    std::optional<FailureNote> failureNote;
    // On an agent's step line: the line that starts one of its tool calls
    // (the lines of its card, its answer and its outcome follow it). A run's
    // step count is the count of these, not of its lines. Stored.
    bool opensToolCall = false;

    // What the store keeps as the text: the whole answer while it is typed out.
    const QString &storedText() const { return isStreaming && !wholeText.isEmpty() ? wholeText : text; }
    // Developer output, and an answer slot whose text has not arrived, are
    // never written.
    bool isStored() const { return !isOffRecord && !(isStreaming && storedText().isEmpty()); }

    // Keys "text" (the stored text), "isUser", "ts" (milliseconds since the epoch), then
    // "imageUrl" and "savedFilePath" when set, "attachments" when not empty,
    // "retryRequest" and "failure" ({"what", "cause"}) when set, "toolCall"
    // (true) on a line that starts a tool call.
    QJsonObject toJson() const;
    // Absent when the message cannot be read: its text holds something that
    // is not a text. Other values of the wrong kind take their defaults and
    // are named in `problems`. Never read back as streaming.
    static std::optional<ChatMessage> fromJson(const QJsonObject &json, QStringList *problems = nullptr);
};

// Messages are shared: a flow that is typing an answer keeps writing into
// its message while other messages are appended to the same tab.
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
