/*
 * Remembers the normalised texts of completed tasks and takes tasks that match them out of a list.
 * _texts keeps the order they came in, _set answers exact lookups, and CompletionIndex finds
 * partial matches in either direction. add() and forget() write the list to the preferences at
 * once but only mark the index as stale; filter() rebuilds it when it is next needed. filterBy()
 * does the same filtering against a list handed in. load() replaces what is in memory, so it has
 * to run before a filter that should see the stored texts.
 */
#include "providers/memo/completion_memory.h"

#include "providers/memo/memo_text.h"
#include "services/core/preference_store.h"
#include "services/core/storage_service.h"
#include "utils/log.h"

#include <QHash>
#include <QStringMatcher>

#include <algorithm>

// Looks up, for a normalised task text n, the first remembered text (in
// insertion order) that equals, contains or is contained in n, without
// comparing n against every remembered text: texts containing n are found
// through the rarest of n's three-character pieces (a text that contains n
// contains every piece of it), texts contained in n by hashing n's
// substrings of the lengths that occur.
class CompletionIndex
{
public:
    // Texts are joined with a line break after each: "buy milk" and "call" give the starts 0 and
    // 9. The hash and piece tables hold indexes into texts, in rising order.
    void rebuild(const QStringList &texts)
    {
        _texts = texts;
        _joined.clear();
        _starts.clear();
        _byHash.clear();
        _byTrigram.clear();
        _lengths.clear();
        QSet<int> lengths;
        for (int i = 0; i < texts.size(); ++i) {
            _starts.append(_joined.size());
            _joined += texts[i];
            _joined += QLatin1Char('\n');
            _byHash[qHash(QStringView(texts[i]))].append(i);
            lengths.insert(int(texts[i].size()));
            const QString &t = texts[i];
            for (qsizetype at = 0; at + 3 <= t.size(); ++at) {
                // A piece that occurs twice in one text, as "ana" in "banana", is listed once.
                QList<int> &postings = _byTrigram[trigram(t, at)];
                if (postings.isEmpty() || postings.constLast() != i)
                    postings.append(i);
            }
        }
        _lengths = QList<int>(lengths.begin(), lengths.end());
        std::sort(_lengths.begin(), _lengths.end());
    }

    // Index of the first matching remembered text, or -1.
    int firstMatch(const QString &n) const
    {
        // An empty text is contained in every other, so it must count as no match.
        if (n.isEmpty() || _texts.isEmpty())
            return -1;
        int best = firstContaining(n);
        // Remembered texts contained in n.
        const QStringView view(n);
        // Slides a window of each occurring length over n. With "report" and "buy milk"
        // remembered, "buy milk today" is cut into 6- and 8-character pieces, and the first piece
        // of 8 finds index 1. The search goes on after a hit, since a longer text may have been
        // remembered earlier.
        for (int len : _lengths) {
            if (len > n.size())
                break;
            if (len == 0)
                continue;
            for (qsizetype at = 0; at + len <= n.size(); ++at) {
                const QStringView part = view.mid(at, len);
                const auto bucket = _byHash.constFind(qHash(part));
                if (bucket == _byHash.cend())
                    continue;
                for (int index : *bucket) {
                    if ((best < 0 || index < best) && QStringView(_texts[index]) == part)
                        best = index;
                }
            }
        }
        return best;
    }

    const QString &text(int index) const { return _texts[index]; }

private:
    static quint64 trigram(const QString &s, qsizetype at)
    {
        return (quint64(s[at].unicode()) << 32) | (quint64(s[at + 1].unicode()) << 16) | s[at + 2].unicode();
    }

    // The first remembered text that contains n (or equals it), or -1.
    int firstContaining(const QString &n) const
    {
        if (n.size() < 3) {
            // Too short for a piece, so the joined text is searched. With "buy milk" and "call",
            // "ca" is found at 9; upper_bound on the starts 0 and 9 gives 2, and less one that is
            // index 1. The line breaks keep a match from running across two texts.
            const qsizetype pos = QStringMatcher(n).indexIn(_joined);
            if (pos < 0)
                return -1;
            return int(std::upper_bound(_starts.cbegin(), _starts.cend(), pos) - _starts.cbegin()) - 1;
        }
        const QList<int> *rarest = nullptr;
        for (qsizetype at = 0; at + 3 <= n.size(); ++at) {
            const auto it = _byTrigram.constFind(trigram(n, at));
            if (it == _byTrigram.cend())
                return -1;
            if (!rarest || it->size() < rarest->size())
                rarest = &*it;
        }
        // The lists rise, so the first hit is the earliest text. contains() is still needed:
        // having one piece does not mean having all of n.
        for (int index : *rarest) {
            if (_texts[index].contains(n))
                return index;
        }
        return -1;
    }

