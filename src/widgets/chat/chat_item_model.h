#pragma once

#include "models/chat_tab.h"
#include "widgets/chat/chat_items.h"

#include <QAbstractListModel>
#include <QSet>

// The rows of the chat panel's message list. Each update regroups the tab's
// messages (one linear pass) and tells the view only what differs: a typed
// answer changes its own row, an appended message inserts one row, a step
// joining a group replaces the group's row. Nothing else is re-laid out.
class ChatItemModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit ChatItemModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void update(const ChatTabPtr &tab, bool live);

    const ChatItem &item(int row) const { return _rows.at(row).item; }
    // Rises every time the row's content changes; the view's layout cache
    // keys on it.
    quint64 revision(int row) const { return _rows.at(row).revision; }
    // A stable name of the row for as long as it shows the same message or group.
    quint64 rowKey(int row) const;

    bool isExpanded(int row) const;
    void toggleExpanded(int row);

Q_SIGNALS:
    // Rows that kept their identity but show something new. Sent instead of
    // dataChanged: a list view re-lays out every row on dataChanged, while
    // the message list needs to lay out only these (and, when their height
    // is unchanged, only repaint them).
    void rowsChanged(int first, int last);

private:
    struct Row
    {
        ChatItem item;
        QList<QString> texts; // what was shown, to notice a change cheaply
        bool streaming = false;
        bool retry = false;
        quint64 revision = 0;
    };
    static Row makeRow(const ChatItem &item);
    static bool sameIdentity(const ChatItem &a, const ChatItem &b);
    static bool sameContent(const Row &row, const ChatItem &item);

    ChatTabPtr _tab;
    QList<Row> _rows;
    QSet<quint64> _expanded;
    quint64 _nextRevision = 1;
};
