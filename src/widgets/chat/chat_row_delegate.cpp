/*
 * Measures, lays out and paints the rows of a chat list: user messages, answers, screenshot steps
 * and collapsible groups of steps. sizeHint reports an exact height for the last rows, cached rows
 * and groups, and an estimate for the others; painting then builds the exact layout through
 * layoutFor and asks the list to correct a height that turns out different. The build functions
 * place things in coordinates local to the row, and the paint functions move the painter to the
 * row's corner and draw from those rectangles, so paddings must agree on both sides. Long answers
 * are laid out in slices by an idle timer, and settle then replaces their estimated height with
 * the real one.
 */
#include "widgets/chat/chat_row_delegate.h"

#include "l10n/strings.h"
#include "services/chat/artifact_line.h"
#include "theme/app_theme.h"
#include "widgets/chat/artifact_card.h"
#include "widgets/chat/chat_indicators.h"
#include "widgets/chat/chat_item_model.h"
#include "widgets/common/glyph_icon.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <limits>

using namespace ChatIndicators;

namespace {
// The gap under a row is part of the row's own height, added last by the build functions. The
// estimates add the same constants, so a new gap value reaches both.
constexpr int kAiGap = 12;
constexpr int kUserGap = 10;
constexpr int kScreenshotGap = 8;
constexpr int kGroupGap = 10;
constexpr int kHeaderHeight = 34;
constexpr int kChipHeight = 22;
constexpr int kRetryHeight = 28;
constexpr int kAttachmentChipHeight = 28;
constexpr int kThumbWidth = 120;
constexpr int kThumbHeight = 90;
// Widest a file name may make its chip, in pixels; paintUser elides what does not fit.
constexpr int kAttachNameMax = 100;
constexpr int kLoadingHeight = 100;
constexpr int kErrorHeight = 60;
const QColor kPreviewGrey(0x9C, 0xA3, 0xAF);
QFont problemFont() { return AppTheme::font(11, QFont::DemiBold); }
const QColor kAttachBlue(0x25, 0x63, 0xEB);

QColor neutral(bool dark) { return dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xF3, 0xF4, 0xF6); }
QColor stepTextGrey(bool dark) { return withAlpha(dark ? QColor(0xB8, 0xB8, 0xB8) : QColor(0x4B, 0x55, 0x63), 0.9); }

// The values are positional, so their order must follow the fields of Style. The 150 goes with the
// 150 % line height that estimate() counts on for its line constants.
ChatMarkdown::Style textStyle(const QFont &font, const QColor &color, bool dark)
{
    return {font, color, withAlpha(agentBlue(dark), 0.8), withAlpha(neutral(dark), 0.5), 150};
}

// A negative width leaves the document without a text width, for callers that set one after
// writing. The margin is zero so that the document's height and positions can be added to docAt
// without a correction.
std::shared_ptr<QTextDocument> emptyDoc(const ChatMarkdown::Style &style, qreal width)
{
    auto doc = std::make_shared<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(style.font);
    // Without a width the document is not laid out while it is written.
    if (width >= 0)
        doc->setTextWidth(std::max<qreal>(width, 20));
    return doc;
}

// Splitting on the newline keeps empty parts, so blank lines in the text survive as blank lines in
// the row.
std::shared_ptr<QTextDocument> plainDoc(const QString &text, const QFont &font, const QColor &color, bool dark,
                                        qreal width)
{
    const ChatMarkdown::Style style = textStyle(font, color, dark);
    auto doc = emptyDoc(style, width);
    ChatMarkdown::writePlain(*doc, text.split(QLatin1Char('\n')), style);
    return doc;
}

// Lines of text at a width, roughly: wide (Hangul, CJK) characters count
// double. Only for rows that have not been laid out yet.
int estimatedLines(const QString &text, qreal width, qreal narrowAdvance)
{
    // At 700 px and 7 px per letter a line holds 100 units. The lower bound of 1 keeps a very
    // narrow width from causing a division by zero further down.
    const int perLine = std::max(1, int(width / narrowAdvance));
    int lines = 0;
    int units = 0;
    for (const QChar ch : text) {
        if (ch == QLatin1Char('\n')) {
            // A paragraph of 250 units at 100 per line adds 1 + 2 = 3 lines, and an empty
            // paragraph still adds one.
            lines += 1 + units / perLine;
            units = 0;
        } else {
            // The test is per UTF-16 unit, so a character stored as a surrogate pair counts four.
            // Two Hangul syllables, a space and two Latin letters make 2 + 2 + 1 + 1 + 1 = 7
            // units.
            units += ch.unicode() >= 0x1100 ? 2 : 1;
        }
    }
    // The text after the last newline has not been counted by the loop. Empty text comes out as
    // one line.
    return lines + 1 + units / perLine;
}

// Right after the last character, centred on its line.
QPointF cursorPoint(QTextDocument &doc)
{
    const QTextBlock block = doc.lastBlock();
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {2, 0};
    const QTextLine line = layout->lineAt(layout->lineCount() - 1);
    const QRectF br = doc.documentLayout()->blockBoundingRect(block);
    // A block's length includes its paragraph separator, so length minus one is the position just
    // behind the last visible character. The line's y is relative to the block, hence the block's
    // top is added below.
    const qreal x = line.cursorToX(block.length() - 1);
    return {x + 2, br.top() + line.y() + line.height() / 2 - 7};
}

// The top of the document's last line (-1 when it has not been laid out).
qreal lastLineY(QTextDocument &doc)
{
    // An empty document still has one block, which could be taken for a real last line; -1 makes
    // buildAssistant use the block's top instead.
    if (doc.isEmpty())
        return -1;
    const QTextBlock block = doc.lastBlock();
    QTextLayout *layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return -1;
    const QRectF br = doc.documentLayout()->blockBoundingRect(block);
    return br.top() + layout->lineAt(layout->lineCount() - 1).y();
}

// The constants in estimate() are tuned to this 13 px size; a change here needs new values for
// kNarrow and kBodyLine there.
QFont bodyFont() { return AppTheme::font(13, QFont::Medium); }

QString elided(const QString &text, const QFont &font, qreal width)
{
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, width);
}
} // namespace

// The list is also the QObject parent and so deletes the delegate. The model is held by reference
// only and has to stay alive as long as the delegate is used.
ChatRowDelegate::ChatRowDelegate(ChatMessageList &list, ChatItemModel &model)
    : QStyledItemDelegate(&list)
    , _list(list)
    , _model(model)
{
    // A list view without wrapping does not lay its rows out again when
    // only its width changes: it would keep every row's old height, and
    // rows laid out at the new width would be drawn over each other.
    _list.viewport()->installEventFilter(this);
    // Long answers are laid out further whenever the loop has nothing else
    // to do, one slice per turn, so input and painting come between slices.
    _idle.setSingleShot(true);
    _idle.setInterval(0);
    connect(&_idle, &QTimer::timeout, this, &ChatRowDelegate::layOutIdle);
}

