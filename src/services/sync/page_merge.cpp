#include "services/sync/page_merge.h"

#include "utils/log.h"

#include <QStringView>

#include <algorithm>
#include <vector>

namespace {

const char kTag[] = "CloudSync";

// Past this many differing lines between a text and its starting point the
// line matching stops and the rest counts as replaced: still lossless, only
// coarser.
constexpr int kMaxEdits = 600;

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool validTime(const std::optional<QDateTime> &t)
{
    return t && t->isValid();
}

// The server's side counts as edited later only when its time says so.
bool serverIsNewer(const MemoPage &local, const MemoPage &server)
{
    if (!validTime(server.updatedAt))
        return false;
    if (!validTime(local.updatedAt))
        return true;
    return *server.updatedAt > *local.updatedAt;
}

// A text's lines, as views into it.
using Lines = std::vector<QStringView>;

Lines splitLines(const QString &text)
{
    Lines lines;
    lines.reserve(size_t(text.size() / 40 + 1));
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        lines.push_back(QStringView(text).mid(start, (end < 0 ? text.size() : end) - start));
        if (end < 0)
            break;
        start = end + 1;
    }
    return lines;
}

// For each line of a, the line of b it is matched with, or -1: the longest
// common subsequence by Myers' O((N+M)D) search, which costs little when the
// two differ in a few lines, as a text and its last synced form do.
std::vector<int> matchLines(const Lines &a, const Lines &b)
{
    const int n = int(a.size());
    const int m = int(b.size());
    std::vector<int> match(size_t(n), -1);
    int prefix = 0;
    while (prefix < n && prefix < m && a[size_t(prefix)] == b[size_t(prefix)]) {
        match[size_t(prefix)] = prefix;
        ++prefix;
    }
    int suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[size_t(n - 1 - suffix)] == b[size_t(m - 1 - suffix)]) {
        match[size_t(n - 1 - suffix)] = m - 1 - suffix;
        ++suffix;
    }
    const int rows = n - prefix - suffix;
    const int cols = m - prefix - suffix;
    if (rows == 0 || cols == 0)
        return match;
    const auto same = [&](int x, int y) { return a[size_t(prefix + x)] == b[size_t(prefix + y)]; };
    const int most = rows + cols;
    const int limit = std::min(most, kMaxEdits);
    const int off = most + 1;
    std::vector<int> v(size_t(2 * most + 3), 0);
    // trace[d]: the furthest points before round d, diagonals -d .. d.
    std::vector<std::vector<int>> trace;
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        trace.emplace_back(v.begin() + (off - d), v.begin() + (off + d + 1));
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(off + k - 1)] < v[size_t(off + k + 1)])) ? v[size_t(off + k + 1)]
                                                                                                : v[size_t(off + k - 1)] + 1;
            int y = x - k;
            while (x < rows && y < cols && same(x, y)) {
                ++x;
                ++y;
            }
            v[size_t(off + k)] = x;
            if (x >= rows && y >= cols) {
                found = d;
                break;
            }
        }
    }
    if (found < 0)
        return match;
    int x = rows;
    int y = cols;
    for (int d = found; d > 0; --d) {
        const std::vector<int> &t = trace[size_t(d)];
        const int k = x - y;
        const int prevK = (k == -d || (k != d && t[size_t(k - 1 + d)] < t[size_t(k + 1 + d)])) ? k + 1 : k - 1;
        const int prevX = t[size_t(prevK + d)];
        const int prevY = prevX - prevK;
        while (x > prevX && y > prevY) {
            --x;
            --y;
            match[size_t(prefix + x)] = prefix + y;
        }
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        match[size_t(prefix + x)] = prefix + y;
    }
    return match;
}

struct Range
{
    const Lines *lines;
    qsizetype from;
    qsizetype to;

    qsizetype size() const { return to - from; }
    QStringView operator[](qsizetype k) const { return (*lines)[size_t(from + k)]; }
};

bool sameLines(const Range &x, const Range &y)
{
    if (x.size() != y.size())
        return false;
    for (qsizetype k = 0; k < x.size(); ++k) {
        if (x[k] != y[k])
            return false;
    }
    return true;
}

