#pragma once

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QTextOption>

#include <vector>

class QTimer;

// The layout of a memo page: plain lines, one block each, stacked at the
// line pitch of their block format, as the general document layout would
// stack them. What it does not do is walk the whole page on every change:
// a keystroke lays out the line it changed, and the lines below move by
// arithmetic. Lines are laid out when they are shown or asked about; the
// rest follows in small steps while the program is idle, so that a long
// page's height settles without holding up a frame.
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

    // Lines not laid out yet (their height is an estimate until they are).
    int pendingLines() const;
    // Lays out every line now.
    void layoutAll();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Heights are kept in 64ths of a pixel, the unit text layout positions
    // are rounded to, so that stacking them adds up exactly.
    struct Row
    {
        qint64 height = 0;
        int lines = 1;
        bool dirty = true;
    };

    qint64 pitchUnits() const;
    qreal textWidth() const;
    qreal margin() const;
    // Lays out block number n when it is not; true when its height changed.
    bool ensureLaidOut(const QTextBlock &block, int n) const;
    qint64 topUnits(int n) const;
    int blockNumberAt(qint64 y) const;
    void markAllDirty();
    void scheduleIdleLayout();
    void layoutSomeIdle();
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
    mutable bool _sizeNoticePending = false;
    mutable QSizeF _shownSize;
};
