#include "widgets/memo/memo_editor.h"

#include "widgets/memo/memo_text_layout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QWheelEvent>

namespace {
constexpr int kHintPx = 13;
constexpr qreal kLetterSpacing = 0.2;
// The inner margin around the text: left, top and right, and below.
constexpr qreal kMargin = 20;
constexpr qreal kBottomMargin = 4;
constexpr qreal kBandOpacity = 0.12;

// The line pitch as a share of the face's own line height, so that it
// follows the zoom without touching the document: 1.8 times the font size.
qreal linePitchPercent()
{
    static const qreal percent = [] {
        const QFontMetricsF fm(MemoEditor::monospaceFont(MemoEditor::kFontPx));
        return 100.0 * MemoEditor::kFontPx * MemoEditor::kLineHeight / (fm.ascent() + fm.descent());
    }();
    return percent;
}

bool hasLinePitch(const QTextBlock &block)
{
    const QTextBlockFormat f = block.blockFormat();
    return f.lineHeightType() == QTextBlockFormat::ProportionalHeight && qFuzzyCompare(f.lineHeight(), linePitchPercent());
}
} // namespace

QFont MemoEditor::monospaceFont(qreal pixelSize)
{
    // A coding face that carries Hangul: Korean and Latin lines share one
    // size and one line height instead of falling back to another face.
    QFont font;
    font.setFamilies({QStringLiteral("NanumGothicCoding"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}

MemoEditor::MemoEditor(QWidget *parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("memoEditor"));
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setCursorWidth(2);
    setTabChangesFocus(false);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!_applying)
            Q_EMIT userEdited();
    });
    applyMetrics();
    applyLinePitch(document());
    useMemoLayout(document());
    watchDocument();
}

void MemoEditor::watchDocument()
{
    disconnect(_changeWatch);
    _changeWatch = connect(document(), &QTextDocument::contentsChange, this, &MemoEditor::noteChange);
    _length = document()->characterCount() - 1;
    // Whoever shows a document makes its text known: the first change on
    // it is told like any other.
    _span.reset();
    _spanUnknown = false;
}

namespace {
// A stretch of the document as toPlainText() gives it: paragraph and line
// ends as line feeds, no-break spaces as spaces.
QString plainStretch(QTextDocument *doc, int from, int to)
{
    // Read block by block: a text cursor would place itself on the line
    // and shape it for nothing.
    QString text;
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const int start = block.position();
        if (start >= to)
            break;
        const QString line = block.text();
        const int end = start + int(line.size()); // where the block's own end stands
        const int a = qMax(from, start);
        const int b = qMin(to, end);
        if (b > a)
            text += QStringView(line).mid(a - start, b - a);
        if (end >= from && end < to)
            text += QChar::ParagraphSeparator;
    }
    for (QChar &c : text) {
        switch (c.unicode()) {
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
        case 0xfdd0: // a frame's start
        case 0xfdd1: // a frame's end
            c = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}
} // namespace

void MemoEditor::noteChange(int position, int removed, int added)
{
    // The document may count its final paragraph end in a change (a
    // whole-text replacement does); the text as read never holds it.
    const qsizetype length = document()->characterCount() - 1;
    const qsizetype before = _length;
    _length = length;
    const qsizetype gone = qMin<qsizetype>(removed, before - position);
    const qsizetype put = qMin<qsizetype>(added, length - position);
    if (_applying) {
        // The text changed on the state's behalf under a change not yet
        // taken: that one no longer tells the text.
        if (_span)
            _spanUnknown = true;
        return;
    }
    if (position < 0 || gone < 0 || put < 0 || before - gone + put != length) {
        _spanUnknown = true;
        return;
    }
    if (!_span) {
        _span = Span{position, gone, put};
        return;
    }
    // Several changes between two takes (an input method's composition,
    // an undo step) merge into the one stretch that covers them all: in
    // the text before the first and after the last, everything outside it
    // is unchanged.
    const qsizetype from = qMin<qsizetype>(_span->position, position);
    const qsizetype to = qMax(_span->position + _span->added, position + gone);
    _span = Span{from, to - from - _span->added + _span->removed, to - from - gone + put};
}

std::optional<MemoEditor::Edit> MemoEditor::takeEdit()
{
    const bool unknown = std::exchange(_spanUnknown, false);
    const std::optional<Span> span = std::exchange(_span, std::nullopt);
    if (unknown || !span)
        return std::nullopt;
    return Edit{span->position, span->removed,
                plainStretch(document(), int(span->position), int(span->position + span->added))};
}

void MemoEditor::showDocument(QTextDocument *doc)
{
    if (document() == doc)
        return;
    {
        // Face and line pitch go on before the field shows the document:
        // the field lays a shown document out again after each such change,
        // and a long page took three layouts before the first paint.
        QScopedValueRollback guard(_applying, true);
        if (doc->defaultFont() != font())
            doc->setDefaultFont(font());
        applyLinePitch(doc);
        useMemoLayout(doc);
        setDocument(doc);
        watchDocument();
    }
    applyMetrics();
    rebuildLineBands();
}

void MemoEditor::useMemoLayout(QTextDocument *doc)
{
    // The general document layout walks every line below a change on
    // each keystroke; the memo's own lays out only the changed line.
    QAbstractTextDocumentLayout *current = doc->documentLayout();
    if (qobject_cast<MemoTextLayout *>(current))
        return;
    auto *layout = new MemoTextLayout(doc);
    layout->setPaintDevice(current ? current->paintDevice() : viewport());
    doc->setDocumentLayout(layout);
}

void MemoEditor::applyLinePitch(QTextDocument *doc)
{
    // New lines take the format of the line they are split from, so a
    // document needs this once, when it is first shown. The margin lives in
    // the field (it follows the zoom), not in the document.
    bool all = doc->documentMargin() == 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid() && all; b = b.next())
        all = hasLinePitch(b);
    if (all)
        return;
    // Document formats are undoable steps; a document without history keeps
    // none, so that the user's first undo takes back the user's own edit.
    const bool fresh = !doc->isUndoAvailable();
    QScopedValueRollback guard(_applying, true);
    doc->setDocumentMargin(0);
    QTextBlockFormat pitch;
    pitch.setLineHeight(linePitchPercent(), QTextBlockFormat::ProportionalHeight);
    QTextCursor cursor(doc);
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(pitch);
    if (fresh)
        doc->clearUndoRedoStacks();
}