class TextBuilder
{
public:
    explicit TextBuilder(qsizetype reserve) { _text.reserve(reserve); }
    void append(QStringView line)
    {
        if (_any)
            _text += QLatin1Char('\n');
        _text += line;
        _any = true;
    }
    void append(const Range &range)
    {
        for (qsizetype k = 0; k < range.size(); ++k)
            append(range[k]);
    }
    QString take() { return std::move(_text); }

private:
    QString _text;
    bool _any = false;
};

// Where each line of one side's part of a region sits against the starting
// lines: a line still matched to starting line j gets 2j, a line written
// after it 2j + 1, so that both sides' lines can be put in one order.
std::vector<int> placesIn(const Range &side, const Range &base, const std::vector<int> &toSide)
{
    std::vector<int> places(size_t(side.size()));
    int last = int(base.from) - 1;
    qsizetype j = base.from;
    for (qsizetype k = 0; k < side.size(); ++k) {
        while (j < base.to && toSide[size_t(j)] >= 0 && toSide[size_t(j)] < side.from + k)
            ++j;
        // Unmatched starting lines in between are skipped over.
        while (j < base.to && toSide[size_t(j)] < 0)
            ++j;
        if (j < base.to && toSide[size_t(j)] == side.from + k) {
            last = int(j);
            places[size_t(k)] = 2 * last;
        } else {
            places[size_t(k)] = 2 * last + 1;
        }
    }
    return places;
}

// Both sides changed the same region. What stays: every line either side
// wrote there, and the starting lines that both sides kept; each once per
// occurrence, in the order of the starting lines, the later side's first
// where both wrote at the same place.
void appendUnion(TextBuilder &out, const Range &base, const Range &newer, const std::vector<int> &newerPlaces,
                 const Range &older, const std::vector<int> &olderPlaces)
{
    QHash<QStringView, int> inBase;
    QHash<QStringView, int> inNewer;
    QHash<QStringView, int> inOlder;
    for (qsizetype k = 0; k < base.size(); ++k)
        ++inBase[base[k]];
    for (qsizetype k = 0; k < newer.size(); ++k)
        ++inNewer[newer[k]];
    for (qsizetype k = 0; k < older.size(); ++k)
        ++inOlder[older[k]];
    const auto wanted = [&](QStringView line) {
        const int b = inBase.value(line);
        const int n = inNewer.value(line);
        const int o = inOlder.value(line);
        const int addedNewer = std::max(0, n - b);
        const int addedOlder = std::max(0, o - b);
        return std::min({b, n, o}) + addedNewer + addedOlder - std::min(addedNewer, addedOlder);
    };
    QHash<QStringView, int> target;
    QHash<QStringView, int> emitted;
    const auto offer = [&](QStringView line) {
        auto t = target.find(line);
        if (t == target.end())
            t = target.insert(line, wanted(line));
        int &done = emitted[line];
        if (done < *t) {
            ++done;
            out.append(line);
        }
    };
    qsizetype n = 0;
    qsizetype o = 0;
    while (n < newer.size() || o < older.size()) {
        if (o >= older.size() || (n < newer.size() && newerPlaces[size_t(n)] <= olderPlaces[size_t(o)]))
            offer(newer[n++]);
        else
            offer(older[o++]);
    }
}

} // namespace

bool samePagesShown(const QList<MemoPage> &a, const QList<MemoPage> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const MemoPage &x = a[i];
        const MemoPage &y = b[i];
        if (x.id != y.id || !sameText(x.text, y.text) || x.title != y.title || x.emoji != y.emoji
            || x.colorValue != y.colorValue || x.taskEdits != y.taskEdits)
            return false;
    }
    return true;
}

bool DirtyPageSet::insert(const QString &id)
{
    if (_set.contains(id))
        return false;
    _set.insert(id);
    _order.append(id);
    return true;
}

bool DirtyPageSet::remove(const QString &id)
{
    if (!_set.remove(id))
        return false;
    _order.removeOne(id);
    return true;
}

void DirtyPageSet::assign(const QStringList &ids)
{
    clear();
    for (const QString &id : ids)
        insert(id);
}

