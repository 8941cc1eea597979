#include "widgets/memo/memo_text_layout.h"

#include "utils/idle_slices.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// Lines measured per idle step at most (and the most lines a change
// measures at once).
constexpr int kIdleStepLines = 200;
// An idle step ends after this long: a line takes 8 us to shape, a line of
// Hangul or of many scripts several times that, and a key typed while the
// page's lines are measured (the first seconds of a long page) waits
// behind the step it meets.
constexpr qint64 kIdleStepNs = 1'000'000;

qint64 toUnits(qreal px)
{
    // As text layout positions are rounded: toward zero, in 64ths.
    return qint64(px * 64);
}

qreal fromUnits(qint64 units)
{
    return qreal(units) / 64;
}

// The advance of one line of a block: its own height, scaled by the
// block's line height.
qint64 lineAdvance(const QTextBlockFormat &format, qreal height)
{
    return toUnits(format.lineHeight(height, 1.0));
}

qint64 lineAdvance(const QTextBlockFormat &format, const QTextLine &line)
{
    return lineAdvance(format, std::ceil(line.ascent() + line.descent() + line.leading()));
}
} // namespace

MemoTextLayout::MemoTextLayout(QTextDocument *doc)
    : QAbstractTextDocumentLayout(doc)
{
    _idle = new QTimer(this);
    _idle->setSingleShot(true);
    _idle->setInterval(0);
    connect(_idle, &QTimer::timeout, this, [this] {
        if (!IdleSlices::claim()) {
            _idle->start();
            return;
        }
        if (_trimWanted)
            trimKept(false);
        else
            layoutSomeIdle();
        scheduleIdle();
    });
}

MemoTextLayout::~MemoTextLayout() = default;

qreal MemoTextLayout::margin() const
{
    return document()->documentMargin();
}

qreal MemoTextLayout::textWidth() const
{
    const qreal page = document()->pageSize().width();
    return page < 0 ? -1 : qMax<qreal>(0, page - 2 * margin());
}

qint64 MemoTextLayout::pitchUnits() const
{
    // A line not laid out yet is taken to be one line of the page's face.
    const QFontMetricsF fm(document()->defaultFont());
    return toUnits(document()->firstBlock().blockFormat().lineHeight(std::ceil(fm.ascent() + fm.descent() + fm.leading()),
                                                                     1.0));
}

void MemoTextLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    QTextDocument *doc = document();
    const int length = doc->characterCount();
    const int blocks = doc->blockCount();
    const bool relayout = from == 0 && charsRemoved == 0 && charsAdded == length && length == _length
                          && int(_rows.size()) == blocks;
    const int before = _length;
    _length = length;
    if (relayout) {
        // The whole page is to be laid out again (a new width, face or
        // option) or only the field's height changed: nothing to do then.
        const QFont font = doc->defaultFont();
        const QTextOption option = doc->defaultTextOption();
        const qreal width = textWidth();
        if (width == _width && font == _font && option.wrapMode() == _option.wrapMode()
            && option.flags() == _option.flags() && option.tabStopDistance() == _option.tabStopDistance())
            return;
        markAllDirty();
        Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
        emitSizeNow();
        return;
    }
    Q_UNUSED(before);

    // The blocks the change touched, numbered as they are now, and the
    // same stretch numbered as they were.
    const int delta = blocks - int(_rows.size());
    QTextBlock first = doc->findBlock(from);
    if (!first.isValid())
        first = doc->lastBlock();
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid())
        last = doc->lastBlock();
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();
    const int oldLast = lastNumber - delta;
    if (firstNumber < 0 || oldLast < firstNumber - 1 || oldLast >= int(_rows.size())) {
        // Rows and blocks no longer match: what the old rows kept cannot
        // be told apart, and a fresh row is laid out again when asked.
        _rows.assign(size_t(blocks), Row{});
        _kept = 0;
        markAllDirty();
        Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
        emitSizeNow();
        return;
    }
    qint64 oldHeight = 0;
    for (int i = firstNumber; i <= oldLast; ++i) {
        oldHeight += _rows[size_t(i)].height;
        if (_rows[size_t(i)].dirty)
            --_dirty;
        if (_rows[size_t(i)].kept)
            --_kept;
    }
    const int count = lastNumber - firstNumber + 1;
    const int oldCount = oldLast - firstNumber + 1;
    // The block the change began in stays (split, joined or typed in);
    // when it kept its layout (the caret's line, most often), it is laid
    // out again in that layout, which the field asks about next. Blocks
    // made by the change have none yet.
    const bool firstKept = oldCount > 0 && _rows[size_t(firstNumber)].kept;
    // A changed line keeps its old line count as its estimate.
    Row fresh;
    fresh.lines = oldCount > 0 ? _rows[size_t(firstNumber)].lines : 1;
    if (count > oldCount)
        _rows.insert(_rows.begin() + firstNumber, size_t(count - oldCount), fresh);
    else if (count < oldCount)
        _rows.erase(_rows.begin() + firstNumber, _rows.begin() + firstNumber + (oldCount - count));
    const qint64 pitch = pitchUnits();
    qint64 estimated = 0;
    for (int i = firstNumber; i <= lastNumber; ++i) {
        Row &row = _rows[size_t(i)];
        row.dirty = true;
        row.kept = i == firstNumber && firstKept;
        row.height = qint64(row.lines) * pitch;
        estimated += row.height;
    }
    _dirty += count;
    if (firstKept)
        ++_kept;
    _total += estimated - oldHeight;
    const int topsValid = _topsValid;
    _topsValid = qMin(_topsValid, firstNumber);
    _dirtyFrom = qMin(_dirtyFrom, firstNumber);

    // A few lines changed (typing, a short paste): laid out now, as the
    // general layout would. Many (a long paste): when shown or idle.
    qint64 newHeight = 0;
    QTextBlock block = first;
    for (int i = firstNumber; i <= lastNumber && block.isValid(); ++i, block = block.next()) {
        if (count <= kIdleStepLines)
            ensureMeasured(block, i);
        newHeight += _rows[size_t(i)].height;
    }
    // One line changed in place and kept its height (a keystroke, most
    // often): the lines below stand where they stood.
    if (count == 1 && oldCount == 1 && newHeight == oldHeight && !_rows[size_t(firstNumber)].dirty)
        _topsValid = topsValid;

    const qreal top = fromUnits(topUnits(firstNumber));
    if (newHeight == oldHeight && delta == 0)
        Q_EMIT update(QRectF(0, top, 1e9, fromUnits(newHeight) + 1));
    else
        Q_EMIT update(QRectF(0, top, 1e9, 1e9));
    emitSizeNow();
    scheduleIdle();
}

void MemoTextLayout::markAllDirty()
{
    // The kept layouts hold lines of the old width or face: let go, so
    // that no one reads them before they are laid out again.
    trimKept(true);
    QTextDocument *doc = document();
    _rows.resize(size_t(doc->blockCount()));
    _font = doc->defaultFont();
    _option = doc->defaultTextOption();
    _width = textWidth();
    const qint64 pitch = pitchUnits();
    _total = 0;
    for (Row &row : _rows) {
        row.dirty = true;
        row.height = qint64(row.lines) * pitch;
        _total += row.height;
    }
    _dirty = int(_rows.size());
    _dirtyFrom = 0;
    _topsValid = 0;
    scheduleIdle();
}

MemoTextLayout::Measure MemoTextLayout::layOut(QTextLayout *layout, const QTextBlock &block) const
{
    const QTextBlockFormat format = block.blockFormat();
    QTextOption option = document()->defaultTextOption();
    const Qt::LayoutDirection direction = block.textDirection();
    option.setTextDirection(direction);
    option.setAlignment(QStyle::visualAlignment(direction, format.alignment()));
    // Only when they differ: setting tabs gives the option (and so every
    // line's layout) a private copy of its own, tabs or none.
    const QList<QTextOption::Tab> tabs = format.tabPositions();
    if (tabs != option.tabs())
        option.setTabs(tabs);
    const qreal width = textWidth();
    if (format.nonBreakableLines() || width < 0)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);

    Measure measure;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width < 0 ? qreal(0x01000000) : width);
        line.setPosition(QPointF(0, fromUnits(measure.height)));
        measure.height += lineAdvance(format, line);
        ++measure.lines;
    }
    layout->endLayout();
    return measure;
}

