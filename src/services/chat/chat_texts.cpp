/*
 * Holds the small text decisions made around a chat message, from matching a command while it is
 * typed to wording titles and notices and recognising errors or requests by their words. The
 * functions work on their arguments alone; the only things kept are the command list and the title
 * pattern, each built on first use. Lengths are in UTF-16 units except where code points are
 * named, and cuts leave surrogate pairs whole.
 */
#include "services/chat/chat_texts.h"

#include "utils/markdown_blocks.h"
#include "utils/text_cut.h"

#include <QtGlobal>

#include <QRegularExpression>
#include <QStringList>

namespace ChatTexts {

namespace {

struct SlashCommandEntry
{
    const char *name;
    const char *description;
};

// QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the literal as it is;
// the lookup happens when slashCommands() builds its list.
const SlashCommandEntry kSlashCommands[] = {
    {"/cursor", QT_TRANSLATE_NOOP("ChatTexts",
                                  "Send a coding task to the Cursor IDE (--ask: ask only, --noenter: type without sending)")},
    {"/code", QT_TRANSLATE_NOOP("ChatTexts", "Same as /cursor")},
};

} // namespace

QString SlashCommand::description(const S &s) const
{
    return s.isKo() ? ko : en;
}

const QList<SlashCommand> &slashCommands()
{
    // Both languages at once: the list is built before the user's language
    // is known and serves every switch after.
    static const QList<SlashCommand> commands = [] {
        QList<SlashCommand> out;
        // The order follows the fields of SlashCommand: name, then ko from S::of(true), then en
        // from S::of(false).
        for (const SlashCommandEntry &e : kSlashCommands)
            out.append({QString::fromLatin1(e.name), S::of(true).tx("ChatTexts", e.description),
                        S::of(false).tx("ChatTexts", e.description)});
        return out;
    }();
    return commands;
}

// "/" matches each command, "/c" both and "/co" only "/code". "/code fix" matches nothing, because
// a blank means the command word is finished.
QList<SlashCommand> matchingSlashCommands(const QString &typed)
{
    QList<SlashCommand> out;
    if (!typed.startsWith(QLatin1Char('/')))
        return out;
    for (const QChar c : typed)
        if (c.isSpace())
            return out;
    for (const SlashCommand &c : slashCommands())
        if (c.name.startsWith(typed, Qt::CaseInsensitive))
            out.append(c);
    return out;
}

bool isStepLine(const QString &text)
{
    return text.startsWith(QLatin1String("[step:"));
}

QString chatHistory(const QList<ChatMessagePtr> &messages)
{
    QStringList lines;
    // Walks back from the newest message and prepends, which gives oldest first. Step lines are
    // skipped before they count, so if the three newest are steps, up to ten lines from before
    // them are still returned.
    for (qsizetype i = messages.size() - 1; i >= 0 && lines.size() < kHistoryLines; --i) {
        const ChatMessage &m = *messages[i];
        if (isStepLine(m.text))
            continue;
        lines.prepend((m.isUser ? QStringLiteral("User: ") : QStringLiteral("AI: ")) + m.text);
    }
    return lines.join(QLatin1Char('\n'));
}

QString notificationBody(const QString &answer)
{
    // A notice shows no formatting: it reads the answer's words, cut after
    // the markup is gone so that a cut never leaves half a "**".
    const QString plain = MarkdownBlocks::toPlainText(answer);
    if (plain.size() <= kNotificationBodyChars)
        return plain;
    return leftWhole(plain, kNotificationBodyChars) + QStringLiteral("...");
}

qsizetype advanceCodePoints(const QString &text, qsizetype from, int codePoints)
{
    qsizetype i = from;
    for (int n = 0; n < codePoints && i < text.size(); ++n) {
        // A half without its partner counts as one code point, so each round moves on by at least
        // one unit and codePointCount is sure to end. The bounds test must come before reading
        // at(i + 1).
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            i += 1;
    }
    return i;
}

qsizetype codePointCount(const QString &text)
{
    qsizetype n = 0;
    // Steps over whole pairs, so a letter, an emoji outside the basic plane and another letter are
    // four units but count as three.
    for (qsizetype i = 0; i < text.size(); i = advanceCodePoints(text, i, 1))
        ++n;
    return n;
}

QString shortTitle(const QString &title)
{
    if (title.size() <= kTaskTabTitleChars)
        return title;
    // Two units are given up for the dots, so the result never exceeds the limit.
    return leftWhole(title, kTaskTabTitleChars - 2) + QStringLiteral("..");
}

QString shownTitle(const QString &title, const S &s)
{
    // Both prefixes are accepted whatever the current language, as the title may date from before
    // a switch. The anchors require the whole title to fit, so "Chat 2 notes" stays as written.
    static const QRegularExpression numbered(QStringLiteral("\\A(?:Chat|채팅) ([0-9]+)\\z"));
    if (const QRegularExpressionMatch m = numbered.match(title); m.hasMatch())
        return s.tx("ChatController", "Chat %1").arg(m.captured(1));
    return title;
}

bool isErrorReply(const std::optional<QString> &error, const QString &thinking, const QString &response)
{
    // The agent's own error turn, in either language.
    return error.has_value() || thinking.contains(QStringLiteral("오류"))
           || thinking.contains(QLatin1String("Error while analysing")) || response.contains(QStringLiteral("처리하지 못했"))
           || response.contains(QLatin1String("Couldn't handle the request"));
}

bool asksToSaveToCalendar(const QString &request)
{
    const QString t = request.toLower();
    // Refusals are tested first, so "cancel the calendar save" is false although it holds both
    // words sought below.
    for (const char *no : {"취소", "삭제", "cancel"}) {
        if (t.contains(QString::fromUtf8(no)))
            return false;
    }
    if (!t.contains(QStringLiteral("캘린더")) && !t.contains(QStringLiteral("calendar")))
        return false;
    for (const char *save : {"저장", "save", "등록", "추가"}) {
        if (t.contains(QString::fromUtf8(save)))
            return true;
    }
    return false;
}

std::optional<TaskItem> findTask(const QList<TaskItem> &tasks, const QString &target)
{
    // Each string contains the empty one, so without this test and the one on displayText the
    // first task would match by accident.
    if (target.trimmed().isEmpty())
        return std::nullopt;
    for (const TaskItem &task : tasks) {
        if (task.displayText.isEmpty())
            continue;
        // Works both ways: "report" finds "Write report", and so does "Write report today". Case
        // matters, and the order of the list decides between several matches.
        if (task.displayText.contains(target) || target.contains(task.displayText))
            return task;
    }
    return std::nullopt;
}

} // namespace ChatTexts
