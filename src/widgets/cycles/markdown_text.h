#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;
class QTextDocument;

// A cycle's result drawn as Markdown by the same writer as the chat's
// answers (CommonMark with tables, read by md4c): headings, emphasis, lists,
// block quotes, code, links and tables. The result is model output: it is
// shown as the characters it is (HTML included), and a link opens only when
// it is an http, https or mailto address.
class MarkdownText : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        qreal fontSize = 13.5;
        qreal lineHeight = 1.7;
        bool selectable = true;
    };

    // Links longer than this show their host (or their first kLinkCut
    // characters and "…" when they do not parse).
    static constexpr int kLinkWhole = 50;
    static constexpr int kLinkCut = 45;

    MarkdownText(const QString &text, bool dark, Style style, QWidget *parent = nullptr);
    MarkdownText(const QString &text, bool dark, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setDark(bool dark);

    // The view the text is drawn in, and its document.
    QTextBrowser *view() const { return _view; }
    QTextDocument *document() const;

private:
    void rebuild();

    QString _text;
    bool _dark;
    Style _style;
    QTextBrowser *_view;
};

// Task-like lines of a result: list items and lines that name a deadline
// and an action, without their asterisks; at most five, repeats dropped.
QStringList extractTaskSuggestions(const QString &text);
