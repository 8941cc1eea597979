#pragma once

#include "widgets/memo/plain_line_measure.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextOption>

#include <vector>

class QTextLayout;
class QTimer;

// The layout of a memo page: plain lines, one block each, stacked at the
// line pitch of their block format, as the general document layout would
// stack them. What it does not do is walk the whole page on every change:
// a keystroke lays out the line it changed, and the lines below move by
// arithmetic. Lines are laid out when they are shown or asked about; the
// rest are measured in small steps while the program is idle, so that a
// long page's height settles without holding up a frame.
//
// Only lines near the view keep their laid-out lines and glyphs: the rest
// keep their measured height and line count here, and are laid out again,
// to the same measure, when they are shown or asked about. A line that
// kept its layout costs a text layout, its lines and its glyphs; at 20,000
// lines that held several megabytes for lines nobody looked at.
class MemoTextLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    explicit MemoTextLayout(QTextDocument *doc);
    ~MemoTextLayout() override;

    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // Bands drawn under the text before the field's own selections, as
    // the field draws extra selections: set here, a change of bands costs
    // no layout of each band's line, which the field's extra selections
    // ask for (thousands of lines when a board keyword marks them).
    void setBands(const QList<Selection> &bands);
    const QList<Selection> &bands() const { return _bands; }

    // Lines not measured yet (their height is an estimate until they are).
    int pendingLines() const;
    // Measures every line now.
    void layoutAll();
    // Lines whose layout this layout keeps now (near the view, or asked
    // about since the last trim).
    int keptLayouts() const { return _kept; }
    // How many lines keep their layout before those far from the view let
    // it go (four views' worth when that is more); tests set it low.
    void setKeptLayoutLimit(int lines) { _keptLimit = _keptTrigger = lines; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Heights are kept in 64ths of a pixel, the unit text layout positions
    // are rounded to, so that stacking them adds up exactly.
    struct Row
    {
        qint64 height = 0;
        int lines = 1;
        // The height is an estimate.
        bool dirty = true;
        // The block's own layout was laid out here and not let go since:
        // it holds lines (and glyphs, once painted). Not dirty and kept,
        // its lines are those of the page as it stands.
        bool kept = false;
    };
    struct Measure
    {
        qint64 height = 0;
        int lines = 0;
    };

    qint64 pitchUnits() const;
    qreal textWidth() const;
    qreal margin() const;
    // Lays block number n out in its own layout when it is not; true when
    // its height changed.
    bool ensureLaidOut(const QTextBlock &block, int n) const;
    // Makes block number n's height exact: in its own layout when it keeps
    // one, else in a layout of its own made for the measure and let go.
    bool ensureMeasured(const QTextBlock &block, int n) const;
    Measure layOut(QTextLayout *layout, const QTextBlock &block) const;
    // The measure of a plain line in the page's own face without laying
    // it out, where that is certain; nothing otherwise.
    std::optional<Measure> plainMeasure(const QTextBlock &block) const;
    bool settle(int n, const Measure &measure) const;
    void noteKept(int n) const;
    // Lets go of the layouts of kept lines far from the view (all of
    // them when the view is not known).
    void trimKept(bool all);
    qint64 topUnits(int n) const;
    int blockNumberAt(qint64 y) const;
    void markAllDirty();
    void layoutSomeIdle();
    void scheduleIdle() const;
    // The size goes out at once after a change, so that the field can
    // scroll to a line just typed; found while painting or answering, it
    // goes out after that turn (the scroll bars must not move inside a
    // paint).
    void emitSizeNow();
    void noteSizeChange() const;

    mutable std::vector<Row> _rows;
    // _tops[i] is block i's top; valid for i < _topsValid.
    mutable std::vector<qint64> _tops;
    mutable int _topsValid = 0;
    mutable qint64 _total = 0;
    mutable int _dirty = 0;
    mutable int _dirtyFrom = 0;
    int _length = 0;
    qreal _width = -1;
    QFont _font;
    QTextOption _option;
    QTimer *_idle = nullptr;
    mutable PlainLineMeasure _plain;
    mutable bool _sizeNoticePending = false;
    mutable QSizeF _shownSize;
    // Kept layouts, counted; past the trigger, those far from the view go,
    // and about half the trigger stays.
    mutable int _kept = 0;
    int _keptLimit = 200;
    int _keptTrigger = 200;
    mutable bool _trimWanted = false;
    // The view, as the last paint's clip (in units), and the tallest clip
    // painted, which stands for the view's height.
    mutable qint64 _viewTop = -1;
    mutable qint64 _viewBottom = -1;
    mutable qint64 _viewSpan = 0;
    QList<Selection> _bands;
};
