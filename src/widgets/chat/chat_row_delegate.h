#pragma once

#include "widgets/chat/chat_message_list.h"

#include <QHash>
#include <QStyledItemDelegate>
#include <QTimer>

class ChatItemModel;

// Lays out and paints the rows of the chat's message list. A row's layout
// is cached under its key, revision, width and theme, so scrolling and
// re-laying out the list cost a lookup per row, not a text layout.
class ChatRowDelegate : public QStyledItemDelegate
{
public:
    ChatRowDelegate(ChatMessageList &list, ChatItemModel &model);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The row's exact layout, built now when the cache has none.
    const ChatRowLayout &layoutFor(int row) const;
    // Whether the row's height now differs from what the list was given.
    bool heightChanged(int row) const;
    void clear()
    {
        _cache.clear();
        _reported.clear();
        _estimates.clear();
        _motions.clear();
        _lazy.clear();
        _idle.stop();
    }

    // A step block opening or closing: the height it shows now, its
    // chevron's turn in degrees, and its open layout, whose step rows are
    // drawn (cut at the shown height) while it closes.
    struct Motion
    {
        int height = 0;
        qreal turn = 0;
        ChatRowLayout opened;
    };
    Motion &motion(quint64 key) const { return _motions[key]; }
    bool inMotion(quint64 key) const { return _motions.contains(key); }
    void endMotion(quint64 key) const { _motions.remove(key); }
    // The height the row takes in the list now (its animated height while
    // a block opens or closes).
    int shownHeight(int row) const;
    // The row whose block header is held down (its key; 0 for none).
    void setPressedHeader(quint64 key) { _pressedHeader = key; }
    int layoutsBuilt() const { return _built; }
    // Whether a long answer is still laid out only in part.
    bool layingOut() const { return !_lazy.isEmpty(); }
    // Lays out now a row whose end is shown on its own; false when the row
    // shows none.
    bool settleTail(int row);

protected:
    // Watches the list's viewport: rows are as tall as their text at the
    // viewport's width, so a new width lays the whole list out anew.
    bool eventFilter(QObject *watched, QEvent *event) override;

    static constexpr int kSide = 14;
    static constexpr int kAiRightMargin = 40;
    static constexpr int kUserLeftMargin = 60;
    static constexpr int kThumbMaxWidth = 280;
    static constexpr int kThumbMaxHeight = 140;
    static constexpr int kExactTailRows = 30;

private:
    struct Entry
    {
        quint64 revision = 0;
        int width = 0;
        bool dark = false;
        int imageState = 0;
        ChatRowLayout layout;
    };
    ChatRowLayout build(int row, int width, const ChatRowLayout *previous) const;
    // A row never shown yet is only estimated, so that a tab of a thousand
    // messages opens without laying out text nobody sees; painting lays it
    // out and corrects the list when the estimate was off.
    int estimate(int row, int width) const;
    ChatRowLayout buildAssistant(const ChatMessage &m, int width, const ChatRowLayout *previous) const;
    QString retryLabel() const;
    // Places an answer's source chips under its text and sets its height.
    void placeTail(ChatRowLayout &l, const ChatMarkdown::Split &split, qreal textWidth, qreal docHeight) const;
    // One idle slice of the first long answer still laid out in part.
    void layOutIdle();
    // Lays out the rest of a row's answer now and gives it its exact height.
    void finishLazy(int row, ChatRowLayout &l) const;
    // The same, and the list takes the new height keeping the view in place.
    void settle(int row, ChatRowLayout &l);
    // A view that reaches a long answer's end shows its last blocks laid
    // out alone, `needed` px of them at least; when they are too few, the
    // whole is laid out now.
    void showTail(int row, ChatRowLayout &l, qreal needed) const;
    ChatRowLayout buildUser(const ChatMessage &m, int width) const;
    ChatRowLayout buildScreenshot(const ChatMessage &m, int width) const;
    ChatRowLayout buildGroup(const ChatItem &item, bool expanded, int width) const;
    int rowWidth() const;
    // "3 steps" on a closed block's chip, in the list's language.
    QString stepCount(int steps) const;

    void paintAssistant(QPainter &p, const ChatRowLayout &l, const QRect &r) const;
    void paintUser(QPainter &p, const ChatRowLayout &l, const ChatMessage &m, const QRect &r) const;
    void paintScreenshot(QPainter &p, const ChatRowLayout &l, const ChatMessage &m, const QRect &r) const;
    void paintGroup(QPainter &p, const ChatRowLayout &l, const Motion *motion, bool pressed, const QRect &r) const;
    void paintDoc(QPainter &p, const std::shared_ptr<QTextDocument> &doc, QPointF at) const;

    ChatMessageList &_list;
    ChatItemModel &_model;
    mutable QHash<quint64, Entry> _cache;
    mutable QHash<quint64, int> _reported; // the height the list was last given
    struct Estimate
    {
        quint64 revision = 0;
        int width = 0;
        int height = 0;
    };
    mutable QHash<quint64, Estimate> _estimates;
    mutable int _built = 0;
    mutable QHash<quint64, Motion> _motions;
    // Rows whose answer is laid out in part, in the order they were built.
    mutable QList<quint64> _lazy;
    mutable QTimer _idle;
    quint64 _pressedHeader = 0;
    int _laidOutWidth = -1;
    // The picked range of the row being painted; -1 for none.
    mutable int _selFrom = -1;
    mutable int _selTo = -1;
    mutable const QTextDocument *_selDoc = nullptr;
};
