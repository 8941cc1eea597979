#pragma once

#include <QList>
#include <QSet>
#include <QString>

// An ordered set of texts: membership in constant time, the oldest first
// out when it is trimmed to a cap.
class SeenKeys
{
public:
    bool contains(const QString &key) const { return _set.contains(key); }
    // False when the key was there already (it keeps its place).
    bool add(const QString &key)
    {
        if (_set.contains(key))
            return false;
        _set.insert(key);
        _order.append(key);
        return true;
    }
    void remove(const QString &key)
    {
        if (_set.remove(key))
            _order.removeOne(key);
    }
    // Removes the oldest keys until at most `cap` remain.
    void trimTo(qsizetype cap)
    {
        while (_order.size() > cap)
            _set.remove(_order.takeFirst());
    }
    qsizetype size() const { return _order.size(); }
    const QList<QString> &keys() const { return _order; }
    void clear()
    {
        _set.clear();
        _order.clear();
    }

private:
    QSet<QString> _set;
    QList<QString> _order;
};
