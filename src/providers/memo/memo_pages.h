#pragma once

#include "models/memo_page.h"
#include "providers/memo/account_store.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QTimer;
struct MemoTimings;

// A page whose removal waits on its undo notice, with where it stood.
struct PendingPageRemoval
{
    MemoPage page;
    int index = 0;
    bool wasCurrent = false;
    bool withWorkspace = false;
};

// The memo pages (the user's source of truth): the list, which one is
// current, the revision that tells an editor to reload, and their storage
// under the account. Saves are coalesced: a burst of edits is encoded once,
// and only the pages that changed since the last save are encoded again.
class MemoPages : public QObject
{
    Q_OBJECT
public:
    MemoPages(AccountStore store, const MemoTimings &timings, QObject *parent = nullptr);
    ~MemoPages() override;

    // Marks a page as changed for sync.
    void setDirtyMarker(std::function<void(const QString &id)> markDirty) { _markDirty = std::move(markDirty); }

    const QList<MemoPage> &pages() const { return _pages; }
    // The current index as set; shownIndex() clamps it to the list.
    int currentIndex() const { return _currentIndex; }
    int shownIndex() const;
    void setCurrentIndex(int index) { _currentIndex = index; }
    // The page shown; null only without pages.
    const MemoPage *current() const;
    MemoPage *current();
    QString text() const;
    bool currentIsBlank() const;
    // The current page's lines, trimmed, blank ones left out.
    QSet<QString> currentLines() const;
    // Position of the page with this id, or -1.
    int indexOf(const QString &id) const;
    MemoPage *find(const QString &id);

    // Rises whenever a page text changes outside the editor.
    int revision() const { return _revision; }
    void bumpRevision() { ++_revision; }
    // A rewrite made outside the editor: reaches the editor even while it
    // has the focus, and counts as a change for sync.
    void markCurrentRewritten();
    // Tells sync that a page changed.
    void markDirty(const QString &id);

    void resetToDefault();
    void append(const MemoPage &page) { _pages.append(page); }
    // Removes a page; an index past the new end is pulled back to it.
    void removeAt(int index);
    // Removes a page and keeps the page shown current when another one goes.
    void removeKeepingShown(int index);
    // A merged list from the cloud; a page held for its undo notice stays
    // out of view, in the form the cloud has now.
    void replaceFromSync(QList<MemoPage> pages);
    void stampUndated(const QString &id, const QDateTime &when);
    // Title and icon (an absent icon removes it, an absent title keeps it);
    // false when no page has that id.
    bool setMeta(const QString &id, const std::optional<QString> &title, const std::optional<QString> &emoji);

    // The one rule for adding lines at the end of a page: its trailing white
    // space, blank lines included, goes; then a line feed and the new text,
    // or the new text alone on a blank page.
    static QString withLineAppended(const QString &pageText, const QString &added);
    // Appends the non-blank lines, trimmed, to the current page as a
    // rewrite; false when none is left or there is no page.
    bool appendLines(const QStringList &lines);
    // Appends after a line feed (unless the text is empty or ends in one),
    // marks the page changed and raises the revision.
    bool appendLine(const QString &line);
    // Appends after a line break, or in place of a blank text, raising only
    // the revision.
    bool appendLineQuietly(const QString &line);

    // Reads the account's pages; what cannot be read is set aside first.
    void load();
    // Asks for the pages to be written under the account of now. The
    // coalesced save encodes on a worker from a copy of the pages and
    // stores the text once it is back.
    void requestSave();
    // Writes what is pending at once, a save still encoding on a worker
    // included: quitting, switching accounts and readers of the store rely
    // on it.
    void saveNow();
    // A save asked for and not stored yet (waiting or encoding).
    bool savePending() const;

    // The removal waiting on its notice; the store and the cloud keep the
    // page until it settles.
    const std::optional<PendingPageRemoval> &pendingRemoval() const { return _pendingRemoval; }
    QTimer *removalTimer() const { return _removalTimer; }
    // The page at index leaves the list and waits for the notice.
    void holdRemoval(int index, bool withWorkspace);
    // Puts the held page back where it stood; what it was, with the index
    // it is back at.
    std::optional<PendingPageRemoval> restoreRemoval();
    // The notice went: what was held, now gone for good.
    std::optional<PendingPageRemoval> releaseRemoval();
    // The pages as the store and the cloud keep them: a held page where it stood.
    QList<MemoPage> forSync() const;

Q_SIGNALS:
    // The held removal's notice has gone.
    void removalDue();

private:
    // Each page's stored JSON with the page it was made from: a save encodes
    // only the pages that changed since the last one (a keystroke changes one).
    struct EncodedPage
    {
        MemoPage page;
        QByteArray json;
    };
    struct Encoding
    {
        QList<EncodedPage> pages;
        QString text;
    };
    // The stored text of the pages, re-encoding only those that differ from
    // the known ones; reads nothing else, so it runs on any thread.
    static Encoding encode(const QList<MemoPage> &pages, const QList<EncodedPage> &known);
    void store(const QString &key, Encoding encoding);
    void saveSoon();
    QCoro::Task<> saveOffThread(quint64 generation, QString key, QList<MemoPage> pages);

    AccountStore _store;
    const MemoTimings &_timings;
    std::function<void(const QString &)> _markDirty;
    QList<MemoPage> _pages;
    int _currentIndex = 0;
    int _revision = 0;
    QTimer *_saveTimer = nullptr;
    QString _pendingKey; // the account key the pending save belongs to
    QList<EncodedPage> _encodedPages;
    // Saves are numbered; an encoding that comes back after a later one was
    // stored is dropped.
    quint64 _saveGeneration = 0;
    quint64 _storedGeneration = 0;
    // The latest save still encoding on a worker, for saveNow to write at once.
    struct SaveInFlight
    {
        quint64 generation = 0;
        QString key;
        QList<MemoPage> pages;
    };
    std::optional<SaveInFlight> _inFlight;
    std::optional<PendingPageRemoval> _pendingRemoval;
    QTimer *_removalTimer = nullptr;
};
