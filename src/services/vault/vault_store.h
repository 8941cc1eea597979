#pragma once

#include "models/credential_entry.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class DataProtection;
class PreferenceStore;

// The vault on this device: the process's one list of logins, loaded once
// from the preference store and kept there sealed by the data-protection
// seam. The list is replaced as a whole on every change, so a snapshot, a
// match or a merge never sees a half-made list.
class VaultStore : public QObject
{
    Q_OBJECT
public:
    VaultStore(PreferenceStore &prefs, DataProtection &protection, QObject *parent = nullptr);

    // Completes when the first load has finished (also when it failed).
    // Concurrent callers share that one load; it never runs twice.
    QCoro::Task<> ensureLoaded();
    bool isLoaded() const { return _loaded; }

    const QList<CredentialEntry> &entries() const { return _entries; }
    // Puts a new list in place, saves it and notifies.
    void replace(QList<CredentialEntry> entries);
    // Puts a new list in place and saves it without a notice: for a change
    // no view shows (the account that logins made while signed out go with).
    void replaceQuietly(QList<CredentialEntry> entries);

    static constexpr const char *kVaultKey = "zarvo_credentials_v1_dpapi";
    static constexpr const char *kLegacyKey = "zarvo_credentials_v1";

Q_SIGNALS:
    void changed();
    void loadSettled();

private:
    QCoro::Task<> loadFromDisk();
    QList<CredentialEntry> decode(const QString &json, int *skipped) const;
    bool persist();

    PreferenceStore &_prefs;
    DataProtection &_protection;
    QList<CredentialEntry> _entries;
    bool _loaded = false;
    bool _loading = false;
};
