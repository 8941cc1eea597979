/*
 * Brings the rows in line with a tab's messages and signals only where the two differ. update()
 * groups the messages afresh and keeps the leading rows that still stand for the same message or
 * group, rewriting those whose content changed. From the first row that stands for something else,
 * the rest is removed and inserted again. Messages are shared and can change in place, so each row
 * holds its own copy of the texts to compare with. Every rewritten row takes a number from one
 * counter that a tab change does not restart.
 */
#include "widgets/chat/chat_item_model.h"

ChatItemModel::ChatItemModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ChatItemModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ChatItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _rows.size())
        return {};
    const ChatItem &it = _rows.at(index.row()).item;
    if (role == Qt::DisplayRole)
        return it.isGroup() ? it.groupKey() : it.message->text;
    return {};
}

quint64 ChatItemModel::rowKey(int row) const
{
    // A message's address (even) or a group's first index and count (odd).
    const ChatItem &it = _rows.at(row).item;
    if (!it.isGroup())
        return quint64(quintptr(it.message.get()));
    // Start index 3 with 2 steps gives (3 << 32 | 2) << 1 | 1 = 25769803781; the low bit keeps it
    // apart from the even addresses.
    return (quint64(quint32(it.startIndex)) << 32 | quint64(quint32(it.steps.size()))) << 1 | 1;
}

bool ChatItemModel::isExpanded(int row) const
{
    return _rows.at(row).item.isGroup() && _expanded.contains(rowKey(row));
}

void ChatItemModel::toggleExpanded(int row)
{
    if (!_rows.at(row).item.isGroup())
        return;
    const quint64 key = rowKey(row);
    // remove() returns false when the key was absent, so one call both closes an open group and
    // detects a closed one.
    if (!_expanded.remove(key))
        _expanded.insert(key);
    // The texts are the same but the row's look is not, so a layout cached under the old revision
    // must not be reused.
    _rows[row].revision = _nextRevision++;
    Q_EMIT rowsChanged(row, row);
}

ChatItemModel::Row ChatItemModel::makeRow(const ChatItem &item)
{
    Row row;
    row.item = item;
    if (item.isGroup()) {
        for (const ChatMessagePtr &m : item.steps)
            row.texts.append(m->text);
    } else {
        row.texts.append(item.message->text);
        row.streaming = item.message->isStreaming;
        row.retry = item.message->retryRequest.has_value();
    }
    return row;
}

bool ChatItemModel::sameIdentity(const ChatItem &a, const ChatItem &b)
{
    if (a.isGroup() != b.isGroup())
        return false;
    if (!a.isGroup())
        return a.message == b.message;
    // A group has at least one step, so first() is valid here. Later steps are not compared, which
    // is why update() stores the new item even for unchanged rows.
    return a.startIndex == b.startIndex && a.steps.size() == b.steps.size() && a.steps.first() == b.steps.first();
}

bool ChatItemModel::sameContent(const Row &row, const ChatItem &item)
{
    // A message whose text was not replaced still shares its data with the
    // copy kept here, so the common case costs a pointer compare.
    auto same = [](const QString &kept, const QString &now) { return kept.isSharedWith(now) || kept == now; };
    if (!item.isGroup())
        return row.streaming == item.message->isStreaming && row.retry == item.message->retryRequest.has_value()
               && same(row.texts.first(), item.message->text);
    // A run that ends changes its group's header without touching any step's text.
    if (row.item.isLive != item.isLive)
        return false;
    // Both lists are equally long here, since update() calls this only after sameIdentity() held.
    for (int i = 0; i < item.steps.size(); ++i)
        if (!same(row.texts.at(i), item.steps.at(i)->text))
            return false;
    return true;
}

void ChatItemModel::update(const ChatTabPtr &tab, bool live)
{
    const QList<ChatItem> items = tab ? groupChatItems(tab->messages, live) : QList<ChatItem>{};
    if (tab != _tab) {
        beginResetModel();
        _tab = tab;
        // Group keys are built from index and count, so a key from the old tab could match a group
        // of the new one.
        _expanded.clear();
        _rows.clear();
        _rows.reserve(items.size());
        for (const ChatItem &it : items) {
            _rows.append(makeRow(it));
            _rows.last().revision = _nextRevision++;
        }
        endResetModel();
        return;
    }
    const int common = int(std::min(_rows.size(), items.size()));
    int same = 0;
    while (same < common && sameIdentity(_rows.at(same).item, items.at(same)))
        ++same;
    // Rows that keep their identity but show something new.
    int firstChanged = -1;
    // Runs one step past the kept rows: at r == same nothing counts as changed, which sends a
    // range still pending. With same = 4 and rows 2 and 3 changed, rowsChanged(2, 3) goes out at r
    // = 4.
    for (int r = 0; r <= same; ++r) {
        const bool changed = r < same && !sameContent(_rows.at(r), items.at(r));
        if (changed) {
            Row fresh = makeRow(items.at(r));
            fresh.revision = _nextRevision++;
            _rows[r] = std::move(fresh);
            if (firstChanged < 0)
                firstChanged = r;
        } else {
            if (r < same)
                _rows[r].item = items.at(r);
            if (firstChanged >= 0) {
                Q_EMIT rowsChanged(firstChanged, r - 1);
                firstChanged = -1;
            }
        }
    }
    // A last group that grows from 2 to 3 steps loses its identity, so its row is removed here and
    // inserted again below.
    if (same < _rows.size()) {
        beginRemoveRows({}, same, int(_rows.size()) - 1);
        _rows.resize(same);
        endRemoveRows();
    }
    if (same < items.size()) {
        beginInsertRows({}, same, int(items.size()) - 1);
        for (int r = same; r < items.size(); ++r) {
            _rows.append(makeRow(items.at(r)));
            _rows.last().revision = _nextRevision++;
        }
        endInsertRows();
    }
    // Expanded marks of blocks that left the list go with them.
    if (!_expanded.isEmpty()) {
        QSet<quint64> kept;
        for (int r = 0; r < _rows.size(); ++r)
            if (_rows.at(r).item.isGroup() && _expanded.contains(rowKey(r)))
                kept.insert(rowKey(r));
        _expanded = std::move(kept);
    }
}