bool ChatRowDelegate::eventFilter(QObject *watched, QEvent *event)
{
    // Only a new width matters: rows wrap by width, so a resize that changes just the height would
    // cost a full relayout for nothing.
    if (event->type() == QEvent::Resize && watched == _list.viewport()) {
        const int width = rowWidth();
        if (width != _laidOutWidth) {
            _laidOutWidth = width;
            // One index is enough, because the list view answers this signal by laying out its
            // items again, not just the one named.
            if (_model.rowCount() > 0)
                Q_EMIT sizeHintChanged(_model.index(0));
        }
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

// buildGroup measures this text and paintGroup draws it; both have to get it here, or the chip
// would not fit its words.
QString ChatRowDelegate::stepCount(int steps) const
{
    return S::of(_list.isKorean()).tx("ChatRowDelegate", "%1 steps").arg(steps);
}

// The floor of 120 gives the build functions a usable width, after their margins are taken off,
// even when the viewport is tiny or not sized yet.
int ChatRowDelegate::rowWidth() const { return std::max(120, _list.viewport()->width()); }

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const int row = index.row();
    const quint64 key = _model.rowKey(row);
    // Rows shown before (or cheap to build) are exact; the rest estimated.
    int height;
    // The end of the list is where a tab opens: those rows are laid out
    // exactly from the start, so the list's end never moves under the reader.
    const bool nearEnd = row >= _model.rowCount() - kExactTailRows;
    // Groups go the exact way, so the code below can rely on the row having a message of its own.
    if (nearEnd || _cache.contains(key) || _model.item(row).isGroup()) {
        height = shownHeight(row);
    } else {
        const int width = rowWidth();
        const quint64 revision = _model.revision(row);
        // An estimate is kept until the row's text or the width changes; the theme is left out
        // because estimate() does not depend on it.
        Estimate &e = _estimates[key];
        if (e.revision != revision || e.width != width)
            e = {revision, width, estimate(row, width)};
        height = e.height;
    }
    // Remembers what the view was told. paint() and heightChanged() compare against this number to
    // find out whether the view still places the row correctly.
    _reported.insert(key, height);
    return {rowWidth(), height};
}

// Returns the cached layout, or builds one when the revision, width, theme or image state differs.
// The reference points into the cache, so do not keep it across a call that may lay out another
// row.
const ChatRowLayout &ChatRowDelegate::layoutFor(int row) const
{
    const int width = rowWidth();
    const quint64 key = _model.rowKey(row);
    const quint64 revision = _model.revision(row);
    const ChatItem &item = _model.item(row);
    // 0 means the row has no picture; the list's own states are shifted up by one so that none of
    // them equals it. The state is part of the match because a picture that finishes loading
    // changes the row's height without a new revision being required.
    int imageState = 0;
    if (!item.isGroup() && item.message->imageUrl && !item.message->imageUrl->isEmpty())
        imageState = 1 + int(_list.imageState(*item.message->imageUrl));
    auto it = _cache.find(key);
    if (it != _cache.end() && it->revision == revision && it->width == width && it->dark == _list.isDark()
        && it->imageState == imageState)
        return it->layout;
    // The revision is left out on purpose: a reply that has grown is the very case in which the
    // old document is worth continuing. Width and theme must match, since the document already
    // carries its wrapping and its colours.
    const bool reuse = it != _cache.end() && it->width == width && it->dark == _list.isDark();
    Entry e{revision, width, _list.isDark(), imageState, build(row, width, reuse ? &it->layout : nullptr)};
    ++_built;
    if (e.layout.lazy) {
        // A newer width or theme replaces the entry, and with it the older
        // pass: the slices go on with the entry the row holds now.
        if (!_lazy.contains(key))
            _lazy.append(key);
        if (!_idle.isActive())
            _idle.start();
    }
    // build() reads the old entry through a pointer, so the entry may be replaced only now. A
    // document taken over from it lives on through its shared pointer.
    return _cache.insert(key, std::move(e))->layout;
}

void ChatRowDelegate::layOutIdle()
{
    // Keys whose entry is gone or already finished are dropped without cost until one with work
    // left is found. That one gets a single slice, and the break ends the turn.
    while (!_lazy.isEmpty()) {
        const quint64 key = _lazy.first();
        const auto it = _cache.find(key);
        if (it == _cache.end() || !it->layout.lazy) {
            _lazy.removeFirst();
            continue;
        }
        ChatRowLayout &l = it->layout;
        // A true result means that the whole document is laid out; otherwise lazyNext keeps the
        // place where the next slice goes on.
        if (ChatMarkdown::layOutSlice(*l.doc, l.lazyNext, ChatMessageList::kLayoutSliceMs)) {
            _lazy.removeFirst();
            // The queue holds keys rather than row numbers, as rows can shift between two slices.
            // The current row is looked up only once, when the list has to hear about the new
            // height.
            for (int row = 0; row < _model.rowCount(); ++row) {
                if (_model.rowKey(row) == key) {
                    settle(row, l);
                    break;
                }
            }
        }
        break;
    }
    // The timer is single-shot, so it must be started again for as long as any key is waiting.
    if (!_lazy.isEmpty())
        _idle.start();
}

// Replaces a tail shown on its own by the complete layout and tells whether there was one to
// replace. layoutFor may build a fresh entry here, which has no tail yet and gives false.
bool ChatRowDelegate::settleTail(int row)
{
    ChatRowLayout &l = const_cast<ChatRowLayout &>(layoutFor(row));
    if (!l.tail)
        return false;
    settle(row, l);
    return true;
}

void ChatRowDelegate::settle(int row, ChatRowLayout &l)
{
    // The old height and the tail flag have to be read before finishLazy, which overwrites the one
    // and clears the other. The list needs both to see how far the row moved and at which end.
    const int before = l.height;
    // A change at the row's top when its end was shown on its own.
    const bool atTop = bool(l.tail);
    finishLazy(row, l);
    _list.settleRowHeight(row, before, l.height, atTop);
}

// Lays out just the last blocks of a long answer in a second document, so that its end can be
// painted before everything above it is laid out. needed is how many pixels, counted up from the
// end, have to be covered.
void ChatRowDelegate::showTail(int row, ChatRowLayout &l, qreal needed) const
{
    if (l.tail || !l.lazy)
        return;
    const bool dark = _list.isDark();
    const ChatMarkdown::Style style = textStyle(bodyFont(), messageTextColor(dark), dark);
    // Written without a width and given one afterwards, so the text is laid out once instead of
    // during each insertion.
    auto tail = emptyDoc(style, -1);
    ChatMarkdown::writeMarkdownTail(*tail, *l.blocks, style, ChatMarkdown::tailChars(*l.doc, l.lazyDocHeight, needed));
    tail->setTextWidth(rowWidth() - kSide - kAiRightMargin);
    const qreal height = tail->size().height();
    // A tail too short for the exposed part would leave a hole, and one taller than the whole
    // estimate would start above the answer. In both cases the complete layout is done at once.
    if (height < needed || height > l.lazyDocHeight) {
        finishLazy(row, l);
        return;
    }
    l.tail = std::move(tail);
    // The tail is aligned with the estimated end, so the row keeps its height for now. With
    // docAt.y 4, an estimate of 5000 and a tail of 800, it starts at 4204.
    l.tailAt = l.docAt.y() + l.lazyDocHeight - height;
}

void ChatRowDelegate::finishLazy(int row, ChatRowLayout &l) const
{
    if (!l.lazy)
        return;
    // With the largest possible time budget a slice normally runs to the end; the loop covers the
    // case that it still stops early.
    while (!ChatMarkdown::layOutSlice(*l.doc, l.lazyNext, std::numeric_limits<int>::max())) {
    }
    l.lazy = false;
    l.tail.reset();
    l.blocks.reset();
    const ChatMessage &m = *_model.item(row).message;
    // The chips were placed under the estimated end and have to move to the real one. This also
    // rewrites l.height, so callers that need the old height must save it first.
    placeTail(l, ChatMarkdown::splitSources(m.text), rowWidth() - kSide - kAiRightMargin, l.doc->size().height());
}

// While a group opens or closes, its animated height counts instead of the height of its final
// layout.
int ChatRowDelegate::shownHeight(int row) const
{
    const auto m = _motions.constFind(_model.rowKey(row));
    return m != _motions.constEnd() ? m->height : layoutFor(row).height;
}

bool ChatRowDelegate::heightChanged(int row) const
{
    // A row whose height was never given to the view has nothing to compare with and counts as
    // changed.
    const quint64 key = _model.rowKey(row);
    const auto reported = _reported.constFind(key);
    if (reported == _reported.constEnd())
        return true;
    // A row never laid out exactly keeps its estimate until it is painted.
    if (!_cache.contains(key) && !_model.item(row).isGroup())
        return true;
    return shownHeight(row) != *reported;
}

// The cases are tested in the same order as in build(), so that a row is estimated as the kind it
// will be built as. Groups must not come here, as the message is dereferenced.
int ChatRowDelegate::estimate(int row, int width) const
{
    const ChatMessage &m = *_model.item(row).message;
    constexpr qreal kNarrow = 7.0;     // a Latin letter of the 13 px body face, on average
    constexpr qreal kBodyLine = 19.5;  // 13 px at 150 %
    constexpr qreal kStepLine = 18.0;  // 12 px at 150 %
    if (m.isUser) {
        // The 24 is the bubble's padding, 12 on either side as in buildUser.
        const int lines = estimatedLines(m.text, width - kUserLeftMargin - kSide - 24, kNarrow);
        // Any number of attachments is taken as one row of thumbnails; the exact layout sorts out
        // chips and wrapping.
        const int attachmentRows = m.attachments.isEmpty() ? 0 : 1;
        // Three lines without attachments give 4 + 8 + 58.5 + 8 + 10 = 88.5, cut to 88.
        return int(4 + 8 + attachmentRows * (kThumbHeight + 6) + lines * kBodyLine + 8 + kUserGap);
    }
    if (m.imageUrl && !m.imageUrl->isEmpty()) {
        const int lines = estimatedLines(ChatSteps::stripStepMarker(m.text), width - kSide - 26 - kSide, kNarrow);
        // Follows buildScreenshot: text from 22 px down, 6 px of space, then the picture, taken at
        // its greatest height because its proportions are not looked up here.
        return int(22 + lines * kStepLine + 6 + kThumbMaxHeight + kScreenshotGap);
    }
    if (ArtifactLine::parse(m.text))
        return ArtifactCard::kRowHeight;
    const ChatMarkdown::Split split = ChatMarkdown::splitSources(m.text);
    const int lines = estimatedLines(split.body, width - kSide - kAiRightMargin, kNarrow);
    // One row of source chips: 8 px of space, 18 for the caption and 22 for the chips, 48
    // together. Ten lines of text with chips then give 4 + 195 + 48 + 12 = 259.
    const int chips = split.tail ? 8 + 18 + kChipHeight : 0;
    return int(4 + lines * kBodyLine + chips + kAiGap);
}

// Groups are sorted out first because the later tests read the row's message. Only an answer can
// make use of the previous layout.
ChatRowLayout ChatRowDelegate::build(int row, int width, const ChatRowLayout *previous) const
{
    const ChatItem &item = _model.item(row);
    if (item.isGroup())
        return buildGroup(item, _model.isExpanded(row), width);
    const ChatMessage &m = *item.message;
    if (m.isUser)
        return buildUser(m, width);
    if (m.imageUrl && !m.imageUrl->isEmpty())
        return buildScreenshot(m, width);
    if (ArtifactLine::parse(m.text)) {
        // The chat panel places an artifact card over this row; it paints nothing itself.
        ChatRowLayout l;
        // The layout gets no document, and paintAssistant returns at once when there is none.
        l.kind = ChatRowLayout::Kind::assistant;
        l.height = ArtifactCard::kRowHeight;
        return l;
    }
    return buildAssistant(m, width, previous);
}

ChatRowLayout ChatRowDelegate::buildAssistant(const ChatMessage &m, int width, const ChatRowLayout *previous) const
{
    const bool dark = _list.isDark();
    ChatRowLayout l;
    l.kind = ChatRowLayout::Kind::assistant;
    const ChatMarkdown::Split split = ChatMarkdown::splitSources(m.text);
    const qreal textWidth = width - kSide - kAiRightMargin;
    const ChatMarkdown::Style style = textStyle(bodyFont(), messageTextColor(dark), dark);
    l.docAt = QPointF(kSide, 4);
    if (m.isStreaming) {
        // A reply being typed out: each step writes and lays out only the
        // blocks it changed, over what the last step left.
        if (previous && previous->kind == ChatRowLayout::Kind::assistant && previous->typed) {
            // The document is shared with the previous layout and changed in place, which is fine
            // because layoutFor replaces that layout with this one.
            l.doc = previous->doc;
            l.typed = previous->typed;
        } else {
            l.doc = emptyDoc(style, textWidth);
            l.typed = std::make_shared<ChatMarkdown::Typed>();
        }
        // Text added to the end of a block leaves the lines above its last
        // line as they were (lines are filled one after the other), so a
        // step repaints from that line down, not the whole paragraph.
        const int lastBefore = l.doc->isEmpty() ? -1 : l.doc->blockCount() - 1;
        const qreal lastLineTop = lastLineY(*l.doc);
        const int first = ChatMarkdown::writeTyped(*l.doc, *l.typed, split.body, style);
        const QTextBlock changed = l.doc->findBlockByNumber(first);
        // If block 4 was the last one and is also the first one changed, the repaint starts at its
        // old last line. Any other change starts at the top of the changed block, or at the
        // document's end when no such block exists.
        if (first == lastBefore && lastLineTop >= 0)
            l.changedFrom = l.docAt.y() + lastLineTop;
        else
            l.changedFrom = changed.isValid()
                                ? l.docAt.y() + l.doc->documentLayout()->blockBoundingRect(changed).top()
                                : l.docAt.y() + l.doc->size().height();
    } else if (previous && previous->kind == ChatRowLayout::Kind::assistant && previous->typed) {
        // The answer has just been typed out: its document already holds
        // what a whole write would (the last step's text at most is new),
        // so a long answer is not written and laid out a second time.
        l.doc = previous->doc;
        // Works on a copy and leaves l.typed empty, so the finished layout no longer counts as
        // being typed and a later rebuild does not continue from it.
        ChatMarkdown::Typed typed = *previous->typed;
        ChatMarkdown::writeTyped(*l.doc, typed, split.body, style);
    } else if (split.body.size() >= ChatMarkdown::kLazyLayoutChars) {
        // A long answer drawn anew (a tab opened, a new width or theme):
        // written whole, so that picking, copying and links work at once,
        // but laid out only as far as it is painted; the rest is laid out
        // in idle slices and its height estimated until then.
        l.doc = emptyDoc(style, -1);
        l.blocks = std::make_shared<const QList<MarkdownBlocks::Block>>(
            MarkdownBlocks::parse(split.body, style.linkRule));
        ChatMarkdown::writeBlocks(*l.doc, *l.blocks, style);
        // Returns the estimated height of the whole document. It stands in for the real height in
        // the row and under the chips until finishLazy runs.
        const qreal estimate = ChatMarkdown::startLazyLayout(*l.doc, textWidth, l.lazyNext);
        l.lazy = true;
        l.lazyDocHeight = estimate;
        placeTail(l, split, textWidth, estimate);
        return l;
    } else {
        l.doc = emptyDoc(style, textWidth);
        ChatMarkdown::writeMarkdown(*l.doc, split.body, style);
    }
    l.streaming = m.isStreaming;
    l.animated = m.isStreaming;
    // Measured after the text has been written, because the cursor stands behind the last
    // character of the new state.
    if (m.isStreaming)
        l.cursorAt = l.docAt + cursorPoint(*l.doc);
    placeTail(l, split, textWidth, l.doc->size().height());
    if (m.retryRequest && !m.isStreaming) {
        // Under the failure's text, where the eye ends up after reading it.
        const QFontMetricsF fm(AppTheme::font(12, QFont::DemiBold));
        // Left padding, icon, gap, label and right padding. paintAssistant repeats the first three
        // when it places the icon and the label.
        const qreal w = 12 + 14 + 6 + fm.horizontalAdvance(retryLabel()) + 14;
        // placeTail has already added the gap below the row, so it is taken off and put back under
        // the button. A height of 100 gives a top of 94 and a new height of 94 + 28 + 12 = 134.
        const qreal top = l.height - kAiGap + 6;
        l.retryRect = QRectF(kSide, top, std::min(w, textWidth), kRetryHeight);
        l.height = int(std::ceil(top + kRetryHeight)) + kAiGap;
    }
    return l;
}

// Used both to measure the button and to draw it, which keeps its width right in either language.
QString ChatRowDelegate::retryLabel() const
{
    return S::of(_list.isKorean()).tx("ChatRowDelegate", "Retry");
}

// Places the caption and the source chips below the text and sets the row's height. It can run
// twice for one layout, first with an estimated and later with the real document height.
void ChatRowDelegate::placeTail(ChatRowLayout &l, const ChatMarkdown::Split &split, qreal textWidth,
                                qreal docHeight) const
{
    // Without this, the second run for a long answer would add its chips to those of the first.
    l.chips.clear();
    qreal y = l.docAt.y() + docHeight;
    if (split.tail) {
        const QList<ChatMarkdown::Source> sources = ChatMarkdown::sourceChips(*split.tail);
        if (!sources.isEmpty()) {
            y += 8;
            l.captionRect = QRectF(kSide, y, textWidth, 16);
            y += 18;
            const QFont chipFont = AppTheme::font(11, QFont::Medium);
            const QFontMetricsF fm(chipFont);
            qreal x = kSide;
            for (const ChatMarkdown::Source &s : sources) {
                // Padding, icon, gap, label and padding. A label wider than the text column is
                // held to the column, and the painter elides it.
                const qreal w = std::min(textWidth, 8 + 12 + 4 + fm.horizontalAdvance(s.label) + 10);
                // The first test keeps a chip that fills the whole line from wrapping forever
                // downwards. In a 300 px column, chips of 120 start at 0 and 126; a third at 252
                // would end at 372 and goes to the next line.
                if (x > kSide && x + w > kSide + textWidth) {
                    x = kSide;
                    y += kChipHeight + 6;
                }
                l.chips.append({QRectF(x, y, w, kChipHeight), s});
                x += w + 6;
            }
            y += kChipHeight;
        }
    }
    l.height = int(std::ceil(y)) + kAiGap;
}

ChatRowLayout ChatRowDelegate::buildUser(const ChatMessage &m, int width) const
{
    const bool dark = _list.isDark();
    ChatRowLayout l;
    l.kind = ChatRowLayout::Kind::user;
    const qreal maxBubble = width - kUserLeftMargin - kSide;
    const qreal pad = 12;
    const qreal inner = std::max<qreal>(40, maxBubble - 2 * pad);
    l.doc = plainDoc(m.text, bodyFont(), messageTextColor(dark), dark, inner);
    // The text is laid out at the full inner width first to learn how wide it really is, then
    // narrowed so that a short message gets a small bubble. The extra pixel keeps rounding from
    // breaking the last word onto a new line.
    qreal textW = std::min(inner, std::ceil(l.doc->idealWidth()) + 1);
    l.doc->setTextWidth(textW);

    // Attachments in rows aligned to the right.
    const QFont nameFont = AppTheme::font(12, QFont::Medium);
    const QFont sizeFont = AppTheme::font(10);
    QList<QList<ChatRowLayout::Attachment>> rows;
    QList<qreal> rowWidths, rowHeights;
    qreal lineW = 0, lineH = 0;
    for (int i = 0; i < m.attachments.size(); ++i) {
        const ChatAttachment &a = m.attachments.at(i);
        // An image the list cannot supply is shown as a file chip; the choice is stored, so the
        // painter draws what was measured.
        const bool thumb = a.isImage() && !_list.attachmentImage(a.filePath).isNull();
        QSizeF size;
        if (thumb) {
            size = QSizeF(kThumbWidth, kThumbHeight);
        } else {
            const qreal name = std::min<qreal>(kAttachNameMax, QFontMetricsF(nameFont).horizontalAdvance(a.fileName) + 1);
            size = QSizeF(10 + 14 + 6 + name + 6 + QFontMetricsF(sizeFont).horizontalAdvance(a.sizeLabel()) + 10,
                          kAttachmentChipHeight);
        }
        // Opens a new row when the next piece does not fit, but never leaves a row empty. With 300
        // px inside, two 120 px thumbnails take 246, and a third would need 372.
        if (rows.isEmpty() || (lineW > 0 && lineW + 6 + size.width() > inner)) {
            if (!rows.isEmpty()) {
                rowWidths.append(lineW);
                rowHeights.append(lineH);
            }
            rows.append(QList<ChatRowLayout::Attachment>{});
            lineW = 0;
            lineH = 0;
        }
        // Positions are relative to the row for now, because the bubble's left edge depends on the
        // widest row. The index leads back to the attachment in the message.
        rows.last().append({QRectF(QPointF(lineW + (lineW > 0 ? 6 : 0), 0), size), i, thumb});
        lineW += (lineW > 0 ? 6 : 0) + size.width();
        lineH = std::max(lineH, size.height());
    }
    if (!rows.isEmpty()) {
        rowWidths.append(lineW);
        rowHeights.append(lineH);
    }
    // Empty text must not widen the bubble, although its document still has a width. From here the
    // widest of text and attachment rows decides.
    qreal contentW = m.text.isEmpty() ? 0 : textW;
    for (qreal w : rowWidths)
        contentW = std::max(contentW, std::min(w, inner));
    const qreal bubbleW = contentW + 2 * pad;
    const qreal bubbleX = width - kSide - bubbleW;
    qreal y = 4 + 8;
    for (int r = 0; r < rows.size(); ++r) {
        // Moves the row so that its right edge meets the right edge of the content.
        const qreal shift = bubbleX + pad + contentW - std::min(rowWidths.at(r), inner);
        for (ChatRowLayout::Attachment a : rows.at(r)) {
            // Pieces of different height are centred on their row: a 28 px chip beside a 90 px
            // thumbnail goes down by 31.
            a.rect.translate(shift, y + (rowHeights.at(r) - a.rect.height()) / 2);
            l.attachments.append(a);
        }
        y += rowHeights.at(r) + 6;
    }
    // Text narrower than the attachments is aligned to the right as well.
    l.docAt = QPointF(bubbleX + pad + contentW - textW, y);
    if (!m.text.isEmpty())
        y += l.doc->size().height();
    y += 8;
    l.bubble = QRectF(bubbleX, 4, bubbleW, y - 4);
    l.height = int(std::ceil(y)) + kUserGap;
    return l;
}

ChatRowLayout ChatRowDelegate::buildScreenshot(const ChatMessage &m, int width) const
{
    const bool dark = _list.isDark();
    ChatRowLayout l;
    l.kind = ChatRowLayout::Kind::screenshot;
    l.animated = true; // the step row's aura dot always runs
    // Text without a recognised step marker is shown as a capturing step.
    l.stepKind = ChatSteps::parseStepKind(m.text).value_or(AuraKind::capturing);
    l.railX = kSide + 10;
    l.dot = QPointF(l.railX, 12);
    const qreal x = kSide + 26;
    const qreal w = width - x - kSide;
    l.labelRect = QRectF(x, 4, w, 16);
    l.doc = plainDoc(ChatSteps::stripStepMarker(m.text), AppTheme::font(12), stepTextGrey(dark), dark, w);
    l.docAt = QPointF(x, 22);
    qreal y = l.docAt.y() + l.doc->size().height() + 6;
    const QString url = *m.imageUrl;
    const qreal thumbW = std::min<qreal>(kThumbMaxWidth, w);
    switch (_list.imageState(url)) {
    case ChatMessageList::ImageState::ready: {
        const QImage img = _list.image(url);
        // Keeps the picture's proportions: 1600 by 900 shown 320 wide would be 180 high, before
        // the limits apply. An image without a width would divide by zero and gets the greatest
        // height instead.
        const qreal h = img.width() > 0 ? std::min<qreal>(kThumbMaxHeight, thumbW * img.height() / img.width())
                                        : kThumbMaxHeight;
        l.thumb = QRectF(x, y, thumbW, std::max<qreal>(40, h));
        break;
    }
    case ChatMessageList::ImageState::loading:
        l.thumb = QRectF(x, y, thumbW, kLoadingHeight);
        break;
    case ChatMessageList::ImageState::failed:
        l.thumb = QRectF(x, y, thumbW, kErrorHeight);
        break;
    }
    y = l.thumb.bottom();
    l.height = int(std::ceil(y)) + kScreenshotGap;
    return l;
}

ChatRowLayout ChatRowDelegate::buildGroup(const ChatItem &item, bool expanded, int width) const
{
    const bool dark = _list.isDark();
    ChatRowLayout l;
    l.kind = ChatRowLayout::Kind::group;
    l.live = item.isLive;
    l.animated = item.isLive;
    l.expanded = expanded;
    l.steps = ChatSteps::stepCount(item.steps);
    // The newest step sets the header's kind and preview. A group must hold at least one step, as
    // last() may not be called on an empty list.
    const QString last = item.steps.last()->text;
    l.stepKind = ChatSteps::parseStepKind(last).value_or(AuraKind::thinking);
    l.preview = ChatSteps::latestDetailPreview(last);
    // An ended run that reads "Done" must not hide a step that did not go
    // through: its header counts them, in the failed step's colour.
    if (!l.live) {
        // The most serious outcome picks the colour: with one failed and two declined steps the
        // header is shown as failed. This has to come before the label is measured, because the
        // label's words depend on the kind.
        const RunOutcome outcome = ChatSteps::outcomeOf(item.steps);
        l.problem = outcome.summary(S::of(_list.isKorean()));
        if (!l.problem.isEmpty())
            l.stepKind = outcome.failed > 0     ? AuraKind::failed
                         : outcome.declined > 0 ? AuraKind::declined
                         : outcome.notRun > 0   ? AuraKind::notRun
                                                : AuraKind::stopped;
    }
    const qreal blockX = kSide;
    const qreal blockW = width - 2 * kSide;
    l.header = QRectF(blockX, 4, blockW, kHeaderHeight);
    const qreal cy = l.header.center().y();
    l.dot = QPointF(blockX + 16, cy);
    const QFont labelF = labelFont(11, QFont::Bold, 0.8);
    // Chip, problem text and preview are each placed to the right of what precedes them, so this
    // width has to match the font and text that paintGroup uses.
    const qreal labelW = QFontMetricsF(labelF).horizontalAdvance(ChatSteps::groupLabel(l.stepKind, l.live, S::of(_list.isKorean()))) + 4;
    l.labelRect = QRectF(blockX + 28, l.header.top(), labelW, kHeaderHeight);
    qreal x = l.labelRect.right() + 6;
    if (l.steps >= 2) {
        const QFont chipF = AppTheme::font(9, QFont::DemiBold);
        const qreal w = QFontMetricsF(chipF).horizontalAdvance(stepCount(l.steps)) + 12;
        l.countChip = QRectF(x, cy - 8, w, 16);
        x = l.countChip.right() + 8;
    }
    if (!l.problem.isEmpty()) {
        const qreal w = QFontMetricsF(problemFont()).horizontalAdvance(l.problem) + 2;
        l.problemRect = QRectF(x, l.header.top(), w, kHeaderHeight);
        x = l.problemRect.right() + 8;
    }
    // The chevron is 16 px wide and ends 12 px before the header's right edge; paintGroup works it
    // out from the same numbers.
    const qreal chevronLeft = l.header.right() - 12 - 16;
    if (!expanded && !l.preview.isEmpty())
        l.previewRect = QRectF(x, l.header.top(), std::max<qreal>(0, chevronLeft - 8 - x), kHeaderHeight);
    qreal y = l.header.bottom();
    if (expanded) {
        y += 1 + 8;
        const qreal tx = blockX + 26;
        const qreal tw = blockW - 26 - 12;
        for (const ChatMessagePtr &step : item.steps) {
            ChatRowLayout::Detail d;
            d.kind = ChatSteps::parseStepKind(step->text).value_or(AuraKind::thinking);
            d.labelRect = QRectF(tx, y, tw, 14);
            d.dot = QPointF(blockX + 16, y + 7);
            d.doc = plainDoc(ChatSteps::stripStepMarker(step->text), AppTheme::font(12), stepTextGrey(dark), dark, tw);
            d.docAt = QPointF(tx, y + 16);
            // A step takes 16 px for its label, its text and 8 px of space, so a text 18 px high
            // makes 42.
            y = d.docAt.y() + d.doc->size().height() + 8;
            l.details.append(std::move(d));
        }
    }
    l.block = QRectF(blockX, 4, blockW, y - 4);
    l.height = int(std::ceil(y)) + kGroupGap;
    return l;
}

void ChatRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const ChatRowLayout &l = layoutFor(index.row());
    const quint64 key = _model.rowKey(index.row());
    if (l.lazy && !l.tail) {
        // Painting lays the answer out as far as the painted part reaches.
        // A part near the estimated end must show the real end: the last
        // blocks are laid out alone and drawn there until the whole is.
        const QRect exposed = _list.exposedRect().isValid() ? _list.exposedRect() & option.rect : option.rect;
        // Applies once the exposed part reaches the last quarter of the row, that is from 3000 on
        // in a row of 4000. The height asked for runs from the top of the exposed part to the
        // estimated end: 4 + 5000 - 4200 = 804.
        if (exposed.bottom() - option.rect.top() >= l.height - l.height / 4)
            showTail(index.row(), const_cast<ChatRowLayout &>(l),
                     l.docAt.y() + l.lazyDocHeight - std::max<qreal>(0, exposed.top() - option.rect.top()));
    }
    // Comes after the tail step, which may have finished the layout and changed the height. The
    // list is told rather than the view's geometry being touched in the middle of painting.
    const auto reported = _reported.constFind(key);
    if (reported != _reported.constEnd() && *reported != shownHeight(index.row()))
        _list.correctRowHeight(index.row());
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect &r = option.rect;
    const ChatItem &item = _model.item(index.row());
    // The selection reaches paintDoc through these members. They are reset for every row, so that
    // a range from the row painted before cannot show up in this one.
    _selFrom = _selTo = -1;
    _selDoc = nullptr;
    int part = ChatMessageList::kNoText;
    if (_list.selectionIn(key, _model.revision(index.row()), &part, &_selFrom, &_selTo))
        _selDoc = _list.textPart(index.row(), part).doc;
    switch (l.kind) {
    case ChatRowLayout::Kind::assistant:
        paintAssistant(p, l, r);
        break;
    case ChatRowLayout::Kind::user:
        paintUser(p, l, *item.message, r);
        break;
    case ChatRowLayout::Kind::screenshot:
        paintScreenshot(p, l, *item.message, r);
        break;
    case ChatRowLayout::Kind::group:
    {
        // Only groups open and close, so the animation is looked up for them alone; null means
        // that the group is at rest.
        const auto m = _motions.constFind(key);
        paintGroup(p, l, m == _motions.constEnd() ? nullptr : &*m, key == _pressedHeader, r);
        break;
    }
    }
    p.restore();
}

