#pragma once

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHash>
#include <QPointer>
#include <QTextEdit>

#include <optional>

class QMimeData;
class MemoTextLayout;

// The memo pad's text field. It tells apart the user's edits (which are
// reported through userEdited) from text the memo pad puts in on the state's
// behalf (replaceText, which keeps the cursor and is never reported), colours
// whole lines for the board's keyword, zooms with Ctrl + wheel and reports
// pointer releases so that the memo pad can offer its selection toolbar.
// Every line of the memo is one line pitch high (25.2 px at 100 %), Hangul
// or Latin alike: one monospace face holds both scripts.
class MemoEditor : public QTextEdit
{
    Q_OBJECT
public:
    static constexpr int kFontPx = 14;
    static constexpr qreal kLineHeight = 1.8; // times the font size

    explicit MemoEditor(QWidget *parent = nullptr);

    // The memo's monospace face (with Hangul) at a pixel size.
    static QFont monospaceFont(qreal pixelSize);

    // Shows doc (a plain-text document of one page) in the field; the
    // field's font, margins and line pitch are applied to it.
    void showDocument(QTextDocument *doc);
    // Makes the text equal to text by replacing only the part that differs,
    // as one undoable step; the cursor stays where it was relative to the
    // unchanged text. Not reported as an edit.
    void replaceText(const QString &text);
    bool isApplying() const { return _applying; }

    // The user's latest change as it was made: the characters [position,
    // position + removed) of the text before it became added (in the
    // form toPlainText() gives). Taken once; none when the change since the
    // last take is not one such step (then the whole text must be read).
    struct Edit
    {
        qsizetype position = 0;
        qsizetype removed = 0;
        QString added;
    };
    std::optional<Edit> takeEdit();

    // Line index -> colour, drawn as a light band over the whole line.
    void setLineColors(const QHash<int, QColor> &colors);
    const QHash<int, QColor> &lineColors() const { return _lineColors; }
    // The bands as drawn: a cursor in each coloured line and its fill.
    QList<QAbstractTextDocumentLayout::Selection> bands() const;

    void setZoom(double zoom);
    double zoom() const { return _zoom; }
    void setHint(const QString &hint);
    void setDark(bool dark);

Q_SIGNALS:
    // The user (or one of the memo pad's own controls) changed the text.
    void userEdited();
    void focusChangedTo(bool focused);
    void pointerReleased();
    void zoomWheel(int deltaY);
    // A paste or drop longer than kMaxPasteChars was refused; nothing changed.
    void pasteRefused(qsizetype chars);

public:
    // The most characters one paste or drop puts into a page: a longer one
    // (tens of megabytes) would hold the window for minutes and grow the
    // page past what the memo can carry, so it is refused whole.
    static constexpr qsizetype kMaxPasteChars = 8'000'000;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    // Pasted and dropped text goes in as plain text that takes the line
    // pitch of the line it lands in; a text longer than kMaxPasteChars is
    // refused (pasteRefused).
    void insertFromMimeData(const QMimeData *source) override;

private:
    void applyMetrics();
    void applyLinePitch(QTextDocument *doc);
    void useMemoLayout(QTextDocument *doc);
    void rebuildLineBands();
    void watchDocument();
    void noteChange(int position, int removed, int added);

    QHash<int, QColor> _lineColors;
    // The layout that draws the bands now.
    QPointer<MemoTextLayout> _bandLayout;
    QString _hint;
    double _zoom = 1.0;
    bool _applying = false;
    // The user's changes since the last takeEdit, as one stretch: the
    // characters [position, position + removed) of the text then are
    // [position, position + added) of the text now.
    struct Span
    {
        qsizetype position = 0;
        qsizetype removed = 0;
        qsizetype added = 0;
    };
    std::optional<Span> _span;
    bool _spanUnknown = false;
    // Characters in the document as the last change left it, its final
    // paragraph end left out.
    qsizetype _length = 0;
    QMetaObject::Connection _changeWatch;
    bool _dark = false;
};