bool MemoTextLayout::settle(int n, const Measure &measure) const
{
    Row &row = _rows[size_t(n)];
    if (row.dirty) {
        row.dirty = false;
        --_dirty;
    }
    row.lines = qMax(1, measure.lines);
    const qint64 change = measure.height - row.height;
    row.height = measure.height;
    if (change == 0)
        return false;
    _total += change;
    _topsValid = qMin(_topsValid, n + 1);
    return true;
}

bool MemoTextLayout::ensureLaidOut(const QTextBlock &block, int n) const
{
    QTextLayout *layout = block.layout();
    const Row &row = _rows[size_t(n)];
    // A layout let go, or cleared by the document (an input method's
    // text, a format), has no lines.
    if (row.kept && !row.dirty && layout->lineCount() > 0)
        return false;
    const Measure measure = layOut(layout, block);
    noteKept(n);
    return settle(n, measure);
}

bool MemoTextLayout::ensureMeasured(const QTextBlock &block, int n) const
{
    const Row &row = _rows[size_t(n)];
    if (!row.dirty)
        return false;
    if (row.kept)
        return ensureLaidOut(block, n);
    if (const std::optional<Measure> plain = plainMeasure(block))
        return settle(n, *plain);
    // The same block in a layout that goes when measured: it lays out
    // exactly as the block's own would (same text, formats and option),
    // without one staying for every line of the page.
    QTextLayout scratch(block);
    return settle(n, layOut(&scratch, block));
}

std::optional<MemoTextLayout::Measure> MemoTextLayout::plainMeasure(const QTextBlock &block) const
{
    // Only a line in the page's own face throughout: a format that sets
    // any of the face (or raises or lowers the text) is laid out.
    const auto plainFormat = [](const QTextCharFormat &format) {
        return format.propertyCount() == 0
            || (format.font().resolveMask() == 0 && !format.hasProperty(QTextFormat::TextVerticalAlignment));
    };
    if (!plainFormat(block.charFormat()))
        return std::nullopt;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        if (!plainFormat(it.fragment().charFormat()))
            return std::nullopt;
    }
    const QTextDocument *doc = document();
    _plain.setFace(doc->defaultFont(), doc->defaultTextOption());
    const QTextBlockFormat format = block.blockFormat();
    const qreal width = format.nonBreakableLines() ? -1 : textWidth();
    const std::optional<qreal> height = _plain.oneLineHeight(block.text(), width);
    if (!height)
        return std::nullopt;
    return Measure{lineAdvance(format, *height), 1};
}

void MemoTextLayout::noteKept(int n) const
{
    Row &row = _rows[size_t(n)];
    if (row.kept)
        return;
    row.kept = true;
    ++_kept;
    if (_kept > _keptTrigger && !_trimWanted) {
        _trimWanted = true;
        scheduleIdle();
    }
}

