/*
 * Shows a memo's text as a scrollable list of styled lines, or a centred note when the text is
 * empty. setContent splits the text at newlines and hands the lines to a painting widget inside
 * the scroll area. There measure works out one rectangle per line, and painting reads the
 * rectangles back by the same index. kindOf picks both the height and the look of a line, so
 * measuring and painting must go on using the same kinds, fonts and wrap flags.
 */
#include "widgets/memo/memo_sorted_view.h"

#include "l10n/strings.h"

#include "widgets/memo/memo_editor.h"
#include "widgets/memo/memo_pad_text.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kPad = 20;
constexpr int kHeadingAbove = 16;
constexpr int kHeadingBelow = 6;
constexpr int kGap = 4;
constexpr int kBarW = 3;
constexpr int kBarH = 14;
constexpr qreal kLineHeight = 1.7;
const QColor kDoneGrey(0x9C, 0xA3, 0xAF);

QFont lineFont()
{
    return MemoEditor::monospaceFont(13);
}

QFont headingFont()
{
    QFont f;
    f.setPixelSize(13);
    f.setBold(true);
    return f;
}
} // namespace

// Paints every line; positions are laid out again only when the text or the
// width changes, and only lines inside the exposed area are drawn.
class MemoSortedView::Lines : public QWidget
{
public:
    explicit Lines(QWidget *parent)
        : QWidget(parent)
    {
    }

    void setLines(const QStringList &lines, bool dark)
    {
        _lines = lines;
        _dark = dark;
        // Comes after _lines is set, because measure reads it; its update() also repaints when
        // only _dark changed.
        relayout();
    }

    bool hasHeightForWidth() const override { return true; }
    // Passing no list lets a layout ask about any width without disturbing the rectangles in use
    // for painting.
    int heightForWidth(int w) const override { return measure(w, nullptr); }
    QSize sizeHint() const override { return {200, _height}; }

protected:
    // The height depends only on the width, so a resize caused by the new minimum height measures
    // the same again and settles.
    void resizeEvent(QResizeEvent *) override { relayout(); }

    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor text = _dark ? QColor(0xE5, 0xE7, 0xEB) : QColor(0x1F, 0x29, 0x37);
        const QRect exposed = event->rect();
        for (int i = 0; i < _lines.size(); ++i) {
            const QRect r = _rects.at(i);
            if (r.bottom() < exposed.top() || r.top() > exposed.bottom())
                continue;
            const QString &line = _lines.at(i);
            switch (kindOf(line)) {
            case LineKind::heading: {
                const QColor c = MemoPadText::headerColor(line, _dark);
                // The bar is centred on the row: in a row covering y 20 to 36 the centre is 28, so
                // the bar covers 21 to 34.
                p.fillRect(QRect(r.left(), r.center().y() - kBarH / 2, kBarW, kBarH), c);
                p.setFont(headingFont());
                p.setPen(c);
                p.drawText(r.adjusted(kBarW + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, headingText(line));
                break;
            }
            case LineKind::gap:
                break;
            case LineKind::done: {
                QFont f = lineFont();
                f.setStrikeOut(true);
                p.setFont(f);
                p.setPen(kDoneGrey);
                p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, line);
                break;
            }
            case LineKind::plain:
                p.setFont(lineFont());
                p.setPen(text);
                p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, line);
                break;
            }
        }
    }

private:
    // Returns the full height with padding at both ends. When rects is given it must come in
    // empty, since one rectangle is appended per line, gaps included.
    int measure(int width, QList<QRect> *rects) const
    {
        const QFontMetrics lineFm(lineFont());
        const QFontMetrics headFm(headingFont());
        const int lineH = qCeil(lineFm.height() * kLineHeight);
        // Stays positive in a very narrow widget: a width of 30 gives 1, not -10.
        const int textW = qMax(1, width - 2 * kPad);
        int y = kPad;
        for (int i = 0; i < _lines.size(); ++i) {
            const QString &line = _lines.at(i);
            int h = 0;
            switch (kindOf(line)) {
            case LineKind::heading:
                if (i > 0)
                    y += kHeadingAbove;
                h = qMax(kBarH, headFm.height());
                if (rects)
                    rects->append(QRect(kPad, y, textW, h));
                y += h + kHeadingBelow;
                // The heading has already appended its rectangle; falling through to the shared
                // append would add a second and shift every later index.
                continue;
            case LineKind::gap:
                h = kGap;
                break;
            case LineKind::done:
            case LineKind::plain: {
                const int wrapped = lineFm.boundingRect(QRect(0, 0, textW, 1 << 20), Qt::TextWordWrap, line).height();
                // The extra spacing is added once per memo line, not per wrapped row. With a font
                // height of 16, lineH is 28: one row takes 28, two rows take 32 + 28 - 16 = 44.
                h = qMax(lineH, wrapped + lineH - lineFm.height());
                break;
            }
            }
            if (rects)
                rects->append(QRect(kPad, y, textW, h));
            y += h;
        }
        return y + kPad;
    }

    void relayout()
    {
        _rects.clear();
        _height = measure(width(), &_rects);
        // The resizable scroll area keeps the widget at least this tall, so long content scrolls
        // instead of being squeezed.
        setMinimumHeight(_height);
        updateGeometry();
        update();
    }

    QStringList _lines;
    QList<QRect> _rects;
    int _height = 0;
    bool _dark = false;
};

MemoSortedView::MemoSortedView(QWidget *parent)
    : QWidget(parent)
    , _stack(new QStackedWidget(this))
    , _note(new QLabel(this))
    , _scroll(new QScrollArea(this))
    , _lines(new Lines(_scroll))
{
    setObjectName(QStringLiteral("memoSortedView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    _note->setObjectName(QStringLiteral("sortedViewNote"));
    _note->setAlignment(Qt::AlignCenter);
    _note->setWordWrap(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidget(_lines);
    // setWidget fills the lines' background; the pad shows through.
    _lines->setAutoFillBackground(false);
    _scroll->viewport()->setAutoFillBackground(false);
    // The first page added becomes current, so showsNote() is true until non-empty text is set.
    _stack->addWidget(_note);
    _stack->addWidget(_scroll);
}

bool MemoSortedView::showsNote() const
{
    return _stack->currentWidget() == _note;
}

void MemoSortedView::setContent(const QString &text, bool korean, bool dark)
{
    _text = text;
    if (text.isEmpty()) {
        _note->setText(S::of(korean).tx("MemoSortedView", "Write a memo to see the organized view"));
        _note->setStyleSheet(QStringLiteral("color: #9CA3AF; font-size: 13px; background: transparent;"));
        _stack->setCurrentWidget(_note);
        return;
    }
    // Empty parts are kept, so blank lines reach kindOf and become gaps.
    _lines->setLines(text.split(QLatin1Char('\n')), dark);
    _stack->setCurrentWidget(_scroll);
}

// Prefixes are matched at the very start and by case: an indented "[x]" or a "[X]" is plain.
MemoSortedView::LineKind MemoSortedView::kindOf(const QString &line)
{
    if (line.startsWith(QStringLiteral("──")))
        return LineKind::heading;
    if (line.trimmed().isEmpty())
        return LineKind::gap;
    if (line.startsWith(QStringLiteral("[x]")))
        return LineKind::done;
    return LineKind::plain;
}

QString MemoSortedView::headingText(const QString &line)
{
    QString out = line;
    // Removes pairs only, so a run of three leaves one "─" in the heading.
    out.remove(QStringLiteral("──"));
    return out.trimmed();
}
