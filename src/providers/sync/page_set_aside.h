#pragma once

#include "models/memo_page.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class PreferenceStore;

// Pages a pull took off this device, kept aside under the account so that a
// removal this device did not make can be taken back: for at least
// kKeepDays, whatever happens to the server's copy.
class PageSetAside
{
public:
    static constexpr int kKeepDays = 30;

    struct Entry
    {
        MemoPage page;
        QDateTime at;
    };

    explicit PageSetAside(std::function<PreferenceStore &()> prefs);

    // Reads an account's pages set aside in place of what is in memory;
    // those past their time go.
    void load(const QString &account);
    void clear();
    const QList<Entry> &entries() const { return _entries; }
    // Keeps copies of these pages, newest first; a page set aside again
    // replaces its older copy.
    void add(const QList<MemoPage> &pages);
    // The page with this id, no longer set aside; nothing when there is none.
    std::optional<MemoPage> take(const QString &id);

private:
    void prune();
    void store();

    std::function<PreferenceStore &()> _prefs;
    QString _account;
    QList<Entry> _entries;
};
