#pragma once

#include "l10n/strings.h"
#include "models/chat_message.h"
#include "services/agent/run_outcome.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

// The three kinds of progress step an agent reports into the chat, the steps
// that did not go through (failed, declined by the user, never run) and a
// step the user's Stop cut short.
enum class AuraKind { thinking, capturing, analyzing, failed, declined, notRun, stopped };

namespace ChatSteps {

QString label(AuraKind kind, const S &s);
// The header of a step block: the latest step's label while the run goes
// on, "Ended" once it is over (an ended run is no longer "Analyzing").
QString groupLabel(AuraKind kind, bool live, const S &s);
QColor color(AuraKind kind);

// The kind whose marker opens the text at its very first character
// (case-sensitive); none for anything else, "[step:planning]" included.
std::optional<AuraKind> parseStepKind(const QString &text);
// The text without its marker and the white space right behind it; a text
// without a marker comes back as it is.
QString stripStepMarker(const QString &text);
// The last step's first line, trimmed, for a collapsed block's header: up to
// 90 UTF-16 units whole, longer ones cut to 88 and "…".
QString latestDetailPreview(const QString &stepText);
// An assistant step line without a screenshot: it joins a step group.
bool isGroupedStep(const ChatMessage &message);
// The steps of a run that failed, were declined, never ran or were stopped,
// each named by its title (the text before " · ").
RunOutcome outcomeOf(const QList<ChatMessagePtr> &steps);
// How many steps a run took: its tool calls where its lines mark them, else
// its lines (a browser run's, or a history from before calls were marked).
int stepCount(const QList<ChatMessagePtr> &steps);

} // namespace ChatSteps

// One row of the message list: a single message or a run of step lines.
struct ChatItem
{
    ChatMessagePtr message;        // a single entry
    QList<ChatMessagePtr> steps;   // a group
    int startIndex = -1;           // index of the group's first step
    bool isLive = false;           // only the group that ends the list, while busy

    bool isGroup() const { return !message; }
    // A group's identity: a step more or less makes a new block.
    QString groupKey() const;
};

// One pass over a tab's messages; `isLive` applies to a group that ends it.
QList<ChatItem> groupChatItems(const QList<ChatMessagePtr> &messages, bool isLive);