void MemoEditor::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    const QString text = source->text();
    if (text.size() > kMaxPasteChars) {
        Q_EMIT pasteRefused(text.size());
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MemoEditor::replaceText(const QString &text)
{
    QTextDocument *doc = document();
    const QString old = doc->toPlainText();
    if (old == text)
        return;
    // Replace only the middle that differs: cursors before it keep their
    // place, cursors after it move with the text they stand in.
    const qsizetype limit = qMin(old.size(), text.size());
    qsizetype prefix = 0;
    while (prefix < limit && old.at(prefix) == text.at(prefix))
        ++prefix;
    // A surrogate pair is never split.
    if (prefix > 0 && prefix < limit && old.at(prefix - 1).isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < limit - prefix && old.at(old.size() - 1 - suffix) == text.at(text.size() - 1 - suffix))
        ++suffix;
    if (suffix > 0 && old.size() - suffix < old.size() && old.at(old.size() - suffix).isLowSurrogate())
        --suffix;

    // The user's cursor keeps its place in the unchanged text. At a pure
    // insertion point it stays before the new text when text precedes it
    // (a line appended below the one being typed), after it otherwise.
    const qsizetype oldTail = old.size() - suffix;
    const qsizetype delta = text.size() - old.size();
    const qsizetype newMiddle = text.size() - suffix - prefix;
    auto map = [&](qsizetype p) {
        if (p < prefix || (p == prefix && (prefix > 0 || suffix == 0)))
            return p;
        if (p >= oldTail)
            return p + delta;
        return prefix + newMiddle;
    };
    const QTextCursor user = textCursor();
    const qsizetype anchor = map(user.anchor());
    const qsizetype position = map(user.position());
    const int scroll = verticalScrollBar()->value();

    QScopedValueRollback guard(_applying, true);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    cursor.setPosition(int(prefix));
    cursor.setPosition(int(oldTail), QTextCursor::KeepAnchor);
    cursor.insertText(text.mid(prefix, newMiddle));
    cursor.endEditBlock();

    QTextCursor kept(doc);
    kept.setPosition(int(anchor));
    kept.setPosition(int(position), QTextCursor::KeepAnchor);
    setTextCursor(kept);
    verticalScrollBar()->setValue(scroll);
}

void MemoEditor::setLineColors(const QHash<int, QColor> &colors)
{
    if (colors == _lineColors)
        return;
    _lineColors = colors;
    rebuildLineBands();
}

void MemoEditor::rebuildLineBands()
{
    // Selections drawn under the text, not document formats: colouring
    // never touches the text, the undo history or the change signal, and
    // each band's cursor follows its line while the user types.
    QList<QAbstractTextDocumentLayout::Selection> bands;
    bands.reserve(_lineColors.size());
    QTextDocument *doc = document();
    for (auto it = _lineColors.cbegin(); it != _lineColors.cend(); ++it) {
        const QTextBlock block = doc->findBlockByNumber(it.key());
        if (!block.isValid())
            continue;
        QAbstractTextDocumentLayout::Selection band;
        band.cursor = QTextCursor(block);
        QColor fill = it.value();
        fill.setAlphaF(float(kBandOpacity));
        band.format.setBackground(fill);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        bands.append(band);
    }
    auto *layout = qobject_cast<MemoTextLayout *>(doc->documentLayout());
    if (_bandLayout && _bandLayout != layout)
        _bandLayout->setBands({});
    _bandLayout = layout;
    if (layout) {
        // The memo's layout draws them: as extra selections, each band
        // changed had its line laid out to find what to repaint, and a
        // line far from the view keeps no layout.
        if (!extraSelections().isEmpty())
            setExtraSelections({});
        layout->setBands(bands);
        viewport()->update();
        return;
    }
    QList<QTextEdit::ExtraSelection> extra;
    extra.reserve(bands.size());
    for (const auto &band : std::as_const(bands))
        extra.append({band.cursor, band.format});
    setExtraSelections(extra);
}

QList<QAbstractTextDocumentLayout::Selection> MemoEditor::bands() const
{
    if (_bandLayout && _bandLayout == document()->documentLayout())
        return _bandLayout->bands();
    QList<QAbstractTextDocumentLayout::Selection> bands;
    for (const QTextEdit::ExtraSelection &extra : extraSelections())
        bands.append({extra.cursor, extra.format});
    return bands;
}

void MemoEditor::setZoom(double zoom)
{
    if (qFuzzyCompare(zoom, _zoom))
        return;
    _zoom = zoom;
    applyMetrics();
}

void MemoEditor::applyMetrics()
{
    QFont font = monospaceFont(kFontPx * _zoom);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing * _zoom);
    setFont(font);
    // Setting the same face again lays the whole document out again.
    if (document()->defaultFont() != font)
        document()->setDefaultFont(font);
    // In the field, not the document: a zoom step is no edit to undo.
    const int side = qRound(kMargin * _zoom);
    setViewportMargins(side, side, side, qRound(kBottomMargin * _zoom));
    viewport()->update();
}