// Draws a document with its origin at the given point, plus the selection if it lies in this
// document. The clip must be in the document's coordinates: the painter's own clip already is
// after the translation, while the exposed rectangle has to be mapped back.
void ChatRowDelegate::paintDoc(QPainter &p, const std::shared_ptr<QTextDocument> &doc, QPointF at) const
{
    p.save();
    p.translate(at);
    QAbstractTextDocumentLayout::PaintContext ctx;
    // Only the lines in the exposed part of a long answer are drawn: every
    // line drawn is shaped again (the document keeps no glyphs after layout).
    // The list paints without a clip of its own, so the part it repaints
    // comes from its paint event.
    if (p.hasClipping())
        ctx.clip = p.clipBoundingRect();
    else if (const QRect exposed = _list.exposedRect(); exposed.isValid())
        ctx.clip = p.transform().inverted().mapRect(QRectF(exposed));
    ctx.palette.setColor(QPalette::Text, messageTextColor(_list.isDark()));
    // A group holds one document per step, so the pointer decides which of them shows the
    // selection.
    if (_selFrom >= 0 && doc.get() == _selDoc) {
        QAbstractTextDocumentLayout::Selection picked;
        picked.cursor = QTextCursor(doc.get());
        // The character count includes the closing separator; one less is the last position a
        // cursor can take. The ends are held to it in case the range reaches beyond the text.
        const int end = doc->characterCount() - 1;
        picked.cursor.setPosition(std::min(_selFrom, end));
        picked.cursor.setPosition(std::min(_selTo, end), QTextCursor::KeepAnchor);
        picked.format.setBackground(withAlpha(agentBlue(_list.isDark()), 0.28));
        ctx.selections.append(picked);
    }
    doc->documentLayout()->draw(&p, ctx);
    p.restore();
}

