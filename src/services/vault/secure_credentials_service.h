#pragma once

#include "models/credential_entry.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

class DataProtection;
class PreferenceStore;

// The vault: the process's one list of logins, loaded once from the
// preference store and kept there sealed by the data-protection seam. The
// list is replaced as a whole on every change, so a snapshot, a match or a
// merge never sees a half-made list.
class SecureCredentialsService : public QObject
{
    Q_OBJECT
public:
    SecureCredentialsService(PreferenceStore &prefs, DataProtection &protection, QObject *parent = nullptr);

    // Completes when the first load has finished (also when it failed).
    // Concurrent callers share that one load; it never runs twice.
    QCoro::Task<> ensureLoaded();
    bool isLoaded() const { return _loaded; }

    // A copy in store order; later changes leave it as it is.
    QList<CredentialEntry> entries() const { return _entries; }

    // Each waits for the load, replaces the list, saves, then notifies.
    QCoro::Task<> add(CredentialEntry entry);
    QCoro::Task<> update(CredentialEntry entry);
    QCoro::Task<> deleteEntry(QString id);

    // The best entry for a free text (at most one); empty before the load.
    QList<CredentialEntry> findMatches(const QString &query) const;
    static QMap<QString, QString> toSecretsMap(const QList<CredentialEntry> &entries);

    // The signed-in account, or none when signed out: new logins belong to it.
    void setAccount(const std::optional<QString> &account) { _account = account; }
    std::optional<QString> account() const { return _account; }

    static constexpr const char *kVaultKey = "zarvo_credentials_v1_dpapi";
    static constexpr const char *kLegacyKey = "zarvo_credentials_v1";

Q_SIGNALS:
    void changed();
    void loadSettled();

private:
    QCoro::Task<> loadFromDisk();
    QList<CredentialEntry> decode(const QString &json, int *skipped) const;
    bool persist();
    void replace(QList<CredentialEntry> entries);

    PreferenceStore &_prefs;
    DataProtection &_protection;
    QList<CredentialEntry> _entries;
    std::optional<QString> _account;
    bool _loaded = false;
    bool _loading = false;
};