void MemoTextLayout::trimKept(bool all)
{
    _trimWanted = false;
    if (_kept == 0)
        return;
    QTextDocument *doc = document();
    const int count = int(_rows.size());
    const bool near = !all && _viewTop >= 0;
    // The next trim comes when twice what stays is kept again, and no
    // sooner than the set limit: a tall view keeps all its lines.
    const qint64 pitch = qMax<qint64>(1, pitchUnits());
    const int viewLines = int(qMin<qint64>(_viewSpan / pitch + 1, 1'000'000));
    _keptTrigger = qMax(_keptLimit, 4 * viewLines);
    // The kept lines by their distance from the view: those touching it
    // and the nearest after them keep their layouts, so that a short
    // scroll or a keystroke finds them laid out.
    std::vector<std::pair<qint64, int>> byDistance;
    byDistance.reserve(size_t(_kept));
    if (near)
        topUnits(count);
    int inView = 0;
    for (int n = 0; n < count; ++n) {
        const Row &row = _rows[size_t(n)];
        if (!row.kept)
            continue;
        qint64 distance = 0;
        if (near) {
            const qint64 top = _tops[size_t(n)];
            if (top + row.height < _viewTop)
                distance = _viewTop - (top + row.height);
            else if (top > _viewBottom)
                distance = top - _viewBottom;
            else
                ++inView;
        }
        byDistance.emplace_back(distance, n);
    }
    const size_t stay = near ? size_t(qMax(_keptTrigger / 2, inView)) : 0;
    if (byDistance.size() > stay && stay > 0)
        std::nth_element(byDistance.begin(), byDistance.begin() + qsizetype(stay), byDistance.end());
    int kept = int(qMin(stay, byDistance.size()));
    for (size_t i = stay; i < byDistance.size(); ++i) {
        const int n = byDistance[i].second;
        Row &row = _rows[size_t(n)];
        const QTextBlock block = doc->findBlockByNumber(n);
        if (!block.isValid()) {
            row.kept = false;
            continue;
        }
        QTextLayout *layout = block.layout();
        // The line an input method writes in keeps its layout while the
        // view is known: the caret stands there.
        if (!all && !layout->preeditAreaText().isEmpty()) {
            ++kept;
            continue;
        }
        // A layout begun and ended with no line lets go of its lines'
        // text and glyphs; the block is laid out again, to the same
        // measure, when it is shown or asked about.
        layout->beginLayout();
        layout->endLayout();
        row.kept = false;
    }
    _kept = kept;
}

qint64 MemoTextLayout::topUnits(int n) const
{
    if (n >= int(_tops.size()) || _tops.size() != _rows.size() + 1) {
        _tops.resize(_rows.size() + 1);
        _topsValid = qMin<int>(_topsValid, int(_rows.size()));
    }
    if (_topsValid == 0) {
        _tops[0] = toUnits(margin());
        _topsValid = 1;
    }
    // Extended from the last valid top: a few additions per line below
    // a change, never a layout.
    for (int i = _topsValid; i <= n; ++i)
        _tops[size_t(i)] = _tops[size_t(i - 1)] + _rows[size_t(i - 1)].height;
    _topsValid = qMax(_topsValid, n + 1);
    return _tops[size_t(n)];
}

int MemoTextLayout::blockNumberAt(qint64 y) const
{
    const int count = int(_rows.size());
    if (count == 0)
        return -1;
    topUnits(count);
    const auto begin = _tops.begin();
    const auto it = std::upper_bound(begin, begin + count, y);
    return qBound(0, int(it - begin) - 1, count - 1);
}

QSizeF MemoTextLayout::documentSize() const
{
    const qreal width = document()->pageSize().width();
    return QSizeF(qMax<qreal>(0, width), fromUnits(_total) + 2 * margin());
}

QRectF MemoTextLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame != document()->rootFrame())
        return QRectF();
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF MemoTextLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid() || block.document() != document())
        return QRectF();
    const int n = block.blockNumber();
    if (n < 0 || n >= int(_rows.size()))
        return QRectF();
    if (ensureLaidOut(block, n))
        noteSizeChange();
    QTextLayout *layout = block.layout();
    const QPointF position(margin(), fromUnits(topUnits(n)));
    if (layout->position() != position)
        layout->setPosition(position);
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(position);
    return rect;
}

