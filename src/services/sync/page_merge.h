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

// What a page shows besides its text: each is merged on its own, so that a
// rename on one device and a text edit on the other both stand.
struct PageMeta
{
    QString title;
    std::optional<QString> emoji;
    std::optional<quint32> colorValue;
    TaskUserEdits taskEdits; // merged task by task

    static PageMeta of(const MemoPage &page) { return PageMeta{page.title, page.emoji, page.colorValue, page.taskEdits}; }
    bool operator==(const PageMeta &other) const = default;
};

// True when two page lists show the same: ids, texts, titles, icons,
// colours and task edits in the same order (times are not shown).
bool samePagesShown(const QList<MemoPage> &a, const QList<MemoPage> &b);

// A line-based three-way merge of one page text against the text both sides
// started from. A change made on one side only is taken; where both sides
// changed the same lines, the lines of the side edited later come first and
// the other side's lines stay beside them, so no line is dropped. Lines
// removed on one side and left alone on the other are removed.
struct TextMerge
{
    QString text;
    int conflicts = 0; // regions where both sides changed the same lines
};
TextMerge mergeText(const QString &base, const QString &local, const QString &server, bool serverIsNewer);

// What merging a pulled page list into the local one decided.
struct PageMergeResult
{
    QList<MemoPage> pages;  // the merged list, in the server's order, pages only here after their neighbours
    int accepted = 0;       // pages taken from the server as they are
    int kept = 0;           // pages that stay as they are here
    int merged = 0;         // pages changed on both sides, merged field by field and line by line
    int conflicts = 0;      // text regions or fields both sides changed differently
    int removedThere = 0;   // pages another device removed
    QStringList removedThereIds;
    int removedHere = 0;    // pages removed here that stay removed
    int added = 0;          // pages new on the server
    bool needPush = false;  // the server lacks something this device has
};

// The server's pages as received, one per id: a repeated id replaces the
// earlier value and keeps its place.
QList<MemoPage> uniqueServerPages(const QList<MemoPage> &pages);

// The three-way page merge: every page against the server's page of the same
// id and what the server held when this device last merged or pushed (the
// baseline: texts, and titles, icons and colours where known). A side that
// changed alone wins, field by field; texts both sides changed are merged by
// lines; times only decide what the baseline cannot. A page on the server
// that the baseline lacks is new here; a page the baseline has and one side
// lacks was removed there, unless the other side changed it since (an edit
// outlives a removal). Pure; logs the per-page decisions.
PageMergeResult mergePages(const QList<MemoPage> &local, const QList<MemoPage> &server,
                           const QHash<QString, QString> &baselineText, const QHash<QString, PageMeta> &baselineMeta);

// A push whose answer never came (the connection dropped, the wait ran out):
// the server may hold it or not. Merging as if it did not would count the
// lines it carried as added here, and bring back any another device removed
// since; merging as if it did would drop lines the server never got.
struct UnansweredPush
{
    qint64 onVersion = 0;                  // the server version it was made on
    QList<MemoPage> pages;                 // the pages it carried
    QHash<QString, QString> baselineText;  // what the server held at that version
};

// Whether the server stored an unanswered push, from a later pull's version
// and pages. The version just above the push's own is the push when it holds
// exactly its pages. Further on, another device has merged on top: the push
// was stored when the server shows something only it added (a page or a
// line) and still holds nothing it removed. Anything less is taken as not
// stored, so nothing the push carried is dropped.
bool unansweredPushWasStored(const UnansweredPush &push, qint64 serverVersion, const QList<MemoPage> &server);
