#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

// A cycle's result drawn as a small subset of Markdown: one block per line
// (headings "#" to "###", list items, paragraphs) with bold, inline code and
// web links inside. The result is model output: it is shown as the
// characters it is (HTML included), and a link opens only when it is an
// http, https or mailto address.
class MarkdownText : public QWidget
{
    Q_OBJECT
public:
    enum class BlockType { heading, listItem, paragraph };
    struct Block
    {
        BlockType type = BlockType::paragraph;
        QString text;
        QString marker; // list items: "•" or the number as written

        bool operator==(const Block &other) const = default;
    };

    struct Style
    {
        qreal fontSize = 13.5;
        qreal lineHeight = 1.7;
        bool selectable = true;
    };

    static constexpr qreal kHeadingSize = 15.5;
    static constexpr qreal kCodeSize = 12.5;
    static constexpr int kEmptyGap = 6;
    static constexpr int kMarkerWidth = 16;

    MarkdownText(const QString &text, bool dark, Style style, QWidget *parent = nullptr);
    MarkdownText(const QString &text, bool dark, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setDark(bool dark);

    // Every line of the text, split at line feeds, becomes one block.
    static QList<Block> parseBlocks(const QString &text);
    // The widgets drawn for the blocks, in order (a gap is a plain widget).
    QList<QWidget *> blockWidgets() const { return _blockWidgets; }

private:
    void rebuild();

    QString _text;
    bool _dark;
    Style _style;
    QVBoxLayout *_column;
    QList<QWidget *> _blockWidgets;
};

// Task-like lines of a result: list items and lines that name a deadline
// and an action, without their asterisks; at most five, repeats dropped.
QStringList extractTaskSuggestions(const QString &text);