void ChatRowDelegate::paintAssistant(QPainter &p, const ChatRowLayout &l, const QRect &r) const
{
    if (!l.doc)
        return;
    const bool dark = _list.isDark();
    p.translate(r.topLeft());
    // Two documents overlap in content here, so each is clipped to its side of tailAt; otherwise
    // unfinished lines of the whole would show under the tail. paintDoc picks these clips up and
    // draws only the lines inside them.
    if (l.tail) {
        // The whole above the tail's start, the tail from there on.
        const QRect exposed = _list.exposedRect().isValid() ? _list.exposedRect() : r;
        const QRectF seen = QRectF(exposed.translated(-r.topLeft()));
        const QRectF above = seen & QRectF(0, 0, r.width(), l.tailAt);
        if (!above.isEmpty()) {
            p.save();
            p.setClipRect(above);
            paintDoc(p, l.doc, l.docAt);
            p.restore();
        }
        const QRectF below = seen & QRectF(0, l.tailAt, r.width(), r.height());
        if (!below.isEmpty()) {
            p.save();
            p.setClipRect(below);
            paintDoc(p, l.tail, QPointF(l.docAt.x(), l.tailAt));
            p.restore();
        }
    } else {
        paintDoc(p, l.doc, l.docAt);
    }
    if (l.streaming)
        paintStreamingCursor(p, l.cursorAt, dark, _list.clockMs());
    if (!l.retryRect.isEmpty()) {
        const QColor blue = agentBlue(dark);
        p.setPen(QPen(withAlpha(blue, 0.35), 1));
        p.setBrush(withAlpha(blue, 0.08));
        p.drawRoundedRect(l.retryRect.adjusted(0.5, 0.5, -0.5, -0.5), kRetryHeight / 2.0, kRetryHeight / 2.0);
        GlyphIcon::paint(p, QRectF(l.retryRect.left() + 12, l.retryRect.center().y() - 7, 14, 14),
                         GlyphIcon::Kind::refresh, blue);
        p.setPen(blue);
        const QFont font = AppTheme::font(12, QFont::DemiBold);
        p.setFont(font);
        // Starts behind padding, icon and gap. The right side gives up 10 px of the 14 that were
        // measured, which leaves a little spare room before the label is elided.
        const QRectF text = l.retryRect.adjusted(12 + 14 + 6, 0, -10, 0);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elided(retryLabel(), font, text.width()));
    }
    if (!l.chips.isEmpty()) {
        p.setPen(kPreviewGrey);
        p.setFont(AppTheme::font(10, QFont::DemiBold));
        p.drawText(l.captionRect, Qt::AlignLeft | Qt::AlignVCenter, S::of(_list.isKorean()).tx("ChatRowDelegate", "Sources"));
        const QColor blue = agentBlue(dark);
        const QFont chipFont = AppTheme::font(11, QFont::Medium);
        for (const ChatRowLayout::Chip &c : l.chips) {
            p.setPen(QPen(withAlpha(blue, 0.12), 1));
            p.setBrush(withAlpha(blue, 0.06));
            p.drawRoundedRect(c.rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            GlyphIcon::paint(p, QRectF(c.rect.left() + 8, c.rect.center().y() - 6, 12, 12), GlyphIcon::Kind::globe,
                             withAlpha(blue, 0.8));
            p.setPen(withAlpha(blue, 0.8));
            p.setFont(chipFont);
            // The 24 is padding, icon and gap from placeTail. Taking 8 instead of the measured 10
            // on the right keeps a fitting label from being elided by rounding.
            const QRectF text = c.rect.adjusted(24, 0, -8, 0);
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, elided(c.source.label, chipFont, text.width()));
        }
    }
}