int MemoTextLayout::hitTest(const QPointF &at, Qt::HitTestAccuracy accuracy) const
{
    // As the general layout answers: above the page its start; below a
    // block's text the start of the next block (the page's end after the
    // last); between the lines of a block the start of the next line.
    // The point is taken in 64ths of a pixel, as text positions are.
    const QPointF point(fromUnits(toUnits(at.x())), fromUnits(toUnits(at.y())));
    QTextDocument *doc = document();
    const int n = blockNumberAt(toUnits(point.y()));
    if (n < 0)
        return accuracy == Qt::ExactHit ? -1 : 0;
    QTextBlock block = doc->findBlockByNumber(n);
    if (ensureLaidOut(block, n))
        noteSizeChange();
    const qreal top = fromUnits(topUnits(n));
    QTextLayout *layout = block.layout();
    const QRectF text = layout->boundingRect().translated(margin(), top);
    if (point.y() < text.top())
        return accuracy == Qt::ExactHit ? -1 : (n == 0 ? 0 : block.position());
    if (point.y() > text.bottom()) {
        if (accuracy == Qt::ExactHit)
            return -1;
        const QTextBlock next = block.next();
        return next.isValid() ? next.position() : block.position() + block.length() - 1;
    }
    const QPointF p = point - QPointF(margin(), top);
    bool exact = false;
    int offset = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const QRectF r = line.naturalTextRect();
        if (r.top() > p.y()) {
            offset = qMin(offset, line.textStart());
        } else if (r.bottom() <= p.y()) {
            offset = qMax(offset, line.textStart() + line.textLength());
        } else {
            exact = r.left() <= p.x() && r.right() >= p.x();
            offset = accuracy == Qt::ExactHit ? line.xToCursor(p.x(), QTextLine::CursorOnCharacter)
                                              : line.xToCursor(p.x());
            break;
        }
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    int last = doc->characterCount() - 1;
    if (!layout->preeditAreaText().isEmpty())
        last += int(layout->preeditAreaText().size());
    return qBound(0, block.position() + offset, last);
}

void MemoTextLayout::draw(QPainter *painter, const PaintContext &context)
{
    QTextDocument *doc = document();
    if (_rows.empty())
        return;
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(0, 0, 1e9, 1e9);
    int n = blockNumberAt(toUnits(clip.top()));
    if (n < 0)
        return;
    if (context.clip.isValid()) {
        // The last clip painted lies in the view, and the tallest is about
        // as tall as the view: what stands near enough keeps its layout.
        _viewTop = toUnits(clip.top());
        _viewBottom = toUnits(clip.bottom());
        _viewSpan = qMax(_viewSpan, _viewBottom - _viewTop);
    }
    int cursorWidth = 1;
    {
        bool ok = false;
        const int w = property("cursorWidth").toInt(&ok);
        if (ok)
            cursorWidth = w;
    }
    // The blocks in the clip first, then only the selections that reach
    // them: a page with a keyword has a band on every few lines.
    bool grew = false;
    QList<QPair<QTextBlock, int>> shown;
    for (QTextBlock block = doc->findBlockByNumber(n); block.isValid(); block = block.next(), ++n) {
        grew = ensureLaidOut(block, n) || grew;
        const qreal top = fromUnits(topUnits(n));
        if (top > clip.bottom())
            break;
        if (top + fromUnits(_rows[size_t(n)].height) >= clip.top())
            shown.append({block, n});
    }
    if (shown.isEmpty()) {
        if (grew)
            noteSizeChange();
        return;
    }
    const int firstPosition = shown.first().first.position();
    const int lastPosition = shown.last().first.position() + shown.last().first.length();
    QList<const Selection *> reaching;
    // The bands first, as the field's extra selections came first.
    const QList<Selection> *lists[] = {&_bands, &context.selections};
    for (const QList<Selection> *list : lists) {
        for (const Selection &selection : *list) {
            if (selection.cursor.selectionEnd() >= firstPosition && selection.cursor.selectionStart() <= lastPosition)
                reaching.append(&selection);
        }
    }

    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    for (const auto &[block, number] : std::as_const(shown)) {
        QTextLayout *layout = block.layout();
        const QPointF position(margin(), fromUnits(topUnits(number)));
        if (layout->position() != position)
            layout->setPosition(position);

        // The selections as ranges of this block: a cursor without a
        // selection marks the whole line it stands in when it asks to.
        const int start = block.position();
        const int length = block.length();
        QList<QTextLayout::FormatRange> ranges;
        for (const Selection *selection : std::as_const(reaching)) {
            const int from = selection->cursor.selectionStart() - start;
            const int to = selection->cursor.selectionEnd() - start;
            if (from < length && to > 0 && to > from) {
                ranges.append({from, to - from, selection->format});
            } else if (!selection->cursor.hasSelection()
                       && selection->format.hasProperty(QTextFormat::FullWidthSelection)
                       && block.contains(selection->cursor.position())) {
                const QTextLine line = layout->lineForTextPosition(selection->cursor.position() - start);
                if (!line.isValid())
                    continue;
                QTextLayout::FormatRange range{line.textStart(), line.textLength(), selection->format};
                if (range.start + range.length == length - 1)
                    ++range.length; // the line's end too
                ranges.append(range);
            }
        }
        layout->draw(painter, QPointF(), ranges, clip);

        int cursor = -1;
        if (context.cursorPosition < -1 && !layout->preeditAreaText().isEmpty())
            cursor = layout->preeditAreaPosition() - (context.cursorPosition + 2);
        else if (context.cursorPosition >= start && context.cursorPosition < start + length)
            cursor = context.cursorPosition - start;
        if (cursor >= 0)
            layout->drawCursor(painter, QPointF(), cursor, cursorWidth);
    }
    painter->restore();
    if (grew)
        noteSizeChange();
}