void DirtyPageSet::clear()
{
    _order.clear();
    _set.clear();
}

QList<MemoPage> uniqueServerPages(const QList<MemoPage> &pages)
{
    QList<MemoPage> unique;
    unique.reserve(pages.size());
    QHash<QString, qsizetype> at;
    for (const MemoPage &page : pages) {
        const auto it = at.constFind(page.id);
        if (it != at.cend()) {
            unique[*it] = page;
            continue;
        }
        at.insert(page.id, unique.size());
        unique.append(page);
    }
    return unique;
}

TextMerge mergeText(const QString &base, const QString &local, const QString &server, bool serverIsNewer)
{
    if (sameText(local, server) || sameText(server, base))
        return {local, 0};
    if (sameText(local, base))
        return {server, 0};

    const Lines b = splitLines(base);
    const Lines l = splitLines(local);
    const Lines s = splitLines(server);
    const std::vector<int> toLocal = matchLines(b, l);
    const std::vector<int> toServer = matchLines(b, s);

    TextMerge result;
    TextBuilder out(std::max(local.size(), server.size()) + 64);
    qsizetype bi = 0;
    qsizetype li = 0;
    qsizetype si = 0;
    const qsizetype bn = qsizetype(b.size());
    for (;;) {
        // The next starting line both sides still hold where it was.
        qsizetype next = bi;
        while (next < bn && (toLocal[size_t(next)] < 0 || toServer[size_t(next)] < 0))
            ++next;
        const qsizetype lEnd = next < bn ? toLocal[size_t(next)] : qsizetype(l.size());
        const qsizetype sEnd = next < bn ? toServer[size_t(next)] : qsizetype(s.size());
        const Range basePart{&b, bi, next};
        const Range localPart{&l, li, lEnd};
        const Range serverPart{&s, si, sEnd};
        if (sameLines(localPart, basePart)) {
            out.append(serverPart);
        } else if (sameLines(serverPart, basePart) || sameLines(localPart, serverPart)) {
            out.append(localPart);
        } else {
            ++result.conflicts;
            const std::vector<int> localPlaces = placesIn(localPart, basePart, toLocal);
            const std::vector<int> serverPlaces = placesIn(serverPart, basePart, toServer);
            if (serverIsNewer)
                appendUnion(out, basePart, serverPart, serverPlaces, localPart, localPlaces);
            else
                appendUnion(out, basePart, localPart, localPlaces, serverPart, serverPlaces);
        }
        if (next >= bn)
            break;
        out.append(b[size_t(next)]);
        bi = next + 1;
        li = lEnd + 1;
        si = sEnd + 1;
    }
    result.text = out.take();
    return result;
}

