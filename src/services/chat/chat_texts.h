#pragma once

#include "models/chat_message.h"
#include "l10n/strings.h"
#include "models/task_item.h"

#include <QList>
#include <QString>

#include <optional>

// The text rules of the chat's send road, apart from the road itself.
namespace ChatTexts {

inline constexpr int kHistoryLines = 10;
inline constexpr qsizetype kNotificationBodyChars = 100;
inline constexpr int kInstantAnswerCodePoints = 6;
inline constexpr qsizetype kTaskTabTitleChars = 20;

// An assistant message beginning "[step:" is a progress step: left out of
// the history sent to the AI.
bool isStepLine(const QString &text);

// The last ten messages that are not step lines, oldest first, each
// "User: " or "AI: " and its text, joined by line breaks.
QString chatHistory(const QList<ChatMessagePtr> &messages);

// The answer as a notification body: whole up to 100 characters, else its
// first 100 (a surrogate pair at the cut left out whole) and "...".
QString notificationBody(const QString &answer);

// Where the typewriter is after `codePoints` more code points from `from`
// (UTF-16 index); never inside a surrogate pair.
qsizetype advanceCodePoints(const QString &text, qsizetype from, int codePoints);
qsizetype codePointCount(const QString &text);

// A title over 20 UTF-16 units becomes its first 18 and ".."; a pair at
// the cut is left out whole.
QString shortTitle(const QString &title);

// A title the app gave a chat ("Chat 2", or "채팅 2" when it was made in
// Korean) reads in the user's language now, as page names do; a title the
// user or a task gave stays as written.
QString shownTitle(const QString &title, const S &s);

// The reply is an error: an error text came with it, its thinking says
// "오류", or its answer says "처리하지 못했".
bool isErrorReply(const std::optional<QString> &error, const QString &thinking, const QString &response);

// The request asks to save to the calendar and not to cancel or delete.
bool asksToSaveToCalendar(const QString &request);

// The chat's slash commands: the word and one line on what it does.
struct SlashCommand
{
    QString name; // "/cursor"
    QString ko;
    QString en;
    QString description(const S &s) const;
};
const QList<SlashCommand> &slashCommands();
// The commands a text being typed may become: it starts with "/", holds no
// blank yet, and opens the command's name (case ignored).
QList<SlashCommand> matchingSlashCommands(const QString &typed);

// The first task whose display text contains the target or is contained in
// it. An empty target, and a task without display text, match nothing.
std::optional<TaskItem> findTask(const QList<TaskItem> &tasks, const QString &target);

} // namespace ChatTexts