    QStringList _texts;
    QString _joined;
    QList<qsizetype> _starts;
    QHash<size_t, QList<int>> _byHash;
    QHash<quint64, QList<int>> _byTrigram;
    QList<int> _lengths;
};

CompletionMemory::CompletionMemory(AccountStore store)
    : _store(std::move(store))
    , _index(std::make_unique<CompletionIndex>())
{
}

CompletionMemory::~CompletionMemory() = default;

void CompletionMemory::load()
{
    PreferenceStore &prefs = _store.prefs();
    const QString key = _store.keyOf(PrefKeys::completedRawTexts);
    QStringList list;
    if (prefs.contains(key)) {
        if (const auto stored = prefs.getStringList(key))
            list = *stored;
        else
            prefs.setAsideValue(key, QStringLiteral("not a list of texts"));
    }
    // An unchanged list keeps the index, which would otherwise be built again for nothing.
    if (list != _texts) {
        _texts = list;
        _set = QSet<QString>(list.cbegin(), list.cend());
        _indexDirty = true;
    }
    zlog("TaskComplete", QStringLiteral("Loaded ") + QString::number(_texts.size())
                             + QStringLiteral(" completed texts"));
}

bool CompletionMemory::add(const QString &rawText)
{
    const QString n = MemoText::normalized(rawText);
    if (n.isEmpty() || _set.contains(n))
        return false;
    _texts.append(n);
    _set.insert(n);
    _indexDirty = true;
    store();
    return true;
}

// Expects a text that is already normalised and removes exact matches only. removeAll() is used
// because a loaded list may hold duplicates, which the set hides.
void CompletionMemory::forget(const QString &normalized)
{
    if (!_set.remove(normalized))
        return;
    _texts.removeAll(normalized);
    _indexDirty = true;
    store();
}

// Changes only what is in memory; the stored list is left as it is.
void CompletionMemory::clear()
{
    _texts.clear();
    _set.clear();
    _indexDirty = true;
}

void CompletionMemory::store()
{
    _store.prefs().setStringList(_store.keyOf(PrefKeys::completedRawTexts), _texts);
}

QList<TaskItem> CompletionMemory::filter(const QList<TaskItem> &tasks) const
{
    if (_indexDirty) {
        _index->rebuild(_texts);
        _indexDirty = false;
    }
    return filterWith(tasks, _texts, _set, *_index);
}

// With no texts the index stays empty and unused, and only tasks marked completed go.
QList<TaskItem> CompletionMemory::filterBy(const QList<TaskItem> &tasks, const QStringList &texts)
{
    CompletionIndex index;
    if (!texts.isEmpty())
        index.rebuild(texts);
    return filterWith(tasks, texts, QSet<QString>(texts.cbegin(), texts.cend()), index);
}

QList<TaskItem> CompletionMemory::filterWith(const QList<TaskItem> &tasks, const QStringList &texts,
                                             const QSet<QString> &set, const CompletionIndex &index)
{
    // Nearly always nothing goes: the list is then handed back shared, and
    // copied only from the first task that goes (a pasted page has thousands).
    QList<TaskItem> kept;
    int dropped = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const TaskItem &task = tasks[i];
        bool drop = false;
        if (task.isCompleted) {
            zlog("TaskComplete", QStringLiteral("🚫 Filtered task with isCompleted=true: ")
                                     + MemoText::quoted50(task.rawText));
            drop = true;
        } else if (!texts.isEmpty()) {
            const QString n = MemoText::normalized(task.rawText);
            // The exact lookup is the cheap one, so it comes first. The partial one works both
            // ways: a remembered "call bank" drops "call bank today", and the other way round.
            if (set.contains(n)) {
                zlog("TaskComplete", QStringLiteral("🚫 Filtered completed task: ") + MemoText::quoted50(task.rawText));
                drop = true;
            } else if (const int match = index.firstMatch(n); match >= 0) {
                zlog("TaskComplete", QStringLiteral("🚫 Filtered partially matched completed task: ")
                                         + MemoText::quoted50(task.rawText) + QStringLiteral(" (matches: \"")
                                         + index.text(match) + QStringLiteral("\")"));
                drop = true;
            }
        }
        if (drop) {
            if (dropped++ == 0) {
                // If the third of five tasks is the first to go, the two before it are copied here
                // and later ones that stay are appended one by one.
                kept.reserve(tasks.size() - 1);
                kept.append(tasks.first(i));
            }
        } else if (dropped > 0) {
            kept.append(task);
        }
    }
    if (dropped == 0)
        return tasks;
    zlog("TaskComplete", QStringLiteral("✅ Filtered ") + QString::number(dropped)
                             + QStringLiteral(" completed tasks from results (") + QString::number(kept.size())
                             + QStringLiteral(" remaining)"));
    return kept;
}