void ChatRowDelegate::paintUser(QPainter &p, const ChatRowLayout &l, const ChatMessage &m, const QRect &r) const
{
    const bool dark = _list.isDark();
    p.translate(r.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(neutral(dark));
    p.drawRoundedRect(l.bubble, 14, 14);
    const QFont nameFont = AppTheme::font(12, QFont::Medium);
    const QFont sizeFont = AppTheme::font(10);
    for (const ChatRowLayout::Attachment &a : l.attachments) {
        const ChatAttachment &att = m.attachments.at(a.index);
        if (a.thumbnail) {
            const QImage img = _list.attachmentImage(att.filePath);
            QPainterPath clip;
            clip.addRoundedRect(a.rect, 8, 8);
            p.save();
            p.setClipPath(clip);
            // Fills the rectangle and lets the rounded clip cut the rest. A 200 by 100 picture in
            // 120 by 90 is scaled to 180 by 90 and loses 30 px on each side.
            const QSizeF scaled = QSizeF(img.size()).scaled(a.rect.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(a.rect.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), img);
            p.restore();
            continue;
        }
        p.setPen(QPen(withAlpha(kAttachBlue, 0.2), 1));
        p.setBrush(withAlpha(kAttachBlue, 0.08));
        p.drawRoundedRect(a.rect, 8, 8);
        const GlyphIcon::Kind icon =
            att.isImage() ? GlyphIcon::Kind::image : (att.isPdf() ? GlyphIcon::Kind::note : GlyphIcon::Kind::memo);
        GlyphIcon::paint(p, QRectF(a.rect.left() + 10, a.rect.center().y() - 7, 14, 14), icon, kAttachBlue);
        const QString size = att.sizeLabel();
        const qreal sizeW = QFontMetricsF(sizeFont).horizontalAdvance(size);
        // The name gets what remains after the 30 px for the icon, a gap of 6, the size text and
        // 10 px of padding, in the order in which buildUser added them up.
        const QRectF nameRect(a.rect.left() + 30, a.rect.top(), a.rect.width() - 30 - 6 - sizeW - 10, a.rect.height());
        p.setFont(nameFont);
        p.setPen(messageTextColor(dark));
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, elided(att.fileName, nameFont, nameRect.width()));
        p.setFont(sizeFont);
        p.setPen(kPreviewGrey);
        p.drawText(QRectF(nameRect.right() + 6, a.rect.top(), sizeW + 2, a.rect.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, size);
    }
    if (!m.text.isEmpty())
        paintDoc(p, l.doc, l.docAt);
}

void ChatRowDelegate::paintScreenshot(QPainter &p, const ChatRowLayout &l, const ChatMessage &m, const QRect &r) const
{
    const bool dark = _list.isDark();
    p.translate(r.topLeft());
    const QColor kind = ChatSteps::color(l.stepKind);
    p.setPen(QPen(withAlpha(kind, 0.15), 1));
    // Drawn over the full row, the gap below included, so that the rails of neighbouring
    // screenshot rows join into one line.
    p.drawLine(QPointF(l.railX, 0), QPointF(l.railX, r.height()));
    paintAuraDot(p, l.dot, kind, 9, _list.clockMs());
    p.setPen(kind);
    p.setFont(labelFont(10, QFont::Bold, 1.2));
    p.drawText(l.labelRect, Qt::AlignLeft | Qt::AlignVCenter, ChatSteps::label(l.stepKind, S::of(_list.isKorean())));
    paintDoc(p, l.doc, l.docAt);

    const QString url = *m.imageUrl;
    const QColor blue = agentBlue(dark);
    QPainterPath frame;
    frame.addRoundedRect(l.thumb, 10, 10);
    // The state is part of the cache match in layoutFor, so the frame measured there belongs to
    // the state drawn here.
    switch (_list.imageState(url)) {
    case ChatMessageList::ImageState::ready: {
        const QImage img = _list.image(url);
        p.save();
        p.setClipPath(frame);
        const QSizeF scaled = QSizeF(img.size()).scaled(l.thumb.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(l.thumb.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), img);
        p.restore();
        // The full-screen badge.
        const QRectF badge(l.thumb.right() - 26, l.thumb.bottom() - 26, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(badge, 5, 5);
        p.setPen(QPen(Qt::white, 1.4));
        const QRectF in = badge.adjusted(5, 5, -5, -5);
        const qreal k = 3.5;
        // One bracket per corner, each drawn inwards from the corner with arms of 3.5 px.
        p.drawPolyline(QPolygonF({in.topLeft() + QPointF(0, k), in.topLeft(), in.topLeft() + QPointF(k, 0)}));
        p.drawPolyline(QPolygonF({in.topRight() - QPointF(k, 0), in.topRight(), in.topRight() + QPointF(0, k)}));
        p.drawPolyline(QPolygonF({in.bottomLeft() - QPointF(0, k), in.bottomLeft(), in.bottomLeft() + QPointF(k, 0)}));
        p.drawPolyline(
            QPolygonF({in.bottomRight() - QPointF(k, 0), in.bottomRight(), in.bottomRight() - QPointF(0, k)}));
        break;
    }
    case ChatMessageList::ImageState::loading: {
        p.setPen(Qt::NoPen);
        p.setBrush(neutral(dark));
        p.drawPath(frame);
        const qreal angle = restarting(_list.clockMs(), 900) * 360;
        p.setPen(QPen(blue, 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise. The negative start makes
        // the arc turn clockwise: at 90 degrees it starts at -1440 and spans 270 degrees.
        p.drawArc(QRectF(l.thumb.center() - QPointF(8, 8), QSizeF(16, 16)), int(-angle * 16), 270 * 16);
        break;
    }
    case ChatMessageList::ImageState::failed: {
        p.setPen(Qt::NoPen);
        p.setBrush(neutral(dark));
        p.drawPath(frame);
        const QRectF icon(l.thumb.left() + 16, l.thumb.center().y() - 9, 18, 18);
        GlyphIcon::paint(p, icon, GlyphIcon::Kind::image, kPreviewGrey);
        p.setPen(QPen(kPreviewGrey, 1.4));
        p.drawLine(icon.topRight(), icon.bottomLeft());
        p.setFont(AppTheme::font(12, QFont::Medium));
        p.drawText(l.thumb.adjusted(44, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   S::of(_list.isKorean()).tx("ChatRowDelegate", "Screenshot unavailable"));
        // Leaves before the blue outline below, which only a ready or a loading picture gets.
        // paint() restores the painter afterwards.
        return;
    }
    }
    p.setPen(QPen(withAlpha(blue, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

void ChatRowDelegate::paintGroup(QPainter &p, const ChatRowLayout &l, const Motion *motion, bool pressed,
                                 const QRect &r) const
{
    const bool dark = _list.isDark();
    p.translate(r.topLeft());
    // While the block opens or closes, its frame follows the shown height
    // (anchored at the top) and the step rows are cut at its edge.
    QRectF block = l.block;
    // The animated height includes the gap below the row: 184 puts the edge at 174. It never rises
    // above the header's bottom, so the header stays whole.
    if (motion)
        block.setBottom(std::max(l.header.bottom(), qreal(motion->height - kGroupGap)));
    // A closing group is no longer marked as expanded, yet its steps stay visible until the edge
    // has come within half a pixel of the header.
    const bool open = l.expanded || (motion && block.bottom() > l.header.bottom() + 0.5);
    // The layout of a collapsed group has no details, so while it closes, the step rows come from
    // the opened layout kept in the motion.
    const ChatRowLayout &body = l.expanded || !motion ? l : motion->opened;
    const QColor c = ChatSteps::color(l.stepKind);
    const qint64 ms = _list.clockMs();
    const qreal v = l.live ? backAndForth(ms, kLiveBlockMs) : 0;
    if (l.live) {
        // The glow: a few widening outlines, fading outwards.
        for (int i = 1; i <= 4; ++i) {
            // With v at 0 the opacity falls from 0.1 * 0.8 * 0.6 = 0.048 for the innermost outline
            // to 0.012 for the fourth.
            p.setPen(QPen(withAlpha(c, (0.1 + 0.2 * v) * (1 - i / 5.0) * 0.6), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(block.adjusted(-i, -i, i, i), 10 + i, 10 + i);
        }
    }
    p.setPen(QPen(withAlpha(c, l.live ? 0.3 + 0.3 * v : 0.18), 1));
    p.setBrush(withAlpha(c, (dark ? 0.04 : 0.03) + (l.live ? 0.05 * v : 0)));
    p.drawRoundedRect(block.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (pressed) {
        // Rounded like the block; on the top corners only while the block
        // is open, where the header meets the step rows.
        QPainterPath shape;
        // When open, the shape reaches 10 px below the header and is then cut at the header's
        // edge, so its lower rounding falls away.
        shape.addRoundedRect(l.header.adjusted(0.5, 0.5, -0.5, open ? 10 : -0.5), 10, 10);
        if (open) {
            QPainterPath top;
            top.addRect(l.header);
            shape = shape.intersected(top);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c, 0.08));
        p.drawPath(shape);
    }


    if (l.live)
        paintAuraDot(p, l.dot, c, 8, ms);
    else {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c, 0.85));
        p.drawEllipse(l.dot, 4, 4);
    }
    const QFont labelF = labelFont(11, QFont::Bold, 0.8);
    const QString label = ChatSteps::groupLabel(l.stepKind, l.live, S::of(_list.isKorean()));
    if (l.live)
        paintShimmerText(p, l.labelRect, label, c, labelF, ms);
    else {
        p.setFont(labelF);
        p.setPen(c);
        p.drawText(l.labelRect, Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    if (!l.countChip.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(c, 0.12));
        p.drawRoundedRect(l.countChip, 6, 6);
        p.setPen(withAlpha(c, 0.8));
        p.setFont(AppTheme::font(9, QFont::DemiBold));
        p.drawText(l.countChip, Qt::AlignCenter, stepCount(l.steps));
    }
    if (!l.problemRect.isNull()) {
        p.setFont(problemFont());
        p.setPen(c);
        p.drawText(l.problemRect, Qt::AlignLeft | Qt::AlignVCenter, l.problem);
    }
    if (!l.previewRect.isNull()) {
        const QFont f = AppTheme::font(11);
        p.setFont(f);
        p.setPen(withAlpha(kPreviewGrey, 0.85));
        p.drawText(l.previewRect, Qt::AlignLeft | Qt::AlignVCenter, elided(l.preview, f, l.previewRect.width()));
    }
    const QRectF chevron(l.header.right() - 12 - 16, l.header.center().y() - 8, 16, 16);
    p.save();
    p.translate(chevron.center());
    // The motion supplies its own angle; at rest the chevron points down when closed and is turned
    // by 180 degrees when open.
    p.rotate(motion ? motion->turn : l.expanded ? 180 : 0);
    GlyphIcon::paint(p, QRectF(-8, -8, 16, 16), GlyphIcon::Kind::chevronDown, withAlpha(kPreviewGrey, 0.6));
    p.restore();
    if (!open)
        return;
    p.setPen(QPen(withAlpha(c, 0.12), 1));
    p.drawLine(QPointF(block.left(), l.header.bottom() + 0.5), QPointF(block.right(), l.header.bottom() + 0.5));
    // Cuts the step rows one pixel inside the moving edge, so that they do not cover the outline.
    // The clip lasts until paint() restores the painter.
    if (motion)
        p.setClipRect(block.adjusted(0, 0, 0, -1), Qt::IntersectClip);
    for (const ChatRowLayout::Detail &d : body.details) {
        const QColor dc = ChatSteps::color(d.kind);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(dc, 0.75));
        p.drawEllipse(d.dot, 2, 2);
        p.setPen(withAlpha(dc, 0.85));
        p.setFont(labelFont(9, QFont::Bold, 1.0));
        p.drawText(d.labelRect, Qt::AlignLeft | Qt::AlignVCenter, ChatSteps::label(d.kind, S::of(_list.isKorean())));
        paintDoc(p, d.doc, d.docAt);
    }
}
