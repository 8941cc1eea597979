/*
 * Turns a flat list of chat messages into list rows and reads the state of an agent's steps from
 * the marker that opens their text. parseStepKind() is the base: the stripping, preview, grouping
 * and outcome functions all rely on it directly or through one another. groupChatItems() folds
 * neighbouring step messages into one row and leaves every other message as a row of its own.
 * Nothing is kept between calls.
 */
#include "widgets/chat/chat_items.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
struct KindInfo
{
    AuraKind kind;
    QLatin1String marker;
    const char *label;
    QRgb color;
};
// Indexed by int(kind), so the entries must stand in the order of AuraKind. The labels are only
// marked for translation here; label() looks them up.
constexpr KindInfo kKinds[] = {
    {AuraKind::thinking, QLatin1String("[step:thinking]"), QT_TRANSLATE_NOOP("ChatItems", "Thinking"), 0xFF8B7EF8},
    {AuraKind::capturing, QLatin1String("[step:capturing]"), QT_TRANSLATE_NOOP("ChatItems", "Capturing"), 0xFFF5A524},
    {AuraKind::analyzing, QLatin1String("[step:analyzing]"), QT_TRANSLATE_NOOP("ChatItems", "Analyzing"), 0xFF2CB5C4},
    {AuraKind::failed, QLatin1String("[step:failed]"), QT_TRANSLATE_NOOP("ChatItems", "Failed"), 0xFFE5484D},
    {AuraKind::declined, QLatin1String("[step:declined]"), QT_TRANSLATE_NOOP("ChatItems", "Declined"), 0xFFD9822B},
    {AuraKind::notRun, QLatin1String("[step:notrun]"), QT_TRANSLATE_NOOP("ChatItems", "Not run"), 0xFFD9822B},
    // Grey: the user's own Stop, not a fault.
    {AuraKind::stopped, QLatin1String("[step:stopped]"), QT_TRANSLATE_NOOP("ChatItems", "Stopped"), 0xFF9CA3AF},
};
// The two limits differ so that a cut drops at least 3 units: 90 units stay whole, while 91 become
// 88 and the ellipsis.
constexpr int kPreviewWhole = 90;
constexpr int kPreviewCut = 88;

bool isLowSurrogateAt(const QString &text, int index)
{
    // True when a cut at this index would split a surrogate pair and leave half a character at the
    // end.
    return index > 0 && index < text.size() && text.at(index).isLowSurrogate();
}
} // namespace

namespace ChatSteps {

QString label(AuraKind kind, const S &s) { return s.tx("ChatItems", kKinds[int(kind)].label); }

QString groupLabel(AuraKind kind, bool live, const S &s)
{
    return live ? label(kind, s) : s.tx("ChatItems", "Ended");
}

QColor color(AuraKind kind) { return QColor::fromRgba(kKinds[int(kind)].color); }

std::optional<AuraKind> parseStepKind(const QString &text)
{
    for (const KindInfo &k : kKinds)
        if (text.startsWith(k.marker))
            return k.kind;
    return std::nullopt;
}

QString stripStepMarker(const QString &text)
{
    // ECMAScript's \s includes the Unicode spaces (U+3000 among them), which
    // QChar::isSpace covers as well.
    const std::optional<AuraKind> kind = parseStepKind(text);
    if (!kind)
        return text;
    // The marker matched, so the text is at least this long. U+FEFF is tested by itself because
    // isSpace() does not cover it.
    qsizetype i = kKinds[int(*kind)].marker.size();
    while (i < text.size() && (text.at(i).isSpace() || text.at(i) == QChar(0xFEFF)))
        ++i;
    return text.mid(i);
}

QString latestDetailPreview(const QString &stepText)
{
    const QString trimmed = stripStepMarker(stepText).trimmed();
    if (trimmed.isEmpty())
        return {};
    // The text is already trimmed, so a line break cannot stand at index 0 and the first line is
    // not empty.
    qsizetype end = trimmed.indexOf(QLatin1Char('\n'));
    QString first = end < 0 ? trimmed : trimmed.left(end);
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    if (first.size() <= kPreviewWhole)
        return first;
    // With an emoji in units 87 and 88, the cut moves to 87 and the whole emoji is dropped.
    int cut = kPreviewCut;
    if (isLowSurrogateAt(first, cut))
        --cut;
    return first.left(cut) + QChar(0x2026);
}

bool isGroupedStep(const ChatMessage &m)
{
    // An empty image URL counts as no image; a step with a real one gets its own row and so ends
    // the group before it.
    return !m.isUser && parseStepKind(m.text) && (!m.imageUrl || m.imageUrl->isEmpty());
}

RunOutcome outcomeOf(const QList<ChatMessagePtr> &steps)
{
    RunOutcome outcome;
    for (const ChatMessagePtr &step : steps) {
        const std::optional<AuraKind> kind = parseStepKind(step->text);
        // Relies on the enum's order: the kinds before failed are plain progress and do not count
        // towards the outcome.
        if (!kind || int(*kind) < int(AuraKind::failed))
            continue;
        const QString text = stripStepMarker(step->text);
        const qsizetype dot = text.indexOf(QStringLiteral(" · "));
        // "[step:failed] Click · no window" is counted under "Click"; without the separator the
        // whole stripped text is the title.
        const QString title = dot < 0 ? text : text.left(dot);
        outcome.count(*kind == AuraKind::failed     ? QString(RunOutcome::kFailed)
                      : *kind == AuraKind::declined ? QString(RunOutcome::kDeclined)
                      : *kind == AuraKind::stopped  ? QString(RunOutcome::kStopped)
                                                    : QString(RunOutcome::kNotRun),
                      title);
    }
    return outcome;
}

int stepCount(const QList<ChatMessagePtr> &steps)
{
    const auto calls = std::count_if(steps.cbegin(), steps.cend(), [](const ChatMessagePtr &m) { return m->opensToolCall; });
    // One marked line is enough to switch the count: five lines with two marked give 2, five with
    // none marked give 5.
    return calls > 0 ? int(calls) : int(steps.size());
}

} // namespace ChatSteps

QString ChatItem::groupKey() const
{
    return QStringLiteral("step-group-%1-%2").arg(startIndex).arg(steps.size());
}

QList<ChatItem> groupChatItems(const QList<ChatMessagePtr> &messages, bool isLive)
{
    QList<ChatItem> items;
    items.reserve(messages.size());
    ChatItem open;
    bool hasOpen = false;
    // Closes the open group, if there is one. The moved-from item is replaced by a fresh one so
    // the next group starts with no steps.
    auto flush = [&](bool live) {
        if (!hasOpen)
            return;
        open.isLive = live;
        items.append(std::move(open));
        open = ChatItem{};
        hasOpen = false;
    };
    for (int i = 0; i < messages.size(); ++i) {
        const ChatMessagePtr &m = messages.at(i);
        if (!ChatSteps::isGroupedStep(*m)) {
            // Must come before the single is appended, to keep the order of the messages. A group
            // with something after it is no longer live.
            flush(false);
            ChatItem single;
            single.message = m;
            items.append(std::move(single));
            continue;
        }
        if (!hasOpen) {
            hasOpen = true;
            // An index into the messages, not the rows: user, step, step, answer, step gives
            // groups starting at 1 and 4, and only the second can be live.
            open.startIndex = i;
        }
        open.steps.append(m);
    }
    flush(isLive);
    return items;
}