namespace {

// One field both sides may have changed: a side that changed alone wins;
// both changed (or nothing to compare with): the later edit wins, ours when
// the times cannot tell.
template<typename T>
T mergeField(const T *base, const T &local, const T &server, bool serverNewer, int &conflicts)
{
    if (local == server)
        return local;
    if (base) {
        if (*base == local)
            return server;
        if (*base == server)
            return local;
    }
    ++conflicts;
    return serverNewer ? server : local;
}

// The task edits of a page, line by line: an edit made on one side alone
// stands, and so does its removal; a line both sides edited differently
// takes the later side's edit.
TaskUserEdits mergeTaskEdits(const TaskUserEdits *base, const TaskUserEdits &local, const TaskUserEdits &server,
                             bool serverNewer, int &conflicts)
{
    if (local == server)
        return local;
    QSet<QString> keys;
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        keys.insert(it.key());
    for (auto it = server.cbegin(); it != server.cend(); ++it)
        keys.insert(it.key());
    TaskUserEdits out;
    for (const QString &key : std::as_const(keys)) {
        const auto get = [&key](const TaskUserEdits &edits) {
            const auto it = edits.constFind(key);
            return it == edits.cend() ? std::optional<TaskUserEdit>() : std::optional<TaskUserEdit>(*it);
        };
        std::optional<std::optional<TaskUserEdit>> baseValue;
        if (base)
            baseValue = get(*base);
        const std::optional<TaskUserEdit> merged =
            mergeField(baseValue ? &*baseValue : nullptr, get(local), get(server), serverNewer, conflicts);
        if (merged)
            out.insert(key, *merged);
    }
    return out;
}

// A page both sides hold.
MemoPage mergeBoth(const MemoPage &l, const MemoPage &s, const QString *baseText, const PageMeta *baseMeta,
                   int &conflicts)
{
    const bool newer = serverIsNewer(l, s);
    MemoPage m = l;
    if (baseText) {
        TextMerge text = mergeText(*baseText, l.text, s.text, newer);
        m.text = std::move(text.text);
        conflicts += text.conflicts;
    } else if (isBlank(l.text)) {
        // A blank page that never reached the server (a fresh install's
        // first page) has nothing to add: keeping it would blank the other
        // device's page.
        m.text = s.text;
    } else if (!sameText(l.text, s.text)) {
        // Never synced from here: nothing tells what either side changed,
        // so every line of both stays.
        TextMerge text = mergeText(QString(), l.text, s.text, newer);
        m.text = std::move(text.text);
        conflicts += text.conflicts;
    }
    int fieldConflicts = 0;
    m.title = mergeField(baseMeta ? &baseMeta->title : nullptr, l.title, s.title, newer, fieldConflicts);
    m.emoji = mergeField(baseMeta ? &baseMeta->emoji : nullptr, l.emoji, s.emoji, newer, fieldConflicts);
    m.colorValue = mergeField(baseMeta ? &baseMeta->colorValue : nullptr, l.colorValue, s.colorValue, newer,
                              fieldConflicts);
    m.taskEdits = mergeTaskEdits(baseMeta ? &baseMeta->taskEdits : nullptr, l.taskEdits, s.taskEdits, newer,
                                 fieldConflicts);
    conflicts += fieldConflicts;
    if (validTime(s.updatedAt) && (!validTime(l.updatedAt) || *s.updatedAt > *l.updatedAt))
        m.updatedAt = s.updatedAt;
    return m;
}

bool sameShown(const MemoPage &a, const MemoPage &b)
{
    return sameText(a.text, b.text) && a.title == b.title && a.emoji == b.emoji && a.colorValue == b.colorValue
           && a.taskEdits == b.taskEdits;
}

// Unchanged since the baseline: the text equals it, and so do title, icon
// and colour where they are known.
bool unchangedSince(const MemoPage &page, const QString &baseText, const PageMeta *baseMeta)
{
    return sameText(page.text, baseText) && (!baseMeta || *baseMeta == PageMeta::of(page));
}

} // namespace

