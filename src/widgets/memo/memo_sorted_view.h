#pragma once

#include <QScrollArea>
#include <QStringList>

class QLabel;
class QStackedWidget;

// The read-only, prioritised view of the memo: heading lines ("── … ──")
// with a coloured bar, struck-through done lines ("[x] …"), small gaps for
// blank lines, or a note when there is nothing to show. Never zoomed.
class MemoSortedView : public QWidget
{
    Q_OBJECT
public:
    explicit MemoSortedView(QWidget *parent = nullptr);

    void setContent(const QString &text, bool korean, bool dark);
    QString text() const { return _text; }
    bool showsNote() const;

    // How one line is drawn.
    enum class LineKind { heading, gap, done, plain };
    static LineKind kindOf(const QString &line);
    // The heading's text: every "──" removed, trimmed.
    static QString headingText(const QString &line);

private:
    class Lines;
    QStackedWidget *_stack;
    QLabel *_note;
    QScrollArea *_scroll;
    Lines *_lines;
    QString _text;
};