void MemoTextLayout::setBands(const QList<Selection> &bands)
{
    _bands = bands;
}

void MemoTextLayout::emitSizeNow()
{
    const QSizeF size = documentSize();
    if (size != _shownSize) {
        _shownSize = size;
        Q_EMIT documentSizeChanged(size);
    }
}

void MemoTextLayout::noteSizeChange() const
{
    // Told after the turn that found it: a size told while painting would
    // move the scroll bars inside the paint.
    if (_sizeNoticePending)
        return;
    _sizeNoticePending = true;
    auto *self = const_cast<MemoTextLayout *>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->_sizeNoticePending = false;
            const QSizeF size = self->documentSize();
            if (size != self->_shownSize) {
                self->_shownSize = size;
                Q_EMIT self->documentSizeChanged(size);
            }
        },
        Qt::QueuedConnection);
}

void MemoTextLayout::scheduleIdle() const
{
    if ((_dirty > 0 || _trimWanted) && !_idle->isActive())
        _idle->start();
}

void MemoTextLayout::layoutSomeIdle()
{
    QTextDocument *doc = document();
    int budget = kIdleStepLines;
    int n = _dirtyFrom;
    QTextBlock block = doc->findBlockByNumber(n);
    bool changed = false;
    QElapsedTimer step;
    step.start();
    for (; block.isValid() && budget > 0 && n < int(_rows.size()); block = block.next(), ++n) {
        if (!_rows[size_t(n)].dirty)
            continue;
        changed = ensureMeasured(block, n) || changed;
        --budget;
        if (step.nsecsElapsed() >= kIdleStepNs)
            budget = 0;
    }
    _dirtyFrom = n;
    if (changed) {
        Q_EMIT update(QRectF(0, 0, 1e9, 1e9));
        emitSizeNow();
    }
    if (n >= int(_rows.size())) {
        // The pass reached the page's end: count what is really left, so
        // that a miscount can never keep the idle steps running for nothing.
        _dirty = int(std::count_if(_rows.cbegin(), _rows.cend(), [](const Row &row) { return row.dirty; }));
        _dirtyFrom = 0;
    }
}

int MemoTextLayout::pendingLines() const
{
    return _dirty;
}

void MemoTextLayout::layoutAll()
{
    int n = 0;
    bool changed = false;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next(), ++n)
        changed = ensureMeasured(block, n) || changed;
    if (changed)
        noteSizeChange();
}