PageMergeResult mergePages(const QList<MemoPage> &local, const QList<MemoPage> &server,
                           const QHash<QString, QString> &baselineText, const QHash<QString, PageMeta> &baselineMeta)
{
    PageMergeResult r;
    QHash<QString, qsizetype> localAt;
    localAt.reserve(local.size());
    for (qsizetype i = 0; i < local.size(); ++i)
        localAt.insert(local[i].id, i);
    QHash<QString, qsizetype> serverAt;
    serverAt.reserve(server.size());
    for (qsizetype i = 0; i < server.size(); ++i)
        serverAt.insert(server[i].id, i);

    const auto baseMetaOf = [&](const QString &id) -> const PageMeta * {
        const auto it = baselineMeta.constFind(id);
        return it == baselineMeta.cend() ? nullptr : &*it;
    };

    // The server's order first: every device then ends with the same order.
    r.pages.reserve(local.size() + server.size());
    for (const MemoPage &s : server) {
        const auto lIt = localAt.constFind(s.id);
        const auto bIt = baselineText.constFind(s.id);
        const PageMeta *baseMeta = baseMetaOf(s.id);
        if (lIt == localAt.cend()) {
            if (bIt != baselineText.cend() && unchangedSince(s, *bIt, baseMeta)) {
                // Removed here, and nobody changed it since: it stays removed.
                ++r.removedHere;
                r.needPush = true;
                zlog(kTag, QStringLiteral("Page ") + s.id + QStringLiteral(" removed on this device"));
                continue;
            }
            r.pages.append(s);
            ++r.added;
            continue;
        }
        const MemoPage &l = local[*lIt];
        if (sameShown(l, s)) {
            r.pages.append(l);
            continue;
        }
        int conflicts = 0;
        MemoPage m = mergeBoth(l, s, bIt == baselineText.cend() ? nullptr : &*bIt, baseMeta, conflicts);
        r.conflicts += conflicts;
        if (sameShown(m, s)) {
            ++r.accepted;
        } else {
            r.needPush = true;
            if (sameShown(m, l))
                ++r.kept;
            else
                ++r.merged;
        }
        if (conflicts > 0) {
            zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(": both sides changed ")
                           + QString::number(conflicts) + QStringLiteral(" place(s) — kept both, ")
                           + (serverIsNewer(l, s) ? QStringLiteral("server's first") : QStringLiteral("local first")));
        }
        r.pages.append(std::move(m));
    }

    // Pages only here: new here, or changed here since another device
    // removed them. Each goes after the page it follows here.
    QList<MemoPage> front;
    QHash<QString, QList<MemoPage>> after;
    const QString *anchor = nullptr;
    for (const MemoPage &l : local) {
        if (serverAt.contains(l.id)) {
            anchor = &l.id;
            continue;
        }
        const auto bIt = baselineText.constFind(l.id);
        if (bIt != baselineText.cend() && unchangedSince(l, *bIt, baseMetaOf(l.id))) {
            ++r.removedThere;
            r.removedThereIds.append(l.id);
            zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(" deleted by other device"));
            continue;
        }
        (anchor ? after[*anchor] : front).append(l);
        ++r.kept;
        r.needPush = true;
    }
    if (!front.isEmpty() || !after.isEmpty()) {
        QList<MemoPage> ordered = std::move(front);
        ordered.reserve(r.pages.size() + after.size());
        for (MemoPage &page : r.pages) {
            const auto it = after.constFind(page.id);
            ordered.append(std::move(page));
            if (it != after.cend())
                ordered.append(*it);
        }
        r.pages = std::move(ordered);
    }
    return r;
}

namespace {

// How many times each line that is not blank stands in a text.
QHash<QStringView, int> lineCounts(const Lines &lines)
{
    QHash<QStringView, int> counts;
    for (QStringView line : lines) {
        if (!line.trimmed().isEmpty())
            ++counts[line];
    }
    return counts;
}

} // namespace

bool unansweredPushWasStored(const UnansweredPush &push, qint64 serverVersion, const QList<MemoPage> &server)
{
    if (serverVersion <= push.onVersion)
        return false;
    if (serverVersion == push.onVersion + 1)
        return samePagesShown(push.pages, server);
    QHash<QString, const MemoPage *> serverById;
    for (const MemoPage &page : server)
        serverById.insert(page.id, &page);
    int shown = 0;
    for (const MemoPage &sent : push.pages) {
        const auto there = serverById.constFind(sent.id);
        const auto before = push.baselineText.constFind(sent.id);
        if (before == push.baselineText.cend()) {
            // A page new with this push: only the push can have put it there.
            if (there != serverById.cend())
                ++shown;
            continue;
        }
        if (there == serverById.cend() || sameText(sent.text, *before))
            continue;
        const Lines sentLines = splitLines(sent.text);
        const Lines beforeLines = splitLines(*before);
        const Lines serverLines = splitLines((*there)->text);
        const QHash<QStringView, int> sentCount = lineCounts(sentLines);
        const QHash<QStringView, int> beforeCount = lineCounts(beforeLines);
        const QHash<QStringView, int> serverCount = lineCounts(serverLines);
        for (auto it = sentCount.cbegin(); it != sentCount.cend(); ++it) {
            const int was = beforeCount.value(it.key());
            if (*it > was && serverCount.value(it.key()) > was)
                ++shown;
        }
        for (auto it = beforeCount.cbegin(); it != beforeCount.cend(); ++it) {
            const int kept = sentCount.value(it.key());
            // Removed by the push and still there as before: the server never
            // took it (another device writing the same line again is rarer
            // than a lost push).
            if (kept < *it && serverCount.value(it.key()) >= *it)
                return false;
        }
    }
    return shown > 0;
}
