#pragma once

#include "models/memo_page.h"
#include "services/sync/page_merge.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PreferenceStore;

// What sync knows of the server for one account: the page texts and looks
// at the version merged or pushed last (the baseline, the common ancestor of
// the next merge) and the pages changed here since (the dirty set). Kept
// under the account, so that what one account left behind never decides how
// another account's pages are merged, and so that both outlive a restart.
class SyncBookkeeping
{
public:
    explicit SyncBookkeeping(std::function<PreferenceStore &()> prefs);

    const QHash<QString, QString> &baseline() const { return _baseline; }
    const QHash<QString, PageMeta> &meta() const { return _meta; }
    const DirtyPageSet &dirty() const { return _dirty; }
    // The server version merged or pushed last; 0 when none is known. Kept
    // beside the baseline, so that a start meets a back-end put back to an
    // older copy as a history that went back, as a running app does.
    qint64 mergedVersion() const { return _mergedVersion; }
    // Stored when it changed.
    void setMergedVersion(qint64 version);
    // The account the bookkeeping in memory belongs to; empty when none.
    const QString &account() const { return _account; }

    // Empties the bookkeeping in memory; the stored one stays, a baseline
    // still encoding included.
    void clear();
    // Stores at once a baseline still encoding on a worker: for the quit.
    void flush();
    // Reads an account's bookkeeping in place of what is in memory. Each
    // entry is read on its own: one that cannot be read only makes its page
    // count as never synced.
    void load(const QString &account);

    // A page changed here; stored when it was not marked yet.
    void markDirty(const QString &id);
    // Marks the pages whose text differs from their baseline; each such
    // page without a time is handed to `undated`. Stored when the set grew.
    void markChanged(const QList<MemoPage> &pages, const std::function<void(const QString &id)> &undated);
    // The baseline becomes these pages; stored only when it changed, so an
    // unchanged pull writes nothing.
    void setBaselineTo(const QList<MemoPage> &pages);
    // The texts of a push the server took become their pages' baseline;
    // a page edited while the push was on its way stays dirty.
    void captureTexts(const QHash<QString, QString> &pushed, const QList<MemoPage> &current);
    // The same for a push of whole pages: the pushed list is the server's now.
    void captureFromPush(const QList<MemoPage> &pushed, const QList<MemoPage> &current);
    // After a merge: dirty means differing from what the server holds.
    void markDifferences(const QList<MemoPage> &current);
    bool differsFrom(const QList<MemoPage> &pages) const;

private:
    // A page removed before its push was confirmed has nothing left to send.
    void dropRemoved(const QList<MemoPage> &current);
    void storeDirty();
    // The baseline's JSON (tens of thousands of lines' worth after a long
    // page's push) is made on a worker from shared copies and stored when it
    // is back; a later store or a flush makes an earlier one's result moot.
    void storeBaseline();
    QString key(const char *base) const;

    struct BaselineStore
    {
        quint64 generation = 0;
        QString baselineKey;
        QString metaKey;
        QHash<QString, QString> baseline;
        QHash<QString, PageMeta> meta;
    };
    struct BaselineWrites
    {
        std::function<PreferenceStore &()> prefs;
        quint64 started = 0;
        quint64 stored = 0;
        std::optional<BaselineStore> inFlight;
    };
    struct BaselineTexts
    {
        QString baseline;
        QString meta;
    };
    static BaselineTexts encodeBaseline(const BaselineStore &store);
    // Writes an encoded store unless a later one was written already.
    static void writeBaseline(BaselineWrites &writes, quint64 generation, const QString &baselineKey,
                              const QString &metaKey, BaselineTexts texts);

    std::function<PreferenceStore &()> _prefs;
    QString _account;
    QHash<QString, QString> _baseline;
    QHash<QString, PageMeta> _meta;
    DirtyPageSet _dirty;
    qint64 _mergedVersion = 0;
    // Shared with the encodings on their way back, which write nothing once
    // the bookkeeping is gone.
    std::shared_ptr<BaselineWrites> _writes;
};
