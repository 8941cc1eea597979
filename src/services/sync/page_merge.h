#pragma once

#include "models/memo_page.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstring>

// Ids of pages changed on this device and not yet confirmed by a push, in
// the order they were first marked.
class DirtyPageSet
{
public:
    bool contains(const QString &id) const { return _set.contains(id); }
    // True when the id was not there yet.
    bool insert(const QString &id);
    bool remove(const QString &id);
    bool isEmpty() const { return _order.isEmpty(); }
    qsizetype size() const { return _order.size(); }
    const QStringList &ids() const { return _order; }
    void assign(const QStringList &ids);
    void clear();

private:
    QStringList _order;
    QSet<QString> _set;
};

// Equality of two page texts. Qt's operator== orders the two texts as it
// goes; for multi-kilobyte pages a byte comparison is several times faster,
// and texts that share storage (a baseline taken from the page) compare at once.
inline bool sameText(const QString &a, const QString &b)
{
    return a.size() == b.size()
           && (a.constData() == b.constData()
               || std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0);
}

// True when two page lists show the same: ids, texts, titles, icons and
// colours in the same order (times are not shown).
bool samePagesShown(const QList<MemoPage> &a, const QList<MemoPage> &b);

// What merging a pulled page list into the local one decided.
struct PageMergeResult
{
    QList<MemoPage> pages;                  // the merged list, local order first
    QHash<QString, QString> baselineUpdates; // id -> text now known to be on the server
    QStringList leftDirty;                  // ids confirmed by the server
    int accepted = 0;
    int conflicts = 0;
    int dirtyKept = 0;
    int tsWins = 0;
    int decidedByBaseline = 0;
    bool needPush = false;                  // the server lacks something only this device has
};

// The server's pages as received, one per id: a repeated id replaces the
// earlier value and keeps its place.
QList<MemoPage> uniqueServerPages(const QList<MemoPage> &pages);

// The three-way page merge: each local page against the server's page of
// the same id, the last text known to be on the server (baseline) and
// whether it changed here since (dirty). When both texts are equal, the
// page of the side with the later time is kept (a missing time is older),
// so that title, icon and colour edits travel. Pure; logs the per-page
// decisions.
PageMergeResult mergePages(const QList<MemoPage> &local, const QList<MemoPage> &server,
                           const QHash<QString, QString> &baseline, const DirtyPageSet &dirty);
