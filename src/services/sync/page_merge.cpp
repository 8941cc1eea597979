#include "services/sync/page_merge.h"

#include "utils/log.h"

namespace {

const char kTag[] = "CloudSync";

QString timeText(const QDateTime &when)
{
    return when.toString(Qt::ISODateWithMs);
}

bool serverMetaIsNewer(const MemoPage &local, const MemoPage &server)
{
    if (!server.updatedAt || !server.updatedAt->isValid())
        return false;
    if (!local.updatedAt || !local.updatedAt->isValid())
        return true;
    return *server.updatedAt > *local.updatedAt;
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
            || x.colorValue != y.colorValue)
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

PageMergeResult mergePages(const QList<MemoPage> &local, const QList<MemoPage> &server,
                           const QHash<QString, QString> &baseline, const DirtyPageSet &dirty)
{
    PageMergeResult r;
    r.pages.reserve(local.size() + server.size());
    QHash<QString, qsizetype> serverAt;
    serverAt.reserve(server.size());
    for (qsizetype i = 0; i < server.size(); ++i)
        serverAt.insert(server[i].id, i);
    QSet<QString> seen;
    seen.reserve(local.size());

    const auto accept = [&](const MemoPage &s) {
        r.pages.append(s);
        r.baselineUpdates.insert(s.id, s.text);
        r.leftDirty.append(s.id);
        ++r.accepted;
    };

    for (const MemoPage &l : local) {
        seen.insert(l.id);
        const auto sIt = serverAt.constFind(l.id);
        const MemoPage *s = sIt == serverAt.cend() ? nullptr : &server[*sIt];
        const auto bIt = baseline.constFind(l.id);
        const bool hasBase = bIt != baseline.cend();
        const bool isDirty = dirty.contains(l.id);

        if (!s) {
            // Only here: new on this device, changed since the server last
            // had it, or not yet confirmed — keep it and send it up.
            if (!hasBase || !sameText(l.text, *bIt) || isDirty) {
                r.pages.append(l);
                if (isDirty)
                    ++r.dirtyKept;
                r.needPush = true;
            } else {
                zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(" deleted by other device"));
            }
            continue;
        }
        if (sameText(l.text, s->text)) {
            // Same text: the title, icon and colour of the side that changed
            // the page last stand, so a rename made on another device arrives.
            r.pages.append(serverMetaIsNewer(l, *s) ? *s : l);
            if (!hasBase || !sameText(*bIt, l.text))
                r.baselineUpdates.insert(l.id, l.text);
            if (isDirty)
                r.leftDirty.append(l.id);
            continue;
        }
        if (isDirty) {
            r.pages.append(l);
            ++r.dirtyKept;
            r.needPush = true;
            zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(": kept local (dirty from prior session)"));
            continue;
        }
        if (!hasBase && l.text.trimmed().isEmpty()) {
            // A blank page that never reached the server (a fresh install's
            // first page) has nothing to defend: keeping it would blank the
            // other device's page.
            zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(": blank and never synced — accept server"));
            accept(*s);
            continue;
        }
        if (l.updatedAt && s->updatedAt && l.updatedAt->isValid() && s->updatedAt->isValid()
            && *l.updatedAt != *s->updatedAt) {
            ++r.tsWins;
            if (*l.updatedAt > *s->updatedAt) {
                r.pages.append(l);
                r.needPush = true;
                zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(": local ") + timeText(*l.updatedAt)
                               + QStringLiteral(" newer than server ") + timeText(*s->updatedAt)
                               + QStringLiteral(" — keep local"));
            } else {
                zlog(kTag, QStringLiteral("Page ") + l.id + QStringLiteral(": server ") + timeText(*s->updatedAt)
                               + QStringLiteral(" newer than local ") + timeText(*l.updatedAt)
                               + QStringLiteral(" — accept server"));
                accept(*s);
            }
            continue;
        }
        ++r.decidedByBaseline;
        if (hasBase && sameText(l.text, *bIt)) {
            // Unchanged here since the server last had it: the other device's edit wins.
            accept(*s);
            continue;
        }
        // Both changed and nothing tells which is newer: keep ours and send it.
        r.pages.append(l);
        ++r.conflicts;
        r.needPush = true;
    }

    for (const MemoPage &s : server) {
        if (seen.contains(s.id))
            continue;
        r.pages.append(s);
        r.baselineUpdates.insert(s.id, s.text);
    }
    return r;
}