void MemoEditor::setHint(const QString &hint)
{
    if (_hint == hint)
        return;
    _hint = hint;
    viewport()->update();
}

void MemoEditor::setDark(bool dark)
{
    _dark = dark;
    viewport()->update();
}

void MemoEditor::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    Q_EMIT focusChangedTo(true);
}

void MemoEditor::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    Q_EMIT focusChangedTo(false);
}

void MemoEditor::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        Q_EMIT zoomWheel(event->angleDelta().y());
        event->accept();
        return;
    }
    QTextEdit::wheelEvent(event);
}

void MemoEditor::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    Q_EMIT pointerReleased();
}

void MemoEditor::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (_hint.isEmpty() || !document()->isEmpty())
        return;
    QPainter p(viewport());
    p.setFont(monospaceFont(kHintPx * _zoom));
    QColor grey(0x9C, 0xA3, 0xAF);
    grey.setAlphaF(0.5f);
    p.setPen(grey);
    // The hint keeps the memo's rhythm: one line every 1.8 times its size.
    const qreal pitch = kHintPx * kLineHeight * _zoom;
    QPointF origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const qreal width = viewport()->width() - origin.x();
    for (const QString &line : _hint.split(QLatin1Char('\n'))) {
        p.drawText(QRectF(origin, QSizeF(width, pitch)), Qt::AlignLeft | Qt::AlignTop, line);
        origin.ry() += pitch;
    }
}
